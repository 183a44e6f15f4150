// The image kernels split their lines over the threads: on one thread and on
// several, every method gives the same pixels bit for bit (demosaicing, the
// wavelet filter, the dark and flat correction, the radial surface); the tiled
// surface fits must stay so whatever runs them.
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "core/datasets/dset.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/fits/surface_fit.h"
#include "image/calib/render/wavelet_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

struct ThreadsGuard {
    ~ThreadsGuard() { SetParallelThreadsForTesting(0); }
};

// A mosaic-like frame of noise over a gradient with sharp edges, so that every
// method takes its different branches.
Arry Frame(int32_t w, int32_t h, uint32_t seed) {
    Arry a;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> noise(0, 4000);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t edge = ((x / 37 + y / 23) & 1) ? 30000 : 0;
            dRGB16 px;
            for (int32_t c = 0; c < 3; ++c)
                px.Word(c) = uint16_t(std::min(65535, 5 * x + 3 * y + edge + noise(rng)));
            px.tag = dRGB16::kTag;
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
    return a;
}

// The frame as a set over pixel-number axes.
void FrameSet(d2DSet& set, int32_t w, int32_t h, uint32_t seed) {
    set.Z = Frame(w, h, seed);
    set.X.Construct1D(kArryDouble, w);
    set.Y.Construct1D(kArryDouble, h);
    for (int32_t i = 0; i < w; ++i)
        *static_cast<double*>(set.X.Ptr1D(i)) = i;
    for (int32_t i = 0; i < h; ++i)
        *static_cast<double*>(set.Y.Ptr1D(i)) = i;
}

std::vector<char> Bytes(const Arry& a) {
    const auto* p = static_cast<const char*>(a.FirstPtr());
    return std::vector<char>(p, p + int64_t{a.Count()} * a.ElemSize());
}

using Kernel = std::function<void(Arry&)>;

// The kernel's pixels on one thread and on `threads`.
void ExpectSameOnThreads(const Kernel& kernel, int32_t w, int32_t h, int32_t threads) {
    ThreadsGuard guard;
    Arry one = Frame(w, h, 11);
    Arry many;
    many.Copy(one, 0);
    SetParallelThreadsForTesting(1);
    kernel(one);
    SetParallelThreadsForTesting(threads);
    kernel(many);
    EXPECT_TRUE(Bytes(one) == Bytes(many)) << w << " x " << h << " on " << threads << " threads";
}

struct KernelCase {
    const char* name;
    Kernel kernel;
};

TEST(ParallelKernelsTest, EveryKernelGivesTheSamePixelsOnOneAndOnManyThreads) {
    const BayerPhase phase = BayerPhase::FromCode(1);
    Arry dark = Frame(531, 389, 3);
    Arry flat = Frame(531, 389, 5);
    std::vector<float> table(kFlatTableSize);
    BuildFlatTable(flat, 100, table.data());
    const KernelCase cases[] = {
        {"bilinear", [&](Arry& a) { DemosaicBilinear(phase, a); }},
        {"VNG", [&](Arry& a) { DemosaicVNG(phase, a); }},
        {"PPG", [&](Arry& a) { DemosaicPPG(phase, a); }},
        {"AHD", [&](Arry& a) { DemosaicAHD(phase, a); }},
        {"wavelet",
         [&](Arry& a) {
             Arr2DIter it;
             it.Init(&a);
             ASSERT_EQ(WaveletFilter(it, false, 40 * 256), nullptr);
         }},
        {"dark and flat",
         [&](Arry& a) {
             CorrIter corr;
             corr.SetDark(&dark, nullptr);
             corr.SetFlat(&flat, nullptr);
             corr.SetFlatTable(table.data());
             corr.offset[0] = 300;
             corr.SetMode(3);
             corr.CorrectImage(a, nullptr);
         }},
    };
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sizes with several AHD tiles, VNG chunks and uneven bands.
        ExpectSameOnThreads(c.kernel, 531, 389, 7);
        ExpectSameOnThreads(c.kernel, 531, 389, 2);
    }
    for (const KernelCase& c : cases) {
        if (std::strcmp(c.name, "dark and flat") == 0) continue; // masters of another size
        SCOPED_TRACE(c.name);
        ExpectSameOnThreads(c.kernel, 9, 300, 5);
        ExpectSameOnThreads(c.kernel, 300, 6, 5);
    }
}

TEST(ParallelKernelsTest, RadialSurfaceIsTheSameOnOneAndOnManyThreads) {
    ThreadsGuard guard;
    Arry x, y;
    x.Construct1D(kArryDouble, 701);
    y.Construct1D(kArryDouble, 433);
    for (int32_t i = 0; i < 701; ++i)
        *static_cast<double*>(x.Ptr1D(i)) = -1.0 + 2.0 * i / 700.0;
    for (int32_t i = 0; i < 433; ++i)
        *static_cast<double*>(y.Ptr1D(i)) = -0.6 + 1.2 * i / 432.0;
    const double params[6] = {0.1, -0.05, 1000.0, 3.0, -40.0, 7.5};
    Arry one, many;
    SetParallelThreadsForTesting(1);
    EvalRadialPolynomial(x, y, one, params, 6);
    SetParallelThreadsForTesting(6);
    EvalRadialPolynomial(x, y, many, params, 6);
    EXPECT_TRUE(Bytes(one) == Bytes(many));
}

using SurfaceFit = std::function<std::vector<char>(const FlattenPlanes&)>;

// A surface fit's bytes on one thread against several, for each plane by itself
// and for the planes combined.
void ExpectSameFitOnThreads(const SurfaceFit& fit) {
    ThreadsGuard guard;
    for (int32_t combine : {0, 1}) {
        FlattenPlanes planes;
        planes.combine = combine;
        SetParallelThreadsForTesting(1);
        const std::vector<char> one = fit(planes);
        EXPECT_FALSE(one.empty());
        for (int32_t threads : {6, 3}) {
            SetParallelThreadsForTesting(threads);
            EXPECT_TRUE(one == fit(planes)) << combine << " on " << threads << " threads";
        }
    }
}

// The tiled polynomial fits blend the same surface on one thread and on several,
// with tiles of too few valid pixels.
TEST(ParallelKernelsTest, TiledSurfaceFitsAreTheSameOnOneAndOnManyThreads) {
    d2DSet set;
    FrameSet(set, 301, 223, 7);
    ExpectSameFitOnThreads([&](const FlattenPlanes& planes) {
        TileSpec spec;
        spec.order = 2;
        spec.tileSize = 40;
        spec.track = 1;
        Arry out;
        EXPECT_EQ(FitTiledPolynomials(set, spec, out, planes, 30000, 0, nullptr, nullptr), nullptr);
        std::vector<char> bytes = Bytes(out);
        for (const uint16_t extreme : {spec.minimum, spec.maximum})
            for (int32_t b = 0; b < 2; ++b)
                bytes.push_back(char(extreme >> (8 * b)));
        return bytes;
    });
}

// The whole-image polynomial fits take the columns in parts of a fixed size, so
// the coefficients are the same bits on one thread and on several.
TEST(ParallelKernelsTest, PlaneFitsAreTheSameOnOneAndOnManyThreads) {
    d2DSet set;
    FrameSet(set, 301, 223, 9);
    ExpectSameFitOnThreads([&](const FlattenPlanes& planes) {
        Arry coeffs[3];
        EXPECT_EQ(FitPlanePolynomials(set, 3, coeffs, planes, 30000, 0, nullptr), nullptr);
        std::vector<char> bytes;
        for (const Arry& c : coeffs)
            if (c.Count() > 0) {
                const std::vector<char> b = Bytes(c);
                bytes.insert(bytes.end(), b.begin(), b.end());
            }
        return bytes;
    });
}

// The radial fit's sums over the image are taken in fixed parts of columns: the
// same parameters on one thread and on several.
TEST(ParallelKernelsTest, RadialFitIsTheSameOnOneAndOnManyThreads) {
    d2DSet set;
    FrameSet(set, 301, 223, 13);
    ExpectSameFitOnThreads([&](const FlattenPlanes& planes) {
        Arry values;
        values.Copy(set.Z, 0);
        const int32_t slot = PrepareFitValues(values, 1, planes, 65535, 0, nullptr);
        EXPECT_GE(slot, 0);
        Arry coeffs;
        EXPECT_EQ(FitRadialPolynomial(set, values, coeffs, 3, 65535, nullptr), nullptr);
        return Bytes(coeffs);
    });
}

} // namespace
