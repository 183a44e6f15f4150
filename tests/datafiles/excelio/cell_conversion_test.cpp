// Cell values to numbers and back, with the date and invalid-value questions.
#include "datafiles/excelio/cell_conversion.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Answers the questions from a script and counts them.
class ScriptedQuestions : public CellQuestions {
public:
    // A negative setCheck leaves the check box state as the caller passed it in, like a user who
    // does not touch the box.
    int32_t AskDateMode(int16_t* checkState) override {
        ++dateAsked;
        if (setCheck >= 0) *checkState = int16_t(setCheck);
        return dateButton;
    }
    // On cancel the value is left alone, so the caller must go by the result and not by the
    // number.
    bool AskReplacement(double* value) override {
        ++replacementAsked;
        if (!confirm) return false;
        *value = replacement;
        return true;
    }
    // 1 to 3 are the dialog's buttons and become the import mode; 0 stands for a dialog closed
    // without a choice.
    int32_t dateButton = 1;
    int32_t setCheck = -1;
    bool confirm = true;
    double replacement = 0.0;
    int dateAsked = 0;
    int replacementAsked = 0;
};

// Each test starts from the program's initial state and restores it.
class CellConversionTest : public ::testing::Test {
protected:
    // The conversion state is shared by the whole program, so it is saved before it is
    // overwritten. The starting modes ask nothing: dates use mode 1 and invalid cells become NaN.
    void SetUp() override {
        saved_ = CellConversion();
        CellConversion() = CellConversionState{1, 1, kNaN, 0, 1, &questions};
    }
    // Also removes the pointer to questions from the shared state before the fixture, which owns
    // that object, is destroyed.
    void TearDown() override { CellConversion() = saved_; }

    ScriptedQuestions questions;

private:
    CellConversionState saved_;
};

struct NumberCase {
    const char* name;
    CellValue cell;
    bool ok;
    double expected; // NaN: the replacement (NaN)
};

TEST_F(CellConversionTest, CellsGiveTheirNumbers) {
    // Currency cells hold ten-thousandths, so 12345 gives 1.2345. In text a single comma is the
    // decimal mark; where comma and point both occur, the later one is. Repeated commas are
    // accepted as group marks when three digits follow each, so "1,500,000" is a number and
    // "1,50,0" is not. An invalid cell still returns true, because the replacement counts as its
    // number.
    const NumberCase cases[] = {
        {"int16", CellValue::Int(CellKind::Int16, -7), true, -7},
        {"bool true is -1", CellValue::Int(CellKind::Bool, -1), true, -1},
        {"int32", CellValue::Int(CellKind::Int32, 100000), true, 100000},
        {"byte", CellValue::Int(CellKind::UInt8, 255), true, 255},
        {"currency", CellValue::Int(CellKind::Currency, 12345), true, 1.2345},
        {"double", CellValue::Number(2.5), true, 2.5},
        {"text with point", CellValue::Text("2.25"), true, 2.25},
        {"decimal comma", CellValue::Text("1,5"), true, 1.5},
        {"blanks around", CellValue::Text("  -3,75  "), true, -3.75},
        // Numbers written with digit groups, as a German or an English sheet
        // formats them into text cells: the number written.
        {"groups of a German sheet", CellValue::Text("1.234,5"), true, 1234.5},
        {"negative German groups", CellValue::Text("-12.345,25"), true, -12345.25},
        {"groups of an English sheet", CellValue::Text("1,234.5"), true, 1234.5},
        {"two comma groups", CellValue::Text("1,500,000"), true, 1500000},
        {"commas that part no groups", CellValue::Text("1,50,0"), true, kNaN},
        {"NAN text", CellValue::Text("NAN"), true, kNaN},
        {"INF text", CellValue::Text("+INF"), true, kNaN},
        {"word", CellValue::Text("Probe"), true, kNaN},
        {"empty", CellValue{}, true, kNaN},
        {"null", CellValue::Nul(), true, kNaN},
        {"error", CellValue::Int(CellKind::Error, 7), true, kNaN},
    };
    for (const NumberCase& c : cases) {
        // None of the cases expects this start value, so a conversion that leaves x unwritten is
        // noticed.
        double x = 12345.0;
        EXPECT_EQ(CellToNumber(c.cell, &x), c.ok) << c.name;
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(x)) << c.name << " gave " << x;
        } else {
            EXPECT_DOUBLE_EQ(x, c.expected) << c.name;
        }
    }
    // The invalid cells above were replaced without a question, since the replacement was already
    // settled.
    EXPECT_EQ(questions.replacementAsked, 0);
}

struct DateCase {
    const char* name;
    int32_t mode;
    double days;
    double expected;
};

TEST_F(CellConversionTest, DatesByMode) {
    // Sheets based on 1900 count a 29 February 1900 that never existed as day 60. Mode 1 therefore
    // takes one day off from 60 on, so 59 and 60 both give 59. Mode 2 takes one day off below that
    // as well, 59 giving 58, and mode 3 changes nothing. The time of day, the fraction, survives
    // in each mode.
    const DateCase cases[] = {
        {"1900 late", 1, 45000.75, 44999.75},
        {"1900 before the false leap day", 1, 59, 59},
        {"1900 at 60", 1, 60, 59},
        {"1904", 2, 59, 58},
        {"no conversion", 3, 45000.75, 45000.75},
    };
    for (const DateCase& c : cases) {
        CellConversion().dateImportMode = c.mode;
        double x = 0;
        ASSERT_TRUE(CellToNumber(CellValue::Date(c.days), &x)) << c.name;
        EXPECT_DOUBLE_EQ(x, c.expected) << c.name;
    }
    EXPECT_EQ(questions.dateAsked, 0);
}

TEST_F(CellConversionTest, DateQuestionWithCheckBoxIsAskedOnce) {
    // A negative mode means that the next date cell asks.
    CellConversion().dateImportMode = -1;
    questions.dateButton = 2;
    double x = 0;
    ASSERT_TRUE(CellToNumber(CellValue::Date(100), &x));
    ASSERT_TRUE(CellToNumber(CellValue::Date(200), &x));
    // The second date uses the stored answer: mode 2 turns 200 into 199 without a question.
    EXPECT_EQ(x, 199);
    EXPECT_EQ(questions.dateAsked, 1);
    EXPECT_EQ(CellConversion().dateImportMode, 2);
}

TEST_F(CellConversionTest, DateQuestionWithoutCheckBoxComesAgain) {
    CellConversion().dateImportMode = -1;
    questions.dateButton = 3;
    questions.setCheck = 0;
    double x = 0;
    ASSERT_TRUE(CellToNumber(CellValue::Date(100), &x));
    EXPECT_EQ(x, 100);
    // With the box cleared the answer is stored negated. It serves this cell, and the sign makes
    // the next date ask again.
    EXPECT_EQ(CellConversion().dateImportMode, -3);
    ASSERT_TRUE(CellToNumber(CellValue::Date(100), &x));
    EXPECT_EQ(questions.dateAsked, 2);
    EXPECT_EQ(CellConversion().dateCheckState, 0);
}

TEST_F(CellConversionTest, ClosedDateQuestionMeansNoConversionForTheRest) {
    CellConversion().dateImportMode = -1;
    questions.dateButton = 0;
    questions.setCheck = 0;
    double x = 0;
    ASSERT_TRUE(CellToNumber(CellValue::Date(45000.75), &x));
    EXPECT_EQ(x, 45000.75);
    ASSERT_TRUE(CellToNumber(CellValue::Date(45000.75), &x));
    // Closing the dialog stores a positive 3 even though the box is cleared. Otherwise a user who
    // closes it would meet the same question at each further date.
    EXPECT_EQ(questions.dateAsked, 1);
    EXPECT_EQ(CellConversion().dateImportMode, 3);
}

TEST_F(CellConversionTest, ReplacementAskedOnceThenKept) {
    CellConversion().invalidValueMode = 0;
    questions.replacement = -99;
    double x = 0;
    ASSERT_TRUE(CellToNumber(CellValue::Text("x"), &x));
    EXPECT_EQ(x, -99);
    // An empty cell is invalid in another way than the text before it, yet shares the same stored
    // replacement.
    ASSERT_TRUE(CellToNumber(CellValue{}, &x));
    EXPECT_EQ(x, -99);
    EXPECT_EQ(questions.replacementAsked, 1);
    EXPECT_EQ(CellConversion().invalidValueMode, 1);
    EXPECT_EQ(CellConversion().invalidValueReplacement, -99);
}

TEST_F(CellConversionTest, CancelledReplacementGivesNoNumberAndAsksAgain) {
    CellConversion().invalidValueMode = 0;
    questions.confirm = false;
    double x = 0;
    // A cancel leaves the mode at 0, so nothing is remembered and the next invalid cell asks
    // again. The false result is the one sign that no number was given.
    EXPECT_FALSE(CellToNumber(CellValue::Text("x"), &x));
    EXPECT_FALSE(CellToNumber(CellValue::Text("x"), &x));
    EXPECT_EQ(questions.replacementAsked, 2);
    EXPECT_EQ(CellConversion().invalidValueMode, 0);
}

TEST_F(CellConversionTest, NumbersBecomeCells) {
    const double inf = std::numeric_limits<double>::infinity();
    CellValue c;
    // NaN has no cell number and becomes a Null cell. The same cell object is reused below, so
    // each call must also reset the kind.
    CellFromDouble(&c, kNaN);
    EXPECT_EQ(c.kind, CellKind::Null);
    CellFromDouble(&c, inf);
    EXPECT_EQ(c.kind, CellKind::Double);
    // Without an element type infinity is replaced by a large finite number that keeps the sign.
    EXPECT_EQ(c.number, 1e308);
    CellFromDouble(&c, -inf);
    EXPECT_EQ(c.number, -1e308);
    CellFromDouble(&c, 0.1);
    EXPECT_EQ(c.number, 0.1);
    // Asking for Double explicitly passes infinity through unchanged.
    CellFromDouble(&c, inf, CellElementType::Double);
    EXPECT_EQ(c.number, inf);
    CellFromDouble(&c, 0.1, CellElementType::Single);
    // Single rounds to float first, and 0.1f widened back to double differs from 0.1, so the
    // expected value takes the same route.
    EXPECT_EQ(c.number, double(0.1f));
}

} // namespace
