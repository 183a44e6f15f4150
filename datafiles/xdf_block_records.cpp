// Block records of the XDF container: a uint32 length and the bytes, written from
// memory or from a block chain and read into chains, texts and fixed structures.
#include "datafiles/xdf_container.h"

#include "core/containers/block_chain.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

// Reads and writes records at the container's single file position, so each step relies on where
// the one before it left off. Writers reserve an entry with NewEntry, write the bytes and commit
// with CompleteEntry; a failure after the reservation goes through AbortWrite. Readers seek to the
// nth entry of a type, take its length word where it has one, and check that length against the
// bytes left before copying. Null or 0 means success, anything else is an error text or code.
int64_t xdfile::Available() {
    const int64_t position = SeekRel(0);
    const int64_t length = readOnlyLength >= 0 ? readOnlyLength : Length();
    if (position < 0 || length < 0 || position > length) return -1;
    return length - position;
}

int32_t xdfile::CheckAvailable(uint64_t n) {
    // Available gives -1 when the position or length is unusable. That must be tested before the
    // cast, because -1 as uint64_t would exceed every n and pass.
    const int64_t available = Available();
    return available < 0 || n > static_cast<uint64_t>(available) ? kFileUnexpectedEnd : 0;
}

int32_t xdfile::ReadLengthWord(uint32_t width, uint32_t* length) {
    *length = 0;
    // Width 2 reads a uint16, every other width a uint32.
    if (width == 2) {
        uint16_t word = 0;
        if (const int32_t code = ReadRawCode(&word, sizeof word)) return code;
        *length = word;
    } else if (const int32_t code = ReadRawCode(length, sizeof *length)) {
        return code;
    }
    // A length that reaches beyond the container is never trusted for an
    // allocation.
    return CheckAvailable(*length);
}

// Stores the bytes without a length word, so the entry's size is exactly `size`.
const char* xdfile::WriteFixedRecord(uint16_t type, const void* data, uint32_t size, uint16_t id) {
    uint32_t entry = 0;
    if (const char* error = NewEntry(&entry, id)) return error;
    if (const int32_t code = WriteChecked(data, size)) {
        AbortWrite();
        return FileErrorText(code);
    }
    if (const char* error = CompleteEntry(entry, type, size)) {
        AbortWrite();
        return error;
    }
    return nullptr;
}

const char* xdfile::WriteBlob(uint16_t type, const void* data, uint64_t length, uint16_t id) {
    // The length word has 32 bits; a longer block is refused before an entry is reserved.
    if (length > 0xFFFFFFFFull) return FileErrorText(kFileBadObjectSize);
    const auto count = static_cast<uint32_t>(length);
    uint32_t entry = 0;
    if (const char* error = NewEntry(&entry, id)) return error;
    WriteUnchecked(&count, sizeof count);
    const int32_t code = WriteChecked(data, count);
    if (code == 0) {
        // The entry's size includes the length word: 10 bytes of data make an entry of 14. The sum
        // is 64-bit, so the largest length does not wrap.
        if (const char* error = CompleteEntry(entry, type, uint64_t{4} + count)) {
            AbortWrite();
            return error;
        }
        return nullptr;
    }
    AbortWrite();
    return FileErrorText(code);
}

const char* xdfile::ReadBlob(int32_t n, uint16_t type, BlockChain& chain, uint16_t* id) {
    // Freed first, so a failure never leaves the previous record's bytes in the chain. A record of
    // length 0 succeeds with the chain empty.
    chain.Free();
    if (const char* error = SeekEntry(n, type)) return error;
    if (id) *id = GetCurrentId();
    uint32_t length = 0;
    if (const int32_t code = ReadLengthWord(4, &length)) return FileErrorText(code);
    if (length == 0) return nullptr;
    unsigned char* bytes = nullptr;
    try {
        bytes = chain.Append(length);
    } catch (const std::bad_alloc&) {
        return FileErrorText(kFileArrayTooLarge);
    }
    if (const int32_t code = ReadRawCode(bytes, length)) {
        chain.Free();
        return FileErrorText(code);
    }
    return nullptr;
}

const char* xdfile::ReadFixedBlob(int32_t n, uint16_t type, void* buffer, uint32_t size,
                                  uint16_t* id) {
    if (const char* error = SeekEntry(n, type)) return error;
    if (id) *id = GetCurrentId();
    uint32_t length = 0;
    // Read directly rather than through ReadLengthWord, so that a wrong size is reported as such
    // before the remaining bytes are checked.
    if (const int32_t code = ReadRawCode(&length, sizeof length)) return FileErrorText(code);
    if (length != size) return FileErrorText(kFileBadObjectSize);
    if (const int32_t code = CheckAvailable(length)) return FileErrorText(code);
    // Read aside first, so that a short read leaves the structure as it was.
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        return FileErrorText(kFileArrayTooLarge);
    }
    if (const int32_t code = ReadRawCode(bytes.data(), length)) return FileErrorText(code);
    if (length > 0) std::memcpy(buffer, bytes.data(), length);
    return nullptr;
}

const char* xdfile::ReadSizedBlock(int32_t n, uint16_t type, void* buffer, uint32_t size,
                                   int32_t width) {
    if (const char* error = SeekEntry(n, type)) return error;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Width 0 means the record has no length word, and `size` bytes are read as they stand.
    if (width == 0) return ReadRaw(bytes, size);
    const uint32_t wordSize = width == 1 ? 2 : 4;
    if (size < wordSize) return FileErrorText(kFileBadObjectSize);
    uint32_t length = 0;
    unsigned char word[4] = {};
    if (const int32_t code = ReadRawCode(word, wordSize)) return FileErrorText(code);
    if (wordSize == 2) {
        uint16_t w = 0;
        std::memcpy(&w, word, sizeof w);
        length = w;
    } else {
        std::memcpy(&length, word, sizeof length);
    }
    // The word counts itself; a record shorter than its word is damaged.
    if (length < wordSize) return FileErrorText(kFileBadObjectSize);
    const uint32_t rest = length - wordSize;
    // With width 1, size 10 and a stored length of 14, rest is 12 and take is 8; the last 4 bytes
    // are skipped below. A stored length of 6 takes 4 bytes and leaves the buffer's last 4
    // unchanged.
    const uint32_t take = std::min(rest, size - wordSize);
    if (const int32_t code = CheckAvailable(take)) return FileErrorText(code);
    // The buffer starts with the word as stored, even when fewer bytes than it counts were taken.
    std::memcpy(bytes, word, wordSize);
    if (const int32_t code = ReadRawCode(bytes + wordSize, take)) return FileErrorText(code);
    if (rest > take && SeekRel(static_cast<int64_t>(rest - take)) < 0)
        return FileErrorText(kFileUnexpectedEnd);
    return nullptr;
}
