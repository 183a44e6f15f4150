// The rules that refuse stacking options which cannot be combined.
#include "image/stack/list/stack_options.h"

#include "image/stack/list/stack_description.h"

#include "image/stack/list/image_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kTemplateAndCombine =
    "Das Master-Bild kann nicht zugleich als Vorlage und zur Kombination verwendet werden!\n\n";
const std::string kNoAlpha =
    "Das Master-Bild enthält keinen Alpha-Layer für die Option 'Gewichtung nach Alpha-Kanal'!\n\n";
const std::string kSectionAndExtent =
    "Die Optionen 'Ausschnitt' und 'Vollständiger Bildbereich' sind nicht kombinierbar!\n\n";
const std::string kAutoAlign = "Für die gewichtete Addition und die Bildkombination kann nicht "
                               "automatisch ausgerichtet werden!\n\n";
const std::string kClipWeighted = "Sigma-Clipping und 'Abweichung vom Mittel begrenzen' sind für "
                                  "die gewichtete Addition und die Bildkombination nicht "
                                  "verfügbar!\n\n";
const std::string kClipAndDeviation =
    "'Sigma-Clipping' und 'Abweichung vom Mittel begrenzen' sind nicht kombinierbar!\n\n";
const std::string kDrizzle = "'Bayer-Drizzle' und Verkleinerung sind nicht kombinierbar!\n\n";

TEST(StackOptionsTest, BrokenRulesAreJoinedInTheirOrder) {
    struct Case {
        uint32_t options;
        StackOptionContext context;
        std::string text;
    } cases[] = {
        {0x80, {}, ""},
        {kStackMasterTemplate | kStackCombineMaster, {}, kTemplateAndCombine},
        {kStackAlphaWeights, {}, kNoAlpha},
        {kStackAlphaWeights, {false, true, false, 0}, ""},
        {kStackAlphaWeights | kStackMasterTemplate, {}, ""},
        {kStackSectionOnly | kStackFullExtent, {true, false, false, 0}, kSectionAndExtent},
        // Without a section the section option is dropped, not tested.
        {kStackSectionOnly | kStackFullExtent, {}, ""},
        {kStackAutoAlign | kStackCombineMaster, {false, false, true, 0}, kAutoAlign},
        {kStackAutoAlign | kStackCombineMaster, {}, ""},
        // Both clipping kinds with the combination: two texts in one box.
        {kStackSigmaClip | kStackMeanDeviation | kStackCombineMaster,
         {},
         kClipWeighted + kClipAndDeviation},
        {kStackBayerDrizzle, {false, false, false, 4}, kDrizzle},
        {kStackBayerDrizzle, {false, false, false, 5}, kDrizzle},
        {kStackBayerDrizzle, {false, false, false, 1}, ""},
        {kStackBayerDrizzle, {false, false, false, 0}, ""},
    };
    for (const Case& c : cases) {
        uint32_t options = c.options;
        EXPECT_EQ(StackOptionErrors(options, c.context), c.text) << std::hex << c.options;
    }
}

TEST(StackOptionsTest, SectionOptionIsDroppedWithoutASectionAndUnsetBecomesTheDefault) {
    uint32_t options = kStackSectionOnly | kStackSigmaClip;
    EXPECT_EQ(StackOptionErrors(options, {}), "");
    EXPECT_EQ(options, uint32_t(kStackSigmaClip));
    options = kStackSectionOnly | kStackSigmaClip;
    EXPECT_EQ(StackOptionErrors(options, {true, false, false, 0}), "");
    EXPECT_EQ(options, uint32_t(kStackSectionOnly | kStackSigmaClip));
    options = kStackOptionsUnset;
    StackOptionErrors(options, {});
    EXPECT_EQ(options, 0x80u);
}

TEST(StackOptionsTest, ScalingFactors) {
    const double expected[8] = {1, 2, 4, 8, 0.5, 1.0 / 3, 0.25, 3};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(StackScalingFactor(i), expected[i]) << i;
    EXPECT_EQ(StackScalingFactor(8), 1.0);
    EXPECT_EQ(StackScalingFactor(-1), 1.0);
}

TEST(StackDescriptionTest, CountsBlockScaleAndLimits) {
    struct Case {
        StackDescriptionInput in;
        std::string text;
    } cases[] = {
        {{"C:\\img\\m31.fits", 1, 0, 1, 0, 1.0, 0, false}, "m31.fits\r\n"},
        {{"/img/m31.fits", 12, 0, 1, 0, 1.0, 0, false}, "m31.fits : Stack(12)\r\n"},
        {{"m31.fits", 12, 2, 3, 14, 1.0, 0, false}, "m31.fits : Stack(10+2) aus [3-14]\r\n"},
        {{"a.fits", 3, 0, 1, 0, 0.5, 0, false}, "a.fits : Stack(3), x1/2\r\n"},
        {{"a.fits", 3, 0, 1, 0, 2.0, kStackLimitInterpolation, false},
         "a.fits : Stack(3), x2 (begrenzte Interpolation)\r\n"},
        {{"a.fits", 3, 0, 1, 0, 1.0, kStackBayerDrizzle | kStackNoInterpolation, true},
         "a.fits : Stack(3), Bayer-Drizzle (keine Interpolation)\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StackDescription(c.in), c.text);
    EXPECT_EQ(DescribeSigmaLimits(3.0), "Sigma-Clipping < 3 Sigma\r\n");
    EXPECT_EQ(DescribeSigmaLimits(2.25), "Sigma-Clipping < 2.2 Sigma\r\n");
}

// After the scale: the level correction, the frame selection by the list's
// limits (the background part only with both dark limits), the window's
// description; with a mix of one frame its name.
TEST(StackDescriptionTest, SelectionLevelAndTheWindowsDescription) {
    const auto in = [](uint32_t options, double gain, uint16_t difference, const char* own) {
        StackDescriptionInput i;
        i.firstPath = "a.fits";
        i.added = 3;
        i.options = options;
        i.normalGain = gain;
        i.selectLimit = 1.5;
        i.darkDifferenceLimit = difference;
        i.darkIntensityLimit = 1024;
        i.windowDescription = own;
        return i;
    };
    const std::string head = "a.fits : Stack(3)";
    struct Case {
        StackDescriptionInput in;
        std::string text;
    } cases[] = {
        {in(kStackUnmarked, 1.0, 0, ""), head + "\r\nAuswahl: Alle ausgerichtete\r\n"},
        {in(kStackUnmarked | kStackUnmarkedUnaligned, 1.0, 0, ""), head + "\r\nAuswahl: Alle\r\n"},
        {in(kStackSelectLimit, 2.0, 0, "Dach"),
         head + "\r\nPegelkorrektur nach Summation: x2\r\nAuswahl: Limit = 1.5\r\n\r\nDach\r\n"},
        {in(kStackSelectLimit | kStackUnmarked | kStackUnmarkedUnaligned, 1.0, 512, ""),
         head + "\r\nAuswahl: Limit = 1.5 (aus allen), bei Abweichung < 2 für Hintergrund bis "
                "Helligkeit 4\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StackDescription(c.in), c.text);
    // The window's description (a file's name, as a frame opened alone has it)
    // ends its line: the clipping limits that follow a stack's description
    // stand on their own line; one that ends its line already gets no other.
    EXPECT_EQ(StackDescription(in(0, 1.0, 0, "sA01.fits")) + DescribeSigmaLimits(3.0),
              head + "\r\n\r\nsA01.fits\r\nSigma-Clipping < 3 Sigma\r\n");
    EXPECT_EQ(StackDescription(in(0, 1.0, 0, "Dach\r\n")), head + "\r\n\r\nDach\r\n");
    StackDescriptionInput one = in(0, 1.0, 0, "");
    one.mix = true;
    one.added = 1;
    one.onlyPath = "/img/b.fits";
    EXPECT_EQ(StackDescription(one), "a.fits : Mix(0..0, 1) : b.fits\r\n");
}

// Behind the date the RAW reading: its gain and offset when they are not 1 and
// 0, and the bias for raw data that are neither camera RAW (17) nor MLV (21)
// frames.
TEST(StackDescriptionTest, TheRawReadingsGainOffsetAndBias) {
    struct Case {
        StackRawReading raw;
        std::string line;
    } cases[] = {
        {{1.0, 0.0, 100, 2}, ""},                                          // FITS
        {{1.0, 0.0, 100, 17 | 0x200 | 0x40}, ""},                          // camera RAW
        {{1.0, 0.0, 100, 21}, ""},                                         // MLV
        {{1.0, 0.0, 100, 18}, "\r\nBias = 100, Raw Gain = 1, Offset = 0"}, // raw camera frame
        {{1.0, 0.0, 64, 2 | 0x40}, "\r\nBias = 64, Raw Gain = 1, Offset = 0"},
        {{2.5, -3.7, 100, 17}, "\r\nRaw Gain = 2.5, Offset = -3"},
        {{1.23456, 0.0, 0, 2}, "\r\nRaw Gain = 1.235, Offset = 0"},
    };
    for (const Case& c : cases) {
        StackDescriptionInput in;
        in.firstPath = "a.fits";
        in.added = 3;
        in.raw = c.raw;
        in.log = "\r\nDark: x";
        EXPECT_EQ(StackDescription(in), "a.fits : Stack(3)" + c.line + "\r\nDark: x\r\n")
            << c.raw.format;
    }
}

// The line of a stack ended after whole bands of its first pass (or of the
// mean): the rows that hold every frame and the rows that hold only the first
// frames, or none.
TEST(StackDescriptionTest, AStackEndedAfterWholeBandsNamesTheRowsAndTheirFrames) {
    struct Case {
        int32_t pass, rows, frames;
        std::string line;
    } cases[] = {
        {0, 8, 9, "Beendet: Zeilen 0-7 aus allen 16 Bildern, Zeilen 8-39 aus den ersten 9 Bildern"},
        {1, 16, 1,
         "Beendet in Durchgang 1: Zeilen 0-15 aus allen 16 Bildern, Zeilen 16-39 aus dem "
         "ersten Bild"},
        {2, 1, 0, "Beendet in Durchgang 2: Zeilen 0-0 aus allen 16 Bildern, Zeilen 1-39 ohne Bild"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeFinishedRows(c.pass, c.rows, 40, c.frames, 16), c.line + "\r\n");
}

} // namespace
