// Combining aligned frames: mean, median and sigma clipping against numpy and
// astropy on a synthetic stack with cosmic-ray hits and a satellite trail, the
// frames read from a file a band at a time; the clipping statistics for constant
// values, limits far outside the integer range, and the number of passes.
#include "image/stack/combine/stack_combine.h"

#include "core/arrays/arry_parallel.h"
#include "core/progress/progress_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Frames in memory; records the largest band asked for.
class MemorySource : public StackFrameSource {
public:
    MemorySource(int32_t w, int32_t h, int32_t c) : w_(w), h_(h), c_(c) {}
    void Add(std::vector<float> frame) { frames_.push_back(std::move(frame)); }
    int32_t Frames() const override { return int32_t(frames_.size()); }
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    int32_t Channels() const override { return c_; }
    bool ReadRows(int32_t f, int32_t y0, int32_t rows, float* out) override {
        largestBand = std::max(largestBand, rows);
        const size_t row = size_t(w_) * c_;
        std::copy_n(frames_[size_t(f)].begin() + std::ptrdiff_t(y0 * row), rows * row, out);
        return true;
    }
    int32_t largestBand = 0;

private:
    int32_t w_, h_, c_;
    std::vector<std::vector<float>> frames_;
};

// Clipping options: kappa on both sides, the mean-deviation limits (fractions)
// and bands of `band` rows.
StackCombineOptions ClipOptions(StackCombineMode mode, double kappa, double high, double low,
                                int32_t band) {
    StackCombineOptions o;
    o.mode = mode;
    o.kappaHigh = kappa;
    o.kappaLow = kappa;
    o.deviationHigh = high;
    o.deviationLow = low;
    o.bandRows = band;
    return o;
}

// Frames of float32 values in one file, frame after frame; every band is read
// from the file when asked for.
class FileSource : public StackFrameSource {
public:
    FileSource(const std::string& path, int32_t n, int32_t w, int32_t h, int32_t c)
        : file_(std::fopen(path.c_str(), "rb")), n_(n), w_(w), h_(h), c_(c) {}
    ~FileSource() override {
        if (file_) std::fclose(file_);
    }
    int32_t Frames() const override { return n_; }
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    int32_t Channels() const override { return c_; }
    bool ReadRows(int32_t f, int32_t y0, int32_t rows, float* out) override {
        const size_t row = size_t(w_) * c_;
        const long at = long((size_t(f) * h_ + y0) * row * sizeof(float));
        return file_ && std::fseek(file_, at, SEEK_SET) == 0 &&
               std::fread(out, sizeof(float), rows * row, file_) == rows * row;
    }

private:
    std::FILE* file_;
    int32_t n_, w_, h_, c_;
};

std::vector<double> ReadDoubles(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<double> v;
    double d;
    while (in.read(reinterpret_cast<char*>(&d), sizeof d))
        v.push_back(d);
    return v;
}

bool HaveAstropy() {
    return std::system("/usr/bin/python3 -c 'import numpy, astropy' >/dev/null 2>&1") == 0;
}

// 20 frames of 48 × 40 pixels, three channels: a sloped background with Gaussian
// noise, 40 cosmic-ray hits per frame and a satellite trail across frame 7.
// Writes the frames, the truth, the references of numpy (mean, median) and
// astropy's sigma_clip (upper side, kappa 3, cenfunc mean, stdfunc std) for one
// and five iterations, and prints whether astropy rejected every hit.
const char* const kReference = R"(
import sys, numpy as np
from astropy.stats import sigma_clip
d = sys.argv[1]
n, h, w, c = 20, 40, 48, 3
rng = np.random.default_rng(52)
y, x = np.mgrid[0:h, 0:w]
truth = np.stack([1000.0 + 20 * x + 10 * y + 50 * k for k in range(c)], axis=-1)
cube = np.round(truth[None] + rng.normal(0, 15, (n, h, w, c)))
hits = np.zeros(cube.shape, bool)
for f in range(n):
    for _ in range(40):
        yy, xx, k = rng.integers(0, h), rng.integers(0, w), rng.integers(0, c)
        cube[f, yy, xx, k] += rng.uniform(3000, 30000)
        hits[f, yy, xx, k] = True
for xx in range(w):
    yy = 5 + (30 * xx) // (w - 1)
    cube[7, yy, xx, :] += 8000
    hits[7, yy, xx, :] = True
cube = np.clip(cube, 0, 65535)
cube.astype(np.float32).tofile(d + '/frames.f32')
truth.astype(np.float64).tofile(d + '/truth.f64')
cube.mean(axis=0).tofile(d + '/mean.f64')
np.median(cube, axis=0).tofile(d + '/median.f64')
for it in (1, 5):
    m = sigma_clip(cube, sigma_upper=3, sigma_lower=np.inf, maxiters=it, cenfunc='mean',
                   stdfunc='std', axis=0)
    m.mean(axis=0).filled(np.nan).astype(np.float64).tofile(d + '/clip%d.f64' % it)
    if it == 5:
        print('hits-rejected' if np.all(m.mask[hits]) else 'hits-kept')
        hits.any(axis=0).astype(np.float64).tofile(d + '/hit.f64')
)";

class StackReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveAstropy()) GTEST_SKIP() << "python3-numpy or python3-astropy is not installed";
        dir_ = (std::filesystem::temp_directory_path() /
                ("velquo_stack_" + std::to_string(::getpid())))
                   .string();
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ + "/reference.py") << kReference;
        const std::string command = "/usr/bin/python3 '" + dir_ + "/reference.py' '" + dir_ + "'";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        ASSERT_EQ(out, "hits-rejected\n");
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    StackCombineResult Combine(StackCombineOptions o) {
        FileSource source(dir_ + "/frames.f32", 20, 48, 40, 3);
        return CombineStack(source, o);
    }
    void ExpectClose(const StackCombineResult& r, const char* name) {
        const std::vector<double> ref = ReadDoubles(dir_ + "/" + name);
        ASSERT_EQ(ref.size(), r.values.size()) << name;
        for (size_t i = 0; i < ref.size(); ++i)
            ASSERT_NEAR(r.values[i], ref[i], 1e-5 * std::fabs(ref[i])) << name << " at " << i;
    }
    std::string dir_;
};

TEST_F(StackReferenceTest, MeanMedianAndClippingEqualNumpyAndAstropy) {
    StackCombineOptions o;
    o.bandRows = 7; // bands that do not divide the height
    ExpectClose(Combine(o), "mean.f64");
    o.mode = StackCombineMode::Median;
    ExpectClose(Combine(o), "median.f64");
    o.mode = StackCombineMode::SigmaClip;
    o.kappaHigh = 3.0;
    o.passes = 1;
    const StackCombineResult one = Combine(o);
    ExpectClose(one, "clip1.f64");
    o.passes = 5;
    const StackCombineResult five = Combine(o);
    ExpectClose(five, "clip5.f64");
    // More passes reject more: the options' number of passes is run, not two.
    EXPECT_GT(five.passesRun, 2);
    EXPECT_GT(five.rejected, one.rejected);
}

TEST_F(StackReferenceTest, HitsAndTheTrailAreRejected) {
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.passes = 5;
    const StackCombineResult clip = Combine(o);
    o.mode = StackCombineMode::Mean;
    const StackCombineResult mean = Combine(o);
    const std::vector<double> truth = ReadDoubles(dir_ + "/truth.f64");
    const std::vector<double> hit = ReadDoubles(dir_ + "/hit.f64");
    ASSERT_EQ(truth.size(), clip.values.size());
    int32_t hitValues = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        if (hit[i] == 0.0) continue;
        ++hitValues;
        // Noise of 15 over about 19 frames; a hit adds at least 3000 / 20.
        EXPECT_LT(std::fabs(clip.values[i] - truth[i]), 15.0) << i;
        EXPECT_GT(mean.values[i] - truth[i], 100.0) << i;
    }
    EXPECT_GT(hitValues, 800);
}

TEST(StackCombineTest, ConstantValuesKeepAZeroSigmaWhereSinglePrecisionGoesNegative) {
    // The single-precision E[x²] − mean² of twenty equal values is negative here,
    // and its square root no number.
    const float v = 1063.4f;
    float sum = 0, squares = 0;
    for (int i = 0; i < 20; ++i) {
        sum += v;
        squares += v * v;
    }
    const float mean = sum / 20.0f;
    const volatile float naive = squares / 20.0f - mean * mean;
    ASSERT_LT(naive, 0.0f);
    ASSERT_TRUE(std::isnan(std::sqrt(float(naive))));

    MemorySource source(3, 2, 1);
    for (int i = 0; i < 20; ++i)
        source.Add(std::vector<float>(6, v));
    std::vector<float> hot(6, v);
    hot[4] = 60000.0f;
    source.Add(hot);
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.kappaHigh = 2.0;
    o.passes = 3;
    const StackCombineResult r = CombineStack(source, o);
    ASSERT_EQ(r.error, nullptr);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(r.values[i], v) << i;
        EXPECT_EQ(r.used[i], i == 4 ? 20 : 21) << i;
    }
    EXPECT_EQ(r.rejected, 1);
}

TEST(StackCombineTest, LimitsOutsideTheIntegerRangeAndKappaZero) {
    MemorySource source(2, 1, 1);
    for (float x : {100.0f, 200.0f, 300.0f, 65535.0f})
        source.Add({x, x * 1000.0f});
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    struct Case {
        double kappa;
        float first, second;
        uint16_t used;
    } cases[] = {
        // A limit far above 2³¹ keeps everything.
        {1e30, float((100 + 200 + 300 + 65535) / 4.0), float((100 + 200 + 300 + 65535) * 250.0), 4},
        // Kappa 0: only values up to the mean stay.
        {0.0, 200.0f, 200000.0f, 3},
    };
    for (const Case& c : cases) {
        o.kappaHigh = c.kappa;
        o.passes = 1;
        const StackCombineResult r = CombineStack(source, o);
        EXPECT_FLOAT_EQ(r.values[0], c.first) << c.kappa;
        EXPECT_FLOAT_EQ(r.values[1], c.second) << c.kappa;
        EXPECT_EQ(r.used[0], c.used) << c.kappa;
    }
}

TEST(StackCombineTest, BandsBoundTheRowsReadAndMissingValuesAreLeftOut) {
    const float nan = std::nanf("");
    auto make = [&](int32_t band) {
        auto s = std::make_unique<MemorySource>(2, 9, 1);
        for (int f = 0; f < 5; ++f) {
            std::vector<float> frame(18);
            for (int i = 0; i < 18; ++i)
                frame[size_t(i)] = float(i * 10 + f);
            if (f == 2) frame[3] = nan;
            s->Add(frame);
        }
        StackCombineOptions o;
        o.mode = StackCombineMode::Median;
        o.bandRows = band;
        return std::make_pair(std::move(s), o);
    };
    auto [small, o4] = make(4);
    const StackCombineResult banded = CombineStack(*small, o4);
    EXPECT_EQ(small->largestBand, 4);
    auto [whole, o0] = make(9);
    const StackCombineResult all = CombineStack(*whole, o0);
    EXPECT_EQ(banded.values, all.values);
    // Values 30, 31, 33, 34 (frame 2 does not cover): the median is 32.
    EXPECT_FLOAT_EQ(banded.values[3], 32.0f);
    EXPECT_EQ(banded.used[3], 4);
    EXPECT_FLOAT_EQ(banded.values[5], 52.0f);

    MemorySource empty(2, 2, 1);
    EXPECT_STREQ(CombineStack(empty, StackCombineOptions{}).error, "Das Bild enthält keine Daten!");
}

// Stops after a number of bands.
class StopAfter : public ProgressInfo {
public:
    explicit StopAfter(int32_t n) : left_(n) {}
    int32_t CheckAlive() override { return 1; }
    bool IsCancelled() override { return left_ <= 0; }
    void SetRangeText(const char*, int32_t, int32_t max) override { range = max; }
    void SetRange(int32_t, int32_t max) override { range = max; }
    void SetPos(int32_t) override {}
    bool Advance(int32_t) override {
        ++advanced;
        return --left_ > 0;
    }
    int32_t range = 0;
    int32_t advanced = 0;

private:
    int32_t left_;
};

TEST(StackCombineTest, ProgressCountsTheBandsReadAndAStopCancels) {
    MemorySource source(2, 6, 1);
    for (int f = 0; f < 5; ++f)
        source.Add(std::vector<float>(12, float(f)));
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.passes = 2;
    o.bandRows = 2;
    StopAfter plenty(1000);
    o.progress = &plenty;
    const StackCombineResult done = CombineStack(source, o);
    EXPECT_FALSE(done.cancelled);
    // Each band of each frame is read once, however many passes clip it.
    EXPECT_EQ(plenty.range, 3 * 5); // bands × frames
    EXPECT_EQ(plenty.advanced, plenty.range);

    StopAfter soon(4);
    o.progress = &soon;
    const StackCombineResult stopped = CombineStack(source, o);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.error, nullptr);
    EXPECT_TRUE(stopped.values.empty());
    EXPECT_EQ(soon.advanced, 4);
}

// A source whose frames may be read at once: the frames of a band are read on
// all cores, while failures are asked about and progress is reported on the
// calling thread in frame order; the result is that of reading one frame after
// another, on any number of threads, both in one go and pass by pass (as the
// window's stack asks between the passes). Frames 0 and 6 fail once.
class ConcurrentSource : public MemorySource {
public:
    ConcurrentSource(int32_t w, int32_t h, bool concurrent, std::vector<int32_t> failOnce)
        : MemorySource(w, h, 1), concurrent_(concurrent),
          failing_(failOnce.begin(), failOnce.end()) {
        for (int32_t f : failOnce)
            failed_[size_t(f)] = false;
    }
    bool ConcurrentReads() const override { return concurrent_; }
    bool ReadRows(int32_t f, int32_t y0, int32_t rows, float* out) override {
        // Each listed frame fails the first time it is read.
        if (std::count(failing_.begin(), failing_.end(), f) && !failed_[size_t(f)].exchange(true))
            return false;
        return MemorySource::ReadRows(f, y0, rows, out);
    }

private:
    bool concurrent_;
    std::vector<int32_t> failing_;
    std::atomic<bool> failed_[16];
};

TEST(StackCombineTest, FramesReadAtOnceGiveTheResultOfReadingThemInTurn) {
    constexpr int32_t kFrames = 11, kW = 7, kH = 9;
    std::mt19937 rng(17);
    std::vector<std::vector<float>> frames;
    for (int32_t f = 0; f < kFrames; ++f) {
        std::vector<float> v(size_t(kW * kH));
        for (float& x : v)
            x = float(1000 + int32_t(rng() % 200) + (rng() % 23 == 0 ? 30000 : 0));
        frames.push_back(v);
    }
    struct Way {
        StackCombineMode mode;
        bool passByPass;
    };
    for (const Way way :
         {Way{StackCombineMode::SigmaClip, false}, Way{StackCombineMode::SigmaClip, true},
          Way{StackCombineMode::MeanDeviation, true}, Way{StackCombineMode::Median, false}}) {
        const StackCombineMode mode = way.mode;
        StackCombineResult expected;
        int32_t expectedPasses = 0;
        for (const bool concurrent : {false, true})
            for (const int32_t threads : {1, 8}) {
                SCOPED_TRACE(testing::Message()
                             << int32_t(mode) << " pass by pass " << way.passByPass
                             << " concurrent " << concurrent << " threads " << threads);
                SetParallelThreadsForTesting(threads);
                ConcurrentSource source(kW, kH, concurrent, {0, 6});
                for (const auto& v : frames)
                    source.Add(v);
                StackCombineOptions o;
                o.mode = mode;
                o.kappaHigh = o.kappaLow = 2.0;
                o.passes = 4;
                o.deviationHigh = 0.05;
                o.deviationLow = -0.05;
                o.bandRows = 4;
                StopAfter progress(1000);
                o.progress = &progress;
                std::vector<int32_t> asked;
                o.readFailed = [&](int32_t f) {
                    asked.push_back(f);
                    return StackReadAnswer::Retry;
                };
                int32_t passes = 1;
                if (way.passByPass)
                    o.betweenPasses = [&passes](StackPassState& state) {
                        passes = state.pass + 1;
                        return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
                    };
                const StackCombineResult r = CombineStack(source, o);
                SetParallelThreadsForTesting(0);
                // Read at once, a frame that failed is read again before it
                // is asked about: here it is read then.
                EXPECT_EQ(asked,
                          (concurrent ? std::vector<int32_t>{} : std::vector<int32_t>{0, 6}));
                // Bands × frames, each pass reading every frame again.
                EXPECT_EQ(progress.advanced, passes * 3 * kFrames);
                ASSERT_EQ(r.values.size(), size_t(kW * kH));
                if (expected.values.empty()) {
                    expected = r;
                    expectedPasses = passes;
                    if (way.passByPass) {
                        EXPECT_GT(passes, 1);
                    }
                    continue;
                }
                EXPECT_EQ(passes, expectedPasses);
                EXPECT_EQ(std::memcmp(r.values.data(), expected.values.data(),
                                      r.values.size() * sizeof(float)),
                          0);
                EXPECT_EQ(r.used, expected.used);
                EXPECT_EQ(r.rejected, expected.rejected);
            }
    }
}

} // namespace

namespace {

// The rejection map keeps per value the largest rejected value and its frame,
// band by band; a start mean makes the first pass a clipping pass and must have
// the grid's size; the first mean is the plain one.
TEST(StackCombineTest, RejectionMapStartMeanAndFirstMean) {
    MemorySource source(3, 2, 1);
    for (int32_t k = 0; k < 6; ++k) {
        std::vector<float> frame(6, 100.0f);
        if (k == 3) {
            frame[1] = 500.0f;
            frame[4] = 1000.0f;
        }
        if (k == 5) frame[4] = 800.0f;
        source.Add(frame);
    }
    StackCombineOptions o;
    o.mode = StackCombineMode::MeanDeviation;
    o.deviationHigh = 0.1;
    o.passes = 2;
    o.bandRows = 1;
    o.rejectionMap = true;
    o.keepFirstMean = true;
    const std::vector<float> start(6, 100.0f);
    for (const std::vector<float>* startMean : {(const std::vector<float>*)nullptr, &start}) {
        SCOPED_TRACE(startMean != nullptr);
        o.startMean = startMean;
        const StackCombineResult r = CombineStack(source, o);
        ASSERT_EQ(r.error, nullptr);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(r.values[i], 100.0f) << i;
            EXPECT_EQ(r.used[i], i == 4 ? 4 : i == 1 ? 5 : 6) << i;
        }
        EXPECT_FLOAT_EQ(r.rejectedMax[1], 500.0f);
        EXPECT_EQ(r.rejectedFrame[1], 3);
        EXPECT_FLOAT_EQ(r.rejectedMax[4], 1000.0f);
        EXPECT_EQ(r.rejectedFrame[4], 3);
        EXPECT_TRUE(std::isnan(r.rejectedMax[0]));
        EXPECT_EQ(r.rejectedFrame[0], -1);
        EXPECT_EQ(r.rejected, 3);
        if (startMean) {
            // Clipped around the start mean: there is no plain first mean.
            EXPECT_TRUE(std::isnan(r.firstMean[4]));
        } else {
            EXPECT_FLOAT_EQ(r.firstMean[4], (400.0f + 1000.0f + 800.0f) / 6.0f);
            EXPECT_FLOAT_EQ(r.firstMean[0], 100.0f);
        }
    }
    const std::vector<float> small(5, 100.0f);
    o.startMean = &small;
    EXPECT_STREQ(CombineStack(source, o).error, "Das Referenz-Bild hat nicht die passende Größe!");
}

// Passes over the whole image, asked between the passes, give exactly the
// values of the passes run band by band; the call sees every pass and may end
// the stack or change the limits of the next pass.
TEST(StackCombineTest, PassByPassEqualsTheBandsAndTakesNewLimits) {
    // Wide enough that a band's values run through the passes in more than one
    // tile.
    constexpr int32_t kW = 401;
    MemorySource source(kW, 5, 3);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(1000.0f, 30.0f);
    for (int32_t k = 0; k < 12; ++k) {
        std::vector<float> frame(kW * 5 * 3);
        for (float& v : frame)
            v = noise(rng);
        frame[size_t(k * 8 % frame.size())] += 5000.0f;
        if (k == 2) frame[3] = std::numeric_limits<float>::quiet_NaN();
        source.Add(frame);
    }
    for (StackCombineMode mode : {StackCombineMode::SigmaClip, StackCombineMode::MeanDeviation}) {
        SCOPED_TRACE(int(mode));
        StackCombineOptions o = ClipOptions(mode, 1.5, 0.03, -0.05, 2);
        o.passes = 3;
        o.rejectionMap = true;
        o.keepFirstMean = true;
        const StackCombineResult bands = CombineStack(source, o);
        std::vector<std::pair<int32_t, bool>> seen;
        o.betweenPasses = [&](StackPassState& state) {
            seen.push_back({state.pass, state.clipped});
            EXPECT_EQ(state.sigma != nullptr, mode == StackCombineMode::SigmaClip);
            EXPECT_EQ(state.mean->size(), size_t(kW * 5 * 3));
            return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
        };
        const StackCombineResult passes = CombineStack(source, o);
        ASSERT_EQ(passes.error, nullptr);
        // Bit for bit (values where everything was rejected are not numbers).
        ASSERT_EQ(passes.values.size(), bands.values.size());
        EXPECT_EQ(std::memcmp(passes.values.data(), bands.values.data(),
                              bands.values.size() * sizeof(float)),
                  0);
        EXPECT_EQ(passes.used, bands.used);
        EXPECT_EQ(passes.rejected, bands.rejected);
        EXPECT_GT(passes.rejected, 12);
        EXPECT_EQ(passes.passesRun, bands.passesRun);
        EXPECT_EQ(passes.rejectedFrame, bands.rejectedFrame);
        for (size_t i = 0; i < passes.values.size(); ++i) {
            EXPECT_EQ(std::isnan(passes.rejectedMax[i]), std::isnan(bands.rejectedMax[i])) << i;
            if (!std::isnan(bands.rejectedMax[i])) {
                EXPECT_EQ(passes.rejectedMax[i], bands.rejectedMax[i]) << i;
            }
            EXPECT_EQ(passes.firstMean[i], bands.firstMean[i]) << i;
        }
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[0], std::make_pair(0, false));
        EXPECT_EQ(seen[1], std::make_pair(1, true));

        // Abandoned after the first pass: no values.
        o.betweenPasses = [](StackPassState&) { return StackPassAnswer::Abandon; };
        const StackCombineResult abandoned = CombineStack(source, o);
        EXPECT_TRUE(abandoned.abandoned);
        EXPECT_TRUE(abandoned.values.empty());
        EXPECT_EQ(abandoned.error, nullptr);
    }
    // New mean-deviation limits between the passes: the narrower upper limit of
    // the second pass rejects more than the first one's.
    StackCombineOptions o;
    o.mode = StackCombineMode::MeanDeviation;
    o.deviationHigh = 0.5;
    o.passes = 1;
    std::vector<int64_t> rejected;
    o.betweenPasses = [&](StackPassState& state) {
        rejected.push_back(state.rejected);
        if (state.pass == 2) return StackPassAnswer::Finish;
        if (state.pass == 1) state.deviationHigh = 0.02;
        return StackPassAnswer::Next;
    };
    const StackCombineResult r = CombineStack(source, o);
    ASSERT_EQ(rejected.size(), 3u);
    EXPECT_EQ(rejected[0], 0);
    EXPECT_GT(rejected[1], 0);
    EXPECT_GT(rejected[2], rejected[1]);
    EXPECT_EQ(r.rejected, rejected[2]);
    EXPECT_EQ(r.passesRun, 2);

    // A pass skipped in its second band leaves the mean, counts and limits of
    // the pass before: the pass after it gives what it would have given at once.
    o.bandRows = 2;
    bool armed = false;
    int32_t calls = 0;
    o.skipPass = [&] { return armed && ++calls == source.Frames() + 2; };
    std::vector<bool> skipped;
    o.betweenPasses = [&](StackPassState& state) {
        skipped.push_back(state.skipped);
        if (state.skipped) {
            armed = false;
            EXPECT_EQ(state.rejected, rejected[1]);
            EXPECT_FALSE(state.last);
        }
        armed = state.pass == 1;
        if (state.pass == 1) state.deviationHigh = 0.02;
        return state.pass == 3 ? StackPassAnswer::Finish : StackPassAnswer::Next;
    };
    const StackCombineResult afterSkip = CombineStack(source, o);
    EXPECT_EQ(skipped, (std::vector<bool>{false, false, true, false}));
    ASSERT_EQ(afterSkip.values.size(), r.values.size());
    EXPECT_EQ(
        std::memcmp(afterSkip.values.data(), r.values.data(), r.values.size() * sizeof(float)), 0);
    EXPECT_EQ(afterSkip.used, r.used);
    EXPECT_EQ(afterSkip.rejected, r.rejected);
}

} // namespace

namespace {

// Frames in memory; frame `failFrame` cannot be read in the band at row
// `failRow` (-1: every frame can be read).
class FailingSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    bool ReadRows(int32_t f, int32_t y0, int32_t rows, float* out) override {
        if (f == failFrame && y0 == failRow) return false;
        return MemorySource::ReadRows(f, y0, rows, out);
    }
    int32_t failFrame = -1;
    int32_t failRow = -1;
};

// The rows [y0, y1) of every frame of another source.
class RowsOf : public StackFrameSource {
public:
    RowsOf(StackFrameSource& whole, int32_t y0, int32_t y1) : whole_(whole), y0_(y0), y1_(y1) {}
    int32_t Frames() const override { return whole_.Frames(); }
    int32_t Width() const override { return whole_.Width(); }
    int32_t Height() const override { return y1_ - y0_; }
    int32_t Channels() const override { return whole_.Channels(); }
    bool ReadRows(int32_t f, int32_t y0, int32_t rows, float* out) override {
        return whole_.ReadRows(f, y0_ + y0, rows, out);
    }

private:
    StackFrameSource& whole_;
    int32_t y0_, y1_;
};

// 16 frames of 37 × 24 values with noise σ 30, three of them offset, so that
// every clipping pass rejects more; the first `count` of them into `source`.
void AddOffsetFrames(MemorySource& source, int32_t count) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(1000.0f, 30.0f);
    for (int32_t k = 0; k < 16; ++k) {
        std::vector<float> frame(size_t(source.Width()) * size_t(source.Height()));
        for (float& v : frame)
            v = noise(rng);
        if (k % 5 == 1)
            for (float& v : frame)
                v += 90.0f;
        if (k < count) source.Add(frame);
    }
}

// "Beenden" in a later clipping pass drops no frame a part of the image
// already had: the bands that pass finished hold its values of every frame, the
// others (the running band too) the values of every frame of the pass before,
// with their counts and rejections; the result names the rows. Finished in the
// pass's first band, every row holds the pass before. Sigma clipping with the
// values of the unsettled places kept between the passes and without, and the
// mean-deviation limits; asked to finish, or answered "finish" on a frame that
// cannot be read.
TEST(StackCombineTest, FinishingInALaterPassKeepsEveryFrameInEveryBand) {
    constexpr int32_t kW = 37, kH = 24, kFramesHere = 16, kBand = 4;
    FailingSource source(kW, kH, 1);
    AddOffsetFrames(source, kFramesHere);
    const size_t row = kW;
    struct Way {
        StackCombineMode mode;
        StackKeepBounds keep;
        bool readFailure; // the road: a frame that cannot be read, or finishNow
    };
    // Sigma clipping reads no frame after its first pass where it keeps the
    // places not settled: no read can fail there.
    for (const Way way : {Way{StackCombineMode::SigmaClip, StackKeepBounds{}, false},
                          Way{StackCombineMode::SigmaClip, StackKeepBounds{0, 0}, false},
                          Way{StackCombineMode::SigmaClip, StackKeepBounds{0, 0}, true},
                          Way{StackCombineMode::MeanDeviation, StackKeepBounds{}, false},
                          Way{StackCombineMode::MeanDeviation, StackKeepBounds{}, true}}) {
        SCOPED_TRACE(testing::Message() << int32_t(way.mode) << " keep " << way.keep.places
                                        << (way.readFailure ? " read failure" : ""));
        StackCombineOptions o = ClipOptions(way.mode, 1.2, 0.06, -0.06, kBand);
        o.rejectionMap = true;
        o.keep = way.keep;
        o.betweenPasses = [](StackPassState& state) {
            return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
        };
        // The whole passes: one and two clipping passes.
        o.passes = 1;
        const StackCombineResult one = CombineStack(source, o);
        o.passes = 2;
        const StackCombineResult two = CombineStack(source, o);
        ASSERT_EQ(two.passesRun, 2);
        ASSERT_NE(std::memcmp(one.values.data(), two.values.data(), one.values.size() * 4), 0);
        // Three passes asked, finished after `reads` frame bands of the second
        // clipping pass.
        o.passes = 3;
        for (const int32_t reads : {2 * kFramesHere + 3, 3}) {
            SCOPED_TRACE(reads);
            int32_t pass = 0, count = 0;
            o.betweenPasses = [&](StackPassState& state) {
                pass = state.pass + 1;
                count = 0;
                // The frame after the `reads` frame bands fails in the second
                // clipping pass.
                if (way.readFailure && pass == 2) {
                    source.failFrame = reads % kFramesHere;
                    source.failRow = reads / kFramesHere * kBand;
                }
                return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
            };
            if (way.readFailure)
                o.readFailed = [](int32_t) { return StackReadAnswer::Finish; };
            else
                o.finishNow = [&] { return pass == 2 && ++count == reads; };
            const StackCombineResult r = CombineStack(source, o);
            source.failFrame = source.failRow = -1;
            ASSERT_EQ(r.error, nullptr);
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.framesUsed, kFramesHere);
            EXPECT_EQ(r.wholeRows, 0);
            const int32_t rows = reads / kFramesHere * kBand;
            EXPECT_EQ(r.lastPassRows, rows);
            EXPECT_EQ(r.passesRun, rows > 0 ? 2 : 1);
            for (size_t i = 0; i < r.values.size(); ++i) {
                const StackCombineResult& want = int32_t(i / row) < rows ? two : one;
                ASSERT_EQ(r.values[i], want.values[i]) << i;
                ASSERT_EQ(r.used[i], want.used[i]) << i;
                ASSERT_EQ(r.rejectedFrame[i], want.rejectedFrame[i]) << i;
            }
            // No value comes from only the frames the running band had read.
            EXPECT_GT(*std::min_element(r.used.begin(), r.used.end()), reads % kFramesHere + 1);
            // The counts are those of the values: each place's clipping is its
            // own, so the rows above are the second pass's of those rows alone
            // and the rows below the first pass's of theirs.
            int64_t left = 0;
            for (const uint16_t used : r.used)
                left += kFramesHere - used;
            EXPECT_EQ(r.rejected, left);
            StackCombineOptions alone = o;
            alone.finishNow = nullptr;
            alone.readFailed = nullptr;
            alone.betweenPasses = [](StackPassState& state) {
                return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
            };
            std::vector<int64_t> byFrame(size_t(kFramesHere), 0);
            for (const auto& [y0, y1, passes] : {std::tuple{0, rows, 2}, std::tuple{rows, kH, 1}}) {
                if (y0 == y1) continue;
                RowsOf part(source, y0, y1);
                alone.passes = passes;
                const StackCombineResult counted = CombineStack(part, alone);
                ASSERT_EQ(counted.rejectedByFrame.size(), byFrame.size());
                for (size_t f = 0; f < byFrame.size(); ++f)
                    byFrame[f] += counted.rejectedByFrame[f];
            }
            EXPECT_EQ(r.rejectedByFrame, byFrame);
            o.finishNow = nullptr;
            o.readFailed = nullptr;
        }
    }
}

// "Beenden" in the first pass, and in the modes that combine band by band, drops
// no frame a band already had: the bands finished keep what they combined of
// every frame, the running band and those below it hold the stack of the frames
// read so far in the running band (the frames before the one that could not be
// read), and the result names the rows and the frames. Finished in the first
// band, every row holds those frames; finished after the running band's last
// frame, every row holds every frame. In every mode, with the clipping modes
// both band by band and pass by pass (their first pass: the plain mean, or the
// clipping around a start mean).
TEST(StackCombineTest, FinishingInTheFirstPassKeepsTheBandsThatHadEveryFrame) {
    constexpr int32_t kW = 37, kH = 24, kFramesHere = 16, kBand = 4;
    FailingSource source(kW, kH, 1);
    AddOffsetFrames(source, kFramesHere);
    const size_t row = kW;
    const std::vector<float> start(size_t(kW) * kH, 1010.0f);
    struct Way {
        StackCombineMode mode;
        bool passByPass;
        bool startMean;
    };
    struct Finish {
        int32_t band, frames; // finished in `band` with `frames` read of it
        bool readFailure;     // by a frame that cannot be read, else by finishNow
    };
    for (const Way way :
         {Way{StackCombineMode::Mean, false, false}, Way{StackCombineMode::Median, false, false},
          Way{StackCombineMode::SigmaClip, false, false},
          Way{StackCombineMode::SigmaClip, true, false},
          Way{StackCombineMode::MeanDeviation, true, false},
          Way{StackCombineMode::MeanDeviation, true, true}}) {
        SCOPED_TRACE(testing::Message() << int32_t(way.mode) << " pass by pass " << way.passByPass
                                        << " start mean " << way.startMean);
        StackCombineOptions o = ClipOptions(way.mode, 1.2, 0.06, -0.06, kBand);
        o.passes = 3;
        if (way.startMean) o.startMean = &start;
        // What the first pass gives (band by band: the whole stack).
        if (way.passByPass)
            o.betweenPasses = [](StackPassState&) { return StackPassAnswer::Finish; };
        const StackCombineResult full = CombineStack(source, o);
        ASSERT_EQ(full.error, nullptr);
        for (const Finish finish : {Finish{2, 5, false}, Finish{2, 5, true}, Finish{0, 5, false},
                                    Finish{0, 5, true}, Finish{1, kFramesHere, false}}) {
            SCOPED_TRACE(testing::Message()
                         << "band " << finish.band << ", frames " << finish.frames
                         << (finish.readFailure ? " unread" : ""));
            // The stack of the frames read so far.
            MemorySource first(kW, kH, 1);
            AddOffsetFrames(first, finish.frames);
            const StackCombineResult part = CombineStack(first, o);
            int32_t reads = 0;
            if (finish.readFailure) {
                source.failFrame = finish.frames;
                source.failRow = finish.band * kBand;
                o.readFailed = [](int32_t) { return StackReadAnswer::Finish; };
            } else {
                o.finishNow = [&] { return ++reads == finish.band * kFramesHere + finish.frames; };
            }
            const StackCombineResult r = CombineStack(source, o);
            source.failFrame = source.failRow = -1;
            o.finishNow = nullptr;
            o.readFailed = nullptr;
            ASSERT_EQ(r.error, nullptr);
            ASSERT_FALSE(r.cancelled);
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.framesUsed, finish.frames);
            const int32_t rows = finish.frames < kFramesHere ? finish.band * kBand : 0;
            EXPECT_EQ(r.wholeRows, rows);
            ASSERT_EQ(r.values.size(), full.values.size());
            for (size_t i = 0; i < r.values.size(); ++i) {
                // The bands finished keep their values of every frame.
                if (int32_t(i / row) < rows) {
                    ASSERT_EQ(r.values[i], full.values[i]) << i;
                    ASSERT_EQ(r.used[i], full.used[i]) << i;
                    continue;
                }
                const StackCombineResult& want = finish.frames < kFramesHere ? part : full;
                ASSERT_NEAR(r.values[i], want.values[i], 1e-3) << i;
                ASSERT_EQ(r.used[i], want.used[i]) << i;
            }
        }
    }
}

// Pass by pass, each step combines one band of one pass (the band of every
// frame read in it), and the question between the passes comes in a step of its
// own that reads nothing; the steps give what CombineStack gives.
TEST(StackCombineTest, PassByPassStepsAreBandsAndTheQuestionsComeBetweenThem) {
    MemorySource source(6, 5, 1);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(500.0f, 20.0f);
    for (int32_t k = 0; k < 9; ++k) {
        std::vector<float> frame(6 * 5);
        for (float& v : frame)
            v = noise(rng);
        frame[size_t(k * 7 % frame.size())] += 3000.0f;
        source.Add(frame);
    }
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.kappaHigh = 1.5;
    o.passes = 2;
    o.bandRows = 2; // three bands
    int32_t asked = 0;
    o.betweenPasses = [&](StackPassState& state) {
        ++asked;
        return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
    };
    const StackCombineResult whole = CombineStack(source, o);
    ASSERT_EQ(whole.error, nullptr);
    const int32_t askedWhole = asked;
    asked = 0;

    // What each step read (in bands) and whether it asked.
    struct Counting final : StackFrameSource {
        MemorySource& inner;
        int32_t reads = 0;
        std::vector<int32_t> bandStarts;
        explicit Counting(MemorySource& s) : inner(s) {}
        int32_t Frames() const override { return inner.Frames(); }
        int32_t Width() const override { return inner.Width(); }
        int32_t Height() const override { return inner.Height(); }
        int32_t Channels() const override { return inner.Channels(); }
        bool ReadRows(int32_t f, int32_t y0, int32_t rows, float* out) override {
            ++reads;
            bandStarts.push_back(y0);
            return inner.ReadRows(f, y0, rows, out);
        }
    };
    // The first pass reads one band of every frame a step. The later passes
    // take the values the first kept of the places not settled, and read
    // only when those did not fit the bound (0).
    for (const int64_t keepLimit : {int64_t{-1}, int64_t{0}}) {
        SCOPED_TRACE(testing::Message() << "bound " << keepLimit);
        o.keep.places = keepLimit;
        asked = 0;
        Counting counting(source);
        StackCombiner combiner(counting, o);
        EXPECT_GE(combiner.Steps(), 3 * 2 + 2);
        int32_t steps = 0;
        bool done = false;
        while (!done) {
            const int32_t readsBefore = counting.reads, askedBefore = asked;
            counting.bandStarts.clear();
            done = combiner.Step();
            ++steps;
            const int32_t read = counting.reads - readsBefore;
            if (asked != askedBefore) {
                EXPECT_EQ(read, 0) << steps; // a question step reads nothing
                EXPECT_EQ(asked, askedBefore + 1);
                continue;
            }
            ASSERT_FALSE(done);
            if (asked > 0 && keepLimit < 0) {
                EXPECT_EQ(read, 0) << steps;
                continue;
            }
            // One band of every frame.
            EXPECT_EQ(read, source.Frames()) << steps;
            ASSERT_FALSE(counting.bandStarts.empty());
            EXPECT_TRUE(std::all_of(counting.bandStarts.begin(), counting.bandStarts.end(),
                                    [&](int32_t y) { return y == counting.bandStarts[0]; }));
        }
        EXPECT_EQ(asked, askedWhole);
        // Three bands and a question per pass; without room for the values
        // of the places not settled, the first band once more as the first
        // pass starts again.
        EXPECT_EQ(steps, asked * 4 + (keepLimit == 0 ? 1 : 0));
        const StackCombineResult stepped = combiner.Take();
        ASSERT_EQ(stepped.values.size(), whole.values.size());
        EXPECT_EQ(std::memcmp(stepped.values.data(), whole.values.data(),
                              whole.values.size() * sizeof(float)),
                  0);
        EXPECT_EQ(stepped.used, whole.used);
        EXPECT_EQ(stepped.rejected, whole.rejected);
    }
}

} // namespace

namespace {

// FNV-1a over the bytes of every part of a result, so that a change of any bit
// of the values, counts, rejection map or first mean shows.
struct ResultHash {
    uint64_t h = 14695981039346656037ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class V> void Values(const V& v) {
        const uint64_t n = v.size();
        Bytes(&n, sizeof n);
        Bytes(v.data(), v.size() * sizeof(v[0]));
    }
};

uint64_t HashOf(const StackCombineResult& r) {
    ResultHash hash;
    hash.Values(r.values);
    hash.Values(r.used);
    hash.Values(r.rejectedByFrame);
    hash.Values(r.firstMean);
    hash.Values(r.rejectedMax);
    hash.Values(r.rejectedFrame);
    hash.Bytes(&r.rejected, sizeof r.rejected);
    hash.Bytes(&r.passesRun, sizeof r.passesRun);
    return hash.h;
}

// Twelve frames of 16-bit samples, 64 × 48 (enough for one outlier to lie more
// than three standard deviations from the mean), grey or colour: noise around a level
// that differs from place to place, hot and dark outliers, a stripe the third
// frame does not cover. Made with a fixed integer hash, so the frames are the
// same on every system.
MemorySource FixedSeries(int32_t channels) {
    constexpr int32_t kW = 64, kH = 48;
    MemorySource source(kW, kH, channels);
    for (uint32_t f = 0; f < 12; ++f) {
        std::vector<float> frame(size_t(kW * kH * channels));
        for (uint32_t i = 0; i < frame.size(); ++i) {
            uint32_t z = (f * 0x9E3779B9u) ^ (i * 0x85EBCA6Bu);
            z ^= z >> 16;
            z *= 0x7FEB352Du;
            z ^= z >> 15;
            z *= 0x846CA68Bu;
            z ^= z >> 16;
            uint32_t v = 1000 + (i % 97) * 40 + (z & 0x1FF);
            if (z % 53 == 0) v = 60000;
            if (z % 211 == 1) v = 0;
            frame[i] = float(v);
        }
        if (f == 2)
            std::fill_n(frame.begin() + 5 * kW * channels, kW * channels,
                        std::numeric_limits<float>::quiet_NaN());
        source.Add(std::move(frame));
    }
    return source;
}

// Every clipping mode over a fixed series gives exactly the result it gave when
// the combination's value loop was last rewritten (hashes of every byte of the
// result), in one go and pass by pass, on one thread and on several: a faster
// combination must not change a single bit of a stack.
TEST(StackCombineTest, ClippedStacksOfAFixedSeriesKeepTheirBytes) {
    struct Case {
        const char* name;
        int32_t channels;
        StackCombineMode mode;
        double high, low; // kappas or deviations
        int32_t passes;
        int32_t bandRows;
        uint64_t hash;          // in one go
        uint64_t passesHash;    // pass by pass (with the rejections per frame)
        bool fromStart = false; // the first pass clips around the series' level
    };
    const Case cases[] = {
        {"grey sigma 3/3", 1, StackCombineMode::SigmaClip, 3.0, 3.0, 10, 0, 0xaa0ce61b6eb85a17ull,
         0xefc3f8f0aec81c9cull},
        {"grey sigma 2/0 bands", 1, StackCombineMode::SigmaClip, 2.0, 0.0, 4, 7,
         0x4a4dfbe1fac8e461ull, 0x1144173b6a014598ull},
        {"grey sigma 1.5/1.5", 1, StackCombineMode::SigmaClip, 1.5, 1.5, 3, 0,
         0x9f18dfaaf449ae9dull, 0x9677e22f48d07b0dull},
        {"grey deviation", 1, StackCombineMode::MeanDeviation, 0.2, -0.2, 4, 0,
         0xfb17e2a560960d7aull, 0x85b4e36803b42023ull},
        {"grey deviation high only", 1, StackCombineMode::MeanDeviation, 0.1, -1.0, 3, 5,
         0xb17150dcb3c09930ull, 0x30cf0ab5dd390ff0ull},
        {"colour sigma 3/3", 3, StackCombineMode::SigmaClip, 3.0, 3.0, 10, 0, 0x9c08ea8b94349c83ull,
         0x8d2ee832b4f6454eull},
        {"colour sigma 1.5/2 bands", 3, StackCombineMode::SigmaClip, 1.5, 2.0, 5, 9,
         0x2c3c6ec2c0db0e71ull, 0x20c846985c5c03d8ull},
        {"colour deviation", 3, StackCombineMode::MeanDeviation, 0.15, -0.3, 4, 0,
         0xd09c3dbc192f042ull, 0x9b4af90efb374324ull},
        {"grey deviation from a start mean", 1, StackCombineMode::MeanDeviation, 0.1, -0.1, 3, 0,
         0x4229fe062e37fa60ull, 0xc830846faf21cad1ull, true},
    };
    for (const Case& c : cases) {
        MemorySource source = FixedSeries(c.channels);
        std::vector<float> level(size_t(source.Width() * source.Height() * c.channels));
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = float(1256 + (i % 97) * 40);
        // Pass by pass, sigma clipping keeps the values of the places not
        // settled: without a bound, with none fitting, and with a bound the
        // first pass outgrows part of the way through.
        for (const int64_t keepLimit : {int64_t{-1}, int64_t{0}, int64_t{100000}})
            for (const bool passByPass : {false, true})
                for (const int32_t threads : {1, 4}) {
                    if (!passByPass && keepLimit >= 0) continue;
                    SCOPED_TRACE(testing::Message()
                                 << c.name << " pass by pass " << passByPass << " threads "
                                 << threads << " bound " << keepLimit);
                    SetParallelThreadsForTesting(threads);
                    StackCombineOptions o;
                    o.keep.places = keepLimit;
                    o.mode = c.mode;
                    o.kappaHigh = c.high;
                    o.kappaLow = c.low;
                    o.deviationHigh = c.high;
                    o.deviationLow = c.low;
                    o.passes = c.passes;
                    o.bandRows = c.bandRows;
                    o.keepFirstMean = true;
                    o.rejectionMap = true;
                    if (c.fromStart) o.startMean = &level;
                    if (passByPass)
                        o.betweenPasses = [](StackPassState& state) {
                            return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
                        };
                    const StackCombineResult r = CombineStack(source, o);
                    SetParallelThreadsForTesting(0);
                    ASSERT_EQ(r.error, nullptr);
                    EXPECT_GT(r.rejected, 0);
                    EXPECT_EQ(HashOf(r), passByPass ? c.passesHash : c.hash)
                        << std::hex << "0x" << HashOf(r) << std::dec << " passes " << r.passesRun;
                }
    }
}

} // namespace
