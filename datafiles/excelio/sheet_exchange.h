// Import of spreadsheet ranges into data sets and arrays, and export of data sets
// into workbook files, one sheet per data set, through whichever spreadsheet
// program starts; the client's import and export commands run on these.
#pragma once

#include <cstdint>
#include <string>

class CellQuestions;
struct CellValue;
class d2DSet;
class SheetImport;
struct SheetRangeOptions;

// Reads the range the options describe from the workbook file into the options'
// target (the data set's X, Y and Z, or the array) and, unless the record's text
// state is -1, its labels into the record. `questions` answers the date and
// invalid-value questions (may be null). Returns 0, or -1 with `error` set. When
// the options name no sheet, the interactive import runs instead (mode 0 into the
// options' data set, mode 1 into their array) and its result is the answer.
int32_t ImportSpreadsheetFile(CellQuestions* questions, const char* fileName, SheetImport& record,
                              std::string* error, const SheetRangeOptions& options);

// The interactive import: the workbook (or a new one without a file) opens in
// the office's window, the program's window is minimised, and the person marks
// a range there and confirms it, again and again. A single row or column is the
// next of X, Y and Z; two columns (or rows) at first are X and Y; any other range
// is a block into Z: with an empty top-left cell its first row is X and its
// first column Y, else its labels are collected into the record and the axes
// that were not read are made 0, 1, 2, ... Mode 1 reads one range; modes 0, 256,
// 512 and 768 read a data set (they differ in the prompt). The data go into the
// record's data set. Returns the mask of the generated axes (bit 0 X, bit 1 Y),
// or -1: cancelled (`error` empty) or failed (`error` set).
int32_t ImportSheetRanges(CellQuestions* questions, const char* fileName, SheetImport& record,
                          int32_t mode, std::string* error);
// The prompt of the interactive import in `mode`.
std::string MarkedRangePrompt(int32_t mode);

// Where the interactive import stands: the next vector (0 X, 1 Y, 2 Z) and the
// mask of the axes to be generated.
struct MarkedRangeState {
    int32_t step = 0;
    int32_t mask = 0;
};
// One marked range's values (as the office delivers them) into the data set by
// the range's shape, as described at ImportSheetRanges. Sets `error` when the
// range does not fit, else clears it; true when the range completes the data
// set. Raises SheetError when `value` holds no value array.
bool TakeMarkedRange(const CellValue& value, SheetImport& record, d2DSet& set, int32_t mode,
                     MarkedRangeState& state, std::string* error);

// Writes each record's data set into a sheet of its own: text 0 names the sheet,
// the further texts stand in the first column above the data. With `append` the
// sheets are added to the existing workbook. True on success, else `error` set.
bool ExportToSpreadsheet(const char* fileName, bool append, SheetImport* records, int32_t count,
                         std::string* error);

// The format code for a file name's extension: csv 6, txt and asc 20, xlsx 51,
// ods 60, html and htm 44, anything else 39.
int32_t SheetFormatForFile(const char* fileName);
