// Tests of AsciiFile: line ends, tokens, the numbers, dates and missing values of
// a line, rows, columns and chosen lines into arrays, buffered seeking over real
// files, writing with separators and decimal characters, and array growth.
#include "datafiles/ascii_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/day_number.h"
#include "core/strings/non_finite.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A failed ASSERT leaves only this helper, not the calling test. Callers pass temporary strings,
// so the file must not need the caller's text once OpenText has returned.
void OpenOn(AsciiFile& file, const std::string& text) {
    ASSERT_TRUE(file.OpenText(text.data(), static_cast<uint32_t>(text.size())));
}

// Reads until an empty line comes back with the end reached. An empty line alone doesn't stop the
// loop, since it may be a real line in the middle; a last line without a line end is kept because
// it isn't empty.
std::vector<std::string> Lines(const std::string& text) {
    AsciiFile file;
    OpenOn(file, text);
    std::vector<std::string> lines;
    NewStr line;
    for (;;) {
        EXPECT_EQ(file.ReadLine(line), nullptr);
        if (line.IsEmpty() && file.AtEnd()) break;
        lines.push_back(line.Text());
        // Stops the loop should the reader fail to reach the end; the longest case has three
        // lines.
        if (lines.size() > 20) break;
    }
    return lines;
}

// Reads up to `max` values of one line and trims the vector to the count reported. In the tests
// below the code is 0 when the line is finished, 1 when `max` left values over, and 2 or 3 when a
// word stopped the reading.
std::vector<double> LineValues(AsciiFile& file, int32_t max, int32_t* code) {
    std::vector<double> values(static_cast<size_t>(max));
    int32_t count = -1;
    *code = file.ReadLineValues(max, values.data(), &count);
    values.resize(static_cast<size_t>(count));
    return values;
}

// Gives the values inside the array's view, which can be shorter than its block. An array without
// data yields an empty vector.
std::vector<double> View(const Arry& array) {
    std::vector<double> values;
    if (!array.Data()) return values;
    for (int32_t i = 0; i < array.Length(); ++i)
        values.push_back(array.Value1D(i));
    return values;
}

// Compares the bytes, because a NaN is unequal even to itself and std::isnan would accept any
// other NaN as well.
bool IsDefaultMissing(double x) {
    return std::memcmp(&x, &NaNValue, sizeof(double)) == 0;
}

} // namespace

TEST(AsciiFileLines, LineEndsFollowTheRunRules) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Carriage returns next to a line feed belong to the same line end, so "\r\r\n" and "\n\r"
    // each end one line, while two line feeds leave an empty line between them. Character 0x1A
    // ends the text. Its literal is split because the "a" and "f" of "after" would otherwise be
    // read as further hex digits of the escape.
    const Case cases[] = {
        {"a\r\r\nb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"last without end", {"last without end"}},
        {"x\n\n", {"x", ""}},
        {"stop\x1a"
         "after",
         {"stop"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

// SkipLines continues from the current place, so it can be mixed with ReadLine. It returns false
// once no line is left to skip.
TEST(AsciiFileLines, SkipLinesStopsAtTheEnd) {
    AsciiFile file;
    OpenOn(file, "eins\nzwei lang\ndrei\n");
    EXPECT_TRUE(file.SkipLines(1));
    NewStr line;
    file.ReadLine(line);
    EXPECT_STREQ(line.Text(), "zwei lang");
    file.ReadLine(line);
    EXPECT_STREQ(line.Text(), "drei");
    EXPECT_FALSE(file.SkipLines(1));
}

// The 300 characters come out as 127 + 127 + 46, with nothing lost at the cuts, and "x" follows as
// a token of its own.
TEST(AsciiFileTokens, LongWordsAreCutInto127CharacterTokens) {
    AsciiFile file;
    const std::string word(300, 'q');
    OpenOn(file, word + " x");
    std::vector<size_t> lengths;
    int32_t terminator = 0;
    // NextToken returns the character that ended the token, or 0 when there is no further token.
    // The last word has no line end behind it and still has to come with a nonzero result.
    while ((terminator = file.NextToken()) != 0) {
        lengths.push_back(std::strlen(file.Token()));
        if (terminator == '\n') break;
    }
    EXPECT_EQ(lengths, (std::vector<size_t>{127, 127, 46, 1}));
}

TEST(AsciiFileTokens, SeparatorsAndTheDecimalComma) {
    AsciiFile file;
    file.SetDecimalChar(',');
    OpenOn(file, " ,;1,5;2,5\n");
    // Nothing but a blank and a lone decimal comma before the first ';': an
    // empty first field, as a line that begins with the separator has.
    EXPECT_EQ(file.NextToken(), ';');
    EXPECT_STREQ(file.Token(), "");
    EXPECT_EQ(file.NextToken(), ';');
    // The decimal comma arrives in the token as a point, so the token can be converted like any
    // other number.
    EXPECT_STREQ(file.Token(), "1.5");
    EXPECT_EQ(file.NextToken(), '\n');
    EXPECT_STREQ(file.Token(), "2.5");
    EXPECT_EQ(file.NextToken(), 0);
}

// The same text gives two values or four: with ',' as decimal character only ';' parts the
// numbers, while by default the comma parts them too.
TEST(AsciiFileValues, DecimalCharacterDecidesHowCommasRead) {
    int32_t code = -1;
    AsciiFile comma;
    comma.SetDecimalChar(',');
    OpenOn(comma, "1,5;2,5");
    EXPECT_EQ(LineValues(comma, 10, &code), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(code, 0);

    AsciiFile point;
    OpenOn(point, "1,5;2,5");
    EXPECT_EQ(LineValues(point, 10, &code), (std::vector<double>{1, 5, 2, 5}));
    EXPECT_EQ(code, 0);
}

// Reaching the maximum doesn't drop what is left: the next call goes on in the same line with 3
// and returns code 0.
TEST(AsciiFileValues, MaxLeavesTheRestOfTheLine) {
    AsciiFile file;
    OpenOn(file, "1 2 3\n4\n");
    int32_t code = -1;
    EXPECT_EQ(LineValues(file, 2, &code), (std::vector<double>{1, 2}));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(LineValues(file, 2, &code), (std::vector<double>{3}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(LineValues(file, 2, &code), (std::vector<double>{4}));
    EXPECT_EQ(code, 0);
    // At the end of the text the result is no values with code 0, the same code as for a finished
    // line, so a reading loop has to ask AtEnd as well.
    EXPECT_EQ(LineValues(file, 2, &code), (std::vector<double>{}));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(file.AtEnd());
}

TEST(AsciiFileValues, DatesAndTimes) {
    const double may12 = DateToDayNumber(2020, 5, 12);
    int32_t code = -1;
    {
        AsciiFile file;
        OpenOn(file, "12.05.2020 13:30\n");
        // A time behind a date is added to it as a fraction of the day: 13:30 is 13.5 / 24 =
        // 0.5625, and both words together make one value.
        EXPECT_EQ(LineValues(file, 2, &code), (std::vector<double>{may12 + 0.5625}));
        EXPECT_EQ(code, 0);
    }
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // A two-digit year falls into the current century, so the expected value is taken from the
        // local clock. tm_year counts from 1900, and the integer division drops the last two
        // digits: 2045 would give 2000.
        const int32_t century = (local.tm_year + 1900) / 100 * 100;
        AsciiFile file;
        OpenOn(file, "12.05.20");
        EXPECT_EQ(LineValues(file, 2, &code),
                  (std::vector<double>{DateToDayNumber(century + 20, 5, 12)}));
    }
    {
        AsciiFile file;
        // The 7 stands between date and time, so they aren't joined: 06:00 becomes a value of its
        // own, 6 / 24 = 0.25.
        OpenOn(file, "12.05.2020 7 06:00");
        EXPECT_EQ(LineValues(file, 5, &code), (std::vector<double>{may12, 7, 0.25}));
    }
    {
        // A date that fills the last place gives its neighbour back to the file.
        AsciiFile file;
        OpenOn(file, "12.05.2020 13.05.2020\n1");
        EXPECT_EQ(LineValues(file, 1, &code), (std::vector<double>{may12}));
        EXPECT_EQ(code, 1);
        // To find a possible time, the reader has to look at the word behind the first date. Here
        // that word is another date, which must still be there for this call.
        EXPECT_EQ(LineValues(file, 1, &code), (std::vector<double>{may12 + 1}));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(LineValues(file, 1, &code), (std::vector<double>{1}));
    }
}

// Without a missing-value text, unknown words are skipped. With one set, matching words give the
// replacement value and any other word stops the line.
TEST(AsciiFileValues, MissingValueText) {
    int32_t code = -1;
    {
        AsciiFile file;
        OpenOn(file, "1 abc 2");
        EXPECT_EQ(LineValues(file, 10, &code), (std::vector<double>{1, 2}));
        EXPECT_EQ(code, 0);
    }
    {
        AsciiFile file;
        // The text is compared without regard to case, so "#nv" matches as well.
        file.SetMissingValue("#NV", NaNValue);
        OpenOn(file, "1 #nv 2\n1 abc 2\nnext");
        std::vector<double> v = LineValues(file, 10, &code);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], 1);
        EXPECT_TRUE(IsDefaultMissing(v[1]));
        EXPECT_EQ(v[2], 2);
        EXPECT_EQ(LineValues(file, 10, &code), (std::vector<double>{1}));
        // The stop at "abc" gives 3 with another value still behind it in the line; in the next
        // block the stopping word is the last one and the code is 2. The word itself stays
        // readable in Token.
        EXPECT_EQ(code, 3);
        EXPECT_STREQ(file.Token(), "abc");
    }
    {
        AsciiFile file;
        // A trailing '*' matches any continuation, including none: "NA", "n/a" and "N" all give
        // -1, but "x" doesn't begin with N and stops the line.
        file.SetMissingValue("N*", -1);
        OpenOn(file, "NA n/a N x");
        EXPECT_EQ(LineValues(file, 10, &code), (std::vector<double>{-1, -1, -1}));
        EXPECT_EQ(code, 2);
    }
    {
        AsciiFile file;
        // A lone '*' matches any word, so no word stops this line.
        file.SetMissingValue("*", -7);
        OpenOn(file, "a 1 b");
        EXPECT_EQ(LineValues(file, 10, &code), (std::vector<double>{-7, 1, -7}));
    }
}

// The word "x" ends the row after three values because a missing-value text is set. The block
// still has room for ten, and places 3 to 9 hold the missing value although the view ends before
// them.
TEST(AsciiFileRows, FillLeavesTheDefaultBehindTheView) {
    AsciiFile file;
    file.SetMissingValue("#NV", NaNValue);
    OpenOn(file, "1 2 3 x 5\n9\n");
    Arry row;
    const char* error = nullptr;
    const uint32_t result = file.ReadValueRow(row, 10, kRowFill | kRowLimitN, &error);
    EXPECT_TRUE(result & kRowLineDone);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(View(row), (std::vector<double>{1, 2, 3}));
    // This has to be an ASSERT: the loop below reads the block directly, beyond the view, up to
    // place 9.
    ASSERT_EQ(row.BufferCount(), 10);
    const double* block = reinterpret_cast<const double*>(row.Data());
    for (int32_t i = 3; i < 10; ++i)
        EXPECT_TRUE(IsDefaultMissing(block[i])) << i;
    // The rest of the line was skipped.
    file.ReadValueRow(row, 10, 0, &error);
    EXPECT_EQ(View(row), (std::vector<double>{9}));
}

// The counterpart of the test before: with no missing-value text set, "x" doesn't end the row and
// the 5 behind it is read too.
TEST(AsciiFileRows, WithoutMissingTextWordsAreSkipped) {
    AsciiFile file;
    OpenOn(file, "1 2 3 x 5");
    Arry row;
    const char* error = nullptr;
    file.ReadValueRow(row, 10, kRowFill | kRowLimitN, &error);
    EXPECT_EQ(View(row), (std::vector<double>{1, 2, 3, 5}));
}

// The bits tell what happened and the error text tells what to show. The quiet flags suppress only
// the text: with kRowQuietLimit the result still holds kRowLimitHit. An empty row is reported
// without any flag being asked for, a short one here with kRowReportShort.
TEST(AsciiFileRows, ResultBitsAndTexts) {
    struct Case {
        const char* text;
        int32_t n;
        uint32_t flags;
        uint32_t bits;
        const char* error;
        size_t count;
    };
    const Case cases[] = {
        {"1 2 3 4", 2, kRowLimitN, kRowLimitHit | kRowLineDone, "Zu viele Datenwerte gefunden", 2},
        {"1 2 3 4", 2, kRowLimitN | kRowQuietLimit, kRowLimitHit | kRowLineDone, nullptr, 2},
        {"1 x 3", 3, kRowReportShort, kRowCutShort | kRowLineDone, "Zu wenige Datenwerte gefunden",
         1},
        {"1 x 3", 3, kRowReportShort | kRowQuietShort, kRowCutShort | kRowLineDone, nullptr, 1},
        {"", 3, 0, kRowNothingRead | kRowLineDone, "Keine Daten gefunden", 0},
        {"", 3, kRowQuietEmpty, kRowNothingRead | kRowLineDone, nullptr, 0},
    };
    for (const Case& c : cases) {
        AsciiFile file;
        // A missing-value text has to be set for the "1 x 3" cases; without it "x" would be
        // skipped and the row would hold two values instead of one.
        file.SetMissingValue("#NV", 0);
        OpenOn(file, c.text);
        Arry row;
        // Starts as a text that isn't expected anywhere, so a call that left the pointer alone
        // would fail the comparison with null too.
        const char* error = "unset";
        EXPECT_EQ(file.ReadValueRow(row, c.n, c.flags, &error), c.bits) << c.text;
        if (c.error)
            EXPECT_STREQ(error, c.error) << c.text;
        else
            EXPECT_EQ(error, nullptr) << c.text;
        EXPECT_EQ(View(row).size(), c.count) << c.text;
    }
}

// An empty line leaves the old values and the view untouched. The next line overwrites the block
// in place: the view shrinks to two values while the block keeps its four places.
TEST(AsciiFileRows, ReuseKeepsAnArrayWhenNothingIsRead) {
    Arry row;
    row.Construct1D(kArryDouble, 4);
    row.Ramp(1, 4);
    AsciiFile file;
    OpenOn(file, "\n7 8\n");
    const char* error = nullptr;
    file.ReadValueRow(row, 4, kRowReuse | kRowQuietEmpty, &error);
    EXPECT_EQ(View(row), (std::vector<double>{1, 2, 3, 4}));
    file.ReadValueRow(row, 4, kRowReuse, &error);
    EXPECT_EQ(View(row), (std::vector<double>{7, 8}));
    EXPECT_EQ(row.BufferCount(), 4);
}

// Both arrays start on one block. Reusing it for the 9 would change `original` as well, so the row
// has to get a block of its own first.
TEST(AsciiFileRows, ReuseNeverWritesIntoASharedBlock) {
    Arry original;
    original.Construct1D(kArryDouble, 3);
    original.Ramp(1, 3);
    Arry row;
    row.CopyConstruct(original, kArryDouble, kArryShare);
    AsciiFile file;
    OpenOn(file, "9");
    const char* error = nullptr;
    file.ReadValueRow(row, 3, kRowReuse, &error);
    EXPECT_EQ(View(row), (std::vector<double>{9}));
    EXPECT_EQ(View(original), (std::vector<double>{1, 2, 3}));
}

// The capacity goes from 1000 to 2000 to 4000, the first step that holds 2500 values. The count of
// 0 passed here sets no limit on the row.
TEST(AsciiFileRows, LongRowsGrowByDoubling) {
    std::string text;
    for (int i = 0; i < 2500; ++i)
        text += std::to_string(i) + " ";
    AsciiFile file;
    OpenOn(file, text);
    Arry row;
    const char* error = nullptr;
    file.ReadValueRow(row, 0, 0, &error);
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(row.Length(), 2500);
    EXPECT_EQ(row.BufferCount(), 4000);
    EXPECT_EQ(row.Value1D(2499), 2499);
}

// One line is skipped by request, then the line of words and the empty line are passed over before
// the first row of numbers. The line "3 30" has no column 2 and ends the table, so the complete
// line behind it isn't read and two rows result.
TEST(AsciiFileColumns, TableOfChosenColumns) {
    AsciiFile file;
    OpenOn(file, "Kopfzeile\nx y z\n\n1 10 100 1000\n2 20 200\n3 30\n4 40 400\n");
    Arry arrays[2];
    // Columns count from 0 and may be given in any order; each array receives the column at its
    // own index, so the first one gets 100 and 200.
    const int32_t columns[2] = {2, 0};
    const char* error = nullptr;
    const int32_t rows = file.ReadColumns(1, 2, arrays, columns, &error);
    ASSERT_EQ(rows, 2);
    EXPECT_EQ(arrays[0].BufferCount(), 1000);
    EXPECT_EQ(arrays[0].Value1D(0), 100);
    EXPECT_EQ(arrays[0].Value1D(1), 200);
    EXPECT_EQ(arrays[1].Value1D(0), 1);
    EXPECT_EQ(arrays[1].Value1D(1), 2);
}

// The 1500 rows don't fit into the first 1000 places, so both arrays have to grow, and by the same
// step. Row 3 was stored before the growth and row 1499 after it; checking both shows that the old
// values were carried over.
TEST(AsciiFileColumns, GrowsPastTheFirstThousandRows) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += std::to_string(i) + ";" + std::to_string(2 * i) + "\r\n";
    AsciiFile file;
    OpenOn(file, text);
    Arry arrays[2];
    const int32_t columns[2] = {0, 1};
    const char* error = nullptr;
    ASSERT_EQ(file.ReadColumns(0, 2, arrays, columns, &error), 1500);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(arrays[0].BufferCount(), 2000);
    EXPECT_EQ(arrays[1].BufferCount(), 2000);
    EXPECT_EQ(arrays[0].Value1D(1499), 1499);
    EXPECT_EQ(arrays[1].Value1D(1499), 2998);
    EXPECT_EQ(arrays[1].Value1D(3), 6);
}

TEST(AsciiFileChosenRows, ReadInAscendingLineOrder) {
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += std::to_string(i) + " " + std::to_string(i * 10) + " 1\n";
    AsciiFile file;
    OpenOn(file, text);
    Arry arrays[3];
    const int32_t lines[3] = {5, 2, 9};
    const char* error = nullptr;
    EXPECT_EQ(file.ReadRows(3, arrays, lines, &error), 3);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(View(arrays[0]), (std::vector<double>{5, 50, 1}));
    EXPECT_EQ(View(arrays[1]), (std::vector<double>{2, 20, 1}));
    EXPECT_EQ(View(arrays[2]), (std::vector<double>{9, 90, 1}));

    AsciiFile again;
    OpenOn(again, text);
    // A line asked for twice is refused with a result of 0 and an error text.
    const int32_t twice[2] = {3, 3};
    EXPECT_EQ(again.ReadRows(2, arrays, twice, &error), 0);
    EXPECT_STREQ(error, "Ungültige Zeilenangaben!");
}

// Values are gathered across line ends until the empty line, so the 4 behind it isn't read. The
// line count is 3 although the values stand on two lines.
TEST(AsciiFileAllValues, ReadsUntilThePlaceWithoutANumber) {
    AsciiFile file;
    OpenOn(file, "1 2\n3\n\n4\n");
    Arry array;
    int32_t lines = 0;
    EXPECT_EQ(file.ReadAllValues(array, lines), nullptr);
    EXPECT_EQ(View(array), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(lines, 3);

    AsciiFile empty;
    OpenOn(empty, "Text");
    lines = 0;
    EXPECT_STREQ(empty.ReadAllValues(array, lines), "Keine Daten gefunden");
    // The array still held the three values from above; a reading that finds nothing has to leave
    // it without data.
    EXPECT_EQ(array.Data(), nullptr);
}

TEST(AsciiFileGrowth, CapacitiesAndTheLimit) {
    Arry array;
    // Asking for 0 gives the smallest capacity, 1000, and the view covers the whole new block.
    EXPECT_EQ(ArryGrowTo(array, 0), 1000);
    EXPECT_EQ(array.Length(), 1000);
    // Marks the last place of the old block, so that the check after growing to 2000 fails if the
    // copy stops short.
    reinterpret_cast<double*>(array.Data())[999] = 42;
    EXPECT_EQ(ArryGrowTo(array, 2000), 2000);
    EXPECT_EQ(array.Value1D(999), 42);
    EXPECT_EQ(ArryGrowKeep(array, 1500, 0), 1500); // already large enough
    EXPECT_EQ(array.BufferCount(), 2000);

    Arry ints;
    ints.Construct1D(kArryInt32, 2);
    ints.Ramp(3, 4);
    // Growing an integer array turns it into doubles, so the elements have to be converted one by
    // one; copying the bytes would not give 3 and 4.
    EXPECT_EQ(ArryGrowKeep(ints, 4, 2), 4);
    EXPECT_EQ(ints.Type(), kArryDouble);
    EXPECT_EQ(ints.Value1D(0), 3);
    EXPECT_EQ(ints.Value1D(1), 4);
    EXPECT_STREQ(TooManyPointsText(),
                 "Zu viele Datenpunkte: Ein Array hat die maximale Größe erreicht!");
}

// The array holds the rows (0, 1), (2, 3) and (4, 5). Cutting dimension 0 to 2 drops the last row,
// and the integers become doubles.
TEST(AsciiFileGrowth, ResizeDimKeepsTheLeadingPart) {
    Arry array;
    const int32_t sizes[2] = {3, 2};
    array.ConstructN(kArryInt32, 2, sizes);
    array.Ramp(0, 5);
    ArryResizeDim(array, 0, 2);
    ASSERT_EQ(array.NumDims(), 2);
    EXPECT_EQ(array.DimSize(0), 2);
    EXPECT_EQ(array.DimSize(1), 2);
    EXPECT_EQ(array.Type(), kArryDouble);
    EXPECT_EQ(array.Array2DElement(0, 0), 0);
    // Elements run with the last dimension fastest: (i, j) held 2 i + j.
    EXPECT_EQ(array.Array2DElement(1, 0), 2);
    EXPECT_EQ(array.Array2DElement(0, 1), 1);
    EXPECT_EQ(array.Array2DElement(1, 1), 3);
}

// GoogleTest builds a new fixture object for each test, so every test works with a TempFolder of
// its own.
class AsciiFileOnDisk : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(AsciiFileOnDisk, ValuesAcrossBufferBoundariesAndSeeks) {
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += std::to_string(i) + "\r\n";
    const std::string name = folder.File("werte.txt");
    WriteWholeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    AsciiFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    Arry array;
    int32_t lines = 0;
    EXPECT_EQ(file.ReadAllValues(array, lines), nullptr);
    ASSERT_EQ(array.Length(), 600);
    for (int32_t i = 0; i < 600; ++i)
        ASSERT_EQ(array.Value1D(i), i);

    // Back to a place outside the buffer, then small moves inside it.
    EXPECT_EQ(file.Seek(6), 6);
    NewStr line;
    file.ReadLine(line);
    EXPECT_STREQ(line.Text(), "2");
    const int64_t here = file.Tell();
    // Tell stands behind the line end after ReadLine, so three bytes back is again the start of
    // "2". Both seek calls return the new position counted from the start.
    EXPECT_EQ(file.SeekRel(-3), here - 3);
    file.ReadLine(line);
    EXPECT_STREQ(line.Text(), "2");
    EXPECT_EQ(file.Seek(int64_t(text.find("599"))), int64_t(text.find("599")));
    file.ReadLine(line);
    EXPECT_STREQ(line.Text(), "599");
}

// A sheet parted by tabs whose lines are longer than the buffer and hold a
// text field longer than a token: every line is looked at to its end and read
// back from its start, and the long field stays in its own column.
TEST_F(AsciiFileOnDisk, TabPartedLinesLongerThanTheBufferKeepTheirColumns) {
    // The text field holds this filler twice, which makes one and a half buffers. The comma and
    // blank between the two halves would part words in other texts; here only the tabs may part
    // columns.
    const std::string note(AsciiFile::kBufferSize * 3 / 4, 'x');
    std::string text = "Zeit\tNotiz\tKraft\tRest\r\n";
    for (int i = 0; i < 40; ++i) {
        text += std::to_string(i) + ",5\t" + note + ", " + note + "\t";
        // Every third line leaves this field empty. The empty field has to keep its place and read
        // as NaN, or the last column would move up into it.
        if (i % 3 != 0) text += std::to_string(2 * i);
        text += "\t" + std::to_string(3 * i) + "\r\n";
    }
    const std::string name = folder.File("tabulator.txt");
    WriteWholeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    AsciiFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    file.SetDecimalChar(',');
    ASSERT_TRUE(file.SkipHeaderLines(1));
    Arry arrays[3];
    const int32_t columns[3] = {0, 2, 3};
    const char* error = nullptr;
    // The header line has already been skipped above, so no further lines are skipped here. Column
    // 1, the long text, isn't asked for and needs no number.
    ASSERT_EQ(file.ReadColumns(0, 3, arrays, columns, &error), 40);
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(arrays[0].Value1D(i), i + 0.5) << i;
        if (i % 3 == 0)
            EXPECT_TRUE(std::isnan(arrays[1].Value1D(i))) << i;
        else
            EXPECT_EQ(arrays[1].Value1D(i), 2 * i) << i;
        EXPECT_EQ(arrays[2].Value1D(i), 3 * i) << i;
    }
}

// Opening reports failure through the returned text; null means success.
TEST_F(AsciiFileOnDisk, MissingFileGivesTheFileErrorText) {
    AsciiFile file;
    EXPECT_STREQ(file.OpenFile(folder.File("fehlt.txt").c_str(), false),
                 "Pfad/Datei nicht gefunden");
}

TEST_F(AsciiFileOnDisk, WritingWithSeparatorsAndDecimalComma) {
    const std::string name = folder.File("aus.txt");
    AsciiFile file;
    ASSERT_EQ(file.OpenWrite(name.c_str(), 0), nullptr);
    file.SetSeparator(";");
    file.SetDecimalChar(',');
    const double doubles[3] = {1.5e-7, 2.25, -INFINITY};
    const double whole[2] = {-3, 40};
    EXPECT_EQ(file.WriteDoubles(doubles, 3), nullptr);
    // The separator is also written between two calls: this -3 follows the -INF of the call before
    // with a ';', and only EndLine finishes the line.
    EXPECT_EQ(file.WriteDoubles(whole, 2), nullptr);
    EXPECT_EQ(file.EndLine(), nullptr);
    EXPECT_EQ(file.WriteDoubles(whole, 2), nullptr);
    Arry array;
    array.Construct1D(kArryDouble, 2);
    array.Ramp(0.5, 1.5);
    // Goes on in the line that WriteDoubles began, adds the given text without a separator and
    // ends the line itself.
    EXPECT_EQ(file.WriteArrayLine(array, "\tEnde"), nullptr);
    Arry grid;
    const int32_t sizes[2] = {2, 2};
    grid.ConstructN(kArryDouble, 2, sizes);
    // Only one-dimensional arrays can be written as a line. The 2 × 2 array is refused before
    // anything reaches the file, as the comparison of the bytes below shows.
    EXPECT_THROW(file.WriteArrayLine(grid, nullptr), ArryError);
    EXPECT_EQ(file.Close(false), nullptr);
    const std::vector<uint8_t> bytes = ReadWholeFile(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "1,5E-07;2,25;-INF;-3;40\r\n-3;40;0,5;1,5\tEnde\r\n");

    // What was written reads back.
    AsciiFile in;
    ASSERT_EQ(in.OpenFile(name.c_str(), false), nullptr);
    in.SetDecimalChar(',');
    int32_t code = -1;
    // Ten values are allowed, but only the five of the first line come back, and "-INF" is read as
    // a number.
    const std::vector<double> v = LineValues(in, 10, &code);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_DOUBLE_EQ(v[0], 1.5e-7);
    EXPECT_EQ(v[2], -INFINITY);
}

// The extension must match as a whole, so "xlsm" is refused. MatchPrefixNoCase returns the place
// behind the prefix, ready for reading on, or null when the text begins differently.
TEST(AsciiFileNames, ExtensionTests) {
    EXPECT_TRUE(IsSpreadsheetFileName("tab.xlsx"));
    EXPECT_FALSE(IsSpreadsheetFileName("tab.xlsm"));
    const char* text = "PE UV  rest";
    EXPECT_EQ(MatchPrefixNoCase("pe uv", text), text + 5);
    EXPECT_EQ(MatchPrefixNoCase("pe x", text), nullptr);
}

TEST_F(AsciiFileOnDisk, AGivenBackTokenAcrossTheBufferEdgeIsReadAgain) {
    // The second date starts before the buffer's end and ends behind it.
    const std::string text =
        std::string(AsciiFile::kBufferSize - 21, 'y') + "\n12.05.2020 13.05.2020\n";
    const std::string name = folder.File("datum.txt");
    WriteWholeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    AsciiFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    ASSERT_TRUE(file.SkipLines(1));
    int32_t code = -1;
    EXPECT_EQ(LineValues(file, 1, &code), (std::vector<double>{DateToDayNumber(2020, 5, 12)}));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(LineValues(file, 1, &code), (std::vector<double>{DateToDayNumber(2020, 5, 13)}));
    EXPECT_EQ(code, 0);
}

namespace {

// A digit group parted by a narrow no-break space (3 bytes in UTF-8) whose
// bytes stand on both sides of the buffer's end, in every way they can, and
// lines that run over it: every value reads whole.
TEST_F(AsciiFileOnDisk, GroupMarksAndLinesAcrossTheBufferEdgeReadWhole) {
    const std::string mark = "\xE2\x80\xAF";
    for (uint32_t shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        // The first data line's mark starts `shift` bytes before the buffer's end.
        const std::string row = "1\t1" + mark + "234.5\n";
        const size_t markAt = 3; // in the row
        // Filler and line end take kBufferSize - 3 - shift bytes and three more precede the mark,
        // so it starts at kBufferSize - shift. Shift 0 puts it wholly behind the edge, 1 and 2
        // split it, and 3 puts it wholly in front.
        std::string text = std::string(AsciiFile::kBufferSize - 1 - markAt - shift, 'y') + "\n";
        for (int i = 0; i < 3000; ++i)
            text += i == 0 ? row : std::to_string(i + 1) + "\t-12" + mark + "345.25\n";
        const std::string name = folder.File("gruppen.txt");
        WriteWholeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
        AsciiFile file;
        ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
        ASSERT_TRUE(file.SkipHeaderLines(1));
        Arry arrays[2];
        const int32_t columns[2] = {0, 1};
        const char* error = nullptr;
        // The 3000 lines go on over later buffer edges too, and they make the arrays grow beyond
        // their first 1000 rows.
        ASSERT_EQ(file.ReadColumns(0, 2, arrays, columns, &error), 3000) << (error ? error : "");
        EXPECT_EQ(arrays[1].Value1D(0), 1234.5);
        for (int32_t i = 1; i < 3000; ++i) {
            ASSERT_EQ(arrays[0].Value1D(i), i + 1);
            ASSERT_EQ(arrays[1].Value1D(i), -12345.25) << i;
        }
        // Line by line, as the format's detection reads the head: the mark
        // is taken whole though the buffer ends inside it.
        AsciiFile lines;
        ASSERT_EQ(lines.OpenFile(name.c_str(), false), nullptr);
        ASSERT_TRUE(lines.SkipLines(1));
        NewStr line;
        lines.ReadLine(line);
        // ReadLine hands the three-byte mark on as a single apostrophe.
        EXPECT_STREQ(line.Text(), "1\t1'234.5");
    }
}

// What spreadsheets save as Unicode text: UTF-16 in either byte order behind
// its byte-order mark, read from a file and from memory as program text.
TEST_F(AsciiFileOnDisk, Utf16WithByteOrderMarkReadsAsText) {
    const std::u16string text = u"Nr;Wert\r\n1;1\u00A0234,5\r\n2;-3,25\r\n";
    for (const bool big : {false, true}) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        // Each unit is split into two bytes in the order under test. Most of them contain a zero
        // byte, so the data may only be handled by its length, not as terminated text.
        for (const char16_t c : text) {
            const char hi = static_cast<char>(c >> 8);
            const char lo = static_cast<char>(c & 0xFF);
            bytes += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        const std::string name = folder.File("unicode.txt");
        WriteWholeFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(big ? "big" : "little") + (fromFile ? " file" : " memory"));
            AsciiFile file;
            if (fromFile)
                ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
            else
                OpenOn(file, bytes);
            file.SetDecimalChar(',');
            NewStr line;
            file.ReadLine(line);
            EXPECT_STREQ(line.Text(), "Nr;Wert");
            int32_t code = -1;
            EXPECT_EQ(LineValues(file, 2, &code), (std::vector<double>{1, 1234.5}));
            EXPECT_EQ(LineValues(file, 2, &code), (std::vector<double>{2, -3.25}));
            // Back to the start: the text is read again from its first line.
            EXPECT_EQ(file.Seek(0), 0);
            file.ReadLine(line);
            EXPECT_STREQ(line.Text(), "Nr;Wert");
        }
    }
}

} // namespace
