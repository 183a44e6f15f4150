// The data of a curve: setting, sharing and releasing its arrays, queries over
// them, and the extra data field slots.
#include "plot/model/curve.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "plot/model/curve_data.h"

#include <memory>

namespace {

// Replaces the data object of a curve and answers queries about it. The setters fill a fresh
// CurveData by borrowing, copying, adopting or moving arrays, then pass it to ReplaceData, which
// attaches it, drops the extras if need be and records dataKind (2 for X-Y, 3 with Z). Queries go
// through DataArrays, which gives an empty set when no data is attached, and DataArray, which also
// applies swapXY. Extra fields sit in six slots, two per axis, and ResolveExtraSlot maps a
// diagram's slot to the stored one.
int32_t ClassifyData(const CurveData* data) {
    return data ? data->Classify() : 0;
}

bool NonEmpty(const Arry* a) {
    return a && a->NumDims() > 0 && a->Count() > 0;
}

const d3DPtrSet& EmptySet() {
    static const d3DPtrSet empty;
    return empty;
}

} // namespace

void Curve::ReplaceData(CurveData* newData, int32_t kind, bool keepExtras) {
    // The two classes must be compared before AttachData changes the data member. Null data counts
    // as class 0.
    const bool keep = keepExtras && ClassifyData(data) == ClassifyData(newData);
    AttachData(newData);
    if (!keep) DeleteExtras();
    dataKind = int16_t(kind);
}

void Curve::SetArrays(Arry* x, Arry* y, Arry* z, bool adopt, bool keepExtras) {
    auto fresh = std::make_unique<CurveData>();
    fresh->SetArrays(x, y, z, adopt ? kPtrSetAdopt : kPtrSetBorrow);
    if (adopt) {
        Arry* given[3] = {x, y, z};
        // Adopting hands over ownership, so an array that the new object did not take into its
        // slot is deleted here or it would leak.
        for (int32_t i = 0; i < 3; ++i) {
            if (given[i] && fresh->Slot(i) != given[i]) delete given[i];
        }
    }
    ReplaceData(fresh.release(), z ? 3 : 2, keepExtras);
}

void Curve::SetArraysEx(Arry* x, Arry* y, Arry* z, bool borrow, bool keepExtras) {
    auto fresh = std::make_unique<CurveData>();
    fresh->SetArrays(x, y, z, borrow ? kPtrSetBorrow : kPtrSetCopy);
    ReplaceData(fresh.release(), z ? 3 : 2, keepExtras);
}

bool Curve::SetDataFromSet(d2DSet& set, bool keepExtras) {
    Arry* z = set.HasZ() ? &set.Z : nullptr;
    // Classified before anything is moved: with kind 0 the curve keeps its present data and
    // extras.
    const int32_t kind = SetKindFromFlags(ClassifyXYZ(&set.X, &set.Y, z));
    if (kind == 0) return false;
    auto fresh = std::make_unique<CurveData>();
    fresh->SetFromSet(set, kPtrSetMove);
    // A Z that fits neither a grid nor a point list is no part of an X-Y curve.
    if (kind != 3) fresh->ReleaseArray(2);
    ReplaceData(fresh.release(), kind, keepExtras);
    return true;
}

bool Curve::SetDataFromArraySet(d2DSet& set, bool borrow, bool keepExtras) {
    Arry* z = set.HasZ() ? &set.Z : nullptr;
    const int32_t kind = SetKindFromFlags(ClassifyXYZ(&set.X, &set.Y, z));
    if (kind == 0) return false;
    const int32_t mode = borrow ? kPtrSetBorrow : kPtrSetCopy;
    auto fresh = std::make_unique<CurveData>();
    fresh->SetArray(0, &set.X, mode);
    fresh->SetArray(1, &set.Y, mode);
    if (kind == 3) fresh->SetArray(2, z, mode);
    ReplaceData(fresh.release(), kind, keepExtras);
    return true;
}

void Curve::SetDataSetReference(int32_t number, bool keepExtras) {
    auto fresh = std::make_unique<CurveData>();
    fresh->dataSetNumber = number;
    // The new object holds a number but no arrays, so the kind cannot be derived and the present
    // one stays.
    ReplaceData(fresh.release(), dataKind, keepExtras);
}

void Curve::ShareDataOf(const Curve& other, bool share) {
    if (&other == this) return;
    if (share) {
        // Both curves now use one CurveData; the other branch builds separate arrays but keeps the
        // data set number.
        AttachData(other.data);
    } else if (other.data) {
        auto copy = std::make_unique<CurveData>();
        copy->SetArrays(other.data->X, other.data->Y, other.data->Z, kPtrSetCopy);
        copy->dataSetNumber = other.data->dataSetNumber;
        AttachData(copy.release());
    } else {
        AttachData(nullptr);
    }
    dataKind = other.dataKind;
    CopyExtras(other);
}

void Curve::CopyToSet(d2DSet& set) const {
    const d3DPtrSet& a = DataArrays();
    set.SetArrays(a.X, a.Y, a.Z, 0);
}

const d3DPtrSet& Curve::DataArrays() const {
    return data ? *data : EmptySet();
}

Arry* Curve::DataArray(int32_t i) const {
    if (i < 0 || i > 2) return nullptr;
    // Flipping the lowest bit exchanges 0 and 1; Z is never swapped.
    if (swapXY && i < 2) i ^= 1;
    return DataArrays().Slot(i);
}

int32_t Curve::PointCount() const {
    const Arry* x = DataArray(0);
    return x && x->NumDims() > 0 ? x->DimSize(0) : 0;
}

bool Curve::HasUsableData() const {
    // Tests whether the stored arrays fit together as a curve, grid or point list, whereas
    // HasValidData only asks that each needed array has elements.
    const d3DPtrSet& a = DataArrays();
    if (dataKind == 2) return (ClassifyXYZ(a.X, a.Y, nullptr) & kXyzCurve) != 0;
    if (dataKind == 3) return (ClassifyXYZ(a.X, a.Y, a.Z) & (kXyzGrid | kXyzPointList)) != 0;
    return false;
}

bool Curve::HasValidData() const {
    if (!data || (dataKind != 2 && dataKind != 3)) return false;
    for (int32_t i = 0; i < dataKind; ++i) {
        if (!NonEmpty(DataArray(i))) return false;
    }
    // Two slots per axis: 4 for an X-Y curve, 6 with Z.
    for (int32_t slot = 0; slot < 2 * dataKind; ++slot) {
        if (extras[slot].mode == kExtraArray && !NonEmpty(extras[slot].array)) return false;
    }
    return true;
}

// Cross-sections ----------------------------------------------------------------

int32_t Curve::RelativeSectionAxis() const {
    if (dataKind != 2 || sectionMode != -2) return -1;
    return swapXY ? 0 : 1;
}

// Extra data fields ---------------------------------------------------------------

int32_t Curve::SwappedSlot(int32_t slot) const {
    // Exchanges the X pair 0, 1 with the Y pair 2, 3.
    return swapXY && slot >= 0 && slot < 4 ? slot ^ 2 : slot;
}

int32_t Curve::ResolveExtraSlot(int32_t slot, int32_t dims) const {
    if (slot < 0 || slot > 5) return -1;
    // A 2-D diagram shows spatial values on its second axis, so slot 3 becomes 5. In the opposite
    // case 4 becomes 2, which swapXY then turns into 0.
    if (dims == 2 && dataKind == 3 && (slot == 2 || slot == 3)) slot += 2;
    if (dims == 3 && dataKind == 2) {
        if (slot == 2 || slot == 3) return -1;
        if (slot == 4 || slot == 5) slot -= 2;
    }
    return SwappedSlot(slot);
}

int32_t Curve::ExtraSide(int32_t slot, int32_t dims) const {
    const int32_t r = ResolveExtraSlot(slot, dims);
    if (r < 0) return -1;
    // The partner is followed one step only, as from 4 to 5.
    return extras[r].mode == kExtraOtherSide ? r ^ 1 : r;
}

bool Curve::HasExtra(int32_t slot, int32_t dims) const {
    if (extraKind < 0) return false;
    const int32_t side = ExtraSide(slot, dims);
    if (side < 0) return false;
    const int32_t mode = extras[side].mode;
    return mode >= kExtraAbsolute && mode <= kExtraArray;
}

// Takes ownership even on failure: an array for a slot outside 0 to 5 is deleted.
void Curve::SetExtraArrayRaw(int32_t slot, Arry* array) {
    if (slot < 0 || slot > 5) {
        delete array;
        return;
    }
    if (extras[slot].array != array) delete extras[slot].array;
    extras[slot].array = array;
}

uint32_t Curve::ExtraArrayMask() const {
    uint32_t mask = 0;
    uint32_t count = 0;
    for (int32_t i = 0; i < 6; ++i) {
        if (!extras[i].array) continue;
        ++count;
        // The count, at most 6, stays below the slot bits: arrays in slots 0 and 3 give 0x10 +
        // 0x80 + 2 = 0x92.
        mask |= 0x10u << i;
    }
    return mask | count;
}
