// Conversion of single cell values to and from numbers.
#include "datafiles/excelio/cell_conversion.h"

#include "core/strings/number_format.h"

#include <cmath>
#include <limits>
#include <string>

// Turns one spreadsheet cell at a time into a double and a double back into a cell. CellToNumber
// switches on the cell's kind; text goes through a number parser, dates through a base-year
// correction, and whatever yields no number ends in a replacement value. The date mode and the
// replacement live in one shared state object, so an answer given for one cell can decide how
// later cells are converted. CellFromDouble goes the other way and uses none of that state.
const char* const kDateQuestionCaption = "Datumswerte importieren:";
const char* const kDateQuestionPrompt =
    "Ein Teil der importierten Daten besteht aus Datumswerten!\nExcel kann Datumswerte auf die "
    "Basisjahre 1900 "
    "(üblich) oder 1904 beziehen.\nIn beiden Fällen kann eine Umrechnung in Velquo Datumswerte "
    "durchgeführt "
    "werden:";
// The order matches modes 1, 2 and 3 in ConvertDate.
const char* const kDateQuestionButtons[3] = {"&Basisjahr 1900", "Basisjahr 190&4",
                                             "&Nicht umrechnen"};
const char* const kDateQuestionCheck = "&Für alle Datumswerte in diesem Importvorgang so verfahren";
const char* const kInvalidValueCaption = "Fehler bei der Datenübernahme aus Excel";
const char* const kInvalidValuePrompt = "Ungültige Werte ersetzen durch:";

// Returns a reference to the one static instance, so changes made through it last until something
// sets them again.
CellConversionState& CellConversion() {
    static CellConversionState state{1, 1, std::numeric_limits<double>::quiet_NaN(), 0, 1, nullptr};
    return state;
}

namespace {

// A text cell as a number: digit groups whose marks tell the decimal character
// read as the text import reads them ("1.234,5", "1,234.5", "1 234,5");
// otherwise one comma is a decimal comma, and two or more leave the text as it
// is (and so invalid, since a comma never belongs to a number).
bool TextToNumber(const std::string& text, double* out) {
    if (ReadGroupedNumber(text.c_str(), out)) return true;
    std::string t = text;
    const size_t comma = t.find(',');
    if (comma != std::string::npos && t.find(',', comma + 1) == std::string::npos) t[comma] = '.';
    if (CheckNumberText(t.c_str(), false) != 1) return false;
    *out = AtofX(t.c_str());
    return true;
}

// A negative mode means ask. An unchecked answer is stored negated: button 2 gives -2, which
// converts this date as mode 2 and asks again at the next one, while a checked answer gives 2 and
// stays.
double ConvertDate(double days) {
    CellConversionState& s = CellConversion();
    if (s.dateImportMode < 0) {
        int16_t check = s.dateCheckState;
        const int32_t button = s.questions ? s.questions->AskDateMode(&check) : 0;
        s.dateCheckState = check;
        s.dateButton = int16_t(button);
        if (button >= 1 && button <= 3) {
            s.dateImportMode = check ? button : -button;
        } else {
            // Without a question handler, or with an answer outside 1 to 3, later dates also pass
            // unconverted and unasked.
            s.dateImportMode = 3;
        }
    }
    switch (std::abs(s.dateImportMode)) {
    // Serial 59 stays 59, 60 becomes 59 and 61 becomes 60.
    case 1:
        // The 1900 system counts a 29 February 1900 that never was.
        return days >= 60.0 ? days - 1.0 : days;
    case 2:
        return days - 1.0;
    default:
        return days;
    }
}

// On false nothing is written to the output and the mode is unchanged, so the next invalid cell
// asks again.
bool InvalidCell(double* out) {
    CellConversionState& s = CellConversion();
    if (s.invalidValueMode == 1) {
        *out = s.invalidValueReplacement;
        return true;
    }
    // The previous replacement is passed in with the question.
    double value = s.invalidValueReplacement;
    if (!s.questions || !s.questions->AskReplacement(&value)) return false;
    s.invalidValueReplacement = value;
    s.invalidValueMode = 1;
    *out = value;
    return true;
}

} // namespace

bool CellToNumber(const CellValue& cell, double* out) {
    switch (cell.kind) {
    case CellKind::Int16:
    case CellKind::Bool:
        *out = double(int16_t(cell.integer));
        return true;
    case CellKind::Int32:
        *out = double(int32_t(cell.integer));
        return true;
    case CellKind::UInt8:
        *out = double(uint8_t(cell.integer));
        return true;
    case CellKind::Single:
        *out = double(float(cell.number));
        return true;
    case CellKind::Double:
        *out = cell.number;
        return true;
    // The integer counts ten-thousandths: 12345 gives 1.2345.
    case CellKind::Currency:
        *out = double(cell.integer) / 10000.0;
        return true;
    case CellKind::Text:
        if (TextToNumber(cell.text, out)) return true;
        return InvalidCell(out);
    case CellKind::Date:
        *out = ConvertDate(cell.number);
        return true;
    default:
        return InvalidCell(out);
    }
}

void CellFromDouble(CellValue* out, double x, CellElementType type) {
    *out = CellValue{};
    switch (type) {
    case CellElementType::Double:
        out->kind = CellKind::Double;
        out->number = x;
        return;
    case CellElementType::Single:
        out->kind = CellKind::Single;
        // Rounds to float precision, though the field is a double.
        out->number = double(float(x));
        return;
    case CellElementType::Variant:
        break;
    }
    // Only Variant cells turn NaN into Null and clamp infinities; the typed cases above keep NaN.
    if (std::isnan(x)) {
        out->kind = CellKind::Null;
        return;
    }
    out->kind = CellKind::Double;
    out->number = std::isinf(x) ? (x > 0 ? 1e308 : -1e308) : x;
}
