// Data sets, pointer sets, classification, point removal, the list cursor and the
// colour table.
#include "core/datasets/color_table.h"
#include "core/datasets/dptr_set.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/datasets/dset_drop.h"

#include "core/arrays/arry_elem_test.h"

#include "arry_test_util.h"
#include "support/special_values.h"

#include <cstring>
#include <limits>
#include <memory>

namespace {

// Fills an n by m double array with 0 to n*m-1, the last index running fastest, so element [i][j]
// holds i*m+j. A 3 by 2 grid has the rows (0 1), (2 3), (4 5). Since each value names its own
// position, the tests can tell exactly which cells moved or were lost.
void MakeGrid(Arry& z, int32_t n, int32_t m) {
    const int32_t sizes[2] = {n, m};
    z.ConstructN(kArryDouble, 2, sizes);
    z.Ramp(0, n * m - 1);
}

// --- Classification -------------------------------------------------------------------

TEST(ClassifyXYZ, CurvesGridsAndPointLists) {
    Arry x5, y5, y7, z57, x10, y10, z10, y9;
    x5.Construct1D(kArryDouble, 5);
    y5.Construct1D(kArryDouble, 5);
    y7.Construct1D(kArryDouble, 7);
    MakeGrid(z57, 5, 7);
    x10.Construct1D(kArryDouble, 10);
    y10.Construct1D(kArryDouble, 10);
    z10.Construct1D(kArryInt32, 10);
    y9.Construct1D(kArryDouble, 9);
    // The next two classifications use the same 5 by 7 grid and differ only in Y. Five Y values
    // repeat the row count, seven match the columns, and that alone moves the kind from 2 to 3.
    EXPECT_EQ(ClassifyXYZ(&x5, &y5, &z57), 0x15F);
    EXPECT_EQ(SetKindFromFlags(0x15F), 2);
    EXPECT_EQ(ClassifyXYZ(&x5, &y7, &z57), 0x25F);
    EXPECT_EQ(SetKindFromFlags(0x25F), 3);
    // Three one-dimensional arrays of equal length form a point list. It shares kind 3 with the
    // grid above, so the kind alone does not tell the two apart; the flags do.
    EXPECT_EQ(ClassifyXYZ(&x10, &y10, &z10), 0x53F);
    EXPECT_EQ(SetKindFromFlags(0x53F), 3);
    EXPECT_EQ(ClassifyXYZ(&x10, &y9, nullptr), 0x1B);
    EXPECT_EQ(SetKindFromFlags(0x1B), 0);
    Arry empty;
    // Z is an existing object without dimensions here, not a null pointer.
    EXPECT_EQ(ClassifyXYZ(&x10, &y10, &empty), 0x11B);
    EXPECT_EQ(ClassifyXYZ(nullptr, nullptr, nullptr), 0);
}

// --- d2DSet ---------------------------------------------------------------------------

TEST(d2DSet, SetSizeMakesCurvesAndGrids) {
    d2DSet s;
    // Set beforehand so that both effects show: a curve leaves the flag at 1, the later grid
    // resets it to 0.
    s.noZ = 1;
    // A second size of 0 asks for a curve: X and Y both get the first size and Z stays without
    // dimensions. With a positive second size, X gets n values, Y gets m and Z becomes n by m.
    s.SetSize(100, 0);
    EXPECT_EQ(s.X.Length(), 100);
    EXPECT_EQ(s.Y.Length(), 100);
    EXPECT_EQ(s.Z.NumDims(), 0);
    EXPECT_EQ(s.noZ, 1);
    s.SetSize(4, 6);
    EXPECT_EQ(s.Y.Length(), 6);
    EXPECT_EQ(s.Z.DimSize(0), 4);
    EXPECT_EQ(s.Z.DimSize(1), 6);
    EXPECT_EQ(s.noZ, 0);
    EXPECT_TRUE(s.HasZ());
    // Zero points are refused with a positive m, and so is a negative value in either place.
    // ADD_FAILURE is reached only if SetSize returns without throwing.
    for (auto [n, m] : {std::pair{0, 5}, std::pair{-1, 0}, std::pair{3, -1}}) {
        try {
            s.SetSize(n, m);
            ADD_FAILURE() << "no error for " << n << ", " << m;
        } catch (const AnyError& e) {
            EXPECT_STREQ(e.Message(), "Ungültige Dimensionsgröße!");
        }
    }
    // The sizes must be checked before any array is touched. Had the last pair (3, -1) resized X
    // first, its length would be 3 instead of the 4 from SetSize(4, 6).
    EXPECT_EQ(s.X.Length(), 4); // unchanged
}

TEST(d2DSet, SetArraysCopyFromAndNoZFlag) {
    Arry x, y, z;
    MakeArry(x, kArryInt32, {1, 2});
    MakeArry(y, kArryDouble, {3, 4});
    MakeArry(z, kArryDouble, {5, 6});
    d2DSet s;
    // A null Z pointer is what sets noZ; no separate call is needed.
    s.SetArrays(&x, &y, nullptr, 0);
    EXPECT_EQ(s.noZ, 1);
    EXPECT_FALSE(s.HasZ());
    EXPECT_EQ(s.X.Type(), kArryDouble); // copied into the member's type
    s.SetArrays(&x, &y, &z, kArryShare);
    EXPECT_EQ(s.noZ, 0);
    EXPECT_TRUE(s.Z.SameData(z));
    d2DSet t;
    t.CopyFrom(s, 0);
    EXPECT_EQ(Values(t.Z), (std::vector<double>{5, 6}));
    EXPECT_FALSE(t.Z.SameData(z));
    // Only the flag changes, s.Z still holds its two values. The copy must follow the flag and not
    // the array's contents, or a Z that is switched off would come back in t.
    s.noZ = 1;
    t.CopyFrom(s, 0);
    EXPECT_EQ(t.noZ, 1);
    EXPECT_FALSE(t.HasZ());
    t.Clear();
    EXPECT_EQ(t.X.NumDims(), 0);
    EXPECT_EQ(t.noZ, 1);
}

TEST(d2DSet, SwapXYTransposesTheGridWithItsRanges) {
    d2DSet s;
    s.SetSize(4, 6);
    s.X.Ramp(0, 3);
    s.Y.Ramp(10, 15);
    s.Z.Ramp(0, 23);
    // The first pair narrows the first dimension to the indices 1 and 2; the second pair, with its
    // end before its start, leaves the other dimension whole. Extent keeps reporting the full size
    // and DimSize the narrowed one, so after the swap the second dimension has extent 4 but size
    // 2.
    s.Z.SubRangeN(1, 2, 1, 0);
    s.SwapXY();
    EXPECT_EQ(s.X.Length(), 6);
    EXPECT_EQ(s.Y.Length(), 4);
    EXPECT_EQ(s.Z.Extent(0), 6);
    EXPECT_EQ(s.Z.Extent(1), 4);
    EXPECT_EQ(s.Z.DimSize(0), 6);
    EXPECT_EQ(s.Z.DimSize(1), 2);
    // z[x][y] of the old grid: old z[1][0] = 6, old z[2][0] = 12.
    EXPECT_EQ(s.Z.Array2DElement(0, 0), 6);
    EXPECT_EQ(s.Z.Array2DElement(0, 1), 12);
    // Indices count from the start of the range: position 1 in the second dimension is old row 2,
    // so this is old z[2][5] = 2*6+5 = 17.
    EXPECT_EQ(s.Z.Array2DElement(5, 1), 17);
}

TEST(d2DSet, TakeArrays) {
    d2DSet s;
    Arry* x = new Arry;
    MakeArry(*x, kArryDouble, {1, 2});
    Arry* y = nullptr;
    Arry* z = new Arry;
    MakeArry(*z, kArryInt32, {3, 4});
    s.Y.Construct1D(kArryDouble, 3);
    // The pointers are passed by reference and come back null, because ownership of the heap
    // arrays goes to the set. The null y empties the three values that s.Y held before.
    s.TakeArrays(x, y, z);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(z, nullptr);
    EXPECT_EQ(Values(s.X), (std::vector<double>{1, 2}));
    EXPECT_EQ(s.Y.NumDims(), 0);
    // The type stays int32, whereas SetArrays with mode 0 converts to the member's double.
    EXPECT_EQ(s.Z.Type(), kArryInt32);
}

// --- d3DPtrSet ------------------------------------------------------------------------

TEST(d3DPtrSet, ModesAndOwnership) {
    Arry source;
    // The int32 type makes the modes distinguishable: a copy turns into double, a shared array
    // keeps int32.
    MakeArry(source, kArryInt32, {1, 2, 3});
    {
        // This scope destroys the set before source is read again. Neither the owned array sharing
        // its block nor the earlier borrowed pointer may take source's data along.
        d3DPtrSet p;
        p.SetArray(0, &source, kPtrSetCopy);
        EXPECT_TRUE(p.IsOwned(0));
        EXPECT_EQ(p.X->Type(), kArryDouble);
        EXPECT_FALSE(p.X->SameData(source));
        p.SetArray(1, &source, kPtrSetShare);
        EXPECT_TRUE(p.IsOwned(1));
        EXPECT_EQ(p.Y->Type(), kArryInt32);
        EXPECT_TRUE(p.Y->SameData(source));
        // Borrowing stores the caller's pointer itself, so source has to outlive its use in the
        // set.
        p.SetArray(2, &source, kPtrSetBorrow);
        EXPECT_FALSE(p.IsOwned(2));
        EXPECT_EQ(p.Z, &source);
        EXPECT_EQ(p.noZ, 0);
        EXPECT_EQ(p.Classify(), 0x53F);
        EXPECT_TRUE(p.HasZ());
        p.SetArray(2, nullptr, kPtrSetCopy);
        EXPECT_EQ(p.Z, nullptr);
        EXPECT_EQ(p.noZ, 1);
        p.SetArray(0, &source, 5); // unknown mode: nothing
        EXPECT_TRUE(p.IsOwned(0));
    }
    EXPECT_EQ(Values(source), (std::vector<double>{1, 2, 3})); // borrowed stays

    // Mode 4: an unshared array is emptied, a shared one copied.
    Arry mine;
    MakeArry(mine, kArryInt32, {4, 5});
    d3DPtrSet p;
    // The caller's object survives a move, but its data does not: mine is left without dimensions.
    p.SetArray(0, &mine, kPtrSetMove);
    EXPECT_EQ(mine.NumDims(), 0);
    EXPECT_EQ(Values(*p.X), (std::vector<double>{4, 5}));
    Arry shared;
    // This second holder is what makes source count as shared. Without it the move below would
    // empty source, just as it emptied mine.
    shared.AssignFrom(source, kArryShare);
    p.SetArray(1, &source, kPtrSetMove);
    EXPECT_EQ(Values(source), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(p.Y->SameData(source));

    // Mode 3 keeps even an empty array; the other modes skip it.
    Arry empty;
    p.SetArray(2, &empty, kPtrSetBorrow);
    EXPECT_EQ(p.Z, &empty);
    // A non-null Z pointer does not mean that Z is in use: the array has no data, so noZ stays 1.
    EXPECT_EQ(p.noZ, 1);
    p.SetArray(2, &empty, kPtrSetCopy);
    EXPECT_EQ(p.Z, nullptr);
}

// A heap array whose block a watcher shares: the watcher's block is no longer
// shared once the heap array has been destroyed.
Arry* Watched(Arry& watcher, double value) {
    MakeArry(watcher, kArryDouble, {value});
    // The caller receives a raw pointer and must hand it to an owner. Until that owner destroys
    // the object, its block has two holders and watcher.IsShared() stays true.
    auto* a = new Arry;
    a->AssignFrom(watcher, kArryShare);
    return a;
}

TEST(d3DPtrSet, ReleasesExactlyTheArraysItOwns) {
    Arry wa, wb, wc, borrowed;
    MakeArry(borrowed, kArryDouble, {1});
    Arry watchBorrowed;
    // A second holder of the borrowed block reveals whether the set destroyed or emptied an array
    // that is not its own.
    watchBorrowed.AssignFrom(borrowed, kArryShare);
    Arry* a = Watched(wa, 1);
    Arry* b = Watched(wb, 2);
    Arry* c = Watched(wc, 3);
    {
        d3DPtrSet p;
        p.SetArrays(a, b, nullptr, kPtrSetAdopt);
        p.SetArray(2, &borrowed, kPtrSetBorrow);
        // Setting an array the set already holds must not destroy it.
        p.SetArray(0, a, kPtrSetAdopt);
        // Destroying the old entry before comparing it with the new pointer would have ended the
        // sharing here and left the set with a dangling pointer.
        EXPECT_TRUE(wa.IsShared());
        p.Clear();
        EXPECT_FALSE(wa.IsShared()); // owned: destroyed
        EXPECT_FALSE(wb.IsShared());
        EXPECT_TRUE(watchBorrowed.IsShared());
        // The set is filled again after Clear so that this time its destructor has to do the
        // releasing.
        p.SetArray(0, c, kPtrSetAdopt);
        p.SetArray(2, &borrowed, kPtrSetBorrow);
    }
    EXPECT_FALSE(wc.IsShared());           // destroyed with the set
    EXPECT_TRUE(watchBorrowed.IsShared()); // never the borrowed one
}

TEST(d3DPtrSet, SetFromSetUsesZOnlyWhenInUse) {
    d2DSet s;
    s.SetSize(3, 0);
    s.X.Ramp(0, 2);
    s.Y.Ramp(3, 5);
    d3DPtrSet p;
    // The arrays are members of s, not separate heap objects, so the set could not take them over
    // and delete them later.
    p.SetFromSet(s, kPtrSetAdopt); // acts as mode 4: the members' data move
    EXPECT_EQ(p.Z, nullptr);
    EXPECT_EQ(s.X.NumDims(), 0);
    EXPECT_EQ(Values(*p.Y), (std::vector<double>{3, 4, 5}));
    d2DSet g;
    g.SetSize(2, 2);
    p.SetFromSet(g, kPtrSetShare);
    EXPECT_TRUE(p.Z->SameData(g.Z));
    EXPECT_EQ(p.noZ, 0);
    // With a 2 by 2 grid Y fits the rows as well as the columns. The result unites the flags of
    // both grid cases in the ClassifyXYZ test: 0x15F | 0x25F = 0x35F.
    EXPECT_EQ(p.Classify(), 0x35F);
}

// --- Removing points ------------------------------------------------------------------

TEST(DropPoints, RemovesFromParallelArraysAndRecordsPositions) {
    Arry x, y, index(kArryInt32);
    MakeArry(x, kArryDouble, {1, kNaN, 3});
    MakeArry(y, kArryDouble, {4, 5, 6});
    Arry* xy[2] = {&x, &y};
    Arry* idx[1] = {&index};
    // The fourth argument is a bit mask of the arrays to test, bit 0 for the first. The result has
    // the bits of those in which a point met the condition. Only x[1] is NaN, so 1 comes back,
    // both arrays lose position 1 and index lists the surviving positions 0 and 2.
    EXPECT_EQ(DropPointsN(kArryElemIsNaN, xy, 2, 1, 0, idx), 1);
    EXPECT_EQ(Values(x), (std::vector<double>{1, 3}));
    EXPECT_EQ(Values(y), (std::vector<double>{4, 6}));
    EXPECT_EQ(Values(index), (std::vector<double>{0, 2}));
    // Nothing meets the condition: nothing changes.
    EXPECT_EQ(DropPointsN(kArryElemIsNaN, xy, 2, 3, 0, idx), 0);
}

TEST(DropPoints, TotalLossWithAndWithoutBit31) {
    Arry x, y;
    MakeArry(x, kArryDouble, {kNaN, kNaN, kNaN});
    MakeArry(y, kArryDouble, {4, 5, 6});
    Arry* xy[2] = {&x, &y};
    // With the extra flag a total loss is reported as -1; without it, the second call below
    // returns the ordinary mask 1. Both calls also empty Y, although all its values are valid.
    EXPECT_EQ(DropPointsN(kArryElemIsNaN, xy, 2, 1 | kDropTotalLoss, 0, nullptr), -1);
    EXPECT_EQ(x.NumDims(), 0);
    EXPECT_EQ(y.NumDims(), 0);
    // The first call emptied both arrays, so they are rebuilt for the second.
    MakeArry(x, kArryDouble, {kNaN, kNaN, kNaN});
    MakeArry(y, kArryDouble, {4, 5, 6});
    EXPECT_EQ(DropPointsN(kArryElemIsNaN, xy, 2, 1, 0, nullptr), 1);
    EXPECT_EQ(x.NumDims(), 0);
    EXPECT_EQ(y.NumDims(), 0);
}

TEST(DropPoints, GridLosesRowsAndColumns) {
    Arry x, y, z, ix(kArryInt32), iy(kArryInt32);
    MakeArry(x, kArryDouble, {0, kNaN, 2});
    MakeArry(y, kArryDouble, {kNaN, 1});
    MakeGrid(z, 3, 2); // rows (0 1) (2 3) (4 5)
    Arry* xyz[3] = {&x, &y, &z};
    Arry* idx[2] = {&ix, &iy};
    // In a grid, x[1] removes row 1 and y[0] removes column 0. What stays is column 1 of rows 0
    // and 2, that is 0*2+1 = 1 and 2*2+1 = 5. Each dimension gets its own position list.
    EXPECT_EQ(DropPointsN(kArryElemIsNaN, xyz, 3, 3, 0, idx), 3);
    EXPECT_EQ(Values(x), (std::vector<double>{0, 2}));
    EXPECT_EQ(Values(y), std::vector<double>{1});
    EXPECT_EQ(z.DimSize(0), 2);
    EXPECT_EQ(z.DimSize(1), 1);
    EXPECT_EQ(Values(z), (std::vector<double>{1, 5}));
    EXPECT_EQ(Values(ix), (std::vector<double>{0, 2}));
    EXPECT_EQ(Values(iy), std::vector<double>{1});

    // A point list (an extra array) loses the same points as X and Y.
    Arry px, py, pz;
    MakeArry(px, kArryDouble, {1, 2, 3});
    MakeArry(py, kArryDouble, {kNaN, 5, 6});
    MakeArry(pz, kArryDouble, {7, 8, 9});
    Arry* list[3] = {&px, &py, &pz};
    // Two arrays are counted and one more follows as an extra, which is not tested itself. Only py
    // holds a NaN, so bit 1 alone gives 2, and pz loses its 7.
    EXPECT_EQ(DropPointsN(kArryElemIsNaN, list, 2, 3, 1, nullptr), 2);
    EXPECT_EQ(Values(pz), (std::vector<double>{8, 9}));

    // An array too short for the positions: an error, nothing removed.
    Arry sx, sy;
    MakeArry(sx, kArryDouble, {1, 2, kNaN});
    MakeArry(sy, kArryDouble, {4, 5});
    Arry* shortOnes[3] = {&sx, &sy, nullptr};
    // The NaN is at position 2, which sy with two values does not have. The lengths must be
    // checked before the first removal, otherwise sx would already be shorter than its partner
    // when the error is thrown.
    ExpectArryError([&] { DropPointsN(kArryElemIsNaN, shortOnes, 2, 1, 0, nullptr); },
                    ArryError::kUnequalSizes, 2);
    EXPECT_EQ(sx.Length(), 3);
}

// --- The list cursor ------------------------------------------------------------------

TEST(DSetChain, CursorAndModifiedFlags) {
    DSetList nodes[4];
    // Only the first three nodes are linked here; the list ends because next of the last node
    // starts out null.
    for (int i = 0; i < 3; ++i)
        nodes[i].next = &nodes[i + 1];
    DSetChain chain(&nodes[0]);
    EXPECT_EQ(chain.At(2), &nodes[2]);
    EXPECT_EQ(chain.cursorIndex, 2);
    // An index before the cursor must be found too, not just those reached by walking on from it.
    EXPECT_EQ(chain.At(1), &nodes[1]);
    EXPECT_EQ(chain.At(4), nullptr);
    EXPECT_EQ(chain.At(-1), nullptr);
    // The two failed lookups leave the cursor at the last index that was found.
    EXPECT_EQ(chain.cursorIndex, 1);

    MakeArry(nodes[0].X, kArryDouble, {1, 2});
    nodes[2].Y.AssignFrom(nodes[0].X, kArryShare);
    // Same values as in node 0 but a separate block. Node 1 must stay unflagged, since sharing
    // decides and not equality, while node 2 is reached even though it shares through Y instead of
    // X.
    MakeArry(nodes[1].X, kArryDouble, {1, 2});
    EXPECT_TRUE(chain.FlagShared(0, true));
    EXPECT_EQ(nodes[0].flags, DSetList::kModified);
    EXPECT_EQ(nodes[1].flags, 0u);
    EXPECT_EQ(nodes[2].flags, DSetList::kModified);
    EXPECT_FALSE(chain.FlagShared(7, true));

    for (DSetList& n : nodes)
        n.SetFlag(false, DSetList::kModified);
    EXPECT_TRUE(chain.FlagArray(&nodes[1].X, true)); // not shared: that object
    EXPECT_EQ(nodes[1].flags, DSetList::kModified);
    // Here the array's address is the starting point; node 2 is flagged through the shared block.
    EXPECT_TRUE(chain.FlagArray(&nodes[0].X, true));
    EXPECT_EQ(nodes[2].flags, DSetList::kModified);
    Arry stranger;
    EXPECT_FALSE(chain.FlagArray(&stranger, false));
}

// --- Colours --------------------------------------------------------------------------

TEST(ColorTable, DefaultsReservedValueAndScaling) {
    ColorTable t;
    t.InitDefault();
    EXPECT_EQ(t.Get(0), 0x000000u);
    // Red is in the lowest byte: 0xFF is 255, 0xE0 is 224, and blue above them is 0.
    EXPECT_EQ(t.Get(4), 0x00E0FFu); // (255, 224, 0)
    EXPECT_EQ(t.Get(15), 0x8080FFu);
    // Reading past the last entry wraps round, 17 giving entry 1. Writing does not: SetRGB with 16
    // further down is ignored and leaves entry 0 black.
    EXPECT_EQ(t.Get(17), t.Get(1));
    EXPECT_EQ(t.Get(-1), kColorReserved);
    // Each channel is scaled and limited separately: 200*1.5 = 300 becomes 255, 100*1.5 gives 150.
    EXPECT_EQ(ScaleColor(ClampRGB(200, 100, 0), 1.5), ClampRGB(255, 150, 0));
    EXPECT_EQ(ScaleColor(ClampRGB(3, 3, 3), 0.5), ClampRGB(2, 2, 2)); // rounded up
    // The reserved value is a marker and no colour, so scaling must pass it through unchanged.
    EXPECT_EQ(ScaleColor(kColorReserved, 0.5), kColorReserved);
    EXPECT_EQ(ScaleColor(0xFF123456u, 1.0), 0xFF123456u);
    EXPECT_EQ(ClampRGB(-4, 300, 7), 0x07FF00u);
    ColorTable u = t;
    EXPECT_FALSE(u.Differs(t));
    u.SetRGB(16, 1, 1, 1); // ignored
    u.Set(-1, 5);
    EXPECT_FALSE(u.Differs(t));
    u.SetRGB(3, 0, 0, 254);
    EXPECT_TRUE(u.Differs(t));
}

} // namespace
