// Reference optical data in the optics window: the layer's n,k table loaded
// through "n,k aus Datei laden" (the dialog "Referenzdaten für eine Schicht
// laden") or by a file dropped on the table, and the commands of "Referenzdaten erzeugen und
// speichern" that write n and k as a reference file.
#include "optics_window_fixture.h"
#include "plot/model/diagram_axes.h"

#include "datafiles/xdf_container.h"
#include "shell/client/user_tools.h"
#include "optics/optics_records.h"
#include "optics/window/layer_grid.h"
#include "optics/window/model_dialog.h"
#include "optics/window/ref_file_dialog.h"
#include "optics/window/substrate_dialog.h"
#include "platform/qt/file_dialog.h"
#include "support/platform/qt/file_dialog_answer.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <fstream>
#include <memory>
#include <optional>

namespace {

// Record `record` of a reference file: X, n, k and the description.
struct ReadBack {
    std::vector<double> x, n, k;
    std::string description;
};
ReadBack ReadReferenceFile(const std::string& path, int32_t record) {
    ReadBack r;
    xdfile file;
    if (file.OpenFile(path.c_str(), false)) return r;
    Arry* arrays[3] = {};
    char description[kXdfDescriptionSize] = {};
    if (!ReadOpticsReference(file, record, arrays, description)) {
        std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                          std::unique_ptr<Arry>(arrays[1]),
                                          std::unique_ptr<Arry>(arrays[2])};
        auto column = [](const Arry* a) {
            std::vector<double> v;
            for (int32_t i = 0; a && i < a->Count(); ++i)
                v.push_back(a->Value1D(i));
            return v;
        };
        r.x = column(arrays[0]);
        r.n = column(arrays[1]);
        r.k = column(arrays[2]);
        r.description = description;
    }
    file.Close(false);
    return r;
}

class OpticsReferenceTest : public OpticsWindowTest {
protected:
    void SetUp() override {
        OpticsWindowTest::SetUp();
        ord = dir.filePath("standard.ord").toStdString();
        xdfile file;
        ASSERT_EQ(file.CreateFile(ord.c_str(), 0, "Referenzen"), nullptr);
        for (int r = 0; r < 2; ++r) {
            Arry x, n, k;
            Store(x, {10000.0, 20000.0, 30000.0});
            Store(n, {2.0 + r, 2.1 + r, 2.2 + r});
            Store(k, {0.0, 0.01, 0.02 * (r + 1)});
            const Arry* xyz[3] = {&x, &n, &k};
            ASSERT_EQ(WriteOpticsReference(file, xyz, r == 0 ? "Zinkoxid" : "Titanoxid"), nullptr);
        }
        ASSERT_EQ(file.Close(true), nullptr);
        ProfileKey(SettingsRoot(), kTrnSection, true)
            .WriteString(kStandardReferenceValue, ord.c_str());
    }
    void TearDown() override {
        // The standard file is a setting; the next tests start without it.
        ProfileKey(SettingsRoot(), kTrnSection, true).WriteString(kStandardReferenceValue, "");
        OpticsWindowTest::TearDown();
    }
    // The model dialog opened by Ctrl+M on its page "n, k" (Alt+N).
    MLSimDialog* OpenNkPage(TrnFrame* f) {
        QApplication::setActiveWindow(frame->Widget());
        f->SetFocus();
        win::TestDriver::PressKey(*f, Qt::Key_M, Qt::ControlModifier);
        Settle();
        MLSimDialog* d = f->ModelDialog();
        if (!d) return nullptr;
        QApplication::setActiveWindow(d->Widget());
        win::TestDriver::PressKey(*d, Qt::Key_N, Qt::AltModifier);
        Settle();
        return d;
    }
    // The first layer with its n,k basis off, shown so in the dialog.
    static OpticLayer& FirstLayerWithoutBasis(TrnFrame* f, MLSimDialog& d) {
        OpticLayer& layer = *f->Evaluation().layers.At(0);
        layer.p.ownBasisOn = 0;
        d.LoadLayer();
        return layer;
    }
    // The second record of the standard file in the layer's table, every point
    // of it, behind the point nu = 0 with the layer's n(E=0) that the model
    // takes the table's first point as.
    static void ExpectTitanoxid(const OpticLayer& layer) {
        EXPECT_EQ(Column(layer.reference.X), (std::vector<double>{0.0, 10000.0, 20000.0, 30000.0}));
        EXPECT_EQ(Column(layer.reference.Y), (std::vector<double>{layer.p.indexE0, 3.0, 3.1, 3.2}));
        EXPECT_EQ(Column(layer.reference.Z), (std::vector<double>{0.0, 0.0, 0.01, 0.04}));
    }
    static bool CommandEnabled(TrnFrame* f, int id) {
        win::CommandEnabler ce;
        ce.id = id;
        f->EvCommandEnable(ce);
        return ce.enabled;
    }
    QTemporaryDir dir;
    std::string ord;
};

TEST_F(OpticsReferenceTest, AnEntryOfTheStandardFileBecomesTheLayersTableAndIsChosenAgain) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = OpenNkPage(f);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Page(), 1);
    OpticLayer& layer = FirstLayerWithoutBasis(f, *d);
    const std::vector<double> before = Column(f->Evaluation().model[0]);
    std::string caption;
    int firstSource = -1;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        firstSource = static_cast<RefFileDialog&>(w).Source();
        win::TestDriver::Click(w, IDC_REF_SOURCE + 1);
        QTest::keyClick(w.ChildWithId(IDC_REF_STANDARDLIST)->Widget(), Qt::Key_Down);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    win::TestDriver::Click(*d, IDC_MODEL_LOADNK);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(caption, "Referenzdaten für eine Schicht laden");
    // A layer without a reference starts on "Andere Datei".
    EXPECT_EQ(firstSource, 1);
    ExpectTitanoxid(layer);
    EXPECT_STREQ(layer.reference.description, "Titanoxid");
    EXPECT_TRUE(layer.reference.SourceIs(ord.c_str()));
    EXPECT_EQ(layer.reference.SourceId(), 1);
    EXPECT_EQ(layer.p.ownBasisOn, 1);
    EXPECT_EQ(d->Grid()->RowCount(), 4);
    EXPECT_NE(Column(f->Evaluation().model[0]), before);

    // Opened again: the standard file with that entry.
    int source = -1, selected = -1;
    driver.OnNextModal([&](win::Window& w) {
        source = static_cast<RefFileDialog&>(w).Source();
        selected = static_cast<win::ComboBox*>(w.ChildWithId(IDC_REF_STANDARDLIST))->GetSelIndex();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    win::TestDriver::Click(*d, IDC_MODEL_LOADNK);
    Settle();
    EXPECT_EQ(source, 0);
    EXPECT_EQ(selected, 1);
}

TEST_F(OpticsReferenceTest, AFileThatCannotBeReadKeepsTheDialogAndTheOldTable) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = OpenNkPage(f);
    ASSERT_NE(d, nullptr);
    OpticLayer& layer = FirstLayerWithoutBasis(f, *d);
    bool open = false;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_REF_FILE, dir.filePath("fehlt.ord").toStdString());
        win::TestDriver::PressKey(w, Qt::Key_Return);
        open = w.Widget() && w.Widget()->isVisible();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    win::TestDriver::Click(*d, IDC_MODEL_LOADNK);
    Settle();
    EXPECT_TRUE(open);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("fehlt.ord"), std::string::npos);
    EXPECT_FALSE(layer.reference.HasData());
    EXPECT_EQ(layer.p.ownBasisOn, 0);
}

// Files dragged from a file manager and dropped on the n,k table.
void DropOnTable(LayerGrid& grid, const std::vector<std::string>& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime.setUrls(urls);
    QWidget* w = grid.Widget();
    const QPoint at = w->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents();
}

// A file dropped on the read-only table of a layer without one: its record
// asked for, the table shown, the n,k basis switched on and the table made
// editable, the model computed again and the evaluation changed. A file that
// cannot be read afterwards shows the reading error under its name and leaves
// that table.
TEST_F(OpticsReferenceTest, AFileDroppedOnTheTableBecomesTheLayersTable) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = OpenNkPage(f);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Page(), 1);
    OpticLayer& layer = FirstLayerWithoutBasis(f, *d);
    LayerGrid& grid = *d->Grid();
    ASSERT_FALSE(grid.Editable());
    ASSERT_EQ(grid.RowCount(), 1);
    f->ModifiedState(0);
    const std::vector<double> before = Column(f->Evaluation().model[0]);
    // The record prompt presets the last record; Enter takes it.
    std::string prompt;
    driver.OnNextModal([&](win::Window& w) {
        prompt = w.GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    const std::string other = dir.filePath("andere.ord").toStdString();
    DropOnTable(grid, {ord, other});
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(prompt, "Referenzdaten laden");
    ExpectTitanoxid(layer);
    EXPECT_TRUE(layer.reference.SourceIs(ord.c_str()));
    EXPECT_EQ(layer.reference.SourceId(), 1);
    EXPECT_EQ(layer.p.ownBasisOn, 1);
    EXPECT_EQ(d->Grid(), &grid);
    EXPECT_TRUE(grid.Editable());
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(*static_cast<const double*>(grid.GetCell(3, 1)), 30000.0 * 1.23981e-4);
    EXPECT_EQ(*static_cast<const double*>(grid.GetCell(3, 2)), 3.2);
    EXPECT_EQ(*static_cast<const double*>(grid.GetCell(3, 3)), 0.04);
    EXPECT_TRUE(f->State() & kWinModified);
    EXPECT_NE(Column(f->Evaluation().model[0]), before);

    const std::string broken = dir.filePath("kaputt.ord").toStdString();
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keine Referenzdaten");
    }
    f->ModifiedState(0);
    const std::vector<double> loaded = Column(f->Evaluation().model[0]);
    // The file reads as text: its layout is shown first, then nothing is found.
    std::string importCaption;
    driver.OnNextModal([&](win::Window& w) {
        importCaption = w.GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    DropOnTable(grid, {broken});
    Settle();
    EXPECT_EQ(importCaption, "Referenzdaten im Textformat laden");
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, broken);
    EXPECT_EQ(driver.Boxes()[0].text, "Kann keine Daten finden!");
    ExpectTitanoxid(layer);
    EXPECT_TRUE(layer.reference.SourceIs(ord.c_str()));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_FALSE(f->State() & kWinModified);
    EXPECT_EQ(Column(f->Evaluation().model[0]), loaded);
}

TEST_F(OpticsReferenceTest, AnotherFileAsksForItsRecord) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = OpenNkPage(f);
    ASSERT_NE(d, nullptr);
    OpticLayer& layer = *f->Evaluation().layers.At(0);
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_REF_FILE, ord);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    // The record prompt presets the last record; Enter takes it.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    win::TestDriver::Click(*d, IDC_MODEL_LOADNK);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ExpectTitanoxid(layer);
    EXPECT_EQ(layer.p.ownBasisOn, 1);
}

TEST_F(OpticsReferenceTest, AReferenceTextFileShowsItsImportDialogFirst) {
    const std::string text = dir.filePath("zno.txt").toStdString();
    {
        std::ofstream out(text);
        out << "nm n k\n";
        for (int i = 0; i < 5; ++i)
            out << 400 + 100 * i << " " << 2.0 + 0.1 * i << " " << 0.01 * i << "\n";
    }
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = OpenNkPage(f);
    ASSERT_NE(d, nullptr);
    OpticLayer& layer = *f->Evaluation().layers.At(0);
    const std::vector<double> before = Column(layer.reference.Y);
    // Abbrechen in the import dialog keeps the reference dialog and the table.
    bool cancelledImport = false;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_REF_FILE, text);
        win::TestDriver::PressKey(w, Qt::Key_Return);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    driver.OnNextModal([&](win::Window& w) {
        cancelledImport = w.GetWindowText() == "Referenzdaten im Textformat laden";
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    win::TestDriver::Click(*d, IDC_MODEL_LOADNK);
    Settle();
    EXPECT_TRUE(cancelledImport);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(Column(layer.reference.Y), before);

    // The probe found the columns n and k: "n, k" is chosen with k beside n.
    std::string caption;
    bool nkChosen = false;
    std::string kColumn;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_REF_FILE, text);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        nkChosen = dynamic_cast<win::Dialog&>(w).IsDlgButtonChecked(7885) != 0;
        kColumn = w.ChildWithId(7847)->GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    win::TestDriver::Click(*d, IDC_MODEL_LOADNK);
    Settle();
    EXPECT_EQ(caption, "Referenzdaten im Textformat laden");
    EXPECT_TRUE(nkChosen);
    EXPECT_EQ(kColumn, "3");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    // 400 .. 800 nm are 25000 .. 12500 1/cm, behind the point nu = 0 of the
    // model's n at E = 0; k as read.
    const std::vector<double> x = Column(layer.reference.X);
    ASSERT_EQ(x.size(), 6u);
    EXPECT_EQ(x.front(), 0.0);
    EXPECT_DOUBLE_EQ(x[1], 12500.0);
    EXPECT_DOUBLE_EQ(x.back(), 25000.0);
    const std::vector<double> k = Column(layer.reference.Z);
    ASSERT_EQ(k.size(), 6u);
    EXPECT_NEAR(k.back(), 0.0, 1e-12);
    EXPECT_NEAR(k[1], 0.04, 1e-12);
}

// A table loaded over the layer's one row 0 eV / n(E=0), whose n cell is the
// current one: every point of the file stands in the table, in the grid and in
// the model's table, behind the row of n(E=0); no row of the old table is left.
TEST_F(OpticsReferenceTest, ALoadedTableKeepsEveryPointOfTheFile) {
    const std::string text = dir.filePath("micron.txt").toStdString();
    {
        std::ofstream out(text);
        out << "0.5 1.5 0\n1.0 1.6 0\n1.5 1.7 0\n2.0 1.8 0\n";
    }
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = OpenNkPage(f);
    ASSERT_NE(d, nullptr);
    OpticLayer& layer = FirstLayerWithoutBasis(f, *d);
    layer.p.indexE0 = 1.52;
    layer.p.ownBasisOn = 1;
    d->LoadLayer();
    LayerGrid& grid = *d->Grid();
    ASSERT_EQ(grid.RowCount(), 1);
    grid.SetCurrentCell(0, 2);
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_REF_FILE, text);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, 7884); // "n"
        win::TestDriver::Click(w, 7870); // "micron"
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    win::TestDriver::Click(*d, IDC_MODEL_LOADNK);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    // The model has run on the table (it sets the first n to n(E=0)).
    const std::vector<double> x = Column(layer.reference.X);
    ASSERT_EQ(x.size(), 5u);
    const double wavenumbers[5] = {0, 1e4 / 2.0, 1e4 / 1.5, 1e4 / 1.0, 1e4 / 0.5};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(x[i], wavenumbers[i], 1e-6) << i;
    EXPECT_EQ(Column(layer.reference.Y), (std::vector<double>{1.52, 1.8, 1.7, 1.6, 1.5}));
    ASSERT_EQ(grid.RowCount(), 5);
    const double shown[5][2] = {
        {0, 1.52}, {0.6199, 1.8}, {0.82654, 1.7}, {1.2398, 1.6}, {2.4796, 1.5}};
    for (int32_t row = 0; row < 5; ++row) {
        EXPECT_NEAR(*static_cast<const double*>(grid.GetCell(row, 1)), shown[row][0], 1e-4) << row;
        EXPECT_EQ(*static_cast<const double*>(grid.GetCell(row, 2)), shown[row][1]) << row;
    }
}

// The spectrum of the fixture is a transmission: 8325 writes n = (1 + sqrt|1 -
// T^2|) / T and k = 0 over the wavenumbers; 8323 the layer's modelled index.
TEST_F(OpticsReferenceTest, TheComputedReferencesAreWrittenWithTheirDescription) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const std::vector<double> t = Column(f->Evaluation().data.Y);
    const std::vector<double> nu = Column(f->Evaluation().data.X);
    struct Case {
        int command;
        const char* name;
    } cases[] = {{CM_TRN_REFFROMTRANSPARENT, "transparent.ord"},
                 {CM_TRN_REFFROMMODEL, "modell.ord"}};
    for (const Case& c : cases) {
        const std::string out = dir.filePath(c.name).toStdString();
        FileDialogAnswer answer(out);
        driver.OnNextModal([&](win::Window& w) {
            win::TestDriver::TypeText(w, 15438, c.name);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        f->Send(win::WM_COMMAND, c.command, 0);
        Settle();
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
        ASSERT_EQ(answer.Titles().size(), 1u);
        EXPECT_EQ(answer.Titles()[0], "Referenzdatensatz speichern (*.ord)");
        const ReadBack r = ReadReferenceFile(out, 0);
        EXPECT_EQ(r.description, c.name);
        ASSERT_EQ(r.n.size(), t.size()) << c.name;
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_NEAR(r.x[i], nu[i], 1e-9 * nu[i]);
            if (c.command == CM_TRN_REFFROMTRANSPARENT) {
                EXPECT_NEAR(r.n[i], (1 + std::sqrt(std::fabs(1 - t[i] * t[i]))) / t[i], 1e-12);
                EXPECT_EQ(r.k[i], 0.0);
            }
        }
        if (c.command == CM_TRN_REFFROMMODEL) {
            EXPECT_NEAR(r.n[0], f->Evaluation().layers.At(0)->p.indexE0, 0.5);
        }
    }
}

TEST_F(OpticsReferenceTest,
       EscapeInTheDescriptionWritesNothingAndTheSubstrateExportNeedsAReference) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    f->Send(win::WM_COMMAND, CM_TRN_REFFROMTRANSPARENT, 0);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty());
    // The substrate's reference can be exported only when the substrate takes
    // its data from one.
    EXPECT_FALSE(CommandEnabled(f, CM_TRN_EXPORTSUBSTRATEREF));
    EXPECT_TRUE(CommandEnabled(f, CM_TRN_REFFROMTRANSPARENT));
    EXPECT_FALSE(CommandEnabled(f, CM_TRN_REFFROMMEASUREMENTS));
}

} // namespace

#include "uikit/dialogs/section_dialog.h"

namespace {

// A rectangle dragged with Ctrl chooses the section of the measurement: the
// section dialog opens once with its X range as bounds; Enter takes it.
TEST_F(OpticsWindowTest, ACtrlDraggedRectangleOpensTheSectionDialogWithItsRange) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const int32_t points = f->Evaluation().data.X.Count();
    const Axis* x = AxesOf(f->Plot()->Dgm()).AxisAt(kAxisX, 0);
    ASSERT_NE(x, nullptr);
    std::string lower, upper;
    driver.OnNextModal([&](win::Window& w) {
        lower = w.ChildWithId(IDC_SEC_LOWER)->GetWindowText();
        upper = w.ChildWithId(IDC_SEC_UPPER)->GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    Drag(f, 2.0, 0.88, 2.6, 0.82, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    EXPECT_EQ(driver.ModalRuns(), 1);
    ASSERT_FALSE(lower.empty());
    EXPECT_NEAR(std::stod(lower), 2.0, 0.03) << lower;
    EXPECT_NEAR(std::stod(upper), 2.6, 0.03) << upper;
    EXPECT_LT(f->Evaluation().data.X.Count(), points);
    EXPECT_GT(f->Evaluation().data.X.Count(), 0);
    // The axes were not zoomed by the drag.
    EXPECT_EQ(AxesOf(f->Plot()->Dgm()).AxisAt(kAxisX, 0), x);
    EXPECT_FALSE(f->Plot()->LimitsFixed());
}

} // namespace

#include "platform/qt/help.h"
#include "plot/model/curve.h"

#include <QTabBar>

namespace {

class HelpRecorder : public win::HelpLauncher {
public:
    void ShowHelp(win::Window*, uint32_t, uintptr_t data) override { ids.push_back(int32_t(data)); }
    std::vector<int32_t> ids;
};

// Page "Einst." (clicked): the data curves' line, dots and crosses, the help on
// the page, and F5 reaching the optics window while the dialog has the focus.
TEST_F(OpticsReferenceTest, TheSettingsPageStylesTheDataCurvesAndPassesFunctionKeys) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    MLSimDialog* d = OpenNkPage(f);
    ASSERT_NE(d, nullptr);
    auto* bar = qobject_cast<QTabBar*>(d->GetDlgItem(IDC_MODEL_TABS)->Widget());
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(5).center());
    Settle();
    ASSERT_EQ(d->Page(), 5);
    Curve* data = f->Plot()->CurveOfSlot(kTrnSlotData1);
    ASSERT_NE(data, nullptr);
    struct Case {
        int button;
        int16_t symbol;
        bool line;
    } cases[] = {{IDC_MODEL_STYLELINE + 2, 11, false},
                 {IDC_MODEL_STYLELINE + 1, 12, false},
                 {IDC_MODEL_STYLELINE, 0, true}};
    for (const Case& c : cases) {
        win::TestDriver::Click(*d, c.button);
        Settle();
        EXPECT_EQ(data->symbolType, c.symbol) << c.button;
        EXPECT_EQ(data->patternDensity > 0, c.line) << c.button;
        EXPECT_EQ(f->PlotStyle(0)->symbolType, c.symbol) << c.button;
    }

    HelpRecorder help;
    win::SetHelpLauncher(&help);
    win::TestDriver::Click(*d, IDC_MODEL_PAGEHELP);
    win::SetHelpLauncher(nullptr);
    EXPECT_EQ(help.ids, (std::vector<int32_t>{kModelPageHelp + 5}));

    // F6 in the dialog shows alpha in the optics window, F5 the measured values.
    win::TestDriver::Focus(*d, IDC_MODEL_DIFFERENCE);
    win::TestDriver::PressKey(*d, Qt::Key_F6);
    Settle();
    EXPECT_EQ(f->Display().selector, 1);
    win::TestDriver::PressKey(*d, Qt::Key_F5);
    Settle();
    EXPECT_EQ(f->Display().selector, 0);
}

} // namespace

#include <fstream>

namespace {

// SETAXIS and SETAXISTEXT of a command file reach the optics window's plot;
// the range holds when the model is recomputed.
TEST_F(OpticsWindowTest, ACommandFileSetsTheRangeAndTitleOfThePlotsAxis) {
    RegisterCommandWindow();
    QTemporaryDir dir;
    const std::string script = dir.filePath("achsen.dcm").toStdString();
    std::ofstream(script, std::ios::binary) << "VAR OK1, OK2\r\n"
                                            << "HANDLE OPT = OPTICS()\r\n"
                                            << "OK1 = OPT.SETAXIS(1, , 0.2, 0.95)\r\n"
                                            << "OK2 = OPT.SETAXISTEXT(1, \"Durchlass\")\r\n"
                                            << "?OK1 + 10 * OK2\r\n";
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {script};
        return std::optional<win::FileDialogResult>(result);
    });
    client->Send(win::WM_COMMAND, CM_CMD_RUNFILE, 0);
    for (int i = 0;
         i < 200 && (FindCommandWindow(client) == nullptr ||
                     FindCommandWindow(client)->Text().find("?OK1") == std::string::npos);
         ++i)
        Settle();
    Settle();
    win::SetFileDialogHookForTesting({});
    const std::vector<TrnFrame*> windows = OpticsWindows();
    ASSERT_EQ(windows.size(), 1u);
    TrnFrame* f = windows[0];
    CmdFrame* cmd = FindCommandWindow(client);
    ASSERT_NE(cmd, nullptr);
    EXPECT_NE(cmd->Text().find("11"), std::string::npos) << cmd->Text();
    const Axis* y = AxesOf(f->Plot()->Dgm()).AxisAt(kAxisY, 0);
    ASSERT_NE(y, nullptr);
    EXPECT_DOUBLE_EQ(y->rangeMin, 0.2);
    EXPECT_DOUBLE_EQ(y->rangeMax, 0.95);
    EXPECT_STREQ(y->title, "Durchlass");
    EXPECT_TRUE(f->Plot()->LimitsFixed());
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    SetProjectWindowMaker(kCmdProjectKind, nullptr);
    SetClientCommand(CM_CMD_RUNFILE, CM_CMD_RUNFILE, nullptr);
    SetClientCommand(CM_COMMANDLINE, CM_COMMANDLINE, nullptr);
    SetClientCommandCheck(CM_COMMANDLINE, nullptr);
    SetToolRunner(nullptr);
    SetCommandTextHandler(nullptr);
    ResetCommandVariables();
}

} // namespace

#include <QClipboard>

namespace {

// "Zweite Messreihe > Einfügen..." is offered only while the clipboard holds a
// data set.
TEST_F(OpticsReferenceTest, PastingTheSecondSeriesNeedsADataSetOnTheClipboard) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    QApplication::clipboard()->clear();
    EXPECT_FALSE(CommandEnabled(f, CM_TRN_PASTESECOND));
    QApplication::clipboard()->setText("1 2\n3 4\n");
    EXPECT_FALSE(CommandEnabled(f, CM_TRN_PASTESECOND));
    f->Send(win::WM_COMMAND, CM_TRN_COPYDATA, 0);
    EXPECT_TRUE(CommandEnabled(f, CM_TRN_PASTESECOND));
    f->Send(win::WM_COMMAND, CM_TRN_PASTESECOND, 0);
    Settle();
    EXPECT_EQ(f->Evaluation().SeriesCount(), 2);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

} // namespace

namespace {

// "Beschreibung...": the series names in the comment dialog; Enter makes them
// the caption, Escape changes nothing.
TEST_F(OpticsReferenceTest, TheDescriptionRenamesTheSeriesAndTheCaption) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const std::string before = f->GetWindowText();
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::TypeText(w, 15438, "ZnO auf Glas");
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->Send(win::WM_COMMAND, CM_TRN_DESCRIPTION, 0);
    Settle();
    EXPECT_EQ(caption, "Kommentar zu " + before);
    EXPECT_EQ(f->GetWindowText(), before);
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, 15438, "ZnO auf Glas");
        win::TestDriver::TypeText(w, 15439, "Referenz");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    f->Send(win::WM_COMMAND, CM_TRN_DESCRIPTION, 0);
    Settle();
    EXPECT_EQ(f->GetWindowText(), "ZnO auf Glas + Referenz");
    EXPECT_EQ(f->Measurement().caption[0], "ZnO auf Glas");
}

} // namespace
