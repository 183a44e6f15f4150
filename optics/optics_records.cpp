// Gauss sets and reference data in XDF containers.
#include "optics/optics_records.h"

#include "core/strings/text_helpers.h"
#include "datafiles/file_errors.h"

#include <cstring>

namespace {

// Writes Gauss sets and reference data into an XDF container and reads them back, with a header
// record that points by ordinal to the records holding the actual data. The writers count what the
// container already holds before they add anything, then append the dependent records straight
// after the header record. The readers go the other way: seek the entry, read the raw record,
// check its tag, then follow the stored ordinal. Errors travel as text pointers, with null for
// success.
constexpr uint32_t kPeakSize = sizeof(GaussPeak);

// A name field into a terminated text of 80 characters.
void CopyField(char* out, const char* field) {
    // The search stops one short of the field size, which leaves room for the terminator; a field
    // filled to its last character loses that character.
    const size_t length = strnlen(field, kXdfDescriptionSize - 1);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

} // namespace

const char* WriteGaussSet(xdfile& file, const GaussSet& set, const char* name) {
    XdfGaussSetRecord record{};
    record.tag = kXdfGaussSetTag;
    // Taken before any peak of this set is written, so the count is the ordinal of its first peak:
    // with 5 peak records in the container, a set of 3 owns ordinals 5, 6 and 7.
    record.firstPeak = static_cast<uint16_t>(file.CountEntries(kXdfGaussPeak));
    record.peaks = set.Count();
    if (name) StrCopyN(record.name, name, kXdfDescriptionSize);
    if (const char* error = file.WriteFixedRecord(kXdfGaussSet, &record, sizeof record, 0))
        return error;
    for (uint16_t i = 0; i < set.Count(); ++i) {
        uint32_t entry = 0;
        if (const char* error = file.NewEntry(&entry, static_cast<uint16_t>(kXdfGaussPeakId + i)))
            return error;
        file.WriteUnchecked(&kPeakSize, sizeof kPeakSize);
        if (const int32_t code = file.WriteChecked(&set.Peaks()[i], kPeakSize)) {
            file.AbortWrite();
            return FileErrorText(code);
        }
        // The entry size covers the length word and the peak, 4 + 34 = 38 bytes.
        if (const char* error =
                file.CompleteEntry(entry, kXdfGaussPeak, sizeof kPeakSize + kPeakSize)) {
            file.AbortWrite();
            return error;
        }
    }
    return nullptr;
}

const char* ReadGaussPeak(xdfile& file, int32_t n, GaussPeak& peak) {
    return file.ReadFixedBlob(n, kXdfGaussPeak, &peak, kPeakSize, nullptr);
}

const char* ReadGaussSet(xdfile& file, int32_t n, GaussSet& set, char* name) {
    if (const char* error = file.SeekEntry(n, kXdfGaussSet)) return error;
    XdfGaussSetRecord record{};
    if (const int32_t code = file.ReadRawCode(&record, sizeof record)) return FileErrorText(code);
    if (record.tag != kXdfGaussSetTag) return FileErrorText(kFileUnknownDataType);
    if (name) CopyField(name, record.name);
    // The peaks must exist before room is made for them.
    if (int32_t{record.firstPeak} + record.peaks > file.CountEntries(kXdfGaussPeak))
        return FileErrorText(kFileUnknownObject);
    GaussSet read;
    if (!read.Resize(record.peaks)) return FileErrorText(kFileArrayTooLarge);
    for (uint16_t i = 0; i < record.peaks; ++i) {
        if (const char* error = ReadGaussPeak(file, record.firstPeak + i, read.Peaks()[i]))
            return error;
    }
    // Only a complete read replaces the caller's set; a peak that fails on the way leaves it as it
    // was.
    set = std::move(read);
    return nullptr;
}

const char* WriteOpticsReference(xdfile& file, const Arry* const arrays[3],
                                 const char* description) {
    XdfOpticsReferenceRecord record{};
    record.tag = kXdfOpticsReferenceTag;
    // The reference's own data set follows as the next one of kind 3.
    int32_t ordinal = 0;
    // Counts the data sets of kind 3 up to the first empty entry. The total is the ordinal the
    // next one gets, so the arrays must be written before any other data set of that kind.
    for (uint32_t i = 0; i <= file.LastIndex(); ++i) {
        const XdfEntry* e = file.Entry(i);
        if (!e || e->type == kXdfEmpty) break;
        if (e->type == kXdfDataSet && e->id == kXdfOpticsReferenceArrays) ++ordinal;
    }
    record.dataSet = static_cast<uint16_t>(ordinal);
    record.arrays = kXdfOpticsReferenceArrays;
    std::memset(record.unset, 0xFF, sizeof record.unset);
    if (description) StrCopyN(record.description, description, kXdfDescriptionSize);
    if (const char* error = file.WriteFixedRecord(kXdfOpticsReference, &record, sizeof record, 0))
        return error;
    return file.WriteDataSetArrays(arrays, kXdfOpticsReferenceArrays, 0, kOpticsReferenceSetName,
                                   0);
}

const char* ReadOpticsReference(xdfile& file, int32_t n, Arry* arrays[3], char* description) {
    // Cleared before the first possible failure, so an early return hands back null pointers, not
    // stale ones.
    for (int32_t i = 0; i < 3; ++i)
        arrays[i] = nullptr;
    if (const char* error = file.SeekEntry(n, kXdfOpticsReference)) return error;
    XdfOpticsReferenceRecord record{};
    if (const int32_t code = file.ReadRawCode(&record, sizeof record)) return FileErrorText(code);
    if (record.tag != kXdfOpticsReferenceTag || record.arrays != kXdfOpticsReferenceArrays)
        return FileErrorText(kFileUnknownReference);
    if (const char* error = file.ReadDataSetArrays(record.dataSet, arrays,
                                                   kXdfOpticsReferenceArrays, -1, nullptr, nullptr))
        return error;
    if (description) CopyField(description, record.description);
    return nullptr;
}
