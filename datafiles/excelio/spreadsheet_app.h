// The spreadsheet program as the import and export see it: one abstract
// application with the operations they need, its two implementations (Excel,
// which Linux does not have, and LibreOffice Calc) and the link object through
// which an import or export starts whichever is available.
#pragma once

#include "datafiles/excelio/cell_value.h"

#include <cstdint>
#include <memory>
#include <string>

struct SheetRangeOptions;
class OpenOfficeCalc;

// The spreadsheet file formats the export passes.
enum : int32_t {
    kSheetFormatCsv = 6,
    kSheetFormatText = 20,
    kSheetFormatExcel = 39,
    kSheetFormatHtml = 44,
    kSheetFormatXlsx = 51,
    kSheetFormatOds = 60,
};

// Start flags.
enum : int32_t {
    kSheetStartVisible = 1,
    kSheetStartReadOnly = 2,
};

// Sheet indexes are zero-based. Every operation raises SheetError when the
// program reports a failure or the object it needs is not selected.
class SpreadSheetApp {
public:
    virtual ~SpreadSheetApp() = default;

    // Opens the sheets and selects one by the options' name, else by their
    // one-based number (0: the active sheet); nothing when there are no sheets.
    virtual bool SelectSheetByOptions(const SheetRangeOptions& options);
    virtual int32_t OpenSheets() = 0;
    virtual void SelectSheetByName(const char* name) = 0;
    // -1 selects the active sheet.
    virtual void SelectSheet(int32_t index) = 0;
    virtual std::string GetSheetName() = 0;
    // Keeps the first n sheets.
    virtual void RemoveSheetsFrom(int32_t n) = 0;
    virtual int32_t GetSheetCount() = 0;
    virtual bool SelectRangeByOptions(const SheetRangeOptions& options) = 0;
    // 0 the whole sheet, 1 the used area, 2 the current selection.
    virtual bool SelectRange(int32_t kind) = 0;
    // The range's values; 0 no range, 1 read, 2 read after falling back to the
    // used area of the active sheet (the range had more than maxCells cells).
    virtual int32_t ReadRange(CellValue* out, int32_t maxCells) = 0;
    virtual void Save() = 0;
    virtual void SaveAs(const char* fileName, int32_t format) = 0;
    // Discards unsaved changes and closes the document.
    virtual void Close() = 0;
    // Raises the document's window above the other windows of the desktop, so
    // that a person can mark ranges in it; nothing without a window.
    virtual void BringToFront() {}
};

// Excel is a Windows program: on Linux it never starts, and every operation
// raises. It stays so that the flows keep their order (Excel first, Calc second).
class ExcelApp : public SpreadSheetApp {
public:
    // Always false; `why` names the missing program.
    bool StartExcel(const char* fileName, int32_t flags, std::string* why);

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
};

extern const char* const kCannotActivate;

// One per import or export: starts Excel, else Calc, and remembers which one
// started. Releasing it neither closes documents nor ends the office.
class SpreadSheetLink {
public:
    SpreadSheetLink();
    ~SpreadSheetLink();
    SpreadSheetLink(const SpreadSheetLink&) = delete;
    SpreadSheetLink& operator=(const SpreadSheetLink&) = delete;

    // Excel first, then Calc with (file, format, flags). False with `message` set
    // to kCannotActivate and `detail` saying why each failed.
    bool Start(const char* fileName, int32_t format, int32_t flags);

    OpenOfficeCalc& Calc() { return *calc_; }
    SpreadSheetApp* Active() const { return active_; }

    const char* message = nullptr;
    std::string detail;

private:
    ExcelApp excel_;
    std::unique_ptr<OpenOfficeCalc> calc_;
    SpreadSheetApp* active_ = nullptr;
};
