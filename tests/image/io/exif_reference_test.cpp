// The description of a JPEG's EXIF data, as the file-information dialog shows it
// through the image reader, against exiftool's reading of the same file: a JPEG
// made by cjpeg and tagged by exiftool.
#include "core/strings/new_str.h"
#include "image/io/image_file_iter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns what it writes to standard output, gathered in pieces of up to
// 255 characters. When the pipe cannot be opened the result is an empty string.
std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    // The tool ends its value with a line break; left in place, it would become part of the text
    // searched for below and no match could be found.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(ExifReferenceTest, DescribedValuesEqualExiftools) {
    if (std::system("command -v exiftool >/dev/null 2>&1 && command -v cjpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool or cjpeg missing";
    const fs::path folder =
        fs::temp_directory_path() / ("velquo_exif_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string ppm = (folder / "in.ppm").string();
    {
        // The inner block closes the stream, so the picture is flushed to disk before cjpeg opens
        // it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n8 4\n255\n";
        // 96 bytes, three for each of the 32 pixels; the value wraps at 256, so i = 37 gives 259,
        // stored as 3.
        for (int i = 0; i < 8 * 4 * 3; ++i)
            out.put(char(i * 7));
    }
    const std::string jpg = (folder / "foto.jpg").string();
    ASSERT_EQ(std::system(("cjpeg -quality 90 " + ppm + " > " + jpg).c_str()), 0);
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Make=Velquo '-Model=Test 1' "
                           "-ExposureTime=0.004 -FNumber=5.6 -FocalLength=35 -ISO=800 "
                           "'-DateTimeOriginal=2023:03:15 21:07:09' " +
                           jpg)
                              .c_str()),
              0);
    NewStr info;
    ImageFileIter r(nullptr, nullptr);
    // Set before OpenInfo, which writes the description into it.
    r.infoText = &info;
    ASSERT_TRUE(r.OpenInfo(jpg.c_str(), 0, 1)) << r.ErrorText();
    const std::string text = info.Text();
    // Three -s options make exiftool print the bare value without the tag's name. A # after the
    // tag asks for the plain number: ExposureTime# gives 0.004, where the readable form 1/250
    // would be parsed by stod as 1.
    auto tool = [&](const char* tag) {
        return Output("exiftool -s -s -s -" + std::string(tag) + " " + jpg);
    };
    EXPECT_NE(text.find("Camera make  : " + tool("Make")), std::string::npos) << text;
    EXPECT_NE(text.find("Camera model : " + tool("Model")), std::string::npos) << text;
    char line[64];
    // The number is formatted as the dialog's line has it: 35 becomes "35.0mm".
    std::snprintf(line, sizeof line, "Focal length : %4.1fmm", std::stod(tool("FocalLength#")));
    EXPECT_NE(text.find(line), std::string::npos) << text;
    std::snprintf(line, sizeof line, "Aperture   : f/%3.1f", std::stod(tool("FNumber#")));
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // 0.004 s becomes "0.0040 s".
    std::snprintf(line, sizeof line, "Exposure time: %6.4f s", std::stod(tool("ExposureTime#")));
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find(tool("ISO")), std::string::npos) << text;
    EXPECT_NE(text.find(tool("DateTimeOriginal")), std::string::npos) << text;
    EXPECT_EQ(r.width, 8);
    EXPECT_EQ(r.height, 4);
    fs::remove_all(folder);
}

} // namespace
