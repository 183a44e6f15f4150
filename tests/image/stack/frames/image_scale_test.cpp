// Tests of resampling image arrays by factors that are not whole reductions.
#include "image/stack/frames/image_scale.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"

#include <gtest/gtest.h>

namespace {

Arry Filled(int32_t w, int32_t h, uint16_t v) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(v, uint16_t(v / 2), uint16_t(v / 4));
    return a;
}

TEST(ImageScale, FractionalFactorsResampleThroughTheAccumulator) {
    InstallImageScaler();
    struct Case {
        double s;
        int32_t w, h;
    };
    const Case cases[] = {{1.5, 15, 9}, {0.75, 7, 4}, {1.0 / 3, 3, 2}, {2.5, 25, 15}};
    for (const Case& c : cases) {
        Arry source = Filled(10, 6, 4000);
        Arry target;
        ASSERT_EQ(ScaleImageArray(source, target, c.s), nullptr) << c.s;
        ASSERT_EQ(target.DimSize(0), c.w) << c.s;
        ASSERT_EQ(target.DimSize(1), c.h) << c.s;
        // A constant image stays constant wherever a pixel was covered fully, up
        // to the 1/256 steps in which area averaging weighs partial pixels.
        const dRGB16 inner = *PixelAt(target, c.w / 2, c.h / 2);
        EXPECT_NEAR(inner.r, 4000, 20) << c.s;
        EXPECT_NEAR(inner.g, 2000, 10) << c.s;
        EXPECT_NEAR(inner.b, 1000, 5) << c.s;
        EXPECT_EQ(inner.tag, dRGB16::kTag) << c.s;
        // The source is only read.
        EXPECT_EQ(PixelAt(source, 3, 3)->r, 4000);
    }
    SetFractionalImageScaler(nullptr);
}

TEST(ImageScale, WithoutTheScalerFractionalFactorsFail) {
    SetFractionalImageScaler(nullptr);
    Arry source = Filled(4, 4, 100);
    Arry target = Filled(2, 2, 7);
    EXPECT_STREQ(ScaleImageArray(source, target, 1.5), "Fehler bei der Skalierung des Bildes");
    EXPECT_EQ(target.DimSize(0), 2);
}

} // namespace
