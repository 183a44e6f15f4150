// Curve data: shared references, the keep rule of the extra fields, validity,
// attaching data sets, the section axis and the extra data field slots.
#include "plot/model/curve_data.h"

#include "core/datasets/dset.h"
#include "plot/model/curve.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using CurvePtr = std::unique_ptr<Curve>;

// Passing true hands both arrays to the curve. Y starts at 5, so a test can tell it from X after a
// swap.
CurvePtr XYCurveData(int32_t n) {
    return CurvePtr(Curve::ConstructFromArrays(Ramp(n), Ramp(n, 5), nullptr, true, 2));
}

TEST(CurveDataRefs, ACurveWithoutDataAnswersEmpty) {
    CurvePtr c(Curve::ConstructEmpty(2));
    EXPECT_EQ(c->PointCount(), 0);
    EXPECT_FALSE(c->HasValidData());
    EXPECT_FALSE(c->HasUsableData());
    EXPECT_EQ(c->DataArray(0), nullptr);
    EXPECT_EQ(c->DataArray(3), nullptr);
    EXPECT_EQ(c->DataArrays().X, nullptr);
}

TEST(CurveDataRefs, BorrowedArraysMakeTheDataShared) {
    Arry x, y;
    x.Construct1D(kArryDouble, 2);
    y.Construct1D(kArryDouble, 2);
    CurvePtr c(Curve::ConstructFromArrays(&x, &y, nullptr, false, 2));
    EXPECT_TRUE(c->Data()->IsShared());
    // With -1 the search covers all the arrays and stops at X, index 0. Index 1 finds Y, and index
    // 2 finds nothing since no Z was given.
    EXPECT_EQ(c->Data()->FirstBorrowed(-1), 0);
    EXPECT_EQ(c->Data()->FirstBorrowed(1), 1);
    EXPECT_EQ(c->Data()->FirstBorrowed(2), -1);
    CurvePtr own = XYCurveData(2);
    EXPECT_FALSE(own->Data()->IsShared());
    CurvePtr other(Curve::ConstructEmpty(2));
    // Data also counts as shared when a second curve refers to it, even if its arrays are owned.
    // Releasing that reference makes it unshared again and takes the releasing curve from kind 2
    // to 0.
    other->ShareDataOf(*own, true);
    EXPECT_TRUE(own->Data()->IsShared());
    EXPECT_EQ(other->dataKind, 2);
    other->ReleaseData(false);
    EXPECT_FALSE(own->Data()->IsShared());
    EXPECT_EQ(other->dataKind, 0);
}

TEST(CurveDataRefs, ExtrasSurviveOnlyDataOfTheSameShape) {
    CurvePtr c = XYCurveData(4);
    c->SetExtraArray(2, Ramp(4), true);
    c->SetArrays(Ramp(4, 1), Ramp(4, 2), nullptr, true, true);
    ASSERT_NE(c->extras[2].array, nullptr);
    EXPECT_EQ(c->extras[2].mode, kExtraArray);
    // The keep flag is still true and X and Y still have 4 values, but the added Z changes the
    // shape, so slot 2 loses its array and returns to its default mode.
    c->SetArrays(Ramp(4), Ramp(4), Grid(4, 4), true, true); // another shape
    EXPECT_EQ(c->extras[2].array, nullptr);
    EXPECT_EQ(c->extras[2].mode, kExtraOtherSide);
    EXPECT_EQ(c->dataKind, 3);
    c->ExtraSlotAt(1).mode = int16_t(kExtraAbsolute);
    c->SetArraysEx(c->Data()->X, c->Data()->Y, c->Data()->Z, false, false);
    EXPECT_EQ(c->extras[1].mode, kExtraNone); // without keep: cleared
}

TEST(CurveDataRefs, SettingFromDataSets) {
    CurvePtr c(Curve::ConstructEmpty(2));
    d2DSet bad;
    bad.X.Construct1D(kArryDouble, 3);
    bad.Y.Construct1D(kArryDouble, 2);
    EXPECT_FALSE(c->SetDataFromSet(bad, false));
    EXPECT_EQ(c->Data(), nullptr);
    d2DSet set;
    set.SetSize(3, 0);
    ASSERT_TRUE(c->SetDataFromArraySet(set, true, false));
    EXPECT_EQ(c->Data()->X, &set.X);
    // Until here the curve borrows from this same set. Taking the arrays over has to end that,
    // because the set is declared after the curve and destroyed before it.
    ASSERT_TRUE(c->SetDataFromSet(set, false));
    EXPECT_EQ(c->dataKind, 2);
    EXPECT_EQ(c->PointCount(), 3);
    EXPECT_EQ(set.X.NumDims(), 0); // the curve took the set's data
    // A Z that fits neither a grid nor a point list leaves an X-Y curve.
    d2DSet odd;
    odd.SetSize(3, 0);
    odd.Z.Construct1D(kArryDouble, 2);
    odd.noZ = 0;
    ASSERT_TRUE(c->SetDataFromSet(odd, false));
    EXPECT_EQ(c->dataKind, 2);
    EXPECT_EQ(c->Data()->Z, nullptr);
    EXPECT_FALSE(c->HasZMatrix());
    // A grid brings its Z along.
    d2DSet grid;
    grid.SetSize(3, 4);
    ASSERT_TRUE(c->SetDataFromSet(grid, false));
    EXPECT_EQ(c->dataKind, 3);
    ASSERT_NE(c->Data()->Z, nullptr);
    EXPECT_EQ(c->Data()->Z->NumDims(), 2);
    EXPECT_EQ(grid.Z.NumDims(), 0);
    // A reference stores only the number of the data set. The arrays are gone, so the curve is not
    // valid even though its data object exists.
    c->SetDataSetReference(7, false);
    EXPECT_EQ(c->Data()->dataSetNumber, 7);
    EXPECT_EQ(c->Data()->X, nullptr);
    EXPECT_FALSE(c->HasValidData());
}

TEST(CurveDataValidity, EmptyArraysAndArrayExtras) {
    CurvePtr c = XYCurveData(3);
    EXPECT_TRUE(c->HasValidData());
    c->ExtraSlotAt(3).mode = int16_t(kExtraArray); // a Y slot in array mode without an array
    EXPECT_FALSE(c->HasValidData());
    c->SetExtraArray(3, Ramp(3), true);
    EXPECT_TRUE(c->HasValidData());
    c->ExtraSlotAt(5).mode = int16_t(kExtraArray); // a Z slot is not used by a curve of kind 2
    EXPECT_TRUE(c->HasValidData());
    CurvePtr swapped = XYCurveData(4);
    swapped->SwapXY(1);
    EXPECT_EQ(swapped->DataArray(0)->Value1D(0), 5);
    EXPECT_EQ(swapped->PointCount(), 4);
}

TEST(CurveDataCopies, CopyToSetCopiesTheArrays) {
    // X has 2 values and Y has 3, so exchanged grid dimensions would show: the second size of Z
    // must be 3.
    CurvePtr c(Curve::ConstructFromArrays(Ramp(2), Ramp(3), Grid(2, 3), true, 3));
    d2DSet set;
    c->CopyToSet(set);
    EXPECT_EQ(set.Z.DimSize(1), 3);
    EXPECT_TRUE(set.HasZ());
    EXPECT_EQ(set.Y.Value1D(2), 2);
}

TEST(CurveSections, RelativeSectionAxis) {
    CurvePtr c = XYCurveData(3);
    EXPECT_EQ(c->RelativeSectionAxis(), 1);
    c->SwapXY(1);
    EXPECT_EQ(c->RelativeSectionAxis(), 0);
    c->SetSection(-1, 0);
    EXPECT_EQ(c->RelativeSectionAxis(), -1);
}

// Slots run in pairs, 0 and 1 for X, 2 and 3 for Y, 4 and 5 for Z, so 6 is out of range. In 3-D
// the upper Z slot 5 of an X-Y curve resolves to its Y slot 3. The swap sends X slot 1 to 3, and
// for a grid in 2-D slot 3 leads to Z slot 5.
TEST(CurveExtras, SlotsResolveByDiagramAndSwap) {
    CurvePtr flat = XYCurveData(3);
    EXPECT_EQ(flat->ResolveExtraSlot(2, 2), 2);
    EXPECT_EQ(flat->ResolveExtraSlot(2, 3), -1); // no depth slots in 3-D
    EXPECT_EQ(flat->ResolveExtraSlot(5, 3), 3);
    flat->SwapXY(1);
    EXPECT_EQ(flat->ResolveExtraSlot(1, 2), 3);
    EXPECT_EQ(flat->ResolveExtraSlot(4, 2), 4);
    EXPECT_EQ(flat->ResolveExtraSlot(6, 2), -1);
    CurvePtr grid(Curve::ConstructFromArrays(Ramp(2), Ramp(2), Grid(2, 2), true, 2));
    EXPECT_EQ(grid->ResolveExtraSlot(3, 2), 5);
    EXPECT_EQ(grid->ResolveExtraSlot(3, 3), 3);
}

// Slot 2 starts in the mode that defers to its upper partner, slot 3. Giving slot 3 a value
// therefore switches both on, and extraKind -1 turns them off while the slot's settings stay in
// place.
TEST(CurveExtras, ModesAndTheOtherSide) {
    CurvePtr c = XYCurveData(3);
    EXPECT_FALSE(c->HasExtra(2, 2)); // mode 4 with an upper side of mode 0
    c->ExtraSlotAt(3).mode = int16_t(kExtraRelative);
    c->ExtraSlotAt(3).constant = 0.1;
    EXPECT_TRUE(c->HasExtra(2, 2));
    EXPECT_EQ(c->ExtraSide(2, 2), 3);
    EXPECT_EQ(c->ExtraSide(3, 2), 3);
    c->extraKind = -1;
    EXPECT_FALSE(c->HasExtra(3, 2));
}

TEST(CurveExtras, ArraysAndTheirMask) {
    CurvePtr c = XYCurveData(3);
    EXPECT_EQ(c->ExtraArrayMask(), 0u);
    c->SetExtraArray(1, Ramp(3), true);
    c->SetExtraArray(4, Ramp(3), false);
    // Slot 1 shows as 0x20 and slot 4 as 0x100, each 4 bits above its slot number.
    EXPECT_EQ(c->ExtraArrayMask(), 2u | 0x20u | 0x100u);
    c->SetExtraArrayRaw(1, Ramp(2));
    EXPECT_EQ(c->extras[1].mode, kExtraArray);
    EXPECT_EQ(c->extras[1].array->Length(), 2);
    c->ClearExtraSlot(4);
    EXPECT_EQ(c->extras[4].mode, kExtraOtherSide);
    c->DeleteExtras();
    EXPECT_EQ(c->ExtraArrayMask(), 0u);
}

} // namespace
