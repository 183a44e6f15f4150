// Tests of TextLineReader: lines of files and memory texts, long lines, data
// lines, keywords, trimming and the decimal-character evidence of numbers.
#include "datafiles/ascii_file.h"

#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The loop reads before it checks the count, so at 20 lines one more line is consumed and dropped.
// The cap ends the test if a reader never reports its end.
std::vector<std::string> AllLines(TextLineReader& reader) {
    std::vector<std::string> lines;
    while (reader.ReadLine() && lines.size() < 20)
        lines.push_back(reader.Line());
    return lines;
}

// The decimal character that one number at the start of the line shows.
int32_t Evidence(const char* line, int32_t separator, bool* isNumber = nullptr) {
    TextLineReader reader(line);
    EXPECT_TRUE(reader.ReadLine());
    double value = 0;
    const bool number = reader.ReadNumber(&value, separator);
    if (isNumber) *isNumber = number;
    // ReadNumber must leave the position at the line's start, for a number as for a word.
    EXPECT_EQ(reader.Position(), 0);
    return reader.DecimalFound();
}

} // namespace

TEST(TextLineReader, MemoryLinesFollowTheLineEndRules) {
    // "\r\r\n" and "\n\r" each count as one line end, while "\n\n" encloses an empty line. The
    // final "\n" opens no further line.
    TextLineReader reader("a\r\r\nb\n\nc\n\rd\n");
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"a", "b", "", "c", "d"}));
    // Numbers count from 0, so the fifth line is 4, and the failed read at the end does not raise
    // it.
    EXPECT_EQ(reader.LineNumber(), 4);
    reader.Rewind();
    EXPECT_EQ(reader.LineNumber(), -1);
    EXPECT_TRUE(reader.ReadLine());
    EXPECT_STREQ(reader.Line(), "a");
}

TEST(TextLineReader, FileLinesAndTheLastLine) {
    TempFolder folder;
    const std::string name = folder.File("t.txt");
    // The last line has no line end and must still be delivered.
    const std::string text = "eins\r\nzwei\r\n\r\ndrei";
    WriteWholeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    AsciiFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    TextLineReader reader(&file);
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"eins", "zwei", "", "drei"}));
    reader.Rewind();
    EXPECT_TRUE(reader.NextDataLine());
    EXPECT_STREQ(reader.Line(), "eins");
    EXPECT_EQ(reader.LineNumber(), 0);
}

TEST(TextLineReader, OverlongLinesAreCut) {
    const std::string text = std::string(12000, 'x') + "\nk";
    TextLineReader reader(text.c_str());
    const std::vector<std::string> lines = AllLines(reader);
    ASSERT_EQ(lines.size(), 3u);
    // The two pieces must add up to 12000, so the cut neither loses nor repeats a character.
    EXPECT_EQ(lines[0].size() + lines[1].size(), 12000u);
    EXPECT_GT(lines[0].size(), 10000u);
    EXPECT_EQ(lines[2], "k");
}

TEST(TextLineReader, DataLinesPositionsAndTrimming) {
    TextLineReader reader("   \n\t  \n  x, 1;;\n");
    EXPECT_TRUE(reader.NextDataLine());
    EXPECT_EQ(reader.LineNumber(), 2);
    EXPECT_EQ(reader.Position(), 2);
    EXPECT_EQ(reader.NextChar(), 'x');
    // NextChar has already passed the 'x', so the skip runs over the comma and the blank to '1'.
    EXPECT_EQ(reader.SkipSeparators(), '1');
    EXPECT_EQ(reader.TrimSeparators(0), ';');
    EXPECT_STREQ(reader.Line(), "  x, 1");
    // With no separator left to cut, the argument itself comes back.
    EXPECT_EQ(reader.TrimSeparators('t'), 't');
    EXPECT_FALSE(reader.NextDataLine());
}

TEST(TextLineReader, KeywordsEndAtWordBoundaries) {
    static const KeywordEntry table[] = {{1, "X"}, {2, "Xwert"}, {3, "zeile:"}, {0, nullptr}};
    TextLineReader reader("xwert 5\nZEILE:7\nxy");
    ASSERT_TRUE(reader.ReadLine());
    // FindKeyword accepts "X" as a mere beginning of "xwert", whereas MatchKeyword needs the whole
    // word and passes on to entry 2. Both ignore case.
    EXPECT_EQ(reader.FindKeyword(table), 1);
    EXPECT_EQ(reader.MatchKeyword(table), 2);
    EXPECT_EQ(reader.Position(), 5);
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.MatchKeyword(table), 3);
    EXPECT_EQ(reader.NextChar(), '7');
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.MatchKeyword(table), -1);
    EXPECT_EQ(reader.Position(), 0);
}

TEST(TextLineReader, DecimalEvidence) {
    struct Case {
        const char* line;
        int32_t separator;
        int32_t decimal;
    };
    // A mark may stand beyond the first number, as in "12 3,5". In "1,5,7" the second comma makes
    // commas separators, which leaves the point as decimal character; 0 means the line shows
    // nothing.
    const Case cases[] = {
        {"1.5 2.5", 0, '.'}, {"1,5 2,5", 0, ','}, {"1,5;2,5", 0, ','},     {"1, 2, 3", 0, 0},
        {"1, 2; 3", 0, ','}, {"1,5,7", 0, '.'},   {"12 3,5", 0, ','},      {"12 3.5", 0, '.'},
        {"12 13", 0, 0},     {"1,5", ',', '.'},   {"1.234.567,5", 0, ','}, {"-,5", 0, ','},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evidence(c.line, c.separator), c.decimal) << c.line;
}

TEST(TextLineReader, WordsAndUnitsAreNoNumbers) {
    bool number = true;
    // The word at the start also hides the later 3.5, which "12 3.5" would have counted as
    // evidence.
    EXPECT_EQ(Evidence("1/cm 3.5", 0, &number), 0);
    EXPECT_FALSE(number);
    EXPECT_EQ(Evidence("2nd 3.5", 0, &number), 0);
    EXPECT_FALSE(number);
    EXPECT_EQ(Evidence("x_1", 0, &number), 0);
    EXPECT_FALSE(number);
    // A plain number without evidence shows that a result of 0 does not by itself mean a word.
    Evidence("12 13", 0, &number);
    EXPECT_TRUE(number);
}
