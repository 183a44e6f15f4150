// The stored layout of an XDF container: the 1024-byte header with its directory
// of 8-byte entries, the record type codes, and the constants of directory growth.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "XDF containers are stored little-endian");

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

#pragma pack(pop)

// 1 for the older magic, 2 for the current one, 0 otherwise.
constexpr int32_t XdfMagicVersion(uint32_t word) {
    return word == kXdfMagicOld ? 1 : (word == kXdfMagic ? 2 : 0);
}
