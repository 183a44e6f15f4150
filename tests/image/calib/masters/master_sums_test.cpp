// The sum image's master operations: plain addition with its size check, the
// dark subtraction of flats, hot pixels against their neighbourhood, and the
// store into a master, alone and weighted against the old master (normalised
// sums weigh as the frames they stand for).
#include "image/calib/masters/sum_image.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Arry FrameMasterSums(int32_t w, int32_t h, uint16_t v, uint16_t step = 0) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto u = uint16_t(v + step * (x + 3 * y));
            *PixelAt(a, x, y) = MakeRGB16(u, uint16_t(u + 1), uint16_t(u + 2));
        }
    return a;
}

TEST(MasterSumsTest, FramesAddUpAndAFrameOfAnotherSizeIsRefused) {
    SumImage acc;
    EXPECT_EQ(acc.AddMasterFrame(FrameMasterSums(4, 3, 100, 1)), nullptr);
    EXPECT_EQ(acc.frames, 1u);
    EXPECT_EQ(acc.At(2, 1).r, 105u);
    EXPECT_EQ(acc.At(2, 1).count, 1u);
    EXPECT_EQ(acc.AddMasterFrame(FrameMasterSums(4, 3, 200, 1)), nullptr);
    EXPECT_EQ(acc.At(2, 1).r, 105u + 205u);
    EXPECT_EQ(acc.At(2, 1).b, 107u + 207u);
    EXPECT_EQ(acc.At(2, 1).count, 2u);
    EXPECT_EQ(std::string(acc.AddMasterFrame(FrameMasterSums(3, 4, 1))), "Bildgröße passt nicht!");
    EXPECT_EQ(acc.frames, 2u);
    EXPECT_EQ(acc.At(2, 1).r, 310u);
}

TEST(MasterSumsTest, DarkBrighterThanTheFlatZeroesThePixelAndItsCount) {
    SumImage acc;
    acc.AddMasterFrame(FrameMasterSums(3, 2, 1000));
    acc.AddMasterFrame(FrameMasterSums(3, 2, 1000));
    Arry dark = FrameMasterSums(3, 2, 300);
    *PixelAt(dark, 1, 1) = MakeRGB16(1500, 10, 10);
    EXPECT_EQ(acc.SubtractDark(dark, 2), nullptr);
    EXPECT_EQ(acc.At(0, 0).r, 2000u - 600u);
    EXPECT_EQ(acc.At(0, 0).count, 2u);
    EXPECT_EQ(acc.At(1, 1).r, 0u);
    EXPECT_EQ(acc.At(1, 1).count, 0u);
    EXPECT_EQ(std::string(acc.SubtractDark(FrameMasterSums(2, 2, 1), 1)),
              "Dunkelbildgröße oder Farbtiefe passt nicht!");
}

TEST(MasterSumsTest, StoreMasterAloneAndWeighted) {
    struct Case {
        const char* name;
        bool normalise;
        double weight;
        double total;
        uint16_t red; // of pixel (0, 0)
    };
    // Frames 90 and 110 (mean 100); old master 400 of weight W.
    const Case cases[] = {
        {"alone", false, 0, 2, 100},
        {"weighted sums", false, 2, 4, 250},
        {"weighted means", true, 2, 4, 250}, // the means weigh as the two frames
        {"weight cancelling the frames", false, -2, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SumImage acc;
        acc.AddMasterFrame(FrameMasterSums(3, 2, 90));
        acc.AddMasterFrame(FrameMasterSums(3, 2, 110));
        if (c.normalise) acc.DivideByCounts();
        Arry master = FrameMasterSums(3, 2, 400);
        EXPECT_EQ(acc.StoreMaster(master, c.weight), c.total);
        EXPECT_EQ(PixelAt(master, 0, 0)->r, c.red);
    }
}

TEST(MasterSumsTest, HotPixelsStandAboveTheirNeighbourhood) {
    SumImage acc;
    Arry frame = FrameMasterSums(9, 7, 1000); // words 1000, 1001, 1002
    *PixelAt(frame, 4, 3) = MakeRGB16(4000, 1001, 1002);
    acc.AddMasterFrame(frame);
    Arry target;
    // Without a filter every word above the threshold is hot, reduced by nothing:
    // the blue words and the planted red one.
    EXPECT_EQ(acc.DetectHotPixels(target, 1001, 0, 0, 65536, -1), 9 * 7 + 1);
    EXPECT_EQ(PixelAt(target, 0, 0)->b, 1002);
    EXPECT_EQ(PixelAt(target, 0, 0)->g, 0);
    SumImage again;
    again.AddMasterFrame(frame);
    Arry hot;
    // With the median background of radius 1 only the planted red word stands out.
    EXPECT_EQ(again.DetectHotPixels(hot, 256, 0x4, 1, 65536, -1), 1);
    EXPECT_GT(PixelAt(hot, 4, 3)->r, 2900);
    EXPECT_EQ(PixelAt(hot, 4, 3)->g, 0);
    EXPECT_EQ(PixelAt(hot, 3, 3)->r, 0);
}

} // namespace
