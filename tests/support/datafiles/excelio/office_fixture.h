// What the tests against a real headless office share: skipping where no office
// is installed, and a search path without it.
#pragma once

#include "datafiles/excelio/calc_app.h"
#include "datafiles/excelio/office_process.h"
#include "datafiles/excelio/spreadsheet_app.h"
#include "platform/base/win_constants.h"
#include "platform/qt/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

// Ends the offices the tests started before the test program returns from
// main, while everything their connections use is still alive.
class OfficeShutdownEnvironment : public ::testing::Environment {
public:
    void TearDown() override { ShutdownCalcOffice(); }
};
inline ::testing::Environment* const kOfficeShutdown =
    ::testing::AddGlobalTestEnvironment(new OfficeShutdownEnvironment);

#define SKIP_WITHOUT_OFFICE()                                                                      \
    if (OfficeProcess::FindOnPath("soffice").empty())                                              \
    GTEST_SKIP() << "soffice is not installed (libreoffice-calc)"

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

// A person at the office's window during an import of marked ranges, for tests
// without a display (the office for visible documents runs headless, its
// documents keeping their selections): at each prompt "Bitte ... markieren" the
// next range is marked in the open document and the prompt confirmed, or, for
// an empty range, cancelled; the other boxes of the import (the question for
// more values, a range's failure) take the next answer, and every other box its
// default button. Replaces the test driver's box hook while it lives.
class RangeMarker {
public:
    RangeMarker(std::vector<std::string> ranges, std::vector<int> answers)
        : ranges_(ranges.begin(), ranges.end()), answers_(answers.begin(), answers.end()) {
        SetCalcWindowsHeadlessForTesting(true);
        win::SetMessageBoxHook([this](const win::MessageBoxRequest& r) { return Answer(r); });
    }
    ~RangeMarker() {
        win::SetMessageBoxHook(
            [](const win::MessageBoxRequest& r) { return win::MessageBoxDefaultId(r.type); });
        EXPECT_TRUE(ranges_.empty()) << ranges_.size() << " range(s) left unmarked";
        EXPECT_TRUE(answers_.empty()) << answers_.size() << " answer(s) left unused";
    }
    RangeMarker(const RangeMarker&) = delete;
    RangeMarker& operator=(const RangeMarker&) = delete;

    // The boxes shown, caption and text.
    std::vector<std::string> captions, texts;

private:
    int Answer(const win::MessageBoxRequest& r) {
        captions.push_back(r.caption);
        texts.push_back(r.text);
        if (r.caption != "Excel Arbeitsmappe einlesen") return win::MessageBoxDefaultId(r.type);
        if (r.text.rfind("Bitte den", 0) == 0) {
            if (ranges_.empty()) {
                ADD_FAILURE() << "a prompt without a range to mark";
                return win::IDCANCEL;
            }
            const std::string range = ranges_.front();
            ranges_.pop_front();
            if (range.empty()) return win::IDCANCEL;
            EXPECT_TRUE(MarkRangeInShownDocument(range.c_str())) << range;
            return win::IDOK;
        }
        if (answers_.empty()) {
            ADD_FAILURE() << "no answer for: " << r.text;
            return win::IDCANCEL;
        }
        const int id = answers_.front();
        answers_.pop_front();
        return id;
    }

    std::deque<std::string> ranges_;
    std::deque<int> answers_;
};
