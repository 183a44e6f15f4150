// Conversion of single cell values to and from numbers, with the two questions an
// import may put to the user: how dates are converted and what replaces cells that
// are not numbers. The answers stay for later imports (process-wide state, used on
// the user-interface thread only).
#pragma once

#include "datafiles/excelio/cell_value.h"

#include <cstdint>
#include <string>

// The questions CellToNumber may ask. The import installs an implementation with
// dialogs over its window; without one a date question counts as closed and a
// replacement question as cancelled.
class CellQuestions {
public:
    virtual ~CellQuestions() = default;
    // The date question: returns the button pressed (1 base year 1900, 2 base year
    // 1904, 3 no conversion, 0 closed otherwise); `checkState` is the check box
    // "for all dates of this import", in and out.
    virtual int32_t AskDateMode(int16_t* checkState) = 0;
    // The number question for invalid cells, editing `value`; false when cancelled.
    virtual bool AskReplacement(double* value) = 0;

    // The steps of the import of ranges a person marks in the office's window;
    // without an implementation the import ends as cancelled at its first prompt.
    // Waits while the person marks a range: true for OK, false for Cancel.
    virtual bool ConfirmMarkedRange(const std::string& prompt) {
        (void)prompt;
        return false;
    }
    // Shows a range's failure: true to try the same step again, false to cancel.
    virtual bool RetryMarkedRange(const std::string& error) {
        (void)error;
        return false;
    }
    // Whether more values of the data set follow: 1 yes, 0 no, -1 cancel.
    virtual int32_t AskMoreRanges() { return -1; }
    // Minimises the program's main window while the person works in the office
    // (true), and restores it (false).
    virtual void MinimiseProgram(bool minimise) { (void)minimise; }
};

struct CellConversionState {
    // 1 base year 1900, 2 base year 1904, 3 no conversion; negative: ask at the
    // next date, the magnitude being the last choice.
    int32_t dateImportMode = 1;
    // 0 ask once for the replacement, 1 replace silently.
    int32_t invalidValueMode = 1;
    double invalidValueReplacement;
    int16_t dateButton = 0;
    int16_t dateCheckState = 1;
    CellQuestions* questions = nullptr;
};

// The one conversion state of the process.
CellConversionState& CellConversion();

// The texts of the two questions.
extern const char* const kDateQuestionCaption;
extern const char* const kDateQuestionPrompt;
extern const char* const kDateQuestionButtons[3];
extern const char* const kDateQuestionCheck;
extern const char* const kInvalidValueCaption;
extern const char* const kInvalidValuePrompt;

// The number a cell gives. Integers, booleans (true is -1), currency and floating
// values convert directly; a text with exactly one comma reads that comma as the
// decimal point and must then be one plain number (no INF or NAN forms); a date is
// converted by the date mode. Any other cell is invalid and gives the replacement
// (asking first when the invalid-value mode is 0). False when the cell gives no
// number: the replacement question was cancelled.
bool CellToNumber(const CellValue& cell, double* out);

// The element kinds a value block can hold.
enum class CellElementType { Variant, Double, Single };

// The cell for x: in a block of variants NaN becomes an empty cell (Null) and
// infinities ±1e308; a block of doubles keeps x; any other block stores x as a
// single-precision value.
void CellFromDouble(CellValue* out, double x, CellElementType type = CellElementType::Variant);
