// Tests of TextFormat: detection of comment lines and decimal character, the layout
// readers with their error texts and warnings, and the import into a data set that
// leaves the target alone on failure or cancellation.
#include "datafiles/text_format.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/progress/progress_info.h"
#include "core/strings/day_number.h"
#include "datafiles/ascii_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

void OpenOnTextFormat(AsciiFile& file, const std::string& text) {
    ASSERT_TRUE(file.OpenText(text.data(), static_cast<uint32_t>(text.size())));
}

std::vector<double> ValuesTextFormat(const Arry& array) {
    std::vector<double> values;
    if (array.NumDims() == 0) return values;
    for (int32_t i = 0; i < array.Length(); ++i)
        values.push_back(array.Value1D(i));
    return values;
}

struct RecordedNotices : TextImportNotices {
    void Warn(const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

struct CancellingProgress : ProgressInfo {
    int32_t CheckAlive() override { return 1; }
    bool IsCancelled() override { return true; }
    void SetRangeText(const char*, int32_t, int32_t) override {}
    void SetRange(int32_t, int32_t) override {}
    void SetPos(int32_t) override {}
    bool Advance(int32_t) override {
        ++asked;
        return false;
    }
    int32_t asked = 0;
};

TEST(TextFormatRecord, DefaultsAndAssignWithoutOwner) {
    TextFormat format;
    EXPECT_EQ(format.commentLines, 0);
    EXPECT_EQ(format.xIndex, 1);
    EXPECT_EQ(format.yIndex, 2);
    EXPECT_EQ(format.zIndex, 3);
    EXPECT_EQ(format.ordinateSets, -1);
    EXPECT_EQ(format.layout, kTextColumns);
    EXPECT_EQ(format.decimalChar[0], '.');
    EXPECT_STREQ(format.missingText, "#NV");
    EXPECT_EQ(format.replacement, 0);

    format.owner = reinterpret_cast<FileDialogData*>(&format);
    format.layout = kTextMatrix;
    TextFormat copy(format);
    EXPECT_EQ(copy.layout, kTextMatrix);
    EXPECT_EQ(copy.owner, nullptr);
}

TEST(TextFormatDetect, CommentLinesAndDecimalCharacter) {
    struct Case {
        const char* name;
        const char* text;
        int32_t comments;
        char decimalIn;
        int32_t commentsOut;
        char decimalOut;
        bool found;
    };
    const int32_t minimum = static_cast<int32_t>(kTextCommentMinimum);
    const Case cases[] = {
        {"text lines then comma decimals", "Titel\nProbe\nEinheit\n1,5;2,5\n", 0, '.', 3, ',',
         true},
        {"commas as separators after a blank", "1,5 , 2,5\n", 0, ',', 0, '.', true},
        {"fixed character stays", "a\n1,5;2,5\n", 0, static_cast<char>(-'.'), 1,
         static_cast<char>(-'.'), true},
        {"minimum not lowered", "a\n1 2\n", minimum | 4, '.', minimum | 4, '.', true},
        {"minimum raised", "a\nb\nc\n1 2\n", minimum | 1, '.', minimum | 3, '.', true},
        {"no data keeps the format", "nur Text\n", 7, '.', 7, '.', false},
        // Formatted cells tell the decimal character whatever the first number
        // looks like; a date's points are none.
        {"digit groups with a decimal comma", "1;1.234,50;0,1\n", 0, '.', 0, ',', true},
        {"digit groups with a decimal point", "1,\"1,234.50\"\n", 0, ',', 0, '.', true},
        {"decimal commas in quotes", "1,\"1234,5\",02.12.2026\n", 0, '.', 0, ',', true},
        {"a date is no decimal point", "1;0,5;02.12.2026\n", 0, '.', 0, ',', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFormat format;
        format.commentLines = c.comments;
        format.decimalChar[0] = c.decimalIn;
        AsciiFile file;
        OpenOnTextFormat(file, c.text);
        EXPECT_EQ(format.DetectFromMemory(ReadTextHead(file).c_str()), c.found);
        EXPECT_EQ(format.commentLines, c.commentsOut);
        EXPECT_EQ(format.decimalChar[0], c.decimalOut);

        TextFormat fromMemory;
        fromMemory.commentLines = c.comments;
        fromMemory.decimalChar[0] = c.decimalIn;
        EXPECT_EQ(fromMemory.DetectFromMemory(c.text), c.found);
        EXPECT_EQ(fromMemory.commentLines, c.commentsOut);
    }
}

// The detection judges a file by its head: lines of text far beyond it, and a
// file that holds no text at all (zero bytes, as a sparse file reads), are not
// read to their end.
TEST(TextFormatDetect, ReadsNoFurtherThanTheHead) {
    std::string text;
    while (text.size() < 2 * kTextHeadBytes)
        text += "Kommentar ohne Zahlen\n";
    text += "1 2\n";
    for (const std::string& data : {text, std::string(3 * kTextHeadBytes, '\0')}) {
        AsciiFile file;
        OpenOnTextFormat(file, data);
        TextFormat format;
        format.commentLines = 7;
        EXPECT_FALSE(format.DetectFromMemory(ReadTextHead(file).c_str()));
        EXPECT_EQ(format.commentLines, 7);
        EXPECT_LE(file.Tell(), int64_t{kTextHeadBytes});
    }
}

// A file that holds no numbers, only zero bytes: the lines passed over in front
// of the table report their progress, so the reading can be cancelled.
TEST(TextFormatColumns, ACancelEndsThePassOverLinesWithoutNumbers) {
    const std::string zeros(20000, '\0');
    AsciiFile file;
    OpenOnTextFormat(file, zeros);
    Arry arrays[2];
    CancellingProgress progress;
    EXPECT_STREQ(TextFormat::ReadColumnTable(file, 1, 2, 1, arrays, nullptr, &progress),
                 "Import abgebrochen!");
    EXPECT_EQ(progress.asked, 1);
    EXPECT_LT(file.Tell(), int64_t{20000});
}

// The sheet "Nr, Wert (digit groups), Messwert" as the office's CSV export
// ("as shown") writes it in an English and a German profile, with its default
// commas and with semicolons.
const char* const kEnglishGroups = "Nr,Wert,Messwert\n1,\"1,234\",0.05\n2,999,0.15\n"
                                   "3,\"12,345\",0.25\n4,\"1,000,000\",0.35\n5,\"2,500\",0.45\n"
                                   "6,\"-3,456\",0.55\n7,\"7,000\",0.65\n8,512,0.75\n";
const char* const kEnglishGroupsSemicolons =
    "Nr;Wert;Messwert\n1;1,234;0.05\n2;999;0.15\n3;12,345;0.25\n4;1,000,000;0.35\n"
    "5;2,500;0.45\n6;-3,456;0.55\n7;7,000;0.65\n8;512;0.75\n";
const char* const kGermanGroups = "Nr,Wert,Messwert\n1,1.234,\"0,05\"\n2,999,\"0,15\"\n"
                                  "3,12.345,\"0,25\"\n4,1.000.000,\"0,35\"\n5,2.500,\"0,45\"\n"
                                  "6,-3.456,\"0,55\"\n7,7.000,\"0,65\"\n8,512,\"0,75\"\n";
const char* const kGermanGroupsSemicolons =
    "Nr;Wert;Messwert\n1;1.234;0,05\n2;999;0,15\n3;12.345;0,25\n4;1.000.000;0,35\n"
    "5;2.500;0,45\n6;-3.456;0,55\n7;7.000;0,65\n8;512;0,75\n";
// The same sheet without the column that tells the decimal character and
// without a million: every number with a mark reads two ways.
const char* const kEnglishAmbiguous = "Nr,Wert\n1,\"1,234\"\n2,999\n3,\"12,345\"\n4,\"2,500\"\n"
                                      "5,\"-3,456\"\n";
const char* const kGermanAmbiguous = "Nr,Wert\n1,1.234\n2,999\n3,12.345\n4,2.500\n5,-3.456\n";
const char* const kGermanAmbiguousSemicolons =
    "Nr;Wert\n1;1.234\n2;999\n3;12.345\n4;2.500\n5;-3.456\n";

// The decimal character is what the lines of the head show together, not the
// first line alone; a number with one mark and three digits behind it says
// nothing, and when every line holds only such numbers the format keeps one of
// them for the person to judge.
TEST(TextFormatDetect, DigitGroupsWeighedOverEveryLine) {
    struct Case {
        const char* name;
        const char* text;
        char decimalIn;
        char decimalOut;
        const char* ambiguous;
    };
    const Case cases[] = {
        {"English commas", kEnglishGroups, ',', '.', ""},
        {"English semicolons", kEnglishGroupsSemicolons, ',', '.', ""},
        {"German commas", kGermanGroups, '.', ',', ""},
        {"German semicolons", kGermanGroupsSemicolons, '.', ',', ""},
        {"English, marks only", kEnglishAmbiguous, '.', '.', "1,234"},
        {"German, marks only", kGermanAmbiguous, '.', '.', "1.234"},
        {"German semicolons, marks only", kGermanAmbiguousSemicolons, ',', ',', "1.234"},
        // One million in the German sheet tells it.
        {"a million tells", "Nr;Wert\n1;1.234\n2;1.000.000\n", '.', ',', ""},
        // Three decimals everywhere, but a line with a leading zero tells.
        {"a leading zero tells", "1.125 2.250\n0.500 1.375\n", ',', '.', ""},
        // The first line with a decimal comma no longer outweighs the rest.
        {"most lines", "1;0,5\n2;1.5\n3;2.5\n", '.', '.', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFormat format;
        format.decimalChar[0] = c.decimalIn;
        std::strcpy(format.ambiguousNumber, "alt");
        EXPECT_TRUE(format.DetectFromMemory(c.text));
        EXPECT_EQ(format.decimalChar[0], c.decimalOut);
        EXPECT_STREQ(format.ambiguousNumber, c.ambiguous);
    }
}

// The office's sheets with digit groups read with the detected decimal
// character (the ambiguous ones with the character of their profile, as the
// person chooses it): every cell at its value.
TEST(TextFormatColumns, DigitGroupsOfTheOfficesSheetsReadCellByCell) {
    struct Case {
        const char* name;
        const char* text;
        char decimal; // 0: the detected one
        std::vector<double> wert, messwert;
    };
    const std::vector<double> wert{1234, 999, 12345, 1000000, 2500, -3456, 7000, 512};
    const std::vector<double> messwert{0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75};
    const std::vector<double> fewer{1234, 999, 12345, 2500, -3456};
    const Case cases[] = {
        {"English commas", kEnglishGroups, 0, wert, messwert},
        {"English semicolons", kEnglishGroupsSemicolons, 0, wert, messwert},
        {"German commas", kGermanGroups, 0, wert, messwert},
        {"German semicolons", kGermanGroupsSemicolons, 0, wert, messwert},
        {"English, marks only", kEnglishAmbiguous, '.', fewer, {}},
        {"German, marks only", kGermanAmbiguous, ',', fewer, {}},
        {"German semicolons, marks only", kGermanAmbiguousSemicolons, ',', fewer, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFormat format;
        format.layout = kTextColumns;
        ASSERT_TRUE(format.DetectFromMemory(c.text));
        if (c.decimal) format.decimalChar[0] = c.decimal;
        AsciiFile file;
        OpenOnTextFormat(file, c.text);
        const int32_t decimal = format.decimalChar[0];
        file.SetDecimalChar(decimal);
        ASSERT_TRUE(file.SkipHeaderLines(format.commentLines & 0x7FFFFFFF));
        const int32_t k = c.messwert.empty() ? 1 : 2;
        Arry arrays[3];
        RecordedNotices notices;
        EXPECT_EQ(TextFormat::ReadColumnTable(file, 1, 2, k, arrays, &notices), nullptr);
        EXPECT_TRUE(notices.texts.empty()) << notices.texts.front();
        EXPECT_EQ(ValuesTextFormat(arrays[1]), c.wert);
        if (k == 2) {
            EXPECT_EQ(ValuesTextFormat(arrays[2]), c.messwert);
        }
    }
}

// Digit groups parted by apostrophes or blanks are read as the numbers they
// are (the files of the seventh round of damaged files), and a line the table
// cannot read is named, never the silent end of the table.
TEST(TextFormatColumns, ApostropheAndBlankGroupsAndUnreadableLinesInsideTheTable) {
    const double nan = NAN;
    struct Case {
        const char* name;
        const char* file; // of the damaged test files, or null
        const char* text;
        std::vector<double> x, y;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"blank groups parted by commas",
         "text_comma_blank_digit_groups_cells_split_silently.csv",
         nullptr,
         {1234.5, 3.5},
         {2345.25, 4.25},
         {}},
        {"apostrophe groups parted by tabs",
         "text_tab_apostrophe_digit_groups_line_dropped_silently.csv",
         nullptr,
         {1234.5, 3.5},
         {2345.25, 4.25},
         {}},
        {"apostrophe groups inside the table",
         "text_tab_apostrophe_digit_groups_rows_from_first_group_dropped_silently.csv",
         nullptr,
         {3.5, 12.5, 1234.5, 5.5, 7.5},
         {4.25, 13.75, 2345.25, 6.5, 8.5},
         {}},
        {"a line of text inside the table",
         nullptr,
         "1 2\n3 4\nSumme\n\n5 6\n",
         {1, 3, nan, 5},
         {2, 4, nan, 6},
         {"Zeile 3 konnte nicht ganz gelesen werden; ihre Werte fehlen."}},
        {"a short line and an empty one",
         nullptr,
         "1 2\n\n3\n5 6\n",
         {1, 3, 5},
         {2, nan, 6},
         {"Zeile 3 konnte nicht ganz gelesen werden; ihre Werte fehlen."}},
    };
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text ? c.text : "";
        if (c.file) {
            const std::string path = std::string(VELQUO_TEST_DATA_DIR) + "/damaged/" + c.file;
            FILE* in = std::fopen(path.c_str(), "rb");
            ASSERT_NE(in, nullptr) << path;
            char chunk[512];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
                text.append(chunk, n);
            std::fclose(in);
        }
        TextFormat format;
        format.layout = kTextColumns;
        ASSERT_TRUE(format.DetectFromMemory(text.c_str()));
        EXPECT_EQ(format.decimalChar[0], '.');
        AsciiFile file;
        OpenOnTextFormat(file, text);
        d2DSet set;
        RecordedNotices notices;
        ASSERT_EQ(format.ReadIntoDataSet(file, set, &notices), nullptr);
        EXPECT_TRUE(same(ValuesTextFormat(set.X), c.x))
            << ::testing::PrintToString(ValuesTextFormat(set.X));
        EXPECT_TRUE(same(ValuesTextFormat(set.Y), c.y))
            << ::testing::PrintToString(ValuesTextFormat(set.Y));
        EXPECT_EQ(notices.texts, c.told);
    }
}

// Triples in three columns: a line inside the list that gives no point is
// named and left out, an empty one passed over; the list goes on behind them.
TEST(TextFormatTriples, ALineThatGivesNoPointIsNamedNotTheEnd) {
    AsciiFile file;
    OpenOnTextFormat(file, "0 0 1\n1 0 2\n\n1 1'234 3\nkaputt\n0 1 4\n");
    Arry arrays[3];
    RecordedNotices notices;
    EXPECT_EQ(TextFormat::ReadColumnTriples(file, 1, 2, 3, 1, arrays, &notices, 1), nullptr);
    EXPECT_EQ(ValuesTextFormat(arrays[0]), (std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(ValuesTextFormat(arrays[1]), (std::vector<double>{0, 0, 1234, 1}));
    EXPECT_EQ(ValuesTextFormat(arrays[2]), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(notices.texts, (std::vector<std::string>{
                                 "Zeile 5 konnte nicht ganz gelesen werden; ihre Werte fehlen."}));

    // The same text as a table of two columns, without a missing-value text:
    // the word's line is named too.
    AsciiFile table;
    OpenOnTextFormat(table, "0 0 1\n1 0 2\n\n1 1'234 3\nkaputt\n0 1 4\n");
    Arry columns[2];
    RecordedNotices told;
    EXPECT_EQ(TextFormat::ReadColumnTable(table, 1, 2, 1, columns, &told, nullptr, 1), nullptr);
    EXPECT_EQ(columns[1].Length(), 5);
    EXPECT_EQ(told.texts, notices.texts);
}

// The fields of separated text as the office writes them, read with the
// decimal comma: digit groups go, commas part the fields of a file whose
// header or quoted fields they part, and blanks still part numbers with
// decimal commas under a header of commas.
TEST(TextFormatColumns, FieldsOfTheOfficesSeparatedText) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<double> x, y;
    };
    const Case cases[] = {
        {"digit groups",
         "Nr;Wert\n1;1.234,50\n2;9.011,85\n3;512\n",
         {1, 2, 3},
         {1234.5, 9011.85, 512}},
        {"quoted decimal commas", "Nr,Wert\n1,\"1234,5\"\n4,512,7\n", {1, 4}, {1234.5, 512}},
        {"tabs and digit groups", "Nr\tWert\n1\t18.023,70\n2\t-0,25\n", {1, 2}, {18023.7, -0.25}},
        {"blanks under a header of commas",
         "Zeit,Wert\n1,5 2,5\n3,5 4,5\n",
         {1.5, 3.5},
         {2.5, 4.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsciiFile file;
        OpenOnTextFormat(file, c.text);
        file.SetDecimalChar(',');
        ASSERT_TRUE(file.SkipHeaderLines(1));
        Arry arrays[2];
        EXPECT_EQ(TextFormat::ReadColumnTable(file, 1, 2, 1, arrays, nullptr), nullptr);
        EXPECT_EQ(ValuesTextFormat(arrays[0]), c.x);
        EXPECT_EQ(ValuesTextFormat(arrays[1]), c.y);
    }
}

TEST(TextFormatColumns, OrdinatesSkipTheXColumnInsideTheirRun) {
    AsciiFile file;
    OpenOnTextFormat(file, "1 2 3\n4 5 6\n");
    Arry arrays[3];
    EXPECT_EQ(TextFormat::ReadColumnTable(file, 2, 1, 2, arrays, nullptr), nullptr);
    EXPECT_EQ(ValuesTextFormat(arrays[0]), (std::vector<double>{2, 5}));
    EXPECT_EQ(ValuesTextFormat(arrays[1]), (std::vector<double>{1, 4}));
    EXPECT_EQ(ValuesTextFormat(arrays[2]), (std::vector<double>{3, 6}));
}

// A short line's values are missing (NaN); the missing-value text's
// replacement stands only for that text.
TEST(TextFormatColumns, HeaderLinesPassedAndShortLinesMissing) {
    AsciiFile file;
    OpenOnTextFormat(file, "x y z\n\n1 2 3\n4 5\n7 8 9\n#NV 10 #NV\n");
    file.SetMissingValue("#NV", -1);
    Arry arrays[3];
    EXPECT_EQ(TextFormat::ReadColumnTable(file, 1, 2, 2, arrays, nullptr), nullptr);
    EXPECT_EQ(ValuesTextFormat(arrays[0]), (std::vector<double>{1, 4, 7, -1}));
    EXPECT_EQ(ValuesTextFormat(arrays[1]), (std::vector<double>{2, 5, 8, 10}));
    ASSERT_EQ(arrays[2].Length(), 4);
    EXPECT_EQ(arrays[2].Value1D(0), 3);
    EXPECT_TRUE(std::isnan(arrays[2].Value1D(1)));
    EXPECT_EQ(arrays[2].Value1D(3), -1);
}

TEST(TextFormatColumns, ShortFirstLineWarnsAndDropsTheSurplus) {
    AsciiFile file;
    OpenOnTextFormat(file, "1 2\n3 4 5\n");
    Arry arrays[3];
    arrays[2].Construct1D(kArryDouble, 4);
    RecordedNotices notices;
    EXPECT_EQ(TextFormat::ReadColumnTable(file, 1, 2, 2, arrays, &notices), nullptr);
    EXPECT_EQ(notices.texts,
              (std::vector<std::string>{"Nicht genügend Daten gefunden: 1 Spalte fehlt!"}));
    EXPECT_EQ(ValuesTextFormat(arrays[1]), (std::vector<double>{2, 4}));
    EXPECT_EQ(arrays[2].NumDims(), 0);
}

// ValuesTextFormat that cannot be read are missing, never a number in their place, and
// the user is told how many lines could not be read and which came first.
TEST(TextFormatColumns, UnreadableValuesAreMissingAndTold) {
    std::string text;
    for (int32_t i = 1; i <= 70; ++i) {
        if (i == 51) {
            text += "51.0 KAPUTT\n";
        } else if (i == 61) {
            text += "61.0\n";
        } else if (i == 65) {
            text += "65.0 X 7\n"; // the 7 would stand in the wrong column
        } else {
            text += std::to_string(i) + ".0 " + std::to_string(2 * i) + "\n";
        }
    }
    TextFormat format;
    format.commentLines = 0;
    format.layout = kTextColumns;
    format.xIndex = 1;
    format.yIndex = 2;
    format.replacement = 0;
    AsciiFile file;
    OpenOnTextFormat(file, text);
    d2DSet set;
    RecordedNotices notices;
    ASSERT_EQ(format.ReadIntoDataSet(file, set, &notices), nullptr);
    ASSERT_EQ(set.Y.Length(), 70);
    EXPECT_TRUE(std::isnan(set.Y.Value1D(50))); // line 51 of the file
    EXPECT_TRUE(std::isnan(set.Y.Value1D(60)));
    EXPECT_TRUE(std::isnan(set.Y.Value1D(64)));
    EXPECT_EQ(set.X.Value1D(50), 51.0);
    EXPECT_EQ(set.Y.Value1D(49), 100.0);
    EXPECT_EQ(notices.texts,
              (std::vector<std::string>{"3 Zeilen konnten nicht ganz gelesen werden (die erste "
                                        "ist Zeile 51); ihre Werte fehlen."}));

    // One line: its number.
    AsciiFile one;
    OpenOnTextFormat(one, "1 2\n3\n5 6\n");
    Arry arrays[2];
    RecordedNotices told;
    EXPECT_EQ(TextFormat::ReadColumnTable(one, 1, 2, 1, arrays, &told, nullptr, 1), nullptr);
    EXPECT_EQ(told.texts, (std::vector<std::string>{
                              "Zeile 2 konnte nicht ganz gelesen werden; ihre Werte fehlen."}));
    EXPECT_TRUE(std::isnan(arrays[1].Value1D(1)));
}

// A number written with a decimal comma in a file of decimal points is not read
// whole: its line is unreadable, its values missing, never 17 for "17,5". In a
// file whose columns commas part, "17,5" is two values as before.
TEST(TextFormatColumns, DecimalCommasInAPointFileAreUnreadable) {
    struct Case {
        const char* name;
        const char* text;
        int32_t k; // ordinate columns
        std::vector<double> x, y;
        const char* told;
    };
    const double nan = NAN;
    const Case cases[] = {
        {"blanks",
         "1.5 2.5\n17,5 3,2\n3.5 4.5\n",
         1,
         {1.5, nan, 3.5},
         {2.5, nan, 4.5},
         "Zeile 2 konnte nicht ganz gelesen werden; ihre Werte fehlen."},
        {"tabs, comma in Y only",
         "1.5\t2.5\n17.5\t3,2\n",
         1,
         {1.5, 17.5},
         {2.5, nan},
         "Zeile 2 konnte nicht ganz gelesen werden; ihre Werte fehlen."},
        {"one column",
         "1.5\n17,5\n2.5\n",
         0,
         {1.5, nan, 2.5},
         {},
         "Zeile 2 konnte nicht ganz gelesen werden; ihre Werte fehlen."},
        {"comma columns", "1.5,2.5\n17,5\n3.5,4.5\n", 1, {1.5, 17, 3.5}, {2.5, 5, 4.5}, ""},
        {"comma and blank columns", "1.5, 2.5\n17,5\n", 1, {1.5, 17}, {2.5, 5}, ""},
        {"semicolons", "1.5;2.5\n17.5;3.25\n", 1, {1.5, 17.5}, {2.5, 3.25}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsciiFile file;
        OpenOnTextFormat(file, c.text);
        Arry arrays[2];
        RecordedNotices notices;
        ASSERT_EQ(
            TextFormat::ReadColumnTable(file, 1, c.k ? 2 : 0, c.k, arrays, &notices, nullptr, 1),
            nullptr);
        const auto same = [](const std::vector<double>& got, const std::vector<double>& want) {
            if (got.size() != want.size()) return false;
            for (size_t i = 0; i < got.size(); ++i)
                if (!(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))))
                    return false;
            return true;
        };
        EXPECT_TRUE(same(ValuesTextFormat(arrays[0]), c.x));
        if (c.k) {
            EXPECT_TRUE(same(ValuesTextFormat(arrays[1]), c.y));
        }
        EXPECT_EQ(notices.texts,
                  *c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    }
}

TEST(TextFormatColumns, ErrorTexts) {
    struct Case {
        const char* text;
        int32_t x, y, k;
        const char* error;
    };
    const Case cases[] = {
        {"1 2\n", 0, 0, 1, "Ungültige Spaltenindizes"},
        {"1 2\n", 0, 2, 0, "Ungültige Spaltenindizes"},
        {"Kopf\nnur Text\n", 1, 2, 1, "Kann keine Daten finden!"},
        {"", 1, 2, 1, "Kann keine Daten finden!"},
        {"1\n2\n", 1, 3, 1, "Nicht genügend Daten gefunden: 2 Spalten fehlen!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AsciiFile file;
        OpenOnTextFormat(file, c.text);
        Arry arrays[2];
        EXPECT_STREQ(TextFormat::ReadColumnTable(file, c.x, c.y, c.k, arrays, nullptr), c.error);
    }
}

TEST(TextFormatColumns, CancelledProgressEmptiesTheArrays) {
    std::string text;
    for (int32_t i = 0; i < 10000; ++i)
        text += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    AsciiFile file;
    OpenOnTextFormat(file, text);
    Arry arrays[2];
    CancellingProgress progress;
    EXPECT_STREQ(TextFormat::ReadColumnTable(file, 1, 2, 1, arrays, nullptr, &progress),
                 "Import abgebrochen!");
    EXPECT_EQ(progress.asked, 1);
    EXPECT_EQ(arrays[0].NumDims(), 0);
    EXPECT_EQ(arrays[1].NumDims(), 0);
}

TEST(TextFormatRows, ChosenLinesAndMissingLines) {
    {
        AsciiFile file;
        OpenOnTextFormat(file, "1 2 3\n4 5 6\n7 8 9\n");
        const int32_t lines[3] = {2, -1, 0};
        Arry arrays[3];
        EXPECT_EQ(TextFormat::ReadRowSet(file, lines, arrays, 3, nullptr), nullptr);
        EXPECT_EQ(ValuesTextFormat(arrays[0]), (std::vector<double>{7, 8, 9}));
        EXPECT_EQ(arrays[1].NumDims(), 0);
        EXPECT_EQ(ValuesTextFormat(arrays[2]), (std::vector<double>{1, 2, 3}));
    }
    {
        AsciiFile file;
        OpenOnTextFormat(file, "1 2\n");
        const int32_t lines[3] = {0, 0, 1};
        Arry arrays[3];
        EXPECT_STREQ(TextFormat::ReadRowSet(file, lines, arrays, 3, nullptr),
                     "Nicht genügend Daten gefunden: 1 Reihe fehlt!");
        EXPECT_EQ(ValuesTextFormat(arrays[1]), (std::vector<double>{1, 2}));
    }
    {
        AsciiFile file;
        OpenOnTextFormat(file, "1 2\n");
        d2DSet set;
        EXPECT_STREQ(TextFormat::ReadRowPair(file, 2, 3, set, nullptr),
                     "Nicht genügend Daten gefunden: 2 Reihen fehlen!");
    }
}

TEST(TextFormatRows, DatesFollowedByNumbersStayInTheRow) {
    // Rows are read one value at a time, so every date fills the last allowed
    // place; it still counts and the number behind it is read next.
    AsciiFile file;
    OpenOnTextFormat(file, "12.05.2020 13.05.2020 14.05.2020\n12.05.2020 7 13.05.2020 8\n");
    d2DSet set;
    EXPECT_EQ(TextFormat::ReadRowPair(file, 1, 2, set, nullptr), nullptr);
    const double may12 = DateToDayNumber(2020, 5, 12);
    EXPECT_EQ(ValuesTextFormat(set.X), (std::vector<double>{may12, may12 + 1, may12 + 2}));
    EXPECT_EQ(ValuesTextFormat(set.Y), (std::vector<double>{may12, 7, may12 + 1, 8}));
}

TEST(TextFormatMatrix, WithXAndY) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"first row without room for its X", "10 20\n1 2\n", "Kann Dateiformat nicht erkennen!"},
        {"only the Y line", "10 20\n", "Keine Daten gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsciiFile file;
        OpenOnTextFormat(file, c.text);
        d2DSet set;
        EXPECT_STREQ(TextFormat::ReadMatrix(file, 1, set, true, nullptr), c.error);
    }

    AsciiFile file;
    OpenOnTextFormat(file, "0 10 20\n9 1 1.1 1.2 99\n9 2 2.1\n9 3 3.1 3.2\n");
    file.SetMissingValue("#NV", -5);
    d2DSet set;
    EXPECT_EQ(TextFormat::ReadMatrix(file, 2, set, true, nullptr), nullptr);
    EXPECT_EQ(ValuesTextFormat(set.X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ValuesTextFormat(set.Y), (std::vector<double>{10, 20}));
    ASSERT_EQ(set.Z.NumDims(), 2);
    EXPECT_EQ(set.Z.DimSize(0), 3);
    EXPECT_EQ(set.Z.DimSize(1), 2);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(0, 0), 1.1);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(0, 1), 1.2);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(1, 1), -5);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(2, 1), 3.2);
}

TEST(TextFormatMatrix, ZOnlyGrowsAndStopsAtAFormatChange) {
    AsciiFile file;
    d2DSet set;
    RecordedNotices notices;
    // Data from column 2 on; the last line has no Z value.
    std::string plain;
    for (int32_t i = 0; i < 450; ++i)
        plain += "7 " + std::to_string(i) + " " + std::to_string(i + 0.5) + "\n";
    plain += "8\n";
    OpenOnTextFormat(file, plain);
    EXPECT_EQ(TextFormat::ReadMatrix(file, 2, set, false, &notices), nullptr);
    EXPECT_EQ(notices.texts,
              (std::vector<std::string>{"Einlesen beendet wegen Formatänderung nach 450 Zeilen!"}));
    ASSERT_EQ(set.Z.NumDims(), 2);
    EXPECT_EQ(set.Z.DimSize(0), 450);
    EXPECT_EQ(set.Z.DimSize(1), 2);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(449, 0), 449);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(449, 1), 449.5);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(200, 1), 200.5);
    EXPECT_EQ(set.X.NumDims(), 0);

    AsciiFile narrow;
    OpenOnTextFormat(narrow, "1\n");
    EXPECT_STREQ(TextFormat::ReadMatrix(narrow, 2, set, false, nullptr),
                 "Zu wenige Spalten gefunden!");
}

TEST(TextFormatFreeSeries, FromAChosenLine) {
    AsciiFile file;
    OpenOnTextFormat(file, "1 2\n3 4\n5 6\n7 8\n");
    d2DSet set;
    EXPECT_EQ(TextFormat::ReadFreeSeries(file, 3, set), nullptr);
    EXPECT_EQ(ValuesTextFormat(set.Y), (std::vector<double>{5, 6, 7, 8}));
}

TEST(TextFormatTriples, ColumnsIntoAGrid) {
    TextFormat format;
    format.layout = kTextColTriples;
    format.commentLines = 1;
    AsciiFile file;
    OpenOnTextFormat(file, "X Y Z\n0 0 1\n1 0 2\n0 1 3\n1 1 4\n");
    d2DSet set;
    EXPECT_EQ(format.ReadIntoDataSet(file, set), nullptr);
    EXPECT_EQ(ValuesTextFormat(set.X), (std::vector<double>{0, 1}));
    EXPECT_EQ(ValuesTextFormat(set.Y), (std::vector<double>{0, 1}));
    ASSERT_EQ(set.Z.NumDims(), 2);
    EXPECT_DOUBLE_EQ(set.Z.Array2DElement(1, 1), 4);

    // Kept as the list of points when asked.
    AsciiFile again;
    OpenOnTextFormat(again, "X Y Z\n0 0 1\n1 0 2\n0 1 3\n1 1 4\n");
    d2DSet list;
    EXPECT_EQ(format.ReadIntoDataSet(again, list, nullptr, nullptr, TextFormat::Triples::kList),
              nullptr);
    EXPECT_EQ(ValuesTextFormat(list.X), (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(ValuesTextFormat(list.Z), (std::vector<double>{1, 2, 3, 4}));

    AsciiFile shortFile;
    OpenOnTextFormat(shortFile, "1 2\n");
    Arry arrays[3];
    EXPECT_STREQ(TextFormat::ReadColumnTriples(shortFile, 1, 2, 3, 1, arrays, nullptr),
                 "Nicht genügend Daten gefunden: 1 Spalte fehlt!");
}

// 15,991 scattered points (a damaged file: its grid would have 250 million
// cells). The grid question comes first: "Nein" keeps the list; "Ja" meets the
// grid's bound, told as a warning, and the list is kept as well. A grid with a
// gap is made without the question.
TEST(TextFormatTriples, ScatteredPointsAskAndStayAListWhenTheGridWouldBeTooLarge) {
    struct Answering : RecordedNotices {
        explicit Answering(bool yes) : yes(yes) {}
        bool Ask(const char* text) override {
            asked.push_back(text);
            return yes;
        }
        bool yes;
        std::vector<std::string> asked;
    };
    TextFormat format;
    format.layout = kTextColTriples;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Ja" : "Nein");
        Answering notices(yes);
        AsciiFile file;
        ASSERT_EQ(file.OpenFile(VELQUO_TEST_DATA_DIR
                                "/damaged/text_xyz_scattered_16k_points_grid_4gib.txt",
                                false),
                  nullptr);
        d2DSet set;
        EXPECT_EQ(format.ReadIntoDataSet(file, set, &notices), nullptr);
        EXPECT_EQ(notices.asked, (std::vector<std::string>{kGridQuestion}));
        ASSERT_EQ(set.Z.NumDims(), 1);
        EXPECT_EQ(set.Z.Length(), 15991);
        EXPECT_EQ(set.X.Length(), 15991);
        if (yes) {
            ASSERT_EQ(notices.texts.size(), 1u);
            EXPECT_EQ(notices.texts[0].rfind("Ein Raster aus ", 0), 0u) << notices.texts[0];
        } else {
            EXPECT_TRUE(notices.texts.empty());
        }
    }
    Answering notices(false);
    AsciiFile file;
    OpenOnTextFormat(file, "0 0 1\n0 1 2\n1 0 3\n");
    d2DSet set;
    EXPECT_EQ(format.ReadIntoDataSet(file, set, &notices), nullptr);
    EXPECT_TRUE(notices.asked.empty());
    ASSERT_EQ(set.Z.NumDims(), 2);
    EXPECT_TRUE(std::isnan(set.Z.Array2DElement(1, 1)));
}

TEST(TextFormatImport, FailureLeavesTheDataSetAlone) {
    struct Case {
        const char* name;
        int32_t layout;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"unknown layout", 7, "1 2\n",
         "Das gewählte Dateiformat kann hier nicht verarbeitet werden!"},
        {"no data", kTextColumns, "a b\n", "Kann keine Daten finden!"},
        {"matrix without X room", kTextMatrixXY, "1 2\n3 4\n", "Kann Dateiformat nicht erkennen!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFormat format;
        format.layout = c.layout;
        d2DSet set;
        set.X.Construct1D(kArryDouble, 3);
        set.Y.Construct1D(kArryDouble, 3);
        const char* x = set.X.Data();
        AsciiFile file;
        OpenOnTextFormat(file, c.text);
        EXPECT_STREQ(format.ReadIntoDataSet(file, set), c.error);
        EXPECT_EQ(set.X.Data(), x);
        EXPECT_EQ(set.Y.Length(), 3);
    }
}

TEST(TextFormatImport, DecimalCommaAndMissingValues) {
    TextFormat format;
    format.decimalChar[0] = ',';
    std::strcpy(format.missingText, "--");
    format.replacement = -9;
    AsciiFile file;
    OpenOnTextFormat(file, "1,5;2,5\n2,5;--\n");
    d2DSet set;
    EXPECT_EQ(format.ReadIntoDataSet(file, set), nullptr);
    EXPECT_EQ(ValuesTextFormat(set.X), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(ValuesTextFormat(set.Y), (std::vector<double>{2.5, -9}));
}

} // namespace
