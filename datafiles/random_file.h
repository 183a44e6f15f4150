// Raw binary data: values of one of nine element types read from any offset of
// any file, with an optional gap after each value.
#pragma once

#include "datafiles/data_file.h"

#include <cstdint>

class Arry;
class ProgressInfo;

// The layout of raw binary data chosen by the user.
struct BinImportFormat {
    int32_t offset = 0;      // byte position of the first value
    int32_t gap = 0;         // bytes skipped after each value
    int32_t count = -1;      // most values to read, -1 as many as the file holds
    int32_t elementType = 7; // index into the element types; negative: the
                             // complement, used without showing the dialog
    int16_t targetField = 1; // 0 X, 1 Y, 2 Z
};

inline constexpr int32_t kBinElementTypeCount = 9;

extern const BinImportFormat DefaultBinImportFormat;

// "Byte", "Short", "Int", "uByte", "uShort", "uInt", "Float", "Double", "LDouble";
// null for an index outside the table.
const char* ElementTypeName(int32_t index);
// 1, 2, 4, 1, 2, 4, 4, 8, 8; 0 outside the table.
int32_t ElementTypeSize(int32_t index);
bool IsSignedElementType(int32_t index);

// The text a read ends with when its progress report was cancelled. One object in
// the whole program, so that callers can tell the cancel by its address: string
// literals of separate sources need not share one (AddressSanitizer keeps them apart).
extern const char kBinaryReadCancelled[];

// The most values one read may take: what an array of doubles holds, and no more
// than a fourth of the memory the machine could give now in doubles (the data
// set takes the values over with a copy beside the one read).
int64_t BinaryReadBound();

class RandomFile : public DataFile {};

class RandomImport : public RandomFile {
public:
    // Seeks to the format's offset and reads with ReadValues.
    const char* ReadArray(Arry& array, const BinImportFormat& format,
                          ProgressInfo* progress = nullptr);
    // The number of values ReadValues would read from the current position; 0 for
    // an unknown type or a file not open.
    int64_t PlannedValues(int32_t type, int32_t count, int32_t gap);
    // Reads up to `count` values (all the file holds when negative) of the element
    // type from the current position into the array, skipping `gap` bytes after
    // each. The array becomes a one-dimensional double array of the count read
    // unless it already is an unshared double array with room for them. Values read
    // before a failure stay. More values than BinaryReadBound are refused before
    // any memory is taken, with a text that names both numbers. The progress report
    // (optional) runs over the values; its cancel ends the read with
    // kBinaryReadCancelled and leaves the array empty.
    const char* ReadValues(Arry& array, int32_t type, int32_t count, int32_t gap,
                           ProgressInfo* progress = nullptr);
};
