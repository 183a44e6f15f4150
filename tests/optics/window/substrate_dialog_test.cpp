// "Substrat, Basisdaten...": the substrate dialog driven by keys, its checks and
// what its OK changes in the evaluation.
#include "optics_window_fixture.h"

#include "optics/window/substrate_dialog.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The applied bit of a series' reflection correction.
constexpr uint8_t kReflectionApplied = 2;

// Fixture for the substrate dialog's tests: a window opened on set 0 supplies the evaluation, and
// the dialog is reached through the window's own menu command.
class OpticsSubstrateTest : public OpticsWindowTest {
protected:
    // The action is queued before the command is sent because the dialog is modal: it has to be
    // filled in and closed from inside the Send call. An action must therefore end with a key or
    // click that closes the dialog. Lambdas may capture locals by reference, since they run before
    // Edit returns.
    void Edit(TrnFrame* f, std::function<void(win::Window&)> action) {
        driver.OnNextModal(std::move(action));
        f->Send(win::WM_COMMAND, CM_TRN_SUBSTRATE, 0);
        Settle();
    }
};

TEST_F(OpticsSubstrateTest, EnterTakesIndexAndThicknessAndTheModelFollows) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const std::vector<double> before = Column(f->Evaluation().model[0]);
    // Counted after the spectrum was dropped, so the later comparison sees just the runs caused by
    // the dialog.
    const int32_t runs = f->Computations();
    std::string caption;
    Edit(f, [&](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::TypeText(w, IDC_SUB_N, "2.1");
        win::TestDriver::TypeText(w, IDC_SUB_THICKNESS, "2");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    EXPECT_EQ(caption, "Basisdaten, Substrat");
    EXPECT_DOUBLE_EQ(f->Evaluation().substrateIndex, 2.1);
    EXPECT_DOUBLE_EQ(f->Evaluation().substrateThickness, 2.0);
    EXPECT_EQ(f->Evaluation().substrateMode, kSubstrateIncoherent);
    // Two fields changed, yet one OK may cost one model run, not one per field.
    EXPECT_EQ(f->Computations(), runs + 1);
    EXPECT_NE(Column(f->Evaluation().model[0]), before);
    // The streamed text is evaluated when the check fails, so Boxes()[0] is not reached with an
    // empty list.
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

// What the substrate dialog set travels with the project: after reopening, the
// evaluation, its model and the dialog use the typed values, not the defaults.
TEST_F(OpticsSubstrateTest, TheTypedSubstrateComesBackWithTheProject) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    Edit(f, [&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_SUB_N, "1.5");
        win::TestDriver::TypeText(w, IDC_SUB_THICKNESS, "3");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_DOUBLE_EQ(f->Evaluation().substrateIndex, 1.5);
    // A copy of the values, because closing the project destroys f together with its evaluation.
    // From the save onwards f must not be used.
    const std::vector<double> model = Column(f->Evaluation().model[0]);
    QTemporaryDir dir;
    // A failed save yields an empty path, which opens no windows, so either failure ends at the
    // size check below.
    const std::vector<TrnFrame*> back = OpenSavedProject(SaveAndCloseProject(dir, "substrat.vpj"));
    ASSERT_EQ(back.size(), 1u);
    TrnFrame* g = back[0];
    EXPECT_DOUBLE_EQ(g->Evaluation().substrateIndex, 1.5);
    EXPECT_DOUBLE_EQ(g->Evaluation().substrateThickness, 3.0);
    const std::vector<double> again = Column(g->Evaluation().model[0]);
    ASSERT_EQ(again.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_NEAR(again[i], model[i], 1e-12) << i;
    std::string shown;
    // The dialog is opened again just to read its field; Escape leaves the restored evaluation as
    // it is.
    Edit(g, [&](win::Window& w) {
        shown = w.ChildWithId(IDC_SUB_N)->GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    // Compared as a number, so the field may write 1.5 with trailing zeros.
    EXPECT_EQ(std::stod(shown), 1.5);
}

// The refusal covers the whole dialog: index 150 is rejected with one message box, and the valid
// thickness 3 typed beside it must not be applied either.
TEST_F(OpticsSubstrateTest, AWrongNumberKeepsTheDialogAndEscapeChangesNothing) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    bool open = false;
    Edit(f, [&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_SUB_N, "150");
        win::TestDriver::TypeText(w, IDC_SUB_THICKNESS, "3");
        win::TestDriver::PressKey(w, Qt::Key_Return);
        // Looked up between Return and Escape, while a refused dialog is still up; the Widget()
        // test covers a dialog that has already closed.
        open = w.Widget() && w.Widget()->isVisible();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    // The values the evaluation had before the dialog: index 1.52 and thickness 1.
    EXPECT_DOUBLE_EQ(f->Evaluation().substrateIndex, 1.52);
    EXPECT_DOUBLE_EQ(f->Evaluation().substrateThickness, 1.0);
}

TEST_F(OpticsSubstrateTest, TransmissionGivesTheIndexAndTheReflectionCorrectionGoesBack) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    Edit(f, [](win::Window& w) {
        win::TestDriver::Click(w, IDC_SUB_SOURCE + 2);
        win::TestDriver::TypeText(w, IDC_SUB_T, "0.9");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    // A plate without absorption, with reflections between its two faces added incoherently,
    // transmits T = 2n / (n * n + 1). Solved for n, the larger root is 1/T + sqrt(1/T^2 - 1); for
    // T = 0.9 that is 1.1111 + 0.4843 = 1.5954.
    const double n = 1 / 0.9 + std::sqrt(1 / 0.81 - 1);
    EXPECT_NEAR(f->Evaluation().substrateIndex, n, 1e-12);
    EXPECT_NEAR(n, 1.5954, 1e-4);

    // Copied before the correction, which changes data.Y itself.
    const std::vector<double> measured = Column(f->Evaluation().data.Y);
    Edit(f, [](win::Window& w) {
        win::TestDriver::Click(w, IDC_SUB_REFLECTION1);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    EXPECT_TRUE(f->Evaluation().referenceState[0] & kReflectionApplied);
    // The same plate formula read forwards, so the factor comes back to 0.9: a measured 0.85
    // becomes 0.765.
    const double factor = 2 * n / (n * n + 1);
    const std::vector<double> corrected = Column(f->Evaluation().data.Y);
    ASSERT_EQ(corrected.size(), measured.size());
    for (size_t i = 0; i < measured.size(); ++i)
        EXPECT_NEAR(corrected[i], measured[i] * factor, 1e-12);
    // Unticked: the series is as measured again.
    Edit(f, [](win::Window& w) {
        // The same click now removes the tick, which relies on the dialog opening with the applied
        // correction already ticked.
        win::TestDriver::Click(w, IDC_SUB_REFLECTION1);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    EXPECT_FALSE(f->Evaluation().referenceState[0] & kReflectionApplied);
    const std::vector<double> back = Column(f->Evaluation().data.Y);
    for (size_t i = 0; i < measured.size(); ++i)
        EXPECT_NEAR(back[i], measured[i], 1e-12);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

TEST_F(OpticsSubstrateTest, AMissingStandardFileDisablesItsChoice) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    // Starts as true so that the test fails if the dialog never opens.
    bool enabled = true;
    std::string entry;
    Edit(f, [&](win::Window& w) {
        enabled = w.ChildWithId(IDC_SUB_SOURCE + 3)->IsWindowEnabled();
        entry = static_cast<win::ComboBox*>(w.ChildWithId(IDC_SUB_STANDARDLIST))->GetString(0);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(enabled);
    // rfind with position 0 tests for a prefix: the entry must begin with the default reference's
    // name and a colon, and whatever follows is left open.
    EXPECT_EQ(entry.rfind(std::string(kStandardReferenceDefault) + ": ", 0), 0u) << entry;
}

} // namespace

#include "datafiles/xdf_container.h"
#include "optics/optics_records.h"

namespace {

TEST_F(OpticsSubstrateTest, AReferenceFromAFileIsUsedAndSavedWithTheEvaluation) {
    QTemporaryDir dir;
    const std::string ord = dir.filePath("glas.ord").toStdString();
    {
        // The block closes the file before the dialog reads it. The container calls return nullptr
        // on success.
        xdfile file;
        ASSERT_EQ(file.CreateFile(ord.c_str(), 0, "Referenzen"), nullptr);
        Arry x, n, k;
        // Wavenumbers in 1/cm, descending. The range 30000 to 10000 encloses the spectrum's 400 to
        // 800 nm, which is 25000 to 12500 1/cm.
        Store(x, {30000.0, 10000.0});
        Store(n, {1.6, 1.5});
        Store(k, {0.0, 0.0});
        const Arry* xyz[3] = {&x, &n, &k};
        ASSERT_EQ(WriteOpticsReference(file, xyz, "Kalknatronglas"), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const std::vector<double> before = Column(f->Evaluation().model[0]);
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_SUB_SOURCE + 4);
        win::TestDriver::TypeText(w, IDC_SUB_FILE, ord);
        win::TestDriver::Click(w, win::IDOK);
    });
    f->Send(win::WM_COMMAND, CM_TRN_SUBSTRATE, 0);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_EQ(f->Evaluation().substrateFromData, 1);
    ASSERT_TRUE(f->Evaluation().reference.HasData());
    // The two reference points are brought onto the measurement's abscissa, giving one substrate
    // index for each of its 81 points.
    EXPECT_EQ(f->Evaluation().substrateN.Count(), f->Evaluation().data.X.Count());
    EXPECT_NE(Column(f->Evaluation().model[0]), before);

    const std::string trd = dir.filePath("mit_referenz.trd").toStdString();
    ASSERT_TRUE(f->SaveEvaluation(trd.c_str()));
    // f stays open, so the loaded evaluation can be compared with the live one.
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->LoadFile(trd.c_str(), 2));
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(g->Evaluation().substrateFromData, 1);
    // The reference is compared at its own points, exactly as stored, not as resampled for the
    // model.
    EXPECT_EQ(Column(g->Evaluation().reference.Y), Column(f->Evaluation().reference.Y));
    EXPECT_STREQ(g->Evaluation().reference.description, "Kalknatronglas");
    EXPECT_EQ(Column(g->Evaluation().model[0]), Column(f->Evaluation().model[0]));
}

} // namespace

namespace {

TEST_F(OpticsSubstrateTest, TheRecentFileListReopensASavedEvaluation) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    QTemporaryDir dir;
    const std::string trd = dir.filePath("zuletzt.trd").toStdString();
    // Saving is what puts the path at the head of the recent file list; nothing else in the test
    // adds it.
    ASSERT_TRUE(f->SaveEvaluation(trd.c_str()));
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    // The new window must start empty, otherwise the single series found later would not prove
    // that the file was loaded.
    ASSERT_EQ(g->Evaluation().SeriesCount(), 0);
    // The first entry of the optics windows' recent files.
    g->Send(win::WM_COMMAND, shell::CM_WINRECENT_FIRST, 0);
    Settle();
    EXPECT_EQ(g->Evaluation().SeriesCount(), 1);
    EXPECT_EQ(g->EvaluationPath(), trd);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

} // namespace
