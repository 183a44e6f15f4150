// The AVI reader against ffmpeg: videos made by ffmpeg (uncompressed BGR, grey,
// YUY2, UYVY and Motion-JPEG) read frame by frame equal to ffmpeg's own decoding of the
// same files (the YCbCr formats within the rounding of the colour conversion);
// damaged files give the reader's messages. Videos of the codecs that go through
// FFmpeg's libraries (FFV1, HuffYUV, MPEG-4, JPEG-LS) give the pixel arrays the
// own reader gives for the same frames stored uncompressed, and are refused
// where their headers give a size their streams do not have. The videos are
// made once for the whole suite, one ffmpeg run for each input with all its
// outputs: a start of ffmpeg costs far more than the encoding of these few
// frames, most of all on a busy machine.
#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/avi_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/jpeg_file.h"
#include "support/file_bytes.h"
#include "velquo_source_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A video the suite makes: its file name and ffmpeg's output options.
struct Video {
    const char* name;
    const char* options;
};

// The videos of the decoding comparison, made from smooth frames (which JPEG
// keeps well), with the tolerance of each against ffmpeg's own decoding.
struct SmoothCase {
    Video video;
    int32_t tolerance;
    int32_t channels;
};
const SmoothCase kSmoothCases[] = {
    {{"bgr.avi", "-c:v rawvideo -pix_fmt bgr24"}, 0, 3},
    {{"grey.avi", "-c:v rawvideo -pix_fmt gray"}, 0, 1},
    {{"yuy2.avi", "-c:v rawvideo -pix_fmt yuyv422"}, 3, 3},
    {{"uyvy.avi", "-c:v rawvideo -pix_fmt uyvy422"}, 3, 3},
    {{"mjpeg.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj444p"}, 3, 3},
};
// The other videos of the smooth frames: the own Motion-JPEG decoder and codecs
// decoded by FFmpeg's libraries, in their default settings.
const Video kSmoothDefaults[] = {
    {"good_mjpeg.avi", "-c:v mjpeg"},
    {"good_ffv1.avi", "-c:v ffv1"},
    {"good_huffyuv.avi", "-c:v huffyuv"},
    {"good_mpeg4.avi", "-c:v mpeg4"},
};

// The videos of three frames that differ from one to the next.
const Video kThreeFrameVideos[] = {
    {"huff.avi", "-c:v huffyuv -pix_fmt bgr24"},
    {"mpeg4.avi", "-c:v mpeg4"},
    {"raw_bgr.avi", "-c:v rawvideo -pix_fmt bgr24"},
    {"raw_grey.avi", "-c:v rawvideo -pix_fmt gray"},
    {"huffyuv422.avi", "-c:v huffyuv -pix_fmt yuv422p"},
    {"ffvhuff.avi", "-c:v ffvhuff"},
    {"utvideo.avi", "-c:v utvideo"},
    {"cinepak3.avi", "-c:v cinepak"},
    {"zlib.avi", "-c:v zlib"},
    {"zmbv.avi", "-c:v zmbv -pix_fmt bgr0"},
    {"msvideo1.avi", "-c:v msvideo1 -pix_fmt rgb555le"},
    {"snow3.avi", "-c:v snow"},
};

// The videos of twelve such frames, the same frames stored uncompressed for the
// own reader among them.
struct TwelveCase {
    Video video;
    const char* own; // the same frames for the own reader
    double meanError;
    int32_t worstError;
    int32_t channels;
};
const TwelveCase kTwelveCases[] = {
    {{"ffv1.avi", "-c:v ffv1 -pix_fmt bgr0"}, "own.avi", 0, 0, 3},
    {{"ffv1grey.avi", "-c:v ffv1 -pix_fmt gray"}, "owngrey.avi", 0, 0, 1},
    {{"huffyuv.avi", "-c:v huffyuv -pix_fmt bgr24"}, "own.avi", 0, 0, 3},
    // Key frames every fifth frame: the others are predicted from them.
    {{"mpeg4_12.avi", "-c:v mpeg4 -q:v 1 -g 5"}, "own.avi", 3.0, 24, 3},
    // Frames that carry their size, which the decoder is not told.
    {{"jpegls.avi", "-c:v jpegls -pix_fmt bgr24"}, "own.avi", 0, 0, 3},
};
const Video kTwelveFrameVideos[] = {
    {"own.avi", "-c:v rawvideo -pix_fmt bgr24"},
    {"owngrey.avi", "-c:v rawvideo -pix_fmt gray"},
    {"sound_jpegls.avi", "-c:v jpegls"},
    {"sound_ffv1.avi", "-c:v ffv1"},
    {"sound_snow.avi", "-c:v snow"},
    {"sound_cinepak.avi", "-c:v cinepak"},
};

// Frames that differ from one to the next, to show that frame n is the one read.
void WriteFrames(const std::string& path, int32_t frames, bool grey16) {
    std::vector<uint8_t> bytes;
    for (int32_t f = 0; f < frames; ++f)
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                if (grey16) {
                    const uint16_t v = uint16_t(977 * x + 1931 * y + 4099 * f + 3);
                    bytes.push_back(uint8_t(v & 0xFF));
                    bytes.push_back(uint8_t(v >> 8));
                    continue;
                }
                bytes.push_back(uint8_t(4 + x + 20 * f));
                bytes.push_back(uint8_t(30 + 5 * y + 4 * f));
                bytes.push_back(uint8_t(200 - 3 * x - 2 * y - 3 * f));
            }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Smooth frames (which JPEG keeps well) as ffmpeg's rgb24 input.
void WriteSmoothFrames(const std::string& path) {
    std::vector<uint8_t> rgb;
    for (int32_t f = 0; f < kFrames; ++f)
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                rgb.push_back(uint8_t(40 + 5 * x + 20 * f));
                rgb.push_back(uint8_t(30 + 7 * y));
                rgb.push_back(uint8_t(200 - 3 * x - 2 * y));
            }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

class AviFileTest : public ::testing::Test {
protected:
    // The videos, made once for every test of the suite; a test reads them from
    // there and writes its damaged copies into a folder of its own.
    static void SetUpTestSuite() {
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return;
        videos_ = fs::temp_directory_path() / ("velquo_avi_videos_" + std::to_string(::getpid()));
        fs::create_directories(videos_);
        WriteSmoothFrames(Made("smooth.rgb"));
        WriteFrames(Made("three.rgb"), 3, false);
        WriteFrames(Made("twelve.rgb"), 12, false);
        WriteFrames(Made("deep.g16"), 3, true);
        std::vector<Video> smooth,
            twelve(std::begin(kTwelveFrameVideos), std::end(kTwelveFrameVideos));
        for (const SmoothCase& c : kSmoothCases)
            smooth.push_back(c.video);
        smooth.insert(smooth.end(), std::begin(kSmoothDefaults), std::end(kSmoothDefaults));
        for (const TwelveCase& c : kTwelveCases)
            twelve.push_back(c.video);
        const std::string rgb = "ffmpeg -y -f rawvideo -pix_fmt rgb24 -s 32x24 -i ";
        made_ = Encode(rgb + "smooth.rgb", smooth) &&
                Encode(rgb + "three.rgb",
                       {std::begin(kThreeFrameVideos), std::end(kThreeFrameVideos)}) &&
                Encode(rgb + "twelve.rgb", twelve) &&
                Encode("ffmpeg -y -f rawvideo -pix_fmt gray16le -s 32x24 -i deep.g16",
                       {{"deep.avi", "-c:v ffv1 -pix_fmt gray16le"}});
        // ffmpeg's own decoding of the comparison's videos, one output each.
        std::string decode = "ffmpeg -y";
        for (const SmoothCase& c : kSmoothCases)
            decode += std::string(" -i ") + c.video.name;
        for (size_t i = 0; i < std::size(kSmoothCases); ++i)
            decode += " -map " + std::to_string(i) + ":v -f rawvideo -pix_fmt rgb24 " +
                      kSmoothCases[i].video.name + ".ref";
        made_ = made_ && RunIn(videos_, decode) == 0;
    }
    static void TearDownTestSuite() {
        if (!videos_.empty()) fs::remove_all(videos_);
    }
    // All outputs of one input in one run of ffmpeg.
    static bool Encode(const std::string& input, const std::vector<Video>& outputs) {
        std::string command = input;
        for (const Video& v : outputs)
            command += std::string(" ") + v.options + " " + v.name;
        return RunIn(videos_, command) == 0;
    }
    static int RunIn(const fs::path& where, const std::string& cmd) {
        return std::system(("cd '" + where.string() + "' && " + cmd + " >/dev/null 2>&1").c_str());
    }
    // A video (or an input or a reference) the suite made.
    static std::string Made(const std::string& n) { return (videos_ / n).string(); }

    void SetUp() override {
        if (videos_.empty()) GTEST_SKIP() << "ffmpeg missing";
        ASSERT_TRUE(made_) << "ffmpeg could not make the videos in " << videos_.string();
        folder = fs::temp_directory_path() / ("velquo_avi_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }
    std::string Path(const std::string& n) const { return (folder / n).string(); }
    // Cut and flipped copies of a good video load or give one of the reader's messages.
    void CheckDamagedCopies(const std::vector<uint8_t>& good);
    fs::path folder;
    static inline fs::path videos_;
    static inline bool made_ = false;
};

TEST_F(AviFileTest, FramesEqualFfmpegsDecoding) {
    for (const SmoothCase& c : kSmoothCases) {
        SCOPED_TRACE(c.video.name);
        const std::string avi = Made(c.video.name);
        const std::vector<uint8_t> ref = ReadWholeFile(avi + ".ref");
        ASSERT_EQ(ref.size(), size_t(kW) * kH * 3 * kFrames);
        EXPECT_EQ(CountImageFileFrames(avi.c_str(), 1), kFrames);
        ImageFileIter r(nullptr, nullptr);
        for (int32_t f = 0; f < kFrames; ++f) {
            ASSERT_TRUE(r.Load(avi.c_str(), f, true, 1)) << r.ErrorText();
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
    // The own Motion-JPEG decoder, and codecs decoded by FFmpeg's libraries.
    for (const auto& [name, options] : kSmoothDefaults) {
        SCOPED_TRACE(options);
        CheckDamagedCopies(ReadWholeFile(Made(name)));
    }
}

void AviFileTest::CheckDamagedCopies(const std::vector<uint8_t>& good) {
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
    std::vector<uint8_t> bytes = ReadWholeFile(Made("good_mjpeg.avi"));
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

// The frame's pixels as the reader holds them (row 0 the picture's bottom).
std::vector<dRGB16> Pixels(ImageFileIter& r) {
    std::vector<dRGB16> out;
    const Arry* image = r.GetArray();
    if (!image) return out;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            dRGB16 px;
            std::memcpy(&px, image->Array2DElementPtr(x, y), 8);
            out.push_back(px);
        }
    return out;
}

TEST_F(AviFileTest, CodecsThroughFfmpegGiveTheOwnReadersPixels) {
    constexpr int32_t kCount = 12;
    // Out of order, so that frames are decoded on from the last one, and afresh
    // from a key frame before them.
    const int32_t order[] = {0, 1, 2, 3, 7, 6, 11, 4, 5, 8, 9, 10, 3};
    for (const TwelveCase& c : kTwelveCases) {
        SCOPED_TRACE(c.video.name);
        const std::string avi = Made(c.video.name);
        EXPECT_EQ(CountImageFileFrames(avi.c_str(), 1), kCount);
        ImageFileIter header(nullptr, nullptr);
        ASSERT_TRUE(header.OpenInfo(avi.c_str(), 0, 1)) << header.ErrorText();
        EXPECT_EQ(header.channels, c.channels);
        ImageFileIter r(nullptr, nullptr), own(nullptr, nullptr);
        for (const int32_t f : order) {
            ASSERT_TRUE(r.Load(avi.c_str(), f, true, 1)) << f << ": " << r.ErrorText();
            ASSERT_TRUE(own.Load(Made(c.own).c_str(), f, true, 1)) << own.ErrorText();
            EXPECT_EQ(r.format & kImageFormatCodeMask, kImageAvi);
            EXPECT_EQ(r.channels, c.channels);
            EXPECT_EQ(r.bitsPerSample, 8);
            const std::vector<dRGB16> got = Pixels(r), want = Pixels(own);
            ASSERT_EQ(got.size(), want.size());
            ASSERT_EQ(got.size(), size_t(kW) * kH);
            double sum = 0;
            int32_t worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                for (int32_t ch = 0; ch < 3; ++ch) {
                    const int32_t d = std::abs(int32_t(got[i].Word(ch)) - want[i].Word(ch)) >> 8;
                    sum += d;
                    worst = std::max(worst, d);
                    EXPECT_EQ(got[i].Word(ch) & 0xFF, 0);
                }
            EXPECT_LE(sum / double(got.size() * 3), c.meanError) << "frame " << f;
            EXPECT_LE(worst, c.worstError) << "frame " << f;
        }
    }
}

// A 16-bit grey FFV1 video keeps its samples whole.
TEST_F(AviFileTest, SixteenBitGreyFfv1KeepsItsSamples) {
    constexpr int32_t kCount = 3;
    const std::string deep = Made("deep.avi");
    ImageFileIter header(nullptr, nullptr);
    ASSERT_TRUE(header.OpenInfo(deep.c_str(), 0, 1)) << header.ErrorText();
    EXPECT_EQ(header.channels, 1);
    EXPECT_EQ(header.bitsPerSample, 16);
    ImageFileIter r(nullptr, nullptr);
    for (int32_t f = kCount - 1; f >= 0; --f) {
        ASSERT_TRUE(r.Load(deep.c_str(), f, true, 1)) << r.ErrorText();
        EXPECT_EQ(r.channels, 1);
        EXPECT_EQ(r.bitsPerSample, 16);
        const std::vector<dRGB16> got = Pixels(r);
        ASSERT_EQ(got.size(), size_t(kW) * kH);
        int32_t wrong = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint16_t want = uint16_t(977 * x + 1931 * (kH - 1 - y) + 4099 * f + 3);
                const dRGB16& px = got[size_t(y) * kW + size_t(x)];
                wrong += px.Word(0) != want || px.Word(1) != want || px.Word(2) != want;
            }
        EXPECT_EQ(wrong, 0) << "frame " << f;
    }
}

// A codec FFmpeg does not know is refused with the reader's message. MPEG-4
// frames name their picture size themselves: where it is not the stream's, the
// frame is refused (a larger picture before the decoder makes room for it).
TEST_F(AviFileTest, UnknownCodecsAndPicturesOfAnotherSizeAreRefused) {
    std::vector<uint8_t> bytes = ReadWholeFile(Made("huff.avi"));
    // Every FourCC of the file ("HFYU" in the stream header and format) renamed.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "HFYU", 4) == 0) std::memcpy(&bytes[i], "QQQQ", 4);
    auto write = [&](const std::string& name, const std::vector<uint8_t>& b) {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    write("unknown.avi", bytes);
    ImageFileIter r(nullptr, nullptr);
    EXPECT_FALSE(r.Load(Path("unknown.avi").c_str(), 0, true, 1));
    EXPECT_STREQ(r.ErrorText(), kAviDecodeError);

    // The stream format's width and height (behind "strf", its size and the
    // header's size) set to another size than the frames'.
    const std::vector<uint8_t> good = ReadWholeFile(Made("mpeg4.avi"));
    size_t strf = 0;
    for (size_t i = 0; i + 20 < good.size() && !strf; ++i)
        if (std::memcmp(&good[i], "strf", 4) == 0) strf = i + 8;
    ASSERT_NE(strf, 0u);
    for (const int32_t size : {16, 64}) {
        SCOPED_TRACE(size);
        bytes = good;
        bytes[strf + 4] = uint8_t(size);
        bytes[strf + 8] = uint8_t(size * 3 / 4);
        write("resized.avi", bytes);
        for (int32_t f = 0; f < 3; ++f) {
            ImageFileIter s(nullptr, nullptr);
            EXPECT_FALSE(s.Load(Path("resized.avi").c_str(), f, true, 1));
            EXPECT_STREQ(s.ErrorText(), kAviFrameError);
        }
    }
}

// Frames in a file whose headers give a smaller or a larger picture than the
// frames hold: every frame is refused, neither cut to the header's size nor
// padded. Uncompressed frames (BGR and grey) are measured by their bytes. The
// codecs whose streams carry no picture size show such a frame by the bytes a
// packet leaves over or by too few bytes for a code a sample (HuffYUV), by
// their decoders' complaints (UtVideo, zlib, ZMBV, MS Video 1, Snow) or by the
// frame's own header (Cinepak); their sizes are those where the decoder has
// anything to say: FFV1 frames give no sign of their size at all.
TEST_F(AviFileTest, FramesOfAnotherSizeThanTheHeadersAreRefused) {
    using Sizes = std::vector<std::pair<int32_t, int32_t>>;
    const Sizes smaller = {{16, 12}}, larger = {{64, 48}}, both = {{16, 12}, {64, 48}};
    const Sizes raw = {{16, 12}, {32, 12}, {32, 25}};
    // The videos of three frames (kThreeFrameVideos) by their names.
    const std::pair<const char*, Sizes> cases[] = {
        {"raw_bgr.avi", raw},   {"raw_grey.avi", raw}, {"huffyuv422.avi", both},
        {"ffvhuff.avi", both},  {"utvideo.avi", both}, {"cinepak3.avi", both},
        {"zlib.avi", both},     {"zmbv.avi", both},    {"msvideo1.avi", larger},
        {"snow3.avi", smaller},
    };
    for (const auto& [name, sizes] : cases) {
        SCOPED_TRACE(name);
        const std::string sound = Made(name);
        const std::vector<uint8_t> good = ReadWholeFile(sound);
        for (const int32_t f : {0, 2}) {
            ImageFileIter reader(nullptr, nullptr);
            ASSERT_TRUE(reader.Load(sound.c_str(), f, true, 1)) << reader.ErrorText();
            EXPECT_EQ(reader.GetArray()->DimSize(0), kW);
        }
        size_t avih = 0, strf = 0;
        for (size_t i = 0; i + 20 < good.size() && !strf; ++i) {
            if (!avih && std::memcmp(&good[i], "avih", 4) == 0) avih = i;
            if (std::memcmp(&good[i], "strf", 4) == 0) strf = i;
        }
        ASSERT_TRUE(avih && strf);
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            std::vector<uint8_t> bytes = good;
            for (const size_t at : {avih + 8 + 32, strf + 8 + 4}) {
                std::memcpy(&bytes[at], &w, 4);
                std::memcpy(&bytes[at + 4], &h, 4);
            }
            std::ofstream(Path("resized.avi"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            for (const int32_t f : {0, 2}) {
                ImageFileIter r(nullptr, nullptr);
                EXPECT_FALSE(r.Load(Path("resized.avi").c_str(), f, true, 1)) << f;
                EXPECT_STREQ(r.ErrorText(), kAviFrameError);
            }
        }
    }
}

// Headers whose picture size is not the stream's, in both of the video's
// headers (the main header's and the stream format's). A JPEG-LS stream names
// its size in each frame: another one, twice the height or as large as all the
// frames' bytes could hold, is refused before the decoder is told it (told
// twice the height, it took the frames for fields and wrote through a null
// pointer). FFV1, Snow and Cinepak streams carry no size and their decoders
// decode a picture of the header's: one as large as all the frames' bytes
// could hold, or the largest frame's at 1024 pixels a byte, is refused before
// it is decoded.
TEST_F(AviFileTest, HeaderSizesTheStreamDoesNotHaveAreRefused) {
    for (const char* codec : {"jpegls", "ffv1", "snow", "cinepak"}) {
        SCOPED_TRACE(codec);
        const std::vector<uint8_t> good =
            ReadWholeFile(Made("sound_" + std::string(codec) + ".avi"));
        const auto find = [&](const char* tag, size_t from = 0) {
            for (size_t i = from; i + 8 <= good.size(); ++i)
                if (std::memcmp(&good[i], tag, 4) == 0) return i;
            return size_t(0);
        };
        const size_t avih = find("avih"), strf = find("strf");
        ASSERT_TRUE(avih && strf);
        // The frames' bytes, all and the largest.
        int64_t all = 0, largest = 0;
        for (size_t at = find("00dc", find("movi")); at; at = find("00dc", at + 8)) {
            uint32_t size;
            std::memcpy(&size, &good[at + 4], 4);
            if (at + 8 + size > good.size()) break;
            all += size;
            largest = std::max<int64_t>(largest, size);
            at += size;
        }
        // As much as all frames could hold at 1024 pixels a byte, and as much as
        // the largest one could (a decoder told it allocated 20 bytes a pixel).
        const int32_t side = int32_t(std::sqrt(double(all) * 1024));
        const int32_t frameSide = int32_t(std::sqrt(double(largest) * 1024));
        ASSERT_GT(int64_t{side} * side, largest * 1024);
        std::vector<std::pair<int32_t, int32_t>> sizes = {{side, side}, {frameSide, frameSide}};
        if (std::string(codec) == "jpegls") sizes.push_back({kW, 2 * kH});
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            std::vector<uint8_t> bytes = good;
            for (const size_t at : {avih + 8 + 32, strf + 8 + 4}) {
                std::memcpy(&bytes[at], &w, 4);
                std::memcpy(&bytes[at + 4], &h, 4);
            }
            std::ofstream(Path("resized.avi"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            ImageFileIter header(nullptr, nullptr);
            EXPECT_FALSE(header.OpenInfo(Path("resized.avi").c_str(), 0, 1));
            EXPECT_STREQ(header.ErrorText(), kAviFrameError);
            for (const int32_t f : {0, 5}) {
                ImageFileIter r(nullptr, nullptr);
                EXPECT_FALSE(r.Load(Path("resized.avi").c_str(), f, true, 1));
                EXPECT_STREQ(r.ErrorText(), kAviFrameError);
            }
        }
    }
}

} // namespace

namespace {

// A HuffYUV video whose header gives 32 x 24 while its third and fourth frames
// hold 64 x 48 and its last two 16 x 12: those frames are refused, the first
// two read at the header's size.
TEST(AviDamagedFileTest, HuffyuvFramesOfAnotherSizeThanTheHeaderAreRefused) {
    const std::string path =
        VELQUO_TEST_DATA_DIR "/damaged/avi_huffyuv_frames_64x48_in_32x24_header_silent_picture.avi";
    for (int32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        ImageFileIter r(nullptr, nullptr);
        const bool read = r.Load(path.c_str(), f, true, 1);
        if (f < 2) {
            ASSERT_TRUE(read) << r.ErrorText();
            EXPECT_EQ(r.GetArray()->DimSize(0), kW);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_STREQ(r.ErrorText(), kAviFrameError);
    }
}

} // namespace
