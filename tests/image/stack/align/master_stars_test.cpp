/*
 * Checks the star search on a master window and the refitting of stored star positions, both on
 * synthetic star fields whose true positions are known. The fake window hands out its field as an
 * image and counts the copies, which tells a new search from the reuse of stars already in the
 * master list. The calls of the first test share one window, so their order matters: each works on
 * the list and settings the one before left behind.
 */
#include "image/stack/align/master_stars.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/align/star_list.h"
#include "image/geometry/trans.h"
#include "support/image/stack/star_field.h"

namespace {

// A window whose image is a star field in 16-bit RGB pixels.
class FakeHost : public StarImageHost {
public:
    explicit FakeHost(const StarField& field) : width(field.width), height(field.height) {
        pixels = field.Pixels(5.0);
    }
    bool CopyImage(Arry& image) override {
        ++copies;
        if (failCopy) return false;
        const int32_t sizes[2] = {width, height};
        image.ConstructN(kArryDouble, 2, sizes);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint16_t v = pixels[size_t(y) * size_t(width) + size_t(x)];
                const dRGB16 px = MakeRGB16(v, v, v);
                // The array elements are declared as doubles, so the pixel goes in as raw bytes,
                // without any conversion to a number.
                std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
            }
        return true;
    }
    uint32_t FormatWord() const override { return 1; }
    StarList& MasterStars() override { return master; }
    const TRANS* MasterEntryTrans() override { return &entry; }
    const Arry* DistortionTemplate() override { return nullptr; }

    int32_t width, height;
    std::vector<uint16_t> pixels;
    StarList master;
    TRANS entry;
    int32_t copies = 0;
    bool failCopy = false;
};

TEST(AnalyseMaster, DetectsOnceUnlessForcedAndCorrectsByTheTemplate) {
    StarField field(200, 150);
    field.Add({150.0, 75.0, 20000.0});
    field.Add({40.0, 30.0, 10000.0});
    FakeHost host(field);
    StarDetectParams params;
    params.colourChannels = 2;
    EXPECT_EQ(AnalyseMaster(host, &params, nullptr, nullptr, false, 0), 2);
    EXPECT_EQ(host.master.params.colourChannels, 2);
    // The brighter star comes first, at 150 - 200 / 2 = 50 from the image centre.
    EXPECT_NEAR(host.master[0].x, 50.0, 0.05);
    EXPECT_EQ(AnalyseMaster(host, nullptr, nullptr, nullptr, false, 0), 2);
    EXPECT_EQ(host.copies, 1) << "stars already there: no new search";

    // Forced, with a distortion template on the master entry: x + 0.01·x².
    host.entry.order = 4;
    host.entry.cx[3] = 0.01;
    EXPECT_EQ(AnalyseMaster(host, nullptr, nullptr, nullptr, true, 0), 2);
    // 50 + 0.01 · 50² = 75. The slope there is 1 + 0.02 · 50 = 2, so a centre error of 0.05
    // doubles, hence the wider tolerance.
    EXPECT_NEAR(host.master[0].x, 75.0, 0.1);

    // A failed copy must give 0, although the earlier calls found two stars.
    host.failCopy = true;
    EXPECT_EQ(AnalyseMaster(host, nullptr, nullptr, nullptr, true, 1), 0);
}

TEST(RefitProfiles, MeasuresOffsetsFromTheStoredPositions) {
    StarField field(100, 100);
    field.Add({40.3, 60.8, 20000.0, 2.0});
    field.Add({70.0, 20.0, 15000.0, 2.0});
    ChannelView view;
    const std::vector<uint16_t> pixels = field.Pixels(5.0);
    ChannelOfValues(view, 100, 100, pixels.data());
    StarList list;
    list.Adopt(std::vector<StarRecord>(2), 2);
    StarRecord* s = list.stars.data();
    // Stored positions relative to the centre (50, 50), a pixel or so off.
    s[0].x = -10.0, s[0].y = 10.0, s[0].fwhm = 3.3;
    s[1].x = 21.0, s[1].y = -31.0, s[1].fwhm = 3.3;
    EXPECT_EQ(list.RefitProfiles(view, false), 2);
    // The true centre is 40.3 - 50 = -9.7 and the stored x is -10, so the refit leaves the
    // difference 0.3 in place of the position.
    EXPECT_NEAR(list[0].x, 0.3, 0.05);
    EXPECT_NEAR(list[0].y, 0.8, 0.05);
    EXPECT_NEAR(list[1].x, -1.0, 0.05);
    EXPECT_NEAR(list[1].y, 1.0, 0.05);
    EXPECT_NEAR(list[0].fwhm, 1.66511 * 2.0, 0.05);

    // Without profile fits: the quick walk, offsets 0.
    list[0].x = -10.0, list[0].y = 10.0;
    // ~4 is -5; a negative radius turns the profile fit off.
    list.params.peakFitRadius = ~4;
    EXPECT_EQ(list.RefitProfiles(view, false), 2);
    EXPECT_EQ(list[0].x, 0.0);
    EXPECT_GT(list[0].amplitude, 15000.0);
}

} // namespace
