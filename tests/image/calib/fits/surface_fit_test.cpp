// Tests of the polynomial surfaces of image planes: whole-image fits recover a known
// polynomial per plane and combined, limits and regions keep pixels out, the
// radial fit finds a known centre and profile, the tiled fit blends a smooth
// surface back without seams or holes, and the tile partition and walker.
#include "image/calib/fits/surface_fit.h"

#include "core/arrays/arry_poly.h"
#include "core/datasets/dset.h"
#include "core/progress/progress_info.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/fits/tile_walker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Surface = std::function<double(double x, double y, int32_t c)>;

// An image set of w × h pixels over X = -1 … 1 and Y = -v … v (v = h / w), each
// plane's word the rounded surface value.
void MakeSet(d2DSet& set, int32_t w, int32_t h, const Surface& s) {
    // Scaling Y by the aspect ratio keeps distances nearly equal in both directions, which the
    // radial surfaces rely on: 64 × 48 pixels give v = 0.75.
    const double v = double(h) / w;
    set.X.Construct1D(kArryDouble, w);
    set.Y.Construct1D(kArryDouble, h);
    set.X.Ramp(-1.0, 1.0);
    set.Y.Ramp(-v, v);
    DimSpec spec;
    spec.Set2(w, h);
    // The elements are doubles, but each one first holds the bytes of a whole pixel; reading them
    // with Array2DElement makes sense only after PrepareFitValues has turned them into numbers.
    set.Z.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            dRGB16 px = MakeRGB16(0, 0, 0);
            for (int32_t c = 0; c < 3; ++c)
                px.Word(c) = uint16_t(std::lround(s(set.X.Value1D(x), set.Y.Value1D(y), c)));
            std::memcpy(set.Z.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
}

// Copies all words of the pixel, including the weight in tag, as raw bytes, because the array's
// element type is double and not dRGB16.
void PutSurfaceFit(Arry& image, int32_t x, int32_t y, const dRGB16& px) {
    std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
}

dRGB16 GetSurfaceFit(const Arry& image, int32_t x, int32_t y) {
    dRGB16 px;
    std::memcpy(&px, image.Array2DElementPtr(x, y), sizeof px);
    return px;
}

// The largest difference between an evaluated surface and the truth of plane c.
double MaxError(const d2DSet& set, const Arry& eval, const Surface& s, int32_t c) {
    // Reads eval as plain doubles, so it suits the output of EvalSurface but not that of
    // FitTiledPolynomials, which holds packed pixels. The whole image is compared, including
    // pixels the fit left out.
    double worst = 0.0;
    for (int32_t y = 0; y < set.Y.Length(); ++y) {
        for (int32_t x = 0; x < set.X.Length(); ++x) {
            const double truth = s(set.X.Value1D(x), set.Y.Value1D(y), c);
            worst = std::max(worst, std::fabs(eval.Array2DElement(x, y) - truth));
        }
    }
    return worst;
}

// Besides the constant, only the x² term depends on the plane: 1500, 3000 and 4500 for c = 0, 1
// and 2. Being of order 2 exactly, the surface can be recovered by an order 2 fit up to the
// rounding of the pixel words.
const Surface kQuadratic = [](double x, double y, int32_t c) {
    const double base[3] = {20000, 30000, 12000};
    return base[c] + 3000 * x - 2000 * y + 1500 * x * x * (c + 1) + 800 * x * y - 2500 * y * y;
};

// Counts the reported steps and can cancel after a chosen number of them. A negative cancelAfter
// never cancels.
class FakeProgress : public ProgressInfo {
public:
    int32_t CheckAlive() override { return 1; }
    bool IsCancelled() override { return cancelAfter >= 0 && advances >= cancelAfter; }
    // The format goes to the base class, from where PositionFormat returns it later; of the range
    // only the upper end is kept.
    void SetRangeText(const char* format, int32_t min, int32_t max) override {
        SetFormat(format);
        SetRange(min, max);
    }
    void SetRange(int32_t, int32_t max) override { rangeMax = max; }
    void SetPos(int32_t) override {}
    bool Advance(int32_t delta) override {
        // The step is added before the check, so the cancelling step counts too: with cancelAfter
        // = 3 and steps of 1, the third call is the first to return false.
        advances += delta;
        if (IsCancelled()) {
            state = 2;
            return false;
        }
        return true;
    }
    int32_t cancelAfter = -1;
    int32_t advances = 0;
    int32_t rangeMax = 0;
};

TEST(SurfaceFitTest, WholeImagePolynomialsRecoverEachPlane) {
    d2DSet set;
    MakeSet(set, 64, 48, kQuadratic);
    Arry coeffs[3];
    FlattenPlanes planes;
    // A null result means success; a failure comes back as a message text. The limit 65535 and the
    // least weight 0 keep every pixel in.
    ASSERT_EQ(FitPlanePolynomials(set, 2, coeffs, planes, 65535, 0, nullptr), nullptr);
    for (int32_t c = 0; c < 3; ++c) {
        // Order n in two variables has (n + 1)(n + 2) / 2 coefficients, so order 2 gives 3 · 4 / 2
        // = 6.
        ASSERT_EQ(coeffs[c].Length(), 6);
        Arry eval;
        EvalSurface(set, eval, coeffs[c], 0.0, false);
        // Rounding moves each pixel by up to 0.5, so 0.6 leaves little room for any error of the
        // fit itself.
        EXPECT_LT(MaxError(set, eval, kQuadratic, c), 0.6) << "plane " << c;
    }
    // The x² term of plane 1 in the default basis order 1, x, x², y, xy, y².
    EXPECT_NEAR(coeffs[1].Value1D(2), 3000, 1.0);
    EXPECT_NEAR(coeffs[1].Value1D(5), -2500, 1.0);
}

TEST(SurfaceFitTest, PixelsAboveTheLimitBelowTheWeightOrOutsideRegionsStayOut) {
    d2DSet set;
    MakeSet(set, 64, 48, kQuadratic);
    // Bright stars above the limit.
    for (int32_t i = 0; i < 40; ++i)
        PutSurfaceFit(set.Z, (i * 13) % 64, (i * 7) % 48, MakeRGB16(65535, 65535, 65535));
    // A pixel with a low weight word holds garbage.
    dRGB16 light = MakeRGB16(100, 100, 100);
    // The value 100 passes the limit of 60000, so only the weight of 10, below the required 1000,
    // can keep this pixel out.
    light.tag = 10;
    PutSurfaceFit(set.Z, 5, 5, light);
    // Garbage outside the region x 0 … 49, y 0 … 39 (all of it below the limit).
    for (int32_t y = 40; y < 48; ++y)
        PutSurfaceFit(set.Z, 20, y, MakeRGB16(1, 2, 3));
    RegionFilter regions;
    DimSpec spec;
    spec.Set2(4, 1);
    regions.list.ConstructDims(kArryDouble, spec);
    // Start and width in x, then start and height in y; the ends are excluded, so 0 and 50 cover
    // columns 0 … 49.
    const double region[4] = {0, 50, 0, 40};
    for (int32_t i = 0; i < 4; ++i)
        *static_cast<double*>(regions.list.Array2DElementPtr(i, 0)) = region[i];
    regions.include = 1;

    Arry coeffs[3];
    FlattenPlanes planes;
    ASSERT_EQ(FitPlanePolynomials(set, 2, coeffs, planes, 60000, 1000, &regions), nullptr);
    Arry eval;
    EvalSurface(set, eval, coeffs[0], 0.0, false);
    // The surface is fitted within the region but compared over the whole image, so it is
    // extrapolated to columns 50 … 63 and rows 40 … 47. Hence the wider tolerance than for a full
    // fit.
    EXPECT_LT(MaxError(set, eval, kQuadratic, 0), 0.8);

    // Leaving the region's pixels out instead fits the garbage beside it: the
    // surface no longer matches.
    regions.include = 0;
    // With include = 0 the fit uses the complement, which contains the eight pixels of column 20
    // with the values 1, 2, 3. They are below the limit, and nothing else removes them.
    ASSERT_EQ(FitPlanePolynomials(set, 2, coeffs, planes, 60000, 1000, &regions), nullptr);
    EvalSurface(set, eval, coeffs[0], 0.0, false);
    EXPECT_GT(MaxError(set, eval, kQuadratic, 0), 100.0);
}

TEST(SurfaceFitTest, CombinedModesFitTheSumOrTheSmallestValueIntoSlotZero) {
    d2DSet set;
    MakeSet(set, 40, 30, kQuadratic);
    FlattenPlanes planes;
    planes.analysed[2] = 0;
    planes.combine = 1;
    Arry coeffs[3];
    ASSERT_EQ(FitPlanePolynomials(set, 2, coeffs, planes, 65535, 0, nullptr), nullptr);
    // A combined fit has one result, stored in slot 0, and leaves the other slots empty.
    EXPECT_EQ(coeffs[1].NumDims(), 0);
    Arry eval;
    EvalSurface(set, eval, coeffs[0], 0.0, false);
    const Surface sum = [](double x, double y, int32_t) {
        return kQuadratic(x, y, 0) + kQuadratic(x, y, 1);
    };
    // Two rounded words are added, so the rounding error can reach 1.0 instead of 0.5 and the
    // tolerance doubles as well.
    EXPECT_LT(MaxError(set, eval, sum, 0), 1.2);

    // White portion: the smaller of red and green, red everywhere here.
    planes.combine = -1;
    // Green minus red is 10000 + 1500 x², so red is the smaller one at every pixel. Blue would be
    // smaller still, but it is not analysed and must not take part.
    ASSERT_EQ(FitPlanePolynomials(set, 2, coeffs, planes, 65535, 0, nullptr), nullptr);
    EvalSurface(set, eval, coeffs[0], 0.0, false);
    EXPECT_LT(MaxError(set, eval, kQuadratic, 0), 0.6);
}

TEST(SurfaceFitTest, PrepareFitValuesSlotsAndInvalidMarks) {
    d2DSet set;
    MakeSet(set, 4, 3, kQuadratic);
    FlattenPlanes planes;
    planes.analysed[1] = 0;
    Arry values;
    // PrepareFitValues replaces the pixels by doubles in the same array, so it works on a copy,
    // and a fresh copy is needed after each call that converted something.
    values.Copy(set.Z, 0);
    // A plane that is not analysed gives -1 instead of a slot number, and the array is left as it
    // was, which lets the next call use it without another copy.
    EXPECT_EQ(PrepareFitValues(values, 1, planes, 65535, 0, nullptr), -1);
    // Untouched: still the pixel words.
    EXPECT_EQ(std::memcmp(values.Array2DElementPtr(2, 1), set.Z.Array2DElementPtr(2, 1), 8), 0);
    EXPECT_EQ(PrepareFitValues(values, 2, planes, 65535, 0, nullptr), 2);
    EXPECT_EQ(values.Array2DElement(2, 1), GetSurfaceFit(set.Z, 2, 1).b);
    // A limit below every value: all invalid, as the negative quiet NaN.
    values.Copy(set.Z, 0);
    planes.combine = 1;
    // When planes are combined the slot is 0, whatever plane number is passed.
    EXPECT_EQ(PrepareFitValues(values, 2, planes, 10, 0, nullptr), 0);
    uint64_t bits;
    std::memcpy(&bits, values.Array2DElementPtr(0, 0), 8);
    // A NaN never equals itself, so the bits are compared: sign, all exponent bits and the quiet
    // bit set, the rest zero.
    EXPECT_EQ(bits, 0xFFF8000000000000u);
}

TEST(SurfaceFitTest, NoValidPixelGivesTheFailureMessageAndOrderZeroAConstant) {
    d2DSet set;
    MakeSet(set, 20, 10, kQuadratic);
    Arry coeffs[3];
    FlattenPlanes planes;
    EXPECT_STREQ(FitPlanePolynomials(set, 1, coeffs, planes, 5, 0, nullptr), kSurfaceFitFailed);

    const Surface flat = [](double, double, int32_t c) { return 1000.0 * (c + 1); };
    MakeSet(set, 20, 10, flat);
    ASSERT_EQ(FitPlanePolynomials(set, 0, coeffs, planes, 65535, 0, nullptr), nullptr);
    for (int32_t c = 0; c < 3; ++c) {
        ASSERT_EQ(coeffs[c].Length(), 1);
        EXPECT_NEAR(coeffs[c].Value1D(0), 1000.0 * (c + 1), 1e-6);
    }
    // Order 16 has 153 coefficients.
    MakeSet(set, 40, 40, flat);
    // Only plane 1 remains analysed, so its slot is the one to look at; order 16 gives 17 · 18 / 2
    // = 153.
    planes.analysed[0] = planes.analysed[2] = 0;
    ASSERT_EQ(FitPlanePolynomials(set, 16, coeffs, planes, 65535, 0, nullptr), nullptr);
    EXPECT_EQ(coeffs[1].Length(), 153);
}

TEST(SurfaceFitTest, RadialModelDerivativesMatchDifferences) {
    // Centre x and y come first, then the constant, then the factors of r², r³ and r⁴. There is no
    // term linear in r.
    double p[6] = {0.1, -0.2, 500, 300, -40, 7};
    const double x = 0.4;
    const double y = 0.3;
    double residual = 0.0;
    double d[6];
    RadialPolyModel(x, y, p, &residual, d, 6, nullptr);
    // Here the residual is minus the model value, while d holds the derivatives of the model
    // itself; the sign has to be turned before the two are compared.
    const double f = -residual;
    // The model is linear in the parameters from index 2 on, so a forward difference has no
    // truncation error and only rounding remains.
    for (int32_t i = 2; i < 6; ++i) {
        double q[6];
        std::memcpy(q, p, sizeof q);
        const double h = 1e-6;
        q[i] += h;
        double r2 = 0.0;
        double dd[6];
        RadialPolyModel(x, y, q, &r2, dd, 6, nullptr);
        EXPECT_NEAR((-r2 - f) / h, d[i], 1e-4) << i;
    }
    // The centre derivatives are exact for the r² term alone.
    double p2[4] = {0.1, -0.2, 500, 300};
    RadialPolyModel(x, y, p2, &residual, d, 4, nullptr);
    // With x - 0.1 = 0.3 this is -180, and with y + 0.2 = 0.5 the next one is -300: moving the
    // centre towards the point lowers r² and with it the value.
    EXPECT_NEAR(d[0], -2 * 300 * (x - 0.1), 1e-9);
    EXPECT_NEAR(d[1], -2 * 300 * (y + 0.2), 1e-9);
}

TEST(SurfaceFitTest, RadialFitFindsTheCentreAndTheProfile) {
    const double x0 = 0.12;
    const double y0 = -0.08;
    const Surface vignette = [&](double x, double y, int32_t) {
        const double r2 = (x - x0) * (x - x0) + (y - y0) * (y - y0);
        return 40000 - 9000 * r2 + 1500 * r2 * std::sqrt(r2);
    };
    d2DSet set;
    MakeSet(set, 80, 60, vignette);
    Arry values;
    values.Copy(set.Z, 0);
    FlattenPlanes planes;
    // The surface ignores the plane number, so all three planes are alike and plane 1 stands for
    // them; its slot is 1.
    ASSERT_EQ(PrepareFitValues(values, 1, planes, 65535, 0, nullptr), 1);
    Arry coeffs;
    FakeProgress progress;
    ASSERT_EQ(FitRadialPolynomial(set, values, coeffs, 3, 65535, &progress), nullptr);
    // Two centre coordinates, the constant, r² and r³ make five for order 3.
    ASSERT_EQ(coeffs.Length(), 5);
    EXPECT_NEAR(coeffs.Value1D(0), x0, 1e-3);
    EXPECT_NEAR(coeffs.Value1D(1), y0, 1e-3);
    Arry eval;
    // The last argument selects the radial layout of the coefficients; with false they would be
    // taken as factors of the polynomial basis in x and y.
    EvalSurface(set, eval, coeffs, 0.0, true);
    EXPECT_LT(MaxError(set, eval, vignette, 1), 1.0);
}

TEST(SurfaceFitTest, RadialEvaluationAndConstantSurfaces) {
    Arry x;
    Arry y;
    x.Construct1D(kArryDouble, 3);
    y.Construct1D(kArryDouble, 2);
    x.Ramp(-1, 1);
    y.Ramp(0, 2);
    const double p[5] = {0.5, 1.0, 10, 2, 3};
    Arry out;
    EvalRadialPolynomial(x, y, out, p, 5);
    for (int32_t j = 0; j < 2; ++j) {
        for (int32_t i = 0; i < 3; ++i) {
            // This is r², so s · sqrt(s) is r³. For i = 1, j = 0 the point is (0, 0) and s = 0.25
            // + 1 = 1.25, giving 10 + 2.5 + 4.19 = 16.69.
            const double s = std::pow(x.Value1D(i) - 0.5, 2) + std::pow(y.Value1D(j) - 1.0, 2);
            EXPECT_NEAR(out.Array2DElement(i, j), 10 + 2 * s + 3 * s * std::sqrt(s), 1e-12);
        }
    }
    d2DSet set;
    set.X.Construct1D(kArryDouble, 3);
    set.Y.Construct1D(kArryDouble, 2);
    Arry none;
    // Empty coefficients give a constant surface of the passed value. Only the lengths of X and Y
    // matter here, so their elements are never set.
    EvalSurface(set, out, none, 1.0, false);
    EXPECT_EQ(out.DimSize(0), 3);
    EXPECT_EQ(out.Array2DElement(2, 1), 1.0);
}

TEST(SurfaceFitTest, TiledFitBlendsASmoothSurfaceBackEverywhere) {
    d2DSet set;
    // Neither side is a multiple of the tile size 48, so the partition has to adapt its tiles to
    // reach both borders.
    MakeSet(set, 150, 97, kQuadratic);
    FlattenPlanes planes;
    planes.analysed[2] = 0;
    TileSpec spec;
    spec.order = 2;
    spec.tileSize = 48;
    spec.track = 1;
    Arry out;
    FakeProgress progress;
    ASSERT_EQ(FitTiledPolynomials(set, spec, out, planes, 65535, 0, &progress, nullptr), nullptr);
    // The announced number of tiles must match the steps reported, or the display would stop short
    // of its end or run past it.
    EXPECT_EQ(progress.advances, progress.rangeMax);
    EXPECT_STREQ(progress.PositionFormat().Text(),
                 ("%d von " + std::to_string(progress.rangeMax) + " Polynomen berechnet").c_str());
    uint16_t lo = 65535;
    uint16_t hi = 0;
    for (int32_t y = 0; y < 97; ++y) {
        for (int32_t x = 0; x < 150; ++x) {
            const dRGB16 px = GetSurfaceFit(out, x, y);
            for (int32_t c = 0; c < 2; ++c) {
                const double truth = kQuadratic(set.X.Value1D(x), set.Y.Value1D(y), c);
                // The tolerance covers rounding twice, in the input pixels and in the blended
                // output. ASSERT stops at the first bad pixel instead of reporting thousands.
                ASSERT_NEAR(px.Word(c), truth, 1.5) << x << "," << y << " c " << c;
                lo = std::min(lo, px.Word(c));
                hi = std::max(hi, px.Word(c));
            }
            EXPECT_EQ(px.b, 0);
            // A weight of zero would mark a pixel that no tile reached.
            EXPECT_GT(px.tag, 0) << x << "," << y;
        }
    }
    // The recorded range spans both fitted planes together; the zeros of the unused blue plane
    // must not enter it.
    EXPECT_EQ(spec.minimum, lo);
    EXPECT_EQ(spec.maximum, hi);
}

TEST(SurfaceFitTest, TiledFitOneTileWideCombinedAndFailures) {
    d2DSet set;
    MakeSet(set, 30, 80, kQuadratic);
    FlattenPlanes planes;
    planes.combine = -1;
    planes.corrected[1] = 0;
    TileSpec spec;
    spec.order = 1;
    spec.tileSize = 40; // wider than the image: one tile per row, margin 0
    Arry out;
    ASSERT_EQ(FitTiledPolynomials(set, spec, out, planes, 65535, 0, nullptr, nullptr), nullptr);
    const dRGB16 px = GetSurfaceFit(out, 0, 40);
    EXPECT_GT(px.r, 0);
    // The single combined surface is written to every corrected plane, so red and blue agree,
    // while green, switched off in corrected, stays 0.
    EXPECT_EQ(px.r, px.b);
    EXPECT_EQ(px.g, 0);
    EXPECT_GT(GetSurfaceFit(out, 29, 79).r, 0);

    // Tiles smaller than the order are refused before any fit.
    spec.order = 9;
    spec.tileSize = 8;
    FakeProgress progress;
    EXPECT_STREQ(FitTiledPolynomials(set, spec, out, planes, 65535, 0, &progress, nullptr),
                 kTileTooSmall);
    EXPECT_EQ(progress.advances, 0);

    // Cancelling returns the empty text.
    spec.order = 1;
    spec.tileSize = 16;
    // The refused call reported no step, so the count still starts at 0 and the third step
    // cancels.
    progress.cancelAfter = 3;
    EXPECT_STREQ(FitTiledPolynomials(set, spec, out, planes, 65535, 0, &progress, nullptr), "");

    // Tiles without valid pixels contribute the neutral value.
    spec.neutral = 1.0;
    // The limit of 3 leaves tiles without valid pixels, yet the call succeeds, unlike the
    // whole-image fit, which reports a failure when no pixel is valid.
    ASSERT_EQ(FitTiledPolynomials(set, spec, out, planes, 3, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetSurfaceFit(out, 10, 10).r, 1);
}

TEST(TileWalkerTest, PartitionFitKeepsTheOverlapAndCoversTheExtent) {
    struct Case {
        FitTileRecord in;
        int32_t n;
        FitTileRecord out;
    };
    // Records are length, step and margin. For an extent of 200 the overlap 64 - 40 = 24 stays:
    // (200 - 24) / 40 rounds up to 5 tiles, 176 / 5 rounds up to a step of 36, and the length is
    // 36 + 24 = 60. An extent of 50 is shorter than the tile, so one tile takes it all, without a
    // margin.
    const Case cases[] = {
        {{1, 1, 0}, 50, {1, 1, 0}},
        {{64, 40, 8}, 50, {50, 50, 0}},
        {{64, 40, 8}, 200, {60, 36, 7}},
        {{64, 40, 8}, 100, {62, 38, 7}},
    };
    for (const Case& c : cases) {
        // PartitionFit changes the record in place, so it gets a copy and c.in remains for
        // comparing the overlap.
        FitTileRecord r = c.in;
        const int32_t length = PartitionFit(r, c.n);
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(r.length, c.out.length);
        EXPECT_EQ(r.step, c.out.step);
        EXPECT_EQ(r.margin, c.out.margin);
        // Tiles of equal step cover the extent: the last start plus length reaches n.
        if (r.length < c.n) {
            EXPECT_EQ(r.length - r.step, c.in.length - c.in.step);
            EXPECT_GE((c.n - r.length + r.step - 1) / r.step * r.step + r.length, c.n);
        } else {
            EXPECT_EQ(r.length, c.n);
            EXPECT_EQ(r.margin, 0);
        }
    }
}

TEST(TileWalkerTest, WalksCountTilesEndingAtTheBorders) {
    FitTileRecord rx{20, 15, 2};
    FitTileRecord ry{10, 8, 1};
    const int32_t w = 57;
    const int32_t h = 33;
    TileWalker walker;
    walker.Start(rx, ry, w, h);
    // The first tile lies in a corner, so both border flags are set.
    EXPECT_EQ(walker.Border(), 3u);
    int64_t tiles = 0;
    int32_t lastStartX = 0;
    std::vector<int32_t> covered(size_t(w * h), 0);
    // Start already stands on the first tile, so the body runs before Next, which returns false
    // after the last one.
    do {
        ++tiles;
        const auto& ax = walker.X();
        const auto& ay = walker.Y();
        ASSERT_LE(ax.start + ax.length, w);
        ASSERT_LE(ay.start + ay.length, h);
        // The flag marks both ends of a row, the first tile as well as the last.
        const bool rowEnd = ax.start == 0 || ax.start + ax.length == w;
        EXPECT_EQ((walker.Border() & TileWalker::kRowEnd) != 0, rowEnd);
        const bool columnEnd = ay.start == 0 || ay.start + ay.length == h;
        EXPECT_EQ((walker.Border() & TileWalker::kColumnEnd) != 0, columnEnd);
        lastStartX = ax.start;
        for (int32_t y = ay.start; y < ay.start + ay.length; ++y) {
            for (int32_t x = ax.start; x < ax.start + ax.length; ++x)
                ++covered[size_t(y * w + x)];
        }
    } while (walker.Next());
    EXPECT_EQ(tiles, TileWalker::Count(rx, ry, w, h));
    // Steps of 15 would put the fourth tile at 45 and its end at 65, beyond 57, so it has to move
    // back to start at 37.
    EXPECT_EQ(lastStartX, w - 20);
    // Overlapping tiles may count a pixel several times; only a count of 0 is a gap.
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0);
}

} // namespace
