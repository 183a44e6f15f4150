// Raw binary values: the nine element types with their converters and the reader
// that takes them from any offset with a gap.
#include "datafiles/random_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/ascii_file.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

const BinImportFormat DefaultBinImportFormat{};

namespace {

template <class T> double Convert(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return static_cast<double>(value);
}

using ElementConverter = double (*)(const void*);

// In the order of the element-type table.
constexpr ElementConverter kConverters[kBinElementTypeCount] = {
    Convert<int8_t>,   Convert<int16_t>, Convert<int32_t>, Convert<uint8_t>, Convert<uint16_t>,
    Convert<uint32_t>, Convert<float>,   Convert<double>,  Convert<double>,
};

constexpr const char* kNames[kBinElementTypeCount] = {"Byte", "Short", "Int",    "uByte",  "uShort",
                                                      "uInt", "Float", "Double", "LDouble"};
constexpr int32_t kSizes[kBinElementTypeCount] = {1, 2, 4, 1, 2, 4, 4, 8, 8};

bool ValidType(int32_t index) {
    return index >= 0 && index < kBinElementTypeCount;
}

constexpr int32_t kBlockValues = 1000;

} // namespace

const char* ElementTypeName(int32_t index) {
    return ValidType(index) ? kNames[index] : nullptr;
}
int32_t ElementTypeSize(int32_t index) {
    return ValidType(index) ? kSizes[index] : 0;
}
bool IsSignedElementType(int32_t index) {
    return ValidType(index) && (index < 3 || index > 5);
}

const char* RandomImport::ReadArray(Arry& array, const BinImportFormat& format) {
    if (Seek(format.offset) < 0) return FileErrorText(kFileUnexpectedEnd);
    const int32_t type = format.elementType < 0 ? ~format.elementType : format.elementType;
    return ReadValues(array, type, format.count, format.gap);
}

const char* RandomImport::ReadValues(Arry& array, int32_t type, int32_t count, int32_t gap) {
    if (!IsOpen()) return FileErrorText(kFileNotOpenForRead);
    if (!ValidType(type)) return FileErrorText(kFileUnknownDataType);
    // A negative gap would step back over values already read.
    gap = std::max(gap, 0);
    const int64_t size = kSizes[type];
    const int64_t position = SeekRel(0);
    const int64_t length = Length();
    if (position < 0 || length < 0) return FileErrorText(kFileBadHandle);
    int64_t n = (gap + length - position) / (gap + size);
    if (count >= 0 && count < n) n = count;
    if (n < 1) return nullptr;
    // An array of doubles cannot hold more.
    n = std::min<int64_t>(n, kMaxTextValues);

    const ElementConverter convert = kConverters[type];
    try {
        if (!array.Data() || array.BufferCount() < n || array.Type() != kArryDouble ||
            array.IsShared())
            array.Construct1D(kArryDouble, static_cast<int32_t>(n));
    } catch (const AnyError& e) {
        return ExceptionErrorText(e);
    }
    char* out = array.Data();
    auto store = [out](int64_t i, double value) {
        std::memcpy(out + i * int64_t(sizeof(double)), &value, sizeof(double));
    };

    if (n < kBlockValues || gap != 0) {
        uint8_t element[8];
        for (int64_t i = 0; i < n; ++i) {
            if (const char* error = ReadRaw(element, static_cast<uint32_t>(size))) return error;
            store(i, convert(element));
            if (gap > 0 && i + 1 < n && SeekRel(gap) < 0) return FileErrorText(kFileUnexpectedEnd);
        }
        return nullptr;
    }
    std::vector<uint8_t> block(static_cast<size_t>(size * kBlockValues));
    for (int64_t done = 0; done < n;) {
        const int64_t take = std::min<int64_t>(kBlockValues, n - done);
        if (const char* error = ReadRaw(block.data(), static_cast<uint32_t>(take * size)))
            return error;
        for (int64_t i = 0; i < take; ++i)
            store(done + i, convert(block.data() + i * size));
        done += take;
    }
    return nullptr;
}
