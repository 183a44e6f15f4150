// Cell values and value arrays: what a spreadsheet program hands over for one
// cell and for a block of cells, independent of the program that delivers them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct CellArray;

// The kinds of a cell value. They follow the automation value types the exchange
// was designed around, so the conversion rules can name them one by one.
enum class CellKind : uint16_t {
    Empty,    // no value at all
    Null,     // an explicitly empty cell
    Int16,    // `integer`
    Int32,    // `integer`
    UInt8,    // `integer`
    Single,   // `number` (held as a float value)
    Double,   // `number`
    Currency, // `integer`, ten-thousandths
    Bool,     // `integer`: -1 true, 0 false
    Text,     // `text`, program text (Windows-1252)
    Date,     // `number`, days since 30 December 1899
    Error,    // `integer`, the program's error code
    Array,    // `array`, a nested value array (the rows of the row-array form)
    Object,   // anything else the program delivers (never a number)
};

struct CellValue {
    CellKind kind = CellKind::Empty;
    int64_t integer = 0;
    double number = 0.0;
    std::string text;
    std::shared_ptr<CellArray> array;

    static CellValue Number(double x) { return {CellKind::Double, 0, x, {}, {}}; }
    static CellValue Date(double days) { return {CellKind::Date, 0, days, {}, {}}; }
    static CellValue Text(std::string t) { return {CellKind::Text, 0, 0.0, std::move(t), {}}; }
    static CellValue Int(CellKind kind, int64_t v) { return {kind, v, 0.0, {}, {}}; }
    static CellValue Nul() { return {CellKind::Null, 0, 0.0, {}, {}}; }
    static CellValue Rows(std::shared_ptr<CellArray> a) {
        return {CellKind::Array, 0, 0.0, {}, std::move(a)};
    }

    bool IsTextOrEmpty() const {
        return kind == CellKind::Text || kind == CellKind::Empty || kind == CellKind::Null;
    }
};

// A value array of one or two dimensions. Dimension 0 counts rows, dimension 1
// columns; elements are stored row by row. Indices are absolute: they run from
// the lower bound to lower bound + count - 1.
struct CellArray {
    int32_t dims = 1;
    int32_t lower[2] = {0, 0};
    int32_t count[2] = {0, 1};
    std::vector<CellValue> elements;

    static std::shared_ptr<CellArray> Make1D(int32_t n, int32_t lowerBound = 0);

    // The element at (row) of a one-dimensional array or (row, column) of a
    // two-dimensional one; null outside the bounds.
    CellValue* At(int32_t row, int32_t column = 0);
    const CellValue* At(int32_t row, int32_t column = 0) const;
};

// The failure of a spreadsheet operation: code 1 for a value that is not what the
// operation needs, 2 for a call without the object it needs, 3 for a failure the
// spreadsheet program reported; the text says what went wrong.
class SheetError : public std::runtime_error {
public:
    SheetError(int32_t code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};
