// The two forms of a master's pixels: the records every reader knows, and the
// plane of 16-bit samples a grey master is held as.
#include "image/calib/masters/master_frame.h"

#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"

#include <utility>

// Holds a master's pixels in one of two arrays, records_ or plane_, and converts between them on
// demand. Records() expands the plane and then empties it, while RecordsFor and CopyRecordsTo
// expand into the caller's array and leave the plane held. Compact goes the other way and keeps a
// refusal in planeRefused_ until the records are replaced or handed out for writing. These members
// are mutable, so even const calls can switch the form: a reference taken from Records() refers to
// an emptied array once Compact succeeds.
void MasterImage::Expand(Arry& records) const {
    PlaneToGreyRecords(plane_, records);
    ++expansions_;
}

Arry& MasterImage::Records() {
    // The const reference selects the const overload, which does the expansion; without it this
    // method would call itself endlessly.
    const MasterImage& self = *this;
    self.Records();
    // The caller may write into the records: a plane is looked for again.
    planeRefused_ = false;
    return records_;
}

const Arry& MasterImage::Records() const {
    if (plane_.NumDims() != 0) {
        Expand(records_);
        plane_.Reset();
        // The records are those the plane was made from.
        planeRefused_ = false;
    }
    return records_;
}

const Arry& MasterImage::RecordsFor(Arry& temporary) const {
    if (plane_.NumDims() == 0) return records_;
    Expand(temporary);
    return temporary;
}

void MasterImage::CopyRecordsTo(Arry& target) const {
    if (plane_.NumDims() != 0) {
        Expand(target);
    } else {
        target.Copy(records_, 0);
    }
}

bool MasterImage::Compact() const {
    if (plane_.NumDims() != 0) return true;
    if (planeRefused_ || records_.NumDims() == 0) return false;
    Arry plane;
    // The plane is built in a local array, so a refusal leaves the records as they were.
    if (!GreyRecordsToPlane(records_, plane)) {
        planeRefused_ = true;
        return false;
    }
    plane_.Swap(plane);
    records_.Reset();
    return true;
}

const Arry& MasterImage::CorrectionForm() const {
    return Compact() ? plane_ : records_;
}

int32_t MasterImage::NumDims() const {
    return plane_.NumDims() != 0 ? 2 : records_.NumDims();
}

int32_t MasterImage::DimSize(int32_t i) const {
    CompactPlaneHeader header;
    // An index other than 0 or 1 falls through to Records(), which gives up the plane.
    if (plane_.NumDims() != 0 && IsCompactPlane(plane_, &header) && (i == 0 || i == 1))
        return i == 0 ? header.width : header.height;
    return Records().DimSize(i);
}

int32_t MasterImage::Length() const {
    return Records().Length();
}

void MasterImage::Swap(Arry& other) {
    Records().Swap(other);
}

MasterImage& MasterImage::operator=(Arry&& records) {
    plane_.Reset();
    records_ = std::move(records);
    planeRefused_ = false;
    expansions_ = 0;
    return *this;
}

void MasterImage::TakePlane(Arry&& plane) {
    records_.Reset();
    plane_ = std::move(plane);
    planeRefused_ = false;
    expansions_ = 0;
}

bool MasterImage::SameShape(const Arry& other) const {
    if (!IsPlane()) return records_.SameShape(other);
    return other.NumDims() == 2 && other.DimSize(0) == DimSize(0) && other.DimSize(1) == DimSize(1);
}

bool MasterImage::IsGrey() const {
    return IsPlane() || IsGreyFrame(records_);
}

void MasterImage::Reset() {
    records_.Reset();
    plane_.Reset();
    planeRefused_ = false;
    expansions_ = 0;
}
