// The stored layout of an XDF container: the 1024-byte header with its directory
// of 8-byte entries, the record type codes, and the constants of directory growth.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "XDF containers are stored little-endian");

constexpr uint32_t kXdfMagic = 0x17A6BB14;
constexpr uint32_t kXdfMagicOld = 0x17A6BB13;
constexpr uint32_t kXdfHeaderSize = 1024;
constexpr uint32_t kXdfEntrySize = 8;
constexpr uint32_t kXdfHeaderEntries = 113;
constexpr uint32_t kXdfLastHeaderIndex = kXdfHeaderEntries - 1;
constexpr uint32_t kXdfDescriptionSize = 80;
constexpr uint32_t kXdfReservedWords = 5;
// Extension blocks grow to at most this many entries.
constexpr uint32_t kXdfMaxExtensionBlock = 256;
// The whole in-memory directory (header and entries) stays below 4 GiB.
constexpr uint64_t kXdfMaxDirectoryBytes = 0xFFFFFFFFull;

// Record types of the directory entries.
enum XdfRecordType : uint16_t {
    kXdfEmpty = 0,
    kXdfText = 1,
    kXdfInt16Block = 2,
    kXdfInt32Block = 4,
    kXdfComplexXtdBlock = 12,
    kXdfArray = 13,
    kXdfDataSet = 14,
    kXdfDiagram = 15,
    kXdfAxis = 16,
    kXdfGaussPeak = 17,
    kXdfGaussSet = 18,
    kXdfOptics = 19,
    kXdfCurve = 20,
    kXdfPlot = 21,
    kXdfCurveFit = 22,
    kXdfOpticsReference = 23,
    kXdfContourParams = 24,
    kXdfDataLabelParams = 25,
    kXdfExtension = 26,
    kXdfCurveTemplate = 27,
    kXdfOlePlotInfo = 28,
    kXdfDataSetObject = 29,
    kXdfProject = 30,
    kXdfStringList = 31,
    kXdfRtfDocument = 32,
    kXdfView = 33,
    kXdfOpticsExtension = 34,
    kXdfCommandVariable = 35,
    kXdfMathFunction = 36,
    kXdfFileNameList = 37,
    kXdfImageFileList = 38,
    kXdfColorSettings = 39,
    kXdfImageProcessing = 40,
    kXdfUserButton = 41,
    kXdfLayerNames = 42,
    kXdfTypeCount = 43,
};

#pragma pack(push, 1)

// One directory entry.
struct XdfEntry {
    uint16_t type;   // 0 = empty
    uint16_t id;     // chosen by the record's writer
    uint32_t offset; // the record's first byte in the container
};
static_assert(sizeof(XdfEntry) == kXdfEntrySize);
static_assert(offsetof(XdfEntry, type) == 0);
static_assert(offsetof(XdfEntry, id) == 2);
static_assert(offsetof(XdfEntry, offset) == 4);

// The fields in front of the directory.
struct XdfHeaderFields {
    uint32_t magic;
    uint32_t kind;       // file kind, set by the creator
    uint32_t entrySize;  // 8; written, not checked
    uint32_t headerSize; // 1024; larger values are refused
    uint32_t dataEnd;    // where the next record is appended
    uint32_t reserved[kXdfReservedWords];
    char description[kXdfDescriptionSize];
};
static_assert(sizeof(XdfHeaderFields) == 120);
static_assert(offsetof(XdfHeaderFields, magic) == 0);
static_assert(offsetof(XdfHeaderFields, kind) == 4);
static_assert(offsetof(XdfHeaderFields, entrySize) == 8);
static_assert(offsetof(XdfHeaderFields, headerSize) == 12);
static_assert(offsetof(XdfHeaderFields, dataEnd) == 16);
static_assert(offsetof(XdfHeaderFields, reserved) == 20);
static_assert(offsetof(XdfHeaderFields, description) == 40);

// The first 1024 bytes of a container.
struct XdfHeaderImage {
    XdfHeaderFields fields;
    XdfEntry entries[kXdfHeaderEntries];
};
static_assert(sizeof(XdfHeaderImage) == kXdfHeaderSize);
static_assert(offsetof(XdfHeaderImage, entries) == 120);

// Array record (type 13): this header, the dimension list, then the data.
constexpr uint16_t kXdfArrayTag = 29292;
constexpr int32_t kXdfArrayMaxDims = 10;
enum XdfArrayFlags : uint16_t {
    kXdfArrayFull = 0x01,      // full form: descriptors and the whole data block
    kXdfArrayNoData = 0x02,    // shape only
    kXdfArrayReference = 0x04, // the data are those of another array record
    kXdfArrayShared = 0x08,    // the block was shared when written
    kXdfArrayDeflated = 0x10,  // the data are deflated
};
struct XdfArrayHeader {
    uint16_t tag;        // kXdfArrayTag
    uint16_t count;      // descriptors (full form) or dimensions (compact form)
    uint16_t type;       // element type code 0 to 6
    uint16_t flags;      // XdfArrayFlags
    uint16_t listBytes;  // byte length of the dimension list
    uint32_t dataLength; // uncompressed data bytes, or the referenced ordinal
};
static_assert(sizeof(XdfArrayHeader) == 14);
static_assert(offsetof(XdfArrayHeader, count) == 2);
static_assert(offsetof(XdfArrayHeader, type) == 4);
static_assert(offsetof(XdfArrayHeader, flags) == 6);
static_assert(offsetof(XdfArrayHeader, listBytes) == 8);
static_assert(offsetof(XdfArrayHeader, dataLength) == 10);

// Data-set record (type 14); its arrays follow as the next type-13 records. The
// entry id is the kind: 1 to 3 arrays, or kXdfGridKind for three arrays whose Z
// is a grid over X and Y or a list parallel to them.
constexpr uint16_t kXdfGridKind = 30000;
struct XdfDataSetRecord {
    uint16_t firstArray; // ordinal of the first array record
    uint16_t arrays;     // number of arrays
    char name[kXdfDescriptionSize];
};
static_assert(sizeof(XdfDataSetRecord) == 84);
static_assert(offsetof(XdfDataSetRecord, name) == 4);

// The leading part of a project's data-set object (type 29) that the container
// reads; the rest belongs to the projects.
constexpr uint16_t kXdfDataSetObjectTag = 26191;
enum XdfDataSetObjectFlags : uint32_t {
    kXdfObjectArrayBits = 0x7,       // X, Y, Z stored
    kXdfObjectComment = 1u << 17,    // a type-31 comment record follows
    kXdfObjectSecondText = 1u << 18, // a second type-31 record follows
    kXdfObjectDataLabels = 1u << 19, // a type-25 data-label record follows
};
struct XdfDataSetObjectHeader {
    uint16_t tag; // kXdfDataSetObjectTag
    uint16_t reserved;
    int32_t number; // data-set number
    uint32_t flags; // XdfDataSetObjectFlags
    uint8_t project[32];
};
static_assert(sizeof(XdfDataSetObjectHeader) == 44);
static_assert(offsetof(XdfDataSetObjectHeader, number) == 4);
static_assert(offsetof(XdfDataSetObjectHeader, flags) == 8);

#pragma pack(pop)

// Chunk size of deflating and inflating array data.
constexpr uint32_t kXdfZlibChunk = 65472;

// 1 for the older magic, 2 for the current one, 0 otherwise.
constexpr int32_t XdfMagicVersion(uint32_t word) {
    return word == kXdfMagicOld ? 1 : (word == kXdfMagic ? 2 : 0);
}
