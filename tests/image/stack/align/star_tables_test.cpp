/*
 * Tests the array interface to star search and matching. Synthetic fields become RGB images,
 * FitStarProfiles turns an image into a table with one row per star, and MatchStarTables turns two
 * tables into a 23-value transformation from the first table's positions to the second's. Some
 * tests skip the search and build tables directly from known points, which allows much tighter
 * tolerances. The last test runs the whole chain and compares the transformation with the known
 * motion at the image corners. Failures show as a return value of -1, while a search that finds no
 * star returns 0.
 */
#include "image/stack/align/star_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "core/arrays/arry.h"
#include "core/arrays/arry_dim.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/geometry/trans.h"
#include "support/image/stack/star_field.h"

namespace {

// The field as an image of 16-bit RGB pixels (format word 1), the colours in
// the given proportions.
Arry ImageOf(const StarField& field, double noise, double red = 1, double green = 1,
             double blue = 1, uint32_t seed = 7) {
    const std::vector<uint16_t> pixels = field.Pixels(noise, seed);
    Arry image;
    const int32_t sizes[2] = {field.width, field.height};
    image.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < field.height; ++y)
        for (int32_t x = 0; x < field.width; ++x) {
            const double v = pixels[size_t(y) * size_t(field.width) + size_t(x)];
            // The conversion drops the fraction: 501 at a proportion of 0.5 becomes 250.
            // Background and noise are scaled along with the stars, so the noise is the same
            // pattern in all three colours.
            const dRGB16 px = MakeRGB16(uint16_t(v * red), uint16_t(v * green), uint16_t(v * blue));
            // The array is declared as doubles but its elements carry pixels, so the bytes are
            // copied in rather than assigned as a number.
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return image;
}

// A table of stars at the given positions with a falling brightness.
Arry TableOf(const std::vector<std::pair<double, double>>& points) {
    Arry table;
    DimSpec dims;
    dims.Set2(int32_t(points.size()), kStarTableColumns);
    table.ConstructDims(kArryDouble, dims);
    for (int32_t i = 0; i < int32_t(points.size()); ++i) {
        // Elements are cleared first, so that the columns not set below hold zero rather than
        // whatever the new array contained.
        for (int32_t c = 0; c < kStarTableColumns; ++c)
            *static_cast<double*>(table.Array2DElementPtr(i, c)) = 0.0;
        *static_cast<double*>(table.Array2DElementPtr(i, 0)) = points[size_t(i)].first;
        *static_cast<double*>(table.Array2DElementPtr(i, 1)) = points[size_t(i)].second;
        // Each channel takes five columns after the two of the position, so the amplitudes sit in
        // columns 2, 7 and 12. Row 3 gets 49700 in all of them; the distinct values give the stars
        // a clear order of brightness.
        for (int32_t ch = 0; ch < 3; ++ch)
            *static_cast<double*>(table.Array2DElementPtr(i, 2 + 5 * ch)) = 50000.0 - 100.0 * i;
    }
    return table;
}

std::vector<std::pair<double, double>> RandomPointsStarTables(int32_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-400.0, 400.0);
    std::vector<std::pair<double, double>> points;
    for (int32_t i = 0; i < n; ++i)
        points.emplace_back(u(random), u(random));
    return points;
}

TEST(StarTables, FindsStarsIntoSeventeenColumnsWithEveryChannel) {
    StarField field(240, 180);
    field.Add({150.3, 40.6, 20000.0});
    field.Add({60.2, 120.7, 12000.0});
    field.Add({200.5, 150.4, 8000.0});
    // Red is half as bright as green and blue.
    const Arry image = ImageOf(field, 10.0, 0.5, 1.0, 1.0);
    StarTableRequest request;
    request.values[0] = 0; // all three channels
    Arry table;
    ASSERT_EQ(FitStarProfiles(table, image, request, StarDetectParams(), 1), 3);
    ASSERT_EQ(table.NumDims(), 2);
    EXPECT_EQ(table.DimSize(0), 3);
    EXPECT_EQ(table.DimSize(1), kStarTableColumns);
    // Every star, in image pixels, with an amplitude in each channel.
    for (const TrueStar& s : field.stars) {
        bool found = false;
        // The order of the rows is not assumed: each true star is looked for in the whole table,
        // and rows more than 0.1 px away are passed over.
        for (int32_t row = 0; row < 3; ++row) {
            if (std::hypot(table.Array2DElement(row, 0) - s.x, table.Array2DElement(row, 1) - s.y) >
                0.1)
                continue;
            found = true;
            const double red = table.Array2DElement(row, 2);
            const double green = table.Array2DElement(row, 7);
            const double blue = table.Array2DElement(row, 12);
            // The tolerance is 3 percent of the full amplitude for red as well, so the star of
            // 20000 may give 10000 plus or minus 600.
            EXPECT_NEAR(red, 0.5 * s.amplitude, 0.03 * s.amplitude);
            EXPECT_NEAR(green, s.amplitude, 0.03 * s.amplitude);
            EXPECT_NEAR(blue, s.amplitude, 0.03 * s.amplitude);
            EXPECT_GT(table.Array2DElement(row, 8), 1.0) << "green FWHM";
        }
        EXPECT_TRUE(found) << s.x << ", " << s.y;
    }

    // Centred positions with y from the top.
    request.values[1] = 3;
    Arry centred;
    ASSERT_EQ(FitStarProfiles(centred, image, request, StarDetectParams(), 1), 3);
    // Rows are compared by index, so both searches must list the stars in the same order; only the
    // coordinates may differ.
    for (int32_t row = 0; row < 3; ++row) {
        EXPECT_NEAR(centred.Array2DElement(row, 0), table.Array2DElement(row, 0) - 120, 1e-9);
        // y is first flipped within the 180 rows and then centred: 40.6 becomes 179 - 40.6 = 138.4
        // and then 48.4. x only loses half the width, 120.
        EXPECT_NEAR(centred.Array2DElement(row, 1), 179 - table.Array2DElement(row, 1) - 90, 1e-9);
    }
}

TEST(StarTables, EmptyFieldsAndOtherShapesGiveNothing) {
    StarField field(100, 80);
    const Arry image = ImageOf(field, 10.0);
    Arry table;
    EXPECT_EQ(FitStarProfiles(table, image, StarTableRequest(), StarDetectParams(), 1), 0);
    // Arrays cannot be empty: one row of not-a-numbers, which holds no star.
    ASSERT_EQ(table.NumDims(), 2);
    EXPECT_EQ(table.DimSize(0), 1);
    EXPECT_TRUE(std::isnan(table.Array2DElement(0, 0)));
    StarList none;
    // The placeholder row must not become a star when the table is read back.
    EXPECT_EQ(StarListFromArray(none, table, 0), 0);
    EXPECT_EQ(none.Count(), 0);
    Arry line;
    line.Construct1D(kArryDouble, 10);
    // A one-dimensional array is no image and gives -1, unlike the valid but empty field above,
    // which gives 0.
    EXPECT_EQ(FitStarProfiles(table, line, StarTableRequest(), StarDetectParams(), 1), -1);

    // A table of 16 columns holds no stars, and two of them do not match.
    Arry narrow;
    DimSpec dims;
    dims.Set2(20, 16);
    narrow.ConstructDims(kArryDouble, dims);
    StarList list;
    EXPECT_EQ(StarListFromArray(list, narrow, 0), 0);
    Arry result;
    EXPECT_EQ(MatchStarTables(result, narrow, narrow, 0, 1, 5), -1);
}

TEST(StarTables, IdenticalTablesMatchByTheIdentity) {
    const Arry table = TableOf(RandomPointsStarTables(30, 3));
    Arry result;
    ASSERT_EQ(MatchStarTables(result, table, table, 0, 1, 5), 0);
    ASSERT_EQ(result.NumDims(), 1);
    // Value 0 is the order, 1 to 8 are the cx coefficients and 9 to 16 the cy ones. The identity
    // therefore has a one at 2, which is cx[1], and at 11, which is cy[2].
    ASSERT_EQ(result.Length(), 23);
    EXPECT_EQ(result.At1D<double>(0), 1);
    EXPECT_NEAR(result.At1D<double>(1), 0.0, 1e-9);
    EXPECT_NEAR(result.At1D<double>(2), 1.0, 1e-9);
    EXPECT_NEAR(result.At1D<double>(3), 0.0, 1e-9);
    EXPECT_NEAR(result.At1D<double>(9), 0.0, 1e-9);
    EXPECT_NEAR(result.At1D<double>(11), 1.0, 1e-9);
    EXPECT_NEAR(result.At1D<double>(20), 0.0, 1e-9) << "sig";
    EXPECT_EQ(result.At1D<double>(21), 30) << "the master's stars";
}

// The pairs of a table moved by a known similarity: the transformation found
// maps the master's positions onto the image's.
TEST(StarTables, ShiftedAndTurnedTablesGiveTheirTransformation) {
    const auto points = RandomPointsStarTables(40, 11);
    const double u = 3.0 * M_PI / 180.0, s = 1.01;
    TRANS truth;
    truth.order = 1;
    truth.SetLinear(12.25, -7.5, 1.0, 0.0);
    // These replace the linear part that SetLinear made and leave its shift alone. For 3 degrees
    // and a scale of 1.01, cx[1] and cy[2] are 0.98874, cx[2] is -0.05182 and cy[1] is 0.05182.
    truth.cx[1] = truth.cy[2] = std::cos(u) / s;
    truth.cx[2] = -std::sin(u) / s;
    truth.cy[1] = std::sin(u) / s;
    std::vector<std::pair<double, double>> moved;
    for (auto [x, y] : points) {
        // Apply changes its arguments in place; x and y are copies, so points keeps the master's
        // positions for the table below.
        truth.Apply(x, y, 1);
        moved.emplace_back(x, y);
    }
    Arry result;
    // Both tables keep the order of points, so a star and its moved partner have the same
    // brightness.
    ASSERT_EQ(MatchStarTables(result, TableOf(points), TableOf(moved), 0, 1, 5), 0);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(result.At1D<double>(1 + k), truth.cx[k], 1e-6) << k;
        EXPECT_NEAR(result.At1D<double>(9 + k), truth.cy[k], 1e-6) << k;
    }
    // Up to ten of the 40 pairs may be missing without failing the test; the coefficients are held
    // to 1e-6 all the same.
    EXPECT_GE(result.At1D<double>(17), 30) << "pairs used";
}

} // namespace

namespace {

// Twenty frames of one star field, each turned by up to 5 degrees, scaled by
// 1.01, shifted and with its own noise: stars found and matched through the
// tables give transformations within 0.05 px of the truth at every corner.
TEST(StarTables, TwentyTurnedAndScaledFramesAlignWithinFiveHundredthsOfAPixel) {
    constexpr int32_t kW = 320, kH = 240;
    StarField master(kW, kH);
    master.AddRandom(45, 2026, 4000.0, 30000.0, 18.0, 40);
    // Stops here if the field did not take all 45 stars, since the later counts would then mean
    // less.
    ASSERT_EQ(master.stars.size(), 45u);
    StarTableRequest request;
    request.values[0] = 2;
    request.values[2] = 200;
    request.values[5] = 10; // sigma
    request.values[9] = 2;  // stars two FWHM apart are both kept
    Arry masterTable;
    ASSERT_GE(FitStarProfiles(masterTable, ImageOf(master, 6.0), request, StarDetectParams(), 1),
              12);
    std::mt19937 random(51);
    std::uniform_real_distribution<double> angle(-5.0, 5.0), shift(-6.0, 6.0);
    double worst = 0.0;
    for (int32_t frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        const double u = angle(random) * M_PI / 180.0, s = 1.01;
        // About the image centre, then shifted.
        const double cxc = kW / 2.0, cyc = kH / 2.0, dx = shift(random), dy = shift(random);
        // The one mapping both moves the stars and gives the true corner positions, so the two
        // cannot drift apart. px and py are taken before x is overwritten, because the new y needs
        // both.
        const auto map = [&](double& x, double& y) {
            const double px = x - cxc, py = y - cyc;
            x = cxc + dx + (std::cos(u) * px - std::sin(u) * py) / s;
            y = cyc + dy + (std::sin(u) * px + std::cos(u) * py) / s;
        };
        StarField image(kW, kH);
        for (TrueStar star : master.stars) {
            map(star.x, star.y);
            if (star.x > 10 && star.y > 10 && star.x < kW - 10 && star.y < kH - 10) image.Add(star);
        }
        Arry imageTable, result;
        // The noise seed changes with the frame and differs from the master's 7, so no two images
        // share their noise.
        ASSERT_GT(FitStarProfiles(imageTable, ImageOf(image, 6.0, 1, 1, 1, uint32_t(100 + frame)),
                                  request, StarDetectParams(), 1),
                  10);
        ASSERT_EQ(MatchStarTables(result, masterTable, imageTable, 0, 1, 5), 0);
        TRANS t;
        // Rebuilds a transformation from the result array so that it can be applied to points; the
        // order has to come along, as Apply takes it as an argument.
        t.order = int32_t(result.At1D<double>(0));
        for (int32_t k = 0; k < 8; ++k) {
            t.cx[k] = result.At1D<double>(1 + k);
            t.cy[k] = result.At1D<double>(9 + k);
        }
        const double corners[4][2] = {{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}};
        for (const auto& c : corners) {
            // The corners are used as plain pixel positions, because this request leaves the
            // tables in image pixels and the transformation was fitted to those.
            double x = c[0], y = c[1], tx = c[0], ty = c[1];
            t.Apply(x, y, t.order);
            map(tx, ty);
            // Keeps the largest error over all 80 corners, four in each of 20 frames, so one bad
            // frame is enough to fail.
            worst = std::max(worst, std::hypot(x - tx, y - ty));
        }
    }
    EXPECT_LT(worst, 0.05);
    RecordProperty("worst_corner_px", std::to_string(worst));
}

} // namespace
