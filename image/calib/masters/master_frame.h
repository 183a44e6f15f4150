// The master frames of an image document: one record per kind (dark, flat, bias,
// bad-pixel and crop data) and the correction record that holds the dark and the
// bias with the sensor temperatures.
#pragma once

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/correction/dark_frame_set.h"

#include <cstdint>

enum MasterKind : int32_t {
    kMasterDark = 0,
    kMasterFlat = 1,
    kMasterBias = 2,
    kMasterBadPixel = 3,
};

// Flag bits of a master.
enum : uint32_t {
    kMasterByPath = 0x00001,       // kept in its own file (bits 0-1 = 1)
    kMasterStoreAnyway = 0x00002,  // stored in the document although it has a file
    kMasterSizeAccepted = 0x00004, // a size mismatch was accepted
    kMasterRaw = 0x00008,          // a RAW frame
    kMasterRawSettled = 0x00010,   // the RAW question is answered
    kMasterGrey = 0x00020,         // a RAW frame that is grey (no colour matrix)
    kMasterDarkOn = 0x00080,       // dark: its use is switched on
    kMasterOtherOn = 0x00200,      // other kinds: use switched on
    kMasterBiasPresent = 0x10000,  // bias: marks a present bias in the document head
    kMasterSourceBits = 0x00014,   // cleared at every change of the image source
};

// The pixels of a master. A grey master whose records only repeat one 16-bit
// sample is held as a plane of those samples (a quarter of the memory); the
// corrections read that plane. Readers that need the pixel records get them
// through Records() (or the conversions), which turns the plane back into the
// same records, byte for byte, and holds them until the next Compact().
class MasterImage {
public:
    MasterImage() = default;
    MasterImage(MasterImage&&) noexcept = default;
    MasterImage& operator=(MasterImage&&) noexcept = default;
    // Takes the pixel records (what the master held before is dropped).
    MasterImage& operator=(Arry&& records);
    // Takes a plane of samples (IsCompactPlane) in place of whatever was held.
    void TakePlane(Arry&& plane);

    // The pixel records (empty when the master is empty).
    Arry& Records();
    const Arry& Records() const;
    operator Arry&() { return Records(); }
    operator const Arry&() const { return Records(); }
    // The records for a reader that needs them only for a moment: those held,
    // or a plane expanded into `temporary`; the held form stays as it is.
    const Arry& RecordsFor(Arry& temporary) const;
    // `target` becomes a copy of the records (a plane expanded straight into it).
    void CopyRecordsTo(Arry& target) const;
    // What a correction binds to: the plane when the master can be held as one
    // (turning records into it first), else the records.
    const Arry& CorrectionForm() const;
    // The form held now, plane or records, unchanged: for readers that know
    // both (FramePixelAt) and run while others may hold the records.
    const Arry& HeldForm() const { return plane_.NumDims() != 0 ? plane_ : records_; }
    // Holds the master as a plane when its records allow it; true when a plane.
    bool Compact() const;
    bool IsPlane() const { return plane_.NumDims() != 0; }
    // How many times the plane held was turned into its records (Records(),
    // RecordsFor(), CopyRecordsTo()) since the image took it: a road that
    // should keep a frame as its plane is checked by it.
    int64_t ExpansionsForTesting() const { return expansions_; }

    // Shape queries, answered without turning a plane into records.
    int32_t NumDims() const;
    int32_t DimSize(int32_t i) const;
    // The records' whole extent, beyond a view that hides rows or columns (a
    // plane is made only of a whole array, so its extent is its size).
    int32_t Extent(int32_t i) const { return IsPlane() ? DimSize(i) : records_.Extent(i); }
    int32_t Length() const;

    // Array operations on the records (a plane is turned into them first).
    void Swap(Arry& other);
    void Copy(const Arry& source, int32_t flags) { Records().Copy(source, flags); }
    void Reset();
    char* FirstPtr() const { return Records().FirstPtr(); }
    char* Data() const { return Records().Data(); }
    void MakeUnique(int32_t flags = 0) { Records().MakeUnique(flags); }
    bool SameShape(const Arry& other) const;
    // All pixels grey (R = G = B); a plane always is.
    bool IsGrey() const;
    int32_t GetDimRange(int32_t i, uint32_t* start, uint32_t* count, uint32_t* step) const {
        return Records().GetDimRange(i, start, count, step);
    }
    int32_t SubRangeCount() const { return IsPlane() ? 0 : records_.SubRangeCount(); }
    void FullView() { Records().FullView(); }
    void FullRange(int32_t d) { Records().FullRange(d); }

private:
    // The plane's records into `records`, counted.
    void Expand(Arry& records) const;

    // One of the two holds the master; a plane is tried only once for the same
    // records (`planeRefused`), again after they were handed out for writing.
    mutable Arry records_;
    mutable Arry plane_;
    mutable bool planeRefused_ = false;
    mutable int64_t expansions_ = 0;
};

struct MasterFrame {
    MasterImage image;
    NewStr name;
    int32_t weight = 0; // frames the master stands for, 0 unknown
    uint32_t flags = 0;
    NewStr path;

    bool IsEmpty() const { return image.NumDims() == 0; }
    // Kept by its path: read from the file, not stored while the file exists.
    bool KeptByPath() const { return (flags & 3) == kMasterByPath; }
    void Clear() {
        image.Reset();
        name.Assign(nullptr);
        path.Assign(nullptr);
        weight = 0;
        flags = 0;
    }
};

// The dark master, the bias master, the derived darks and the temperatures.
struct CorrectionData {
    MasterFrame dark;
    MasterFrame bias;
    DarkFrameSet darks;
    double darkTemperature = kNoTemperature;
    double biasTemperature = kNoTemperature;
    double doubling = 4.5; // °C per doubling of the dark current
};
