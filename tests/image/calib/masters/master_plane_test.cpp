// Grey masters held as planes of 16-bit samples: the plane gives back the very
// records it was made from, arrays it cannot stand for stay records, and every
// road of the correction gives from a plane what it gives from the records.
#include "image/calib/correction/corr_iter.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/correction/sample_correction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPlaneWidth = 13, kPlaneHeight = 7;

// A grey frame whose samples vary over the frame; the tag word is kTag, one
// fixed other value, or the sample (tagRule -1).
Arry Grey(uint16_t base, int32_t spread, int32_t tagRule = dRGB16::kTag) {
    Arry a;
    MakePixelArray(a, kPlaneWidth, kPlaneHeight);
    for (int32_t y = 0; y < kPlaneHeight; ++y)
        for (int32_t x = 0; x < kPlaneWidth; ++x) {
            const auto v = uint16_t(base + (x * 37 + y * 101) % spread);
            *PixelAt(a, x, y) = dRGB16{v, v, v, tagRule < 0 ? v : uint16_t(tagRule)};
        }
    return a;
}

bool SameBytes(const Arry& a, const Arry& b) {
    if (a.NumDims() != 2 || !a.SameShape(b)) return false;
    for (int32_t y = 0; y < a.DimSize(1); ++y)
        for (int32_t x = 0; x < a.DimSize(0); ++x)
            if (std::memcmp(PixelAt(a, x, y), PixelAt(b, x, y), sizeof(dRGB16)) != 0) return false;
    return true;
}

TEST(MasterPlaneTest, APlaneGivesBackTheRecordsItWasMadeFrom) {
    for (const int32_t tagRule : {int32_t(dRGB16::kTag), 0x1234, -1}) {
        SCOPED_TRACE(tagRule);
        const Arry records = Grey(300, 4000, tagRule);
        Arry plane;
        ASSERT_TRUE(GreyRecordsToPlane(records, plane));
        CompactPlaneHeader header;
        ASSERT_TRUE(IsCompactPlane(plane, &header));
        EXPECT_EQ(header.width, kPlaneWidth);
        EXPECT_EQ(header.height, kPlaneHeight);
        EXPECT_EQ(FramePixelAt(plane, 4, 5).r, PixelAt(records, 4, 5)->r);
        EXPECT_EQ(FramePixelAt(plane, 4, 5).tag, PixelAt(records, 4, 5)->tag);
        Arry back;
        PlaneToGreyRecords(plane, back);
        EXPECT_TRUE(SameBytes(back, records));
        EXPECT_EQ(back.Type(), records.Type());
    }
}

// The records a plane expands into are byte for byte those it was made from,
// for sizes around the 8 × 8 blocks and 64 × 64 tiles of the expansion, a
// single row or column, each tag rule, and on one thread or split over several.
TEST(MasterPlaneTest, ExpansionGivesTheSameRecordsForEverySizeAndThreadCount) {
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{1, 1},    {8, 8},    {9, 17},  {30, 1},   {1, 20},
                          {70, 140}, {130, 65}, {129, 9}, {700, 600}};
    for (const int32_t threads : {1, 4}) {
        SetParallelThreadsForTesting(threads);
        for (const Size& size : sizes)
            for (const int32_t tagRule : {int32_t(dRGB16::kTag), 0x1234, -1}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " tag " +
                             std::to_string(tagRule) + " threads " + std::to_string(threads));
                Arry records;
                MakePixelArray(records, size.w, size.h);
                for (int32_t y = 0; y < size.h; ++y)
                    for (int32_t x = 0; x < size.w; ++x) {
                        const auto v = uint16_t((x * 40503u + y * 2654435761u) >> 7);
                        *PixelAt(records, x, y) =
                            dRGB16{v, v, v, tagRule < 0 ? v : uint16_t(tagRule)};
                    }
                Arry plane;
                ASSERT_TRUE(GreyRecordsToPlane(records, plane));
                Arry back;
                PlaneToGreyRecords(plane, back);
                EXPECT_TRUE(SameBytes(back, records));
            }
    }
    SetParallelThreadsForTesting(0);
}

// Samples made into a plane without records between: the plane of their records
// (R = G = B = sample, the program's tag), byte for byte, for rows stored from
// the bottom or from the top, and for samples that all equal the tag's value
// (whose records' tags are each their sample too).
TEST(MasterPlaneTest, SamplesGiveThePlaneOfTheirRecords) {
    for (const int32_t spread : {4000, 1}) {
        for (const bool topFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(spread) + (topFirst ? " top first" : " bottom first"));
            const Arry records = Grey(spread == 1 ? dRGB16::kTag : 300, spread);
            // The samples as a reader keeps them: rows of the file in its order.
            std::vector<uint16_t> samples(size_t(kPlaneWidth) * kPlaneHeight);
            for (int32_t y = 0; y < kPlaneHeight; ++y)
                for (int32_t x = 0; x < kPlaneWidth; ++x)
                    samples[size_t((topFirst ? kPlaneHeight - 1 - y : y) * kPlaneWidth + x)] =
                        PixelAt(records, x, y)->r;
            const uint16_t* bottom =
                samples.data() + (topFirst ? (kPlaneHeight - 1) * kPlaneWidth : 0);
            Arry fromRecords, fromSamples;
            ASSERT_TRUE(GreyRecordsToPlane(records, fromRecords));
            ASSERT_TRUE(GreySamplesToPlane(bottom, topFirst ? -kPlaneWidth : kPlaneWidth,
                                           kPlaneWidth, kPlaneHeight, fromSamples));
            ASSERT_EQ(fromSamples.DimSize(0), fromRecords.DimSize(0));
            EXPECT_EQ(std::memcmp(fromSamples.FirstPtr(), fromRecords.FirstPtr(),
                                  size_t(fromRecords.DimSize(0)) * 8),
                      0);
        }
    }
    Arry untouched;
    EXPECT_FALSE(GreySamplesToPlane(nullptr, 0, 0, kPlaneHeight, untouched));
    EXPECT_EQ(untouched.NumDims(), 0);
}

TEST(MasterPlaneTest, ArraysAPlaneCannotStandForStayRecords) {
    Arry plane;
    // Colour in one pixel.
    Arry colour = Grey(300, 4000);
    PixelAt(colour, 3, 3)->g = 1;
    EXPECT_FALSE(GreyRecordsToPlane(colour, plane));
    // Tags neither fixed nor the sample.
    Arry mixed = Grey(300, 4000);
    PixelAt(mixed, 2, 1)->tag = 7;
    EXPECT_FALSE(GreyRecordsToPlane(mixed, plane));
    // A view on part of a block.
    Arry view;
    view.Copy(Grey(300, 4000), kArryShare);
    view.SubRangeN(1, kPlaneWidth - 2, 1, 0);
    EXPECT_FALSE(GreyRecordsToPlane(view, plane));
    EXPECT_EQ(plane.NumDims(), 0);

    MasterImage master;
    master = std::move(colour);
    EXPECT_FALSE(master.Compact());
    EXPECT_FALSE(master.IsPlane());
    EXPECT_EQ(&master.CorrectionForm(), &master.Records());
}

// A master is held as a plane after Compact; its shape is answered from the
// plane, a reader for a moment gets the records without the plane being
// dropped, and the records handed out are byte for byte those it was given.
TEST(MasterPlaneTest, TheMasterAnswersFromItsPlaneAndExpandsOnlyOnRequest) {
    const Arry original = Grey(20000, 9000);
    Arry given;
    given.Copy(original, 0);
    MasterImage master;
    master = std::move(given);
    ASSERT_TRUE(master.Compact());
    EXPECT_TRUE(IsCompactPlane(master.CorrectionForm()));
    EXPECT_EQ(master.NumDims(), 2);
    EXPECT_EQ(master.DimSize(0), kPlaneWidth);
    EXPECT_EQ(master.DimSize(1), kPlaneHeight);
    Arry temporary;
    EXPECT_TRUE(SameBytes(master.RecordsFor(temporary), original));
    EXPECT_TRUE(master.IsPlane());
    Arry copy;
    master.CopyRecordsTo(copy);
    EXPECT_TRUE(SameBytes(copy, original));
    EXPECT_TRUE(master.IsPlane());
    // Records for writing: the plane is gone, the records are the original's.
    EXPECT_TRUE(SameBytes(master.Records(), original));
    EXPECT_FALSE(master.IsPlane());
    ASSERT_TRUE(master.Compact());
    master.Reset();
    EXPECT_EQ(master.NumDims(), 0);
}

// A master whose view hides its last row still knows the row: the window gives
// it back when a frame one row taller comes.
TEST(MasterPlaneTest, AViewThatHidesARowKeepsTheRecordsExtent) {
    Arry records = Grey(20000, 9000);
    records.SubRangeN(0, kPlaneHeight - 1, 1, 1);
    MasterImage master;
    master = std::move(records);
    EXPECT_FALSE(master.Compact());
    EXPECT_EQ(master.DimSize(1), kPlaneHeight - 1);
    EXPECT_EQ(master.Extent(1), kPlaneHeight);
    master.FullRange(1);
    EXPECT_EQ(master.DimSize(1), kPlaneHeight);
}

// Every road of the correction, from a dark and a flat held as records and as
// planes: the same results, mode by mode, with and without negative sums, with
// a rectangle of the masters, and with the flat's tag word as read (the tag) or
// as prepared for Bayer frames (its sample).
class MasterPlaneRoads : public testing::TestWithParam<int32_t> {};

TEST_P(MasterPlaneRoads, EveryCorrectionRoadReadsAPlaneAsItsRecords) {
    const Arry darkRecords = Grey(200, 300);
    const Arry flatRecords = Grey(20000, 9000, GetParam());
    Arry darkPlane, flatPlane;
    ASSERT_TRUE(GreyRecordsToPlane(darkRecords, darkPlane));
    ASSERT_TRUE(GreyRecordsToPlane(flatRecords, flatPlane));
    std::vector<float> table(kFlatTableSize), planeTable(kFlatTableSize);
    BuildFlatTable(flatRecords, 20500, table.data());
    BuildFlatTable(flatPlane, 20500, planeTable.data());
    ASSERT_EQ(table, planeTable);
    const Arry light = Grey(900, 30000);
    const ArrRect rect{2, 8, 1, 1, 5, 1};
    struct Case {
        int32_t mode;
        bool negative;
        bool withRect;
    };
    for (const Case c : {Case{1, false, false}, Case{2, false, false}, Case{3, false, false},
                         Case{3, true, false}, Case{1, true, true}, Case{3, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.negative << " " << c.withRect);
        const ArrRect* r = c.withRect ? &rect : nullptr;
        const auto make = [&](const Arry& dark, const Arry& flat, CorrIterCopy& corr) {
            ASSERT_TRUE(corr.SetDark(&dark, r));
            ASSERT_TRUE(corr.SetFlat(&flat, r));
            corr.SetFlatTable(table.data());
            corr.SetMode(c.mode);
            corr.negativeSums = c.negative;
            corr.offset[0] = 3;
            corr.offset[1] = 2;
            corr.offset[2] = 1;
            corr.meanOffset = 2;
        };
        const int32_t w = c.withRect ? 8 : kPlaneWidth, h = c.withRect ? 5 : kPlaneHeight;
        Arry frame;
        frame.Copy(light, kArryShare);
        if (c.withRect) {
            frame.SubRangeN(0, w, 1, 0);
            frame.SubRangeN(0, h, 1, 1);
        }
        // A frame corrected from the records and from the planes.
        const auto sameFrames = [&](const char* road, auto correct) {
            CorrIterCopy fromRecords, fromPlanes;
            make(darkRecords, flatRecords, fromRecords);
            make(darkPlane, flatPlane, fromPlanes);
            Arry a, b;
            a.Copy(frame, 0);
            b.Copy(frame, 0);
            correct(fromRecords, a);
            correct(fromPlanes, b);
            EXPECT_TRUE(SameBytes(a, b)) << road;
        };
        // The pixel walk and the row runs.
        sameFrames("CorrectImage", [](CorrIterCopy& c, Arry& x) { c.CorrectImage(x, nullptr); });
        // The per-sample road.
        CorrIterCopy sampleRecords, samplePlanes;
        make(darkRecords, flatRecords, sampleRecords);
        make(darkPlane, flatPlane, samplePlanes);
        for (int32_t i = 0; i < w * h; ++i) {
            const int64_t v = 500 + 97 * i;
            ASSERT_EQ(CorrectSample(sampleRecords, v), CorrectSample(samplePlanes, v)) << i;
        }
        // Grey rows, as the band readers correct them.
        if (c.negative) continue;
        CorrIterCopy greyRecords, greyPlanes;
        make(darkRecords, flatRecords, greyRecords);
        make(darkPlane, flatPlane, greyPlanes);
        ASSERT_TRUE(greyRecords.FitsGreyRows(w, h));
        ASSERT_TRUE(greyPlanes.FitsGreyRows(w, h));
        std::vector<uint16_t> in(size_t(w * h)), outA(in.size()), outB(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = uint16_t(700 + 131 * i);
        greyRecords.CorrectGreyRows(in.data(), outA.data(), w, 0, h);
        greyPlanes.CorrectGreyRows(in.data(), outB.data(), w, 0, h);
        EXPECT_EQ(outA, outB) << "CorrectGreyRows";
    }
}

INSTANTIATE_TEST_SUITE_P(FlatTags, MasterPlaneRoads, testing::Values(int32_t(dRGB16::kTag), -1));

} // namespace
