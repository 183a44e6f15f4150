// Array records of the XDF container: the header, the dimension list in compact or
// full form, and the data, raw or deflated; blocks that several arrays share are
// stored once and referred to by later records.
#include "datafiles/xdf_container.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_walk.h"
#include "core/errors/any_error.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// zlib cannot shrink data by more than this factor; a stored uncompressed size
// beyond it is damaged and never allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The dimension list of a record as read: sizes (compact) or extents, triples and
// fixed values (full form).
struct DimensionList {
    int32_t count = 0;
    int32_t values[5 * kXdfArrayMaxDims] = {};

    const int32_t* Sizes() const { return values; }
    const int32_t* Triple(int32_t k) const { return values + count + 3 * k; }
    int32_t Fixed(int32_t k) const { return values[4 * count + k]; }
};

// The number of elements of the sizes, or -1 when a size is not positive or the
// block of elements of `elemSize` bytes would not fit the array engine's 32-bit
// counts and byte sizes.
int64_t ElementCount(const int32_t* sizes, int32_t n, int32_t elemSize) {
    int64_t elements = 1;
    for (int32_t k = 0; k < n; ++k) {
        if (sizes[k] <= 0) return -1;
        elements *= sizes[k];
        if (elements > INT32_MAX) return -1;
    }
    if (elements * elemSize > int64_t{UINT32_MAX}) return -1;
    return elements;
}

// Widens n floats at the start of the block into doubles, the last first so that
// no float is overwritten before it is read.
void WidenFloats(char* block, int64_t n) {
    for (int64_t i = n - 1; i >= 0; --i) {
        float f = 0;
        std::memcpy(&f, block + 4 * i, sizeof f);
        const double d = f;
        std::memcpy(block + 8 * i, &d, sizeof d);
    }
}

// Views of the full form: each descriptor with a non-zero step gets the stored
// start and count, limited to its extent; then the collapsed descriptors are fixed
// at their stored positions.
void ApplyViews(Arry& array, const DimensionList& list) {
    int32_t fixed[kXdfArrayMaxDims];
    bool anyFixed = false;
    for (int32_t k = 0; k < list.count; ++k) {
        ArryDim& d = array.DescAt(k, true);
        const int32_t* t = list.Triple(k);
        const auto start = static_cast<uint32_t>(t[0]);
        const auto count = static_cast<uint32_t>(t[1]);
        const auto step = static_cast<uint32_t>(t[2]);
        if (step != 0) {
            const uint32_t first = std::min(start, d.extent - 1);
            const uint32_t room = (d.extent - first - 1) / step + 1;
            const uint32_t n = std::min(count, room);
            if (n == 0) throw ArryError(ArryError::kBadSize, &array, 0);
            d.start = first;
            d.count = n;
            d.step = step;
        }
        // The stored position counts from 1; one that no index can be (0x80000000
        // and other negatives) becomes an index SetFixed refuses.
        const int64_t position = int64_t{list.Fixed(k)} - 1;
        fixed[k] = list.Fixed(k) == 0 ? -1
                   : position < 0     ? INT32_MAX
                                      : static_cast<int32_t>(position);
        anyFixed = anyFixed || list.Fixed(k) != 0;
    }
    if (anyFixed) array.SetFixed(fixed, true);
}

// The position stored for a collapsed descriptor: 1 + its index in the view.
int32_t StoredFixed(const ArryDim& d) {
    if (!d.IsFixed() || d.stride == 0 || d.step == 0) return 0;
    const uint32_t absolute = d.FixedOffset() / d.stride;
    const uint32_t index = absolute > d.start ? (absolute - d.start) / d.step : 0;
    return static_cast<int32_t>(index) + 1;
}

} // namespace

const char* xdfile::WriteArray(const Arry& array, int32_t flags, uint16_t id) {
    uint32_t entry = 0;
    if (const char* error = NewEntry(&entry, id)) return error;
    const int64_t recordStart = directory[entry].offset;

    XdfArrayHeader h{};
    h.tag = kXdfArrayTag;
    h.type = static_cast<uint16_t>(array.Type());
    h.flags = static_cast<uint16_t>((flags ^ 1) & 3);
    const bool full = (h.flags & kXdfArrayFull) != 0;
    if (array.Descriptors() && !array.Data()) h.flags |= kXdfArrayNoData; // nothing to store
    const int32_t n = !array.Descriptors() ? 0 : (full ? array.DescCount() : array.NumDims());
    h.count = static_cast<uint16_t>(n);

    std::vector<int32_t> list;
    uint64_t dataBytes = 0;
    bool shared = false;
    if (n > 0) {
        const int64_t elemSize = array.ElemSize();
        if (!full) {
            list.resize(static_cast<size_t>(n));
            array.GetCounts(list.data());
            dataBytes = static_cast<uint64_t>(array.Count()) * elemSize;
        } else {
            list.resize(static_cast<size_t>(5 * n));
            uint64_t elements = 1;
            for (int32_t k = 0; k < n; ++k) {
                const ArryDim& d = array.DescAt(k, true);
                list[k] = static_cast<int32_t>(d.extent);
                list[n + 3 * k] = static_cast<int32_t>(d.start);
                list[n + 3 * k + 1] = static_cast<int32_t>(d.count);
                list[n + 3 * k + 2] = static_cast<int32_t>(d.step);
                list[4 * n + k] = StoredFixed(d);
                elements *= d.extent;
            }
            dataBytes = elements * elemSize;
        }
        if (h.flags & kXdfArrayNoData) {
            dataBytes = 0;
        } else if (full) {
            shared = array.IsShared();
            const auto& items = objects.Items();
            const auto found =
                std::find_if(items.begin(), items.end(), [&](const XdfObjectList::Item& item) {
                    return item.block == array.Data() && item.ordinal >= 0;
                });
            if (objects.GetMode() == XdfObjectList::kWriting && shared && found != items.end()) {
                h.flags |= kXdfArrayReference;
                h.dataLength = static_cast<uint32_t>(found->ordinal);
                dataBytes = 0;
            } else {
                if (shared) h.flags |= kXdfArrayShared;
                if (ShouldCompress(
                        static_cast<uint32_t>(std::min<uint64_t>(dataBytes, UINT32_MAX))))
                    h.flags |= kXdfArrayDeflated;
            }
        }
        if (dataBytes > UINT32_MAX) {
            AbortWrite();
            return FileErrorText(kFileArrayTooLarge);
        }
        if (!(h.flags & kXdfArrayReference)) h.dataLength = static_cast<uint32_t>(dataBytes);
    }
    h.listBytes = static_cast<uint16_t>(list.size() * sizeof(int32_t));
    uint64_t stored = 0;
    int32_t code = 0;
    if (full && dataBytes > 0 && !(h.flags & kXdfArrayDeflated)) {
        // Header, dimension list and the whole block straight from the array's
        // memory in one write.
        const XdfPiece pieces[] = {{&h, sizeof h},
                                   {list.data(), h.listBytes},
                                   {array.Data(), static_cast<uint32_t>(dataBytes)}};
        code = WritePieces(pieces, 3);
        stored = dataBytes;
    } else {
        WriteUnchecked(&h, sizeof h);
        if (!list.empty()) WriteUnchecked(list.data(), h.listBytes);
        code = WriteChecked(nullptr, 0);
    }
    if (code == 0 && dataBytes > 0 && stored == 0) {
        if (!full) {
            // The view's elements in order: rows as long as the layout allows,
            // contiguous rows straight from the block, strided ones gathered.
            const int32_t elemSize = array.ElemSize();
            std::vector<char> buffer;
            ArryWalk(ArryStrided(array), [&](char* p, int64_t step, int32_t count) {
                if (code != 0) return;
                if (step == elemSize) {
                    code = WriteChecked(p, static_cast<uint32_t>(count) * elemSize);
                    return;
                }
                constexpr int32_t kGather = 8192;
                buffer.resize(static_cast<size_t>(kGather) * elemSize);
                for (int32_t done = 0; done < count && code == 0;) {
                    const int32_t m = std::min(kGather, count - done);
                    for (int32_t i = 0; i < m; ++i, p += step)
                        std::memcpy(buffer.data() + static_cast<size_t>(i) * elemSize, p, elemSize);
                    code = WriteChecked(buffer.data(), static_cast<uint32_t>(m) * elemSize);
                    done += m;
                }
            });
            stored = dataBytes;
        } else {
            if (h.flags & kXdfArrayDeflated) {
                code = WriteDeflated(array.Data(), dataBytes, &stored);
                if (code == kFileCompressFailed) {
                    // Stored raw after all; the header must say so.
                    h.flags &= static_cast<uint16_t>(~kXdfArrayDeflated);
                    const int64_t dataStart = recordStart + sizeof h + h.listBytes;
                    code = Seek(recordStart + offsetof(XdfArrayHeader, flags)) < 0 ? kFileBadHandle
                                                                                   : 0;
                    if (code == 0) code = WriteChecked(&h.flags, sizeof h.flags);
                    if (code == 0 && Seek(dataStart) < 0) code = kFileBadHandle;
                }
            }
            if (code == 0 && !(h.flags & kXdfArrayDeflated)) {
                code = WriteChecked(array.Data(), static_cast<uint32_t>(dataBytes));
                stored = dataBytes;
            }
        }
    }
    if (code != 0) {
        AbortWrite();
        return FileErrorText(code);
    }
    // The record's own entry gets its type only below, so the count is its
    // ordinal. Counted only for a shared block: walking the directory for every
    // array would make a save slower with every record.
    if (shared && full && !(h.flags & (kXdfArrayReference | kXdfArrayNoData)) &&
        objects.GetMode() == XdfObjectList::kWriting)
        objects.Add(array.Data(), CountEntries(kXdfArray));
    if (const char* error = CompleteEntry(entry, kXdfArray, sizeof h + h.listBytes + stored)) {
        AbortWrite();
        return error;
    }
    return nullptr;
}

int32_t xdfile::ReadArrayData(uint32_t index, char* block, uint64_t bytes, uint16_t flags,
                              uint32_t storedLength, bool later) {
    if (storedLength != bytes) return kFileBadObjectSize;
    const int64_t available = std::max<int64_t>(Available(), 0);
    if (flags & kXdfArrayDeflated) {
        // Checked before the block is used: no stream expands beyond zlib's limit.
        if (bytes > static_cast<uint64_t>(available) * kMaxDeflateRatio + 64)
            return kFileUnexpectedEnd;
        const uint32_t saved = current;
        current = index;
        const int32_t code =
            later && inflatePool ? QueueInflate(block, bytes) : ReadInflated(block, bytes);
        current = saved;
        return code;
    }
    if (bytes > static_cast<uint64_t>(available)) return kFileUnexpectedEnd;
    return ReadRawCode(block, static_cast<uint32_t>(bytes));
}

int32_t xdfile::ReadReferencedData(Arry& array, int32_t ordinal, int32_t storedType) {
    const uint32_t saved = current;
    struct Restore {
        xdfile* file;
        uint32_t index;
        ~Restore() { file->current = index; }
    } restore{this, saved};
    if (!IsOpen()) return kFileNotOpenForRead;
    uint32_t index = 0;
    if (const int32_t code = LocateEntry(ordinal, kXdfArray, &index)) return code;
    if (Seek(directory[index].offset) < 0) return kFileUnexpectedEnd;
    XdfArrayHeader h{};
    if (const int32_t code = ReadRawCode(&h, sizeof h)) return code;
    if (h.tag != kXdfArrayTag) return kFileUnknownDataType;
    if (h.flags & (kXdfArrayNoData | kXdfArrayReference)) return kFileArrayWithoutData;
    if (h.type != storedType) return kFileIncompatibleType;
    if (SeekRel(h.listBytes) < 0) return kFileUnexpectedEnd;

    int32_t extents[kXdfArrayMaxDims];
    const int32_t n = array.GetExtents(extents);
    const int64_t elements = ElementCount(extents, n, array.ElemSize());
    if (elements < 0) return kFileArrayTooLarge;
    const uint64_t storedBytes = static_cast<uint64_t>(elements) * kArryElemSize[storedType];
    // Checked before the block is allocated.
    if (h.dataLength != storedBytes) return kFileBadObjectSize;
    Arry data(array.Type());
    try {
        data.ConstructN(array.Type(), n, extents);
    } catch (const AnyError&) {
        return kFileArrayTooLarge;
    }
    if (const int32_t code = ReadArrayData(index, data.Data(), storedBytes, h.flags, h.dataLength))
        return code;
    if (storedType == kArryFloat) WidenFloats(data.Data(), elements);
    array.ShareData(data);
    if (objects.GetMode() == XdfObjectList::kReading) objects.Add(array.Data(), ordinal);
    return 0;
}

const char* xdfile::ReadArray(int32_t n, Arry** out, int32_t allowNoData, int32_t wantedType) {
    *out = nullptr;
    if (const char* error = SeekEntry(n, kXdfArray)) return error;
    const uint32_t index = current;
    XdfArrayHeader h{};
    if (const int32_t code = ReadRawCode(&h, sizeof h)) return FileErrorText(code);
    if (h.tag != kXdfArrayTag || h.type >= kArryTypeCount)
        return FileErrorText(kFileUnknownDataType);
    if ((h.flags & kXdfArrayNoData) && allowNoData != 1)
        return FileErrorText(kFileArrayWithoutData);
    const int32_t usedType = h.type == kArryFloat ? int32_t{kArryDouble} : int32_t{h.type};
    if (h.count > kXdfArrayMaxDims) return FileErrorText(kFileTooManyDimensions);

    auto result = std::make_unique<Arry>(usedType);
    if (h.count > 0 && h.listBytes > 0) {
        const bool full = (h.flags & kXdfArrayFull) != 0;
        DimensionList list;
        list.count = h.count;
        if (h.listBytes != (full ? 20u : 4u) * h.count) return FileErrorText(kFileBadObjectSize);
        if (const int32_t code = ReadRawCode(list.values, h.listBytes)) return FileErrorText(code);
        const int64_t elements = ElementCount(list.Sizes(), list.count, kArryElemSize[usedType]);
        if (elements < 0) return FileErrorText(kFileArrayTooLarge);
        const uint64_t storedBytes = static_cast<uint64_t>(elements) * kArryElemSize[h.type];
        try {
            if (h.flags & (kXdfArrayNoData | kXdfArrayReference)) {
                char* block = nullptr;
                if ((h.flags & kXdfArrayReference) && objects.GetMode() == XdfObjectList::kReading)
                    block = objects.Find(static_cast<int32_t>(h.dataLength));
                result->ConstructSharedN(block, usedType, list.count, list.Sizes());
                if ((h.flags & kXdfArrayReference) && !block) {
                    if (const int32_t code =
                            ReadReferencedData(*result, static_cast<int32_t>(h.dataLength), h.type))
                        return FileErrorText(code);
                }
            } else {
                // The stored size must match the shape before anything is allocated.
                if (h.dataLength != storedBytes) return FileErrorText(kFileBadObjectSize);
                if (!(h.flags & kXdfArrayDeflated)) {
                    if (const int32_t code = CheckAvailable(storedBytes))
                        return FileErrorText(code);
                }
                result->ConstructN(usedType, list.count, list.Sizes());
                // A block read as stored (nothing widened or converted below) may be
                // inflated by a running parallel inflation.
                const bool later = h.type == usedType && (wantedType < 0 || wantedType == usedType);
                if (const int32_t code = ReadArrayData(index, result->Data(), storedBytes, h.flags,
                                                       h.dataLength, later))
                    return FileErrorText(code);
                if (h.type == kArryFloat) WidenFloats(result->Data(), elements);
                if ((h.flags & kXdfArrayShared) && objects.GetMode() == XdfObjectList::kReading)
                    objects.Add(result->Data(),
                                GetTypeOrdinal(static_cast<int32_t>(index), kXdfArray));
            }
            if (full) ApplyViews(*result, list);
        } catch (const AnyError& e) {
            return ExceptionErrorText(e);
        }
    }

    if (wantedType >= 0 && wantedType != usedType) {
        if (usedType == kArryComplex) return FileErrorText(kFileComplexToReal);
        try {
            auto converted = std::make_unique<Arry>(wantedType);
            if (!result->Descriptors()) {
                // nothing to convert
            } else if (!result->Data()) {
                int32_t extents[kXdfArrayMaxDims];
                const int32_t count = result->GetExtents(extents);
                converted->ConstructSharedN(nullptr, wantedType, count, extents);
                converted->CopyView(*result);
            } else {
                converted->Copy(*result, kArryWholeBlock);
            }
            result = std::move(converted);
        } catch (const AnyError& e) {
            return ExceptionErrorText(e);
        }
    }
    *out = result.release();
    return nullptr;
}

const char* xdfile::ReadArrayShape(int32_t n, ArryShape& shape, int32_t* type) {
    if (const char* error = SeekEntry(n, kXdfArray)) return error;
    XdfArrayHeader h{};
    if (const int32_t code = ReadRawCode(&h, sizeof h)) return FileErrorText(code);
    if (h.tag != kXdfArrayTag || h.type >= kArryTypeCount)
        return FileErrorText(kFileUnknownDataType);
    if (h.count > kXdfArrayMaxDims) return FileErrorText(kFileTooManyDimensions);
    const bool full = (h.flags & kXdfArrayFull) != 0;
    // An empty list is an array without dimensions.
    const int32_t count = h.listBytes == 0 ? 0 : h.count;
    const uint32_t listBytes = (full ? 20u : 4u) * count;
    if (h.listBytes != listBytes) return FileErrorText(kFileBadObjectSize);
    int32_t values[5 * kXdfArrayMaxDims] = {};
    if (const int32_t code = ReadRawCode(values, listBytes)) return FileErrorText(code);
    shape.Init(count);
    for (int32_t k = 0; k < count; ++k)
        shape.Sizes()[k] = values[k];
    if (type) *type = h.type == kArryFloat ? int32_t{kArryDouble} : int32_t{h.type};
    return nullptr;
}
