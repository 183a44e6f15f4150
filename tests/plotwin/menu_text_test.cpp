// Menu lines made from a text: where lines break, what formatting codes leave,
// how long lines wrap, and how many lines a menu shows.
#include "plotwin/menu_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how AppendMenuFromText turns a text into menu entries. The tests go through Lines, which
// appends to a list that already holds one entry, verifies the entries framing the new lines and
// hands back only the texts between them. The tests compare these texts with the expected lines,
// and one also checks the returned count.
constexpr int kId = 6676;

// The lines appended (the separator before them and "... bearbeiten" after
// them checked and left out).
std::vector<std::string> Lines(const char* text, int32_t* answer = nullptr) {
    std::vector<win::MenuItem> items;
    items.push_back({1, "davor", win::MF_STRING, {}});
    const int32_t n = AppendMenuFromText(items, text, kId);
    if (answer) *answer = n;
    std::vector<std::string> lines;
    // Still one entry means that nothing was appended, not even the separator.
    if (items.size() == 1) {
        EXPECT_EQ(n, 0);
        return lines;
    }
    EXPECT_TRUE(items[1].IsSeparator());
    EXPECT_EQ(items.back().text, "... bearbeiten");
    // The answer counts the lines and the closing entry but not the separator: three lines make a
    // list of six and an answer of 4.
    EXPECT_EQ(n, int32_t(items.size()) - 2);
    for (size_t i = 2; i + 1 < items.size(); ++i) {
        EXPECT_EQ(items[i].id, kId);
        lines.push_back(items[i].text);
    }
    EXPECT_EQ(items.back().id, kId);
    return lines;
}

TEST(MenuText, LinesFormattingCodesAndWrapping) {
    const std::string a35(35, 'a'), a36(36, 'a'), a34(34, 'a'), a20(20, 'a');
    const std::string b9(9, 'b'), b10(10, 'b'), b19(19, 'b'), b11(11, 'b');
    const std::string forty(40, 'x');
    // The lengths sit around the limit of forty: spaced breaks at its blank at index 35, while
    // early has its blank at index 20 and is cut after 20 + 1 + 19 = 40 characters. In both, the
    // blank at index 34 wins over the later comma at 38.
    const std::string spaced = a35 + " " + b9, early = a20 + " " + b19 + b11,
                      comma = a36 + "," + b10, both = a34 + " ccc," + b10;
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one line", "Kurve A", {"Kurve A"}},
        {"CR, LF and the two characters \\n break lines",
         "  Zeile 1\r\nZeile 2\\nZeile 3\n\n  Zeile 4",
         {"Zeile 1", "Zeile 2", "Zeile 3", "Zeile 4"}},
        {"codes are left out, a doubled backslash is one",
         "\\bFett\\b und \\c12rot\\\\blau \\l(1+(2))x \\q",
         {"Fett und rot\\blau x q"}},
        {"forty characters stay one line", forty, {forty}},
        {"wrapped at the last white space near the end", spaced, {a35, b9}},
        {"white space too far back: cut at forty", early, {a20 + " " + b19, b11}},
        {"behind punctuation near the end", comma, {a36 + ",", b10}},
        {"white space before punctuation", both, {a34, "ccc," + b10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(c.text.c_str()), c.lines);
    }
}

TEST(MenuText, ABlankTextAddsNothingAndTenLinesAreTheMost) {
    EXPECT_TRUE(Lines(nullptr).empty());
    EXPECT_TRUE(Lines("").empty());
    EXPECT_TRUE(Lines(" \t\r\n\\n ").empty());
    std::string text;
    std::vector<std::string> ten;
    for (int i = 1; i <= 12; ++i) {
        text += std::to_string(i) + "\n";
        if (i <= 10) ten.push_back(std::to_string(i));
    }
    int32_t answer = 0;
    EXPECT_EQ(Lines(text.c_str(), &answer), ten);
    EXPECT_EQ(answer, 11);
    // A long text without breaks: ten wrapped lines.
    const std::string endless(1000, 'z');
    // At forty characters a line this text would need 25 lines; the tenth is still a full one,
    // with no mark for the rest.
    const std::vector<std::string> lines = Lines(endless.c_str());
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[9], std::string(40, 'z'));
}

} // namespace
