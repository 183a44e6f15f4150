// The import's questions as the user meets them: the button dialog for dates and
// the number dialog for invalid cells, answered by clicks and typing.
#include "datafiles/excelio/cell_questions_dialogs.h"

#include "platform/qt/dialog.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using win::TestDriver;
using win::Window;

class DialogQuestionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CellConversion();
        CellConversion() =
            CellConversionState{-1, 0, std::numeric_limits<double>::quiet_NaN(), 0, 1, &questions};
    }
    void TearDown() override { CellConversion() = saved_; }

    DialogCellQuestions questions{nullptr};
    TestDriver driver;

private:
    CellConversionState saved_;
};

TEST_F(DialogQuestionsTest, DateQuestionBaseYear1904ForTheWholeImport) {
    std::string caption;
    driver.OnNextModal([&](Window& w) {
        caption = w.GetWindowText();
        TestDriver::Click(w, IDC_CHOICE2);
    });
    double x = 0;
    ASSERT_TRUE(CellToNumber(CellValue::Date(45000.75), &x));
    EXPECT_EQ(caption, "Datumswerte importieren:");
    EXPECT_EQ(x, 44999.75);
    // The check box was ticked: the next date is not asked about.
    ASSERT_TRUE(CellToNumber(CellValue::Date(10), &x));
    EXPECT_EQ(x, 9);
    EXPECT_EQ(driver.ModalRuns(), 1);
}

// Both questions show their whole texts ("Für alle Datumswerte in diesem
// Importvorgang so verfahren", "Nicht umrechnen"), nothing covers anything, no
// mnemonic is used twice and Tab reaches every control.
TEST_F(DialogQuestionsTest, BothQuestionsShowTheirWholeTextsAndAreReachedByTab) {
    const auto look = [](Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        QApplication::setActiveWindow(dialog.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Widget()));
        std::vector<std::string> problems = win::LayoutProblems(*dialog.Widget());
        for (std::string& p : win::DialogProblems(dialog))
            problems.push_back(std::move(p));
        for (const std::string& p : problems)
            ADD_FAILURE() << w.GetWindowText() << ": " << p;
        TestDriver::Click(w, w.ChildWithId(win::IDCANCEL) ? win::IDCANCEL : IDC_CHOICE3);
    };
    driver.OnNextModal(look);
    double x = 0;
    CellToNumber(CellValue::Date(100), &x);
    driver.OnNextModal(look);
    CellToNumber(CellValue::Text("n.a."), &x);
    EXPECT_EQ(driver.ModalRuns(), 2);
}

TEST_F(DialogQuestionsTest, ClearedCheckBoxAsksAgain) {
    driver.OnNextModal([](Window& w) {
        TestDriver::Click(w, IDC_INPUT_OPTION);
        TestDriver::Click(w, IDC_CHOICE3);
    });
    double x = 0;
    ASSERT_TRUE(CellToNumber(CellValue::Date(100), &x));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(CellConversion().dateImportMode, -3);
}

TEST_F(DialogQuestionsTest, ReplacementTypedOnceServesTheRest) {
    driver.OnNextModal([](Window& w) {
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "-1");
        TestDriver::Click(w, win::IDOK);
    });
    double x = 0;
    ASSERT_TRUE(CellToNumber(CellValue::Text("n.a."), &x));
    EXPECT_EQ(x, -1);
    ASSERT_TRUE(CellToNumber(CellValue{}, &x));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(driver.ModalRuns(), 1);
}

TEST_F(DialogQuestionsTest, CancelledReplacementGivesNoNumber) {
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    double x = 0;
    EXPECT_FALSE(CellToNumber(CellValue::Text("n.a."), &x));
}

} // namespace
