// Grid and list forms of data sets and resampling.
#include "core/datasets/dset_grid.h"

#include "core/datasets/dset.h"

#include "arry_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void MakeVec(Arry& a, const std::vector<double>& v, int32_t type = kArryDouble) {
    a.Construct1D(type, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        ArryDispatch(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            a.At1D<T>(int32_t(i)) = ArryConvert<T>(v[i]);
        });
}

struct Point {
    double x, y, z;
};

void MakeList(d2DSet& s, const std::vector<Point>& points, int32_t xyType = kArryDouble) {
    std::vector<double> x, y, z;
    for (const Point& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
        z.push_back(p.z);
    }
    MakeVec(s.X, x, xyType);
    MakeVec(s.Y, y, xyType);
    MakeVec(s.Z, z);
    s.noZ = 0;
}

TEST(ListToGrid, RegularGridInAnyOrder) {
    // z = 10 x + y over x in (1, 2), y in (5, 6, 7), given shuffled.
    d2DSet s;
    MakeList(s, {{2, 6, 26}, {1, 7, 17}, {1, 5, 15}, {2, 5, 25}, {1, 6, 16}, {2, 7, 27}},
             kArryInt32);
    ASSERT_EQ(s.ListToGrid(), nullptr);
    EXPECT_EQ(s.X.Type(), kArryInt32); // element types kept
    EXPECT_EQ(Values(s.X), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(s.Y), (std::vector<double>{5, 6, 7}));
    ASSERT_EQ(s.Z.NumDims(), 2);
    EXPECT_EQ(s.Z.DimSize(0), 2);
    EXPECT_EQ(s.Z.DimSize(1), 3);
    EXPECT_EQ(Values(s.Z), (std::vector<double>{15, 16, 17, 25, 26, 27}));
}

TEST(ListToGrid, HolesAndDuplicatePoints) {
    d2DSet s;
    // Without (2, 7): 5 points in 2 rows, not regular; the hole becomes NaN.
    MakeList(s, {{1, 5, 15}, {1, 6, 16}, {1, 7, 17}, {2, 5, 25}, {2, 6, 26}});
    ASSERT_EQ(s.ListToGrid(), nullptr);
    EXPECT_EQ(Values(s.X), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(s.Y), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(s.Z.Type(), kArryDouble);
    const auto z = Values(s.Z);
    ASSERT_EQ(z.size(), 6u);
    EXPECT_EQ(z[4], 26);
    EXPECT_TRUE(std::isnan(z[5]));

    // Two points at (1, 6): the earlier one's z stays.
    MakeList(s, {{1, 5, 15}, {1, 6, 16}, {1, 6, 99}, {2, 5, 25}, {2, 6, 26}});
    ASSERT_EQ(s.ListToGrid(), nullptr);
    EXPECT_EQ(Values(s.Y), (std::vector<double>{5, 6}));
    EXPECT_EQ(Values(s.Z), (std::vector<double>{15, 16, 25, 26}));
}

TEST(ListToGrid, IncreasingPointsFormOneRowAndWrongFormsAreRefused) {
    d2DSet s;
    MakeList(s, {{1, 1, 3}, {2, 2, 4}, {3, 3, 5}});
    ASSERT_EQ(s.ListToGrid(), nullptr);
    EXPECT_EQ(Values(s.X), (std::vector<double>{1}));
    EXPECT_EQ(Values(s.Y), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(s.Z.DimSize(0), 1);

    // Now a grid: not a list any more, and unchanged.
    EXPECT_STREQ(s.ListToGrid(), "Der Datensatz hat nicht die Form einer 3D Koordinatenliste!");
    EXPECT_EQ(Values(s.Y), (std::vector<double>{1, 2, 3}));
    d2DSet curve;
    MakeVec(curve.X, {1, 2});
    MakeVec(curve.Y, {3, 4});
    curve.noZ = 1;
    EXPECT_STREQ(curve.ListToGrid(), "Der Datensatz hat nicht die Form einer 3D Koordinatenliste!");
    EXPECT_STREQ(curve.GridToList(false), "Der Datensatz hat nicht die Form eines 3D-Rasters!");
}

// Scattered points, no two sharing an x or a y: their grid would hold n x n
// cells. Up to a million cells the grid is made; beyond that it may hold no more
// than 64 cells a point, and a larger one is refused with its size named and the
// list left as it was.
TEST(ListToGrid, ScatteredPointsBeyondTheirGridBoundStayAList) {
    const auto scattered = [](int32_t n) {
        std::vector<Point> points;
        for (int32_t i = 0; i < n; ++i)
            points.push_back({double((i * 7919) % n), double((i * 104729 + 3) % n) + 0.5, i * 1.0});
        return points;
    };
    d2DSet small;
    MakeList(small, scattered(1000));
    EXPECT_EQ(ListGridCells(small), 1000 * 1000);
    ASSERT_EQ(small.ListToGrid(), nullptr);
    EXPECT_EQ(small.Z.DimSize(0), 1000);
    EXPECT_EQ(small.Z.DimSize(1), 1000);

    d2DSet large;
    MakeList(large, scattered(1500));
    EXPECT_EQ(ListGridCells(large), 1500 * 1500);
    const std::vector<double> z = Values(large.Z);
    const char* error = large.ListToGrid();
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Ein Raster aus 1500 x 1500 Zellen wäre für 1500 Punkte zu groß. Die "
                        "Punkte bleiben eine Koordinatenliste.");
    EXPECT_EQ(large.Z.NumDims(), 1);
    EXPECT_EQ(Values(large.Z), z);
    EXPECT_EQ(large.X.Length(), 1500);

    // A regular grid is as large as its points, and a list with gaps a little larger.
    d2DSet regular;
    MakeList(regular, {{1, 5, 15}, {1, 6, 16}, {2, 5, 25}, {2, 6, 26}});
    EXPECT_EQ(ListGridCells(regular), 4);
    d2DSet gaps;
    MakeList(gaps, {{1, 5, 15}, {1, 6, 16}, {1, 7, 17}, {2, 5, 25}, {2, 6, 26}});
    EXPECT_EQ(ListGridCells(gaps), 6);
    EXPECT_FALSE(GridMuchLargerThanPoints(6, 5));
    EXPECT_TRUE(GridMuchLargerThanPoints(1500 * 1500, 1500));
    // No list, no grid.
    d2DSet none;
    MakeVec(none.X, {1, 2});
    EXPECT_EQ(ListGridCells(none), 0);
}

TEST(GridToList, BothOrders) {
    for (bool alongX : {false, true}) {
        d2DSet s;
        MakeVec(s.X, {1, 2}, kArryInt32);
        MakeVec(s.Y, {5, 6, 7});
        const int32_t sizes[2] = {2, 3};
        s.Z.ConstructN(kArryFloat, 2, sizes);
        const float zv[6] = {15, 16, 17, 25, 26, 27};
        std::memcpy(s.Z.Data(), zv, sizeof zv);
        ASSERT_EQ(s.GridToList(alongX), nullptr);
        EXPECT_EQ(s.X.Type(), kArryDouble);
        EXPECT_EQ(s.Z.Type(), kArryFloat);
        if (!alongX) {
            EXPECT_EQ(Values(s.X), (std::vector<double>{1, 1, 1, 2, 2, 2}));
            EXPECT_EQ(Values(s.Y), (std::vector<double>{5, 6, 7, 5, 6, 7}));
            EXPECT_EQ(Values(s.Z), (std::vector<double>{15, 16, 17, 25, 26, 27}));
        } else {
            EXPECT_EQ(Values(s.X), (std::vector<double>{1, 2, 1, 2, 1, 2}));
            EXPECT_EQ(Values(s.Y), (std::vector<double>{5, 5, 6, 6, 7, 7}));
            EXPECT_EQ(Values(s.Z), (std::vector<double>{15, 25, 16, 26, 17, 27}));
        }
        // And back: the same grid.
        ASSERT_EQ(s.ListToGrid(), nullptr);
        EXPECT_EQ(Values(s.X), (std::vector<double>{1, 2}));
        EXPECT_EQ(Values(s.Y), (std::vector<double>{5, 6, 7}));
        EXPECT_EQ(Values(s.Z), (std::vector<double>{15, 16, 17, 25, 26, 27}));
    }
}

TEST(ResampleSet, EquidistantKeyAndInterpolatedOthers) {
    Arry x, y;
    MakeVec(x, {3, 0, 1});
    MakeVec(y, {30, 0, 10});
    ResampleSet(&x, &y, nullptr, 0, 4, false); // sorted first
    EXPECT_EQ(Values(x), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(Values(y), (std::vector<double>{0, 10, 20, 30}));

    ResampleSet(&x, &y, nullptr, 3, 2, false);
    ResampleSet(&x, &y, nullptr, 2, 2, false); // absent z as key
    EXPECT_EQ(Values(x), (std::vector<double>{0, 1, 2, 3}));

    Arry ix, iy;
    MakeVec(ix, {0, 2, 4}, kArryInt32);
    MakeVec(iy, {2, 6, 10}, kArryInt32); // integer interpolation truncates each share
    ResampleSet(&ix, &iy, nullptr, 0, 5, true);
    EXPECT_EQ(ix.Type(), kArryDouble);
    EXPECT_EQ(iy.Type(), kArryInt32);
    EXPECT_EQ(Values(ix), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Values(iy), (std::vector<double>{2, 4, 6, 8, 10}));
}

} // namespace
