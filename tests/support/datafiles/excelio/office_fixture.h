// What the tests against a real headless office share: skipping where no office
// is installed, and a search path without it.
#pragma once

#include "datafiles/excelio/calc_app.h"
#include "datafiles/excelio/office_process.h"
#include "datafiles/excelio/spreadsheet_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define SKIP_WITHOUT_OFFICE()                                                                      \
    if (OfficeProcess::FindOnPath("soffice").empty())                                              \
    GTEST_SKIP() << "soffice is not installed (libreoffice-calc-nogui)"

// Sets PATH for its scope and restores it.
class PathOverride {
public:
    explicit PathOverride(const char* path)
        : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", path, 1);
    }
    ~PathOverride() { ::setenv("PATH", saved_.c_str(), 1); }
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    std::string saved_;
};

// A workbook as a person types it: the header row Zeit, Wert, Druck and three
// rows r = 1, 2, 3 of r, 10 r and 100 r. False with `why` set when the office
// does not start.
inline bool WriteMeasurementWorkbook(const std::string& path, std::string* why) {
    OpenOfficeCalc calc;
    if (!calc.StartCalc(nullptr, kSheetFormatXlsx, 0, why)) return false;
    calc.OpenSheets();
    calc.SelectSheet(0);
    calc.WriteCellText(0, 0, "Zeit");
    calc.WriteCellText(1, 0, "Wert");
    calc.WriteCellText(2, 0, "Druck");
    for (int r = 1; r <= 3; ++r) {
        calc.WriteCellInput(0, r, std::to_string(r).c_str());
        calc.WriteCellInput(1, r, std::to_string(10 * r).c_str());
        calc.WriteCellInput(2, r, std::to_string(100 * r).c_str());
    }
    calc.SaveAs(path.c_str(), kSheetFormatXlsx);
    calc.Close();
    return true;
}
