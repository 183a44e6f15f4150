// The frames of an image list as the stack reads them: grey frames are taken as
// one value a pixel from their rows whenever the image reader gives those same
// values, other frames as the reader's pixels; either way the rows a stack reads
// are the reader's pixels.
#include "image/stack/combine/stack_list_source.h"

#include "core/arrays/arry.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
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
        std::vector<float> rows(size_t(kWStackListSource) * kHStackListSource *
                                size_t(source.Channels()));
        for (int32_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(source.ReadRows(k, 0, kHStackListSource, rows.data()));
            ImageFileIter reader(&settings, nullptr);
            ASSERT_TRUE(reader.Load(list.Name(uint32_t(k)), 0, true, 1));
            const Arry* image = reader.GetArray();
            ASSERT_NE(image, nullptr);
            int32_t wrong = 0;
            for (int32_t y = 0; y < kHStackListSource; ++y)
                for (int32_t x = 0; x < kWStackListSource; ++x) {
                    const dRGB16* p = PixelAt(*image, x, y);
                    const float* v = rows.data() + (size_t(y) * kWStackListSource + size_t(x)) *
                                                       size_t(c.channels);
                    const bool same = c.channels == 1
                                          ? v[0] == p->r && p->g == p->r && p->b == p->r
                                          : v[0] == p->r && v[1] == p->g && v[2] == p->b;
                    if (!same) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "frame " << k;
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
