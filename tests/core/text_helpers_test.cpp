// Helpers on plain terminated texts: bounded copies into fixed fields, searches,
// plural alternatives, cyclic picking and escaping.
#include "core/strings/text_helpers.h"

#include "core/strings/new_str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The size counts the terminator: a field of 4 holds three characters, so copying "abcdef" cuts 3
// and returns 3. A result of 0 means the whole text fitted.
TEST(StrCopyN, CopiesBoundedAndCountsWhatWasCut) {
    char field[4];
    EXPECT_EQ(StrCopyN(field, "abcdef", 4), 3);
    EXPECT_STREQ(field, "abc");
    EXPECT_EQ(StrCopyN(field, "abc", 4), 0);
    EXPECT_STREQ(field, "abc");
    // A null source acts as an empty text: the old content is cleared and nothing counts as cut.
    EXPECT_EQ(StrCopyN(field, nullptr, 4), 0);
    EXPECT_STREQ(field, "");

    // Nothing is written without room; the result is the text's length.
    char untouched[4] = "xyz";
    EXPECT_EQ(StrCopyN(untouched, "abcdef", 0), 6);
    EXPECT_EQ(StrCopyN(untouched, "abcdef", -1), 6);
    EXPECT_EQ(StrCopyN(nullptr, "abcdef", 4), 6);
    EXPECT_STREQ(untouched, "xyz");
}

// The size is that of the whole field, not of the room left. Behind "abc" a field of 5 has room
// for one character and the terminator, so "d" is taken and "ef" counts as cut.
TEST(StrCatN, AppendsBoundedAndCountsWhatWasCut) {
    char field[5] = "abc";
    EXPECT_EQ(StrCatN(field, "def", 5), 2);
    EXPECT_STREQ(field, "abcd");
    EXPECT_EQ(StrCatN(field, "x", 5), 1);
    EXPECT_STREQ(field, "abcd");
    EXPECT_EQ(StrCatN(field, nullptr, 5), 0);
    EXPECT_STREQ(field, "abcd");

    char roomy[8] = "ab";
    EXPECT_EQ(StrCatN(roomy, "cd", 8), 0);
    EXPECT_STREQ(roomy, "abcd");
}

// A count of zero or less gives the start of the text, and fewer hits than asked for give null.
// The terminator is no hit, even when it is the character searched.
TEST(TextSearch, Characters) {
    const char* text = "a;b;c";
    EXPECT_EQ(NthChar(text, ';', 0), text);
    EXPECT_EQ(NthChar(text, ';', -3), text);
    EXPECT_EQ(NthChar(text, ';', 1), text + 1);
    EXPECT_EQ(NthChar(text, ';', 2), text + 3);
    EXPECT_EQ(NthChar(text, ';', 3), nullptr);
    EXPECT_EQ(NthChar(text, '\0', 1), nullptr);
    // Each search goes on behind the previous hit, so adjacent hits count.
    const char* twice = ";;";
    EXPECT_EQ(NthChar(twice, ';', 2), twice + 1);
}

// A group is mark, singular, mark, plural, mark. Only a count of 1 takes the singular, so 0 gives
// "konnten". A text without a complete group stays as it is.
TEST(PluralSelect, ChoosesSingularOrPluralPerGroup) {
    struct Case {
        const char* text;
        int64_t count;
        const char* result;
    };
    const Case cases[] = {
        {"konnte||n|", 1, "konnte"},
        {"konnte||n|", 0, "konnten"},
        {"konnte||n|", 2, "konnten"},
        {"1 Datei||en| |wurde|wurden|.", 1, "1 Datei wurde."},
        {"3 Datei||en| |wurde|wurden|.", 3, "3 Dateien wurden."},
        {"ohne Gruppe", 2, "ohne Gruppe"},
        {"halb|offen", 2, "halb|offen"},
    };
    for (const Case& c : cases) {
        // The selection is made in place, so each literal is first copied into a writable buffer.
        char text[64];
        std::strcpy(text, c.text);
        PluralSelect(text, c.count, '|');
        EXPECT_STREQ(text, c.result) << c.text << " for " << c.count;
    }
    char other[] = "Zeile#n#n#";
    PluralSelect(other, 1, '#');
    EXPECT_STREQ(other, "Zeilen");
}

// Elements are parted by "%|" and the index wraps in both directions: with three elements, 3 gives
// "a" and -1 gives "c".
TEST(PickCyclic, PicksElementNModuloTheCount) {
    const char* list = "a%|b%|c";
    struct Case {
        int32_t n;
        const char* element;
    };
    const Case cases[] = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "a"}, {4, "b"}, {-1, "c"}};
    for (const Case& c : cases) {
        int32_t length = -1;
        // The result points into the list and isn't terminated behind the element, so the text is
        // built from pointer and length.
        const char* picked = PickCyclic(list, c.n, &length);
        EXPECT_EQ(std::string(picked, static_cast<size_t>(length)), c.element) << c.n;
    }
    EXPECT_EQ(PickCyclic(list, 4), list + 3);

    // "%%" is a percent sign, not the start of a separator.
    int32_t length = 0;
    const char* percent = "5%%|x";
    EXPECT_EQ(PickCyclic(percent, 1, &length), percent);
    EXPECT_EQ(length, 5);
    // A separator at the very end starts no further element.
    const char* trailing = "rot%|grün%|";
    EXPECT_EQ(PickCyclic(trailing, 2), trailing);
    EXPECT_EQ(PickCyclic(trailing, 1, &length), trailing + 5);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(PickCyclic(nullptr, 1), nullptr);
}

// Flag 1 escapes backslashes, 2 backspaces, 4 line ends and 8 tabs. With flag 4 a line feed and
// the carriage returns next to it become a single \n code, while a lone carriage return becomes
// \r.
TEST(EscapeText, WritesControlCharactersAsBackslashCodes) {
    struct Case {
        const char* text;
        int32_t flags;
        const char* result;
    };
    const Case cases[] = {
        {"a\r\n\rb", 4, "a\\nb"},
        {"a\n\r\rb", 4, "a\\nb"},
        {"a\rb", 4, "a\\rb"},
        {"a\r\nb", 0, "a\r\nb"},
        {"c:\\x", 1, "c:\\\\x"},
        {"c:\\x", 0, "c:\\x"},
        {"a\bb", 2, "a\\b"},
        {"a\tb", 8, "a\\tb"},
        {"a\tb\\\n", 15, "a\\tb\\\\\\n"},
        {"", 15, ""},
    };
    for (const Case& c : cases) {
        NewStr out;
        EscapeText(c.text, out, c.flags);
        EXPECT_STREQ(out.Data(), c.result) << "flags " << c.flags;
    }
}

TEST(EscapeText, GrowsTheDestinationToTwiceTheLength) {
    NewStr out = NewStr::NewStrCopy("alt");
    EscapeText("\t\t\t", out, 8);
    EXPECT_STREQ(out.Data(), "\\t\\t\\t");
    // Three tabs can at most double to 6 characters, and the terminator makes 7.
    EXPECT_EQ(out.Capacity(), 7u);
    // The text may come from the destination itself.
    EscapeText(out.Data(), out, 1);
    EXPECT_STREQ(out.Data(), "\\\\t\\\\t\\\\t");
}

} // namespace
