// Tests of the derived dark: temperature scaling, two-dark interpolation with the
// bias, weighting with the black offset, the cache, compact mode and copies; and
// the effective temperature of a dark series.
#include "image/calib/correction/dark_frame_set.h"

#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A 2 × 2 frame with R = G = B = the four values, x first.
Arry FrameDarkFrameSet(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Arry frame;
    DimSpec spec;
    spec.Set2(2, 2);
    frame.ConstructDims(kArryDouble, spec);
    const uint16_t values[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        const dRGB16 px = MakeRGB16(values[i], values[i], values[i]);
        std::memcpy(frame.Array2DElementPtr(i % 2, i / 2), &px, sizeof px);
    }
    return frame;
}

uint16_t AtDarkFrameSet(const Arry& frame, int i, int c = 0) {
    dRGB16 px;
    std::memcpy(&px, frame.Array2DElementPtr(i % 2, i / 2), sizeof px);
    return px.Word(c);
}

DarkFrameSet Set(const Arry& master, double darkTemp) {
    DarkFrameSet set;
    set.masterDark.Copy(master, 0);
    set.darkTemp = darkTemp;
    set.coefficient = 5.0;
    set.scale = 1.0;
    set.hotLimit = 49152;
    set.dirty = true;
    return set;
}

TEST(DarkFrameSetTest, SameTemperatureAndNoWeightGiveTheMaster) {
    DarkFrameSet set = Set(FrameDarkFrameSet(100, 40000, 0, 60000), 20.0);
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 20.0, nullptr));
    ASSERT_TRUE(set.derivedDark.SameShape(set.masterDark));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(AtDarkFrameSet(set.derivedDark, i), AtDarkFrameSet(set.masterDark, i)) << i;
    EXPECT_EQ(set.GetOffset(), 0);
    EXPECT_EQ(set.direction, 0);
}

TEST(DarkFrameSetTest, WarmerFrameDoublesTheDark) {
    DarkFrameSet set = Set(FrameDarkFrameSet(100, 40000, 0, 30000), 20.0);
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 25.0, nullptr));
    EXPECT_EQ(set.direction, 1);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 0), 200);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 1), 65535); // clamped
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 2), 0);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 3, 2), 60000);
}

TEST(DarkFrameSetTest, ColderFrameHalvesAllButHotPixels) {
    DarkFrameSet set = Set(FrameDarkFrameSet(100, 101, 50000, 49152), 20.0);
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 15.0, nullptr));
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 0), 50);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 1), 50);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 2), 50000); // above the hot-pixel limit
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 3), 24576);
    EXPECT_EQ(set.GetOffset(), 0);

    // With a black offset the scaling keeps it: s × 0.5 + (1 − 0.5) × b.
    ASSERT_TRUE(set.ComputeScaledDark(false, 1000, 15.0, nullptr));
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 0), 550);
    EXPECT_EQ(set.GetOffset(), 500);
}

TEST(DarkFrameSetTest, BiasAsSecondDarkInterpolates) {
    // Master at 20 °C, bias at 10 °C, frame at 15 °C: bias × 2/3 + master × 1/3.
    DarkFrameSet set = Set(FrameDarkFrameSet(300, 0, 60000, 3000), 20.0);
    set.bias.Copy(FrameDarkFrameSet(600, 900, 600, 0), 0);
    set.biasTemp = 10.0;
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 15.0, nullptr));
    EXPECT_EQ(set.direction, -1);
    EXPECT_NEAR(AtDarkFrameSet(set.derivedDark, 0), 500, 1);
    EXPECT_NEAR(AtDarkFrameSet(set.derivedDark, 1), 600, 1);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 2), 60000); // a hot pixel of the master stays
    EXPECT_NEAR(AtDarkFrameSet(set.derivedDark, 3), 1000, 1);
    EXPECT_NEAR(set.cachedC, 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(set.cachedD, 2.0 / 3.0, 1e-12);

    // AtDarkFrameSet the bias temperature the bias alone is the dark.
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 10.0, nullptr));
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 0), 600);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 1), 900);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 3), 0);

    // A bias without its temperature does not take part.
    set.biasTemp = -568.0;
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 25.0, nullptr));
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 0), 600); // master 300 doubled
}

TEST(DarkFrameSetTest, RepeatedCallUsesTheCache) {
    DarkFrameSet set = Set(FrameDarkFrameSet(100, 200, 300, 400), 20.0);
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 25.0, nullptr));
    // Mark the result: an unchanged call leaves it alone.
    dRGB16 marked = MakeRGB16(7, 7, 7);
    std::memcpy(set.derivedDark.Array2DElementPtr(0, 0), &marked, sizeof marked);
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 25.0, nullptr));
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 0), 7);
    // Another temperature recomputes.
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 30.0, nullptr));
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 0), 400);

    // Without a derived dark and not dirty there is nothing to do.
    DarkFrameSet idle = Set(FrameDarkFrameSet(1, 2, 3, 4), 20.0);
    idle.dirty = false;
    EXPECT_FALSE(idle.ComputeScaledDark(false, 0, 25.0, nullptr));
    EXPECT_FALSE(idle.HasDerived());
}

TEST(DarkFrameSetTest, CompactModeWritesAPlane) {
    DarkFrameSet set = Set(FrameDarkFrameSet(100, 200, 300, 400), 20.0);
    ASSERT_TRUE(set.ComputeScaledDark(true, 0, 25.0, nullptr));
    EXPECT_EQ(set.derivedDark.NumDims(), 0);
    CompactPlaneHeader header{};
    ASSERT_TRUE(IsCompactPlane(set.compactDerived, &header));
    EXPECT_EQ(header.width, 2);
    EXPECT_EQ(header.height, 2);
    const uint16_t* samples = CompactPlaneSamples(set.compactDerived);
    EXPECT_EQ(samples[0], 200);
    EXPECT_EQ(samples[1], 400);
    EXPECT_EQ(samples[2], 600);
    EXPECT_EQ(samples[3], 800);
    EXPECT_TRUE(set.compactMode);

    // Back to pixels: the plane is freed.
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 25.0, nullptr));
    EXPECT_EQ(set.compactDerived.NumDims(), 0);
    EXPECT_EQ(AtDarkFrameSet(set.derivedDark, 3), 800);
}

TEST(DarkFrameSetTest, CopiesForLongJobs) {
    DarkFrameSet set = Set(FrameDarkFrameSet(100, 200, 300, 400), 20.0);
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, 25.0, nullptr));
    const ArrRect rect{1, 1, 1, 0, 2, 1};
    DarkFrameSet copy;
    copy.CopyFrom(set, &rect);
    EXPECT_EQ(copy.darkTemp, 20.0);
    EXPECT_EQ(copy.cachedC, 2.0);
    ASSERT_EQ(copy.derivedDark.DimSize(0), 1);
    ASSERT_EQ(copy.derivedDark.DimSize(1), 2);
    EXPECT_EQ(copy.masterDark.NumDims(), 0);
    EXPECT_EQ(copy.compactMaster.NumDims(), 0);

    // A dirty set hands over compact copies, from which the copy computes.
    DarkFrameSet dirty = Set(FrameDarkFrameSet(100, 200, 300, 400), 20.0);
    dirty.bias.Copy(FrameDarkFrameSet(5, 5, 5, 5), 0);
    DarkFrameSet second;
    second.CopyFrom(dirty, nullptr);
    EXPECT_TRUE(second.dirty);
    ASSERT_TRUE(IsCompactPlane(second.compactMaster));
    ASSERT_TRUE(IsCompactPlane(second.compactBias));
    ASSERT_TRUE(second.ComputeScaledDark(true, 0, 25.0, nullptr));
    EXPECT_EQ(CompactPlaneSamples(second.compactDerived)[3], 800);
    EXPECT_EQ(second.GetOffset(), 0);
}

TEST(DarkFrameSetTest, ParametersFromTheSettings) {
    ImageSettings settings;
    InitImageSettings(settings);
    EXPECT_FALSE(DarkFrameSet::IsScalingOn(settings));
    DarkFrameSet set;
    set.TakeSettings(settings);
    EXPECT_TRUE(set.dirty);
    EXPECT_LE(set.darkTemp, kNoTemperature); // switched off
    EXPECT_LE(set.biasTemp, kNoTemperature);
    EXPECT_EQ(set.coefficient, 5.0);
    EXPECT_EQ(set.hotLimit, 49152);
    settings.darkTemp = TemperatureToCode(-10.0, true);
    EXPECT_TRUE(DarkFrameSet::IsScalingOn(settings));
    settings.darkScale = 0.5;
    set.TakeSettings(settings);
    EXPECT_EQ(set.darkTemp, -10.0);
    EXPECT_EQ(set.scale, 0.5);

    set.masterDark.Copy(FrameDarkFrameSet(1, 2, 3, 4), 0);
    ASSERT_TRUE(set.ComputeScaledDark(false, 0, -10.0, nullptr));
    EXPECT_TRUE(set.HasDerived());
    set.FreeDerived();
    EXPECT_FALSE(set.HasDerived());
    EXPECT_FALSE(set.dirty);
    EXPECT_EQ(set.GetOffset(), 0);
}

// The effective temperature of a dark series: the mean of the dark currents, not
// of the temperatures; frames without a temperature and a series without a
// doubling coefficient do not count.
TEST(EffectiveTemperatureTest, TheMeanDarkCurrentGivesTheTemperature) {
    struct Case {
        const char* name;
        double doubling;
        std::vector<double> temperatures;
        int32_t known;
        double expected;
    };
    const Case cases[] = {
        {"one frame", 6, {12.5}, 1, 12.5},
        {"currents 1 and 2", 6, {10, 16}, 2, 6 * std::log2(1.5) + 10},
        {"unknown skipped", 6, {kNoTemperature, 10, -300, 16}, 2, 6 * std::log2(1.5) + 10},
        {"equal", 5, {-5, -5, -5}, 3, -5},
        {"no doubling", 0, {10, 16}, 0, kNoTemperature},
        {"none", 6, {}, 0, kNoTemperature},
    };
    for (const Case& c : cases) {
        EffectiveTemperature t(c.doubling);
        for (double celsius : c.temperatures)
            t.Add(celsius);
        EXPECT_EQ(t.Known(), c.known) << c.name;
        EXPECT_NEAR(t.Value(), c.expected, 1e-12) << c.name;
    }
}

} // namespace
