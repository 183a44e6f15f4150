/*
 * Checks the text form of an ImageList in both directions: ImageListToText turns a list and its
 * window settings into text, and ImageListFromText fills a list, a window and a header from such
 * text and returns the number of rows it read. FillSample supplies the list for the round trip,
 * the append case and the file test. The remaining tests feed hand-written text, from bare file
 * names to numbers far outside their fields, and look at what reaches the entries. Expected rows
 * are asserted before entries are dereferenced, because an entry that was not read cannot be
 * inspected.
 */
#include "image/stack/list/image_list_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>
#include "velquo_source_paths.h"

namespace {

// A folder of this test's own under the system's temporary folder.
std::filesystem::path OwnFolder(const char* name) {
    // The process id in the name keeps test runs that overlap in separate folders, which the count
    // of files in SavedThroughATemporaryFile relies on.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("velquo_" + std::string(name) + "_" + std::to_string(::getpid()));
    // An existing folder is accepted without an error and keeps its contents.
    std::filesystem::create_directories(folder);
    return folder;
}

// A list of three frames: the master, an aligned frame with its transformation
// and star properties, and a frame whose path holds a comma.
void FillSample(ImageList& list) {
    const char* names[3] = {"/data/m31/light_001.fits", "/data/m31/light_002.fits",
                            "/data/m31, night 2/light_003.fits"};
    for (uint32_t i = 0; i < 3; ++i) {
        list.SetEntry(i, names[i]);
        ImageListEntry& e = *list.Entry(i);
        e.Reset();
        // Set after Reset so that Reset cannot overwrite it.
        e.position = int32_t(i);
    }
    ImageListEntry& e = *list.Entry(1);
    // Shifts are held in 1/256 pixel, so this is -896. The text carries them in pixels with the
    // sign turned: -896 appears as 3.5, and the 3136 of shiftY as -12.25.
    e.shiftX = -3.5f * 256;
    e.shiftY = 12.25f * 256;
    // Radians here, degrees with the opposite sign in the text: 0.0125 * 180 / pi = 0.716197.
    e.SetAngle(-0.0125);
    e.SetScaling(1.01);
    e.aspect = 1.002f;
    e.preamp = 2.0f;
    e.format = 3;
    e.flags = kEntryMarked | kEntryMatchStored;
    // Also in 1/256 steps: 832 is written as 832 / 256 = 3.25.
    e.deviation = 3 * 256 + 64;
    e.frame = 2;
    e.trans.order = 1;
    e.trans.SetLinear(3.5, -12.25, 1.01, 0.0125);
    e.trans.N_match = 37;
    e.trans.N_ok = 39;
    e.trans.N = 40;
    e.trans.sig = 0.0123;
    e.trans.N_Master = 41;
    e.trans.sy = 0.0456;
    e.stars = 52;
    e.starsInSection = 40;
    e.fwhm = 2.75;
    e.eccentricity = 0.125;
    e.ellipticityAngle = 0.5;
    e.chi2 = 1.5;
    e.drift = 0.25;
    // This frame gets a frame index but no transformation, so the round trip also covers an entry
    // whose transformation has to come from its geometry.
    list.Entry(2)->frame = 7;
    list.SetMaster(0);
    list.active = true;
    list.stackOptions = kStackSigmaClip | kStackBlockRange;
    list.kappa = 250;
    list.stackScaling = 2;
    list.rangeFirst = 2;
    list.rangeLast = 3;
    list.mixWeight = 4.5;
    list.normalGain = 1.25f;
    list.selectLimit = 0.75f;
    list.darkIntensityLimit = 700;
}

// Besides comparing fields, this test pins the exact spelling of some lines, because a round trip
// alone would also pass if writer and reader shared the same mistake.
TEST(ImageListText, WrittenAndReadBackEqual) {
    ImageList list;
    FillSample(list);
    ImageListTextWindow window;
    window.description = "M31 run\r\nsecond line";
    window.pixelResolution = 12;
    window.imageFormat = 0x1234;
    window.sections[0].x = AxisRange{10, 200, 1};
    window.sections[2].y = AxisRange{5, 0xFFFFFFFF, 2};
    const std::string text = ImageListToText(list, window);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The line break inside the description produces a second #Comment line instead of breaking
    // the header.
    EXPECT_EQ(text.rfind("##Zorbin_Image_List_Version_1_1\r\n#Comment=M31 run\r\n#Comment=second "
                         "line\r\n#Num_Images=3\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("#StackOptions=10240\r\n"), std::string::npos);
    EXPECT_NE(text.find("#VarianceClipHigh=250\r\n"), std::string::npos) << "kappa with sigma";
    // The last index 0xFFFFFFFF is written as the signed value -1, and reading turns it back into
    // 0xFFFFFFFF.
    EXPECT_NE(text.find("#Sub_Field_2_Y=5, -1, 2\r\n"), std::string::npos);
    // The numbers after the name are frame, x, y, angle, scaling, aspect, preamp, format, flags,
    // deviation and transformation order. The flags 5 are the two bits set in FillSample.
    EXPECT_NE(text.find("\"/data/m31/light_002.fits\", 2, 3.5, -12.25, 0.716197, 1.01, 1.002, 2, "
                        "3, 5, 3.25, 1, "),
              std::string::npos)
        << text;

    // Into another list, replacing what it held.
    ImageList back;
    // With the last argument true the call below must drop this entry; if it stayed, Count() would
    // be 4.
    back.SetEntry(0, "/old/entry.fits");
    ImageListTextWindow got;
    got.description = "old";
    ImageListTextHeader header;
    ASSERT_EQ(ImageListFromText(text, back, got, header, true), 3);
    EXPECT_EQ(header.masterProblem, 0);
    EXPECT_EQ(got.description, window.description);
    EXPECT_EQ(got.pixelResolution, 12);
    // Only the low byte of 0x1234 survives. The text written again at the end is still equal, so
    // the high byte has no influence on the text.
    EXPECT_EQ(got.imageFormat, 0x34);
    EXPECT_EQ(got.sections[0], window.sections[0]);
    EXPECT_EQ(got.sections[2], window.sections[2]);
    ASSERT_EQ(back.Count(), 3u);
    EXPECT_STREQ(back.Name(2), "/data/m31, night 2/light_003.fits") << "comma inside quotes";
    EXPECT_EQ(back.master, 0);
    EXPECT_TRUE(back.active);
    EXPECT_EQ(back.stackOptions, list.stackOptions);
    EXPECT_EQ(back.kappa, 250);
    // FillSample never sets this field: with sigma clipping the single value of #VarianceClipHigh
    // goes into both kappa and the deviation limit.
    EXPECT_EQ(back.deviationLimitHigh, 250);
    EXPECT_EQ(back.stackScaling, 2);
    EXPECT_EQ(back.rangeLast, 3);
    EXPECT_DOUBLE_EQ(back.mixWeight, 4.5);
    EXPECT_FLOAT_EQ(back.normalGain, 1.25f);
    EXPECT_FLOAT_EQ(back.selectLimit, 0.75f);
    EXPECT_EQ(back.darkIntensityLimit, 700);
    const ImageListEntry& a = *list.Entry(1);
    const ImageListEntry& b = *back.Entry(1);
    EXPECT_FLOAT_EQ(b.shiftX, a.shiftX);
    EXPECT_FLOAT_EQ(b.shiftY, a.shiftY);
    // The angle passes through degrees with a limited number of digits, so it returns close to its
    // old value, not bit for bit.
    EXPECT_NEAR(b.angle, a.angle, 1e-6);
    EXPECT_FLOAT_EQ(b.scaling, a.scaling);
    EXPECT_FLOAT_EQ(b.aspect, a.aspect);
    EXPECT_FLOAT_EQ(b.preamp, a.preamp);
    EXPECT_EQ(b.format, a.format);
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.deviation, a.deviation);
    EXPECT_EQ(b.frame, a.frame);
    EXPECT_EQ(b.trans.order, 1);
    for (int k = 0; k < 8; ++k) {
        // The tolerance is absolute near zero and relative for large coefficients: 1e-5 for 0,
        // 4.5e-5 for 3.5.
        EXPECT_NEAR(b.trans.cx[k], a.trans.cx[k], 1e-5 * (1 + std::fabs(a.trans.cx[k])));
        EXPECT_NEAR(b.trans.cy[k], a.trans.cy[k], 1e-5 * (1 + std::fabs(a.trans.cy[k])));
    }
    EXPECT_EQ(b.trans.N_match, 37);
    EXPECT_EQ(b.trans.N, 40);
    EXPECT_DOUBLE_EQ(b.trans.N_Master, 41);
    EXPECT_EQ(b.stars, 52);
    EXPECT_EQ(b.starsInSection, 40);
    EXPECT_DOUBLE_EQ(b.drift, 0.25);
    EXPECT_EQ(back.Entry(2)->frame, 7u);
    EXPECT_EQ(back.Entry(2)->trans.order, 1) << "the linear transformation of its geometry";

    // Written again: the same text.
    EXPECT_EQ(ImageListToText(back, got), text);
}

TEST(ImageListText, PlainNamesShortRowsAndOldVersions) {
    struct Case {
        const char* text;
        int32_t rows;
        int32_t masterProblem;
    };
    ImageList list;
    ImageListTextWindow window;
    ImageListTextHeader header;
    // Only file names: unaligned entries, no master given.
    ASSERT_EQ(ImageListFromText("a.fits\r\n\r\n  b.fits\r\n", list, window, header, true), 2);
    // The empty line gives no entry and the blanks before the name are dropped.
    EXPECT_STREQ(list.Name(1), "b.fits");
    // 1 reports that no master was named, 2 that the named index has no row. In the first case the
    // list falls back to entry 0.
    EXPECT_EQ(header.masterProblem, 1);
    EXPECT_EQ(list.master, 0);
    EXPECT_FALSE(list.Entry(1)->IsAligned());

    // Two numbers set only the frame index; an unquoted path ends at a comma.
    ImageListTextHeader h2;
    // Index 5 cannot exist in a list of one row. Each call gets a new header, so the reported
    // problem can come only from this text.
    ASSERT_EQ(ImageListFromText("#Master_Index=5\r\nc.fits, 4, 9.5\r\n", list, window, h2, true),
              1);
    EXPECT_EQ(h2.masterProblem, 2);
    EXPECT_EQ(list.Entry(0)->frame, 4u);
    // The 9.5 stands where x belongs, but without a y after it the shift is left at zero.
    EXPECT_EQ(list.Entry(0)->shiftX, 0.0f);

    // Version 1.0 dark limits count in whole units; -1 leaves the options.
    ImageList old;
    // Set beforehand so that an untouched value can be told from one that was reset to zero.
    old.stackOptions = 0x0800;
    ImageListTextHeader h3;
    ASSERT_EQ(ImageListFromText("##Zorbin_Image_List_Version_1_0\r\n#Dark_Intensity_Limit=2\r\n"
                                "#StackOptions=-1\r\n#Master_Index=0\r\nx.fits\r\n",
                                old, window, h3, true),
              1);
    EXPECT_EQ(h3.version, 10);
    // 2 whole units are 2 * 256 = 512; the version 1.1 text above returns its 700 unscaled.
    EXPECT_EQ(old.darkIntensityLimit, 512);
    EXPECT_EQ(old.stackOptions, 0x0800);

    // Appending keeps master and settings and only adds entries.
    ImageList kept;
    FillSample(kept);
    ImageListTextHeader h4;
    // The result counts only the rows added, 1, although the list then holds 4 entries.
    ASSERT_EQ(ImageListFromText("#Master_Index=1\r\n#StackScaling=7\r\nnew.fits\r\n", kept, window,
                                h4, false),
              1);
    EXPECT_EQ(kept.Count(), 4u);
    EXPECT_EQ(kept.master, 0);
    EXPECT_EQ(kept.stackScaling, 2);
    // The new entry continues the numbering behind the three that were there.
    EXPECT_EQ(kept.Entry(3)->position, 3);
}

// Saved and read back under a name with a character beyond ASCII (the program's
// text names it in its own code page, the file system in UTF-8); a folder that
// does not exist gives the system's message.
TEST(ImageListText, SavedThroughATemporaryFile) {
    const std::filesystem::path folder = OwnFolder("liste");
    // The byte B0 is the degree sign in the program's code page. The dot ends the hex escape; a
    // hex digit in its place would be drawn into it.
    const std::string name = folder.string() + "/liste\xB0.txt";
    ImageList list;
    FillSample(list);
    std::string error;
    ASSERT_TRUE(WriteImageListText(name.c_str(), list, ImageListTextWindow(), error)) << error;
    std::string text;
    ASSERT_TRUE(ReadTextFile(name.c_str(), text));
    // The comparison includes the CR LF line ends, so the file must be written and read without
    // translating them.
    EXPECT_EQ(text, ImageListToText(list, ImageListTextWindow()));
    EXPECT_TRUE(std::filesystem::exists(folder / u8"liste\u00b0.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
    EXPECT_FALSE(
        WriteImageListText("/nonexistent/dir/list.txt", list, ImageListTextWindow(), error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(folder);
}

// Section lines whose numbers do not fit: reading stops at the first that does
// not, so a line of fewer than two numbers leaves its section whole.
TEST(ImageListText, SectionNumbersBeyondTheirFieldsAreNotRead) {
    struct Case {
        const char* line;
        bool given;
        AxisRange range;
    };
    // A missing or oversized step leaves the step at 1, since two numbers are enough. A step of -2
    // is different: it can be read but voids the whole line, so not even the 3 and 4 are taken.
    const Case cases[] = {
        {"#Sub_Field_0_X=3, 4", true, {3, 4, 1}},
        {"#Sub_Field_0_X=+3,-1,2", true, {3, 0xFFFFFFFF, 2}},
        {"#Sub_Field_0_X=99999999999, 4, 1", false, {}},
        {"#Sub_Field_0_X=3, -99999999999, 1", false, {}},
        {"#Sub_Field_0_X=3, 4, 99999999999", true, {3, 4, 1}},
        {"#Sub_Field_0_X=3, 4, -2", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ImageList list;
        // New for each case, so an expected range of {} means that the section still has its
        // default.
        ImageListTextWindow window;
        ImageListTextHeader header;
        ASSERT_EQ(
            ImageListFromText(std::string(c.line) + "\r\nx.fits\r\n", list, window, header, true),
            1);
        EXPECT_EQ(header.sectionGiven[0][0], c.given);
        EXPECT_EQ(window.sections[0].x, c.range);
    }
}

// Numbers far beyond the fields they fill (damaged or hand-edited lists, and the
// two damaged files): every integer field takes the nearest value it can hold,
// NaN none, and the numbers after them are read as usual.
TEST(ImageListText, NumbersBeyondTheirFieldsAreBounded) {
    struct Case {
        const char* text;
        uint32_t frame;
        uint32_t format;
        int16_t flags;
    };
    // Format and flags are the eighth and ninth numbers, hence the fillers before them. Flags are
    // bounded to the unsigned 16-bit range: 1e30 becomes 65535, whose bits read as -1 in an
    // int16_t.
    const Case cases[] = {
        {"a.fits, 1e20\r\n", 4294967295u, 0, 0},
        {"a.fits, -1e20\r\n", 0, 0, 0},
        {"a.fits, 0, 0, 0, 0, 1, 1, 1, 1e30\r\n", 0, 4294967295u, 0},
        {"a.fits, 0, 0, 0, 0, 1, 1, 1, -1e30, 1e30\r\n", 0, 0, -1},
        {"a.fits, 0, 0, 0, 0, 1, 1, 1, 7, nan\r\n", 0, 7, 0},
        {"a.fits, 3, 0, 0, 0, 1, 1, 1, 7, 4096\r\n", 3, 7, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImageList list;
        ImageListTextWindow window;
        ImageListTextHeader header;
        ASSERT_EQ(ImageListFromText(c.text, list, window, header, true), 1);
        EXPECT_EQ(list.Entry(0)->frame, c.frame);
        EXPECT_EQ(list.Entry(0)->format, c.format);
        EXPECT_EQ(list.Entry(0)->flags, c.flags);
    }
    // A transformation row with star counts far out of range.
    std::string row = "t.fits, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1e30";
    // These zeros fill the eight cx and eight cy coefficients, so that the next numbers land on
    // N_match, N_ok and N.
    for (int i = 0; i < 16; ++i)
        row += ", 0";
    row += ", 1e30, -1e30, nan, 0, 0, 0, 1e19, 1e19, 0, 0, 0, 0, 0\r\n";
    ImageList list;
    ImageListTextWindow window;
    ImageListTextHeader header;
    ASSERT_EQ(ImageListFromText(row, list, window, header, true), 1);
    const ImageListEntry& e = *list.Entry(0);
    EXPECT_EQ(e.trans.order, INT32_MAX);
    EXPECT_EQ(e.trans.N_match, INT32_MAX);
    EXPECT_EQ(e.trans.N_ok, INT32_MIN);
    EXPECT_EQ(e.trans.N, 0);
    // 1e19 exceeds even a signed 64-bit integer (about 9.2e18), so the bound has to be applied to
    // the floating-point value before it is converted.
    EXPECT_EQ(e.stars, INT32_MAX);
    // Header values beyond their fields, on the damaged files too.
    ImageList options;
    ImageListTextHeader h;
    ASSERT_EQ(ImageListFromText("#StackOptions=100000\r\n#StackScaling=1e30\r\n"
                                "#Master_Index=1e30\r\nx.fits\r\n",
                                options, window, h, true),
              1);
    // The options stop at the largest unsigned 16-bit value, the scaling at the largest signed
    // one.
    EXPECT_EQ(options.stackOptions, 65535);
    EXPECT_EQ(options.stackScaling, 32767);
    EXPECT_EQ(h.masterProblem, 2);
    for (const char* name :
         {"imagelist_text_frame_1e20_cast.txt", "imagelist_text_format_1e30_cast.txt"}) {
        SCOPED_TRACE(name);
        std::string text;
        ASSERT_TRUE(
            ReadTextFile((std::string(VELQUO_TEST_DATA_DIR "/damaged/") + name).c_str(), text));
        ImageList damaged;
        ImageListTextHeader dh;
        ASSERT_EQ(ImageListFromText(text, damaged, window, dh, true), 1);
        // One condition serves both files: each damages one of the two fields, and that field must
        // stand at the upper bound.
        EXPECT_TRUE(damaged.Entry(0)->frame == 4294967295u ||
                    damaged.Entry(0)->format == 4294967295u);
    }
}

} // namespace
