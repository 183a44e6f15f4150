// LibreOffice Calc driven through UNO: a real headless office started by the test.
#include "datafiles/excelio/calc_app.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "datafiles/excelio/sheet_array_reader.h"
#include "datafiles/sheet_range_options.h"
#include "support/datafiles/excelio/office_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// The threads of office connections running in this process. A connection's
// reader and writer must have ended when the office is gone: one still tearing
// the connection down while the process ends crashes it.
int ConnectionThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("binaryurp", 0) == 0) ++count;
    }
    return count;
}

TEST(CalcAppTest, WritesAndReadsBackABlock) {
    SKIP_WITHOUT_OFFICE();
    OpenOfficeCalc calc;
    std::string why;
    ASSERT_TRUE(calc.StartCalc(nullptr, kSheetFormatOds, 0, &why)) << why;
    EXPECT_GE(calc.OpenSheets(), 1);
    calc.SelectSheet(0);
    calc.SetSheetName("Messung");
    EXPECT_EQ(calc.GetSheetName(), "Messung");
    // A second sheet of a taken name gets the next free number.
    ASSERT_TRUE(calc.InsertSheet(-1, "Messung"));
    calc.SelectSheet(calc.GetSheetCount() - 1);
    EXPECT_EQ(calc.GetSheetName(), "Messung (2)");

    calc.SelectSheet(0);
    const int32_t sizes[2] = {3, 2};
    Arry m;
    m.ConstructN(kArryDouble, 2, sizes);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i)
            *static_cast<double*>(m.Array2DElementPtr(i, j)) = 10 * j + i + 0.5;
    }
    EXPECT_EQ(calc.WriteMatrix(m, 1, 1), 3);
    calc.WriteCellText(0, 0, "Größe");
    SheetRangeOptions options;
    options.flags = 0;
    options.firstRow = 1;
    options.firstColumn = 1;
    ASSERT_TRUE(calc.SelectRangeByOptions(options));
    CellValue value;
    ASSERT_EQ(calc.ReadRange(&value, 1000000), 1);
    SheetArrayReader reader(value);
    Arry z;
    ASSERT_EQ(reader.ReadBlock(z), nullptr);
    ASSERT_EQ(z.DimSize(0), 3);
    ASSERT_EQ(z.DimSize(1), 2);
    EXPECT_EQ(z.Array2DElement(2, 1), 12.5);

    // The text comes back as program text.
    calc.RangeAt(0, 0, 0, 0);
    ASSERT_EQ(calc.ReadRange(&value, 0), 1);
    SheetArrayReader text(value);
    EXPECT_EQ(text.CellAt(0, 0)->text, "Größe");

    calc.RemoveSheetsFrom(1);
    EXPECT_EQ(calc.GetSheetCount(), 1);
    calc.Close();

    EXPECT_GT(ConnectionThreads(), 0);
    ShutdownCalcOffice();
    EXPECT_EQ(ConnectionThreads(), 0);
}

TEST(CalcAppTest, NoOfficeOnThePathCannotActivate) {
    ShutdownCalcOffice();
    PathOverride path("/nonexistent-velquo-folder");
    SpreadSheetLink link;
    EXPECT_FALSE(link.Start(nullptr, kSheetFormatOds, 0));
    EXPECT_STREQ(link.message, "Kann Excel oder OpenOffice/Calc nicht aktivieren!");
    EXPECT_NE(link.detail.find("Excel"), std::string::npos) << link.detail;
    EXPECT_NE(link.detail.find("soffice"), std::string::npos) << link.detail;
    EXPECT_EQ(link.Active(), nullptr);
}

// A starting office is waited for while it works, however long a loaded machine
// makes its start, and given up when it does next to nothing for the limit, as
// one that waits for ever and wakes now and then does. The fakes never answer:
// the one that works ends by itself after three limits.
TEST(CalcAppTest, AStartingOfficeIsWaitedForWhileItWorks) {
    struct Case {
        const char* body;
        const char* why;
    };
    const Case cases[] = {
        {"timeout --foreground 6 sh -c 'while :; do :; done'",
         "soffice hat sich beim Start beendet"},
        {"sleep 60", "soffice antwortet nicht"},
        {"while :; do sleep 1; done", "soffice antwortet nicht"},
    };
    const std::string searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        ShutdownCalcOffice();
        TempFolder folder;
        const std::string script = folder.File("soffice");
        std::ofstream(script) << "#!/bin/sh\n" << c.body << "\nexit 1\n";
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        PathOverride path((folder.Path() + ":" + searchPath).c_str());
        SetCalcTimeoutsForTesting(120000, 2000);
        OpenOfficeCalc calc;
        std::string why;
        EXPECT_FALSE(calc.StartCalc(nullptr, kSheetFormatOds, 0, &why)) << c.body;
        SetCalcTimeoutsForTesting(120000, 90000);
        EXPECT_EQ(why, c.why) << c.body;
    }
    ShutdownCalcOffice();
}

TEST(CalcAppTest, KilledOfficeGivesAMessageAndStartsAnew) {
    SKIP_WITHOUT_OFFICE();
    SpreadSheetLink link;
    ASSERT_TRUE(link.Start(nullptr, kSheetFormatOds, 0)) << link.detail;
    ASSERT_EQ(link.Active(), &link.Calc());
    const pid_t pid = CalcOfficePidForTesting();
    ASSERT_GT(pid, 0);
    ::kill(-pid, SIGKILL);
    try {
        link.Active()->OpenSheets();
        FAIL() << "a call into a killed office succeeded";
    } catch (const SheetError& e) {
        EXPECT_STREQ(e.what(), "Die Verbindung zu LibreOffice/Calc ist abgebrochen!");
    }
    EXPECT_EQ(ConnectionThreads(), 0);
    link.Active()->Close();
    // The next start brings up a new office.
    SpreadSheetLink again;
    ASSERT_TRUE(again.Start(nullptr, kSheetFormatOds, 0)) << again.detail;
    EXPECT_NE(CalcOfficePidForTesting(), pid);
    EXPECT_GE(again.Active()->OpenSheets(), 1);
    again.Active()->Close();
}

TEST(CalcAppTest, HungOfficeIsEndedByTheWatchdog) {
    SKIP_WITHOUT_OFFICE();
    SpreadSheetLink link;
    ASSERT_TRUE(link.Start(nullptr, kSheetFormatOds, 0)) << link.detail;
    const pid_t pid = CalcOfficePidForTesting();
    ASSERT_GT(pid, 0);
    SetCalcTimeoutsForTesting(2000, 90000);
    ::kill(-pid, SIGSTOP);
    EXPECT_THROW(link.Active()->OpenSheets(), SheetError);
    SetCalcTimeoutsForTesting(120000, 90000);
    EXPECT_EQ(CalcOfficePidForTesting(), -1);
    EXPECT_EQ(ConnectionThreads(), 0);
}

} // namespace
