// The rectangular running mean and median filters, MakeFilterKernel and
// ArryConvolve.
#include "core/arrays/arry_filter.h"

#include "arry_test_util.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// A cols × rows double matrix (dimension 0 = cols: the filters' width axis).
void MakeMatrix(Arry& a, int32_t cols, int32_t rows, const std::vector<double>& values) {
    // The values are listed column by column, with (x, y) at x * rows + y: for 3 columns and 2
    // rows the third value belongs to (1, 0). There must be exactly cols * rows of them, since the
    // copy goes by the length of the vector.
    const int32_t sizes[2] = {cols, rows};
    a.ConstructN(kArryDouble, 2, sizes);
    std::memcpy(a.Data(), values.data(), values.size() * sizeof(double));
}

// The value at (x, y) of a matrix made by MakeMatrix.
double& Cell(Arry& a, int32_t x, int32_t y) {
    return *static_cast<double*>(a.Array2DElementPtr(x, y));
}

// Reference: every window gathered from scratch with replicated edges.
template <class T>
std::vector<T> Reference(const std::vector<T>& in, int32_t cols, int32_t rows, int32_t w, int32_t h,
                         bool median, int32_t central, int32_t even, int32_t rounding) {
    // The sides are clamped before the offsets are taken from them, so a 9 × 9 window on 4 × 3
    // data is placed as a 4 × 3 one.
    w = std::min(w, cols);
    h = std::min(h, rows);
    // An odd side is centred, an even one reaches further right: width 4 covers one column to the
    // left and two to the right.
    const int32_t left = w - 1 - w / 2;
    // For even heights the two filters differ: height 4 puts two rows above the centre for the
    // median but one for the mean. Odd heights give the same result in both branches.
    const int32_t above = median ? h / 2 : h - 1 - h / 2;
    std::vector<T> out(in.size());
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < cols; ++x) {
            std::vector<double> win;
            // Clamping each coordinate repeats the edge values, so every window holds w * h
            // values, also at the corners.
            for (int32_t r = y - above; r < y - above + h; ++r)
                for (int32_t c = x - left; c < x - left + w; ++c)
                    win.push_back(double(in[size_t(std::clamp(c, 0, cols - 1)) * size_t(rows) +
                                            size_t(std::clamp(r, 0, rows - 1))]));
            const int32_t n = int32_t(win.size());
            double v;
            if (median) {
                // With a plain a < b a NaN would seem equal to every number, which breaks the
                // ordering std::sort requires; here NaNs are equal to each other and greater than
                // all numbers.
                std::sort(win.begin(), win.end(), [](double a, double b) {
                    return a < b || (!std::isnan(a) && std::isnan(b)); // NaN last
                });
                if (central > 1) {
                    // Averages the m middle ranks, with m at most n - 1. For the values 1 to 9 and
                    // central 20, m is 8 and the ranks start at (9 - 8) / 2 = 0, so the largest
                    // value drops out and the mean is 4.5.
                    const int32_t m = std::min(central, n - 1);
                    double s = 0;
                    for (int32_t k = 0; k < m; ++k)
                        s += win[size_t((n - m) / 2 + k)];
                    v = s / m;
                } else {
                    // An even count has two middle values: for n = 4 rank 1 is taken when even is
                    // 0 or less, otherwise rank 2. An odd count has one, and even has no effect.
                    v = win[size_t(n % 2 == 0 && even <= 0 ? n / 2 - 1 : n / 2)];
                }
            } else {
                double s = 0;
                for (double d : win)
                    s += d;
                v = s / n;
                if (rounding < 0) v = std::floor(v);
                if (rounding > 0) v = std::ceil(v);
            }
            // For integer pixels this conversion cuts the fraction, so with rounding 0 a mean of
            // 2.2 becomes 2, the same as rounding down.
            out[size_t(x) * size_t(rows) + size_t(y)] = T(v);
        }
    }
    return out;
}

// Two channels of 16-bit pixels in a cols × rows int32 array (x-major, as
// MakeMatrix): offset 0 reads the low halves, offset 1 the high halves.
void MakePixels16(Arry& a, int32_t cols, int32_t rows, const std::vector<uint16_t>& low,
                  const std::vector<uint16_t>& high) {
    const int32_t sizes[2] = {cols, rows};
    a.ConstructN(kArryInt32, 2, sizes);
    auto* p = reinterpret_cast<uint32_t*>(a.Data());
    // The high half is widened before the shift, since a uint16_t would be promoted to int, where
    // 0xBEEF shifted by 16 does not fit. Both vectors must have the same length.
    for (size_t i = 0; i < low.size(); ++i)
        p[i] = uint32_t(low[i]) | uint32_t(high[i]) << 16;
}

// One half of every element of an array made by MakePixels16.
std::vector<uint16_t> Halves(const Arry& a, bool high) {
    const auto* p = reinterpret_cast<const uint32_t*>(a.Data());
    std::vector<uint16_t> out(size_t(a.Count()));
    // The halves come out in memory order, which is the x-major order Reference() returns, so the
    // two can be compared directly.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint16_t(high ? p[i] >> 16 : p[i] & 0xFFFF);
    return out;
}

// Data stored x-major (x * rows + y), as a two-axis raw cursor over it walks.
template <class T> Arr2DIter RawCursor(std::vector<T>& data, int32_t cols, int32_t rows) {
    // The cursor points into the vector and owns nothing: the vector must outlive it and must not
    // be resized meanwhile. Steps are in bytes, a whole column of rows elements along axis 0 and
    // one element along axis 1.
    Arr2DIter it;
    it.InitRaw(reinterpret_cast<char*>(data.data()), cols, rows, int64_t(rows * sizeof(T)),
               int64_t(sizeof(T)));
    return it;
}

struct WindowCase {
    int32_t cols, rows, w, h;
};
// The cases include even sides, a window one column wide, one larger than the data in both
// directions, and data of a single row.
const WindowCase kWindows[] = {
    {7, 5, 3, 3}, {9, 6, 4, 2},  {5, 8, 1, 5}, {6, 6, 5, 4},
    {4, 3, 9, 9}, {11, 1, 4, 3}, {8, 7, 2, 6},
};

// Each filter works in place, so each run gets a fresh copy of the input; a reused one would be
// filtered twice and no longer match the reference.
TEST(RunningFilters, MatchWindowsGatheredFromScratchForEveryPixelType) {
    std::mt19937 rng(7);
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(testing::Message()
                     << c.cols << "x" << c.rows << " window " << c.w << "x" << c.h);
        const size_t n = size_t(c.cols) * size_t(c.rows);
        std::vector<uint16_t> d16(n);
        std::vector<uint32_t> d32(n);
        std::vector<double> dd(n);
        for (size_t i = 0; i < n; ++i) {
            d16[i] = uint16_t(rng() % 50); // few distinct values: many ties
            // Values up to nearly 4 * 10^9 make the sum of a few pixels exceed 32 bits, so the
            // mean must be accumulated in a wider type.
            d32[i] = uint32_t(rng() % 4000000000u);
            // Multiples of 1/8 are exact in a double, and so are the reference's sums of them,
            // which lets the medians be compared with ==.
            dd[i] = double(int32_t(rng() % 2001) - 1000) / 8;
        }
        // central 0 asks for the median itself, 3 for the mean of the three middle ranks; even
        // matters only for windows with an even number of values.
        for (int32_t central : {0, 3}) {
            for (int32_t even : {0, 1}) {
                // The 16-bit median takes square windows of a radius; the other
                // channel in the high halves stays untouched.
                const int32_t r = std::max(c.w / 2, 1), side = 2 * r + 1;
                Arry a;
                MakePixels16(a, c.cols, c.rows, d16, std::vector<uint16_t>(n, 0xBEEF));
                RunningMedianFilter16 f(r, a, 0);
                ASSERT_TRUE(f.Run(central, even));
                // The reference gets the square side and not the w and h of the case: w = 4 gives
                // radius 2 and a 5 × 5 window, and w = 1 is raised to radius 1.
                EXPECT_EQ(Halves(a, false),
                          Reference(d16, c.cols, c.rows, side, side, true, central, even, 0));
                EXPECT_EQ(Halves(a, true), std::vector<uint16_t>(n, 0xBEEF));
                auto b = d32;
                RunningMedianFilter32 g(c.w, c.h, RawCursor(b, c.cols, c.rows), 0);
                ASSERT_TRUE(g.Run(central, even));
                EXPECT_EQ(b, Reference(d32, c.cols, c.rows, c.w, c.h, true, central, even, 0));
                Arry m;
                MakeMatrix(m, c.cols, c.rows, dd);
                RunningMedianFilter h(c.w, c.h, m, 0);
                ASSERT_TRUE(h.Run(central, even));
                // Median results are input values or means of three of them, so equality is
                // required here, while the double mean below gets a tolerance.
                EXPECT_EQ(Values(m),
                          Reference(dd, c.cols, c.rows, c.w, c.h, true, central, even, 0));
            }
        }
        for (int32_t rounding : {-1, 0, 1}) {
            auto b = d32;
            RunningMeanFilter32 g(c.w, c.h, RawCursor(b, c.cols, c.rows), 0);
            ASSERT_TRUE(g.Run(rounding));
            EXPECT_EQ(b, Reference(d32, c.cols, c.rows, c.w, c.h, false, 0, 0, rounding));
        }
        Arry m;
        MakeMatrix(m, c.cols, c.rows, dd);
        RunningMeanFilter h(c.w, c.h, m, 0);
        ASSERT_TRUE(h.Run(0));
        const auto want = Reference(dd, c.cols, c.rows, c.w, c.h, false, 0, 0, 0);
        const auto got = Values(m);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9);
    }
}

// The sides are clamped on construction, as Width() and Height() show before Run() is called. On
// the single row the edge values count twice: (1 + 1 + 2) / 3 = 4/3 and (2 + 3 + 3) / 3 = 8/3.
TEST(RunningFilters, SingleRowAndClampedWindows) {
    Arry a;
    MakeMatrix(a, 3, 1, {1, 2, 3});
    RunningMeanFilter mean(3, 3, a, 0);
    EXPECT_EQ(mean.Width(), 3);
    EXPECT_EQ(mean.Height(), 1);
    ASSERT_TRUE(mean.Run(0));
    const auto v = Values(a);
    EXPECT_NEAR(v[0], 4.0 / 3, 1e-15);
    EXPECT_NEAR(v[1], 2, 1e-15);
    EXPECT_NEAR(v[2], 8.0 / 3, 1e-15);

    MakeMatrix(a, 4, 1, {5, 1, 9, 2});
    RunningMedianFilter median(3, 1, a, 0);
    ASSERT_TRUE(median.Run(0, 0));
    // The windows are (5, 5, 1), (5, 1, 9), (1, 9, 2) and (9, 2, 2), with the medians 5, 5, 2 and
    // 2.
    EXPECT_EQ(Values(a), (std::vector<double>{5, 5, 2, 2}));

    // Windows of fewer than 3 elements leave the data alone.
    MakeMatrix(a, 4, 1, {5, 1, 9, 2});
    RunningMedianFilter two(2, 1, a, 0);
    EXPECT_FALSE(two.Run(0, 0));
    // The limit applies to the clamped window: 2 × 5 on a single row shrinks to 2 × 1, which is
    // too small although 10 elements were requested.
    RunningMeanFilter twoMean(2, 5, a, 0);
    EXPECT_FALSE(twoMean.Run(0));
    EXPECT_EQ(Values(a), (std::vector<double>{5, 1, 9, 2}));

    // A one-dimensional array has no second axis.
    MakeArry(a, kArryDouble, {1, 2, 3, 4, 5});
    RunningMeanFilter oneD(3, 3, a, 0);
    EXPECT_FALSE(oneD.Run(0));
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4, 5}));
    // The double filters take double arrays only.
    MakeArry(a, kArryInt32, {1, 2, 3});
    RunningMedianFilter ints(3, 3, a, 0);
    EXPECT_FALSE(ints.Run(0, 0));
}

TEST(RunningFilters, CentralMeanOfTheMedian) {
    std::vector<double> v{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The window at the centre holds 1 to 9. central 3 averages 4, 5 and 6; 20 is cut to 8 ranks,
    // which leaves out the 9 and gives 4.5; 0 gives the median.
    for (auto [central, want] : {std::pair{3, 5.0}, std::pair{20, 4.5}, std::pair{0, 5.0}}) {
        Arry a;
        MakeMatrix(a, 3, 3, v);
        RunningMedianFilter f(3, 3, a, 0);
        ASSERT_TRUE(f.Run(central, 0));
        EXPECT_DOUBLE_EQ(Cell(a, 1, 1), want) << "central " << central;
    }
}

TEST(RunningFilters, MeanRoundingOf16BitPixels) {
    // The five values add up to 11, a mean of 2.2: a positive rounding goes up to 3, a negative
    // one down to 2, and 0 gives 2 as well.
    for (auto [rounding, want] : {std::pair{1, 3}, std::pair{-1, 2}, std::pair{0, 2}}) {
        // A 1 × 5 int32 array read as 16-bit pixels: offset 0 is the low half of each
        // element, the high half (7) is another channel and stays untouched.
        const int32_t values[5] = {2, 2, 2, 2, 3};
        Arry a;
        const int32_t sizes[2] = {1, 5};
        a.ConstructN(kArryInt32, 2, sizes);
        int32_t* p = reinterpret_cast<int32_t*>(a.Data());
        for (int32_t i = 0; i < 5; ++i)
            p[i] = values[i] | (7 << 16);
        RunningMeanFilter16 f(2, a, 0); // 5 × 5, clamped to 1 × 5: mean 2.2 at the centre
        ASSERT_TRUE(f.Run(rounding));
        // The low half is the filtered channel; the high half is checked separately so that a
        // write of the full 32 bits would be noticed.
        EXPECT_EQ(p[2] & 0xFFFF, want) << "rounding " << rounding;
        EXPECT_EQ(p[2] >> 16, 7);
    }
}

TEST(RunningFilters, InterleavedChannelByElementOffset) {
    // Two channels interleaved in one row; offset 1 filters only the second (the
    // 3 × 3 window is clamped to the row: 3 × 1).
    Arry a;
    MakePixels16(a, 5, 1, {10, 10, 10, 10, 10}, {1, 9, 2, 8, 3});
    RunningMedianFilter16 f(1, a, 1);
    ASSERT_TRUE(f.Run(0, 0));
    EXPECT_EQ(Halves(a, false), (std::vector<uint16_t>{10, 10, 10, 10, 10}));
    // The windows over the second channel are (1, 1, 9), (1, 9, 2), (9, 2, 8), (2, 8, 3) and (8,
    // 3, 3). A filter stepping by 16 bits would mix in the tens of the other channel.
    EXPECT_EQ(Halves(a, true), (std::vector<uint16_t>{1, 2, 8, 3, 3}));
}

// A running sum that has taken in a NaN cannot get rid of it by subtraction, because NaN - NaN is
// NaN again. The mean therefore has to recover once the NaN is out of the window, here from index
// 5 on.
TEST(RunningFilters, NaNStaysLocal) {
    Arry a;
    MakeMatrix(a, 7, 1, {1, 1, 1, kNaN, 1, 1, 1});
    RunningMeanFilter mean(3, 1, a, 0);
    ASSERT_TRUE(mean.Run(0));
    const auto v = Values(a);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 1);
    EXPECT_TRUE(std::isnan(v[2]) && std::isnan(v[3]) && std::isnan(v[4]));
    EXPECT_EQ(v[5], 1); // the NaN has left the window
    EXPECT_EQ(v[6], 1);

    // NaN sorts above every number in the median's window.
    const std::vector<double> in{1, kNaN, 3, 4, 5, 6, kNaN, 8, 9, 10, 11, 12, kNaN, 14, 15};
    MakeMatrix(a, 5, 3, in);
    RunningMedianFilter median(3, 3, a, 0);
    ASSERT_TRUE(median.Run(0, 0));
    // At (4, 0) the repeated edges put four NaNs among the nine values. Sorted last, they leave
    // 10, 10, 11, 14, 14 in front, so the median is 14 and still a number.
    const auto want = Reference(in, 5, 3, 3, 3, true, 0, 0, 0);
    const auto got = Values(a);
    for (size_t i = 0; i < want.size(); ++i) {
        // NaN is not equal to itself, so these positions need a check of their own.
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << i;
        } else {
            EXPECT_EQ(got[i], want[i]) << i;
        }
    }
}

// --- MakeFilterKernel ---------------------------------------------------------------

TEST(MakeFilterKernel, Shapes) {
    Arry k;
    k.Construct1D(kArryDouble, 3);
    // The array is constructed first because MakeFilterKernel() fills the shape it finds. The raw
    // weights are e^-2, 1 and e^-2, divided by their sum s.
    MakeFilterKernel(k, 2);
    const double e2 = std::exp(-2.0), s = 1 + 2 * e2;
    EXPECT_EQ(Values(k).size(), 3u);
    EXPECT_NEAR(k.At1D<double>(0), e2 / s, 1e-15);
    EXPECT_NEAR(k.At1D<double>(1), 1 / s, 1e-15);
    EXPECT_NEAR(k.At1D<double>(2), e2 / s, 1e-15);

    const int32_t sizes[2] = {2, 4};
    k.ConstructN(kArryDouble, 2, sizes);
    MakeFilterKernel(k, 0);
    // Code 0 gives equal weights, one eighth for each of the 2 × 4 elements.
    for (double v : Values(k))
        EXPECT_EQ(v, 0.125);

    k.ConstructN(kArryDouble, 2, sizes);
    // Whatever the shape, the weights add up to 1, so a convolution with them keeps the level of
    // constant data.
    for (int32_t code : {1, 3, 4, 9}) {
        MakeFilterKernel(k, code);
        double sum = 0;
        for (double v : Values(k))
            sum += v;
        EXPECT_NEAR(sum, 1, 1e-12) << "code " << code;
    }
    // Cone over 3 elements: 0.5 - |(i + 1) / 4 - 0.5| = (0.25, 0.5, 0.25), normalised.
    k.Construct1D(kArryDouble, 3);
    MakeFilterKernel(k, 1);
    EXPECT_EQ(Values(k), (std::vector<double>{0.25, 0.5, 0.25}));
    // Squared distance: (0.25, 0, 0.25) / 0.5.
    MakeFilterKernel(k, 4);
    EXPECT_EQ(Values(k), (std::vector<double>{0.5, 0, 0.5}));
    // A single element: no division by zero.
    k.Construct1D(kArryDouble, 1);
    MakeFilterKernel(k, 2);
    EXPECT_EQ(k.At1D<double>(0), 1);
}

// --- ArryConvolve -------------------------------------------------------------------

TEST(ArryConvolve, TypesOnOneDimensionalData) {
    // type selects how the products of kernel and window are combined, and central is passed on
    // for the median; want holds the three results for the data 1, 2, 3 with repeated edges.
    struct Case {
        int32_t type;
        std::vector<double> kernel;
        int32_t central;
        std::vector<double> want;
    };
    // Traced for the first element with type 0: its window is (1, 1, 2), which sums to 4. With the
    // weights (2, 1, 1) and type 3 the products are 2, 1 and 2, so the minimum is 1. The
    // two-element window starts at the element itself and looks right: (1, 2) gives 1.5.
    const Case cases[] = {
        {0, {1, 1, 1}, 0, {4, 6, 8}},  {7, {1, 1, 1}, 0, {4, 6, 8}}, // unknown types sum
        {0, {0, 0, 1}, 0, {2, 3, 3}},  // not mirrored: the last weight looks ahead
        {1, {1, 1, 1}, 0, {2, 6, 18}}, // products
        {2, {1, 1, 1}, 0, {1, 2, 3}},  // plain median
        {2, {1, 1, 1}, 3, {1, 2, 3}},  // central = o for a window of 3: the median
        {3, {1, 1, 1}, 0, {1, 1, 2}},  {4, {1, 1, 1}, 0, {2, 3, 3}},
        {3, {2, 1, 1}, 0, {1, 2, 3}},  // minimum of kernel × window
        {2, {1, 1}, 0, {1.5, 2.5, 3}}, // even window: mean of the two middle values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " central " << c.central);
        Arry data, kernel, out;
        MakeArry(data, kArryInt32, {1, 2, 3});
        kernel.Construct1D(kArryDouble, int32_t(c.kernel.size()));
        for (size_t i = 0; i < c.kernel.size(); ++i)
            kernel.At1D<double>(int32_t(i)) = c.kernel[i];
        ArryConvolve(data, kernel, out, c.type, c.central);
        // The output starts out empty and becomes a double array although the data are int32, so
        // fractions such as 1.5 are kept.
        EXPECT_EQ(out.Type(), kArryDouble);
        const auto got = Values(out);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-12);
    }
}

TEST(ArryConvolve, TwoDimensionsInPlaceWithReplicatedCorners) {
    Arry data, kernel;
    MakeMatrix(data, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const int32_t ks[2] = {3, 3};
    kernel.ConstructN(kArryDouble, 2, ks);
    MakeFilterKernel(kernel, 0);
    // Source and output are the same array, yet the results must be those of the unchanged input:
    // a window that met values already replaced would miss the sums expected below.
    ArryConvolve(data, kernel, data, 0, 0);
    // Corner (0, 0): rows (1 1 2)(1 1 2)(4 4 5) -> 21 / 9.
    EXPECT_NEAR(Cell(data, 0, 0), 21.0 / 9, 1e-12);
    EXPECT_NEAR(Cell(data, 1, 1), 5, 1e-12);
    EXPECT_NEAR(Cell(data, 2, 2), 69.0 / 9, 1e-12);

    // Median over 3 × 3 windows with a kernel of ones, central 3: mean of ranks 3..5.
    MakeMatrix(data, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Weights of 1 leave the window values as they are; the ninths from the mean kernel would
    // scale every rank.
    for (int32_t i = 0; i < 9; ++i)
        reinterpret_cast<double*>(kernel.Data())[i] = 1;
    Arry out;
    ArryConvolve(data, kernel, out, 2, 3);
    EXPECT_NEAR(Cell(out, 1, 1), 5, 1e-12);
    ArryConvolve(data, kernel, out, 2, 9); // central = o: the mean of all
    EXPECT_NEAR(Cell(out, 1, 1), 5, 1e-12);
    // The corner is what tells mean from median: its sorted window 1, 1, 1, 1, 2, 2, 4, 4, 5 has
    // the median 2 but the mean 21 / 9, while at the centre both are 5.
    EXPECT_NEAR(Cell(out, 0, 0), 21.0 / 9, 1e-12);
}

// An output of the data's shape keeps its type, here int32, and receives the converted results.
// One of another shape is constructed anew as double, so its former type is lost.
TEST(ArryConvolve, OutputKeepsAMatchingShapeAndType) {
    Arry data, kernel, out;
    MakeArry(data, kArryDouble, {1, 2, 3, 4});
    MakeArry(kernel, kArryDouble, {1, 1, 1});
    MakeArry(out, kArryInt32, {0, 0, 0, 0});
    ArryConvolve(data, kernel, out, 0, 0);
    EXPECT_EQ(out.Type(), kArryInt32);
    EXPECT_EQ(Values(out), (std::vector<double>{4, 6, 9, 11}));
    MakeArry(out, kArryInt32, {0, 0});
    ArryConvolve(data, kernel, out, 0, 0);
    EXPECT_EQ(out.Type(), kArryDouble);
    EXPECT_EQ(Values(out), (std::vector<double>{4, 6, 9, 11}));
}

TEST(ArryConvolve, Errors) {
    // Runs f and requires a MathError with exactly this text. Returning normally is recorded as a
    // failure, and an exception of another kind passes through and fails the test.
    auto expectMessage = [](auto f, const char* text) {
        try {
            f();
            ADD_FAILURE() << "no MathError: " << text;
        } catch (const MathError& e) {
            EXPECT_STREQ(e.Message(), text);
        }
    };
    Arry data, kernel, out;
    MakeArry(data, kArryDouble, {1, 2, 3});
    // Four weights against three data elements: a kernel may be as long as the data, as the cases
    // with three elements show, but not longer.
    MakeArry(kernel, kArryDouble, {1, 1, 1, 1});
    MakeArry(out, kArryDouble, {7});
    expectMessage([&] { ArryConvolve(data, kernel, out, 0, 0); },
                  "Die Filtermatrix ist breiter als das Datenfeld!");
    // A 1 × 1 kernel would fit by size, so only the differing number of dimensions can cause this
    // error.
    const int32_t ks[2] = {1, 1};
    kernel.ConstructN(kArryDouble, 2, ks);
    expectMessage([&] { ArryConvolve(data, kernel, out, 0, 0); },
                  "Daten- und Filterarray müssen dieselbe Dimensionalität haben!");
    // Two empty arrays agree in their dimensions, so this call gets past the comparison and fails
    // on the size instead.
    Arry none, noneKernel;
    expectMessage([&] { ArryConvolve(none, noneKernel, out, 0, 0); },
                  "Dimensionsgröße 0 ist nicht erlaubt!");
    EXPECT_EQ(Values(out), (std::vector<double>{7})); // unchanged
}

} // namespace
