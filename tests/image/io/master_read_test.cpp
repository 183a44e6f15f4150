// Master files read straight into planes of samples and read through their
// pixel records give the same master, byte for byte, for every kind of grey
// FITS frame and every reader set-up; the straight road is taken for the
// window's masters and left where a step after the reader would change the
// records.
#include "image/io/master_read.h"

#include "support/image/fits_fixtures.h"
#include "support/temp_folder.h"
#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "image/io/image_file_iter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int32_t kWMasterRead = 13;
constexpr int32_t kH = 10;

uint16_t Sample(int32_t x, int32_t y) {
    return uint16_t(20000 + 97 * x + 331 * y + (x * y) % 7);
}

// How the reader is set up before the master is read.
struct ReaderSetup {
    const char* name;
    std::function<std::unique_ptr<ImageFileIter>(ImageSettings&, Arry& badPixels)> make;
    bool recordsOnly; // a step after the reader keeps the straight road shut
};

std::vector<ReaderSetup> Setups() {
    const auto withSettings = [](void (*change)(ImageSettings&)) {
        return [change](ImageSettings& s, Arry&) {
            InitImageSettings(s);
            change(s);
            return std::make_unique<ImageFileIter>(&s, nullptr);
        };
    };
    return {
        {"the window's master reader",
         [](ImageSettings&, Arry&) { return std::make_unique<ImageFileIter>(nullptr, nullptr); },
         false},
        {"the list's FITS flip",
         [](ImageSettings&, Arry&) {
             ImageListOptions list;
             list.fitsFlip = true;
             return std::make_unique<ImageFileIter>(nullptr, &list);
         },
         false},
        {"a RAW zero offset", withSettings([](ImageSettings& s) { s.rawOffset = 150; }), false},
        {"bilinear decoding", withSettings([](ImageSettings& s) { s.decoding = 2; }), false},
        {"a Bayer mask given", withSettings([](ImageSettings& s) {
             s.format |= kFormatBayer | (1 << kFormatMatrixShift);
             s.procFlags |= kProcMaskGiven;
         }),
         false},
        {"bad pixels and a crop",
         [](ImageSettings&, Arry& bad) {
             BadPixelEntry hot{3, 4, kBadAllChannels, {}};
             const int32_t crop[4] = {1, 2, 1, 0};
             BadPixelData::Build(&hot, 1, crop, kH, bad);
             auto reader = std::make_unique<ImageFileIter>(nullptr, nullptr);
             reader->badPixelData = &bad;
             return reader;
         },
         true},
    };
}

// Both forms held byte for byte alike: the same plane, or the same records.
void ExpectSameMaster(const MasterImage& a, const MasterImage& b) {
    ASSERT_EQ(a.IsPlane(), b.IsPlane());
    const Arry& x = a.HeldForm();
    const Arry& y = b.HeldForm();
    if (a.IsPlane()) {
        ASSERT_EQ(x.DimSize(0), y.DimSize(0));
        EXPECT_EQ(std::memcmp(x.FirstPtr(), y.FirstPtr(), size_t(x.DimSize(0)) * 8), 0);
        return;
    }
    ASSERT_EQ(x.NumDims(), 2);
    ASSERT_TRUE(x.SameShape(y));
    for (int32_t py = 0; py < x.DimSize(1); ++py)
        for (int32_t px = 0; px < x.DimSize(0); ++px)
            ASSERT_EQ(std::memcmp(PixelAt(x, px, py), PixelAt(y, px, py), 8), 0)
                << px << ", " << py;
}

class MasterReadTest : public ::testing::Test {
protected:
    void TearDown() override { SetMasterReadingForTesting(MasterReading::kPlanesWhereExact); }
    TempFolder folder;
};

TEST_F(MasterReadTest, StraightPlanesEqualThePlanesOfTheRecords) {
    for (const FitsFixture& fixture : GreyMasterFixtures()) {
        const std::string path = folder.File("master.fits");
        WriteFitsFixture(path, fixture, kWMasterRead, kH, Sample);
        for (const ReaderSetup& setup : Setups()) {
            SCOPED_TRACE(std::string(fixture.name) + ", " + setup.name);
            MasterImage roads[2];
            std::string messages[2];
            bool straight[2] = {true, true};
            for (int32_t road = 0; road < 2; ++road) {
                SetMasterReadingForTesting(road == 0 ? MasterReading::kThroughRecords
                                                     : MasterReading::kPlanesWhereExact);
                ImageSettings settings;
                Arry badPixels;
                const std::unique_ptr<ImageFileIter> reader = setup.make(settings, badPixels);
                ASSERT_TRUE(
                    ReadMasterImage(*reader, path.c_str(), true, roads[road], &straight[road]))
                    << reader->ErrorText();
                messages[road] = reader->HasError() ? reader->ErrorText() : "";
                EXPECT_EQ(reader->Kind(), kSourceNone);
            }
            EXPECT_FALSE(straight[0]);
            ExpectSameMaster(roads[0], roads[1]);
            EXPECT_EQ(messages[0], messages[1]);
            // The window's masters are all grey, and held as planes.
            if (std::string(setup.name) == "the window's master reader") {
                EXPECT_TRUE(roads[1].IsPlane());
                EXPECT_TRUE(straight[1]);
            }
            if (setup.recordsOnly) {
                EXPECT_FALSE(straight[1]);
            }
        }
    }
}

// A grey frame the FITS reader writes straight into its plane is the plane the
// kept samples give, byte for byte (the tag rule included: a frame of nothing
// but the tag's value has tags that are their samples), whatever the row order;
// a reader holding such a plane gives the same rows and, asked for them, the
// same pixel records. The common camera frames take the straight road.
TEST_F(MasterReadTest, AFrameReadIntoItsPlaneEqualsThePlaneOfItsKeptSamples) {
    const std::function<uint16_t(int32_t, int32_t)> values[] = {
        Sample, [](int32_t, int32_t) { return dRGB16::kTag; }};
    const std::string path = folder.File("frame.fits");
    for (const FitsFixture& fixture : GreyMasterFixtures()) {
        for (const bool flip : {false, true}) {
            for (const auto& value : values) {
                SCOPED_TRACE(std::string(fixture.name) + (flip ? ", flipped" : "") +
                             (&value == &values[0] ? "" : ", all samples the tag"));
                WriteFitsFixture(path, fixture, kWMasterRead, kH, value);
                ImageListOptions list;
                list.fitsFlip = flip;
                ImageFileIter records(nullptr, &list), kept(nullptr, &list),
                    straight(nullptr, &list), expanded(nullptr, &list);
                for (ImageFileIter* r : {&records, &kept, &straight, &expanded}) {
                    r->keepSamples = r != &records;
                    r->samplesAsPlane = r == &straight || r == &expanded;
                    ASSERT_TRUE(r->Load(path.c_str(), 0, true, 1)) << r->ErrorText();
                }
                if (kept.Kind() != kSourceSamples) {
                    // Not a frame one sample per pixel (a mosaic): neither keeps it.
                    EXPECT_NE(straight.Kind(), kSourceSamples);
                    continue;
                }
                ASSERT_EQ(straight.Kind(), kSourceSamples);
                for (int32_t y = 0; y < kH; ++y)
                    ASSERT_EQ(std::memcmp(kept.SampleRow(y), straight.SampleRow(y),
                                          2 * size_t{kWMasterRead}),
                              0)
                        << "row " << y;
                const Arry* fromRecords = records.GetArray();
                const Arry* fromPlane = expanded.GetArray();
                ASSERT_TRUE(fromRecords && fromPlane);
                Arry copies[2];
                copies[0].Copy(*fromRecords, 0);
                copies[1].Copy(*fromPlane, 0);
                MasterImage a, b;
                a = std::move(copies[0]);
                b = std::move(copies[1]);
                ExpectSameMaster(a, b);
                Arry planes[2];
                ASSERT_TRUE(KeptSamplesToPlane(kept, planes[0]));
                const bool mosaic = !fixture.cards.empty() && fixture.cards[0].find("BAYER") == 0;
                const bool straightRoad = (fixture.bitpix == 8 || fixture.bitpix == 16) &&
                                          fixture.bscale == 1 &&
                                          fixture.bzero == std::trunc(fixture.bzero) && !mosaic;
                if (straightRoad) {
                    EXPECT_TRUE(straight.ReleaseSamplePlane(planes[1]));
                    EXPECT_EQ(straight.Kind(), kSourceNone);
                } else {
                    ASSERT_TRUE(KeptSamplesToPlane(straight, planes[1]));
                }
                ASSERT_EQ(planes[0].DimSize(0), planes[1].DimSize(0));
                EXPECT_EQ(std::memcmp(planes[0].FirstPtr(), planes[1].FirstPtr(),
                                      size_t(planes[0].DimSize(0)) * 8),
                          0);
            }
        }
    }
}

// Without `asPlane` (a bias) the records are held, whatever the road; a file
// that is no image leaves the master as it was.
TEST_F(MasterReadTest, RecordsForABiasAndNothingForAFileThatIsNoImage) {
    const std::string path = folder.File("bias.fits");
    WriteFitsFixture(path, GreyMasterFixtures()[0], kWMasterRead, kH, Sample);
    ImageFileIter reader(nullptr, nullptr);
    MasterImage bias;
    bool straight = true;
    ASSERT_TRUE(ReadMasterImage(reader, path.c_str(), false, bias, &straight));
    EXPECT_FALSE(bias.IsPlane());
    EXPECT_FALSE(straight);
    EXPECT_EQ(FramePixelAt(bias.HeldForm(), 5, 6).r, Sample(5, 6));

    const std::string text = folder.File("no_image.fits");
    std::ofstream(text) << "SIMPLE  = nonsense";
    MasterImage kept;
    kept = [] {
        Arry a;
        MakePixelArray(a, 4, 3);
        return a;
    }();
    ImageFileIter other(nullptr, nullptr);
    EXPECT_FALSE(ReadMasterImage(other, text.c_str(), true, kept));
    EXPECT_EQ(kept.DimSize(0), 4);
    EXPECT_EQ(kept.DimSize(1), 3);
}

} // namespace
