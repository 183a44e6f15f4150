// Raw binary values: the nine element types with their converters and the reader
// that takes them from any offset with a gap.
#include "datafiles/random_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/ascii_file.h"
#include "datafiles/file_errors.h"
#include "platform/base/system_memory.h"
#include "core/progress/progress_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const BinImportFormat DefaultBinImportFormat{};

const char kBinaryReadCancelled[] = "Import abgebrochen!";

namespace {

// Copies the bytes instead of casting the pointer, because a gap can put a value at an address not
// aligned for its type: Short values with a gap of 1 lie 3 bytes apart. The bytes are taken in the
// machine's own order.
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
// Each size must equal that of the type its converter reads: the sizes set the distance between
// values, the converters how many bytes are taken. LDouble is read as an 8-byte double.
constexpr int32_t kSizes[kBinElementTypeCount] = {1, 2, 4, 1, 2, 4, 4, 8, 8};

bool ValidType(int32_t index) {
    return index >= 0 && index < kBinElementTypeCount;
}

// The bytes read at once, and between two reports of the progress.
constexpr int64_t kBlockBytes = 1 << 20;

} // namespace

const char* ElementTypeName(int32_t index) {
    return ValidType(index) ? kNames[index] : nullptr;
}
int32_t ElementTypeSize(int32_t index) {
    return ValidType(index) ? kSizes[index] : 0;
}
bool IsSignedElementType(int32_t index) {
    // Indices 3 to 5 are the unsigned integers; the floating types behind them count as signed.
    return ValidType(index) && (index < 3 || index > 5);
}

int64_t BinaryReadBound() {
    const int64_t available = QuerySystemMemory().available;
    // Without a usable memory figure only the fixed limit holds.
    if (available <= 0) return kMaxTextValues;
    return std::min<int64_t>(kMaxTextValues, available / 4 / int64_t(sizeof(double)));
}

const char* RandomImport::ReadArray(Arry& array, const BinImportFormat& format,
                                    ProgressInfo* progress) {
    if (Seek(format.offset) < 0) return FileErrorText(kFileUnexpectedEnd);
    // Undoes the complement that marks a format used without the dialog: -8 becomes 7, Double.
    const int32_t type = format.elementType < 0 ? ~format.elementType : format.elementType;
    return ReadValues(array, type, format.count, format.gap, progress);
}

int64_t RandomImport::PlannedValues(int32_t type, int32_t count, int32_t gap) {
    if (!IsOpen() || !ValidType(type)) return 0;
    gap = std::max(gap, 0);
    const int64_t position = SeekRel(0);
    const int64_t length = Length();
    if (position < 0 || length < 0) return 0;
    // The last value needs no gap behind it, so one gap is added to the remaining bytes before
    // dividing. With 10 bytes left, size 2 and gap 2, (2 + 10) / 4 gives 3 values, at 0, 4 and 8.
    int64_t n = (gap + length - position) / (gap + kSizes[type]);
    if (count >= 0 && count < n) n = count;
    return std::max<int64_t>(n, 0);
}

const char* RandomImport::ReadValues(Arry& array, int32_t type, int32_t count, int32_t gap,
                                     ProgressInfo* progress) {
    if (!IsOpen()) return FileErrorText(kFileNotOpenForRead);
    if (!ValidType(type)) return FileErrorText(kFileUnknownDataType);
    // A negative gap would step back over values already read.
    gap = std::max(gap, 0);
    const int64_t size = kSizes[type];
    const int64_t position = SeekRel(0);
    // PlannedValues answers 0 for a failed position or length too; checked here first, such a
    // failure is not taken for a file with nothing left.
    if (position < 0 || Length() < 0) return FileErrorText(kFileBadHandle);
    const int64_t n = PlannedValues(type, count, gap);
    // Nothing to read counts as success, and the array stays as it was.
    if (n < 1) return nullptr;
    if (const int64_t bound = BinaryReadBound(); n > bound) {
        thread_local std::string text;
        char buffer[400];
        std::snprintf(buffer, sizeof buffer,
                      "Zu viele Werte: ab Position %lld wären %lld Werte vom Typ %s zu lesen, "
                      "höchstens %lld passen in einen Datensatz. Bitte eine kleinere Anzahl "
                      "angeben!",
                      static_cast<long long>(position), static_cast<long long>(n), kNames[type],
                      static_cast<long long>(bound));
        // The returned pointer refers to this thread's text and holds until the next refusal on
        // the same thread replaces it.
        text = buffer;
        return text.c_str();
    }

    const ElementConverter convert = kConverters[type];
    try {
        // An array is reused only if it is unshared, holds doubles and has room for n; otherwise
        // it is built anew before anything is read.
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

    // Values with their gaps come in blocks of about kBlockBytes; a value whose
    // gap alone is larger comes alone, the gap passed over by a seek. The last
    // value's gap need not be in the file.
    const int64_t stride = size + gap;
    // For Double with a gap of 8 the stride is 16, which makes 65536 values per block.
    const int64_t perBlock = std::max<int64_t>(1, kBlockBytes / stride);
    const bool blocks = stride <= kBlockBytes;
    // A value read alone needs room for itself only, since its gap is never loaded.
    std::vector<uint8_t> block(static_cast<size_t>(blocks ? perBlock * stride : size));
    // The progress counts blocks, rounded up: 100000 values at 65536 per block make 2 steps,
    // matching the one step taken after each block below.
    if (progress)
        progress->SetRange(
            0, static_cast<int32_t>(std::min<int64_t>((n + perBlock - 1) / perBlock, INT32_MAX)));
    for (int64_t done = 0; done < n;) {
        const int64_t take = std::min(perBlock, n - done);
        if (blocks) {
            // Only the final block leaves out its last gap; asking for it could run past the end
            // of the file. A block is at most kBlockBytes long, so the 32-bit count holds it.
            const int64_t bytes = take * stride - (done + take == n ? gap : 0);
            if (const char* error = ReadRaw(block.data(), static_cast<uint32_t>(bytes)))
                return error;
        } else {
            if (const char* error = ReadRaw(block.data(), static_cast<uint32_t>(size)))
                return error;
            // No seek follows the last value, as its gap may be missing from the file.
            if (done + 1 < n && SeekRel(gap) < 0) return FileErrorText(kFileUnexpectedEnd);
        }
        for (int64_t i = 0; i < take; ++i)
            store(done + i, convert(block.data() + i * stride));
        done += take;
        // Asked after the block is stored, so a cancel at the last block also empties the array.
        if (progress && !progress->Advance(1)) {
            array.Reset();
            return kBinaryReadCancelled;
        }
    }
    return nullptr;
}
