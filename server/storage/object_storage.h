// The storage of a diagram object: a compound file (structured storage) whose
// stream "Diagramm" holds the object's XDF container, the same storage that
// office documents embed as their object parts. It is read whole into memory,
// changed there and written back through a temporary file that takes the old
// file's name only when it is complete. Streams and storages the program does
// not know, and the class ids of the root and of every storage, are kept as they
// were read, so an object taken out of a document goes back unchanged but for
// the program's own streams.
//
// Files of the program's earlier storage format are still read: the 8-byte magic
// "VQSTORE\x1A", uint32 version 1, uint32 number of streams, then per stream a
// uint16 name length (1 to 31 bytes), the name in Windows-1252 without a
// terminating zero, a uint64 data length and the data; all numbers
// little-endian. Saving writes a compound file in their place.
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

    // Storages nested deeper than this, or more entries than this in one file,
    // mark a damaged file.
    static constexpr int kMaxDepth = 32;
    static constexpr uint32_t kMaxEntries = 65536;

    ObjectStorage();
    ~ObjectStorage();
    ObjectStorage(ObjectStorage&&) noexcept;
    ObjectStorage& operator=(ObjectStorage&&) noexcept;

    // Reads the storage file; on an error the storage keeps what it held and the
    // German error text is returned, else null.
    const char* Load(const char* path);
    // Writes the storage as a compound file through a temporary file in its
    // folder; a failure leaves an existing file as it was. Null or the error text.
    const char* Save(const char* path) const;
    // The stream of that name (program text) at the top of the storage; with
    // `create` a missing stream is made empty. Null when it does not exist (or
    // the name is empty or too long).
    StorageStream* OpenStream(const char* name, bool create);
    // The streams at the top of the storage.
    int32_t StreamCount() const;

    // The class id of the storage's root: 16 bytes, all zero when none is set.
    const uint8_t* ClassId() const;
    void SetClassId(const uint8_t (&id)[16]);

    // Whether the bytes at the start of a file are a storage file's signature
    // (a compound file or the earlier format).
    static bool HasMagic(const void* bytes, uint64_t size);
    // Whether the file (a program path) starts with such a signature.
    static bool IsStorageFile(const char* path);

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

// The error texts of storage files.
extern const char* const kNotAStorageText;
extern const char* const kDamagedStorageText;
extern const char* const kStorageVersionText;
// A compound file whose structure cannot be read (damaged sectors or chains).
extern const char* const kStorageProblemText;
