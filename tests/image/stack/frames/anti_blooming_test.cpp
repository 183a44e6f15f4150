// The anti-blooming pass over one channel: the pixels below a saturated run get
// the correction, constant or fading over the decay distance, only in the
// tested word of a colour image and in all words of a Bayer site; the rows above
// the run and the other sites stay.
#include "image/stack/frames/anti_blooming.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr uint16_t kDim = 100;
constexpr uint16_t kBright = 60000;

// Two columns of six rows, grey; column 1 carries a saturated run at row 2.
Arry Trail() {
    Arry a;
    MakePixelArray(a, 2, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            const uint16_t v = x == 1 && y == 2 ? kBright : kDim;
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

TEST(AntiBloomingPassTest, PixelsBelowASaturatedRunAreCorrected) {
    struct Case {
        const char* name;
        int32_t decay;
        AntiBloomingChannel channel;
        std::array<uint16_t, 6> red, green; // column 1, rows 0 … 5
    };
    const Case cases[] = {
        {"constant, red word",
         0,
         {0, false, 0, 0},
         {100, 100, 60000, 105, 105, 105},
         {100, 100, 60000, 100, 100, 100}},
        {"fading over 2 rows",
         2,
         {0, false, 0, 0},
         {100, 100, 60000, 102, 100, 100},
         {100, 100, 60000, 100, 100, 100}},
        {"Bayer site (1, 0)",
         0,
         {1, true, 1, 0},
         {100, 100, 60000, 100, 105, 100},
         {100, 100, 60000, 100, 105, 100}},
    };
    for (const Case& c : cases) {
        Arry image = Trail();
        EXPECT_EQ(AntiBloomingPass(image, 5, c.decay, 15, c.channel, nullptr, false, nullptr), 1)
            << c.name;
        for (int32_t y = 0; y < 6; ++y) {
            EXPECT_EQ(PixelAt(image, 1, y)->r, c.red[size_t(y)]) << c.name << " row " << y;
            EXPECT_EQ(PixelAt(image, 1, y)->g, c.green[size_t(y)]) << c.name << " row " << y;
            EXPECT_EQ(PixelAt(image, 0, y)->r, kDim) << c.name << " row " << y;
        }
    }
}

TEST(AntiBloomingPassTest, NoToleranceFindsNoRunAndChangesNothing) {
    Arry image = Trail();
    EXPECT_EQ(AntiBloomingPass(image, 5, 0, 0, AntiBloomingChannel{}, nullptr, false, nullptr), 0);
    for (int32_t y = 0; y < 6; ++y)
        EXPECT_EQ(PixelAt(image, 1, y)->r, y == 2 ? kBright : kDim) << y;
}

} // namespace
