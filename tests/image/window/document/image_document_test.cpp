// The image document without a window: the image on display, its pixel format
// and the 16-bit copy the alignment and stacking jobs take of it.
#include "image/window/document/image_document.h"
#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/image_window_codes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The words of pixel i of an image of 8-byte pixels.
void PixelWords(const Arry& image, int32_t i, uint16_t words[4]) {
    std::memcpy(words, image.FirstPtr() + 8 * i, 8);
}

TEST(ImageDocumentTest, GreyValuesOfALocalImageAreCopiedAsSixteenBitPixels) {
    ImageDocument doc;
    Arry grey;
    const int32_t sizes[2] = {3, 1};
    grey.ConstructN(kArryDouble, 2, sizes);
    const double values[3] = {10.0, 20.5, 300.0};
    std::memcpy(grey.Data(), values, sizeof values);

    doc.TakeLocalImage(grey);
    EXPECT_EQ(doc.GetSourceArray(), &doc.LoadedImage());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(doc.ImageSize(w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);

    // Most values lie in (0, 255]: grey 8.8, each value a grey level of three
    // equal words, limited to 65535, without a weight.
    doc.DetectImageFormat();
    EXPECT_EQ(doc.FormatWord() & kFormatDataMask, 2u);
    Arry copy;
    ASSERT_TRUE(doc.CopyImage(copy));
    ASSERT_EQ(copy.Count(), 3);
    const uint16_t expected[3] = {2560, 5248, 65535};
    for (int32_t i = 0; i < 3; ++i) {
        uint16_t words[4];
        PixelWords(copy, i, words);
        EXPECT_EQ(words[0], expected[i]) << i;
        EXPECT_EQ(words[1], expected[i]) << i;
        EXPECT_EQ(words[2], expected[i]) << i;
        EXPECT_EQ(words[3], kNoWeightTag) << i;
    }
    // The document's own image stays as it was.
    double first = 0;
    std::memcpy(&first, doc.LocalImage().FirstPtr(), 8);
    EXPECT_EQ(first, 10.0);
}

} // namespace
