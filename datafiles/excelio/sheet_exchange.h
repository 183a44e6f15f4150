// Import of spreadsheet ranges into data sets and arrays, and export of data sets
// into workbook files, one sheet per data set, through whichever spreadsheet
// program starts; the client's import and export commands run on these.
#pragma once

#include <cstdint>
#include <string>

class Arry;
class CellQuestions;
class SheetImport;
struct SheetRangeOptions;

// Reads the range the options describe from the workbook file into the options'
// target (the data set's X, Y and Z, or the array) and, unless the record's text
// state is -1, its labels into the record. `questions` answers the date and
// invalid-value questions (may be null). Returns 0, or -1 with `error` set. When
// the options name no sheet, the interactive import runs instead.
int32_t ImportSpreadsheetFile(CellQuestions* questions, const char* fileName, SheetImport& record,
                              std::string* error, const SheetRangeOptions& options);

// The used area of a workbook's first sheet as one field of numbers (first index
// across the columns) into `field`, its header texts and the sheet's name into
// `record`: what a workbook opened by its file kind gives, the office having no
// window to mark ranges in. Returns 0; -1 with `error` set, or empty when the
// sheet holds no field of numbers.
int32_t ImportFirstSheetField(CellQuestions* questions, const char* fileName, SheetImport& record,
                              Arry& field, std::string* error);

// The interactive import: the user marks ranges in the spreadsheet program.
// A headless office shows no window to mark in, so this gives -1 with a message.
int32_t ImportSheetRanges(CellQuestions* questions, const char* fileName, SheetImport& record,
                          int32_t mode, std::string* error);

// Writes each record's data set into a sheet of its own: text 0 names the sheet,
// the further texts stand in the first column above the data. With `append` the
// sheets are added to the existing workbook. True on success, else `error` set.
bool ExportToSpreadsheet(const char* fileName, bool append, SheetImport* records, int32_t count,
                         std::string* error);

// The format code for a file name's extension: csv 6, txt and asc 20, xlsx 51,
// ods 60, html and htm 44, anything else 39.
int32_t SheetFormatForFile(const char* fileName);
