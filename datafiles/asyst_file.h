// ASYST data files: a 1024-byte header with a directory of typed N-dimensional
// data fields, 64-character comment lines and the field data in 128-byte blocks.
#pragma once

#include "datafiles/data_file.h"

#include <cstddef>
#include <cstdint>

class Arry;

#pragma pack(push, 1)
// The fixed part of the header; the field directory follows up to byte 1024.
struct AsystHeader {
    uint16_t fieldCount;
    uint16_t headerSize;  // must be 1024
    uint16_t blocksInUse; // 128-byte data blocks
    uint16_t commentCount;
    uint16_t magic1;       // 0xA6A6
    uint16_t magic2;       // 0xA6A6
    uint16_t directoryEnd; // first free byte of the directory (written only)
    uint8_t reserved[10];
    uint8_t directory[1000];
};
// A field descriptor; the dimension sizes (last dimension first) and the first
// block of the first field follow as 16-bit words.
struct AsystFieldDescriptor {
    uint16_t fieldCount;
    uint16_t size; // 12 + 2 * dimensions
    uint16_t blocksPerField;
    uint16_t typeCode;
    uint16_t numDims;
};
#pragma pack(pop)
static_assert(sizeof(AsystHeader) == 1024);
static_assert(offsetof(AsystHeader, headerSize) == 2);
static_assert(offsetof(AsystHeader, blocksInUse) == 4);
static_assert(offsetof(AsystHeader, commentCount) == 6);
static_assert(offsetof(AsystHeader, magic1) == 8);
static_assert(offsetof(AsystHeader, magic2) == 10);
static_assert(offsetof(AsystHeader, directoryEnd) == 12);
static_assert(offsetof(AsystHeader, directory) == 24);
static_assert(sizeof(AsystFieldDescriptor) == 10);
static_assert(offsetof(AsystFieldDescriptor, blocksPerField) == 4);
static_assert(offsetof(AsystFieldDescriptor, typeCode) == 6);
static_assert(offsetof(AsystFieldDescriptor, numDims) == 8);

// The type codes of ASYST fields (the low byte is the element size + 2).
enum : uint16_t {
    kAsystInt16 = 0x0004,
    kAsystInt32 = 0x0206,
    kAsystFloat = 0x0406,
    kAsystDouble = 0x060A,
    kAsystComplexFloat = 0x050A,
    kAsystComplexDouble = 0x0712,
};

inline constexpr uint16_t kAsystMagic = 0xA6A6;
inline constexpr int32_t kAsystHeaderSize = 1024;
inline constexpr int32_t kAsystBlockSize = 128;
inline constexpr int32_t kAsystCommentSize = 64;

class AsystDataFile : public DataFile {
public:
    AsystDataFile();
    // Closes the file, finishing it when it was written.
    ~AsystDataFile() override;

    // Adopts an open handle and reads the header; on failure the handle is rewound
    // and given back unclosed. The error text, null on success.
    const char* OpenHandle(int32_t handle);
    const char* OpenFile(const char* name, bool readWrite);
    const char* ReadHeader();
    const char* ReadField(int32_t index, Arry& out);
    // Comment line i without its trailing blanks; `text` holds at least 65 bytes.
    const char* ReadComment(int32_t index, char* text);

    // Creates a new file (never over an existing one); `writeMode` is
    // DataFile::OpenWrite's: with 1 an existing file is replaced through a
    // temporary file when this one is closed complete, and keeps its contents
    // after a failed write.
    const char* Create(const char* name, int32_t writeMode = 0);
    void InitHeader(int32_t comments);
    const char* WriteComment(int32_t index, const char* text);
    const char* WriteFields(int32_t n, const Arry* arrays);
    // Writes the header and pads the file to a whole block.
    int32_t Finish() override;

    const AsystHeader& Header() const { return header; }
    int32_t FieldCount() const { return header.fieldCount; }
    int32_t CommentCount() const { return header.commentCount; }
    int32_t NextFreeBlock() const { return nextFreeBlock; }

private:
    // Remembers a writing error: the file is closed (a replaced file keeps its old
    // contents) and later writes do nothing.
    const char* WriteFailed(int32_t code);
    const char* WriteFailed(const char* text);

    AsystHeader header{};
    int32_t directoryPosition = 24;
    uint16_t nextFreeBlock = 8;
    uint16_t lastDataSize = 0;
    const char* writeError = nullptr;
};
