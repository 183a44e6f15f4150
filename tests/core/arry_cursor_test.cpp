// Cursors over arrays and raw memory, and the engine's two walks (level by level
// and flattened rows), which must visit the same rows.
#include "core/arrays/arry_cursor.h"

#include "core/arrays/arry_nditer.h"
#include "core/arrays/arry_walk.h"

#include "arry_test_util.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A 3-D int32 array whose element value is its position in the block.
void MakeCounting(Arry& a, std::initializer_list<int32_t> sizes) {
    // The last dimension is contiguous in memory: with sizes {3, 2} element (x, y) holds x * 2 +
    // y, so (2, 1) holds 5. The tests read the order of a walk from these numbers.
    a.ConstructN(kArryInt32, int32_t(sizes.size()), std::data(sizes));
    // The fill runs before a test narrows or slices the array, so the values remain block
    // positions whatever view is laid over them later.
    for (int32_t i = 0; i < a.BufferCount(); ++i)
        reinterpret_cast<int32_t*>(a.Data())[i] = i;
}

int32_t At(const char* p) {
    return *reinterpret_cast<const int32_t*>(p);
}

// Next() runs through axis 0 before it moves axis 1, and NextByAxis1() does the reverse. The
// cursor stands on the first element after Init(), hence the do-while loops, which read before
// they step.
TEST(Arr2DIter, WalksAxisZeroFirst) {
    Arry a;
    MakeCounting(a, {3, 2});
    Arr2DIter it;
    it.Init(&a);
    std::vector<int32_t> seen;
    do {
        seen.push_back(At(it.ptr));
    } while (it.Next());
    // (0,0), (1,0), (2,0), (0,1), (1,1), (2,1)
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 4, 1, 3, 5}));
    EXPECT_TRUE(it.end);
    char* rest = it.ptr;
    // Stepping a finished cursor fails again and leaves the pointer where it was.
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.ptr, rest);

    it.Rewind();
    seen.clear();
    do {
        seen.push_back(At(it.ptr));
    } while (it.NextByAxis1());
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    // After the walk by axis 1 the outer index rests on its last valid value, 2 of 0..2, while the
    // inner index equals its count of 2, one past the end.
    EXPECT_EQ(it.axis[0].index, 2);
    EXPECT_EQ(it.axis[1].index, 2);
}

TEST(Arr2DIter, OneDimensionalArrayIsOneRow) {
    Arry a;
    MakeCounting(a, {4});
    Arr2DIter it;
    it.Init(&a);
    // A count of 0 marks the missing second axis; it does not make the walk empty.
    EXPECT_EQ(it.axis[1].count, 0);
    // Counting starts at 1 because the cursor already stands on the first element before the first
    // Next().
    int32_t n = 1;
    while (it.Next())
        ++n;
    EXPECT_EQ(n, 4);
    Arr2DIter none;
    none.Init(nullptr);
    EXPECT_TRUE(none.end);
}

// A range is cropped to the axis but keeps at least one element. Over 10 elements start 12 is
// pulled back to 9, a count of 0 still yields the start element, and start 2 with step 3 ends at 8
// because 11 would lie outside.
TEST(Arr2DIter, CropRules) {
    struct Case {
        ArryRange range;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{12, 5, 1}, {9}},
        {{2, 0, 3}, {2}},
        {{2, 100, 3}, {2, 5, 8}},
        {{0, 4, 1}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Arry a;
        MakeCounting(a, {10});
        Arr2DIter it;
        it.Init(&a);
        it.Next(); // cropping returns to index 0 first
        it.SetAxisRange(c.range, 0);
        std::vector<int32_t> seen;
        do {
            seen.push_back(At(it.ptr));
        } while (it.Next());
        EXPECT_EQ(seen, c.expected) << c.range.start << "," << c.range.count << "," << c.range.step;
    }
}

// Seek(4, 2) lands on 4 * 3 + 2 = 14. A failed Seek is not undone: with (1, 3) axis 0 moves to 1
// before axis 1 rejects its index, so the position after a null result differs from the one
// before.
TEST(Arr2DIter, SeekAndSwap) {
    Arry a;
    MakeCounting(a, {5, 3});
    Arr2DIter it;
    it.Init(&a);
    EXPECT_EQ(At(it.Seek(4, 2)), 14);
    EXPECT_EQ(it.Seek(5, 0), nullptr);
    EXPECT_EQ(it.Seek(1, 3), nullptr); // axis 0 already moved
    EXPECT_EQ(it.axis[0].index, 1);

    Arr2DIter t;
    t.Init(&a);
    t.SwapAxes();
    std::vector<int32_t> seen;
    do {
        seen.push_back(At(t.ptr));
    } while (t.Next());
    EXPECT_EQ(seen.size(), 15u);
    // After the swap the first step follows the former axis 1, to the neighbour 1 and not to 3,
    // the next element along the former axis 0.
    EXPECT_EQ(seen[1], 1);
}

TEST(Arr2DIter, RawMemoryAndBitmaps) {
    char pixels[48] = {};
    Arr2DIter it;
    // 24 bits are 3 bytes per pixel, and the 5 * 3 = 15 bytes of a row are padded to a multiple of
    // 4, which gives 16.
    it.AttachDib(pixels, 5, 2, 24);
    EXPECT_EQ(it.axis[0].step, 3);
    EXPECT_EQ(it.axis[1].step, 16);
    it.InitRaw(nullptr, 1, 1, 1, 1);
    EXPECT_TRUE(it.end);
    // Supplying memory clears the end state that the null pointer had set, with the axes kept from
    // InitRaw.
    it.SetData(pixels);
    EXPECT_FALSE(it.end);
}

// The shape of the third array decides how x and y are paired. With one dimension both advance
// together, giving 4 points; with 3 × 2 elements x follows axis 0 and y axis 1, giving 6
// combinations with x changing fastest.
TEST(Arr2DIterXY, PointListAndGrid) {
    Arry x, y, list;
    MakeArry(x, kArryDouble, {10, 11, 12, 13});
    MakeArry(y, kArryDouble, {20, 21, 22, 23});
    MakeArry(list, kArryDouble, {0, 1, 2, 3});
    Arr2DIterXY it;
    it.Init(&x, &y, &list);
    std::vector<std::pair<double, double>> seen;
    do {
        seen.emplace_back(*reinterpret_cast<double*>(it.x.ptr),
                          *reinterpret_cast<double*>(it.y.ptr));
    } while (it.Next());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3], std::make_pair(13.0, 23.0));

    Arry gx, gy, grid;
    MakeArry(gx, kArryDouble, {0, 1, 2});
    MakeArry(gy, kArryDouble, {5, 6});
    const int32_t sizes[2] = {3, 2};
    grid.ConstructN(kArryDouble, 2, sizes);
    it.Init(&gx, &gy, &grid);
    seen.clear();
    do {
        ASSERT_TRUE(it.InRange());
        seen.emplace_back(*reinterpret_cast<double*>(it.x.ptr),
                          *reinterpret_cast<double*>(it.y.ptr));
    } while (it.Next());
    const std::vector<std::pair<double, double>> expected = {{0, 5}, {1, 5}, {2, 5},
                                                             {0, 6}, {1, 6}, {2, 6}};
    EXPECT_EQ(seen, expected);
}

// Next() may move the index to the count, here 3, where it returns false; further calls leave it
// there, and the pointer must not be read until Rewind().
TEST(Arr1DCursor, StepAndRewind) {
    Arry d;
    MakeArry(d, kArryDouble, {-1.7, 2.9, 1e10});
    Arr1DCursor c;
    c.Init(&d);
    EXPECT_EQ(*reinterpret_cast<const double*>(c.ptr), -1.7);
    ASSERT_TRUE(c.Next());
    ASSERT_TRUE(c.Next());
    EXPECT_EQ(*reinterpret_cast<const double*>(c.ptr), 1e10);
    EXPECT_FALSE(c.Next()); // past the last element
    EXPECT_FALSE(c.Next()); // and no further
    EXPECT_EQ(c.axis.index, 3);
    c.Rewind();
    EXPECT_EQ(c.axis.index, 0);
    EXPECT_EQ(c.ptr, d.Data());

    Arry b;
    b.Construct1D(kArryInt8, 1);
    b.Data()[0] = char(0xFF);

    PairCursor pair;
    pair.cursor[0].Init(&d);
    pair.cursor[1].Init(&b);
    EXPECT_TRUE(pair.InRange());
    // The pair stops as soon as one cursor runs out: the second array has a single element,
    // although the first still has two to come.
    EXPECT_FALSE(pair.Next());
    EXPECT_EQ(pair.Ptr(2), nullptr);
}

// Element (i, j, k) holds 6i + 2j + k. With j limited to 1 and 2 the walk starts at 2, steps i to
// reach 8, then j to reach 4, and turns to k = 1 only after four elements.
TEST(ArrNdCursor, OdometerWithDimensionZeroFastest) {
    Arry a;
    MakeCounting(a, {2, 3, 2});
    a.SubRangeN(1, 2, 1, 1); // dimension 1 viewed at 1, 2
    ArrNdCursor c;
    c.Init(&a);
    std::vector<int32_t> seen;
    do {
        seen.push_back(At(c.ptr));
    } while (c.Next());
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 8, 4, 10, 3, 9, 5, 11}));
}

// A level-by-level reference walk over the descriptors (an odometer over the real
// levels, the operand descending with the same indices on the levels it has):
// the rows the engine's flattened walk produces, without merging, must be its
// rows; a collapsed slice, a strided view and an operand repeating over the
// leading dimension are among the cases.
struct LevelWalk : ArryNdIter {
    // The current index on each real level outside the row, which Advance() needs to know where to
    // carry.
    int32_t index[Arry::kMaxDims] = {};
    bool started = false;

    // Enters element i of the current level, which must be a real one. The start and step of the
    // view count in elements of that level, so they are applied before the stride, in 64 bits.
    void Descend(uint32_t i) {
        const ArryDim& d = dims[current];
        level[current + 1] = level[current] + (uint64_t(i) * d.step + d.start) * d.stride;
        ++current;
        // Collapsed descriptors have one fixed position, so their offsets are added at once and
        // current stops at the next real level.
        while (current < numDesc && dims[current].IsFixed()) {
            level[current + 1] = level[current] + dims[current].FixedOffset();
            ++current;
        }
    }
    // Undoes one Descend(), stepping back over the collapsed descriptors it passed. The addresses
    // in level need no reset because the next Descend() writes them anew.
    void Ascend() {
        if (current <= firstReal) return;
        --current;
        while (current > firstReal && dims[current].IsFixed())
            --current;
    }
    // Moves both walks to the next row and returns false after the last. The innermost real level
    // is left to the caller. The operand takes part only from level lead on: for {3, 4, 5} against
    // {4, 5} lead is 1, so its 4 rows are visited three times. It must not have more real levels
    // than the target.
    bool Advance(LevelWalk& operand) {
        const int32_t inner = realLevels - 1;
        const int32_t lead = realLevels - operand.realLevels;
        const auto enter = [&](int32_t j, int32_t i) {
            index[j] = i;
            Descend(uint32_t(i));
            if (j >= lead) operand.Descend(uint32_t(i));
        };
        // The first call enters index 0 on the outer levels without stepping. With a single real
        // level nothing is entered, and the call after it returns false, so there is exactly one
        // row.
        if (!started) {
            started = true;
            for (int32_t j = 0; j < inner; ++j)
                enter(j, 0);
            return realLevels > 0;
        }
        // Carries like an odometer: levels that are used up are left from the inside out, the
        // first with room goes up by one, and those below restart at 0. With outer counts 3 and 4,
        // (0, 3) is followed by (1, 0).
        for (int32_t j = inner - 1; j >= 0; --j) {
            Ascend();
            if (j >= lead) operand.Ascend();
            // The count may be read only after Ascend(), when current refers to level j again.
            if (index[j] + 1 < int32_t(dims[current].count)) {
                enter(j, index[j] + 1);
                for (int32_t deeper = j + 1; deeper < inner; ++deeper)
                    enter(deeper, 0);
                return true;
            }
        }
        return false;
    }
    const char* RowStart() const {
        const ArryDim& d = dims[current];
        const char* address = level[current] + uint64_t(d.start) * d.stride;
        // Descend() never enters the row level, so collapsed descriptors behind it have not been
        // added yet; leaving them out would shift the whole row.
        for (int32_t k = current + 1; k < numDesc; ++k)
            if (dims[k].IsFixed()) address += dims[k].FixedOffset();
        return address;
    }
};

// Lists one address pair per element and not per row, so the lists stay comparable even where the
// engine merges adjacent rows into a longer one.
std::vector<std::pair<const char*, const char*>> LevelRows(const Arry& t, const Arry& o) {
    std::vector<std::pair<const char*, const char*>> rows;
    LevelWalk ti, oi;
    ti.Init(t);
    oi.Init(o);
    // 0 means that the shapes agree, counted from the last dimension; Advance() relies on that
    // when it uses the target's indices for the operand.
    EXPECT_EQ(ti.TrailingMatch(oi), 0);
    while (ti.Advance(oi)) {
        const ArryDim& td = ti.dims[ti.current];
        const char* tp = ti.RowStart();
        const char* op = oi.RowStart();
        for (int32_t i = 0; i < int32_t(td.count); ++i)
            rows.emplace_back(tp + i * td.ByteStep(), op + i * oi.dims[oi.current].ByteStep());
    }
    return rows;
}

std::vector<std::pair<const char*, const char*>> FlatRows(const Arry& t, const Arry& o) {
    std::vector<std::pair<const char*, const char*>> rows;
    // The callback gets both steps in bytes, so they are added to the char pointers without
    // scaling by the element size.
    ArryWalkPair(ArryStrided(t), ArryStrided(o),
                 [&](char* tp, int64_t ts, const char* op, int64_t os, int32_t n) {
                     for (int32_t i = 0; i < n; ++i)
                         rows.emplace_back(tp + i * ts, op + i * os);
                 });
    return rows;
}

TEST(ArryNdIter, LevelWalkAndRowWalkAgree) {
    Arry t, o;
    MakeCounting(t, {3, 4, 5});
    MakeCounting(o, {4, 5});
    EXPECT_EQ(LevelRows(t, o), FlatRows(t, o));

    Arry slice, sliceOperand;
    MakeCounting(slice, {3, 4, 5, 2});
    slice.FixDim(1, 1);
    slice.FixDim(0, 2); // collapsed descriptors inside and at the end
    slice.SubRangeN(1, 2, 2, 0);
    MakeCounting(sliceOperand, {2, 2, 4});
    sliceOperand.FixDim(1, 0); // leading collapsed descriptor
    ASSERT_EQ(sliceOperand.NumDims(), 2);
    sliceOperand.SubRangeN(0, 2, 1, 1);
    // The small operand has only the trailing dimension of 5, so its one row repeats for every
    // index the slice has in front.
    Arry small;
    MakeCounting(small, {5});
    EXPECT_EQ(LevelRows(slice, small), FlatRows(slice, small));
    Arry target;
    MakeCounting(target, {2, 2});
    EXPECT_EQ(LevelRows(target, sliceOperand), FlatRows(target, sliceOperand));

    ArryNdIter ti, oi;
    Arry mismatch;
    MakeCounting(mismatch, {3});
    ti.Init(t);
    oi.Init(mismatch);
    // The last sizes, 5 and 3, differ, so the result is not 0.
    EXPECT_EQ(ti.TrailingMatch(oi), 3);
    // The engine's shape check gives the same value, and the operand's dimension
    // count when the operand has more dimensions.
    EXPECT_EQ(ArryTrailingMismatch(t, mismatch), 3);
    EXPECT_EQ(ArryTrailingMismatch(o, t), 3);
    EXPECT_EQ(ArryTrailingMismatch(t, o), 0);
}

} // namespace
