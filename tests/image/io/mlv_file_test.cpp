// MLV raw video and its lossless-JPEG frames, from recordings built here byte by
// byte: packed 10/12/14-bit frames, compressed frames, frames out of time order,
// damaged blocks (sizes below the header, cut files) that must neither hang nor
// crash the scan, and streams cut before their last sample.
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/io/lj92_decoder.h"
#include "image/io/mlv_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> Block(const char* type, size_t size, uint64_t micros) {
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), type, 4);
    Put32(b, 4, uint32_t(size));
    Put32(b, 8, uint32_t(micros));
    Put32(b, 12, uint32_t(micros >> 32));
    return b;
}

// Samples packed most significant bits first into 16-bit little-endian words.
std::vector<uint8_t> Pack(const std::vector<uint16_t>& v, int32_t bits) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int32_t held = 0;
    for (uint16_t s : v) {
        acc = acc << bits | s;
        held += bits;
        while (held >= 16) {
            const uint16_t w = uint16_t(acc >> (held - 16));
            out.push_back(uint8_t(w)), out.push_back(uint8_t(w >> 8));
            held -= 16;
        }
    }
    if (held > 0) {
        const uint16_t w = uint16_t(acc << (16 - held));
        out.push_back(uint8_t(w)), out.push_back(uint8_t(w >> 8));
    }
    return out;
}

// A lossless JPEG of one component with predictor 1 and a table whose symbols
// 0 … 16 all have 5-bit codes (the code of category s is s).
std::vector<uint8_t> EncodeLj92(const std::vector<uint16_t>& v, int32_t w, int32_t h,
                                int32_t components, int32_t precision, int32_t predictor = 1) {
    std::vector<uint8_t> s = {0xFF,
                              0xD8,
                              0xFF,
                              0xC3,
                              0,
                              uint8_t(8 + 3 * components),
                              uint8_t(precision),
                              uint8_t(h >> 8),
                              uint8_t(h),
                              uint8_t(w >> 8),
                              uint8_t(w),
                              uint8_t(components)};
    for (int32_t c = 0; c < components; ++c)
        s.insert(s.end(), {uint8_t(c + 1), 0x11, 0});
    s.insert(s.end(), {0xFF, 0xC4, 0, 19 + 17, 0x00});
    for (int32_t l = 1; l <= 16; ++l)
        s.push_back(l == 5 ? 17 : 0);
    for (int32_t k = 0; k <= 16; ++k)
        s.push_back(uint8_t(k));
    s.insert(s.end(), {0xFF, 0xDA, 0, uint8_t(6 + 2 * components), uint8_t(components)});
    for (int32_t c = 0; c < components; ++c)
        s.insert(s.end(), {uint8_t(c + 1), 0x00});
    s.insert(s.end(), {uint8_t(predictor), 0, 0});
    uint64_t acc = 0;
    int32_t held = 0;
    auto emit = [&](uint32_t bits, int32_t n) {
        acc = acc << n | bits;
        held += n;
        while (held >= 8) {
            const uint8_t b = uint8_t(acc >> (held - 8));
            s.push_back(b);
            if (b == 0xFF) s.push_back(0);
            held -= 8;
        }
    };
    const int32_t row = w * components;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < row; ++i) {
            const int32_t at = y * row + i;
            const int32_t p = y == 0 && i < components ? 1 << (precision - 1)
                              : y == 0                 ? v[size_t(at - components)]
                              : i < components         ? v[size_t(at - row)]
                                                       : v[size_t(at - components)];
            const int32_t d = int32_t(v[size_t(at)]) - p;
            int32_t cat = 0;
            while ((std::abs(d) >> cat) != 0)
                ++cat;
            emit(uint32_t(cat), 5);
            if (cat) emit(uint32_t(d >= 0 ? d : d + (1 << cat) - 1), cat);
        }
    emit(0x7F, 7); // fill bits
    s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

class MlvFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("velquo_mlv_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string p = (folder / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

    // A recording of w × h frames at `bits` (compressed with LJ92 when asked):
    // frame k holds the samples (x * 37 + y * 11 + k * 5) masked to the depth,
    // the frames' times given (µs).
    std::vector<uint8_t> Recording(int32_t w, int32_t h, int32_t bits, bool lj92,
                                   const std::vector<uint64_t>& times) {
        std::vector<uint8_t> file = Block("MLVI", 52, 0);
        Put16(file, 32, lj92 ? 0x21 : 0x01);
        Put32(file, 44, 25000), Put32(file, 48, 1000);
        std::vector<uint8_t> rawi = Block("RAWI", 180, 0);
        Put16(rawi, 16, uint32_t(w)), Put16(rawi, 18, uint32_t(h));
        Put32(rawi, 44, uint32_t(bits)), Put32(rawi, 48, 2048), Put32(rawi, 52, 15000);
        Put32(rawi, 96, 0x02); // RG/GB on the top row
        file.insert(file.end(), rawi.begin(), rawi.end());
        for (size_t k = 0; k < times.size(); ++k) {
            const std::vector<uint16_t> v = Samples(w, h, bits, int32_t(k));
            const std::vector<uint8_t> data =
                lj92 ? EncodeLj92(v, w / 2, h, 2, bits) : Pack(v, bits);
            std::vector<uint8_t> vidf = Block("VIDF", 32 + 4 + data.size(), times[k]);
            Put32(vidf, 28, 4); // frame space
            std::memcpy(vidf.data() + 36, data.data(), data.size());
            file.insert(file.end(), vidf.begin(), vidf.end());
        }
        return file;
    }
    static std::vector<uint16_t> Samples(int32_t w, int32_t h, int32_t bits, int32_t k) {
        std::vector<uint16_t> v;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                v.push_back(
                    uint16_t((x * 37 + y * 11 + k * 5 + (x * y) % 7 * 300) & ((1 << bits) - 1)));
        return v;
    }
    static void ExpectFrame(ImageFileIter& r, int32_t w, int32_t h, int32_t bits, int32_t k) {
        const Arry* image = r.GetArray();
        ASSERT_NE(image, nullptr);
        const std::vector<uint16_t> v = Samples(w, h, bits, k);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                dRGB16 px;
                std::memcpy(&px, image->Array2DElementPtr(x, h - 1 - y), 8);
                ASSERT_EQ(px.r, v[size_t(y * w + x)]) << x << "," << y;
            }
    }

    fs::path folder;
};

TEST_F(MlvFileTest, PackedGroupsUnpackAsTheFormatDefines) {
    uint16_t out[8];
    const uint8_t ten[10] = {0xC0, 0xFF, 0, 0, 0, 0, 0x00, 0xC0, 0, 0};
    ASSERT_TRUE(UnpackMlvSamples(ten, 10, 10, out, 8));
    EXPECT_EQ(out[0], 1023);
    EXPECT_EQ(out[4], 3);
    const uint8_t twelve[6] = {0, 0, 0xAB, 0x00, 0x00, 0xC0};
    ASSERT_TRUE(UnpackMlvSamples(twelve, 6, 12, out, 4));
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0xABC);
    EXPECT_EQ(out[3], 0);
    EXPECT_FALSE(UnpackMlvSamples(twelve, 4, 12, out, 4)) << "too few words";
}

TEST_F(MlvFileTest, FramesOfEveryDepthAndCompressedFramesReadInTimeOrder) {
    struct Case {
        int32_t bits;
        bool lj92;
    };
    for (const Case c :
         {Case{10, false}, Case{12, false}, Case{14, false}, Case{14, true}, Case{12, true}}) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.lj92 ? " lj92" : ""));
        // Recorded out of order: frame 0 is the earliest.
        const std::string path =
            Write("clip.mlv", Recording(12, 6, c.bits, c.lj92, {40000, 0, 80000}));
        EXPECT_EQ(CountImageFileFrames(path.c_str(), 1), -3);
        ImageFileIter r(nullptr, nullptr);
        for (int32_t f = 0; f < 3; ++f) {
            ASSERT_TRUE(r.Load(path.c_str(), f, true, 1)) << r.ErrorText();
            EXPECT_EQ(r.format, 0x315);
            EXPECT_EQ(r.bitsPerSample, c.bits);
            EXPECT_EQ(r.bayerResult & 3, 2 ^ 2) << "RG/GB on top, even height";
            ExpectFrame(r, 12, 6, c.bits, f == 0 ? 1 : f == 1 ? 0 : 2);
        }
    }
}

TEST_F(MlvFileTest, LosslessJpegStreamsAreCheckedToTheirEnd) {
    const std::vector<uint16_t> v = {2048, 2051, 2050, 100, 4095, 0, 7, 8};
    std::vector<uint8_t> s = EncodeLj92(v, 4, 2, 1, 12);
    {
        Lj92Decoder d(s.data(), s.size());
        ASSERT_EQ(d.ParseHeaders(), 0);
        std::vector<uint16_t> out(8);
        ASSERT_EQ(d.Decode(out.data(), out.size()), 0);
        EXPECT_EQ(out, v);
    }
    // Cut inside the scan: an error, never samples made up of missing data.
    const size_t scanEnd = s.size() - 2;
    for (size_t cut = scanEnd - 3; cut < scanEnd - 1; ++cut) {
        Lj92Decoder d(s.data(), cut);
        if (d.ParseHeaders() != 0) continue;
        std::vector<uint16_t> out(8);
        EXPECT_EQ(d.Decode(out.data(), out.size()), -1) << cut;
    }
    // Predictor 8 does not exist.
    std::vector<uint8_t> bad = EncodeLj92(v, 4, 2, 1, 12, 8);
    Lj92Decoder d(bad.data(), bad.size());
    ASSERT_EQ(d.ParseHeaders(), 0);
    std::vector<uint16_t> out(8);
    EXPECT_EQ(d.Decode(out.data(), out.size()), -1);
}

// A stream cut at every length, each byte flipped and absurd sizes in the frame
// header: an error, or exactly the samples the intact stream holds; never a read
// outside the stream or the output.
TEST_F(MlvFileTest, DamagedLosslessJpegStreamsGiveAnErrorOrTheirSamples) {
    std::vector<uint16_t> v(6 * 4);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint16_t((i * 977) % 4096);
    const std::vector<uint8_t> good = EncodeLj92(v, 6, 4, 1, 12);
    auto decode = [](const std::vector<uint8_t>& bytes, std::vector<uint16_t>& out) {
        // The stream is copied so that the sanitizer sees a read past its end.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
        if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
        Lj92Decoder d(copy.get(), bytes.size());
        if (d.ParseHeaders() != 0) return -1;
        return d.Decode(out.data(), out.size());
    };
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint16_t> out(v.size());
        const std::vector<uint8_t> part(good.begin(), good.begin() + std::ptrdiff_t(cut));
        if (decode(part, out) == 0) {
            EXPECT_EQ(out, v) << "cut at " << cut;
        }
    }
    for (size_t at = 0; at < good.size(); ++at)
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x5A), uint8_t(0xFF)}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= mask;
            std::vector<uint16_t> out(v.size());
            decode(bytes, out);
        }
    // 65535 × 65535 samples stated: refused for the room given, nothing allocated.
    std::vector<uint8_t> huge = good;
    huge[7] = huge[8] = huge[9] = huge[10] = 0xFF;
    std::vector<uint16_t> out(v.size());
    EXPECT_EQ(decode(huge, out), -1);
}

TEST_F(MlvFileTest, DamagedRecordingsNeitherHangNorCrash) {
    std::vector<uint8_t> good = Recording(12, 6, 14, true, {0, 40000, 80000});
    // A block claiming 4 bytes (below its header) between the frames: the scan
    // finds the frames after it.
    std::vector<uint8_t> small = good;
    std::vector<uint8_t> junk = Block("XXXX", 16, 0);
    Put32(junk, 4, 4);
    small.insert(small.begin() + 52 + 180, junk.begin(), junk.end());
    Put32(small, 52 + 180 + 16 + 4, 0); // and a frame of size 0 right behind it
    const std::string path = Write("small.mlv", small);
    ImageFileIter r(nullptr, nullptr);
    EXPECT_TRUE(r.Load(path.c_str(), 1, true, 1)) << r.ErrorText();

    const std::set<std::string> messages = {kMlvOpenError,
                                            kMlvNoFrameError,
                                            kMlvReadError,
                                            kMlvFormatError,
                                            kMlvFrameNotFound,
                                            kMlvFrameFormatUnknown,
                                            "Die Bild-Datei konnte nicht geöffnet werden!",
                                            "Die Bilddatei konnte nicht geöffnet werden!"};
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        const std::string p = Write(
            "cut.mlv", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)));
        ImageFileIter c(nullptr, nullptr);
        if (!c.Load(p.c_str(), 2, true, 1)) {
            EXPECT_TRUE(messages.count(c.ErrorText())) << cut << ": " << c.ErrorText();
        }
    }
    for (size_t at = 0; at < good.size(); at += 3) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x5A;
        const std::string p = Write("flip.mlv", bytes);
        ImageFileIter c(nullptr, nullptr);
        if (!c.Load(p.c_str(), 1, true, 1)) {
            EXPECT_TRUE(messages.count(c.ErrorText())) << at << ": " << c.ErrorText();
        }
    }
}

} // namespace

namespace {

// A recording with the header blocks that describe its frames: clock, camera,
// binning, exposures; its two frames at 1.5 s and 2 s, the exposure changing
// between them.
std::vector<uint8_t> DescribedRecording(std::vector<uint8_t> file) {
    std::vector<uint8_t> rtci = Block("RTCI", 44, 0);
    const uint32_t clock[6] = {9, 7, 21, 15, 2, 123}; // 15 March 2023, 21:07:09
    for (int i = 0; i < 6; ++i)
        Put16(rtci, size_t(16 + 2 * i), clock[i]);
    std::vector<uint8_t> idnt = Block("IDNT", 84, 0);
    std::memcpy(idnt.data() + 16, "Velquo Kamera", 13);
    std::vector<uint8_t> rawc = Block("RAWC", 32, 0);
    rawc[24] = 1, rawc[25] = 0, rawc[26] = 3, rawc[27] = 2;
    std::vector<uint8_t> early = Block("EXPO", 40, 0), late = Block("EXPO", 40, 1800000);
    Put32(early, 20, 400), Put32(early, 32, 10000); // 1/100 s
    Put32(late, 20, 1600), Put32(late, 32, 250);    // 1/4000 s
    // The header blocks come before the frames, the later exposure between them.
    size_t firstFrame = 0;
    for (size_t at = 0; at + 16 <= file.size();) {
        if (std::memcmp(file.data() + at, "VIDF", 4) == 0) {
            firstFrame = at;
            break;
        }
        at += file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16;
    }
    std::vector<uint8_t> head(file.begin(), file.begin() + std::ptrdiff_t(firstFrame));
    for (const auto* b : {&rtci, &idnt, &rawc, &early})
        head.insert(head.end(), b->begin(), b->end());
    std::vector<uint8_t> frames(file.begin() + std::ptrdiff_t(firstFrame), file.end());
    head.insert(head.end(), frames.begin(), frames.end());
    head.insert(head.end(), late.begin(), late.end());
    return head;
}

} // namespace

// The information text of a frame names its depth, pattern, rate, the exposure
// in force at its time, binning, clock and camera, and the levels.
TEST_F(MlvFileTest, EachFrameIsDescribedWithTheExposureInForceAtItsTime) {
    const std::string path =
        Write("clip.mlv", DescribedRecording(Recording(12, 6, 12, false, {1500000, 2000000})));
    ImageFileIter r(nullptr, nullptr);
    NewStr info;
    r.infoText = &info;
    ASSERT_TRUE(r.Load(path.c_str(), 0, true, 1)) << r.ErrorText();
    const std::string first = info.Text();
    for (const char* line :
         {"Bit depth: 12\r\n", "Filter pattern: ", "Frame rate: 25.0 fps\r\n", "ISO speed: 400\r\n",
          "Shutter speed: 1/1e+02 s\r\n", "Binning: [1x3]\r\n", "Skipping: [0, 2]\r\n",
          "Date Time: 2023:03:15 21:07:09 + 1.5\r\n", "Camera: Velquo Kamera\r\n",
          "Lens: No electronic lens\r\n", "Raw Black level: 2048", ", Raw White level: 15000"})
        EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
    EXPECT_EQ(first.find("Focal length"), std::string::npos) << first;
    info.Assign("");
    ASSERT_TRUE(r.Load(path.c_str(), 1, true, 1)) << r.ErrorText();
    const std::string second = info.Text();
    EXPECT_NE(second.find("ISO speed: 1600\r\n"), std::string::npos) << second;
    EXPECT_NE(second.find("Shutter speed: 1/4000 s\r\n"), std::string::npos) << second;
    EXPECT_NE(second.find("+ 2\r\n"), std::string::npos) << second;
}

// An extension chunk holds frames only: its header blocks come from the base
// file of the same name with the extension mlv; without that file the format is
// unknown.
TEST_F(MlvFileTest, AnExtensionChunkTakesItsHeadersFromTheBaseFile) {
    const std::vector<uint8_t> whole = Recording(12, 6, 14, false, {0, 40000});
    size_t firstFrame = 52 + 180;
    ASSERT_EQ(std::memcmp(whole.data() + firstFrame, "VIDF", 4), 0);
    const std::vector<uint8_t> headers(whole.begin(), whole.begin() + std::ptrdiff_t(firstFrame));
    const std::vector<uint8_t> frames(whole.begin() + std::ptrdiff_t(firstFrame), whole.end());
    const std::string chunk = Write("clip.M00", frames);
    {
        ImageFileIter r(nullptr, nullptr);
        EXPECT_FALSE(r.Load(chunk.c_str(), 0, true, 1));
        EXPECT_STREQ(r.ErrorText(), kMlvFormatError);
    }
    Write("clip.mlv", headers);
    EXPECT_EQ(CountImageFileFrames(chunk.c_str(), 1), -2);
    ImageFileIter r(nullptr, nullptr);
    for (int32_t f = 0; f < 2; ++f) {
        ASSERT_TRUE(r.Load(chunk.c_str(), f, true, 1)) << r.ErrorText();
        ExpectFrame(r, 12, 6, 14, f);
    }
}

// The frame positions an image list keeps: the count query gives them, a reader
// handed them reads the frames without scanning; a position that no longer
// points at a frame is refused.
TEST_F(MlvFileTest, KeptFramePositionsReadTheFramesAndStaleOnesAreRefused) {
    const std::string path = Write("clip.mlv", Recording(12, 6, 10, false, {80000, 0, 40000}));
    std::vector<int32_t> index;
    ASSERT_EQ(CountMlvFrames(path, &index), 3);
    ASSERT_EQ(index.size(), 10u);
    EXPECT_EQ(index[0], 10);
    EXPECT_EQ(index[1], 0);  // frame 0 is the earliest
    EXPECT_EQ(index[4], 40); // ms
    std::vector<MlvFramePosition> kept;
    for (int32_t f = 0; f < 3; ++f)
        kept.push_back({index[size_t(1 + 3 * f)], uint32_t(index[size_t(3 + 3 * f)]),
                        index[size_t(2 + 3 * f)]});
    ImageFileIter r(nullptr, nullptr);
    r.mlvFrames = &kept;
    for (int32_t f = 0; f < 3; ++f) {
        ASSERT_TRUE(r.Load(path.c_str(), f, true, 1)) << r.ErrorText();
        ExpectFrame(r, 12, 6, 10, f == 0 ? 1 : f == 1 ? 2 : 0);
    }
    std::vector<MlvFramePosition> stale = kept;
    stale[1].offset = 0; // the MLVI block
    ImageFileIter again(nullptr, nullptr);
    again.mlvFrames = &stale;
    EXPECT_FALSE(again.Load(path.c_str(), 1, true, 1));
    EXPECT_STREQ(again.ErrorText(), kMlvFrameNotFound);
}
