// The stand-in for an embedding document's structured storage on Linux: a file
// of named byte streams ("Diagramm" holds the diagram object's XDF container),
// read whole into memory, changed there and written back through a temporary
// file that takes the old file's name only when it is complete.
//
// The file: the 8-byte magic "VQSTORE\x1A", uint32 version 1, uint32 number of
// streams, then per stream a uint16 name length (1 to 31 bytes), the name in
// Windows-1252 without a terminating zero, a uint64 data length and the data;
// all numbers little-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One stream of a storage: bytes with a position, read and written as a file is.
class StorageStream {
public:
    // Positions from the start; a negative position is refused (-1) and leaves
    // the position where it was. Positions beyond the end are allowed: a write
    // there fills the gap with zeros.
    int64_t Seek(int64_t position);
    int64_t SeekRelative(int64_t distance);
    uint64_t Position() const { return position_; }
    uint64_t Size() const { return bytes_.size(); }
    // Copies up to count bytes from the position on; the number copied.
    uint32_t Read(void* buffer, uint32_t count);
    // Writes count bytes at the position; false (nothing written) when memory
    // runs out or the stream would pass the storage's size limit.
    bool Write(const void* buffer, uint32_t count);
    void Truncate() {
        bytes_.clear();
        position_ = 0;
    }
    const std::vector<char>& Bytes() const { return bytes_; }

private:
    std::vector<char> bytes_;
    uint64_t position_ = 0;
};

class ObjectStorage {
public:
    // The largest storage file the program reads (and the largest stream).
    static constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;
    static constexpr uint32_t kMaxStreams = 64;
    static constexpr uint32_t kMaxNameLength = 31;

    // Reads the storage file; on an error the storage keeps what it held and the
    // German error text is returned, else null.
    const char* Load(const char* path);
    // Writes all streams to the file through a temporary file in its folder; a
    // failure leaves an existing file as it was. Null or the error text.
    const char* Save(const char* path) const;
    // The stream of that name; with `create` a missing stream is made empty.
    // Null when it does not exist (or the name is empty or too long).
    StorageStream* OpenStream(const char* name, bool create);
    int32_t StreamCount() const { return int32_t(streams_.size()); }
    void Clear() { streams_.clear(); }

    // Whether the bytes at the start of a file are a storage file's magic.
    static bool HasMagic(const void* bytes, uint64_t size);
    // Whether the file (a program path) starts with the magic.
    static bool IsStorageFile(const char* path);

private:
    struct Named {
        std::string name;
        std::unique_ptr<StorageStream> stream;
    };
    std::vector<Named> streams_;
};

// The error texts of storage files.
extern const char* const kNotAStorageText;
extern const char* const kDamagedStorageText;
extern const char* const kStorageVersionText;
