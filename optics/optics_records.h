// The optics records of XDF containers: Gauss sets (type 18) with their peaks
// (type 17), and reference data (type 23) followed by their data set of n, k over
// the energy. The functions return a container error text, null on success; a
// failed write closes the container without the finish step.
#pragma once

#include "datafiles/xdf_container.h"
#include "optics/gauss_set.h"

#include <cstddef>
#include <cstdint>

class Arry;

#pragma pack(push, 1)
// Gauss set: followed by its peaks as type-17 records of a uint32 length (34) and
// the peak; peak i has the entry id kXdfGaussPeakId + i.
constexpr uint16_t kXdfGaussSetTag = 17233;
constexpr uint16_t kXdfGaussPeakId = 5888;
struct XdfGaussSetRecord {
    uint16_t tag;       // kXdfGaussSetTag
    uint16_t firstPeak; // ordinal of the first peak record among type-17 records
    uint16_t peaks;
    char name[kXdfDescriptionSize];
};
static_assert(sizeof(XdfGaussSetRecord) == 86);
static_assert(offsetof(XdfGaussSetRecord, firstPeak) == 2);
static_assert(offsetof(XdfGaussSetRecord, peaks) == 4);
static_assert(offsetof(XdfGaussSetRecord, name) == 6);

// Reference data: followed by their data set of kind 3.
constexpr uint16_t kXdfOpticsReferenceTag = 27299;
constexpr uint16_t kXdfOpticsReferenceArrays = 3;
struct XdfOpticsReferenceRecord {
    uint16_t tag; // kXdfOpticsReferenceTag
    uint8_t zero[20];
    uint16_t dataSet;  // ordinal among the data-set records of kind 3
    uint16_t arrays;   // kXdfOpticsReferenceArrays
    uint8_t unset[16]; // 0xFF
    char description[kXdfDescriptionSize];
};
static_assert(sizeof(XdfOpticsReferenceRecord) == 122);
static_assert(offsetof(XdfOpticsReferenceRecord, dataSet) == 22);
static_assert(offsetof(XdfOpticsReferenceRecord, arrays) == 24);
static_assert(offsetof(XdfOpticsReferenceRecord, unset) == 26);
static_assert(offsetof(XdfOpticsReferenceRecord, description) == 42);
#pragma pack(pop)

// The name of the data set that follows a reference record.
inline constexpr const char* kOpticsReferenceSetName = "n,k vs. E/cm";

// The set record (entry id 0) and its peaks.
const char* WriteGaussSet(xdfile& file, const GaussSet& set, const char* name);
// Gauss set n: the peaks replace the set's; the name (80 characters, may be null)
// is copied once the record was read, whatever happens to the peaks. 17229 for
// another tag, 17228 when its peaks are not all there.
const char* ReadGaussSet(xdfile& file, int32_t n, GaussSet& set, char* name);
// Peak record n; 17237 for a record of another size, the peak unchanged.
const char* ReadGaussPeak(xdfile& file, int32_t n, GaussPeak& peak);

// The reference record and its data set of X, Y, Z.
const char* WriteOpticsReference(xdfile& file, const Arry* const arrays[3],
                                 const char* description);
// Reference record n: its arrays in their stored types (new arrays owned by the
// caller) and the description (80 characters, may be null). 17242 for another tag
// or layout.
const char* ReadOpticsReference(xdfile& file, int32_t n, Arry* arrays[3], char* description);
