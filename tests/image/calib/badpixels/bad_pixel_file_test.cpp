// The bad-pixel and crop text file: pixel lines with their colour letters,
// comments, crop and height lines, separators and lines of any length.
#include "image/calib/badpixels/bad_pixel_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct PixelCase {
    const char* line;
    int entries;
    int16_t x, y;
    uint8_t mask;
};

TEST(BadPixelFile, PixelLines) {
    const PixelCase cases[] = {
        {"120, 45", 1, 120, 45, 7},   {"120 45 gB", 1, 120, 45, 6}, {"120,45 # R", 1, 120, 45, 7},
        {"  -1, 300", 1, -1, 300, 7}, {"200, -1 r", 1, 200, -1, 1}, {"120\t45", 0, 0, 0, 0},
        {"text 12, 4", 0, 0, 0, 0},   {"7,,  8 rgb\r", 1, 7, 8, 7}, {"# 1, 2", 0, 0, 0, 0},
    };
    for (const PixelCase& c : cases) {
        const BadPixelFileContents f = ParseBadPixelText(c.line);
        ASSERT_EQ(int(f.entries.size()), c.entries) << c.line;
        if (c.entries == 0) continue;
        EXPECT_EQ(f.entries[0].x, c.x) << c.line;
        EXPECT_EQ(f.entries[0].y, c.y) << c.line;
        EXPECT_EQ(f.entries[0].mask, c.mask) << c.line;
    }
}

TEST(BadPixelFile, CropAndHeightLines) {
    BadPixelFileContents f = ParseBadPixelText("crop 10 12 0 4\n1, 2\nCROP 1 1 1 1\nheight 480\n");
    EXPECT_EQ(f.crop[0], 1);
    EXPECT_EQ(f.crop[3], 1);
    EXPECT_EQ(f.referenceHeight, 480);
    EXPECT_EQ(f.entries.size(), 1u);
    f = ParseBadPixelText("crop 10 12\n");
    EXPECT_FALSE(f.HasCrop());
    f = ParseBadPixelText("  Height 300\n");
    EXPECT_EQ(f.referenceHeight, 300);
    EXPECT_TRUE(f.IsEmpty());
}

// A long line (a comment, say) does not end the list: the lines after it count.
TEST(BadPixelFile, LongLinesDoNotCutTheList) {
    const std::string text = "1, 2\n# " + std::string(150, 'x') + "\n3, 4 g\n";
    const BadPixelFileContents f = ParseBadPixelText(text);
    ASSERT_EQ(f.entries.size(), 2u);
    EXPECT_EQ(f.entries[1].x, 3);
    EXPECT_EQ(f.entries[1].mask, 2);
}

// A name with a character beyond ASCII: the program's text names the file in
// its own code page, the file system in UTF-8.
TEST(BadPixelFile, AFileWhoseNameHasADegreeSignIsRead) {
    char folder[] = "/tmp/velquo_bad_pixels_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::ofstream(std::filesystem::path(folder) / u8"pixel\u00b0.txt") << "12, 34\n";
    const BadPixelFileContents f = ReadBadPixelTextFile(std::string(folder) + "/pixel\xB0.txt");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(f.entries.size(), 1u);
    EXPECT_EQ(f.entries[0].x, 12);
    EXPECT_EQ(f.entries[0].y, 34);
}

TEST(BadPixelFile, AFileThatCannotBeOpenedIsEmpty) {
    EXPECT_TRUE(ReadBadPixelTextFile("/nonexistent/bad.txt").IsEmpty());
}

} // namespace
