// The model-parameter dialog "Schicht-Daten" as a person uses it: opened by
// Ctrl+M beside the optics window, its pages looked at, values typed and taken
// by Enter, wrong numbers refused, layers added and deleted, the peak list; and
// the model of a three-layer stack built through it compared with a transfer-
// matrix computation of this test.
#include "optics_window_fixture.h"

#include "support/uikit/grid_test_util.h"

#include "platform/testing/layout_check.h"
#include "optics/layer_model.h"
#include "optics/window/gauss_dialog.h"
#include "optics/window/layer_dialogs.h"
#include "optics/window/layer_grid.h"
#include "optics/window/model_dialog.h"
#include "optics/window/volume_fraction_dialog.h"
#include "platform/qt/file_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/grid/dbl_grid.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTabBar>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <array>
#include <complex>
#include <cstring>
#include <optional>

void ModelTransmission(OpticsEvaluation& eval, Arry& out, int32_t series);

namespace {

using cd = std::complex<double>;

class OpticsModelDialogTest : public OpticsWindowTest {
protected:
    TrnFrame* OpenWithDialog() {
        TrnFrame* f = OpenOnSpectrum();
        if (!f) return nullptr;
        QApplication::setActiveWindow(frame->Widget());
        f->SetFocus();
        win::TestDriver::PressKey(*f, Qt::Key_M, Qt::ControlModifier);
        Settle();
        if (MLSimDialog* d = f->ModelDialog()) {
            QApplication::setActiveWindow(d->Widget());
            Settle();
        }
        return f;
    }
    // The dialog over a model of two layers (the first current).
    MLSimDialog* OpenWithTwoLayers(TrnFrame*& f) {
        f = OpenWithDialog();
        if (!f || !f->ModelDialog()) return nullptr;
        MLSimDialog* d = f->ModelDialog();
        // "--> Multi-Layer", then a second layer.
        win::TestDriver::Click(*d, IDC_MODEL_DELETE);
        f->Evaluation().layers.InsertNew(-1, 1);
        d->RefreshLayers();
        f->ParametersChanged();
        Settle();
        return d;
    }
    static OpticLayerRecord Record(TrnFrame* f, int32_t layer = -1) {
        OpticLayerRecord r;
        std::memset(&r, 0, sizeof r);
        LayerList& layers = f->Evaluation().layers;
        layers.At(layer < 0 ? layers.Current() : layer)->ToRecord(r);
        return r;
    }
    static bool Same(const OpticLayerRecord& a, const OpticLayerRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    static void Page(MLSimDialog& d, Qt::Key key) {
        win::TestDriver::PressKey(d, key, Qt::AltModifier);
        Settle();
    }
    // "Einst." has no mnemonic: its tab is clicked.
    static void ShowSettingsPage(MLSimDialog& d) {
        auto* bar = qobject_cast<QTabBar*>(d.GetDlgItem(IDC_MODEL_TABS)->Widget());
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(5).center());
        Settle();
    }
    static void Type(MLSimDialog& d, int id, const char* text) {
        win::TestDriver::TypeText(d, id, text);
        win::TestDriver::PressKey(d, Qt::Key_Return);
        Settle();
    }
};

TEST_F(OpticsModelDialogTest, OpensByKeyWithPagesThatShowWholeAndClosesByEscape) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetWindowText(), "Schicht-Daten");
    for (const std::string& p : win::PageProblems(*d, IDC_MODEL_TABS))
        ADD_FAILURE() << p;
    win::TestDriver::PressKey(*d, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(f->ModelDialog(), nullptr);
    // The command opens it again.
    f->Send(win::WM_COMMAND, CM_TRN_MODELDIALOG, 0);
    Settle();
    EXPECT_NE(f->ModelDialog(), nullptr);
}

TEST_F(OpticsModelDialogTest, EnterTakesTheTypedThicknessAndRecomputes) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    const OpticLayerRecord before = Record(f);
    const int32_t runs = f->Computations();
    Type(*d, IDC_MODEL_THICKNESS, "1234");
    EXPECT_NE(f->ModelDialog(), nullptr); // Enter keeps it open
    OpticLayerRecord expected = before;
    expected.thickness = 1234.0;
    EXPECT_TRUE(Same(Record(f), expected));
    EXPECT_GT(f->Computations(), runs);
}

// A person types a value and goes on with Tab or a click into the next field,
// or steps it with the arrow keys: the model follows at once, as it does for
// Enter, so that the curve never shows another thickness than the field.
TEST_F(OpticsModelDialogTest, AValueAppliesWhenTheFieldIsLeftOrStepped) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    OpticLayer& layer = *f->Evaluation().layers.At(0);
    int32_t runs = f->Computations();
    win::TestDriver::TypeText(*d, IDC_MODEL_THICKNESS, "777");
    win::TestDriver::PressKey(*d, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(layer.p.thickness, 777.0);
    EXPECT_GT(f->Computations(), runs);

    runs = f->Computations();
    win::TestDriver::TypeText(*d, IDC_MODEL_THICKNESS, "640");
    win::TestDriver::Focus(*d, IDC_MODEL_NAME);
    Settle();
    EXPECT_EQ(layer.p.thickness, 640.0);
    EXPECT_GT(f->Computations(), runs);

    runs = f->Computations();
    win::TestDriver::Focus(*d, IDC_MODEL_THICKNESS);
    win::TestDriver::PressKey(*d, Qt::Key_Up);
    Settle();
    EXPECT_EQ(layer.p.thickness, 641.0);
    EXPECT_GT(f->Computations(), runs);

    // A wrong value left by Tab is refused with the range and changes nothing.
    driver.ClearBoxes();
    runs = f->Computations();
    win::TestDriver::TypeText(*d, IDC_MODEL_THICKNESS, "-5");
    win::TestDriver::PressKey(*d, Qt::Key_Tab);
    Settle();
    EXPECT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(layer.p.thickness, 641.0);
    EXPECT_EQ(f->Computations(), runs);
    EXPECT_NE(f->ModelDialog(), nullptr);
}

TEST_F(OpticsModelDialogTest, AWrongNumberIsRefusedAndTheLayerStays) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    Page(*d, Qt::Key_A);
    ASSERT_EQ(d->Page(), 2);
    win::TestDriver::Click(*d, IDC_MODEL_BANDEDGE);
    const OpticLayerRecord before = Record(f);
    driver.ClearBoxes();
    Type(*d, IDC_MODEL_URBACHPOSITION, "150");
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("100"), std::string::npos) << driver.Boxes()[0].text;
    EXPECT_TRUE(Same(Record(f), before));
    EXPECT_NE(f->ModelDialog(), nullptr);
    // Nor can the page be left with it.
    win::TestDriver::TypeText(*d, IDC_MODEL_URBACHPOSITION, "150");
    Page(*d, Qt::Key_B);
    EXPECT_EQ(d->Page(), 2);
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_TRUE(Same(Record(f), before));
    Type(*d, IDC_MODEL_URBACHPOSITION, "1.5");
    EXPECT_EQ(f->Evaluation().layers.At(0)->p.position, 1.5);
}

TEST_F(OpticsModelDialogTest, APeakIsAddedOnlyWhenItsValuesChange) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    Page(*d, Qt::Key_P);
    ASSERT_EQ(d->Page(), 3);
    win::TestDriver::Click(*d, IDC_MODEL_PEAKSON);
    OpticLayer& layer = *f->Evaluation().layers.At(0);
    ASSERT_EQ(layer.peaks.Count(), 0);
    EXPECT_EQ(d->PeakNumber(), 1);
    // The new peak's defaults unchanged: Enter adds nothing.
    win::TestDriver::PressKey(*d, Qt::Key_Return);
    Settle();
    EXPECT_EQ(layer.peaks.Count(), 0);
    // A Gauss peak at 5000 1/cm.
    win::TestDriver::Click(*d, IDC_MODEL_PEAKTYPE + 2);
    Type(*d, IDC_MODEL_PEAKVALUE, "5000");
    Type(*d, IDC_MODEL_PEAKVALUE + 1, "300");
    ASSERT_EQ(layer.peaks.Count(), 1);
    EXPECT_EQ(layer.peaks.Peaks()[0].position, 5000.0);
    EXPECT_EQ(layer.peaks.Peaks()[0].amplitude, 300.0);
    EXPECT_EQ(layer.peaks.Peaks()[0].kind, 1);
}

// "P&eak-Liste anzeigen": the peak dialog inserts into an empty list one
// inactive default peak, deletes it without a recomputation.
TEST_F(OpticsModelDialogTest, ThePeakListInsertsAndDeletes) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    Page(*d, Qt::Key_P);
    OpticLayer& layer = *f->Evaluation().layers.At(0);
    std::vector<std::string> problems;
    std::string line;
    int32_t runsAfterInsert = 0;
    driver.OnNextModal([&](win::Window& w) {
        QApplication::setActiveWindow(w.Widget());
        QApplication::processEvents();
        problems = win::LayoutProblems(*w.Widget());
        for (std::string& p : win::DialogProblems(static_cast<win::Dialog&>(w)))
            problems.push_back(std::move(p));
        win::TestDriver::Click(w, IDC_GAUSS_INSERT);
        auto* list = static_cast<win::ListBox*>(w.ChildWithId(IDC_GAUSS_LIST));
        line = list->GetString(0);
        Settle();
        runsAfterInsert = f->Computations();
        win::TestDriver::Focus(w, IDC_GAUSS_LIST);
        win::TestDriver::Click(w, IDC_GAUSS_DELETE);
        Settle();
        EXPECT_EQ(f->Computations(), runsAfterInsert);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    win::TestDriver::Click(*d, IDC_MODEL_PEAKLIST);
    Settle();
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(line, " 1000\t0\t100\t inaktiv");
    EXPECT_EQ(layer.peaks.Count(), 0);
}

// The reflectance and transmittance of a stack at normal incidence by
// characteristic matrices: layers from the ambient side, N = n - i k, a
// substrate of real index ns whose back surface reflects incoherently.
struct StackResult {
    double T, R;
};
StackResult TransferMatrix(const std::vector<cd>& N, const std::vector<double>& dNm, double nu,
                           double n0, double ns) {
    auto product = [&](bool reversed) {
        cd m[2][2] = {{1, 0}, {0, 1}};
        for (size_t k = 0; k < N.size(); ++k) {
            const size_t j = reversed ? N.size() - 1 - k : k;
            const cd delta = 2.0 * M_PI * N[j] * dNm[j] * 1e-7 * nu;
            const cd a[2][2] = {{std::cos(delta), cd(0, 1) * std::sin(delta) / N[j]},
                                {cd(0, 1) * N[j] * std::sin(delta), std::cos(delta)}};
            const cd r[2][2] = {
                {m[0][0] * a[0][0] + m[0][1] * a[1][0], m[0][0] * a[0][1] + m[0][1] * a[1][1]},
                {m[1][0] * a[0][0] + m[1][1] * a[1][0], m[1][0] * a[0][1] + m[1][1] * a[1][1]}};
            std::memcpy(m, r, sizeof m);
        }
        return std::array<cd, 4>{m[0][0], m[0][1], m[1][0], m[1][1]};
    };
    const auto f = product(false);
    const cd B = f[0] + f[1] * ns, C = f[2] + f[3] * ns;
    const double Tf = 4 * n0 * ns / std::norm(n0 * B + C);
    const double Rf = std::norm((n0 * B - C) / (n0 * B + C));
    const auto b = product(true);
    const cd Bb = b[0] + b[1] * n0, Cb = b[2] + b[3] * n0;
    const double Rfb = std::norm((ns * Bb - Cb) / (ns * Bb + Cb));
    const double Tfb = 4 * ns * n0 / std::norm(ns * Bb + Cb);
    const double Rb = std::pow((ns - n0) / (ns + n0), 2), Tb = 1 - Rb;
    const double denominator = 1 - Rfb * Rb;
    return {Tf * Tb / denominator, Rf + Tf * Tfb * Rb / denominator};
}

// Three layers made in the dialog: multi-layer mode by "--> Multi-Layer", two
// layers inserted through "Schicht-Initialisierung", each thickness typed after
// choosing the layer in the list; the window's model of the transmission then
// agrees with the transfer matrices to 1e-6.
TEST_F(OpticsModelDialogTest, AThreeLayerStackAgreesWithTransferMatrices) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    OpticsEvaluation& e = f->Evaluation();
    EXPECT_EQ(d->GetDlgItem(IDC_MODEL_DELETE)->GetWindowText(), "--> Multi-Layer");
    win::TestDriver::Click(*d, IDC_MODEL_DELETE);
    Settle();
    ASSERT_EQ(e.layers.Current(), 0);
    EXPECT_EQ(d->GetDlgItem(IDC_MODEL_DELETE)->GetWindowText(), "--> Single-Layer");
    for (int k = 0; k < 2; ++k) {
        driver.OnNextModal([](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), kInsertLayerCaption);
            win::TestDriver::PressKey(w, Qt::Key_I, Qt::AltModifier); // "&i-ZnO"
            EXPECT_TRUE(win::TestDriver::WaitForButtonsUp(*w.Widget()));
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        win::TestDriver::Click(*d, IDC_MODEL_INSERT);
        Settle();
    }
    ASSERT_EQ(e.layers.Count(), 3);
    EXPECT_EQ(d->GetDlgItem(IDC_MODEL_DELETE)->GetWindowText(), "Schicht löschen");
    const double thickness[3] = {120, 310, 75};
    const char* typed[3] = {"120", "310", "75"};
    const double index[3] = {2.1, 1.46, 2.35};
    // The inserted layers went above the first: the list starts at the top.
    QApplication::setActiveWindow(d->Widget());
    Settle();
    win::TestDriver::Focus(*d, IDC_MODEL_LAYERS);
    win::TestDriver::PressKey(*d, Qt::Key_Home);
    Settle();
    for (int32_t j = 0; j < 3; ++j) {
        if (j > 0) {
            win::TestDriver::Focus(*d, IDC_MODEL_LAYERS);
            win::TestDriver::PressKey(*d, Qt::Key_Down);
            Settle();
        }
        ASSERT_EQ(e.layers.Current(), j);
        Type(*d, IDC_MODEL_THICKNESS, typed[j]);
        EXPECT_EQ(e.layers.At(j)->p.thickness, thickness[j]);
    }
    for (int32_t j = 0; j < 3; ++j) {
        OpticLayerParams& p = e.layers.At(j)->p;
        // Plain dielectrics but the middle layer, which absorbs above its edge.
        p.indexE0 = index[j];
        p.bandEdgeOn = j == 1;
        p.nAlphaEForm = 0;
        p.peaksOn = 0;
        p.ownBasisOn = 0;
        p.mixingModel = kMixNone;
        p.bandGap = 2.0;
        p.absorptionStrength = 5e3;
        p.urbachEnergy = 0;
        p.defectPrefactor = 0;
    }
    e.substrateIndex = 1.52;
    e.substrateFromData = 0;
    Arry t;
    ModelTransmission(e, t, 0);
    std::vector<std::vector<cd>> media(3);
    for (int32_t j = 0; j < 3; ++j)
        MediumIndexCallback(e, j, media[size_t(j)]);
    ASSERT_EQ(t.Count(), e.data.X.Count());
    double worst = 0;
    for (int32_t i = 0; i < t.Count(); ++i) {
        const std::vector<cd> N = {media[0][size_t(i)], media[1][size_t(i)], media[2][size_t(i)]};
        const StackResult r = TransferMatrix(N, {120, 310, 75}, e.data.X.Value1D(i), 1.0, 1.52);
        worst = std::max(worst, std::abs(r.T - t.Value1D(i)));
    }
    EXPECT_LT(worst, 1e-6);
    // Some point absorbs, so that the complex index takes part.
    double mostAbsorbing = 0;
    for (const cd& n : media[1])
        mostAbsorbing = std::min(mostAbsorbing, n.imag());
    EXPECT_LT(mostAbsorbing, -1e-3);
}

TEST_F(OpticsModelDialogTest, DeletingTheCurrentOfTwoLayersAsksAndLeavesOne) {
    TrnFrame* f = nullptr;
    MLSimDialog* d = OpenWithTwoLayers(f);
    ASSERT_NE(d, nullptr);
    OpticsEvaluation& e = f->Evaluation();
    ASSERT_EQ(e.layers.Count(), 2);
    driver.AnswerNextBox(win::IDYES);
    win::TestDriver::Click(*d, IDC_MODEL_DELETE);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, kLayerParametersCaption);
    EXPECT_NE(driver.Boxes()[0].text.find("Aktuelle Schicht (1) löschen?"), std::string::npos);
    EXPECT_EQ(e.layers.Count(), 1);
    EXPECT_EQ(e.layers.Current(), 0);
}

// "Neue Schicht einfügen" > "Aus Datei laden": an evaluation of two layers asks
// which one; "Alle einfügen" inserts both in their order, a number the one.
TEST_F(OpticsModelDialogTest, LayersFromAFileAreChosenOrInsertedAll) {
    TrnFrame* f = nullptr;
    MLSimDialog* d = OpenWithTwoLayers(f);
    ASSERT_NE(d, nullptr);
    OpticsEvaluation& e = f->Evaluation();
    std::snprintf(e.layers.At(0)->p.name, kLayerNameSize, "%s", "Erste");
    std::snprintf(e.layers.At(1)->p.name, kLayerNameSize, "%s", "Zweite");
    d->RefreshLayers();
    f->ParametersChanged();
    Settle();
    ASSERT_EQ(e.layers.Count(), 2);
    QTemporaryDir dir;
    const std::string saved = dir.filePath("schichten.trd").toStdString();
    ASSERT_TRUE(f->SaveEvaluation(saved.c_str()));
    win::SetFileDialogHookForTesting([saved](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {saved};
        return std::optional<win::FileDialogResult>(result);
    });
    struct Case {
        bool all;
        std::vector<std::string> names;
    };
    const Case cases[] = {{true, {"Erste", "Zweite", "Erste", "Zweite"}},
                          {false, {"Zweite", "Erste", "Zweite", "Erste", "Zweite"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all);
        std::string caption, prompt;
        driver.OnNextModal(
            [](win::Window& w) { win::TestDriver::Click(w, IDC_FILMINIT_COPY + 6); });
        driver.OnNextModal([&](win::Window& w) {
            caption = w.GetWindowText();
            prompt = w.ChildWithId(IDC_INPUT_PROMPT)->GetWindowText();
            if (c.all) {
                win::TestDriver::Click(w, IDC_INPUT_EXTRA);
            } else {
                win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
                win::TestDriver::PressKey(w, Qt::Key_Return);
            }
        });
        // The layer list shows the first layer: the new ones go before it.
        win::TestDriver::Click(*d, IDC_MODEL_INSERT);
        Settle();
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
        EXPECT_EQ(caption, "Schicht laden/einfügen");
        EXPECT_EQ(prompt, "Welche Schichtdefinition der Auswertung soll verwendet werden?");
        std::vector<std::string> names;
        for (int32_t i = 0; i < e.layers.Count(); ++i)
            names.push_back(e.layers.At(i)->p.name);
        EXPECT_EQ(names, c.names);
    }
    win::SetFileDialogHookForTesting({});
}

// The dialog as it first shows: the layer list names the layer on every page
// (nothing of another page lies over it), and the page "n, k" shows its table
// with columns wide enough for their titles.
TEST_F(OpticsModelDialogTest, TheLayerListAndTheNkTableShowWhenTheDialogOpens) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    QWidget* box = d->ChildWithId(IDC_MODEL_LAYERS)->Widget();
    EXPECT_EQ(d->ChildWithId(IDC_MODEL_LAYERS)->GetWindowText(), "1: Glas");
    const Qt::Key pages[] = {Qt::Key_B, Qt::Key_N, Qt::Key_A, Qt::Key_P, Qt::Key_M};
    for (Qt::Key key : pages) {
        Page(*d, key);
        SCOPED_TRACE(d->Page());
        // Where the layer's name begins.
        const QPoint text = box->geometry().topLeft() + QPoint(20, box->height() / 2);
        QWidget* shown = d->Widget()->childAt(text);
        EXPECT_TRUE(shown == box || box->isAncestorOf(shown))
            << (shown ? shown->metaObject()->className() : "nothing");
    }
    Page(*d, Qt::Key_N);
    LayerGrid& grid = *d->Grid();
    gridtest::ShowAndPaint(*d, grid);
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Columns(), 3);
    const QFontMetrics metrics(grid.Widget()->font());
    EXPECT_GT(grid.GetColumnWidth(), metrics.horizontalAdvance("E (eV)"));
    EXPECT_EQ(*static_cast<const double*>(grid.GetCell(0, 2)), 1.52);
}

// "Übersicht": the overview lists both layers, "Auswählen" makes the chosen one
// current.
TEST_F(OpticsModelDialogTest, TheOverviewChoosesTheCurrentLayer) {
    TrnFrame* f = nullptr;
    MLSimDialog* d = OpenWithTwoLayers(f);
    ASSERT_NE(d, nullptr);
    OpticsEvaluation& e = f->Evaluation();
    std::vector<std::string> problems;
    std::string okText;
    driver.OnNextModal([&](win::Window& w) {
        QApplication::setActiveWindow(w.Widget());
        QApplication::processEvents();
        problems = win::LayoutProblems(*w.Widget());
        for (std::string& p : win::DialogProblems(static_cast<win::Dialog&>(w)))
            problems.push_back(std::move(p));
        okText = w.ChildWithId(win::IDOK)->GetWindowText();
        win::TestDriver::Focus(w, IDC_LAYEROVERVIEW_LIST);
        win::TestDriver::PressKey(w, Qt::Key_Down);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    win::TestDriver::Click(*d, IDC_MODEL_OVERVIEW);
    Settle();
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(okText, "Auswählen");
    EXPECT_EQ(e.layers.Current(), 1);
}

} // namespace

namespace {

// The page "n, k": a layer without a table shows its n(E=0) row; with the
// basis switched on, the row's n edits n(E=0) without making a table; Down on
// the last row appends a row, whose abscissa typed in nm is stored in 1/cm and
// shown again in eV; a read-only grid appends nothing.
TEST_F(OpticsModelDialogTest, TheNkGridEditsTheLayersTableInTheChosenUnit) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    OpticLayer& layer = *f->Evaluation().layers.At(0);
    layer.p.ownBasisOn = 0;
    d->LoadLayer();
    Page(*d, Qt::Key_N);
    ASSERT_EQ(d->Page(), 1);
    LayerGrid& grid = *d->Grid();
    gridtest::ShowAndPaint(*d, grid);
    ASSERT_EQ(grid.RowCount(), 1);
    auto cell = [&](int32_t row, int32_t column) {
        return *static_cast<const double*>(grid.GetCell(row, column));
    };
    EXPECT_EQ(cell(0, 1), 0.0);
    EXPECT_EQ(cell(0, 2), layer.p.indexE0);
    EXPECT_EQ(cell(0, 3), 0.0);
    EXPECT_FALSE(grid.Editable());
    // Read-only: Down on the last row adds nothing.
    // (The grid's current cell is counted from the abscissa as column 0.)
    grid.SetCurrentCell(0, 1);
    gridtest::Key(grid, Qt::Key_Down);
    EXPECT_EQ(grid.RowCount(), 1);

    win::TestDriver::Click(*d, IDC_MODEL_NKBASIS);
    EXPECT_EQ(layer.p.ownBasisOn, 1);
    EXPECT_TRUE(grid.Editable());
    // n(E=0) typed into row 0, taken when the unit changes to wavelengths by
    // the grid's menu.
    grid.SetCurrentCell(0, 1);
    gridtest::Type(grid, "2.5");
    win::POINT corner{0, 0};
    driver.ChooseNextMenuItem(CM_LAYERGRID_WAVELENGTH);
    d->Send(WM_DSETGRIDMENU, 0, reinterpret_cast<win::LPARAM>(&corner));
    EXPECT_EQ(layer.p.indexE0, 2.5);
    EXPECT_FALSE(layer.reference.HasData());
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Unit(), kGridWavelength);
    EXPECT_EQ(grid.ColumnTitle(1), "WL (nm)");
    // A new row by Down, 500 nm typed.
    grid.SetCurrentCell(0, 1);
    gridtest::Key(grid, Qt::Key_Down);
    ASSERT_EQ(grid.RowCount(), 2);
    grid.SetCurrentCell(1, 0);
    gridtest::Type(grid, "500");
    gridtest::Key(grid, Qt::Key_Return);
    ASSERT_TRUE(layer.reference.HasData());
    EXPECT_NEAR(layer.reference.X.Value1D(1), 20000.0, 1e-9);
    driver.ChooseNextMenuItem(CM_LAYERGRID_ENERGY);
    d->Send(WM_DSETGRIDMENU, 0, reinterpret_cast<win::LPARAM>(&corner));
    EXPECT_NEAR(cell(1, 1), 2.47962, 1e-5);
}

} // namespace

namespace {

TEST(VolumeFractionAbscissaTest, RampAndSubLayerCentres) {
    const std::vector<double> one = VolumeFractionAbscissa(1);
    ASSERT_EQ(one.size(), 101u);
    EXPECT_EQ(one[99], 1.0);
    EXPECT_EQ(one[100], 0.5);
    const std::vector<double> many = VolumeFractionAbscissa(500);
    ASSERT_EQ(many.size(), 1500u);
    EXPECT_EQ(many[999], 1.0);
    EXPECT_DOUBLE_EQ(many[1000], 1.0 / 1000);
    EXPECT_DOUBLE_EQ(many[1499], 1.0 - 1.0 / 1000);
}

// Page "Mix": with a mixing model the volume-fraction function is edited in
// "Funktion Volumenanteil vf(z)"; a wrong formula shows the function's error
// and leaves the preview, a test shows vf at Z, OK takes the formula.
TEST_F(OpticsModelDialogTest, TheVolumeFractionFunctionIsEditedAndTested) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    win::TestDriver::Click(*d, IDC_MODEL_DELETE); // multi-layer mode
    Settle();
    Page(*d, Qt::Key_M);
    ASSERT_EQ(d->Page(), 4);
    win::TestDriver::Click(*d, IDC_MODEL_MIXING + 2); // Bruggeman
    OpticLayer& layer = *f->Evaluation().layers.At(0);
    EXPECT_EQ(layer.p.mixingModel, kMixBruggeman);
    Type(*d, IDC_MODEL_SUBLAYERS, "4");
    EXPECT_EQ(layer.p.subLayers, 4);
    std::vector<std::string> problems;
    std::string title, label;
    std::vector<double> values;
    size_t boxesAfterError = 0;
    driver.OnNextModal([&](win::Window& w) {
        QApplication::setActiveWindow(w.Widget());
        QApplication::processEvents();
        problems = win::LayoutProblems(*w.Widget());
        for (std::string& p : win::DialogProblems(static_cast<win::Dialog&>(w)))
            problems.push_back(std::move(p));
        title = w.GetWindowText();
        label = w.ChildWithId(IDC_USERFUNC_ARGUMENT)->GetWindowText();
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA, "vf = z*;");
        win::TestDriver::Click(w, IDC_USERFUNC_TEST);
        boxesAfterError = driver.Boxes().size();
        EXPECT_TRUE(static_cast<VolFracDialog&>(w).PreviewValues().empty());
        win::TestDriver::TypeText(w, IDC_USERFUNC_FORMULA, "Var a=1; vf = a*z*z;");
        win::TestDriver::TypeText(w, IDC_USERFUNC_X, "0.5");
        win::TestDriver::Click(w, IDC_USERFUNC_TEST);
        values = static_cast<VolFracDialog&>(w).PreviewValues();
        EXPECT_TRUE(w.ChildWithId(IDC_USERFUNC_FORMULA)->IsWindowVisible());
        win::TestDriver::Click(w, IDC_USERFUNC_OK);
    });
    const int32_t runs = f->Computations();
    win::TestDriver::Click(*d, IDC_MODEL_VOLUMEFRACTION);
    Settle();
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(title, kVolFracTitle);
    EXPECT_EQ(label, "&Z =");
    ASSERT_GE(boxesAfterError, 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Benutzerdefinierte Funktion");
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_NE(driver.Boxes()[1].text.find("f( 0.5 ) = 0.25"), std::string::npos);
    // 100 ramp points, then the centres of the 4 sub-layers.
    ASSERT_EQ(values.size(), 104u);
    EXPECT_DOUBLE_EQ(values[100], 0.125 * 0.125);
    EXPECT_DOUBLE_EQ(values[103], 0.875 * 0.875);
    EXPECT_EQ(std::string(layer.VolumeFractionText()), "Var a=1; vf = a*z*z;");
    EXPECT_GT(f->Computations(), runs);
    // The function's parameter a in the page's grid: 3 typed into its row.
    ASSERT_EQ(layer.volumeFraction.params.count, 1);
    DblGrid& params = *d->ParameterGrid();
    gridtest::ShowAndPaint(*d, params);
    params.SetCurrentCell(0, 0);
    gridtest::Type(params, "3");
    gridtest::Key(params, Qt::Key_Tab);
    EXPECT_EQ(layer.volumeFraction.params.values[0], 3.0);
}

} // namespace

namespace {

// The dialog's state goes with the evaluation: saved open (auto-hide off), it
// opens again when the evaluation is loaded.
TEST_F(OpticsModelDialogTest, AnEvaluationSavedWithTheDialogOpenOpensItAgain) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    ShowSettingsPage(*d);
    ASSERT_EQ(d->Page(), 5);
    win::TestDriver::Click(*d, IDC_MODEL_AUTOHIDE);
    EXPECT_EQ(d->DockFlags() & 8u, 0u);
    QTemporaryDir dir;
    const std::string path = dir.filePath("film.trd").toStdString();
    ASSERT_TRUE(f->SaveEvaluation(path.c_str()));
    win::TestDriver::PressKey(*d, Qt::Key_Escape);
    Settle();
    ASSERT_EQ(f->ModelDialog(), nullptr);
    ASSERT_TRUE(f->LoadFile(path.c_str(), 2));
    Settle();
    ASSERT_NE(f->ModelDialog(), nullptr);
    EXPECT_EQ(f->ModelDialog()->DockFlags() & 8u, 0u);
    // Loaded again while the dialog is open: it shows the new layers and edits
    // them.
    ASSERT_TRUE(f->LoadFile(path.c_str(), 2));
    Settle();
    d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    QApplication::setActiveWindow(d->Widget());
    Settle();
    // The dialog's window was made anew: so was its tab bar.
    auto* bar = qobject_cast<QTabBar*>(d->GetDlgItem(IDC_MODEL_TABS)->Widget());
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    Settle();
    Type(*d, IDC_MODEL_THICKNESS, "777");
    EXPECT_EQ(f->Evaluation().layers.At(0)->p.thickness, 777.0);
}

// Auto-hide: another window active takes the dialog away, this one active
// brings it back.
TEST_F(OpticsModelDialogTest, AutoHideFollowsTheActiveWindow) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->ModelDialog(), nullptr);
    ASSERT_NE(f->ModelDialog()->DockFlags() & 8u, 0u);
    // Where each control stands in the dialog as it first shows.
    const auto places = [](MLSimDialog& d) {
        std::vector<std::pair<int, QRect>> out;
        for (win::Window* c : d.Children())
            if (c->Widget() && c->Widget()->isVisible())
                out.emplace_back(c->GetId(), c->Widget()->geometry());
        return out;
    };
    const auto first = places(*f->ModelDialog());
    const QSize size = f->ModelDialog()->Widget()->size();
    TrnFrame* other = OpenThroughClient();
    ASSERT_NE(other, nullptr);
    Settle();
    EXPECT_EQ(f->ModelDialog(), nullptr);
    client->Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(f->Widget()));
    Settle();
    MLSimDialog* back = f->ModelDialog();
    ASSERT_NE(back, nullptr);
    // It comes back as it was: its size, every control in its place and whole.
    EXPECT_EQ(back->Widget()->size(), size);
    EXPECT_EQ(places(*back), first);
    QApplication::setActiveWindow(back->Widget());
    Settle();
    for (const std::string& p : win::PageProblems(*back, IDC_MODEL_TABS))
        ADD_FAILURE() << p;
}

} // namespace

namespace {

// "Datenkurve unterdrücken" on the page "Einst.": the data curves step back
// and come again.
TEST_F(OpticsModelDialogTest, SuppressingTheDataCurvesLeavesTheModel) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    ShowSettingsPage(*d);
    ASSERT_TRUE(f->Display().dataCurvesShown);
    win::TestDriver::Click(*d, IDC_MODEL_SUPPRESSDATA);
    Settle();
    EXPECT_FALSE(f->Display().dataCurvesShown);
    win::TestDriver::Click(*d, IDC_MODEL_SUPPRESSDATA);
    Settle();
    EXPECT_TRUE(f->Display().dataCurvesShown);
}

// Switched off while the displayed quantity cannot be computed from the
// measurement, the simulation warns, stays off and brings no data curves back.
TEST_F(OpticsModelDialogTest, SwitchingTheSimulationOffWithoutMeasuredValuesWarns) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    ShowSettingsPage(*d);
    win::TestDriver::Click(*d, IDC_MODEL_SUPPRESSDATA);
    Settle();
    ASSERT_TRUE(f->Display().simulationShown);
    ASSERT_FALSE(f->Display().dataCurvesShown);
    f->Display().computable = false;
    driver.ClearBoxes();
    win::TestDriver::Click(*d, IDC_MODEL_SUPPRESSDATA);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Achtung:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "Für den gewählten Datentyp können keine Werte aus den Messdaten berechnet "
              "werden!\nDie Simulationskurve zeigt die Modellwerte für die aktuelle Schicht");
    EXPECT_FALSE(f->Display().simulationShown);
    EXPECT_FALSE(f->Display().dataCurvesShown);
    EXPECT_NE(f->Plot()->SlotState(kTrnSlotData1), kSlotShown);
    f->Display().computable = true;
}

} // namespace

namespace {

// Counts the paint events a widget gets.
class OpticsPaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// The data curve drawn as dots on the "Einst." page is a style of the settings:
// the next window, as after a restart, draws its measured points as dots and the
// check box "Datenkurve unterdrücken" agrees with what is shown.
TEST_F(OpticsModelDialogTest, TheDotStyleOfTheDataCurveIsDrawnInTheNextWindow) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    ShowSettingsPage(*d);
    win::TestDriver::Click(*d, IDC_MODEL_STYLELINE + 1);
    Settle();
    const int16_t colour = f->SeriesCurve(0)->colorIndex;
    ASSERT_EQ(f->Send(shell::WM_SAVESETTINGS, 0, 0), 1);

    SetSpectrum(1, "Zweite Probe");
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    Drop(g, 1);
    const Curve* data = g->Plot()->CurveOfSlot(kTrnSlotData1);
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->symbolType, 0);
    EXPECT_EQ(data->symbolType, g->SeriesCurve(0)->symbolType);
    EXPECT_EQ(g->Plot()->SlotState(kTrnSlotData1), kSlotShown);
    const OpticsEvaluation& e = g->Evaluation();
    EXPECT_GE(PointsShown(g, Grab(g), e.derived.X, e.derived.Y, colour), 9);
    g->Send(win::WM_COMMAND, CM_TRN_MODELDIALOG, 0);
    Settle();
    ASSERT_NE(g->ModelDialog(), nullptr);
    auto* box = dynamic_cast<win::CheckBox*>(g->ModelDialog()->GetDlgItem(IDC_MODEL_SUPPRESSDATA));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCheck(), 0);

    // Later windows of the test program draw lines again.
    g->SetDataSlotStyle(0);
    ASSERT_EQ(g->Send(shell::WM_SAVESETTINGS, 0, 0), 1);
}

// An optics window with its model and its dialog open paints when something
// changed, never on its own while the person does nothing, whatever quantity
// it shows.
TEST_F(OpticsModelDialogTest, AnIdleWindowDoesNotPaint) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->ModelDialog(), nullptr);
    const auto paintsWhileIdle = [&](int ms) {
        for (int i = 0; i < 20; ++i)
            Settle();
        OpticsPaintCounter plot;
        f->Plot()->Widget()->installEventFilter(&plot);
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        f->Plot()->Widget()->removeEventFilter(&plot);
        return plot.paints;
    };
    EXPECT_EQ(paintsWhileIdle(1000), 0);
    for (int id = CM_TRN_SELECT_FUNDAMENTAL; id <= CM_TRN_SELECT_EPS1_EPS2; ++id) {
        f->Send(win::WM_COMMAND, win::UINT(id), 0);
        EXPECT_EQ(paintsWhileIdle(300), 0) << "after command " << id;
    }
}

// Counts the paint events of every widget of the program, with the names of
// the widgets that painted.
class AllPaintsCounter : public QObject {
public:
    AllPaintsCounter() { qApp->installEventFilter(this); }
    ~AllPaintsCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const std::string name = std::string(target->metaObject()->className()) + ' ';
            if (painters.size() < 200 && painters.find(name) == std::string::npos) painters += name;
        }
        return false;
    }
    int paints = 0;
    std::string painters;
};

// The optics window as a person leaves it on the desk, with its model, the
// model dialog and each of the dialog's pages shown in turn: nothing of the
// program paints while nothing changes, after each page and over ten seconds.
TEST_F(OpticsModelDialogTest, NoWidgetPaintsWhileTheWindowAndItsPagesStandStill) {
    TrnFrame* f = OpenWithDialog();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = f->ModelDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_GT(f->Evaluation().layers.Count(), 0);
    auto* bar = qobject_cast<QTabBar*>(d->GetDlgItem(IDC_MODEL_TABS)->Widget());
    ASSERT_NE(bar, nullptr);
    // A focused field's blinking caret is the toolkit's own repaint, not the
    // program's: it is switched off while the program's paints are counted.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restoreFlash =
        qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    const auto processEventsFor = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const auto paintsWhileIdle = [&](int ms) {
        // What the last step changed is drawn first (the tool bar's buttons
        // follow the window's state on the next idle round).
        processEventsFor(1000);
        AllPaintsCounter counter;
        processEventsFor(ms);
        return std::make_pair(counter.paints, counter.painters);
    };
    for (int page = 0; page < bar->count(); ++page) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        ASSERT_EQ(bar->currentIndex(), page);
        const auto [paints, painters] = paintsWhileIdle(300);
        EXPECT_EQ(paints, 0) << "page " << page << ": " << painters;
    }
    // Something of the plot marked with a click shows its markers and then
    // rests as well.
    QWidget* plot = f->Plot()->Widget();
    QTest::mouseMove(plot, plot->rect().center());
    // A window that has just got the focus takes its first press as that.
    for (int i = 0; i < 2 && !f->Plot()->MarkedObject(); ++i)
        QTest::mouseClick(plot, Qt::LeftButton, {}, plot->rect().center());
    ASSERT_NE(f->Plot()->MarkedObject(), nullptr);
    const auto [marked, markedPainters] = paintsWhileIdle(300);
    EXPECT_EQ(marked, 0) << "plot marked: " << markedPainters;
    const auto [paints, painters] = paintsWhileIdle(10000);
    EXPECT_EQ(paints, 0) << painters;
}

} // namespace
