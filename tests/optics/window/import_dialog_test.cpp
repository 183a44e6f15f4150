// "Messung im Textformat laden": the import dialog of a text measurement,
// driven by keys on its way from "Messung laden...".
#include "optics_window_fixture.h"

#include "optics/window/import_dialog.h"
#include "platform/qt/file_dialog.h"

#include <algorithm>
#include <fstream>
#include <utility>
#include <optional>
#include <string>

namespace {

// Writes a small text measurement, sends the load command with a file-dialog hook that picks it,
// and lets a prepared key sequence operate the import dialog. The sequence must be registered with
// OnNextModal before the command is sent, because the dialog runs while the command is being
// handled. Results are then read from the evaluation and from the message boxes the driver
// collected.
class OpticsImportTest : public OpticsWindowTest {
protected:
    // Two header lines, then wavelength (nm) and transmission in percent and
    // reflection in the third column.
    std::string WriteFile() {
        const std::string name = dir.filePath("spektrum.txt").toStdString();
        std::ofstream out(name);
        // The second line names the columns; the probe takes from it that the first is in nm and
        // the second in percent.
        out << "Probe 7\nnm\t%T\tR\n";
        for (int i = 0; i < 41; ++i)
            out << 400 + 10 * i << "\t" << 80 + (i % 5) << "\t" << 0.1 + 0.001 * i << "\n";
        return name;
    }
    // The hook replaces the file dialog for this one command and is removed afterwards, so later
    // dialogs do not receive the same name.
    void Open(TrnFrame* f, const std::string& name) {
        win::SetFileDialogHookForTesting([name](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {name};
            return std::optional<win::FileDialogResult>(result);
        });
        f->Send(win::WM_COMMAND, CM_TRN_LOADMEASUREMENT, 0);
        Settle();
        win::SetFileDialogHookForTesting({});
    }
    QTemporaryDir dir;
};

TEST_F(OpticsImportTest, TheProbedLayoutIsShownAndAWrongColumnKeepsTheDialog) {
    const std::string name = WriteFile();
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    bool open = false;
    std::string comments, column;
    driver.OnNextModal([&](win::Window& w) {
        comments = w.ChildWithId(IDC_IMP_COMMENTS)->GetWindowText();
        column = w.ChildWithId(IDC_IMP_COLUMN1)->GetWindowText();
        win::TestDriver::TypeText(w, IDC_IMP_COLUMN1, "0");
        win::TestDriver::PressKey(w, Qt::Key_Return);
        // Read inside the callback, while the window still exists; after Escape it could no longer
        // tell whether Return had left the dialog open.
        open = w.Widget() && w.Widget()->isVisible();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    Open(f, name);
    EXPECT_EQ(comments, "2");
    EXPECT_EQ(column, "2");
    EXPECT_TRUE(open);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    // Escape loads nothing.
    EXPECT_EQ(f->Evaluation().SeriesCount(), 0);
}

TEST_F(OpticsImportTest, EnterTakesTheProbedLayoutAndTheChoiceOfTheSeries) {
    const std::string name = WriteFile();
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // As probed: %T in percent as transmission, R as the second series.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    Open(f, name);
    // The streamed text is evaluated only when the check fails, so Boxes()[0] is not touched on an
    // empty list.
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_EQ(f->Evaluation().SeriesCount(), 2);
    EXPECT_EQ(f->Evaluation().dataType, 0);
    EXPECT_EQ(f->Evaluation().data.dataType2, 1);
    // Starts from reversed extremes, so an empty column yields low = 1e300 and high = -1e300 and
    // fails the comparisons below.
    const auto range = [](const Arry& a) {
        double low = 1e300, high = -1e300;
        for (int32_t i = 0; i < a.Count(); ++i) {
            low = std::min(low, a.Value1D(i));
            high = std::max(high, a.Value1D(i));
        }
        return std::pair<double, double>(low, high);
    };
    // The percent column repeats 80 to 84, so its largest value arrives as 0.84 after scaling.
    EXPECT_NEAR(range(f->Evaluation().data.Y).second, 0.84, 1e-9);
    EXPECT_NEAR(range(f->Evaluation().data.Z).first, 0.1, 1e-9);

    // The third column alone, as reflection; the second series not loaded.
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_IMP_COLUMN1, "3");
        // The third column already holds fractions, so the percent scaling of the probed column
        // must not be applied to it.
        win::TestDriver::TypeText(w, IDC_IMP_SCALE1, "1");
        win::TestDriver::Click(w, IDC_IMP_TYPE1 + 2);
        // Selects that the second series is not loaded, which leaves a series count of 1.
        win::TestDriver::Click(w, IDC_IMP_TYPE2 + 10);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    Open(g, name);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_EQ(g->Evaluation().SeriesCount(), 1);
    EXPECT_EQ(g->Evaluation().dataType, 1);
    EXPECT_NEAR(range(g->Evaluation().data.Y).first, 0.1, 1e-9);
    // The last of the 41 rows holds 0.1 + 0.001 * 40 = 0.14.
    EXPECT_NEAR(range(g->Evaluation().data.Y).second, 0.14, 1e-9);
}

} // namespace

namespace {

TEST_F(OpticsImportTest, RedefiningTheDataChangesTheirTypeAndScale) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    // A copy taken before either run: the refused entry must reproduce it exactly, the accepted
    // one must give half of it.
    const std::vector<double> measured = Column(f->Evaluation().data.Y);
    // A factor that is no number keeps the dialog; Escape changes nothing.
    bool open = false;
    std::string caption;
    bool transmission = false;
    std::vector<int> unitsChecked;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        auto& dialog = static_cast<win::Dialog&>(w);
        transmission = dialog.IsDlgButtonChecked(IDC_IMP_TYPE1 + 1) == win::BST_CHECKED;
        // Collects every checked unit button instead of the first, so two checked at once would
        // also fail the comparison with {4}.
        for (int position = 0; position < 7; ++position)
            if (dialog.IsDlgButtonChecked(IDC_IMP_UNIT + 1 + position) == win::BST_CHECKED)
                unitsChecked.push_back(position);
        win::TestDriver::TypeText(w, IDC_IMP_SCALE1, "x");
        win::TestDriver::PressKey(w, Qt::Key_Return);
        open = w.Widget() && w.Widget()->isVisible();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->Send(win::WM_COMMAND, CM_TRN_REDEFINE, 0);
    Settle();
    EXPECT_EQ(caption, "Messung importieren / definieren");
    EXPECT_TRUE(transmission);
    // The measured abscissa, held in wavenumbers, shows as "1/cm".
    EXPECT_EQ(unitsChecked, std::vector<int>{4});
    EXPECT_TRUE(open);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(Column(f->Evaluation().data.Y), measured);
    // Without this the box from the refused factor would still be counted when the second run is
    // expected to show none.
    driver.ClearBoxes();

    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, IDC_IMP_TYPE1 + 2);
        win::TestDriver::TypeText(w, IDC_IMP_SCALE1, "0.5");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    f->Send(win::WM_COMMAND, CM_TRN_REDEFINE, 0);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(f->Evaluation().dataType, 1);
    const std::vector<double> now = Column(f->Evaluation().data.Y);
    ASSERT_EQ(now.size(), measured.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_NEAR(now[i], measured[i] * 0.5, 1e-12);
}

} // namespace
