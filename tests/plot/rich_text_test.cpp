// Rich text of diagrams on a recording device: escapes for characters, size,
// baseline, style, colour, alignment, lines and vectors.
#include "plot/draw/rich_text.h"

#include "support/plot/diagram_builder.h"
#include "scaled_device.h"
#include "plot/model/diagram_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A diagram drawing into a 1000 x 1000 pixel recording device, font prepared.
struct TextFixture {
    ScaledDevice dev;
    // The reference d is bound from owned, so owned has to be declared before it.
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    TextParams params;
    std::string initialFont; // the font made while preparing
    TextFixture() {
        PrepareOutput(d, &dev);
        params.Init(&LayoutOf(d));
        // At 1000 pixels per page unit this anchor is pixel (100, 500), which the alignment tests
        // below rely on.
        params.SetAbsolute(0.1, 0.5);
        // The last Font record wins. It has to be read before the calls are cleared, because a run
        // drawn in the prepared font need not record a new one.
        for (const auto& c : dev.calls)
            if (c.rfind("Font", 0) == 0) initialFont = c;
        dev.calls.clear();
    }
    bool Draw(const char* text, DblRect* bounds = nullptr) {
        return LayoutOf(d).DrawRichText(text, params, false, bounds);
    }
    // The texts written, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& c : dev.CallsStartingWith("Text \"")) {
            // The 6 skips the prefix up to and including the opening quote: in Text "a" 128 the
            // closing quote is at index 7, which leaves the one character a.
            const auto end = c.find('"', 6);
            out.push_back(c.substr(6, end - 6));
        }
        return out;
    }
    // The device positions at which the texts were written.
    std::vector<std::pair<int, int>> TextPositions() const {
        std::vector<std::pair<int, int>> out;
        // The position outlives each call, so a text without a MoveTo of its own reports the last
        // one recorded, or 0, 0 if there was none.
        int x = 0, y = 0;
        for (const auto& c : dev.calls) {
            if (c.rfind("MoveTo ", 0) == 0) std::sscanf(c.c_str(), "MoveTo %d %d", &x, &y);
            if (c.rfind("Text \"", 0) == 0) out.emplace_back(x, y);
        }
        return out;
    }
};

// The Greek letters of the "g" escape: for each Latin letter the Windows-1253 byte
// of the capital and small Greek letter it stands for, as Python's cp1253 codec
// encodes them (the code points are noted beside them).
struct GreekRow {
    // The tests compare only the two bytes; the code points are there for the reader. Some letters
    // share a row's values: J repeats I, V repeats N and W repeats O.
    char latin;
    unsigned char upper;
    int upperCode;
    unsigned char lower;
    int lowerCode;
};
constexpr GreekRow kGreekRows[] = {
    {'A', 0xC1, 0x0391, 0xE1, 0x03B1}, {'B', 0xC2, 0x0392, 0xE2, 0x03B2},
    {'C', 0xD7, 0x03A7, 0xF7, 0x03C7}, {'D', 0xC4, 0x0394, 0xE4, 0x03B4},
    {'E', 0xC5, 0x0395, 0xE5, 0x03B5}, {'F', 0xD6, 0x03A6, 0xF6, 0x03C6},
    {'G', 0xC3, 0x0393, 0xE3, 0x03B3}, {'H', 0xC7, 0x0397, 0xE7, 0x03B7},
    {'I', 0xC9, 0x0399, 0xE9, 0x03B9}, {'J', 0xC9, 0x0399, 0xE9, 0x03B9},
    {'K', 0xCA, 0x039A, 0xEA, 0x03BA}, {'L', 0xCB, 0x039B, 0xEB, 0x03BB},
    {'M', 0xCC, 0x039C, 0xEC, 0x03BC}, {'N', 0xCD, 0x039D, 0xED, 0x03BD},
    {'O', 0xD9, 0x03A9, 0xF9, 0x03C9}, {'P', 0xD0, 0x03A0, 0xF0, 0x03C0},
    {'Q', 0xC8, 0x0398, 0xE8, 0x03B8}, {'R', 0xD1, 0x03A1, 0xF1, 0x03C1},
    {'S', 0xD3, 0x03A3, 0xF3, 0x03C3}, {'T', 0xD4, 0x03A4, 0xF4, 0x03C4},
    {'U', 0xD5, 0x03A5, 0xF5, 0x03C5}, {'V', 0xCD, 0x039D, 0xED, 0x03BD},
    {'W', 0xD9, 0x03A9, 0xF9, 0x03C9}, {'X', 0xCE, 0x039E, 0xEE, 0x03BE},
    {'Y', 0xD8, 0x03A8, 0xF8, 0x03C8}, {'Z', 0xC6, 0x0396, 0xE6, 0x03B6},
};

TEST(RichTextTables, GreekLettersAreWindows1253Codes) {
    for (const auto& r : kGreekRows) {
        // The cast matters where char is signed: 0xC1 would otherwise be compared as a negative
        // number.
        EXPECT_EQ(static_cast<unsigned char>(GreekLetter(r.latin)), r.upper) << r.latin;
        const char small = char(r.latin - 'A' + 'a');
        EXPECT_EQ(static_cast<unsigned char>(GreekLetter(small)), r.lower) << small;
    }
    // A character that is not a letter comes back unchanged.
    EXPECT_EQ(GreekLetter('1'), '1');
}

// The special characters of the "m" escape, Windows-1252 bytes as Python's cp1252
// codec encodes the code points beside them.
TEST(RichTextTables, SpecialCharactersAreWindows1252Codes) {
    const struct {
        char key;
        unsigned char code;
        int unicode;
    } rows[] = {{'+', 0xB1, 0x00B1}, {'x', 0xD7, 0x00D7}, {'%', 0x89, 0x2030}, {'*', 0x95, 0x2022},
                {'-', 0x96, 0x2013}, {'<', 0xAB, 0x00AB}, {'>', 0xBB, 0x00BB}, {'.', 0xB7, 0x00B7},
                {'/', 0xF7, 0x00F7}, {'[', 0x8B, 0x2039}, {']', 0x9B, 0x203A}, {'2', 0xBD, 0x00BD},
                {'4', 0xBC, 0x00BC}, {'o', 0xF8, 0x00F8}, {'O', 0xD8, 0x00D8}};
    for (const auto& r : rows)
        EXPECT_EQ(static_cast<unsigned char>(SpecialCharacter(r.key)), r.code) << r.key;
    EXPECT_EQ(SpecialCharacter('q'), 'q');
}

TEST(RichText, GreekEscapeTakesOneLetterInTheGreekSet) {
    TextFixture f;
    // The escape covers just the next letter, so a is written alone as a Greek run and "bc "
    // follows as an ordinary one, the space included.
    ASSERT_TRUE(f.Draw("\\gabc \\gABC"));
    const std::vector<std::string> texts = {"\xE1", "bc ", "\xC1", "BC"};
    EXPECT_EQ(f.Texts(), texts);
    // Font records end with the character set: 161 Greek, 0 ANSI.
    const auto fonts = f.dev.CallsStartingWith("Font");
    std::vector<std::string> sets;
    // Cuts the record at its last space, then keeps what follows the last space of the remainder.
    for (const auto& font : fonts)
        sets.push_back(
            font.substr(0, font.rfind(' ')).substr(font.substr(0, font.rfind(' ')).rfind(' ') + 1));
    EXPECT_NE(std::find(sets.begin(), sets.end(), "161"), sets.end());
    // The last font made is the ANSI one again, since the Greek set ends after its single letter.
    EXPECT_EQ(sets.back(), "0");
}

TEST(RichText, SpecialCharacterEscape) {
    TextFixture f;
    f.Draw("1\\m+2\\mx3\\mq");
    // The literals are split after the hex escapes because "\xB12" would read the 2 as a further
    // hex digit. The special character shares a run with the text after it, and the unknown key q
    // stands for itself.
    EXPECT_EQ(f.Texts(), (std::vector<std::string>{"1",
                                                   "\xB1"
                                                   "2",
                                                   "\xD7"
                                                   "3",
                                                   "q"}));
}

TEST(RichText, BackslashesAndUnknownEscapes) {
    TextFixture f;
    f.Draw("a\\\\b\\qc");
    // A doubled backslash is one character within its run, whereas the unknown escape vanishes
    // together with its letter and splits the text.
    EXPECT_EQ(f.Texts(), (std::vector<std::string>{"a\\b", "c"}));
}

TEST(RichText, HiddenGroupsAreNeitherDrawnNorMeasured) {
    TextFixture f;
    f.Draw("\\{verborgen\\}sichtbar");
    EXPECT_EQ(f.Texts(), std::vector<std::string>{"sichtbar"});
    EXPECT_DOUBLE_EQ(LayoutOf(f.d).RichTextWidth("\\{verborgen\\}sichtbar", false, 1),
                     LayoutOf(f.d).RichTextWidth("sichtbar", false, 1));
    EXPECT_TRUE(RichTextIsBlank("\\{a\\}\\{b\\}"));
    EXPECT_TRUE(RichTextIsBlank(nullptr));
    EXPECT_FALSE(RichTextIsBlank("\\{a\\}b"));
    // Leading groups are skipped one after another, up to the first visible character.
    EXPECT_STREQ(RichTextSkipGroups("\\{a\\}\\{b\\}c"), "c");
}

TEST(RichText, SuperscriptAndSubscriptReturnToTheStart) {
    TextFixture f;
    // Five runs result: x, the raised 2, y, the lowered i, and z.
    f.Draw("x\\^2\\vy\\_i\\~z");
    const auto pos = f.TextPositions();
    ASSERT_EQ(pos.size(), 5u);
    // Raised and lowered runs leave the baseline; the runs after them are back on it.
    EXPECT_LT(pos[1].second, pos[0].second);
    EXPECT_EQ(pos[2].second, pos[0].second);
    EXPECT_GT(pos[3].second, pos[0].second);
    EXPECT_EQ(pos[4].second, pos[0].second);
    // Sizes: the small runs use a smaller font, the last one the first size again.
    auto height = [](const std::string& s) { return std::atoi(s.c_str() + 5); };
    std::vector<int> heights;
    // Starts from the font made while preparing, since the first run may be written before any new
    // Font record.
    int h = height(f.initialFont);
    for (const auto& c : f.dev.calls) {
        if (c.rfind("Font", 0) == 0) h = height(c);
        if (c.rfind("Text", 0) == 0) heights.push_back(h);
    }
    ASSERT_EQ(heights.size(), 5u);
    // Magnitudes are compared, so the test holds for negative font heights too.
    EXPECT_LT(std::abs(heights[1]), std::abs(heights[0]));
    EXPECT_EQ(heights[2], heights[0]);
    EXPECT_LT(std::abs(heights[3]), std::abs(heights[0]));
    EXPECT_EQ(heights[4], heights[0]);
}

TEST(RichText, StyleAndColourEscapes) {
    TextFixture f;
    f.params.colour = 0x000080;
    // Bold is switched on before b and off after it, and italic stays on from c onwards. The
    // lower-case colour escape takes a palette index, the upper-case one a colour value: 16711680
    // is 0xFF0000.
    f.Draw("a\\bb\\b\\ic\\c3d\\C16711680e");
    const auto texts = f.dev.CallsStartingWith("Text");
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Text \"a\" 128");
    EXPECT_EQ(texts[3], "Text \"d\" " + std::to_string(f.dev.PaletteColor(3)));
    EXPECT_EQ(texts[4], "Text \"e\" 16711680");
    // Weight and italic of the font in force for each run.
    std::vector<std::string> styles;
    std::string font = f.initialFont;
    for (const auto& c : f.dev.calls) {
        if (c.rfind("Font", 0) == 0) font = c;
        if (c.rfind("Text", 0) == 0) {
            // The weight and italic flag are the third and fourth numbers of a Font record, after
            // the height and the escapement value.
            int h, esc, weight, italic;
            std::sscanf(font.c_str(), "Font %d %d %d %d", &h, &esc, &weight, &italic);
            styles.push_back(std::to_string(weight) + "/" + std::to_string(italic));
        }
    }
    EXPECT_EQ(styles, (std::vector<std::string>{"400/0", "700/0", "400/1", "400/1", "400/1"}));
    // Everything back to plain at the end.
    EXPECT_EQ(f.dev.textStyle, 0);
}

const char* AddingEvaluator(const char* text, int32_t length, void*, double* out) {
    // The expression is delimited by its length, not by a terminator. A null result means success;
    // on failure the message is returned and *out stays untouched.
    const std::string s(text, size_t(length));
    if (s == "1+1") {
        *out = 2;
        return nullptr;
    }
    return "Ungültiger Ausdruck";
}

TEST(RichText, NumberArgumentsMayBeExpressions) {
    // Has to be installed before drawing, as the bracketed arguments are evaluated while the text
    // is drawn.
    SetRichTextEvaluator(&AddingEvaluator);
    TextFixture f;
    f.Draw("\\c(1+1)a\\c(bad)b");
    const auto texts = f.dev.CallsStartingWith("Text");
    ASSERT_EQ(texts.size(), 2u);
    const std::string second = std::to_string(f.dev.PaletteColor(2));
    EXPECT_EQ(texts[0], "Text \"a\" " + second);
    EXPECT_EQ(texts[1], "Text \"b\" " + second); // a failed expression changes nothing
    const char* p = "(1+1)x";
    double v = 0;
    // The pointer is moved past the closing bracket, so parsing can go on at x.
    EXPECT_EQ(ParseNumberArg(&p, false, nullptr, &v), 1);
    EXPECT_EQ(v, 2);
    EXPECT_STREQ(p, "x");
    p = "-2.5";
    // The second argument decides whether a sign is accepted. The refused call leaves p where it
    // was, and the next one reads the same -2.5.
    EXPECT_EQ(ParseNumberArg(&p, false, nullptr, nullptr), kNoValue);
    EXPECT_EQ(ParseNumberArg(&p, true, nullptr, &v), 1);
    EXPECT_EQ(v, -2.5);
    // The evaluator is not tied to the fixture, so it is removed here for the tests that follow.
    SetRichTextEvaluator(nullptr);
}

TEST(RichText, RightAlignedLinesEndTogether) {
    TextFixture f;
    // Flag value 2 aligns right, which makes the anchor the end of each line instead of its start.
    f.params.flags = 2;
    DblRect b;
    f.Draw("kurz\\nviel l\xE4nger", &b);
    const auto pos = f.TextPositions();
    ASSERT_EQ(pos.size(), 2u);
    // 4 and 11 characters of half an em each end at the anchor.
    const int em = f.dev.fontHeight;
    // With an em of 20 pixels, for example, the four characters take 40, so the line starts at 60
    // and ends at 100.
    EXPECT_NEAR(pos[0].first + 4 * em / 2, 100, 1);
    EXPECT_NEAR(pos[1].first + 11 * em / 2, 100, 1);
    EXPECT_GT(pos[1].second, pos[0].second); // the second line lies below
    EXPECT_NEAR(b.x1, 0.1, 1e-9);
}

TEST(RichText, VerticalCodeOfTheLastBaseline) {
    TextFixture f;
    // This code puts the last baseline on the anchor, so the earlier lines move up.
    f.params.flags = 0x40;
    f.Draw("a\\nb\\nc");
    const auto pos = f.TextPositions();
    ASSERT_EQ(pos.size(), 3u);
    EXPECT_EQ(pos[2].second, 500); // page y 0.5
    // Counts the line steps below the first baseline: three lines give 2, and a single break after
    // a line spacing of 2 also gives 2.
    EXPECT_DOUBLE_EQ(LayoutOf(f.d).RichTextLines("a\\nb\\nc", 1), 2);
    EXPECT_DOUBLE_EQ(LayoutOf(f.d).RichTextLines("a\\l2\\nb", 1), 2);
}

TEST(RichText, NoColourDrawsNothing) {
    TextFixture f;
    f.params.colour = kNoColor;
    DblRect b;
    EXPECT_FALSE(f.Draw("Text", &b));
    EXPECT_TRUE(f.dev.CallsStartingWith("Text").empty());
    // The bounds are still written, as an empty rectangle, although nothing is drawn.
    EXPECT_EQ(b.Width(), 0);
}

TEST(RichText, VectorDrawsLineAndHead) {
    TextFixture f;
    f.Draw("a\\>(3,4,0)b");
    EXPECT_EQ(f.dev.CallsStartingWith("Polygon").size(), 1u);
    EXPECT_FALSE(f.dev.CallsStartingWith("LineTo").empty());
    // The text goes on at the end of the four digit widths long vector.
    const auto pos = f.TextPositions();
    ASSERT_EQ(pos.size(), 2u);
    // The distance is the half em of the letter a plus four digit widths, converted from page
    // units to pixels by the 1000.
    EXPECT_NEAR(pos[1].first - pos[0].first,
                f.dev.fontHeight / 2 + 4 * LayoutOf(f.d).digitWidth * 1000, 2);
    const char* p = "(,,)";
    VectorArg v;
    // Empty components are allowed and still parse, but a component that is not a number, as in
    // the next case, fails the whole argument.
    EXPECT_TRUE(ParseVectorArg(&p, nullptr, &v));
    EXPECT_EQ(v.flags, 3);
    p = "(1,x,2)";
    EXPECT_FALSE(ParseVectorArg(&p, nullptr, &v));
}

TEST(RichText, EscapeEndsAndBrackets) {
    // The pointer passed in stands just after the backslash; the result lies behind the letter and
    // its argument. Nested brackets are skipped as a whole, and an unknown letter is not consumed.
    EXPECT_STREQ(RichTextEscapeEnd("c12x"), "x");
    EXPECT_STREQ(RichTextEscapeEnd("l(a(b))x"), "x");
    EXPECT_STREQ(RichTextEscapeEnd("bx"), "x");
    EXPECT_STREQ(RichTextEscapeEnd("qx"), "qx");
    // The search starts inside a bracket that is already open. The inner pair (b) cancels out, so
    // the result points at the closing bracket after c; without one it is null.
    EXPECT_STREQ(MatchBracket("a(b)c)d", '('), ")d");
    EXPECT_EQ(MatchBracket("abc", '('), nullptr);
}

TEST(TextParams, LabelAlignmentCodes) {
    TextParams p;
    p.SetLabelAlign(0x21);
    EXPECT_EQ(p.flags, 0x31);
    // The same object is reused, so this also shows that a new code replaces the earlier
    // alignment: the bits 0x11 of 0x31 are gone from 0x62.
    p.SetLabelAlign(0x42);
    EXPECT_EQ(p.flags, 0x62);
    p.SetLabelAlign(0x83);
    EXPECT_EQ(p.flags, 0x40);
}

} // namespace
