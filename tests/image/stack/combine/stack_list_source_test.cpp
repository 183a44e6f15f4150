// The frames of an image list as the stack reads them: grey frames are taken as
// one value a pixel from their rows whenever the image reader gives those same
// values, other frames as the reader's pixels; either way the rows a stack reads
// are the reader's pixels.
#include "image/stack/combine/stack_list_source.h"

#include "core/arrays/arry.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "image/stack/combine/frame_conversion.h"
#include "image/stack/combine/stack_combine.h"
#include "image/stack/list/image_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWStackListSource = 41;
constexpr int32_t kHStackListSource = 26;

class StackListSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("velquo_stacksource_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        InitImageSettings(settings);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Three frames written with the colour word, every entry marked.
    void WriteFrames(uint16_t colourWord) {
        for (uint32_t k = 0; k < 3; ++k) {
            Arry a;
            MakePixelArray(a, kWStackListSource, kHStackListSource);
            std::mt19937 rng(k + 1);
            for (int32_t y = 0; y < kHStackListSource; ++y)
                for (int32_t x = 0; x < kWStackListSource; ++x) {
                    const auto v = [&] { return uint16_t(1000 + rng() % 40000); };
                    const uint16_t r = v(), g = v(), b = v();
                    *PixelAt(a, x, y) = colourWord == 0 ? MakeRGB16(r, g, b) : MakeRGB16(r, r, r);
                }
            const std::string path = (folder / ("f" + std::to_string(k) + ".fits")).string();
            ASSERT_EQ(WriteFitsImage(path, a, false, colourWord, nullptr, FitsWriteOptions{}),
                      nullptr);
            list.SetEntry(k, path.c_str());
            list.Entry(k)->Reset();
            list.Entry(k)->position = int32_t(k);
            list.Entry(k)->SetMarked(true);
        }
        list.master = -1;
        list.active = true;
    }

    // Every frame's rows as the source reads them against the reader's pixels.
    void ExpectRowsAreTheReadersPixels(ImageListFrameSource& source) {
        const size_t channels = size_t(source.Channels());
        std::vector<float> rows(size_t(kWStackListSource) * kHStackListSource * channels);
        for (int32_t k = 0; k < source.Frames(); ++k) {
            ASSERT_TRUE(source.ReadRows(k, 0, kHStackListSource, rows.data()));
            ImageFileIter reader(&settings, nullptr);
            ASSERT_TRUE(reader.Load(list.Name(uint32_t(k)), 0, true, 1));
            const Arry* image = reader.GetArray();
            ASSERT_NE(image, nullptr);
            int32_t wrong = 0;
            for (int32_t y = 0; y < kHStackListSource; ++y)
                for (int32_t x = 0; x < kWStackListSource; ++x) {
                    const dRGB16* p = PixelAt(*image, x, y);
                    const float* v =
                        rows.data() + (size_t(y) * kWStackListSource + size_t(x)) * channels;
                    const bool same = channels == 1 ? v[0] == p->r && p->g == p->r && p->b == p->r
                                                    : v[0] == p->r && v[1] == p->g && v[2] == p->b;
                    if (!same) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "frame " << k;
        }
    }

    fs::path folder;
    ImageSettings settings;
    ImageList list;
};

// Grey, colour and Bayer-plane frames (these undecoded and bilinear-decoded by
// the settings): the look decides one value a pixel exactly for the frames the
// reader gives as grey, and every row the stack reads equals the reader's pixels.
TEST_F(StackListSourceTest, GreyIsDecidedAsTheReaderGivesTheFramesAndRowsAreItsPixels) {
    struct Case {
        const char* name;
        uint16_t colourWord;
        uint16_t decoding;
        int32_t channels;
    };
    const Case cases[] = {{"grey", 0x0001, 0, 1},
                          {"colour", 0x0000, 0, 3},
                          {"Bayer plane undecoded", 0x0002 | (2 << 8), 0, 1},
                          {"Bayer plane bilinear", 0x0002 | (2 << 8), kDecodeBilinear, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.decoding = c.decoding;
        WriteFrames(c.colourWord);
        ImageListFrameSource source(list, &settings, kWStackListSource, kHStackListSource, false);
        ASSERT_EQ(source.Frames(), 3);
        EXPECT_EQ(source.Channels(), c.channels);
        ExpectRowsAreTheReadersPixels(source);
    }
}

// A list of grey frames whose last one carries a Bayer pattern in its header,
// which the reader decodes into colours: the list is not read as grey bands,
// and every frame's rows are the reader's pixels, the last one's as well.
TEST_F(StackListSourceTest, ALaterFrameWithABayerPatternIsReadAsTheReaderGivesIt) {
    settings.decoding = kDecodeBilinear;
    WriteFrames(0x0001);
    Arry mosaic;
    MakePixelArray(mosaic, kWStackListSource, kHStackListSource);
    for (int32_t y = 0; y < kHStackListSource; ++y)
        for (int32_t x = 0; x < kWStackListSource; ++x) {
            const uint16_t v = uint16_t(2000 + 997 * ((x + 3 * y) % 37));
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    ASSERT_EQ(
        WriteFitsImage(list.Name(2), mosaic, false, 0x0002 | (2 << 8), nullptr, FitsWriteOptions{}),
        nullptr);
    ImageListFrameSource source(list, &settings, kWStackListSource, kHStackListSource, false);
    ASSERT_EQ(source.Frames(), 3);
    EXPECT_EQ(source.Channels(), 3);
    ExpectRowsAreTheReadersPixels(source);
}

// Mosaic frames of every Bayer phase, of even and odd sizes, in a window whose
// settings decode the mosaic: the stack reads each frame's red, green and blue
// as "Bilder konvertieren" writes them, at every pixel, the edges included
// (noise, so that the means of pairs and of four samples part at every eighth
// red or blue site). The frame's samples are kept or, with a dark, corrected
// first; either way the decoding is the conversion's.
TEST_F(StackListSourceTest, AMosaicIsDecodedAsTheConversionDecodesIt) {
    struct Size {
        int32_t w, h;
    };
    for (const Size size : {Size{kWStackListSource, kHStackListSource}, Size{40, 31}}) {
        for (int32_t code = 0; code < 4; ++code) {
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " code " << code
                                                << (dark ? " with a dark" : ""));
                Arry a;
                MakePixelArray(a, size.w, size.h);
                std::mt19937 rng(uint32_t(code * 100 + size.w));
                for (int32_t y = 0; y < size.h; ++y)
                    for (int32_t x = 0; x < size.w; ++x) {
                        const auto v = uint16_t(2000 + rng() % 50000);
                        *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                    }
                const std::string path = (folder / "mosaic.fits").string();
                ASSERT_EQ(WriteFitsImage(path, a, false, 0x0001, nullptr, FitsWriteOptions{}),
                          nullptr);
                list.SetEntry(0, path.c_str());
                list.Entry(0)->Reset();
                list.Entry(0)->SetMarked(true);
                list.master = -1;
                list.active = true;
                settings.format = uint16_t((settings.format & ~kFormatMatrixMask) | kFormatBayer |
                                           (code << kFormatMatrixShift));
                Arry darkFrame;
                MakePixelArray(darkFrame, size.w, size.h);
                for (int32_t y = 0; y < size.h; ++y)
                    for (int32_t x = 0; x < size.w; ++x) {
                        const auto d = uint16_t(100 + rng() % 900);
                        *PixelAt(darkFrame, x, y) = MakeRGB16(d, d, d);
                    }
                CorrIterCopy corr;
                if (dark) {
                    ASSERT_TRUE(corr.SetDark(&darkFrame, nullptr));
                    corr.SetMode(1);
                }

                ImageListFrameSource source(list, &settings, size.w, size.h, false);
                source.SetCorrection(dark ? &corr : nullptr);
                ASSERT_EQ(source.Frames(), 1);
                ASSERT_EQ(source.Channels(), 3);
                std::vector<float> rows(size_t(size.w) * size_t(size.h) * 3);
                ASSERT_TRUE(source.ReadRows(0, 0, size.h, rows.data()));

                FrameConversionSetup setup;
                setup.type = kExportFits;
                CopyImageSettings(setup.settings, settings);
                CorrIterCopy converting;
                if (dark) {
                    ASSERT_TRUE(converting.SetDark(&darkFrame, nullptr));
                    converting.SetMode(1);
                }
                FrameConverter converter(setup, converting);
                StackFrame frame;
                frame.path = path;
                const std::string written = (folder / "converted.fits").string();
                const FrameOutcome o =
                    converter.Convert(frame, (folder / "x.fit").string(), written);
                ASSERT_EQ(o.kind, FrameOutcome::kWritten) << o.text;
                ImageFileIter reader(nullptr, nullptr);
                ASSERT_TRUE(reader.Load(written.c_str(), 0, true, 1));
                const Arry* converted = reader.GetArray();
                ASSERT_NE(converted, nullptr);
                ASSERT_EQ(converted->DimSize(0), size.w);
                ASSERT_EQ(converted->DimSize(1), size.h);
                int32_t wrong = 0;
                std::string first;
                for (int32_t y = 0; y < size.h; ++y)
                    for (int32_t x = 0; x < size.w; ++x) {
                        const dRGB16* p = PixelAt(*converted, x, y);
                        const float* v = rows.data() + (size_t(y) * size_t(size.w) + size_t(x)) * 3;
                        if (v[0] == p->r && v[1] == p->g && v[2] == p->b) continue;
                        if (wrong++ == 0)
                            first = std::to_string(x) + ", " + std::to_string(y) + ": " +
                                    std::to_string(v[0]) + "/" + std::to_string(v[1]) + "/" +
                                    std::to_string(v[2]) + " for " + std::to_string(p->r) + "/" +
                                    std::to_string(p->g) + "/" + std::to_string(p->b);
                    }
                EXPECT_EQ(wrong, 0) << "first at " << first;
                fs::remove(written);
            }
        }
    }
}

// Grey frames shifted by whole pixels (to the left, to the right, and beyond the
// frame), with and without a section of the grid: every value of a band is the
// frame's pixel at the shifted place, not a number where the frame does not
// reach; the bands read one after another reuse their sample buffers.
TEST_F(StackListSourceTest, GreyFramesShiftedByWholePixelsTakeTheShiftedPixels) {
    WriteFrames(0x0001);
    const float shifts[3][2] = {
        {3 * 256.0f, -2 * 256.0f}, {-5 * 256.0f, 1 * 256.0f}, {60 * 256.0f, 0.0f}};
    for (uint32_t k = 0; k < 3; ++k) {
        list.Entry(k)->shiftX = shifts[k][0];
        list.Entry(k)->shiftY = shifts[k][1];
    }
    struct Section {
        int32_t x0, y0, w, h;
    };
    for (const Section sec : {Section{0, 0, kWStackListSource, kHStackListSource},
                              Section{4, 2, kWStackListSource - 9, kHStackListSource - 5}}) {
        SCOPED_TRACE(sec.x0);
        ImageListFrameSource source(list, &settings, kWStackListSource, kHStackListSource, false);
        ASSERT_EQ(source.Channels(), 1);
        source.SetSection(sec.x0, sec.y0, sec.w, sec.h);
        for (int32_t k = 0; k < 3; ++k) {
            ImageFileIter reader(&settings, nullptr);
            ASSERT_TRUE(reader.Load(list.Name(uint32_t(k)), 0, true, 1));
            const Arry* image = reader.GetArray();
            ASSERT_NE(image, nullptr);
            const int32_t dx = WholePixelShift(shifts[k][0]) + sec.x0;
            const int32_t dy = WholePixelShift(shifts[k][1]) + sec.y0;
            int32_t wrong = 0, covered = 0;
            // Bands of 5 rows, so that buffers are taken again.
            std::vector<float> rows(size_t(sec.w) * 5);
            for (int32_t y0 = 0; y0 < sec.h; y0 += 5) {
                const int32_t n = std::min(5, sec.h - y0);
                ASSERT_TRUE(source.ReadRows(k, y0, n, rows.data()));
                for (int32_t y = y0; y < y0 + n; ++y)
                    for (int32_t x = 0; x < sec.w; ++x) {
                        const float v = rows[size_t(y - y0) * size_t(sec.w) + size_t(x)];
                        const int32_t sx = x + dx, sy = y + dy;
                        if (sx < 0 || sx >= kWStackListSource || sy < 0 ||
                            sy >= kHStackListSource) {
                            if (!std::isnan(v)) ++wrong;
                            continue;
                        }
                        ++covered;
                        if (v != PixelAt(*image, sx, sy)->r) ++wrong;
                    }
            }
            EXPECT_EQ(wrong, 0) << "frame " << k;
            EXPECT_EQ(covered > 0, k != 2) << "frame " << k;
        }
    }
}

// The frames' values as the reader gives their pixels, placed on the grid as
// a list source places them: what a stack of the files must combine.
class ReaderValues final : public StackFrameSource {
public:
    ReaderValues(int32_t w, int32_t h) : w_(w), h_(h) {}
    void Add(std::vector<float> frame) { frames_.push_back(std::move(frame)); }
    int32_t Frames() const override { return int32_t(frames_.size()); }
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    int32_t Channels() const override { return 1; }
    bool ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) override {
        const std::vector<float>& f = frames_[size_t(frame)];
        std::copy_n(f.begin() + std::ptrdiff_t(size_t(y0) * size_t(w_)), size_t(rows) * size_t(w_),
                    out);
        return true;
    }

private:
    int32_t w_, h_;
    std::vector<std::vector<float>> frames_;
};

bool SameBytes(const StackCombineResult& a, const StackCombineResult& b) {
    const auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() &&
               std::memcmp(x.data(), y.data(), x.size() * sizeof(*x.data())) == 0;
    };
    return same(a.values, b.values) && same(a.used, b.used) && a.rejected == b.rejected &&
           a.rejectedByFrame == b.rejectedByFrame && a.passesRun == b.passesRun &&
           same(a.rejectedMax, b.rejectedMax) && same(a.rejectedFrame, b.rejectedFrame);
}

// The image window's clipping, pass by pass over the whole grid, of grey frames
// shifted by whole pixels and cut to a section: with every frame's samples
// kept, with one frame's and with none (the passes reading the files again),
// the stack is byte for byte the stack of the reader's pixels. Kept frames are
// read from their files once: cut short after the first pass, the files still
// give the stack when every frame is kept, and a frame read again from its cut
// file is a read failure, never a stack of wrong samples.
TEST_F(StackListSourceTest, ClippingPassesReadKeptFramesFromTheirFilesOnce) {
    constexpr int32_t kFrames = 12;
    const auto writeFrames = [&] {
        for (uint32_t k = 0; k < kFrames; ++k) {
            Arry a;
            MakePixelArray(a, kWStackListSource, kHStackListSource);
            std::mt19937 rng(k + 7);
            for (int32_t y = 0; y < kHStackListSource; ++y)
                for (int32_t x = 0; x < kWStackListSource; ++x) {
                    uint16_t v = uint16_t(1000 + 10 * (x + y) + rng() % 200);
                    if (rng() % 23 == 0) v = uint16_t(30000 + rng() % 30000);
                    *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                }
            const std::string path = (folder / ("s" + std::to_string(k) + ".fits")).string();
            ASSERT_EQ(WriteFitsImage(path, a, false, 0x0001, nullptr, FitsWriteOptions{}), nullptr);
            list.SetEntry(k, path.c_str());
            list.Entry(k)->Reset();
            list.Entry(k)->position = int32_t(k);
            list.Entry(k)->SetMarked(true);
            list.Entry(k)->shiftX = float(int32_t(k % 5) - 2) * 256.0f;
            list.Entry(k)->shiftY = float(int32_t(k % 3) - 1) * 256.0f;
        }
        list.Entry(3)->shiftX = 60 * 256.0f; // beyond the grid
        list.master = -1;
        list.active = true;
    };
    writeFrames();
    const int32_t x0 = 4, y0 = 2, w = kWStackListSource - 9, h = kHStackListSource - 5;
    ReaderValues values(w, h);
    for (uint32_t k = 0; k < kFrames; ++k) {
        ImageFileIter reader(&settings, nullptr);
        ASSERT_TRUE(reader.Load(list.Name(k), 0, true, 1));
        const Arry* image = reader.GetArray();
        ASSERT_NE(image, nullptr);
        const int32_t dx = WholePixelShift(list.Entry(k)->shiftX) + x0;
        const int32_t dy = WholePixelShift(list.Entry(k)->shiftY) + y0;
        std::vector<float> frame(size_t(w) * h, std::numeric_limits<float>::quiet_NaN());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (x + dx >= 0 && x + dx < kWStackListSource && y + dy >= 0 &&
                    y + dy < kHStackListSource)
                    frame[size_t(y) * w + x] = PixelAt(*image, x + dx, y + dy)->r;
        values.Add(std::move(frame));
    }
    StackCombineOptions o;
    o.mode = StackCombineMode::SigmaClip;
    o.kappaHigh = 1.5;
    o.kappaLow = 1.5;
    o.passes = 6;
    o.bandRows = 4;
    o.rejectionMap = true;
    bool cut = false;
    o.betweenPasses = [&](StackPassState& state) {
        if (cut && state.pass == 0)
            for (uint32_t k = 0; k < kFrames; ++k)
                fs::resize_file(list.Name(k), 2880);
        return state.last ? StackPassAnswer::Finish : StackPassAnswer::Next;
    };
    const StackCombineResult expected = CombineStack(values, o);
    ASSERT_EQ(expected.error, nullptr);
    ASSERT_GT(expected.passesRun, 1);
    ASSERT_GT(expected.rejected, 0);
    // Every frame needs the section's rows of its own width.
    const int64_t frameBytes = int64_t(h) * kWStackListSource * 2;
    // The first pass keeps the values of the places whose clipping has not
    // settled, and no later pass reads a file. Where those do not fit
    // (storeLimit 0), the first pass starts again and the source keeps what it
    // reads, within its own bound; only the frames beyond it are read again.
    struct Case {
        const char* name;
        int64_t storeLimit;
        int64_t limit;
        int32_t kept;
    };
    for (const Case c : {Case{"places kept", -1, -1, 0}, Case{"all kept", 0, -1, kFrames},
                         Case{"one kept", 0, frameBytes + 100, 1}, Case{"none kept", 0, 0, 0}})
        for (const bool cutFiles : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (cutFiles ? ", files cut" : ""));
            writeFrames();
            cut = cutFiles;
            o.keep.places = c.storeLimit;
            ImageListFrameSource source(list, &settings, kWStackListSource, kHStackListSource,
                                        false);
            ASSERT_EQ(source.Channels(), 1);
            source.SetSection(x0, y0, w, h);
            o.keep.samples = c.limit;
            const StackCombineResult r = CombineStack(source, o);
            EXPECT_EQ(source.FramesKept(), c.kept);
            if (cutFiles && c.storeLimit >= 0 && c.kept < kFrames) {
                EXPECT_NE(r.error, nullptr);
                EXPECT_GE(source.FailedFrame(), 0);
                EXPECT_EQ(source.Error(), "Lesefehler!");
                continue;
            }
            ASSERT_EQ(r.error, nullptr);
            EXPECT_TRUE(SameBytes(r, expected));
        }
}

} // namespace
