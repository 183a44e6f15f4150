// The typed array value: construction, addressing, views, collapsed dimensions,
// block reuse and sharing, shapes.
#include "core/arrays/arry.h"

#include "arry_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the array value that the numerical code builds on: a reference-counted data block
// together with one descriptor per dimension, holding start, count, step and stride. Most tests
// change the descriptors through construction, ranges, fixed dimensions or reshaping, and then
// read the elements back to see which part of the block is addressed. Others share a block between
// two arrays and check who keeps it when one of them changes. Failing calls are expected to report
// an error code with a number and to leave the array as it was. An array without descriptors is a
// valid state, which is what this first test pins down.
TEST(Arry, EmptyArrayHasNoDimensionsAndTypeDouble) {
    Arry a;
    EXPECT_EQ(a.Type(), kArryDouble);
    EXPECT_EQ(a.NumDims(), 0);
    EXPECT_EQ(a.Descriptors(), nullptr);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.BufferCount(), 0);
}

TEST(Arry, StridesAndElementAddressOf3By4Doubles) {
    Arry a;
    const int32_t sizes[2] = {3, 4};
    a.ConstructN(kArryDouble, 2, sizes);
    // The last dimension is contiguous, so its stride is one element, and a step in the first
    // dimension skips a row of 4 × 8 = 32 bytes. Element (2, 3) lies at 2 × 32 + 3 × 8 = 88.
    EXPECT_EQ(a.DimAt(0).stride, 32u);
    EXPECT_EQ(a.DimAt(1).stride, 8u);
    EXPECT_EQ(ArryBuf::Size(a.Data()), 96u);
    const int32_t at[2] = {2, 3};
    // The second argument is the number of the last dimension, one less than the number of
    // indices.
    EXPECT_EQ(static_cast<char*>(a.ElementPtr(at, 1)) - a.Data(), 88);
    EXPECT_EQ(a.Count(), 12);
}

TEST(Arry, ElementSizesComeFromTheTable) {
    // Listed in the order of the type codes, so a new or reordered type must be entered here at
    // its own place.
    const int32_t expected[kArryTypeCount] = {1, 4, 4, 4, 8, 8, 16};
    for (int32_t type = 0; type < kArryTypeCount; ++type) {
        Arry a;
        a.Construct1D(type, 10);
        EXPECT_EQ(ArryBuf::Size(a.Data()), uint32_t(10 * expected[type])) << "type " << type;
        EXPECT_EQ(a.DimAt(0).stride, uint32_t(expected[type]));
    }
}

TEST(Arry, ConstructionFailures) {
    Arry a;
    ExpectArryError([&] { a.Construct1D(kArryDouble, 0); }, ArryError::kBadSize, 0);
    // A negative size is reported with the number 0, the same as a size of zero.
    ExpectArryError([&] { a.Construct1D(kArryDouble, -5); }, ArryError::kBadSize, 0);
    ExpectArryError([&] { a.Construct1D(7, 3); }, ArryError::kBadType, 7);
    ExpectArryError([&] { a.Construct1D(-1, 3); }, ArryError::kBadType, -1);
    // Each size is valid by itself, so the error can come just from the number of dimensions.
    const int32_t eleven[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ExpectArryError([&] { a.ConstructN(kArryDouble, 11, eleven); }, ArryError::kBadDimension, 11);
    // A byte size beyond 32 bits cannot be formed.
    const int32_t huge[2] = {70000, 70000};
    ExpectArryError([&] { a.ConstructN(kArryDouble, 2, huge); }, ArryError::kBadSize, 0);
    const double one = 1.0;
    ExpectArryError([&] { a.ConstructScalar(kArryDouble, 0, &one); }, ArryError::kBadSize, 0);
    ExpectArryError([&] { a.ConstructScalar(kArryDouble, 11, &one); }, ArryError::kBadDimension,
                    11);
    EXPECT_EQ(a.Descriptors(), nullptr); // nothing left behind
}

TEST(Arry, ConstructScalarHoldsTheElementInEveryDimension) {
    Arry a;
    const ArryComplex z{1.5, -2.5};
    a.ConstructScalar(kArryComplex, 3, &z);
    EXPECT_EQ(a.NumDims(), 3);
    EXPECT_EQ(a.Count(), 1);
    // Every dimension has size 1, so zero is the single valid index in each.
    const int32_t at[3] = {0, 0, 0};
    const auto* p = static_cast<ArryComplex*>(a.ElementPtr(at, 2));
    EXPECT_EQ(p->re, 1.5);
    EXPECT_EQ(p->im, -2.5);
}

TEST(Arry, ElementPtrRejectsBadIndicesAndDimensions) {
    Arry a;
    const int32_t sizes[2] = {3, 4};
    a.ConstructN(kArryInt32, 2, sizes);
    const int32_t minus[2] = {-1, 0};
    // For a bad index the error carries the index itself, and for a bad dimension the dimension
    // number, so callers can report what was wrong.
    ExpectArryError([&] { a.ElementPtr(minus, 1); }, ArryError::kBadIndex, -1);
    const int32_t over[2] = {0, 4};
    ExpectArryError([&] { a.ElementPtr(over, 1); }, ArryError::kBadIndex, 4);
    ExpectArryError([&] { a.ElementPtr(over, 2); }, ArryError::kBadDimension, 2);
    ExpectArryError([&] { a.Ptr1D(0); }, ArryError::kOnlyFor1D, 5);
    ExpectArryError([&] { a.Length(); }, ArryError::kBadDimension, 2);
    ExpectArryError([&] { a.DimAt(2); }, ArryError::kBadDimension, 2);
    Arry b;
    b.Construct1D(kArryDouble, 3);
    ExpectArryError([&] { b.Array2DElementPtr(0, 0); }, ArryError::kOnlyFor1D, 5);
}

TEST(Arry, SubRangeClampsStartAndCount) {
    Arry a;
    a.Construct1D(kArryDouble, 4);
    // A start beyond the end moves back to the last element, 3, where just one element remains.
    a.SubRangeN(10, 5, 1, 0);
    EXPECT_EQ(a.DimAt(0).start, 3u);
    EXPECT_EQ(a.DimAt(0).count, 1u);

    Arry b;
    b.Construct1D(kArryDouble, 10);
    // From element 1 in steps of 2 there are 1, 3, 5, 7 and 9, so the requested 100 shrinks to 5.
    EXPECT_EQ(b.SubRangeN(1, 100, 2, 0), 5u);
    EXPECT_EQ(b.DimAt(0).start, 1u);
    EXPECT_EQ(b.DimAt(0).count, 5u);
    EXPECT_EQ(b.DimAt(0).step, 2u);
    // A second range is relative to the view. Start 1 means base element 1 + 1 × 2 = 3, the steps
    // multiply to 6, and elements 3 and 9 remain.
    EXPECT_EQ(b.SubRangeN(1, 100, 3, 0), 2u);
    EXPECT_EQ(b.DimAt(0).start, 3u);
    EXPECT_EQ(b.DimAt(0).count, 2u);
    EXPECT_EQ(b.DimAt(0).step, 6u);
    // The unlimited count is returned, the stored one limited to the request.
    Arry c;
    c.Construct1D(kArryDouble, 10);
    EXPECT_EQ(c.SubRangeN(2, 3, 1, 0), 8u);
    EXPECT_EQ(c.DimAt(0).count, 3u);
    // A count of zero and a step of zero are both refused.
    ExpectArryError([&] { c.SubRangeN(0, 0, 1, 0); }, ArryError::kBadSize, 0);
    ExpectArryError([&] { c.SubRangeN(0, 3, 0, 0); }, ArryError::kBadSize, 3);
}

TEST(Arry, SetRangeIsAbsoluteAndFullViewRestores) {
    Arry a;
    a.Construct1D(kArryDouble, 10);
    a.SubRangeN(4, 3, 1, 0);
    // The start counts from the beginning of the data although the view began at 4. Elements 2, 5
    // and 8 fit, hence 3.
    EXPECT_EQ(a.SetRangeN(2, 100, 3, 0), 3u);
    EXPECT_EQ(a.DimAt(0).start, 2u);
    EXPECT_EQ(a.DimAt(0).count, 3u);
    EXPECT_EQ(a.DimAt(0).step, 3u);
    EXPECT_EQ(a.SubRangeCount(), 1);
    a.FullView();
    EXPECT_EQ(a.DimAt(0).count, 10u);
    EXPECT_EQ(a.DimAt(0).step, 1u);
    EXPECT_FALSE(a.IsSubRange(0));
}

TEST(Arry, FixedDimensionsCollapseAndRelease) {
    Arry one;
    one.Construct1D(kArryDouble, 5);
    // The last remaining dimension cannot be fixed, so an array with data keeps at least one.
    ExpectArryError([&] { one.FixDim(0, 0); }, ArryError::kBadDimension, 0);

    Arry a;
    const int32_t sizes[3] = {2, 3, 4};
    a.ConstructN(kArryInt32, 3, sizes);
    for (int32_t i = 0; i < 24; ++i)
        reinterpret_cast<int32_t*>(a.Data())[i] = i;
    ExpectArryError([&] { a.FixDim(3, 1); }, ArryError::kBadIndex, 3);
    // The first argument is the index and the second the dimension. With 12 elements per outer
    // step, index 2 selects 8 to 11 and 20 to 23.
    a.FixDim(2, 1); // the slice [:, 2, :]
    EXPECT_EQ(a.NumDims(), 2);
    EXPECT_EQ(a.CollapsedCount(), 1);
    EXPECT_EQ(a.Count(), 8);
    EXPECT_EQ(Values(a), (std::vector<double>{8, 9, 10, 11, 20, 21, 22, 23}));
    EXPECT_EQ(a.DescAt(1, true).fixed, 1u + 2 * 16);

    a.UnfixAll();
    EXPECT_EQ(a.NumDims(), 3);
    EXPECT_EQ(a.Count(), 24);
    // With the outer dimension fixed, sizes 3 and 4 remain, and dimension numbers now count among
    // these. Index 3 would be out of range for the size 3, so it selects the last column: 4j + 3
    // gives 3, 7 and 11.
    a.FixDim(0, 0);
    a.FixDim(3, 1); // real dimension 1 is now the last descriptor
    EXPECT_EQ(Values(a), (std::vector<double>{3, 7, 11}));
    a.UnfixAll();
    EXPECT_EQ(a.NumDims(), 3);
    EXPECT_EQ(a.Count(), 24);
}

TEST(Arry, SetFixedChecksEverythingFirst) {
    Arry a;
    const int32_t sizes[3] = {2, 3, 4};
    a.ConstructN(kArryDouble, 3, sizes);
    // One entry per dimension: -1 leaves it free and any other value fixes it at that index.
    // Fixing all three would leave no dimension.
    const int32_t all[3] = {0, 0, 0};
    ExpectArryError([&] { a.SetFixed(all, false); }, ArryError::kBadDimension, 0);
    const int32_t badIndex[3] = {-1, 7, -1};
    ExpectArryError([&] { a.SetFixed(badIndex, false); }, ArryError::kBadIndex, 7);
    // The index 7 was refused before any dimension was collapsed.
    EXPECT_EQ(a.NumDims(), 3);
    const int32_t two[3] = {1, -1, 2};
    a.SetFixed(two, false);
    EXPECT_EQ(a.NumDims(), 1);
    EXPECT_EQ(a.DimSize(0), 3);
    // A list of nothing but -1 releases the dimensions fixed by the call before.
    const int32_t raw[3] = {-1, -1, -1};
    a.SetFixed(raw, true);
    EXPECT_EQ(a.NumDims(), 3);
}

TEST(Arry, BlockIsKeptWhenItShrinksALittle) {
    struct Case {
        int32_t newBytes;
        bool kept;
    };
    // Starting from 1000 bytes, a surplus of up to 100 keeps the block, as 900 shows. A surplus of
    // 200 replaces it, and so does growth by a single byte.
    const Case cases[] = {{950, true}, {900, true}, {800, false}, {1001, false}, {1000, true}};
    for (const Case& c : cases) {
        Arry a;
        a.Construct1D(kArryInt8, 1000);
        a.SetLength(c.newBytes);
        // A kept block keeps its size; a new one has exactly the bytes asked for.
        EXPECT_EQ(ArryBuf::Size(a.Data()), c.kept ? 1000u : uint32_t(c.newBytes)) << c.newBytes;
        EXPECT_EQ(a.Length(), c.newBytes);
    }
    // A shared block is always replaced, and the other array keeps it.
    Arry a, b;
    a.Construct1D(kArryInt8, 1000);
    b.CopyConstruct(a, kArryInt8, kArryShare);
    char* before = a.Data();
    // The surplus of 10 bytes would allow keeping the block, but resizing it in place would affect
    // b. The array takes a new block and drops its reference, so the count falls to 1.
    a.SetLength(990);
    EXPECT_NE(a.Data(), before);
    EXPECT_EQ(b.Data(), before);
    EXPECT_EQ(ArryBuf::RefCount(before), 1);
}

TEST(Arry, RedimReusesDescriptorsAndKeepsBytes) {
    Arry a;
    const int32_t sizes[3] = {2, 3, 4};
    a.ConstructN(kArryDouble, 3, sizes);
    // A mark in the first byte, to show later that the contents survive along with the block.
    a.Data()[0] = 42;
    ArryDim* dims = a.Descriptors();
    char* data = a.Data();
    const int32_t smaller[2] = {4, 5}; // 160 of 192 bytes: surplus 32 < 100
    EXPECT_EQ(a.RedimN(2, smaller), 2);
    EXPECT_EQ(a.Descriptors(), dims);
    EXPECT_EQ(a.Data(), data);
    EXPECT_EQ(a.Data()[0], 42);
    EXPECT_EQ(a.DimAt(0).stride, 40u);
    ExpectArryError([&] { a.RedimN(0, smaller); }, ArryError::kBadSize, 0);
}

TEST(Arry, SetLengthZero) {
    Arry a;
    a.Construct1D(kArryFloat, 5);
    // Length zero drops the descriptors but remembers the element type, unlike Construct1D, which
    // refuses a size of zero.
    a.SetLength(0);
    EXPECT_EQ(a.Descriptors(), nullptr);
    EXPECT_EQ(a.Type(), kArryFloat);
}

TEST(Arry, ReshapeOverTheSameBlock) {
    Arry a;
    a.Construct1D(kArryInt32, 12);
    for (int32_t i = 0; i < 12; ++i)
        a.At1D<int32_t>(i) = i;
    Arry b;
    ArryShape shape;
    shape.Init(2);
    shape.Sizes()[0] = 3;
    shape.Sizes()[1] = 4;
    // The element type has to be set first, because the strides of the new shape are computed from
    // it.
    b.SetElementType(kArryInt32);
    b.ReshapeShared(a, shape);
    EXPECT_TRUE(b.SameData(a));
    // Row 2, column 1 is element 2 × 4 + 1 = 9 of the original sequence.
    EXPECT_EQ(b.Array2DElement(2, 1), 9.0);
    // A shape that needs more than the block would address beyond it.
    const int32_t big[2] = {4, 4};
    ExpectArryError([&] { b.SetDimsN(2, big); }, ArryError::kBadSize, 0);
    ExpectArryError([&] { b.ConstructSharedN(a.Data(), kArryDouble, 2, big); }, ArryError::kBadSize,
                    0);
    EXPECT_EQ(b.NumDims(), 2);
    const int32_t bad[1] = {0};
    ExpectArryError([&] { b.SetDimsN(1, bad); }, ArryError::kOutOfMemory, 0);
}

TEST(Arry, ShapesCompareAsTheElementWiseOperationsNeed) {
    auto make = [](Arry& a, std::initializer_list<int32_t> sizes) {
        a.ConstructN(kArryDouble, int32_t(sizes.size()), std::data(sizes));
    };
    // The sign and value tell how two shapes relate: 2 if the other has extra leading dimensions,
    // 1 if this one has, 3 if just the last size differs, -1 if the first size differs, 0 if equal
    // and -2 against an empty array.
    Arry a34, a234, a35, a24, empty;
    make(a34, {3, 4});
    make(a234, {2, 3, 4});
    make(a35, {3, 5});
    make(a24, {2, 4});
    EXPECT_EQ(a34.CompareShape(a234), 2);
    EXPECT_EQ(a234.CompareShape(a34), 1);
    EXPECT_EQ(a34.CompareShape(a35), 3);
    EXPECT_EQ(a34.CompareShape(a24), -1);
    EXPECT_EQ(a34.CompareShape(a34), 0);
    EXPECT_TRUE(a34.SameShape(a34));
    EXPECT_EQ(a34.CompareShape(empty), -2);
}

TEST(Arry, TransposeExchangesTheFirstTwoDimensions) {
    Arry a;
    const int32_t sizes[2] = {2, 3};
    a.ConstructN(kArryInt8, 2, sizes);
    for (int32_t i = 0; i < 6; ++i)
        a.Data()[i] = int8_t(i);
    Arry shared;
    // Shares the block before the transposition, so that any effect on another owner becomes
    // visible: it must still read 0 to 5 in its own order.
    shared.CopyConstruct(a, kArryInt8, kArryShare);
    a.Transpose();
    EXPECT_EQ(a.DimSize(0), 3);
    EXPECT_EQ(a.DimSize(1), 2);
    EXPECT_EQ(Values(a), (std::vector<double>{0, 3, 1, 4, 2, 5}));
    EXPECT_EQ(Values(shared), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    Arry one;
    one.Construct1D(kArryDouble, 3);
    ExpectArryError([&] { one.Transpose(); }, ArryError::kBadDimension, 2);
}

TEST(Arry, CheckDimsWithoutDescriptors) {
    Arry empty;
    ExpectArryError([&] { empty.CheckDims(); }, ArryError::kOutOfMemory, 0);
}

TEST(Arry, SetDimsWithoutABlock) {
    Arry a;
    // The size is checked even when there is nothing to reshape: 3 passes silently, while 0 raises
    // an error.
    a.SetDims1(3); // no descriptors yet: nothing to reshape
    ExpectArryError([&] { a.SetDims1(0); }, ArryError::kOutOfMemory, 0);
    Arry b;
    b.SetElementType(kArryInt8);
    // Setting dimensions allocates no data, so the block pointer stays null.
    b.SetDims1(4);
    EXPECT_EQ(b.Data(), nullptr);
}

TEST(Arry, MoveAndSwapKeepOneOwner) {
    Arry a;
    a.Construct1D(kArryDouble, 3);
    char* data = a.Data();
    Arry b(std::move(a));
    EXPECT_EQ(b.Data(), data);
    // A moved-from array is left empty, so its destructor cannot release the block a second time.
    EXPECT_EQ(a.Data(), nullptr);
    Arry c;
    c = std::move(b);
    EXPECT_EQ(c.Data(), data);
    // After two moves the count is still 1: ownership was passed on, not shared.
    EXPECT_EQ(ArryBuf::RefCount(data), 1);
}

TEST(ArryShape, InlineAndHeapSizes) {
    ArryShape s;
    s.Init(2);
    s.Sizes()[0] = 3;
    s.Sizes()[1] = 4;
    ArryShape t;
    t.Init(5);
    for (int32_t i = 0; i < 5; ++i)
        t.Sizes()[i] = i + 1;
    Arry a;
    a.ConstructShape(kArryDouble, t);
    // Fixes dimension 2, of size 3, at index 1, which leaves four of the five dimensions.
    a.FixDim(1, 2);
    ArryShape fromArry;
    fromArry.FromArry(a);
    // A shape taken from an array covers the dimensions still visible and leaves the fixed one
    // out.
    EXPECT_EQ(fromArry.Count(), 4);
}

} // namespace
