// The AVI reader against ffmpeg: videos made by ffmpeg (uncompressed BGR, grey,
// YUY2 and Motion-JPEG) read frame by frame equal to ffmpeg's own decoding of the
// same files (the YCbCr formats within the rounding of the colour conversion);
// damaged files give the reader's messages.
#include "core/arrays/arry.h"
#include "image/calib/pixel_formats.h"
#include "image/io/avi_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/jpeg_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 32, kH = 24, kFrames = 3;

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class AviFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("velquo_avi_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string Path(const std::string& n) const { return (folder / n).string(); }
    int Run(const std::string& cmd) {
        return std::system(("cd '" + folder.string() + "' && " + cmd + " >/dev/null 2>&1").c_str());
    }
    // Smooth frames (which JPEG keeps well) as ffmpeg's rgb24 input.
    void MakeInput() {
        std::vector<uint8_t> rgb;
        for (int32_t f = 0; f < kFrames; ++f)
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    rgb.push_back(uint8_t(40 + 5 * x + 20 * f));
                    rgb.push_back(uint8_t(30 + 7 * y));
                    rgb.push_back(uint8_t(200 - 3 * x - 2 * y));
                }
        std::ofstream(Path("in.rgb"), std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    fs::path folder;
};

TEST_F(AviFileTest, FramesEqualFfmpegsDecoding) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
    MakeInput();
    struct Case {
        const char* name;
        const char* options;
        int32_t tolerance;
        int32_t channels;
    };
    const Case cases[] = {
        {"bgr", "-c:v rawvideo -pix_fmt bgr24", 0, 3},
        {"grey", "-c:v rawvideo -pix_fmt gray", 0, 1},
        {"yuy2", "-c:v rawvideo -pix_fmt yuyv422", 3, 3},
        {"mjpeg", "-c:v mjpeg -q:v 2 -pix_fmt yuvj444p", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string avi = std::string(c.name) + ".avi";
        ASSERT_EQ(Run("ffmpeg -y -f rawvideo -pix_fmt rgb24 -s 32x24 -i in.rgb " +
                      std::string(c.options) + " " + avi),
                  0);
        ASSERT_EQ(Run("ffmpeg -y -i " + avi + " -f rawvideo -pix_fmt rgb24 " + c.name + ".ref"), 0);
        const std::vector<uint8_t> ref = ReadAll(Path(std::string(c.name) + ".ref"));
        ASSERT_EQ(ref.size(), size_t(kW) * kH * 3 * kFrames);
        EXPECT_EQ(CountImageFileFrames(Path(avi).c_str(), 1), kFrames);
        ImageFileIter r(nullptr, nullptr);
        for (int32_t f = 0; f < kFrames; ++f) {
            ASSERT_TRUE(r.Load(Path(avi).c_str(), f, true, 1)) << r.ErrorText();
            EXPECT_EQ(r.format & kImageFormatCodeMask, kImageAvi);
            EXPECT_EQ(r.channels, c.channels);
            const Arry* image = r.GetArray();
            ASSERT_NE(image, nullptr);
            int32_t worst = 0;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    dRGB16 px;
                    std::memcpy(&px, image->Array2DElementPtr(x, kH - 1 - y), 8);
                    const uint8_t* want = &ref[((size_t(f) * kH + size_t(y)) * kW + size_t(x)) * 3];
                    for (int32_t ch = 0; ch < 3; ++ch)
                        worst = std::max(worst, std::abs(int32_t(px.Word(ch) >> 8) - want[ch]));
                    EXPECT_EQ(px.Word(0) & 0xFF, 0);
                }
            EXPECT_LE(worst, c.tolerance) << "frame " << f;
        }
    }
}

TEST_F(AviFileTest, DamagedFilesGiveTheReadersMessages) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
    MakeInput();
    ASSERT_EQ(Run("ffmpeg -y -f rawvideo -pix_fmt rgb24 -s 32x24 -i in.rgb -c:v mjpeg good.avi"),
              0);
    const std::vector<uint8_t> good = ReadAll(Path("good.avi"));
    const std::set<std::string> messages = {kAviNoStreamError, kAviNoFramesError, kAviFrameError,
                                            kAviDecodeError,
                                            "Die Bild-Datei konnte nicht geöffnet werden!",
                                            // an empty file is no AVI by its probe
                                            "Die Bilddatei konnte nicht geöffnet werden!"};
    auto tryLoad = [&](const std::vector<uint8_t>& bytes, const char* what, size_t at) {
        std::ofstream(Path("bad.avi"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ImageFileIter r(nullptr, nullptr);
        if (!r.Load(Path("bad.avi").c_str(), 1, true, 1)) {
            EXPECT_TRUE(messages.count(r.ErrorText()))
                << what << " " << at << ": " << r.ErrorText();
        }
    };
    for (size_t cut = 0; cut < good.size(); cut += std::max<size_t>(1, good.size() / 97))
        tryLoad(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)), "cut", cut);
    for (size_t at = 0; at < std::min<size_t>(good.size(), 2048); at += 5) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0xFF;
        tryLoad(bytes, "flip", at);
    }
}

// A Motion-JPEG frame whose header asks for 65535 x 65535 pixels in a few
// hundred bytes is refused by the JPEG reader's size check before libjpeg
// allocates anything; the other frames still load.
TEST_F(AviFileTest, AFrameHeaderAskingForGigapixelsIsRefused) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
    MakeInput();
    ASSERT_EQ(Run("ffmpeg -y -f rawvideo -pix_fmt rgb24 -s 32x24 -i in.rgb -c:v mjpeg good.avi"),
              0);
    std::vector<uint8_t> bytes = ReadAll(Path("good.avi"));
    // The first frame's start-of-frame marker: height and width behind its length
    // and precision.
    size_t sof = 0;
    for (size_t i = 0; i + 9 < bytes.size() && !sof; ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) sof = i;
    ASSERT_NE(sof, 0u);
    for (size_t k = sof + 5; k < sof + 9; ++k)
        bytes[k] = 0xFF;
    std::ofstream(Path("huge.avi"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_FALSE(JpegSizeFits(65535, 65535, 1000));
    EXPECT_TRUE(JpegSizeFits(kW, kH, 300));

    ImageFileIter first(nullptr, nullptr);
    EXPECT_FALSE(first.Load(Path("huge.avi").c_str(), 0, true, 1));
    EXPECT_STREQ(first.ErrorText(), kAviFrameError);
    ImageFileIter second(nullptr, nullptr);
    EXPECT_TRUE(second.Load(Path("huge.avi").c_str(), 1, true, 1)) << second.ErrorText();
}

} // namespace
