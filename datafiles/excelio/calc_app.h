// LibreOffice Calc as the spreadsheet application, driven through the office's
// own C++ API (UNO) over a pipe to an office that is started on first use and
// ended with ShutdownCalcOffice (or at the end of the process): a headless one,
// and for visible documents one with windows on the person's display.
#pragma once

#include "datafiles/excelio/spreadsheet_app.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

class Arry;

class OpenOfficeCalc : public SpreadSheetApp {
public:
    OpenOfficeCalc();
    ~OpenOfficeCalc() override;

    // Connects to the office (starting it when none runs) and opens the file, or
    // a new document without one. Flags: kSheetStartVisible (without it the
    // document is hidden), kSheetStartReadOnly. Formats 6 and 20 open as text,
    // 44 as HTML. False with `why` set when no office can be reached; a file that
    // cannot be opened raises SheetError.
    bool StartCalc(const char* fileName, int32_t format, int32_t flags, std::string* why);

    int32_t OpenSheets() override;
    void SelectSheetByName(const char* name) override;
    void SelectSheet(int32_t index) override;
    std::string GetSheetName() override;
    void RemoveSheetsFrom(int32_t n) override;
    int32_t GetSheetCount() override;
    bool SelectRangeByOptions(const SheetRangeOptions& options) override;
    bool SelectRange(int32_t kind) override;
    int32_t ReadRange(CellValue* out, int32_t maxCells) override;
    void Save() override;
    void SaveAs(const char* fileName, int32_t format) override;
    void Close() override;
    void BringToFront() override;

    void SetSheetName(const char* name);
    // Inserts a sheet at the position (negative: at the end) under the name, or
    // the name followed by " (2)" to " (49)" when it is taken; false when all are.
    bool InsertSheet(int32_t position, const char* name);
    void CellAt(int32_t column, int32_t row);
    void RangeAt(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void WriteCellText(int32_t column, int32_t row, const char* text);
    // Enters a cell's content as a user types it (numbers, dates and formulas are
    // read as the office reads input).
    void WriteCellInput(int32_t column, int32_t row, const char* input);
    // Writes a one-dimensional array down (vertical) or across from the cell.
    void WriteVector(const Arry& array, int32_t column, int32_t row, bool vertical);
    // Writes a two-dimensional array (dimension 0 across); returns its width.
    int32_t WriteMatrix(const Arry& array, int32_t column, int32_t row);
    // Writes a block of cells (rows of row arrays) with its top-left at the cell.
    void WriteBlock(const CellValue& rows, int32_t column, int32_t row);

    // The filter name of an export format; empty for the office's own format.
    static const char* FilterForFormat(int32_t format);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Ends the offices that run, headless and with windows (their documents are
// discarded).
void ShutdownCalcOffice();
// Starts the headless office (with `windowed` the office with windows, in which
// a person marks ranges) in the background when none runs or starts, so that a
// later import finds it ready (the office takes many seconds to start); true
// when this call began a start. A failure shows at the next use.
bool StartCalcOfficeEarly(bool windowed = false);
// Whether a start that StartCalcOfficeEarly began is still under way.
bool CalcOfficeStarting(bool windowed = false);
// Ends a start still under way together with its office; a running office stays.
void AbandonCalcOfficeStart(bool windowed = false);
// For tests without a display: the office for visible documents runs headless
// too, its documents keeping their views (and so their selections).
void SetCalcWindowsHeadlessForTesting(bool headless);
// Marks a range (such as "A2:B5") of the active sheet in the visible document,
// as a person does with the mouse; false when no such document is open.
bool MarkRangeInShownDocument(const char* range);
// The process id of the running office (headless, or the one with windows), or -1.
pid_t CalcOfficePidForTesting(bool windowed = false);
// How long one call into the office may take before the office is taken as hung
// and ended (milliseconds); also the limit for connecting to a newly started one.
void SetCalcTimeoutsForTesting(int32_t callMs, int32_t connectMs);
