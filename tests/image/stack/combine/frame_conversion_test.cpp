// The conversion of a frame without the sum image gives exactly what the sum
// image of that single frame gives (dark, flat, bad pixels, the 16-bit clamp,
// frames not to be corrected), and the queue's files, worked on by several
// threads, equal those of one thread byte for byte.
#include "image/stack/combine/frame_conversion.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The fixture's bad pixel list depends on this size: {36, 0} is the last column (37 - 1) of the
// top row and {10, 20} lies in row 20 of 23. A narrower or lower frame would push entries outside
// the image.
constexpr int32_t kWFrameConversion = 37;
constexpr int32_t kH = 23;

// Fills the pixels row by row from a generator seeded with `seed`, so equal arguments give equal
// frames. Values run from base to base + spread - 1. `spread` must be above 0, and base + spread
// at most 65536, or the 16-bit cast wraps: 60000 and 5000 give 60000 to 64999.
Arry Frame(uint32_t seed, int32_t base, int32_t spread, bool grey, int32_t w = kWFrameConversion,
           int32_t h = kH) {
    Arry a;
    MakePixelArray(a, w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t v[3];
            // Three numbers are drawn for a grey pixel too, although only the first is used. The
            // same seed thus gives a grey frame the red values of the colour one.
            for (int32_t c = 0; c < 3; ++c)
                v[c] = uint16_t(base + int32_t(rng() % uint32_t(spread)));
            *PixelAt(a, x, y) = grey ? MakeRGB16(v[0], v[0], v[0]) : MakeRGB16(v[0], v[1], v[2]);
        }
    return a;
}

// Every frame converted by a queue of `threads` threads into `out`, each put
// in place.
void ConvertAll(const FrameConversionSetup& setup, const std::vector<StackFrame>& frames,
                const fs::path& out, int32_t threads) {
    fs::create_directories(out);
    // The path supplies only the folder and the extension of the output. The names come from the
    // frames, so f0.fits is written as f0.fit and no x.fit appears.
    ConversionQueue queue(setup, frames, (out / "x.fit").string(), threads);
    // The queue starts no more threads than it has frames: 8 threads asked for 5 frames give 5.
    EXPECT_EQ(queue.Threads(), std::min(threads, int32_t(frames.size())));
    for (size_t k = 0; k < queue.Count(); ++k) {
        const FrameOutcome* outcome = nullptr;
        // Wait gives null while the frame is not ready. The number of tries is bounded, so a frame
        // that never finishes fails at the assertion below instead of hanging the test.
        for (int32_t i = 0; i < 200 && !outcome; ++i)
            outcome = queue.Wait(k, 50);
        // A failed ASSERT leaves only this helper, not the test that called it. The caller goes on
        // and then finds files missing.
        ASSERT_NE(outcome, nullptr);
        ASSERT_EQ(outcome->kind, FrameOutcome::kWritten) << outcome->text;
        // Null means placed; otherwise a message is returned. The outcome is used before Release
        // hands the frame back to the queue.
        EXPECT_EQ(PlaceConvertedFrame(*outcome), nullptr);
        queue.Release(k);
    }
}

// The frame as the conversion writes it, read back from the written FITS file:
// empty, or the conversion's message; a frame that cannot be read gives its
// error in readError.
std::string ConvertedPixels(FrameConverter& converter, const StackFrame& f, const fs::path& dir,
                            Arry& out, std::string& readError) {
    // Callers use one string for several conversions, so the error of an earlier frame must not
    // remain.
    readError.clear();
    // Every call with the same folder writes to this one name and removes it at the end, so calls
    // for one folder must come one after another.
    const std::string temp = (dir / "converted.fits").string();
    const FrameOutcome o = converter.Convert(f, (dir / "x.fit").string(), temp);
    // A read error also returns the empty string. An empty result alone therefore does not mean
    // success; callers have to look at readError as well.
    if (o.kind == FrameOutcome::kReadError) {
        readError = o.text;
        return "";
    }
    if (o.kind == FrameOutcome::kMessage) return o.text;
    ImageFileIter written(nullptr, nullptr);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(written.Load(temp.c_str(), 0, true, 1)) << temp;
    // The pixels are copied because the iterator ends with this function. If nothing was loaded,
    // `out` stays as the caller passed it.
    if (written.GetArray()) out.Copy(*written.GetArray(), 0);
    fs::remove(temp);
    return "";
}

class FrameConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps the folders of test processes running at the same time apart.
        folder = fs::temp_directory_path() / ("velquo_frameconv_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // Even frames are grey, odd ones colour. Later tests rely on this order, taking frames[0]
        // as grey and frames[1] as colour. Frame 3 holds 60000 to 64999, close to the 16-bit
        // limit.
        for (int32_t k = 0; k < 7; ++k) {
            const std::string p = (folder / ("f" + std::to_string(k) + ".fits")).string();
            // Grey and colour frames, some far above the dark.
            ASSERT_EQ(WriteFitsImage(p, Frame(10 + k, k == 3 ? 60000 : 200, 5000, k % 2 == 0),
                                     false, k % 2 == 0 ? 1 : 0, nullptr, FitsWriteOptions{}),
                      nullptr);
            StackFrame f;
            f.path = p;
            frames.push_back(f);
        }
        // The dark runs from 300 to 699 while most frames start at 200, so some pixels can be
        // darker than their dark and the subtraction meets the lower end of the range too.
        dark = Frame(1, 300, 400, false);
        flat = Frame(2, 20000, 9000, false);
        std::vector<BadPixelEntry> list = {{3, 4, kBadAllChannels, {}},
                                           {10, 20, kBadAllChannels, {}},
                                           {36, 0, kBadAllChannels, {}}};
        BadPixelData::Build(list.data(), int32_t(list.size()), nullptr, kH, bad);
    }
    void TearDown() override {
        // The thread count is shared by the whole process. It is put back here because TearDown
        // also runs after a failed assertion, when the test body has been left early.
        SetParallelThreadsForTesting(0);
        fs::remove_all(folder);
    }
    // The correction in mode m (dark 1, flat 2) with the table scaled by `gain`
    // (factors above 1 leave the 16-bit range).
    void Prepare(CorrIterCopy& corr, int32_t m, float gain, bool badPixels, bool larger = false) {
        ASSERT_TRUE(corr.SetDark(larger ? &bigDark : &dark, nullptr));
        ASSERT_TRUE(corr.SetFlat(larger ? &bigFlat : &flat, nullptr));
        std::vector<float> table(kFlatTableSize);
        // The table always comes from the frame-sized flat, even when the larger masters are set.
        // The larger cases thus differ from the others in the masters' size, not in the table.
        BuildFlatTable(flat, 0, table.data());
        for (float& t : table)
            t *= gain;
        corr.SetFlatTable(table.data());
        corr.SetMode(m);
        if (badPixels) corr.SetBadPixels(&bad, -1);
    }

    fs::path folder;
    std::vector<StackFrame> frames;
    // Corrections are given the addresses of these arrays. As fixture members they outlive every
    // correction declared in a test body.
    Arry dark, flat, bad;
    // 41 × 26 against the frames' 37 × 23, so larger in both directions. The initialisers run when
    // the fixture is built, before SetUp.
    Arry bigDark = Frame(5, 300, 400, false, kWFrameConversion + 4, kH + 3);
    Arry bigFlat = Frame(6, 20000, 9000, false, kWFrameConversion + 4, kH + 3);
};

TEST_F(FrameConversionTest, TheDirectWayEqualsTheSumsOfASingleFrame) {
    struct Case {
        int32_t mode;
        float gain;
        bool badPixels;
        bool skipCorrection; // a Bayer entry that asks not to be corrected
        bool larger;         // masters larger than the frames: refused both ways
    };
    // The modes add up: 1 is the dark, 2 the flat, 3 both and 0 neither. Mode 0 with bad pixels
    // leaves the bad pixels as the only correction requested.
    for (const Case& c : {Case{3, 1.0f, true, false, false}, Case{1, 1.0f, false, false, false},
                          Case{2, 1.0f, true, false, false}, Case{3, 1.7f, true, false, false},
                          Case{0, 1.0f, true, false, false}, Case{3, 1.0f, false, true, false},
                          Case{3, 1.0f, true, false, true}, Case{2, 1.0f, false, false, true},
                          Case{3, 1.7f, false, false, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " gain " << c.gain << " larger " << c.larger);
        FrameConversionSetup setup;
        setup.type = kExportFits;
        // Each converter has a correction of its own, prepared alike, so nothing one conversion
        // might leave behind can reach the other.
        CorrIterCopy direct, general;
        Prepare(direct, c.mode, c.gain, c.badPixels, c.larger);
        Prepare(general, c.mode, c.gain, c.badPixels, c.larger);
        FrameConverter a(setup, direct), b(setup, general);
        // Sends this converter through the sums, while `a` may take the direct way. Without it
        // both would go the same way and the comparison would prove nothing.
        b.general = true;
        int32_t differing = 0, compared = 0;
        // Taken by value because the entry's format may be changed below; the fixture's frames
        // must stay as they are for the next case.
        for (StackFrame f : frames) {
            if (c.skipCorrection) f.entry.format = 0x1;
            Arry x, y;
            std::string ex, ey;
            // Both ways give the same message, or none and the same pixels.
            const std::string message = ConvertedPixels(a, f, folder, x, ex);
            ASSERT_EQ(message, ConvertedPixels(b, f, folder, y, ey));
            if (!message.empty()) {
                // Only masters of the wrong size may lead to a message. Two equal messages in
                // another case would pass the comparison above but fail here.
                EXPECT_TRUE(c.larger) << message;
                continue;
            }
            ++compared;
            // An unreadable frame gives an empty message as well, so without this check two read
            // errors would count as agreement.
            ASSERT_TRUE(ex.empty() && ey.empty());
            ASSERT_EQ(x.DimSize(0), kWFrameConversion);
            ASSERT_EQ(y.DimSize(1), kH);
            for (int32_t yy = 0; yy < kH; ++yy)
                for (int32_t xx = 0; xx < kWFrameConversion; ++xx) {
                    const dRGB16 p = *PixelAt(x, xx, yy), q = *PixelAt(y, xx, yy);
                    ASSERT_EQ(p.r, q.r) << xx << ", " << yy;
                    ASSERT_EQ(p.g, q.g) << xx << ", " << yy;
                    ASSERT_EQ(p.b, q.b) << xx << ", " << yy;
                    ASSERT_EQ(p.tag, q.tag) << xx << ", " << yy;
                }
            // The correction did something (the cases are not all pass-through).
            ImageFileIter raw(nullptr, nullptr);
            ASSERT_TRUE(raw.Load(f.path.c_str(), 0, true, 1));
            for (int32_t yy = 0; yy < kH; ++yy)
                for (int32_t xx = 0; xx < kWFrameConversion; ++xx)
                    differing += PixelAt(x, xx, yy)->r != PixelAt(*raw.GetArray(), xx, yy)->r;
        }
        if (c.mode != 0 && !c.skipCorrection && compared > 0) {
            // One frame has 37 × 23 = 851 pixels. More than 851 changed red values over the seven
            // frames cannot come from a single frame, so the correction must have worked on at
            // least two.
            EXPECT_GT(differing, kWFrameConversion * kH);
        }
        if (!c.larger) {
            EXPECT_EQ(compared, int32_t(frames.size()));
        }
    }
}

TEST_F(FrameConversionTest, AnUnreadableFrameIsAReadErrorAndASizeMismatchAMessage) {
    FrameConversionSetup setup;
    setup.type = kExportFits;
    CorrIterCopy corr;
    Prepare(corr, 3, 1.0f, false);
    FrameConverter converter(setup, corr);
    StackFrame missing;
    missing.path = (folder / "missing.fits").string();
    Arry out;
    std::string readError;
    EXPECT_EQ(ConvertedPixels(converter, missing, folder, out, readError), "");
    EXPECT_FALSE(readError.empty());
    // Masters of another size: the sums' message, on both ways.
    Arry small;
    // Only the size matters here: 5 × 5 does not fit a 37 × 23 frame, and the conversion must
    // refuse it before any value counts.
    MakePixelArray(small, 5, 5);
    CorrIterCopy other;
    ASSERT_TRUE(other.SetDark(&small, nullptr));
    other.SetMode(1);
    FrameConverter mismatched(setup, other);
    EXPECT_EQ(ConvertedPixels(mismatched, frames[0], folder, out, readError),
              "Die Bildgröße passt nicht zum Korrekturbild!");
    EXPECT_TRUE(readError.empty());
}

TEST_F(FrameConversionTest, SeveralThreadsWriteTheFilesOfOneByteForByte) {
    CorrIterCopy corr;
    Prepare(corr, 3, 1.0f, true);
    FrameConversionSetup setup;
    setup.type = kExportFits;
    setup.description = "Beschreibung";
    // ConvertAll passes the queue no correction of its own, so the setup has to carry it. It is a
    // pointer, and `corr` must live until the queues are done.
    setup.correction = &corr;
    const auto run = [&](int32_t threads, const fs::path& out) {
        SetParallelThreadsForTesting(threads);
        ConvertAll(setup, frames, out, threads);
    };
    run(1, folder / "one");
    run(4, folder / "four");
    for (size_t k = 0; k < frames.size(); ++k) {
        const std::string name = "f" + std::to_string(k) + ".fit";
        const std::string one = ReadWholeFile<std::string>(folder / "one" / name);
        // FITS files are made of blocks of 2880 bytes and the header fills at least one. A larger
        // file therefore holds more than a minimal header, and two empty or missing files cannot
        // pass as equal.
        ASSERT_GT(one.size(), size_t(2880)) << name;
        EXPECT_TRUE(one == ReadWholeFile<std::string>(folder / "four" / name)) << name;
    }
    // Nothing else is left in the folders.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "four"), fs::directory_iterator{}),
              std::ptrdiff_t(frames.size()));

    // A frame's file is never put over an existing one; stopping removes the
    // files not yet placed.
    fs::create_directories(folder / "stop");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the queue starts.
    std::ofstream(folder / "stop" / "f0.fit") << "kept";
    {
        ConversionQueue queue(setup, frames, (folder / "stop" / "x.fit").string(), 3);
        const FrameOutcome* outcome = nullptr;
        for (int32_t i = 0; i < 200 && !outcome; ++i)
            outcome = queue.Wait(0, 50);
        ASSERT_NE(outcome, nullptr);
        EXPECT_STREQ(PlaceConvertedFrame(*outcome),
                     "Eine Datei dieses Namens existiert bereits - bitte zuerst löschen!");
        queue.Release(0);
        // Waits for frame 1 and deliberately does not place it, so that Stop normally has a
        // finished file to remove.
        for (int32_t i = 0; i < 200 && !queue.Wait(1, 50); ++i) {
        }
        queue.Stop();
    }
    EXPECT_EQ(ReadWholeFile<std::string>(folder / "stop" / "f0.fit"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "stop"), fs::directory_iterator{}), 1);
}

// Grey frames taller than a band, with bad pixels at and across the bands'
// edges (clusters that send the search several rows out, a whole row and a
// whole column): converted by bands, on one thread and on several, they are
// written in the bytes of the whole way.
TEST_F(FrameConversionTest, FramesByBandsAreWrittenInTheBytesOfTheWholeWay) {
    constexpr int32_t kTallW = 29, kTallH = 301;
    std::vector<StackFrame> tall;
    for (int32_t k = 0; k < 5; ++k) {
        const std::string p = (folder / ("t" + std::to_string(k) + ".fits")).string();
        ASSERT_EQ(WriteFitsImage(p, Frame(40 + k, k == 2 ? 60000 : 200, 5000, true, kTallW, kTallH),
                                 false, 1, nullptr, FitsWriteOptions{}),
                  nullptr);
        StackFrame f;
        f.path = p;
        tall.push_back(f);
    }
    const Arry tallDark = Frame(7, 300, 400, true, kTallW, kTallH);
    const Arry tallFlat = Frame(8, 20000, 9000, true, kTallW, kTallH);
    std::vector<BadPixelEntry> list;
    // 6 columns by 16 rows, 96 adjacent bad pixels: those in the middle have only bad neighbours.
    for (int32_t y = 120; y < 136; ++y)
        for (int32_t x = 10; x < 16; ++x)
            list.push_back({int16_t(x), int16_t(y), kBadAllChannels, {}});
    // {0, 0} and {28, 300} are the first and last pixel of the 29 × 301 frame, where neighbours
    // are missing on two sides.
    for (const auto& [x, y] :
         {std::pair{0, 0}, {28, 300}, {3, 172}, {4, 173}, {20, 255}, {21, 256}})
        list.push_back({int16_t(x), int16_t(y), kBadAllChannels, {}});
    list.push_back({7, -1, kBadAllChannels, {}});   // a column
    list.push_back({-1, 200, kBadAllChannels, {}}); // a row
    list.push_back({25, 50, 2, {}});                // green only: word 0 stays
    Arry tallBad;
    BadPixelData::Build(list.data(), int32_t(list.size()), nullptr, kTallH, tallBad);

    struct Case {
        int32_t mode;
        bool badPixels;
    };
    for (const Case& c : {Case{3, true}, Case{1, true}, Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bad " << c.badPixels);
        CorrIterCopy corr;
        ASSERT_TRUE(corr.SetDark(&tallDark, nullptr));
        ASSERT_TRUE(corr.SetFlat(&tallFlat, nullptr));
        std::vector<float> table(kFlatTableSize);
        BuildFlatTable(tallFlat, 0, table.data());
        corr.SetFlatTable(table.data());
        corr.SetMode(c.mode);
        if (c.badPixels) corr.SetBadPixels(&tallBad, -1);
        FrameConversionSetup setup;
        setup.type = kExportFits;
        setup.greyOrColourWord = 1;
        setup.description = "Beschreibung";
        // The folders are named after the mode, so each case needs a different one. A second case
        // with the same mode would meet its predecessor's files, and placing never overwrites.
        setup.correction = &corr;
        // The whole way, frame by frame.
        const fs::path whole = folder / ("whole" + std::to_string(c.mode));
        fs::create_directories(whole);
        {
            FrameConverter converter(setup, corr);
            // A converter used on its own starts with bands switched off, which makes its files
            // the reference for the queue's.
            ASSERT_FALSE(converter.bands);
            for (size_t k = 0; k < tall.size(); ++k) {
                const std::string temp = (whole / ("tmp" + std::to_string(k))).string();
                const FrameOutcome o = converter.Convert(
                    tall[k], ConvertedFrameNames((whole / "x.fit").string(), {tall[k]})[0], temp);
                ASSERT_EQ(o.kind, FrameOutcome::kWritten) << o.text;
                ASSERT_EQ(PlaceConvertedFrame(o), nullptr);
            }
        }
        // The series may go by bands.
        {
            FrameConverter converter(setup, corr);
            // Without this check the comparisons below could pass with the queue quietly
            // converting every frame whole.
            EXPECT_TRUE(converter.BandsMatchWhole(tall[0]).has_value());
        }
        for (const int32_t threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            const fs::path out =
                folder / ("bands" + std::to_string(c.mode) + "_" + std::to_string(threads));
            ConvertAll(setup, tall, out, threads);
            for (size_t k = 0; k < tall.size(); ++k) {
                const std::string name = "t" + std::to_string(k) + ".fit";
                const std::string expected = ReadFileBytes((whole / name).string());
                // 29 × 301 × 2 = 17458 bytes is one grey plane of 16-bit samples; the header comes
                // on top of that.
                ASSERT_GT(expected.size(), size_t(kTallW * kTallH * 2)) << name;
                EXPECT_TRUE(expected == ReadFileBytes((out / name).string())) << name;
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator{}),
                      std::ptrdiff_t(tall.size()));
        }
    }
}

// Only grey FITS frames without a crop of the bad-pixel data, in a setup
// that writes them whole as FITS, go by bands.
TEST_F(FrameConversionTest, OnlyGreyFitsFramesWrittenWholeGoByBands) {
    CorrIterCopy corr;
    Prepare(corr, 3, 1.0f, true);
    // Starts each time from a setup that qualifies and lets `change` alter one setting, so a
    // refusal can be put down to that setting alone.
    const auto matches = [&](const StackFrame& f, auto change) {
        FrameConversionSetup setup;
        setup.type = kExportFits;
        setup.greyOrColourWord = 1;
        setup.correction = &corr;
        change(setup);
        FrameConverter converter(setup, corr);
        return converter.BandsMatchWhole(f);
    };
    const auto same = [](FrameConversionSetup&) {};
    const std::optional<FitsBandReader::Samples> form = matches(frames[0], same);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->words.bits, 16);
    EXPECT_FALSE(matches(frames[1], same).has_value()); // three planes
    EXPECT_FALSE(matches(frames[0], [](FrameConversionSetup& s) { s.scale = 0.5; }));
    EXPECT_FALSE(matches(frames[0], [](FrameConversionSetup& s) { s.type = kExportTiff16; }));
    EXPECT_FALSE(matches(frames[0], [](FrameConversionSetup& s) { s.darkPerFrame = true; }));
    const int32_t crop[4] = {1, 0, 0, 0};
    std::vector<BadPixelEntry> list = {{3, 4, kBadAllChannels, {}}};
    Arry cropping;
    BadPixelData::Build(list.data(), 1, crop, kH, cropping);
    // `matches` holds the correction by reference, so this affects every later call. It has to
    // come last: afterwards frames[0] is refused even with an unchanged setup.
    corr.SetBadPixels(&cropping, -1);
    EXPECT_FALSE(matches(frames[0], same).has_value());
}

} // namespace
