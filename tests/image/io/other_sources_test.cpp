// The smaller image sources read through the generic reader's Load: Andor
// multi-channel files, the headerless camera frames and text images, with
// their damaged forms; and the sample frames kept for the data-set import
// equal to the pixel arrays of the same files.
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/unknown_file.h"
#include "image/io/image_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/other_sources.h"
#include "image/io/png_file.h"
#include "image/io/tiff_file.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OtherSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("velquo_other_sources_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string File(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

dRGB16 PixelOtherSources(const Arry& a, int32_t x, int32_t y) {
    dRGB16 px;
    std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
    return px;
}

// An Andor file of `blocks` blocks of `frames` frames of w × h floats; the
// value of pixel i of frame f of block b is 1000 b + 100 f + i. `perFrame`
// overrides the floats per frame the header states.
std::string AndorFile(int32_t blocks, int32_t frames, int32_t w, int32_t h, int64_t perFrame = 0) {
    std::ostringstream out;
    out << "Andor Technology Multi-Channel File\n";
    const int32_t e = 4; // version 4.19: four more lines, one extra line
    const int64_t stated = perFrame ? perFrame : int64_t{w} * h;
    for (int32_t b = 0; b < blocks; ++b) {
        out << (b == 0 ? "65538 1\n" : "1 65538\n");
        std::vector<std::string> f(60, "0");
        f[4] = "1700000000";
        f[5] = "-60";
        f[12] = "0.5";
        f[54] = "4";
        f[55] = "19";
        f[56] = "30000";
        f[57] = "0";
        for (const std::string& s : f)
            out << s << ' ';
        out << "\n";
        out << "iXon Test\n"
            << "x\n"
            << "C:\\daten\\lauf" << b << ".sif\n"
            << "x\n"
            << "Kommentar\n";
        for (int32_t line = 8; line < e + 24; ++line)
            out << "filler " << line << "\n";
        out << "65538 0 0 " << w << ' ' << h << " 0 " << frames << " 0 " << stated * frames << ' '
            << stated << "\n";
        out << "65538 1 " << h << ' ' << w << " 1 1 1\n";
        const int32_t rest = frames + e + 1 + 26 - (e + 25);
        for (int32_t line = 0; line < rest; ++line)
            out << "frame line " << line << "\n";
        for (int32_t f2 = 0; f2 < frames; ++f2)
            for (int64_t i = 0; i < stated; ++i) {
                const float v = float(1000 * b + 100 * f2 + i);
                out.write(reinterpret_cast<const char*>(&v), 4);
            }
    }
    return out.str();
}

TEST_F(OtherSourcesTest, AndorFramesAreFoundAcrossBlocks) {
    const std::string path = File("messung.sif");
    std::ofstream(path, std::ios::binary) << AndorFile(3, 5, 4, 3);
    EXPECT_EQ(IdentifyImageFile(path.c_str()), kKindAndor);
    EXPECT_EQ(CountImageFileFrames(path.c_str(), 1), -15);

    NewStr info;
    ImageFileIter reader(nullptr, nullptr);
    reader.infoText = &info;
    ASSERT_TRUE(reader.Load(path.c_str(), 7, true, 1)) << reader.ErrorText();
    EXPECT_EQ(reader.width, 4);
    EXPECT_EQ(reader.height, 3);
    EXPECT_EQ(reader.channels, 1);
    EXPECT_EQ(reader.format & kImageFormatCodeMask, kImageAndor);
    EXPECT_NE(reader.format & kImageMonochrome, 0) << "a sensor without colour mosaic";
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    // Frame 7 is frame 2 of the second block; rows in file order from the bottom.
    EXPECT_EQ(PixelOtherSources(*image, 0, 0).r, 1200);
    EXPECT_EQ(PixelOtherSources(*image, 3, 2).g, 1211);
    EXPECT_NE(std::string(info.Text()).find("Camera Model\t: iXon Test\r\n"), std::string::npos)
        << info.Text();
    EXPECT_NE(std::string(info.Text()).find("Original Filename\t: C:\\daten\\lauf1.sif"),
              std::string::npos);
    EXPECT_NE(std::string(info.Text()).find("Exposure Time (s)\t: 0.5\r\n"), std::string::npos);

    // Beyond the last frame: the open error, no image.
    ImageFileIter beyond(nullptr, nullptr);
    EXPECT_FALSE(beyond.Load(path.c_str(), 15, true, 1));
    EXPECT_STREQ(beyond.ErrorText(), "Die Bilddatei konnte nicht geöffnet werden!");
}

TEST_F(OtherSourcesTest, AndorSizesAreCheckedAgainstTheFile) {
    const std::string path = File("kaputt.sif");
    // A frame stated smaller than the image, and a huge stated image.
    for (const std::string& bytes :
         {AndorFile(1, 2, 4, 3, 5), AndorFile(1, 1, 100000, 100000, 1)}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        ImageFileIter reader(nullptr, nullptr);
        EXPECT_FALSE(reader.Load(path.c_str(), 0, true, 1));
        EXPECT_STREQ(reader.ErrorText(), "Die Bilddatei konnte nicht geöffnet werden!");
    }
    // Cut at many lengths: a message or the part read, never a crash.
    const std::string whole = AndorFile(2, 2, 4, 3);
    for (size_t n = 0; n < whole.size(); n += 7) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
        ImageFileIter reader(nullptr, nullptr);
        if (!reader.Load(path.c_str(), 3, true, kKindAndor)) {
            EXPECT_TRUE(reader.HasError()) << n;
        }
    }
}

// Names with a character beyond ASCII: the program's text names the file in its
// own code page, the file system in UTF-8.
TEST_F(OtherSourcesTest, AndorFilesAndTextImagesWhoseNamesHaveADegreeSignOpen) {
    struct Case {
        const char8_t* utf8;
        const char* program;
        std::string bytes;
        int32_t width;
    };
    const Case cases[] = {
        {u8"mond\u00b0.sif", "mond\xB0.sif", AndorFile(1, 1, 4, 3), 4},
        {u8"mond\u00b0.txt", "mond\xB0.txt",
         "#TSG Lock-In data consisting of 2 lines with 2 values\n1 2\n3 4\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::ofstream(folder / fs::path(c.utf8), std::ios::binary) << c.bytes;
        const std::string path = folder.string() + "/" + c.program;
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
        EXPECT_EQ(reader.width, c.width);
    }
}

TEST_F(OtherSourcesTest, CameraFramesUnrotateAndScale) {
    const std::string path = File("kamera.raw");
    std::vector<char> bytes(2888952, 0);
    // The first word of the file is the top-left pixel.
    bytes[0] = char(0x30);
    bytes[1] = char(0x12);
    bytes[2] = char(0x00);
    bytes[3] = char(0x01); // stored 0x0100 → 0x0010
    WriteWholeFile(path, bytes);
    EXPECT_EQ(IdentifyImageFile(path.c_str()), kKindRawFrame);
    NewStr info;
    ImageFileIter reader(nullptr, nullptr);
    reader.infoText = &info;
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
    EXPECT_EQ(reader.width, 1388);
    EXPECT_EQ(reader.height, 1040);
    EXPECT_EQ(reader.bitsPerSample, 12);
    EXPECT_STREQ(info.Text(), "FOB432SB F7M0 1388x1040");
    EXPECT_EQ(reader.format & (kImageFormatCodeMask | kImageMonochrome),
              kImageRawFrame | kImageMonochrome);
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelOtherSources(*image, 0, 1039).r, 0x0123);
    EXPECT_EQ(PixelOtherSources(*image, 1, 1039).r, 0x0010);

    // With an offset of 0x20 a value below it becomes 0, not a wrapped one.
    ImageSettings settings;
    InitImageSettings(settings);
    ImageFileIter offset(&settings, nullptr);
    offset.raw.offset = 0x20;
    ASSERT_TRUE(offset.Load(path.c_str(), 0, true, 1));
    const Arry* scaled = offset.GetArray();
    EXPECT_EQ(PixelOtherSources(*scaled, 0, 1039).r, 0x0123 - 0x20);
    EXPECT_EQ(PixelOtherSources(*scaled, 1, 1039).r, 0);

    ImageFileIter second(nullptr, nullptr);
    EXPECT_FALSE(second.Load(path.c_str(), 1, true, 1));
    EXPECT_STREQ(second.ErrorText(), "Die Datei enthält nur ein Bild!");
}

TEST_F(OtherSourcesTest, TextImagesKeepShortLinesAndStopAtAFormatChange) {
    const std::string path = File("lockin.txt");
    std::ofstream(path, std::ios::binary)
        << "#TSG Lock-In data consisting of 4 lines with 3 values\n"
        << "1,5 2 3\n"
        << "4 5\n"
        << "7;8;9\n"
        << "\n"
        << "10 11 12\n";
    EXPECT_EQ(IdentifyImageFile(path.c_str()), kKindLockIn);
    NewStr info;
    ImageFileIter header(nullptr, nullptr);
    header.infoText = &info;
    ASSERT_TRUE(header.OpenInfo(path.c_str(), 0, 1));
    EXPECT_EQ(header.width, 3);
    EXPECT_EQ(header.height, 4);
    EXPECT_STREQ(info.Text(), "#TSG Lock-In data consisting of 4 lines with 3 values");

    ImageFileIter reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1));
    // The blank line inside the file ends the table with the message; the rows
    // read so far make the image, the first one at the top.
    EXPECT_STREQ(reader.ErrorText(), "Einlesen beendet wegen Formatänderung!");
    EXPECT_EQ(reader.ErrorState(), 0);
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->DimSize(1), 3);
    EXPECT_EQ(PixelOtherSources(*image, 0, 2).r, 1);
    EXPECT_EQ(PixelOtherSources(*image, 2, 1).r, 3) << "the short line keeps the value above";
    EXPECT_EQ(PixelOtherSources(*image, 1, 0).r, 8);

    ImageFileIter second(nullptr, nullptr);
    EXPECT_FALSE(second.Load(path.c_str(), 1, true, 1));
    EXPECT_STREQ(second.ErrorText(), "Die Datei enthält nur ein Bild!");
}

// Damaged Andor files and text images (cut, bytes flipped, absurd sizes in
// their headers): the readers' messages or the part read, never a crash, a hang
// or an allocation the file does not justify.
TEST_F(OtherSourcesTest, DamagedAndorFilesAndTextImagesGiveMessages) {
    auto tryAll = [&](const std::string& good, const char* name, int32_t frame) {
        const std::string path = File(name);
        auto load = [&](const std::string& bytes, const char* what, size_t at) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            NewStr info;
            ImageFileIter reader(nullptr, nullptr);
            reader.infoText = &info;
            if (!reader.Load(path.c_str(), frame, true, 1)) {
                EXPECT_TRUE(reader.HasError()) << what << " at " << at;
                EXPECT_EQ(reader.GetArray(), nullptr) << what << " at " << at;
            }
        };
        for (size_t n = 0; n < good.size(); n += std::max<size_t>(1, good.size() / 97))
            load(good.substr(0, n), "cut", n);
        for (size_t at = 0; at < good.size(); at += std::max<size_t>(1, good.size() / 301)) {
            std::string bytes = good;
            bytes[at] = char(bytes[at] ^ 0x35);
            load(bytes, "flip", at);
        }
    };
    tryAll(AndorFile(2, 2, 4, 3), "kaputt.sif", 3);
    std::string text = "#TSG Lock-In data consisting of 3 lines with 3 values\n";
    for (int32_t y = 0; y < 3; ++y)
        text += std::to_string(y) + ",5 " + std::to_string(y + 10) + " 7\n";
    tryAll(text, "kaputt.txt", 0);

    // Sizes the file cannot hold: the table decides, not the header.
    const std::string path = File("riesig.txt");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "#TSG Lock-In data consisting of 2000000000 lines with 2000000000 values\n1 2\n3 4\n";
    ImageFileIter reader(nullptr, nullptr);
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1)) << reader.ErrorText();
    const Arry* image = reader.GetArray();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->DimSize(0), 2);
    EXPECT_EQ(image->DimSize(1), 2);
}

TEST_F(OtherSourcesTest, NumberTablesRefuseTooFewColumns) {
    std::istringstream in("a b c\n1 2\n");
    std::vector<double> values;
    int32_t columns = 0, rows = 0;
    std::string message;
    EXPECT_FALSE(ReadNumberTable(in, 0, '.', values, columns, rows, message));
    EXPECT_EQ(message, "Zu wenige Spalten gefunden!");
    std::istringstream skip("1 2\n3 4\n\n\n");
    EXPECT_TRUE(ReadNumberTable(skip, 1, '.', values, columns, rows, message = ""));
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(values, (std::vector<double>{2, 4}));
    EXPECT_EQ(message, "") << "blank lines at the end are no format change";
}

// A grey frame kept as samples for the data-set import gives the same pixels
// as the pixel array the image window reads.
TEST_F(OtherSourcesTest, KeptSamplesEqualThePixelArray) {
    Arry grey;
    DimSpec spec;
    spec.Set2(5, 3);
    grey.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint16_t v = uint16_t(4099 * x + 257 * y + 3);
            const dRGB16 px = MakeRGB16(v, v, v);
            std::memcpy(grey.Array2DElementPtr(x, y), &px, sizeof px);
        }
    const std::string fits = File("grau.fits"), tiff = File("grau.tif"), png = File("grau.png");
    ASSERT_EQ(WriteFitsImage(fits, grey, false, 1, "", FitsWriteOptions{}), nullptr);
    ASSERT_EQ(WriteTiffImage(tiff, grey, true, false, true, ""), nullptr);
    ASSERT_EQ(WritePngFile(png, grey, true, false, true), nullptr);
    const std::string andor = File("grau.sif");
    std::ofstream(andor, std::ios::binary) << AndorFile(1, 1, 5, 3);
    for (const std::string& path : {fits, tiff, png, andor}) {
        ImageFileIter pixels(nullptr, nullptr);
        ASSERT_TRUE(pixels.Load(path.c_str(), 0, true, 1)) << path;
        const Arry* image = pixels.GetArray();
        ASSERT_NE(image, nullptr);
        ImageFileIter samples(nullptr, nullptr);
        samples.keepSamples = true;
        ASSERT_TRUE(samples.Load(path.c_str(), 0, true, 1)) << path;
        ASSERT_EQ(samples.Kind(), kSourceSamples) << path;
        EXPECT_EQ(samples.width, pixels.width);
        EXPECT_EQ(samples.channels, pixels.channels);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const dRGB16 px = PixelOtherSources(*image, x, y);
                EXPECT_EQ(samples.SampleRow(y)[x], px.r) << path << ' ' << x << ',' << y;
                EXPECT_EQ(px.r, px.b);
            }
        // Asked for pixels after all, the kept frame becomes the same array.
        const Arry* made = samples.GetArray();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(PixelOtherSources(*made, 4, 2).g, PixelOtherSources(*image, 4, 2).g);
        EXPECT_EQ(samples.Kind(), kSourceHeldArray);
    }
}

} // namespace
