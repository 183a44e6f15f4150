// xdfile: creating, opening and closing containers, reading and writing the header
// and the directory with its extension chain, allocating entries, and navigation.
#include "datafiles/xdf_container.h"

#include "datafiles/description_fields.h"
#include "datafiles/file_errors.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

// Keeps a container's header and typed directory in memory, and reads, extends and writes them
// back around records appended at the end of data. CreateFile, OpenFile and OpenHandle close the
// previous container, reset the state and build or read the directory. A writer then calls
// NewEntry, writes the record and calls CompleteEntry, and Finish stores the directory at the
// close. The shared state is head.dataEnd, the directory vector with lastIndex and firstFree, and
// the cursor current that navigation moves. A directory that outgrows the header continues in
// extension blocks, each reached through the last entry of the block before it.
xdfile::xdfile() {
    SetupHeader(0, nullptr);
}

xdfile::~xdfile() {
    EndParallelInflate();
    Close(written != 0);
}

// Closing here, while the object is still an XtdDataFile, lets virtual calls made during the close
// reach this class; in the base destructor they would resolve to xdfile.
XtdDataFile::~XtdDataFile() {
    Close(written != 0);
}

int32_t xdfile::Finish() {
    const int32_t code = WriteDirectory();
    // The header is written last: on a failure the file keeps its old one, and
    // whatever was added behind the old end goes again.
    if (code != 0) {
        CutBackAppend();
        return code;
    }
    // The directory now names what was added: nothing is cut back any more, not
    // even from a descriptor attached to this object later.
    appendBase = -1;
    return code;
}

// Works at most once per open: appendBase returns to -1, so a failed Finish followed by a close
// without the finish step truncates only the first time.
void xdfile::CutBackAppend() {
    if (appendBase < 0 || handle <= 0) return;
    // Failing here leaves unreferenced bytes at the end, as before; the
    // directory still describes the old records.
    (void)::ftruncate(handle, appendBase);
    appendBase = -1;
}

int64_t xdfile::WriteUnchecked(const void* buffer, uint32_t count) {
    const int32_t code = WriteRawCode(buffer, count);
    if (code == 0) return count;
    // Only the first failure is kept, because later ones are usually its consequences. It stays
    // until ResetState, so every WriteChecked until then returns it without writing.
    if (uncheckedError == 0) uncheckedError = code;
    return -1;
}

int32_t xdfile::WriteChecked(const void* buffer, uint32_t count) {
    if (uncheckedError != 0) return uncheckedError;
    return WriteRawCode(buffer, count);
}

int32_t xdfile::WritePieces(const XdfPiece* pieces, int32_t count) {
    // The empty write brings up a kept failure even when count is 0 or all pieces are empty and
    // the loop would write nothing.
    int32_t code = WriteChecked(nullptr, 0);
    for (int32_t i = 0; i < count && code == 0; ++i)
        if (pieces[i].size > 0) code = WriteChecked(pieces[i].data, pieces[i].size);
    return code;
}

// Gathers up to eight non-empty pieces into one writev and repeats the call until all bytes are
// out or an error occurs. Longer lists take the piece-by-piece path of the base class, since the
// vectors live in a fixed array on the stack.
int32_t XtdDataFile::WritePieces(const XdfPiece* pieces, int32_t count) {
    if (uncheckedError != 0) return uncheckedError;
    if (!IsOpen()) return kFileBadHandle;
    constexpr int32_t kMaxPieces = 8;
    if (count > kMaxPieces) return xdfile::WritePieces(pieces, count);
    iovec vectors[kMaxPieces];
    int32_t first = 0;
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i)
        if (pieces[i].size > 0)
            vectors[used++] = iovec{const_cast<void*>(pieces[i].data), pieces[i].size};
    int32_t code = kFileOk;
    while (first < used) {
        ssize_t put = ::writev(handle, vectors + first, used - first);
        if (put < 0) {
            // An interrupted call has transferred nothing, so the same vectors are tried again.
            if (errno == EINTR) continue;
            code = FileErrorFromErrno(errno, kFileDiskFull);
            break;
        }
        // No progress without an error counts as a full disk; going round again could loop
        // forever.
        if (put == 0) {
            code = kFileDiskFull;
            break;
        }
        // A short write goes on where it stopped.
        while (first < used && size_t(put) >= vectors[first].iov_len)
            put -= ssize_t(vectors[first++].iov_len);
        if (first < used) {
            vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + put;
            vectors[first].iov_len -= size_t(put);
        }
    }
    NoteWriteResult(code);
    return code;
}

const char* xdfile::Close(bool finish) {
    // Without the finish step the directory does not name what was added.
    if (!finish) CutBackAppend();
    return DataFile::Close(finish);
}

void xdfile::AbortWrite() {
    AbandonReplacement();
    Close(false);
}

// Run after the old container is closed, since Close still needs appendBase and the directory. The
// parallel inflation ends first. A leftover appendBase would cut the next file to the old one's
// length, and a leftover precompressed stream could be matched to a new block at the same address.
void xdfile::ResetState() {
    EndParallelInflate();
    uncheckedError = 0;
    readOnlyLength = -1;
    appendBase = -1;
    objects.Reset(XdfObjectList::kIdle);
    precompressed.clear();
    SetupHeader(0, nullptr);
}

void xdfile::SetupHeader(uint32_t kind, const char* description) {
    head = XdfHeaderFields{};
    head.magic = kXdfMagic;
    head.kind = kind;
    head.entrySize = kXdfEntrySize;
    head.headerSize = kXdfHeaderSize;
    head.dataEnd = kXdfHeaderSize;
    CopyDescription(head.description, description);
    directory.assign(kXdfHeaderEntries, XdfEntry{});
    lastIndex = kXdfLastHeaderIndex;
    current = 0;
    firstFree = 0;
}

const char* xdfile::CreateFile(const char* name, uint32_t kind, const char* description,
                               int32_t writeMode) {
    Close(written != 0);
    ResetState();
    if (const char* error = OpenWrite(name, writeMode)) return error;
    // ResetState has already made a blank header; this one carries the kind and description, and
    // is set only once the file is open.
    SetupHeader(kind, description);
    objects.Reset(XdfObjectList::kWriting);
    return nullptr;
}

namespace {

// Appending to a container whose end of data lies before its header's end or
// before a record or extension block would overwrite what is stored there.
bool DataEndIsConsistent(const XdfHeaderFields& head, const std::vector<XdfEntry>& directory,
                         uint32_t lastIndex) {
    if (head.dataEnd < kXdfHeaderSize) return false;
    for (uint32_t i = 0; i <= lastIndex && i < directory.size(); ++i) {
        const XdfEntry& e = directory[i];
        if (e.type == kXdfEmpty) continue;
        uint64_t end = static_cast<uint64_t>(e.offset) + 1;
        if (e.type == kXdfExtension)
            end = static_cast<uint64_t>(e.offset) + uint64_t{kXdfEntrySize} * e.id;
        if (end > head.dataEnd) return false;
    }
    return true;
}

} // namespace

const char* xdfile::OpenFile(const char* name, bool readWrite) {
    Close(written != 0);
    ResetState();
    if (const char* error = OpenRead(name, readWrite)) return error;
    int32_t code = ReadDirectory();
    if (code == 0 && readWrite && !DataEndIsConsistent(head, directory, lastIndex))
        code = kFileUnknownFormat;
    if (code != 0) {
        // appendBase is still -1 at this point, so a file rejected here is closed without being
        // shortened.
        Close(false);
        SetupHeader(0, nullptr);
        return FileErrorText(code);
    }
    if (readWrite)
        appendBase = Length();
    else
        readOnlyLength = Length();
    objects.Reset(readWrite ? XdfObjectList::kWriting : XdfObjectList::kReading);
    return nullptr;
}

const char* xdfile::OpenHandle(int32_t newHandle, bool readWrite) {
    Close(written != 0);
    ResetState();
    if (const char* error = Attach(newHandle)) return error;
    int32_t code = ReadDirectory();
    if (code == 0 && readWrite && !DataEndIsConsistent(head, directory, lastIndex))
        code = kFileUnknownFormat;
    if (code != 0) {
        // The descriptor still belongs to the caller: it is rewound while handle is valid, then
        // forgotten rather than closed. Clearing written keeps a later Close from running the
        // finish step.
        Seek(0);
        handle = 0;
        written = 0;
        SetupHeader(0, nullptr);
        return FileErrorText(code);
    }
    objects.Reset(readWrite ? XdfObjectList::kWriting : XdfObjectList::kReading);
    return nullptr;
}

// The size on disk is the header plus 8 bytes for each entry beyond the header's 113, so 339
// entries take 1024 + 226 * 8 = 2832 bytes. A failed resize leaves the vector as it was, so
// returning 0 means nothing changed.
uint32_t xdfile::GrowDirectory(uint32_t n) {
    const uint64_t entries = directory.size();
    const uint64_t bytes = kXdfHeaderSize + (entries - kXdfHeaderEntries) * kXdfEntrySize;
    const uint64_t room =
        bytes >= kXdfMaxDirectoryBytes ? 0 : (kXdfMaxDirectoryBytes - bytes) / kXdfEntrySize;
    const auto add = static_cast<uint32_t>(std::min<uint64_t>(n, room));
    if (add == 0) return 0;
    try {
        directory.resize(entries + add, XdfEntry{});
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return add;
}

// Reads the header, then walks the extension chain twice: once over the links alone to learn the
// total, and once to load the blocks into a vector already grown to hold them. On success
// directory.size() equals lastIndex + 1.
int32_t xdfile::ReadDirectory() {
    SetupHeader(0, nullptr);
    XdfHeaderImage image{};
    if (const int32_t code = ReadRawCode(&image, kXdfHeaderSize)) return code;
    const int32_t version = XdfMagicVersion(image.fields.magic);
    if (image.fields.headerSize > kXdfHeaderSize || version == 0) return kFileUnknownFormat;
    head = image.fields;
    std::copy(std::begin(image.entries), std::end(image.entries), directory.begin());
    lastIndex = kXdfLastHeaderIndex;
    firstFree = kXdfHeaderEntries;
    for (uint32_t i = 0; i < kXdfHeaderEntries; ++i) {
        if (directory[i].type == kXdfEmpty) {
            firstFree = i;
            break;
        }
    }

    if (version == 1) {
        // The older version left its reserved words and the entries behind the last
        // record undefined.
        std::memset(head.reserved, 0, sizeof head.reserved);
        for (uint32_t i = firstFree; i < kXdfHeaderEntries; ++i)
            directory[i] = XdfEntry{};
        // With the current magic in memory, a later WriteDirectory stores the header in the
        // current format.
        head.magic = kXdfMagic;
        current = 0;
        return 0;
    }

    // Count the extension entries along the chain. Every block lies inside the
    // file, so the chain cannot promise more entries than the file has room for;
    // this also ends a chain that loops.
    const int64_t fileLength = Length();
    const uint64_t limit =
        fileLength >= 0 ? static_cast<uint64_t>(fileLength) : kXdfMaxDirectoryBytes;
    uint64_t total = 0;
    XdfEntry link = directory[kXdfLastHeaderIndex];
    while (link.type == kXdfExtension && link.id > 0) {
        total += link.id;
        const uint64_t blockEnd =
            static_cast<uint64_t>(link.offset) + uint64_t{kXdfEntrySize} * link.id;
        if (total * kXdfEntrySize > limit || blockEnd > limit) return kFileUnexpectedEnd;
        // The link to the next block is the last entry of this one, so only those 8 bytes are read
        // here.
        if (Seek(static_cast<int64_t>(blockEnd) - kXdfEntrySize) < 0) return kFileUnexpectedEnd;
        if (const int32_t code = ReadRawCode(&link, kXdfEntrySize)) return code;
    }
    if (total != 0 && GrowDirectory(static_cast<uint32_t>(total)) < total)
        return kFileHeaderOverflow;

    uint64_t sum = 0;
    while (directory[lastIndex].type == kXdfExtension) {
        const XdfEntry entry = directory[lastIndex];
        if (entry.id == 0) break;
        sum += entry.id;
        // The links are read from the file a second time; checking the sum before each block keeps
        // the read inside the room made for the first pass's total.
        if (sum > total) break;
        if (Seek(entry.offset) < 0) return kFileUnexpectedEnd;
        if (const int32_t code =
                ReadRawCode(&directory[lastIndex + 1], uint32_t{kXdfEntrySize} * entry.id))
            return code;
        lastIndex += entry.id;
    }
    // Drops room that the second pass did not fill, so that no entry lies beyond lastIndex.
    directory.resize(static_cast<size_t>(lastIndex) + 1);
    firstFree = FirstFreeFrom(firstFree);
    current = 0;
    return 0;
}

int32_t xdfile::WriteDirectory() {
    if (uncheckedError != 0) return uncheckedError;
    // The extension blocks first and the header last: should a write fail, the
    // header on disk still describes the directory it was written with.
    uint32_t i = kXdfLastHeaderIndex;
    // Each link's id is the number of entries in the block behind it. With id 226 in slot 112,
    // entries 113 to 338 are written at the link's offset, and slot 338 is looked at next as a
    // possible further link.
    while (i <= lastIndex && directory[i].type == kXdfExtension && directory[i].id > 0) {
        const uint32_t n = directory[i].id;
        if (static_cast<uint64_t>(i) + n > lastIndex) break;
        if (Seek(directory[i].offset) < 0) return kFileBadHandle;
        if (const int32_t code = WriteRawCode(&directory[i + 1], n * kXdfEntrySize)) return code;
        i += n;
    }
    XdfHeaderImage image{};
    image.fields = head;
    std::copy(directory.begin(), directory.begin() + kXdfHeaderEntries, std::begin(image.entries));
    if (Seek(0) < 0) return kFileBadHandle;
    return WriteRawCode(&image, kXdfHeaderSize);
}

// The entry keeps the type kXdfEmpty until CompleteEntry or SetEntryType. Complete it before
// relying on navigation, because LocateEntry and the data-set counts stop at the first empty
// entry.
const char* xdfile::NewEntry(uint32_t* entry, uint16_t id) {
    if (!IsOpen()) return FileErrorText(kFileNotOpenForWrite);
    // The last slot is never given to a record: once it is the only free one, it becomes the link
    // to a new block. Any other state means firstFree and the directory disagree.
    if (firstFree >= lastIndex) {
        if (firstFree != lastIndex || directory[lastIndex].type != kXdfEmpty)
            return InternalFileErrorText(1);
        // Each block is about twice the directory so far, up to the cap: lastIndex 112 asks for
        // 226 entries.
        uint32_t n = std::min<uint32_t>(2 * lastIndex + 2, kXdfMaxExtensionBlock);
        if (uint64_t{head.dataEnd} + uint64_t{kXdfEntrySize} * n > 0xFFFFFFFFull)
            return FileErrorText(kFileHeaderOverflow);
        n = GrowDirectory(n);
        if (n == 0) return FileErrorText(kFileHeaderOverflow);
        // The link must take the old dataEnd before it advances. With dataEnd 5000 and 226
        // entries, the block is reserved at 5000 to 6807 and the record starts at 6808.
        // GrowDirectory may grant fewer entries than asked, so n is its result.
        directory[lastIndex] = XdfEntry{kXdfExtension, static_cast<uint16_t>(n), head.dataEnd};
        head.dataEnd += kXdfEntrySize * n;
        lastIndex += n;
        firstFree += 1;
    }
    const uint32_t e = firstFree;
    directory[e].offset = head.dataEnd;
    directory[e].id = id;
    firstFree = FirstFreeFrom(e + 1);
    // Makes the next close or destructor run the finish step.
    written = 1;
    if (entry) *entry = e;
    if (Seek(directory[e].offset) < 0) return FileErrorText(kFileBadHandle);
    return nullptr;
}

void xdfile::SetEntryType(uint32_t entry, uint16_t type) {
    if (entry <= lastIndex) directory[entry].type = type;
}

const char* xdfile::AddToDataEnd(uint64_t n) {
    if (uint64_t{head.dataEnd} + n > 0xFFFFFFFFull) return FileErrorText(kFileHeaderOverflow);
    head.dataEnd += static_cast<uint32_t>(n);
    return nullptr;
}

const char* xdfile::CompleteEntry(uint32_t entry, uint16_t type, uint64_t size) {
    // The size is checked first, so a record that would pass the 4 GiB limit leaves its entry
    // empty.
    if (const char* error = AddToDataEnd(size)) return error;
    SetEntryType(entry, type);
    return nullptr;
}

const XdfEntry* xdfile::Entry(int64_t index) const {
    if (index < 0 || index > lastIndex) return nullptr;
    return &directory[static_cast<size_t>(index)];
}

// For n = -1 this moves current past extension links, even when it then fails; FindEntryIndex
// saves and restores it for that reason. For n >= 0 links are not counted: in text, link, data
// set, text, the text ordinal 1 gives index 3, and ordinal 1 of any type gives index 2.
int32_t xdfile::LocateEntry(int32_t n, uint16_t type, uint32_t* index) {
    if (n == -1) {
        uint32_t i = current;
        while (i <= lastIndex && directory[i].type == kXdfExtension)
            ++i;
        current = i;
        if (i > lastIndex || directory[i].type == kXdfEmpty) return kFileUnexpectedEnd;
        if (type != kXdfEmpty && directory[i].type != type) return kFileUnknownObject;
        *index = i;
        return 0;
    }
    if (!IsOpen()) return kFileNotOpenForRead;
    if (n < 0) return kFileUnknownObject;
    int32_t count = 0;
    for (uint32_t i = 0; i <= lastIndex && directory[i].type != kXdfEmpty; ++i) {
        const uint16_t t = directory[i].type;
        if (t == kXdfExtension) continue;
        if (type != kXdfEmpty && t != type) continue;
        if (count == n) {
            *index = i;
            return 0;
        }
        ++count;
    }
    return kFileUnknownObject;
}

const char* xdfile::SeekEntry(int32_t n, uint16_t type) {
    uint32_t index = 0;
    if (const int32_t code = LocateEntry(n, type, &index)) return FileErrorText(code);
    // current moves before the seek, so it names the new entry even if the seek fails.
    current = index;
    if (Seek(directory[index].offset) < 0) return FileErrorText(kFileUnexpectedEnd);
    return nullptr;
}

int32_t xdfile::FindEntryIndex(int32_t n, uint16_t type) {
    const uint32_t saved = current;
    uint32_t index = 0;
    const int32_t code = LocateEntry(n, type, &index);
    current = saved;
    return code == 0 ? static_cast<int32_t>(index) : -1;
}

uint16_t xdfile::FindEntryId(int32_t n, uint16_t type) {
    const int32_t index = FindEntryIndex(n, type);
    return index < 0 ? 0xFFFF : directory[static_cast<size_t>(index)].id;
}

// Takes a directory index, not an ordinal, and a negative one starts at 0. Unlike LocateEntry it
// passes over empty slots and can also find extension links.
int32_t xdfile::FindEntryFrom(uint16_t type, int32_t index) const {
    for (int64_t i = std::max(index, 0); i <= lastIndex; ++i) {
        if (directory[static_cast<size_t>(i)].type == type) return static_cast<int32_t>(i);
    }
    return -1;
}

// Counts the earlier entries of the entry's own stored type, even when type is 0. In text, data
// set, text, index 2 gives 1, which suits SeekEntry with the text type but not with type 0.
int32_t xdfile::GetTypeOrdinal(int32_t index, uint16_t type) const {
    const int64_t i = index == -1 ? int64_t{current} : int64_t{index};
    if (i < 0 || i > lastIndex) return -1;
    const uint16_t t = directory[static_cast<size_t>(i)].type;
    if (t == kXdfEmpty || (type != kXdfEmpty && t != type)) return -1;
    int32_t ordinal = 0;
    for (int64_t j = 0; j < i; ++j) {
        if (directory[static_cast<size_t>(j)].type == t) ++ordinal;
    }
    return ordinal;
}

void xdfile::NextEntry() {
    if (current > lastIndex) return;
    // current may end at lastIndex + 1, the state past the end for which GetCurrentId returns
    // 0xFFFF.
    ++current;
    while (current <= lastIndex && directory[current].type == kXdfExtension)
        ++current;
}

uint16_t xdfile::GetCurrentId() const {
    return current <= lastIndex ? directory[current].id : 0xFFFF;
}

uint16_t xdfile::GetEntryType(int64_t index) const {
    const XdfEntry* e = Entry(index);
    return e ? e->type : 0;
}

int32_t xdfile::CountEntries(uint16_t type) const {
    int32_t count = 0;
    for (uint32_t i = 0; i <= lastIndex; ++i) {
        const uint16_t t = directory[i].type;
        // Type 0 counts every non-empty entry, extension links included, so the result can exceed
        // the number of records SeekEntry reaches with type 0.
        if (type == kXdfEmpty ? t != kXdfEmpty : t == type) ++count;
    }
    return count;
}

// Stops at the first empty entry as LocateEntry does, so the count for kind 0 matches the data-set
// ordinals that it accepts.
int32_t xdfile::CountDataSets(int32_t kind) const {
    int32_t count = 0;
    for (uint32_t i = 0; i <= lastIndex && directory[i].type != kXdfEmpty; ++i) {
        if (directory[i].type == kXdfDataSet && (kind == 0 || directory[i].id == kind)) ++count;
    }
    return count;
}

// Turns an ordinal within one kind into one among all data sets. For kinds 1, 3, 1, asking for n =
// 1 of kind 1 gives 2; n = 2 gives 3, which LocateEntry then reports as unknown.
int32_t xdfile::DataSetOrdinal(int32_t n, int32_t kind) const {
    if (n == -1 || kind <= 0) return n;
    int32_t ordinal = 0;
    int32_t matching = 0;
    for (uint32_t i = 0; i <= lastIndex && directory[i].type != kXdfEmpty; ++i) {
        if (directory[i].type != kXdfDataSet) continue;
        if (directory[i].id == kind) {
            if (matching == n) return ordinal;
            ++matching;
        }
        ++ordinal;
    }
    return ordinal;
}

uint32_t xdfile::FirstFreeFrom(uint32_t index) const {
    for (uint32_t i = index; i <= lastIndex; ++i) {
        if (directory[i].type == kXdfEmpty) return i;
    }
    // One past the end means that no slot is free, so callers must compare the result with
    // lastIndex before using it as an index.
    return lastIndex + 1;
}

// On success current is on the record and the file position is just behind the length word, at the
// first data byte.
const char* xdfile::ReadBlobLength(int32_t n, uint16_t type, uint32_t* length) {
    if (const char* error = SeekEntry(n, type)) return error;
    return ReadRaw(length, sizeof(uint32_t));
}
