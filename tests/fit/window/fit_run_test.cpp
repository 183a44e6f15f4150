// Running a fit as a person does it: the model chosen in the model dialog, start
// values typed into the parameter dialog, the fit started there, its parameters
// and its curve on the screen checked; the checks of data and weights with their
// messages; a user formula typed, checked and fitted; a running fit cancelled.
#include "fit_window_fixture.h"

#include "fit/window/fit_param_dialog.h"
#include "shell/client/client_windows.h"
#include "fit/window/fit_setup_dialogs.h"
#include "fit/window/fit_weight_dialog.h"
#include "docwin/user_func_dialog.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/testing/layout_check.h"
#include "shell/app/expression_hooks.h"
#include "uikit/controls/hedit.h"
#include "uikit/dialogs/client_services.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/dialogs/section_dialog.h"
#include "uikit/grid/grid.h"
#include "uikit/grid/grid_edit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QKeySequence>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The fixed noise added to the data: small, deterministic, without a trend.
double Noise(int32_t k) {
    return 0.01 * std::sin(1.7 * k + 0.3) * std::cos(0.45 * k);
}

// A box's text without the blanks that centre a short text.
std::string Trimmed(const std::string& text) {
    const size_t a = text.find_first_not_of(' ');
    const size_t b = text.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

std::string Text(win::Window& dialog, int id) {
    return dialog.ChildWithId(id) ? dialog.ChildWithId(id)->GetWindowText() : std::string();
}

// Clicks the list entry at a position as the mouse would.
void ClickListEntry(win::Window& dialog, int id, int position, bool twice = false) {
    auto* list = dynamic_cast<win::ListBox*>(dialog.ChildWithId(id));
    ASSERT_NE(list, nullptr);
    QListWidget* w = list->List();
    const QPoint at = w->visualItemRect(w->item(position)).center();
    QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (twice) QTest::mouseDClick(w->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Types over the whole text of an edit of the parameter dialog, whose Ctrl+A
// opens the section dialog: the text is selected as by a drag of the mouse.
void TypeOver(win::Window& dialog, int id, const std::string& text) {
    win::TestDriver::Focus(dialog, id);
    auto* edit = dynamic_cast<win::Edit*>(dialog.ChildWithId(id));
    ASSERT_NE(edit, nullptr);
    edit->SetSelection(0, -1);
    QWidget* target = edit->Widget()->focusProxy() ? edit->Widget()->focusProxy() : edit->Widget();
    for (char c : text)
        QTest::keyClick(target, c);
}

// Opens the combo box's list and clicks an entry, as the mouse would.
void PickFromPopup(QComboBox* combo, int row) {
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
}

std::vector<std::string> ListEntries(win::Window& dialog, int id) {
    std::vector<std::string> out;
    if (auto* list = dynamic_cast<win::ListBox*>(dialog.ChildWithId(id)))
        for (int i = 0; i < list->GetCount(); ++i)
            out.push_back(list->GetString(i));
    return out;
}

} // namespace

class FitRunTest : public FitWindowTest {
protected:
    // Set 0: a Gauss peak 3 exp(-((x - 5) / 1.5)^2) over x = 0 .. 10 with fixed noise.
    void SetPeak(int32_t points = 81) {
        ASSERT_TRUE(client->EnsureDataSet(0));
        std::vector<double> x, y;
        for (int32_t k = 0; k < points; ++k) {
            const double v = 10.0 * k / (points - 1);
            const double c = (v - 5) / 1.5;
            x.push_back(v);
            y.push_back(3 * std::exp(-c * c) + Noise(k));
        }
        VelquoData* s = client->At(0);
        Store(s->X, x);
        Store(s->Y, y);
        s->Z.Destroy();
        s->noZ = 1;
        s->SetName("Peak");
    }
    // The model dialog answered by clicking the list entry at position and OK.
    void ChooseInModelDialog(int position) {
        driver.OnNextModal([position](win::Window& w) {
            ClickListEntry(w, IDC_FITMODEL_LIST, position);
            win::TestDriver::Click(w, win::IDOK);
        });
    }
    FitFrame* OpenOnPeak() {
        SetPeak();
        return OpenThroughClient();
    }
    // The weights dialog with the buttons clicked in order, closed by the last
    // one; the working weights it showed before closing.
    std::vector<double> WeightsAfterClicks(FitFrame* f, std::vector<int> clicks) {
        std::vector<double> shown;
        driver.OnNextModal([&](win::Window& w) {
            for (size_t i = 0; i + 1 < clicks.size(); ++i)
                win::TestDriver::Click(w, clicks[i]);
            shown = Column(dynamic_cast<FitWeightDialog&>(w).Working());
            win::TestDriver::Click(w, clicks.back());
        });
        f->Send(win::WM_COMMAND, CM_FIT_WEIGHTS, 0);
        return shown;
    }
    // "Fit&modell wählen": the entry at the list position by a double click, then
    // its size typed into the size question.
    void ChooseSizedModel(FitFrame* f, int position, const char* size) {
        driver.OnNextModal(
            [position](win::Window& w) { ClickListEntry(w, IDC_FITMODEL_LIST, position, true); });
        driver.OnNextModal([size](win::Window& w) {
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT2, size);
            win::TestDriver::Click(w, win::IDOK);
        });
        f->Send(win::WM_COMMAND, CM_FIT_CHOOSEMODEL, 0);
    }
    // The model y = x and its parameter dialog opened from the menu.
    static FitDialog* LineWithParams(FitFrame* f) {
        f->SetModel(Line(1, 0));
        f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
        return Params(f);
    }
    static FitDialog* Params(FitFrame* f) {
        return f->IsFitDialogOpen() ? f->ParamDialog() : nullptr;
    }
    // Opens the weights dialog of a window on a peak of n points with a line
    // model and hands its grid to `look`; the dialog is then cancelled. False
    // when no grid showed.
    bool LookAtWeightGrid(int32_t n, const std::function<void(win::Window&, TGrid&)>& look) {
        SetPeak(n);
        FitFrame* f = OpenThroughClient();
        if (!f) return false;
        f->SetModel(Line(1, 0));
        bool seen = false;
        driver.OnNextModal([&](win::Window& w) {
            auto* grid =
                dynamic_cast<TGrid*>(dynamic_cast<win::Dialog&>(w).GetDlgItem(IDC_FITWEIGHT_GRID));
            if (grid && grid->Widget()) {
                seen = true;
                look(w, *grid);
            }
            win::TestDriver::Click(w, win::IDCANCEL);
        });
        f->Send(win::WM_COMMAND, CM_FIT_WEIGHTS, 0);
        return seen;
    }
};

TEST_F(FitRunTest, AGaussPeakIsFoundFromTypedStartValues) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    // Without a model Ctrl+M chooses one; the parameter dialog follows.
    ChooseInModelDialog(2);
    Type(f, Qt::Key_M, Qt::ControlModifier);
    ASSERT_NE(f->Model(), nullptr);
    EXPECT_EQ(f->Model()->Key(), kFitGauss);
    FitDialog* d = Params(f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(*d, IDC_FITDLG_FIT), "x  &Iterieren");
    EXPECT_EQ(Text(*d, IDC_FITDLG_FREE), "Amplitude");
    TypeOver(*d, IDC_FITDLG_VALUE, "2");
    TypeOver(*d, IDC_FITDLG_VALUE + 1, "4.2");
    TypeOver(*d, IDC_FITDLG_VALUE + 2, "1");
    TypeOver(*d, IDC_FITDLG_ITERATIONS, "60");
    win::TestDriver::Click(*d, IDC_FITDLG_FIT);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    const double* p = f->Model()->Values();
    EXPECT_NEAR(p[0], 3.0, 0.02);
    EXPECT_NEAR(p[1], 5.0, 0.02);
    EXPECT_NEAR(std::fabs(p[2]), 1.5, 0.02);
    // Chi-square is shown, small against the peak's size.
    EXPECT_FALSE(d->ChiText().empty());
    EXPECT_LT(std::stod(d->ChiText()), 0.05);
    // The shown values follow the fit.
    EXPECT_NEAR(std::stod(Text(*d, IDC_FITDLG_VALUE + 1)), 5.0, 0.02);
    // The fit curve on the screen goes through the peak and the flanks.
    const QImage img = Grab(f);
    EXPECT_TRUE(Shows(f, img, 5, 3, 2));
    EXPECT_TRUE(Shows(f, img, 3.5, 3 * std::exp(-1.0), 2));
    EXPECT_FALSE(Shows(f, img, 5, 1.5, 2));
}

// The fit curve's label stays beside a parameter dialog opened from the menu;
// "Iterieren" brings it to the fitted values at once, not only at OK.
TEST_F(FitRunTest, TheLabelFollowsEachIterationRun) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(FitModel::ConstructFromDesc(FitFunctionDesc::Find(kFitGauss)));
    ASSERT_FALSE(f->Model()->InitDefaults());
    f->Model()->Values()[0] = 2;
    f->Model()->Values()[1] = 4.2;
    f->Model()->Values()[2] = 1;
    f->ShowParamLabel();
    const std::string start = f->ModelLabel();
    f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
    FitDialog* d = Params(f);
    ASSERT_NE(d, nullptr);
    const Curve* curve = f->Plot()->CurveOfSlot(kFitSlotModel);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(std::string(curve->texts[0].text), start);
    TypeOver(*d, IDC_FITDLG_ITERATIONS, "60");
    win::TestDriver::Click(*d, IDC_FITDLG_FIT);
    Settle();
    EXPECT_NEAR(f->Model()->Values()[1], 5.0, 0.02);
    EXPECT_NE(f->ModelLabel(), start);
    EXPECT_EQ(std::string(curve->texts[0].text), f->ModelLabel());
}

TEST_F(FitRunTest, TheModelDialogListsTheUserModelFirstAndShowsTheCurrentModel) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(FitModel::ConstructFromDesc(FitFunctionDesc::Find(kFitGauss)));
    ASSERT_FALSE(f->Model()->InitDefaults());
    std::vector<std::string> entries;
    int selected = -1;
    std::string equation, caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        entries = ListEntries(w, IDC_FITMODEL_LIST);
        selected = dynamic_cast<win::ListBox*>(w.ChildWithId(IDC_FITMODEL_LIST))->GetSelIndex();
        equation = Text(w, IDC_FITMODEL_FORMULA);
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    // The model was changed: whether it is to be saved first, No.
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    f->Send(win::WM_COMMAND, CM_FIT_CHOOSEMODEL, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Neues Fit-Modell wählen: aktuelles Modell speichern?");
    EXPECT_EQ(driver.Boxes()[0].caption, f->GetWindowText());
    EXPECT_EQ(caption, "Fitmodell auswählen");
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries[0], "Benutzerdefinierte Funktion");
    EXPECT_EQ(entries[2], "Gauß-Peak");
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(equation, "y = A·e^- ((x - x0)/B) ²");
    // Cancel keeps the model and opens no parameter dialog.
    EXPECT_EQ(f->Model()->Key(), kFitGauss);
    EXPECT_FALSE(f->IsFitDialogOpen());
}

TEST_F(FitRunTest, ASizedModelAsksItsSizeAndCancelKeepsTheOldModel) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    FitModel* old = f->Model();
    // Cancel on the save question keeps the changed model and shows no list.
    const int modals = driver.ModalRuns();
    driver.AnswerNextBox(win::IDCANCEL);
    f->Send(win::WM_COMMAND, CM_FIT_CHOOSEMODEL, 0);
    EXPECT_EQ(f->Model(), old);
    EXPECT_EQ(driver.ModalRuns(), modals);
    // Without a change nothing is asked.
    f->ModifiedState(0);
    std::string caption, prompt;
    driver.OnNextModal([](win::Window& w) {
        // "Lorentz-Peaks mit Basislinie" by a double click.
        ClickListEntry(w, IDC_FITMODEL_LIST, 5, true);
    });
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        prompt = Text(w, IDC_INPUT_PROMPT);
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_CHOOSEMODEL, 0);
    EXPECT_EQ(caption, "Lorentz-Peaks mit Basislinie");
    EXPECT_EQ(prompt, "Zahl der Lorentz-Peaks");
    EXPECT_EQ(f->Model(), old);

    // With a count of two the model gets its baseline and two peaks.
    ChooseSizedModel(f, 5, "2");
    ASSERT_NE(f->Model(), nullptr);
    EXPECT_EQ(f->Model()->Key(), kFitLorentzBase);
    EXPECT_EQ(f->Model()->ParamCount(), 9);
    // The description followed the model.
    EXPECT_STREQ(f->description, "Lorentz-Peaks mit Basislinie");
    ASSERT_TRUE(f->IsFitDialogOpen());
    // Nine parameters: the rows scroll.
    auto* bar = dynamic_cast<win::ScrollBar*>(f->ParamDialog()->ChildWithId(IDC_FITDLG_ROWBAR));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsWindowVisible());
    ASSERT_NE(bar->Bar(), nullptr);
    EXPECT_EQ(bar->Bar()->maximum(), 2);
    EXPECT_TRUE(f->ParamDialog()->ChildWithId(IDC_FITDLG_VALUE + 6)->IsWindowEnabled());
    f->ParamDialog()->Send(win::WM_VSCROLL, win::SB_LINEDOWN, 0);
    EXPECT_EQ(f->ParamDialog()->FirstRow(), 1);
    EXPECT_EQ(Text(*f->ParamDialog(), IDC_FITDLG_FREE), f->Model()->ParamName(1));
}

TEST_F(FitRunTest, AShortModelShowsOnlyItsRows) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    FitDialog* d = LineWithParams(f);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->ChildWithId(IDC_FITDLG_ROWBAR)->IsWindowVisible());
    EXPECT_TRUE(d->ChildWithId(IDC_FITDLG_VALUE + 1)->IsWindowEnabled());
    for (int r = 2; r < kFitDialogRows; ++r) {
        EXPECT_FALSE(d->ChildWithId(IDC_FITDLG_VALUE + r)->IsWindowEnabled()) << r;
        EXPECT_FALSE(d->ChildWithId(IDC_FITDLG_FREE + r)->IsWindowVisible()) << r;
    }
    // The menu command toggles the dialog.
    f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
    EXPECT_FALSE(f->IsFitDialogOpen());
}

TEST_F(FitRunTest, ThePolynomialIsFittedAtOnce) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 20, 0.5, 2);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    ChooseSizedModel(f, 1, "1");
    ASSERT_NE(f->Model(), nullptr);
    FitDialog* d = Params(f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(*d, IDC_FITDLG_FIT), "F&it");
    EXPECT_FALSE(d->ChildWithId(IDC_FITDLG_ITERATIONS)->IsWindowVisible());
    EXPECT_EQ(f->RunFit(-1, true, 1e-8), -1);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_NEAR(f->Model()->Values()[0], 2, 1e-9);
    EXPECT_NEAR(f->Model()->Values()[1], 0.5, 1e-9);
}

TEST_F(FitRunTest, NonFiniteDataAreFilteredOnlyAfterTheWarning) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    const int32_t n = f->dataY.Count();
    f->dataY.At1D<double>(10) = std::nan("");
    f->dataCheck = -1;
    auto model = FitModel::ConstructFromDesc(FitFunctionDesc::Find(kFitGauss));
    model->InitDefaults();
    model->Values()[0] = 2;
    model->Values()[1] = 4.5;
    model->Values()[2] = 1;
    model->iterations = 60;
    f->SetModel(std::move(model));
    // Cancel: nothing runs, nothing changes.
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_EQ(f->RunFit(-1, true, 1e-8), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fit durchführen:");
    EXPECT_EQ(driver.Boxes()[0].text, "Achtung: Die Daten (oder Gewichte) enthalten ungültige oder "
                                      "unendliche Werte, die ausgeblendet werden!");
    EXPECT_EQ(f->Model()->Values()[0], 2);
    // OK: the fit runs on the remaining points.
    driver.AnswerNextBox(win::IDOK);
    EXPECT_GT(f->RunFit(-1, true, 1e-8), 0);
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_NEAR(f->Model()->Values()[1], 5.0, 0.02);
    // The window keeps its NaN; the next fit filters again without asking.
    EXPECT_EQ(f->dataY.Count(), n);
    EXPECT_TRUE(std::isnan(f->dataY.Value1D(10)));
    f->RunFit(-1, true, 1e-8);
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

TEST_F(FitRunTest, WeightsOfAnotherLengthSwitchWeightingOff) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(0, 1));
    Arry w;
    w.Construct1D(kArryDouble, 5);
    f->SetWeights(w);
    ASSERT_EQ(f->weightMode, 3);
    // The data shrink behind the weights' back.
    Arry x, y;
    x.Construct1D(kArryDouble, 7);
    y.Construct1D(kArryDouble, 7);
    for (int32_t i = 0; i < 7; ++i)
        x.At1D<double>(i) = y.At1D<double>(i) = i;
    ASSERT_EQ(f->SetFitData(x, y, kFitSourceCommand), nullptr);
    const double before = f->Model()->Values()[0];
    EXPECT_EQ(f->RunFit(-1, true, 1e-8), 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler bei der Kurvenanpassung!");
    EXPECT_EQ(driver.Boxes()[0].text,
              "Die Fit-Gewichte passen nicht zu den Daten! Die Gewichtung wurde abgeschaltet!");
    EXPECT_EQ(f->weightMode, 0);
    EXPECT_EQ(f->Model()->Values()[0], before);
}

// Individual weights belong to their data points: a new fit range by the
// section dialog takes the weights of the points in it, the fit keeps the
// weighting on, and the weights dialog shows them for the range.
TEST_F(FitRunTest, IndividualWeightsFollowTheFitRange) {
    SetPeak(301);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_FITWEIGHT_SINGLE);
        win::TestDriver::TypeText(w, IDC_FITWEIGHT_FORMULA, "FX + 1");
        win::TestDriver::Click(w, IDC_FITWEIGHT_COMPUTE);
        win::TestDriver::Click(w, win::IDOK);
    });
    f->Send(win::WM_COMMAND, CM_FIT_WEIGHTS, 0);
    ASSERT_EQ(f->weightMode, 3);

    // The fit range x = 2 .. 4 (the points 60 to 120) in the section dialog.
    f->Send(win::WM_COMMAND, CM_FIT_SECTION, 0);
    FitSubDialog* section = f->SectionDialog();
    ASSERT_NE(section, nullptr);
    win::TestDriver::TypeText(*section, IDC_SEC_LOWER, "2");
    win::TestDriver::TypeText(*section, IDC_SEC_UPPER, "4");
    win::TestDriver::Click(*section, win::IDOK);
    Settle();
    ASSERT_EQ(f->dataX.Count(), 61);
    driver.ClearBoxes();
    EXPECT_NE(f->RunFit(-1, true, 1e-8), 0);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    EXPECT_EQ(std::abs(f->weightMode), 3);
    ASSERT_EQ(f->weights.Count(), 61);
    EXPECT_DOUBLE_EQ(f->weights.Value1D(0), 3);
    EXPECT_DOUBLE_EQ(f->weights.Value1D(60), 5);
    const std::vector<double> shown = WeightsAfterClicks(f, {win::IDCANCEL});
    ASSERT_EQ(shown.size(), 61u);
    EXPECT_DOUBLE_EQ(shown.front(), 3);
    EXPECT_DOUBLE_EQ(shown.back(), 5);
}

// The weights of 301 points, drawn row under row a line of text high (the grid
// lines a row apart), with the last row reached by Ctrl+PageDown.
TEST_F(FitRunTest, TheWeightGridDrawsRowsALineHighAndScrollsToTheLast) {
    EXPECT_TRUE(LookAtWeightGrid(301, [](win::Window&, TGrid& grid) {
        grid.Widget()->repaint();
        QApplication::processEvents();
        const int line = QFontMetrics(grid.Widget()->font()).height();
        EXPECT_GE(grid.RowHeight(), line);
        const QImage shot = grid.Widget()->grab().toImage();
        const int x = std::min(grid.GetColumnWidth() / 2, shot.width() - 1);
        std::vector<int> lines;
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixel(x, y) == qRgb(0x80, 0x80, 0x80)) lines.push_back(y);
        EXPECT_GE(lines.size(), 5u);
        EXPECT_LE(int(lines.size()), shot.height() / line + 1);
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i] - lines[i - 1], grid.RowHeight()) << i;
        QTest::keyClick(grid.GetEditor() && grid.GetEditor()->Widget()->isVisible()
                            ? grid.GetEditor()->Widget()
                            : grid.Widget(),
                        Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(grid.CurrentRow(), 300);
        EXPECT_GT(grid.TopRow(), 0);
        EXPECT_GE(grid.TopRow() + grid.PageRows(), 301);
    }));
}

// The weights dialog's one column takes the grid's width, so that a weight of
// six digits shows whole ("14.2857", not its end).
TEST_F(FitRunTest, TheWeightColumnShowsWholeNumbers) {
    EXPECT_TRUE(LookAtWeightGrid(31, [](win::Window& w, TGrid& grid) {
        win::TestDriver::Click(w, IDC_FITWEIGHT_SINGLE);
        win::TestDriver::TypeText(w, IDC_FITWEIGHT_FORMULA, "-100 / 7");
        win::TestDriver::Click(w, IDC_FITWEIGHT_COMPUTE);
        QApplication::processEvents();
        const QFontMetrics metrics(grid.Widget()->font());
        EXPECT_GT(grid.GetColumnWidth(), metrics.horizontalAdvance("-14.2857") + 2);
    }));
}

TEST_F(FitRunTest, InverseWeightsGiveAHundredWhereYIsZero) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 5, 1, -2); // y = -2, -1, 0, 1, 2
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    // The weights dialog: the second scheme, "==>" and OK.
    const std::vector<double> shown =
        WeightsAfterClicks(f, {IDC_FITWEIGHT_INVERSE, IDC_FITWEIGHT_FILL, win::IDOK});
    EXPECT_EQ(shown, (std::vector<double>{0.5, 1, 100, 1, 0.5}));
    EXPECT_EQ(f->weightMode, 1);
    EXPECT_EQ(f->PrepareWeights(), nullptr);
    EXPECT_EQ(f->weightMode, -1);
    EXPECT_EQ(Column(f->weights), (std::vector<double>{0.5, 1, 100, 1, 0.5}));
}

TEST_F(FitRunTest, IndividualWeightsAskWhenTheDataChangedMeanwhile) {
    struct Case {
        uint32_t start, count;
        const char* question;
    };
    const Case cases[] = {
        {5, 10,
         "Der Ausschnitt der Fitdaten wurde geändert!\nSollen die Gewichte auf den neuen "
         "Ausschnitt übertragen werden?)"},
        {2, 8,
         "Die Form der Fitdaten wurde geändert und passt nicht mehr zu den Gewichten!\n        "
         "            Trotzdem beenden? (Die Gewichte gehen dabei verloren!)"},
    };
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 20, 1, 0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    for (const Case& c : cases) {
        f->dataX.SetRangeN(0, 10, 1, 0);
        f->dataY.SetRangeN(0, 10, 1, 0);
        Arry w;
        w.Construct1D(kArryDouble, 10);
        for (int32_t i = 0; i < 10; ++i)
            w.At1D<double>(i) = 2;
        f->SetWeights(w);
        driver.ClearBoxes();
        bool stayed = false;
        driver.OnNextModal([&](win::Window& dlg) {
            // Meanwhile the fit data become another section.
            f->dataX.SetRangeN(c.start, c.count, 1, 0);
            f->dataY.SetRangeN(c.start, c.count, 1, 0);
            driver.AnswerNextBox(win::IDCANCEL);
            dlg.Send(win::WM_COMMAND, win::IDOK, 0);
            stayed = dlg.IsCreated();
            win::TestDriver::Click(dlg, win::IDCANCEL);
        });
        f->Send(win::WM_COMMAND, CM_FIT_WEIGHTS, 0);
        EXPECT_TRUE(stayed) << c.start;
        ASSERT_EQ(driver.Boxes().size(), 1u) << c.start;
        EXPECT_EQ(driver.Boxes()[0].caption, "Fitgewichte übernehmen:");
        EXPECT_EQ(driver.Boxes()[0].text, c.question);
    }
}

TEST_F(FitRunTest, AUserFormulaIsCheckedTestedAndFitted) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 30, 0.25, 3);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    std::string caption;
    driver.OnNextModal([](win::Window& w) { ClickListEntry(w, IDC_FITMODEL_LIST, 0, true); });
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        // A formula with an error: the check says so and the dialog stays.
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA, "Var a=1, b=0; y = a*x + ;");
        win::TestDriver::Click(w, IDC_USERFUNC_CHECK);
        win::TestDriver::Click(w, IDC_USERFUNC_OK);
        EXPECT_TRUE(w.IsCreated());
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA, "Var a=1, b=0; y = a*x + b;");
        win::TestDriver::Click(w, IDC_USERFUNC_CHECK);
        win::TestDriver::TypeText(w, IDC_USERFUNC_X, "2");
        win::TestDriver::Click(w, IDC_USERFUNC_TEST);
        win::TestDriver::Click(w, IDC_USERFUNC_OK);
    });
    f->Send(win::WM_COMMAND, CM_FIT_CHOOSEMODEL, 0);
    EXPECT_EQ(caption, "Fitfunktion bearbeiten");
    const auto& boxes = driver.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& b : boxes)
        EXPECT_EQ(b.caption, "Benutzerdefinierte Funktion");
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ(boxes[1].text, boxes[0].text);
    EXPECT_EQ(Trimmed(boxes[2].text), "Die Funktion ist syntaktisch korrekt.");
    EXPECT_EQ(Trimmed(boxes[3].text), "f( 2 ) = 2");
    ASSERT_NE(f->Model(), nullptr);
    EXPECT_EQ(f->Model()->Key(), kFitUser);
    EXPECT_EQ(f->Model()->ParamCount(), 2);
    FitDialog* d = Params(f);
    ASSERT_NE(d, nullptr);
    TypeOver(*d, IDC_FITDLG_ITERATIONS, "30");
    win::TestDriver::Click(*d, IDC_FITDLG_FIT);
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_NEAR(f->Model()->Values()[0], 0.25, 1e-6);
    EXPECT_NEAR(f->Model()->Values()[1], 3, 1e-6);
    // Undo brings the values before the fit back.
    win::TestDriver::Click(*d, IDC_FITDLG_UNDO);
    EXPECT_EQ(f->Model()->Values()[0], 1);
}

// The x of "&Testen mit:" is read as any number field reads: a number or an
// expression of the command language; a text that is neither gives the field's
// message, keeps the dialog and tests nothing.
TEST_F(FitRunTest, TheTestXTakesAFormulaAndRefusesAWrongOne) {
    // The program's own evaluator of the command language, as it runs.
    InstallExpressionHooks();
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 1));
    bool stayed = false;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA, "Var a=2, b=1; y = a*x + b;");
        win::TestDriver::TypeText(w, IDC_USERFUNC_X, "3*2+1");
        win::TestDriver::Click(w, IDC_USERFUNC_TEST);
        win::TestDriver::TypeText(w, IDC_USERFUNC_X, "abc");
        win::TestDriver::Click(w, IDC_USERFUNC_TEST);
        stayed = w.IsCreated();
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_FORMULA, 0);
    EXPECT_TRUE(stayed);
    const auto& boxes = driver.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Benutzerdefinierte Funktion");
    EXPECT_EQ(Trimmed(boxes[0].text), "f( 7 ) = 15");
    EXPECT_EQ(boxes[1].caption, "Eingabefehler");
    UserFuncDialog::TestX() = 0;
    SetScalarEvaluator(nullptr);
}

TEST_F(FitRunTest, KeepingParametersOfAChangedCountIsRefused) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 1));
    driver.OnNextModal([this](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA,
                                  "Var a=1, b=0, d=0; y = a*x*x + b*x + d;");
        // "&Parameter beibehalten" from the menu of the button beside "&Ok".
        driver.ChooseNextMenuItem(CM_USERFUNC_KEEPPARAMS);
        win::TestDriver::Click(w, IDC_USERFUNC_ACCEPTMENU);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.IsCreated());
        EXPECT_FALSE(dynamic_cast<UserFuncDialog&>(w).KeepParams());
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_FORMULA, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Parameter können nur dann übernommen werden, wenn sich ihre Anzahl nicht ändert!");
    EXPECT_EQ(f->Model()->ParamCount(), 2);
    EXPECT_EQ(f->Model()->Values()[0], 2);
}

TEST_F(FitRunTest, ReadyMadeTermsAreInsertedWithTheirDeclarations) {
    const FuncInsertTable& t = FitInsertTable();
    UserFunction fn("x", "y");
    int caret = -1;
    // The Gauss peak with index 2 into an empty formula.
    EXPECT_EQ(
        UserFuncDialog::InsertTerm(t, 3, 2, fn, "", 0, 0, &caret),
        "Var gAmp2 = 1, gx2 = 2, gW2 = 0.1;\r\n\r\ny = gAmp2 * exp(-sqr((x - gx2) / gW2));\r\n");
    EXPECT_EQ(caret, 2 + 36);
    // The polynomial of order 3 into a formula.
    EXPECT_EQ(UserFuncDialog::InsertTerm(t, 6, 3, fn, "y = c", 5, 5, &caret),
              "Var a1 = 1, a2 = 0.1, a3 = 0.01;\r\ny = c + x*(a1 + x*(a2 + x*(a3)))\r\n");
    // Boltzmann without an index.
    EXPECT_EQ(UserFuncDialog::InsertTerm(t, 0, -1, fn, "", 0, 0, &caret),
              "Var bAmp = 1, bx = 0, bW = 1;\r\n\r\ny = bAmp / (1 + exp((x - bx) / bW));\r\n");
}

TEST_F(FitRunTest, ChoosingATermAsksItsIndexAndRaisesTheNextOne) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 1));
    UserFuncDialog::InsertIndex() = 2;
    std::string text, prompt;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA, "");
        driver.OnNextModal([&](win::Window& ask) {
            prompt = Text(ask, IDC_INPUT_PROMPT);
            win::TestDriver::Click(ask, win::IDOK);
        });
        auto* box = dynamic_cast<win::ComboBox*>(w.ChildWithId(IDC_USERFUNC_INSERT));
        ASSERT_NE(box, nullptr);
        QComboBox* combo = qobject_cast<QComboBox*>(box->Widget());
        ASSERT_NE(combo, nullptr);
        PickFromPopup(combo, 3);
        text = Text(w, IDC_USERFUNC_FORMULA);
        // The diode of two diodes asks nothing.
        PickFromPopup(combo, 2);
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_FORMULA, 0);
    EXPECT_EQ(prompt,
              "Parameter-Index für die eingefügte Funktion:\n(-1 um ohne Index einzufügen)");
    EXPECT_EQ(
        text,
        "Var gAmp2 = 1, gx2 = 2, gW2 = 0.1;\r\n\r\ny = gAmp2 * exp(-sqr((x - gx2) / gW2));\r\n");
    EXPECT_EQ(UserFuncDialog::InsertIndex(), 3);
    EXPECT_EQ(driver.ModalRuns(), 2);
    // Cancel left the model's formula alone.
    EXPECT_EQ(f->Model()->ParamCount(), 2);
}

TEST_F(FitRunTest, ARunningFitIsCancelledFromItsProgressDialog) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    auto model = FitModel::ConstructFromDesc(FitFunctionDesc::Find(kFitGauss));
    model->InitDefaults();
    model->Values()[0] = 1;
    model->Values()[1] = 3;
    model->Values()[2] = 3;
    f->SetModel(std::move(model));
    // The user presses "Abbrechen" in the progress dialog as soon as it shows.
    bool pressed = false, closable = true, chosen = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Meanwhile the window neither closes nor changes its model.
        if (!pressed) {
            closable = f->CanClose();
            chosen = f->ChooseModel(false);
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringView(u"Fit läuft"))
                for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                    if (b->text() == "&Abbrechen" && !pressed) {
                        pressed = true;
                        QTest::mouseClick(b, Qt::LeftButton);
                    }
    });
    timer.start(0);
    const int32_t result = f->RunFit(500, true, 0);
    timer.stop();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(closable);
    EXPECT_FALSE(chosen);
    EXPECT_FALSE(f->IsFitting());
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(driver.Boxes().empty());
    // The values are the best ones so far, finite, and short of the answer.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(f->Model()->Values()[i])) << i;
    EXPECT_GT(std::fabs(f->Model()->Values()[0] - 3), 0.05);
}

TEST_F(FitRunTest, ThePointDensityDialogSwitchesToTheDataPoints) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    Settle();
    ASSERT_LT(f->curvePoints, 0);
    bool autoChecked = false, countEnabled = true;
    driver.OnNextModal([&](win::Window& w) {
        autoChecked =
            dynamic_cast<win::CheckBox*>(w.ChildWithId(IDC_FITRANGE_AUTO))->GetCheck() == 1;
        countEnabled = w.ChildWithId(IDC_FITRANGE_COUNT)->IsWindowEnabled();
        win::TestDriver::Click(w, IDC_FITRANGE_EXACT);
        win::TestDriver::Click(w, win::IDOK);
    });
    f->Send(win::WM_COMMAND, CM_FIT_DENSITY, 0);
    Settle();
    EXPECT_TRUE(autoChecked);
    EXPECT_FALSE(countEnabled);
    EXPECT_EQ(f->curvePoints, kGridDataX);
    EXPECT_EQ(Column(f->curveX), Column(f->dataX));

    // A defined count over a range of its own.
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_FITRANGE_DEFINED);
        win::TestDriver::TypeText(w, IDC_FITRANGE_COUNT, "5");
        win::TestDriver::TypeText(w, IDC_FITRANGE_LOW, "0");
        win::TestDriver::TypeText(w, IDC_FITRANGE_HIGH, "20");
        win::TestDriver::Click(w, win::IDOK);
    });
    f->Send(win::WM_COMMAND, CM_FIT_DENSITY, 0);
    Settle();
    EXPECT_EQ(f->curvePoints, 5);
    EXPECT_EQ(Column(f->curveX), (std::vector<double>{0, 5, 10, 15, 20}));
}

TEST_F(FitRunTest, AnInsertedPolynomialIsAFormulaTheModelTakes) {
    auto model = FitModel::ConstructUser("Var a=1; y = a*x;");
    int caret = 0;
    const std::string text =
        UserFuncDialog::InsertTerm(FitInsertTable(), 6, 3, model->Formula(), "", 0, 0, &caret);
    EXPECT_TRUE(model->Formula().SetDefinition(text.c_str(), false))
        << model->Formula().compiled.ErrorText();
    EXPECT_EQ(model->ParamCount(), 3);
}

TEST_F(FitRunTest, EnterInTheFormulaMakesANewLine) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 1));
    std::string text;
    bool open = false;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA, "Var a=1;");
        QWidget* edit = w.ChildWithId(IDC_USERFUNC_FORMULA)->Widget();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Y);
        open = w.IsCreated();
        text = Text(w, IDC_USERFUNC_FORMULA);
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_FORMULA, 0);
    EXPECT_TRUE(open);
    EXPECT_EQ(text, "Var a=1;\r\ny");
}

TEST_F(FitRunTest, TheParameterDialogsKeysAndMenuReachTheFitWindow) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    FitDialog* d = LineWithParams(f);
    ASSERT_NE(d, nullptr);
    // Ctrl+D in the dialog shows the difference curve.
    QApplication::setActiveWindow(d->Widget());
    win::TestDriver::Focus(*d, IDC_FITDLG_VALUE);
    win::TestDriver::PressKey(*d, Qt::Key_D, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_TRUE(f->frameFlags & kFitDiffShown);
    // Ctrl+M goes on to the window, whose Ctrl+M closes the dialog.
    win::TestDriver::Focus(*d, IDC_FITDLG_VALUE);
    win::TestDriver::PressKey(*d, Qt::Key_M, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_FALSE(f->IsFitDialogOpen());
    // The settings menu: automatic hiding on.
    f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
    ASSERT_TRUE(f->IsFitDialogOpen());
    driver.ChooseNextMenuItem(CM_FITDLG_AUTOHIDE);
    win::TestDriver::Click(*d, IDC_FITDLG_MENU);
    Settle();
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_EQ(driver.Menus()[0].items.size(), 11u);
    EXPECT_TRUE(d->dockFlags & kFitDockAutoHide);
}

TEST_F(FitRunTest, TheDialogStateGoesIntoTheRecordAndBack) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    int32_t state[2] = {-1, -1};
    f->GetDialogState(state);
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[1], 0);
    f->SetDataStyle(2);
    f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
    ASSERT_TRUE(f->IsFitDialogOpen());
    f->ParamDialog()->Dock().offset = win::POINT{-7, 12};
    f->GetDialogState(state);
    EXPECT_EQ(uint32_t(state[0]), 0x80000000u | (2u << 16) | uint32_t(kFitDockFixed));
    EXPECT_EQ(uint32_t(state[1]), (uint32_t(-7) << 16) | 12u);
    // Another window restores it.
    FitFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g, f);
    g->SetModel(Line(1, 0));
    g->RestoreDialogState(state);
    ASSERT_TRUE(g->IsFitDialogOpen());
    EXPECT_EQ(g->ParamDialog()->dockFlags, kFitDockFixed);
    EXPECT_EQ(g->ParamDialog()->Dock().offset.x, -7);
    EXPECT_EQ(g->ParamDialog()->Dock().offset.y, 12);
    EXPECT_EQ(g->DataStyle(), 2);
}

TEST_F(FitRunTest, AnAutoHidingDialogLeavesAndReturnsWithItsWindow) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    FitDialog* d = LineWithParams(f);
    ASSERT_NE(d, nullptr);
    d->Send(win::WM_COMMAND, CM_FITDLG_AUTOHIDE, 0);
    ASSERT_TRUE(d->dockFlags & kFitDockAutoHide);
    // Another document window becomes active: the dialog goes.
    FitFrame* g = OpenThroughClient();
    ASSERT_NE(g, f);
    Settle();
    EXPECT_FALSE(f->IsFitDialogOpen());
    EXPECT_TRUE(d->dockFlags & kFitDockReopen);
    // The fit window active again: the dialog is back.
    client->Windows().ActivateWindow(f);
    Settle();
    EXPECT_TRUE(f->IsFitDialogOpen());
    EXPECT_FALSE(d->dockFlags & kFitDockReopen);
    // Without automatic hiding it stays.
    d->Send(win::WM_COMMAND, CM_FITDLG_AUTOHIDE, 0);
    client->Windows().ActivateWindow(g);
    Settle();
    EXPECT_TRUE(f->IsFitDialogOpen());
}

TEST_F(FitRunTest, TabScrollsTheRowsOfALongParameterList) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    std::string text = "Var ";
    for (int i = 1; i <= 12; ++i)
        text += "p" + std::to_string(i) + "=" + std::to_string(i) + (i < 12 ? ", " : "; y = p1");
    for (int i = 2; i <= 12; ++i)
        text += " + p" + std::to_string(i);
    text += ";";
    auto model = FitModel::ConstructUser(text.c_str());
    ASSERT_EQ(model->ParamCount(), 12);
    f->SetModel(std::move(model));
    f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
    FitDialog* d = Params(f);
    ASSERT_NE(d, nullptr);
    QApplication::setActiveWindow(d->Widget());
    auto tab = [&](bool back) {
        win::TestDriver::PressKey(*d, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        win::TestDriver::ReleaseModifiers();
    };
    auto focused = [] {
        win::Window* w = win::Window::GetFocusWindow();
        return w ? w->GetId() : -1;
    };
    win::TestDriver::Focus(*d, IDC_FITDLG_VALUE + 6);
    for (int step = 1; step <= 5; ++step) {
        tab(false);
        EXPECT_EQ(d->FirstRow(), step);
        EXPECT_EQ(focused(), IDC_FITDLG_VALUE + 6);
        EXPECT_EQ(Text(*d, IDC_FITDLG_FREE + 6), "p" + std::to_string(7 + step));
    }
    // At the end of the list Tab leaves the values for the free column, and at
    // its end for the factor.
    tab(false);
    EXPECT_EQ(d->FirstRow(), 5);
    EXPECT_EQ(focused(), IDC_FITDLG_FREE);
    win::TestDriver::Focus(*d, IDC_FITDLG_FREE + 6);
    tab(false);
    EXPECT_EQ(d->FirstRow(), 5);
    EXPECT_EQ(focused(), IDC_FITDLG_FACTOR);
    // Shift+Tab before the first row scrolls back up one row at a time.
    win::TestDriver::Focus(*d, IDC_FITDLG_FREE);
    tab(true);
    EXPECT_EQ(d->FirstRow(), 4);
    EXPECT_EQ(focused(), IDC_FITDLG_FREE);
    // A value typed in a row that scrolls away is kept.
    TypeOver(*d, IDC_FITDLG_VALUE, "42");
    tab(true);
    EXPECT_EQ(d->FirstRow(), 3);
    EXPECT_EQ(f->Model()->Values()[4], 42);
}

namespace {

// The client's data transfer as the dialogs see it: set 4 holds x, y and z.
class OneSetClient : public ClientServices {
public:
    explicit OneSetClient(int32_t n) {
        for (Arry* a : {&x, &y, &z})
            a->Construct1D(kArryDouble, n);
        for (int32_t i = 0; i < n; ++i) {
            x.At1D<double>(i) = i;
            y.At1D<double>(i) = 10 + i;
            z.At1D<double>(i) = 20 + i;
        }
        SetClientServicesForTesting(this);
    }
    ~OneSetClient() override { SetClientServicesForTesting(nullptr); }
    int32_t AddWindows(IdxSel&, int32_t, int32_t) override { return kClientRefused; }
    int32_t AddDiagrams(IdxSel&, int32_t) override { return kClientRefused; }
    int32_t TransferData(DataTransferRequest& r) override {
        r.source = 4;
        r.second = 4;
        r.x = &x;
        r.y = &y;
        r.z = &z;
        r.name = "Gewichte";
        return kClientDone;
    }
    Arry x, y, z;
};

} // namespace

TEST_F(FitRunTest, WeightsComeFromAFieldOfADataSet) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 4, 1, 0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    ClientServices* before = GetClientServices();
    {
        // A set of another length: the message, nothing changes.
        OneSetClient other(6);
        const std::vector<double> shown =
            WeightsAfterClicks(f, {IDC_FITWEIGHT_SINGLE, IDC_FITWEIGHT_DATASET, win::IDCANCEL});
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("Die Form der Daten passt nicht zu den Fit-Daten!"),
                  std::string::npos)
            << driver.Boxes()[0].text;
        EXPECT_EQ(shown, (std::vector<double>{1, 1, 1, 1}));
    }
    {
        // The right length: the user picks Z of the three fields.
        OneSetClient same(4);
        driver.ClearBoxes();
        driver.OnNextModal([&](win::Window& w) {
            win::TestDriver::Click(w, IDC_FITWEIGHT_SINGLE);
            driver.OnNextModal([](win::Window& ask) {
                win::TestDriver::Click(ask, IDC_FIELD_GROUP + 3);
                win::TestDriver::Click(ask, win::IDOK);
            });
            win::TestDriver::Click(w, IDC_FITWEIGHT_DATASET);
            win::TestDriver::Click(w, win::IDOK);
        });
        f->Send(win::WM_COMMAND, CM_FIT_WEIGHTS, 0);
        EXPECT_TRUE(driver.Boxes().empty());
        EXPECT_EQ(f->weightMode, 3);
        EXPECT_EQ(Column(f->weights), (std::vector<double>{20, 21, 22, 23}));
    }
    SetClientServicesForTesting(before);
}

TEST_F(FitRunTest, WeightsAreComputedFromTheFitDataByAFormula) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 4, 2, 1); // x = 0..3, y = 1, 3, 5, 7
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    std::vector<double> afterBad, afterGood;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_FITWEIGHT_SINGLE);
        EXPECT_TRUE(w.ChildWithId(IDC_FITWEIGHT_COMPUTE)->IsWindowEnabled());
        EXPECT_FALSE(w.ChildWithId(IDC_FITWEIGHT_FILL)->IsWindowEnabled());
        // An expression that fails leaves the weights alone.
        win::TestDriver::TypeText(w, IDC_FITWEIGHT_FORMULA, "FY +* 2");
        win::TestDriver::Click(w, IDC_FITWEIGHT_COMPUTE);
        afterBad = Column(dynamic_cast<FitWeightDialog&>(w).Working());
        win::TestDriver::TypeText(w, IDC_FITWEIGHT_FORMULA, "FX + FY * FW");
        win::TestDriver::Click(w, IDC_FITWEIGHT_COMPUTE);
        afterGood = Column(dynamic_cast<FitWeightDialog&>(w).Working());
        win::TestDriver::Click(w, win::IDOK);
    });
    f->Send(win::WM_COMMAND, CM_FIT_WEIGHTS, 0);
    EXPECT_EQ(afterBad, (std::vector<double>{1, 1, 1, 1}));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(afterGood, (std::vector<double>{1, 4, 7, 10}));
    EXPECT_EQ(Column(f->weights), (std::vector<double>{1, 4, 7, 10}));
    EXPECT_STREQ(FitWeightDialog::Formula().Text(), "FX + FY * FW");
    // The fit data themselves are untouched.
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{1, 3, 5, 7}));
}

TEST_F(FitRunTest, TypedValuesRedrawTheFitCurveOnRequest) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    FitDialog* d = LineWithParams(f);
    ASSERT_NE(d, nullptr);
    Settle();
    // The fit curve y = x lies off the data; typed values 2 and 1 put it on them.
    EXPECT_TRUE(Shows(f, Grab(f), 20, 20, 2));
    TypeOver(*d, IDC_FITDLG_VALUE, "2");
    TypeOver(*d, IDC_FITDLG_VALUE + 1, "1");
    win::TestDriver::Click(*d, IDC_FITDLG_RECOMPUTE);
    Settle();
    EXPECT_EQ(f->Model()->Values()[0], 2);
    EXPECT_EQ(f->Model()->Values()[1], 1);
    const QImage img = Grab(f);
    EXPECT_TRUE(Shows(f, img, 20, 41, 2));
    EXPECT_FALSE(Shows(f, img, 20, 20, 2));
    // The data-curve style buttons.
    win::TestDriver::Click(*d, IDC_FITDLG_STYLECROSS);
    EXPECT_EQ(f->DataStyle(), 2);
    // OK closes and gives the fit curve its parameter text.
    win::TestDriver::Click(*d, win::IDOK);
    EXPECT_FALSE(f->IsFitDialogOpen());
    const Curve* curve = f->Plot()->CurveOfSlot(kFitSlotModel);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(std::string(curve->texts[0].text), f->ModelLabel());
}

// The weights and the formula dialogs as a person uses them by keys: Tab leaves
// the grid of weights and the list of terms, so it reaches every control and
// the buttons; nothing is cut or covered.
TEST_F(FitRunTest, TabReachesEveryControlOfTheWeightsAndFormulaDialogs) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 4, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    for (uint32_t command : {uint32_t(CM_FIT_WEIGHTS), uint32_t(CM_FIT_FORMULA)}) {
        std::vector<std::string> problems;
        driver.OnNextModal([&](win::Window& w) {
            if (command == CM_FIT_WEIGHTS) win::TestDriver::Click(w, IDC_FITWEIGHT_SINGLE);
            QApplication::setActiveWindow(w.Widget());
            QApplication::processEvents();
            problems = win::LayoutProblems(*w.Widget());
            for (std::string& p : win::DialogProblems(static_cast<win::Dialog&>(w)))
                problems.push_back(std::move(p));
            win::TestDriver::Click(w, win::IDCANCEL);
        });
        f->Send(win::WM_COMMAND, command, 0);
        for (const std::string& p : problems)
            ADD_FAILURE() << command << ": " << p;
    }
}

// The parameter dialog by keys: Tab from the first control reaches every shown
// control, the free check boxes of a and b too; nothing is cut or covered.
TEST_F(FitRunTest, TabReachesEveryControlOfTheParameterDialog) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    SetLine(0, 4, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 0));
    f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
    ASSERT_TRUE(f->IsFitDialogOpen());
    auto* d = static_cast<win::Dialog*>(f->ParamDialog());
    QApplication::setActiveWindow(d->Widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->Widget()));
    for (const int box : {9660, 9661})
        EXPECT_TRUE(d->GetDlgItem(box)->IsWindowVisible()) << box;
    std::vector<std::string> problems = win::LayoutProblems(*d->Widget());
    for (std::string& p : win::DialogProblems(*d))
        problems.push_back(std::move(p));
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}

// Alt and a label's letter go to the field beside the label, from the formula too;
// the box of terms opens its list as it gets the focus.
TEST_F(FitRunTest, LabelKeysOfTheFormulaDialogReachTheirFields) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(2, 1));
    struct Case {
        Qt::Key key;
        int field;
    };
    for (const Case c : {Case{Qt::Key_X, IDC_USERFUNC_X}, Case{Qt::Key_E, IDC_USERFUNC_INSERT},
                         Case{Qt::Key_F, IDC_USERFUNC_FORMULA}}) {
        QWidget* after = nullptr;
        QWidget* field = nullptr;
        driver.OnNextModal([&](win::Window& w) {
            QApplication::setActiveWindow(w.Widget());
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.Widget()));
            win::TestDriver::Focus(w, c.field == IDC_USERFUNC_FORMULA ? IDC_USERFUNC_X
                                                                      : IDC_USERFUNC_FORMULA);
            QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
            win::TestDriver::ReleaseModifiers();
            QCoreApplication::processEvents();
            after = QApplication::focusWidget();
            field = w.ChildWithId(c.field)->Widget();
            // The open list of the box has the keys.
            if (auto* box = qobject_cast<QComboBox*>(field); box && box->view() == after)
                after = field;
            win::TestDriver::Click(w, win::IDCANCEL);
        });
        f->Send(win::WM_COMMAND, CM_FIT_FORMULA, 0);
        EXPECT_TRUE(field && after && (after == field || field->isAncestorOf(after)))
            << QKeySequence(c.key).toString().toStdString();
    }
}

// A start value typed into the parameter dialog is a change of the fit: choosing
// another model asks first, also while the value is still in its field. After
// the switch the dialog names the new model and shows no chi-square of the old.
TEST_F(FitRunTest, ATypedValueIsAChangeTheModelChoiceAsksAbout) {
    FitFrame* f = OpenOnPeak();
    ASSERT_NE(f, nullptr);
    ChooseInModelDialog(2);
    Type(f, Qt::Key_M, Qt::ControlModifier);
    FitDialog* d = Params(f);
    ASSERT_NE(d, nullptr);
    win::TestDriver::Click(*d, IDC_FITDLG_FIT);
    Settle();
    ASSERT_FALSE(d->ChiText().empty());
    f->ModifiedState(0);
    ASSERT_FALSE(f->State() & kWinModified);
    TypeOver(*d, IDC_FITDLG_VALUE, "2.5");
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    ChooseInModelDialog(4);
    f->Send(win::WM_COMMAND, CM_FIT_CHOOSEMODEL, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Neues Fit-Modell wählen: aktuelles Modell speichern?");
    ASSERT_NE(f->Model(), nullptr);
    EXPECT_EQ(f->Model()->Key(), kFitLorentz);
    ASSERT_TRUE(f->IsFitDialogOpen());
    d = Params(f);
    EXPECT_TRUE(d->ChiText().empty());
    EXPECT_TRUE(Text(*d, IDC_FITDLG_CHI).empty());
    EXPECT_EQ(d->GetWindowText(), f->GetWindowText());
    EXPECT_NE(f->GetWindowText().find(f->Model()->Title()), std::string::npos)
        << f->GetWindowText();
}
