// The abstract spreadsheet application, Excel's stand-in and the link object.
#include "datafiles/excelio/spreadsheet_app.h"

#include "datafiles/excelio/calc_app.h"
#include "datafiles/sheet_range_options.h"

// Lets an import or export work through one abstract application without knowing which program is
// behind it. Start on the link tries the Excel object, which refuses on Linux, and then Calc; the
// first to start becomes the active one. Choosing a sheet by options is shared code built on the
// virtual calls, so OpenSheets runs before either selection.
const char* const kCannotActivate = "Kann Excel oder OpenOffice/Calc nicht aktivieren!";

namespace {

const char* const kNoExcel = "Excel ist unter Linux nicht verfügbar";

[[noreturn]] void NoExcel() {
    throw SheetError(2, kNoExcel);
}

} // namespace

bool SpreadSheetApp::SelectSheetByOptions(const SheetRangeOptions& options) {
    if (OpenSheets() <= 0) return true;
    if (options.sheetName && *options.sheetName) {
        SelectSheetByName(options.sheetName);
    } else {
        // One-based to zero-based: sheet 3 becomes index 2, and 0 becomes -1, the active sheet.
        SelectSheet(options.sheetNumber - 1);
    }
    return true;
}

bool ExcelApp::StartExcel(const char*, int32_t, std::string* why) {
    *why = kNoExcel;
    return false;
}

int32_t ExcelApp::OpenSheets() {
    NoExcel();
}
void ExcelApp::SelectSheetByName(const char*) {
    NoExcel();
}
void ExcelApp::SelectSheet(int32_t) {
    NoExcel();
}
std::string ExcelApp::GetSheetName() {
    NoExcel();
}
void ExcelApp::RemoveSheetsFrom(int32_t) {
    NoExcel();
}
int32_t ExcelApp::GetSheetCount() {
    NoExcel();
}
bool ExcelApp::SelectRangeByOptions(const SheetRangeOptions&) {
    NoExcel();
}
bool ExcelApp::SelectRange(int32_t) {
    NoExcel();
}
// Answers 0, no range, instead of raising as most of its siblings do.
int32_t ExcelApp::ReadRange(CellValue*, int32_t) {
    return 0;
}
void ExcelApp::Save() {
    NoExcel();
}
void ExcelApp::SaveAs(const char*, int32_t) {
    NoExcel();
}
void ExcelApp::Close() {}

SpreadSheetLink::SpreadSheetLink() : calc_(std::make_unique<OpenOfficeCalc>()) {}

SpreadSheetLink::~SpreadSheetLink() = default;

// active_ is set only on success, so Active() stays null until a Start has worked.
bool SpreadSheetLink::Start(const char* fileName, int32_t format, int32_t flags) {
    std::string excelWhy;
    if (excel_.StartExcel(fileName, flags, &excelWhy)) {
        active_ = &excel_;
        return true;
    }
    std::string calcWhy;
    if (calc_->StartCalc(fileName, format, flags, &calcWhy)) {
        active_ = calc_.get();
        return true;
    }
    message = kCannotActivate;
    detail = excelWhy + "; " + calcWhy;
    return false;
}
