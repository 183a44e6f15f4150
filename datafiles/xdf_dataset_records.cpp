// Data-set records of the XDF container (a name and the ordinal of its first array,
// the arrays following as the next array records) and the part of a project's
// data-set objects that the container reads.
#include "datafiles/xdf_container.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/text_helpers.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The number of arrays of a data set of this kind; 0 for a kind that names none.
int32_t ArraysOfKind(int32_t kind) {
    // The grid kind, 30000, is a marker and not a count, so it is mapped to its three arrays
    // before the range test would turn it into 0.
    if (kind == kXdfGridKind) return 3;
    return kind >= 1 && kind <= 3 ? kind : 0;
}

void DeleteSlots(Arry* arrays[3]) {
    for (int32_t i = 0; i < 3; ++i) {
        delete arrays[i];
        arrays[i] = nullptr;
    }
}

} // namespace

// Writes the data-set record first and its arrays directly after it, since the record names only
// the first array and a count. The kind becomes the entry id, from which ReadDataSetArrays takes
// it back.
const char* xdfile::WriteDataSetArrays(const Arry* const arrays[], int32_t kind, int32_t flags,
                                       const char* name, uint16_t id) {
    const int32_t count = ArraysOfKind(kind);
    XdfDataSetRecord record{};
    // Must be counted before any array is written: the number of array records already present is
    // the zero-based ordinal of the next one. With four present the record stores 4, and three
    // arrays then take ordinals 4, 5 and 6.
    record.firstArray = static_cast<uint16_t>(CountEntries(kXdfArray));
    record.arrays = static_cast<uint16_t>(count);
    if (name) StrCopyN(record.name, name, kXdfDescriptionSize);

    uint32_t entry = 0;
    if (const char* error = NewEntry(&entry, static_cast<uint16_t>(kind))) return error;
    if (const int32_t code = WriteChecked(&record, sizeof record)) {
        AbortWrite();
        return FileErrorText(code);
    }
    if (const char* error = CompleteEntry(entry, kXdfDataSet, sizeof record)) {
        AbortWrite();
        return error;
    }
    // Stands in for a missing array, so that as many array records follow as the record announces
    // and the ordinals behind firstArray stay in step.
    const Arry empty;
    for (int32_t i = 0; i < count; ++i) {
        const Arry* array = arrays && arrays[i] ? arrays[i] : &empty;
        if (const char* error = WriteArray(*array, flags, id)) return error;
    }
    return nullptr;
}

// A positive kind makes n an ordinal among the sets of that kind, while n = -1 skips this
// translation. A negative kind limits how many arrays are read, and 0 sets no limit beyond the
// three slots. With arrays null only the name and the first array's id are delivered; otherwise
// the caller owns the arrays returned.
const char* xdfile::ReadDataSetArrays(int32_t n, Arry* arrays[3], int32_t kind, int32_t wantedType,
                                      char* name, uint16_t* firstArrayId) {
    if (arrays) {
        for (int32_t i = 0; i < 3; ++i)
            arrays[i] = nullptr;
    }
    if (n != -1 && kind > 0) n = DataSetOrdinal(n, kind);
    if (const char* error = SeekEntry(n, kXdfDataSet)) return error;
    const uint16_t storedKind = GetCurrentId();
    XdfDataSetRecord record{};
    if (const int32_t code = ReadRawCode(&record, sizeof record)) return FileErrorText(code);
    // The caller's buffer needs room for 80 bytes: up to 79 characters and the terminator.
    if (name) {
        // A stored name need not be terminated within its field.
        const size_t length = strnlen(record.name, sizeof record.name - 1);
        std::memcpy(name, record.name, length);
        name[length] = '\0';
    }
    if (firstArrayId) *firstArrayId = FindEntryId(record.firstArray, kXdfArray);
    if (!arrays) return nullptr;

    int32_t toRead = record.arrays;
    // A set stored with a different kind is cut to the wanted number of arrays but never extended.
    // Kind -2 on a three-array set reads two; on a one-array set it reads one and leaves slot 1
    // null.
    if (kind < 0 && storedKind != -kind) {
        const int32_t wanted = kind == -int32_t{kXdfGridKind} ? 3 : -kind;
        toRead = std::min(toRead, wanted);
    }
    // Never more than the three slots of a data set.
    toRead = std::clamp(toRead, 0, 3);
    for (int32_t i = 0; i < toRead; ++i) {
        if (const char* error = ReadArray(record.firstArray + i, &arrays[i], 0, wantedType)) {
            // Arrays read before the failing one are released here, so an error leaves the caller
            // nothing to free.
            DeleteSlots(arrays);
            return error;
        }
    }
    return nullptr;
}

// The caller's header is assigned only after the tag has matched; on any error it keeps its former
// content.
const char* xdfile::ReadDataSetObjectHeader(int32_t n, XdfDataSetObjectHeader& header) {
    if (const char* error = SeekEntry(n, kXdfDataSetObject)) return error;
    XdfDataSetObjectHeader read{};
    if (const int32_t code = ReadRawCode(&read, sizeof read)) return FileErrorText(code);
    if (read.tag != kXdfDataSetObjectTag) return FileErrorText(kFileUnknownDataType);
    header = read;
    return nullptr;
}

// Expects the current entry to be the object itself or, if it has one, its comment record. From
// there it steps over the optional records in their stored order to reach the data-set record.
const char* xdfile::ReadDataSetObjectArrays(uint32_t flags, Arry* arrays[3]) {
    for (int32_t i = 0; i < 3; ++i)
        arrays[i] = nullptr;
    if (flags & kXdfObjectSecondText) NextEntry();
    if (flags & kXdfObjectDataLabels) NextEntry();
    const uint32_t stored = flags & kXdfObjectArrayBits;
    if (stored == 0) return nullptr;
    NextEntry();
    // One array is stored per set bit, and they arrive packed from slot 0. Flags 5 (X and Z) give
    // a count of 2, with Z arriving in slot 1 until it is moved to slot 2.
    const int32_t count = std::popcount(stored);
    if (const char* error = ReadDataSetArrays(-1, arrays, -count, kArryDouble, nullptr, nullptr))
        return error;
    // The arrays were stored in the order X, Y, Z of the slots they fill.
    if ((flags & 4) && !arrays[2]) {
        const int32_t from = arrays[1] ? 1 : (arrays[0] ? 0 : -1);
        if (from >= 0) {
            arrays[2] = arrays[from];
            arrays[from] = nullptr;
        }
    }
    // Y moves after Z because Z may still occupy slot 1. With flags 6, Z goes from 1 to 2 first,
    // then Y from 0 to 1, leaving X null.
    if ((flags & 2) && !arrays[1]) {
        arrays[1] = arrays[0];
        arrays[0] = nullptr;
    }
    return nullptr;
}

const char* xdfile::ReadDataSetObject(int32_t n, Arry* arrays[3], char* comment, int32_t* number) {
    for (int32_t i = 0; i < 3; ++i)
        arrays[i] = nullptr;
    if (comment) comment[0] = '\0';
    XdfDataSetObjectHeader header{};
    if (const char* error = ReadDataSetObjectHeader(n, header)) return error;
    if (number) *number = header.number;
    if (header.flags & kXdfObjectComment) {
        // The comment record is stepped over whether or not it is wanted.
        NextEntry();
        if (comment) {
            // Reading the text may change the current entry; it is put back so that the following
            // steps count from the comment record.
            const uint32_t saved = current;
            const char* error = ReadStringInto(-1, comment, kXdfDescriptionSize, kXdfStringList);
            current = saved;
            if (error) return error;
        }
    }
    return ReadDataSetObjectArrays(header.flags, arrays);
}

// Tries the objects in order until the number matches, so the first of several equal numbers wins.
// The search has no separate end test: the error of the first header that cannot be read ends it
// and is returned. The current entry is restored in either case.
const char* xdfile::FindDataSetObject(int32_t number, Arry* arrays[3]) {
    for (int32_t i = 0; i < 3; ++i)
        arrays[i] = nullptr;
    const uint32_t saved = current;
    const char* result = nullptr;
    for (int32_t n = 0;; ++n) {
        XdfDataSetObjectHeader header{};
        if (const char* error = ReadDataSetObjectHeader(n, header)) {
            result = error;
            break;
        }
        if (header.number != number) continue;
        if (header.flags & kXdfObjectComment) NextEntry();
        result = ReadDataSetObjectArrays(header.flags, arrays);
        break;
    }
    current = saved;
    return result;
}

// A kind below 1 is derived from the arrays. If only Y has dimensions the count is 2, so the empty
// X is written too and Y keeps its place.
const char* xdfile::WriteDataSet(const d2DSet& set, int32_t kind, int32_t flags, const char* name,
                                 uint16_t id) {
    const Arry* arrays[3] = {&set.X, &set.Y, &set.Z};
    if (kind < 1) {
        // As many arrays as up to the last one with dimensions; Z is no candidate
        // for kind -1 when the set does not use it.
        const int32_t candidates = kind == -1 && !set.HasZ() ? 2 : 3;
        int32_t count = 0;
        for (int32_t i = 0; i < candidates; ++i) {
            if (arrays[i]->Descriptors()) count = i + 1;
        }
        kind = count;
        if (count == 3 && (ClassifyXYZ(&set.X, &set.Y, &set.Z) & (kXyzGrid | kXyzPointList)))
            kind = kXdfGridKind;
    }
    return WriteDataSetArrays(arrays, kind, flags, name, id);
}

// Any negative kind is replaced by the one that suits the set: grid kind with Z, two arrays
// without. A read error returns before the set is changed.
const char* xdfile::ReadDataSet(int32_t n, d2DSet& set, int32_t kind, char* name,
                                uint16_t* firstArrayId) {
    const bool withZ = set.noZ == 0;
    if (kind < 0) kind = withZ ? -int32_t{kXdfGridKind} : -2;
    Arry* arrays[3] = {};
    if (const char* error = ReadDataSetArrays(n, arrays, kind, kArryDouble, name, firstArrayId))
        return error;
    Arry* z = arrays[2];
    if (!withZ) {
        // A kind of 0 or above is passed on unchanged and can deliver a Z that this set does not
        // use.
        delete z;
        z = nullptr;
        // The set's own Z stays: hand it back to itself.
        Arry keep;
        keep.Swap(set.Z);
        set.TakeArrays(arrays[0], arrays[1], z);
        set.Z.Swap(keep);
        return nullptr;
    }
    set.TakeArrays(arrays[0], arrays[1], z);
    return nullptr;
}
