// The XDF container in memory: the DataFile operations on a growing block or on
// a borrowed read-only image.
#include "datafiles/xdf_mem_file.h"

#include "datafiles/file_errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Twice the 1024-byte header, which leaves as much again for records before the block has to grow.
constexpr size_t kInitialBlock = 2048;

} // namespace

XtdMemFile::~XtdMemFile() {
    // Close leaves an own block allocated, so DropBlock has to follow it.
    Close(written != 0);
    DropBlock();
}

// Frees the own block but only forgets a borrowed image, which belongs to the caller.
void XtdMemFile::DropBlock() {
    block.Free();
    foreign = nullptr;
    length = 0;
    position = 0;
}

void XtdMemFile::CreateInMemory(uint32_t kind, const char* description) {
    Close(written != 0);
    // Close keeps the count when finishing fails; it is cleared so that it does not carry over to
    // the new container.
    written = 0;
    DropBlock();
    try {
        block.Alloc(kInitialBlock);
    } catch (const std::bad_alloc&) {
        // Without a block the container stays closed; NewEntry reports it.
    }
    ResetState();
    SetupHeader(kind, description);
    objects.Reset(XdfObjectList::kWriting);
}

// The image is borrowed, not copied, so the caller must keep it alive until the container is
// closed or reused. If its directory cannot be read, the image is let go again and an empty header
// set up.
const char* XtdMemFile::OpenImage(const char* data, uint64_t size) {
    Close(written != 0);
    written = 0;
    DropBlock();
    ResetState();
    if (!data) return FileErrorText(kFileNotOpenForRead);
    foreign = data;
    length = size;
    if (const int32_t code = ReadDirectory()) {
        DropBlock();
        SetupHeader(0, nullptr);
        return FileErrorText(code);
    }
    objects.Reset(XdfObjectList::kReading);
    return nullptr;
}

bool XtdMemFile::IsOpen() const {
    return foreign != nullptr || block.Data() != nullptr;
}

// An own block may be positioned behind its end, the gap being filled by the next write. An image
// stops at its length: seeking to 5000 in 3000 bytes returns 3000.
int64_t XtdMemFile::Seek(int64_t newPosition) {
    if (!IsOpen() || newPosition < 0) return -1;
    position = static_cast<uint64_t>(newPosition);
    if (foreign) position = std::min(position, length);
    return static_cast<int64_t>(position);
}

int64_t XtdMemFile::SeekRel(int64_t distance) {
    if (!IsOpen()) return -1;
    const int64_t target = static_cast<int64_t>(position) + distance;
    if (target < 0) return -1;
    return Seek(target);
}

int64_t XtdMemFile::Length() {
    return IsOpen() ? static_cast<int64_t>(length) : -1;
}

// If the block cannot grow, the part that fits is still written and kFileDiskFull returned. With
// room for 2048 bytes, 20 bytes at position 2040 store 8 and leave the position at 2048.
int32_t XtdMemFile::WriteRawCode(const void* buffer, uint32_t count) {
    if (foreign || !block.Data()) return kFileNotOpenForWrite;
    if (count == 0) return 0;
    const uint64_t end = position + count;
    uint64_t room = block.Count();
    if (end > room) {
        try {
            block.Reserve(static_cast<size_t>(end - 1));
        } catch (const std::bad_alloc&) {
        }
        room = block.Count();
    }
    // A gap left by positioning behind the end reads as zeros.
    if (position > length)
        std::memset(block.Data() + length, 0,
                    static_cast<size_t>(std::min(position, room) - length));
    const uint64_t fits = position < room ? std::min<uint64_t>(count, room - position) : 0;
    if (fits > 0) std::memcpy(block.Data() + position, buffer, static_cast<size_t>(fits));
    position += fits;
    length = std::max(length, position);
    return fits == count ? 0 : kFileDiskFull;
}

const char* XtdMemFile::WriteRaw(const void* buffer, uint32_t count) {
    return FileErrorText(WriteRawCode(buffer, count));
}

// A short read copies what is left, advances past it and still reports kFileUnexpectedEnd: 20
// bytes wanted at 90 of 100 deliver 10. The rest of the buffer is not touched.
int32_t XtdMemFile::ReadRawCode(void* buffer, uint32_t count) {
    if (!IsOpen()) return kFileNotOpenForRead;
    if (count == 0) return 0;
    if (position >= length) return kFileUnexpectedEnd;
    const uint64_t n = std::min<uint64_t>(count, length - position);
    std::memcpy(buffer, Bytes() + position, static_cast<size_t>(n));
    position += n;
    return n == count ? 0 : kFileUnexpectedEnd;
}

const char* XtdMemFile::ReadRaw(void* buffer, uint32_t count) {
    return FileErrorText(ReadRawCode(buffer, count));
}

// An image is released even when finishing is asked for and refused. An own block stays in memory,
// so IsOpen remains true and its bytes can still be read until DropBlock.
const char* XtdMemFile::Close(bool finish) {
    if (!IsOpen()) return nullptr;
    int32_t code = 0;
    if (foreign) {
        foreign = nullptr;
        length = 0;
        position = 0;
        if (finish) code = kFileNotOpenForWrite;
    } else if (finish) {
        code = Finish();
        // Finished once: a later close has nothing more to write.
        if (code == 0) written = 0;
    }
    objects.Reset(XdfObjectList::kIdle);
    return FileErrorText(code);
}
