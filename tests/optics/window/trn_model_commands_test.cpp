// The optics window's layer dialogs as a person uses them: "Automatische
// Analysen" from its menu command, the layer initialisation it opens, the
// layer overview and the section dialog by its key, each looked at for cut or
// covered controls, driven by keys and compared by the layer records it leaves.
#include "optics_window_fixture.h"

#include "platform/testing/layout_check.h"
#include "shell/client/client_windows.h"
#include "optics/film_analyses.h"
#include "optics/measurement_handling.h"
#include "optics/window/analysis_dialog.h"
#include "optics/window/layer_dialogs.h"
#include "optics/window/model_dialog.h"
#include "uikit/dialogs/section_dialog.h"

#include <cstring>

// The model transmittance (optics_model.h, whose Values clashes with the
// fixture's helpers).
void ModelTransmission(OpticsEvaluation& eval, Arry& out, int32_t series);

namespace {

#define ASSERT_TRUE_OR_NULL(x)                                                                     \
    if (!(x)) {                                                                                    \
        ADD_FAILURE() << #x;                                                                       \
        return nullptr;                                                                            \
    }

class OpticsAnalysesTest : public OpticsWindowTest {
protected:
    // A window on a transmission spectrum (600 points over 400 .. 1000 nm) whose
    // values are the model of a film of index 2.0 and 1000 nm on glass; the
    // layer then holds other start values.
    TrnFrame* OpenOnFilm() {
        ASSERT_TRUE_OR_NULL(client->EnsureDataSet(0));
        std::vector<double> x, y;
        for (int32_t k = 0; k < 600; ++k) {
            x.push_back(400 + k);
            y.push_back(0.8);
        }
        VelquoData* s = client->At(0);
        Store(s->X, x);
        Store(s->Y, y);
        s->Z.Destroy();
        s->noZ = 1;
        s->SetName("Film");
        TrnFrame* f = OpenThroughClient();
        if (!f) return nullptr;
        Drop(f, 0);
        OpticsEvaluation& e = f->Evaluation();
        OpticLayerParams& p = e.layers.At(0)->p;
        p.indexE0 = 2.0;
        p.thickness = 1000.0;
        p.bandEdgeOn = 0;
        p.peaksOn = 0;
        p.thicknessRange = 0.0;
        p.coherence = 1.0;
        p.scattering = 0.0;
        Arry t;
        ModelTransmission(e, t, 0);
        for (int32_t i = 0; i < t.Count(); ++i)
            e.data.Y.At1D<double>(i) = t.Value1D(i);
        p.thickness = 300.0;
        p.indexE0 = 1.7;
        p.coherence = 0.5;
        return f;
    }
    static OpticLayerRecord Record(TrnFrame* f) {
        OpticLayerRecord r;
        std::memset(&r, 0, sizeof r);
        f->Evaluation().layers.At(0)->ToRecord(r);
        return r;
    }
    static bool Same(const OpticLayerRecord& a, const OpticLayerRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    // The problems a person would see in the dialog.
    static std::vector<std::string> Problems(win::Window& w) {
        QApplication::setActiveWindow(w.Widget());
        QApplication::processEvents();
        std::vector<std::string> problems = win::LayoutProblems(*w.Widget());
        for (std::string& p : win::DialogProblems(static_cast<win::Dialog&>(w)))
            problems.push_back(std::move(p));
        return problems;
    }
    static bool Enabled(win::Window& w, int id) {
        win::Window* c = w.ChildWithId(id);
        return c && c->IsWindowEnabled();
    }
};

TEST_F(OpticsAnalysesTest, InterferenceAnalysisRunsUndoesAndRefusesAWrongFilterWidth) {
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    const OpticLayerRecord before = Record(f);
    std::vector<std::string> problems;
    bool stayedOpen = false;
    OpticLayerRecord afterRun{}, afterUndo{};
    driver.OnNextModal([&](win::Window& w) {
        problems = Problems(w);
        EXPECT_EQ(w.GetWindowText(), "Automatische Analysen");
        EXPECT_FALSE(Enabled(w, IDC_ANALYSIS_UNDOINTERFERENCE));
        // A filter width of 2 is refused by the edit; nothing runs.
        win::TestDriver::TypeText(w, IDC_ANALYSIS_FILTER, "2");
        win::TestDriver::Click(w, IDC_ANALYSIS_INTERFERENCE);
        stayedOpen = w.IsWindowVisible();
        EXPECT_TRUE(Same(Record(f), before));
        win::TestDriver::TypeText(w, IDC_ANALYSIS_FILTER, "3");
        // Two runs, then undo: back to the values before the first.
        win::TestDriver::Click(w, IDC_ANALYSIS_INTERFERENCE);
        win::TestDriver::Click(w, IDC_ANALYSIS_INTERFERENCE);
        afterRun = Record(f);
        EXPECT_TRUE(Enabled(w, IDC_ANALYSIS_UNDOINTERFERENCE));
        win::TestDriver::Focus(w, IDC_ANALYSIS_UNDOINTERFERENCE);
        win::TestDriver::PressKey(w, Qt::Key_Space);
        afterUndo = Record(f);
        EXPECT_FALSE(Enabled(w, IDC_ANALYSIS_UNDOINTERFERENCE));
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->Send(win::WM_COMMAND, CM_TRN_ANALYSES, 0);
    Settle();
    EXPECT_EQ(driver.ModalRuns(), 1);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes()[0].text.find("3"), std::string::npos) << driver.Boxes()[0].text;
    // The run changed exactly the interference values of the record.
    EXPECT_NEAR(afterRun.thickness, 1000.0, 10.0);
    EXPECT_NEAR(afterRun.indexE0, 2.0, 0.03);
    EXPECT_EQ(afterRun.coherence, 1.0);
    OpticLayerRecord expected = before;
    expected.thickness = afterRun.thickness;
    expected.resonanceEnergy = afterRun.resonanceEnergy;
    expected.resonanceDamping = afterRun.resonanceDamping;
    expected.indexE0 = afterRun.indexE0;
    expected.coherence = afterRun.coherence;
    expected.thicknessRange = afterRun.thicknessRange;
    EXPECT_TRUE(Same(afterRun, expected));
    EXPECT_TRUE(Same(afterUndo, before));
    EXPECT_EQ(f->Measurement().filterWidth, 3);
}

TEST_F(OpticsAnalysesTest, AFailingBandEdgeAnalysisShowsItsTextAndLeavesTheLayer) {
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    const OpticLayerRecord before = Record(f);
    bool undoEnabled = true;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_ANALYSIS_BANDEDGE);
        undoEnabled = Enabled(w, IDC_ANALYSIS_UNDOBANDEDGE);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->Send(win::WM_COMMAND, CM_TRN_ANALYSES, 0);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, kBandEdgeTitle);
    EXPECT_EQ(driver.Boxes()[0].text, kBandEdgeNoRange);
    EXPECT_FALSE(undoEnabled);
    EXPECT_TRUE(Same(Record(f), before));
}

// "Feinabgleich" leads on to the model dialog of this window: another window
// open in the work area (as an image window may be) does not become the active
// one, so the menu bar and keys such as Strg+M stay with the optics window.
TEST_F(OpticsAnalysesTest, FineTuningKeepsTheOpticsWindowActive) {
    int32_t counter = 1000;
    auto* other = new DMDIChild(client, "Bild 1", &counter);
    ASSERT_TRUE(other->CreateWithSize(300, 200, -1));
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    QApplication::setActiveWindow(frame->Widget());
    Settle();
    ASSERT_EQ(client->Windows().ActiveChild(), f);
    driver.OnNextModal([&](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    f->Send(win::WM_COMMAND, CM_TRN_ANALYSES, 0);
    Settle();
    ASSERT_NE(f->ModelDialog(), nullptr);
    EXPECT_EQ(client->Windows().ActiveChild(), f);
    // The dialog has the activation for a while; back in the main window the
    // optics window is still the active one.
    QApplication::setActiveWindow(f->ModelDialog()->Widget());
    Settle();
    QApplication::setActiveWindow(frame->Widget());
    Settle();
    EXPECT_EQ(client->Windows().ActiveChild(), f);
    EXPECT_NE(f->ModelDialog(), nullptr);
}

TEST_F(OpticsAnalysesTest, BandEdgeAnalysisOfAnAbsorbingFilmSetsTheGap) {
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    OpticsEvaluation& e = f->Evaluation();
    OpticLayerParams& p = e.layers.At(0)->p;
    p.thickness = 500.0;
    p.indexE0 = 2.2;
    p.coherence = 1.0;
    p.bandEdgeOn = 1;
    p.nAlphaEForm = 0;
    p.bandGap = 2.5;
    p.bandEdgeExponent = 2.0;
    p.absorptionStrength = 2e4;
    p.urbachEnergy = 0.0;
    p.defectPrefactor = 0.0;
    Arry t;
    ModelTransmission(e, t, 0);
    for (int32_t i = 0; i < t.Count(); ++i)
        e.data.Y.At1D<double>(i) = t.Value1D(i);
    p.bandGap = 1.0;
    p.bandEdgeOn = 0;
    const int32_t runs = f->Computations();
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_ANALYSIS_BANDEDGE);
        EXPECT_TRUE(Enabled(w, IDC_ANALYSIS_UNDOBANDEDGE));
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->Send(win::WM_COMMAND, CM_TRN_ANALYSES, 0);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_NEAR(p.bandGap, 2.5, 0.05);
    EXPECT_EQ(p.bandEdgeOn, 1);
    // The model follows the new values.
    EXPECT_GT(f->Computations(), runs);
}

// "Standardvorgaben laden ...": the layer initialisation in replace mode; the
// template "a-Si:H" chosen by its mnemonic and OK by Enter.
TEST_F(OpticsAnalysesTest, PresetValuesComeFromTheLayerInitialisation) {
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    std::vector<std::string> problems;
    std::string caption;
    bool copyEnabled = true, clipboardEnabled = true;
    OpticLayer original(0);
    original.Assign(*f->Evaluation().layers.At(0));
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_ANALYSIS_PRESETS);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    driver.OnNextModal([&](win::Window& w) {
        problems = Problems(w);
        caption = w.GetWindowText();
        // In a single-layer evaluation there is nothing to copy from; the
        // clipboard holds no evaluation.
        copyEnabled = Enabled(w, IDC_FILMINIT_COPY);
        clipboardEnabled = Enabled(w, IDC_FILMINIT_CLIPBOARD);
        win::TestDriver::PressKey(w, Qt::Key_S, Qt::AltModifier);
        // Qt lets the mnemonic's click go after its press animation.
        EXPECT_TRUE(win::TestDriver::WaitForButtonsUp(*w.Widget()));
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    f->Send(win::WM_COMMAND, CM_TRN_ANALYSES, 0);
    Settle();
    EXPECT_EQ(driver.ModalRuns(), 2);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(caption, kPresetCaption);
    EXPECT_FALSE(copyEnabled);
    EXPECT_FALSE(clipboardEnabled);
    // The record is the old layer's with the template's parameter block.
    OpticLayer expected(0);
    expected.Assign(original);
    expected.CopyParameters(LayerTemplates[1]);
    OpticLayerRecord a, b;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    expected.ToRecord(a);
    f->Evaluation().layers.At(0)->ToRecord(b);
    EXPECT_TRUE(Same(a, b));
    EXPECT_STREQ(b.name, "a-Si:H");
}

TEST_F(OpticsAnalysesTest, CancellingTheLayerInitialisationChangesNothing) {
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    const OpticLayerRecord before = Record(f);
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, IDC_ANALYSIS_PRESETS);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    driver.OnNextModal([&](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    f->Send(win::WM_COMMAND, CM_TRN_ANALYSES, 0);
    Settle();
    EXPECT_TRUE(Same(Record(f), before));
}

TEST_F(OpticsAnalysesTest, LayerInitResultsApplyAsCopiesOrTemplates) {
    OpticLayer si(0), target(0);
    std::strcpy(si.p.name, "Si");
    si.p.thickness = 77.0;
    target.p.name[0] = 0;
    LayerInit init;
    init.Assign(si);
    init.option = 0;
    init.ApplyTo(target);
    EXPECT_STREQ(target.p.name, "Kopie von Si");
    EXPECT_EQ(target.p.thickness, 77.0);
    // A name that begins with the prefix is not prefixed again.
    std::strcpy(si.p.name, "Kopie von Si");
    OpticLayer unnamed(0);
    unnamed.p.name[0] = 0;
    init.Assign(si);
    init.ApplyTo(unnamed);
    EXPECT_STREQ(unnamed.p.name, "Kopie von Si");
    // A template block.
    init.block = &LayerTemplates[0];
    init.ApplyTo(target);
    EXPECT_STREQ(target.p.name, LayerTemplates[0].name);
}

TEST_F(OpticsAnalysesTest, TheOverviewListsEveryLayerAndCopiesTheLines) {
    OpticsEvaluation e;
    e.layers.Clear();
    OpticLayer* a = e.layers.InsertNew(-1, 0);
    OpticLayer* b = e.layers.InsertNew(-1, 0);
    std::strcpy(a->p.name, "Si");
    a->p.thickness = 120.0;
    a->p.indexE0 = 3.5;
    a->p.bandEdgeOn = 1;
    a->p.bandGap = 1.12;
    a->p.peaksOn = 0;
    a->p.mixingModel = kMixBruggeman;
    b->p.name[0] = 0;
    b->p.bandEdgeOn = 0;
    b->p.peaksOn = 0;
    b->p.ownBasisOn = 0;
    e.layers.SetCurrent(1);
    EXPECT_EQ(LayerSummary(e.layers, 0).substr(0, 6), "1: Si\t");
    EXPECT_NE(LayerSummary(e.layers, 0).find("\t120nm\t3.5\t1.12eV\t-\tBruggem.\t"),
              std::string::npos)
        << LayerSummary(e.layers, 0);
    // Without band edge and peaks both columns show "-".
    const std::string second = LayerSummary(e.layers, 1);
    EXPECT_EQ(second.substr(0, 10), "Schicht 2\t");
    EXPECT_NE(second.find("\t-\t-\t"), std::string::npos) << second;
}

// Ctrl+A opens the section dialog over the abscissa in nm; a new first and last
// element give the evaluation a new section, Escape none.
TEST_F(OpticsAnalysesTest, SectionDialogByKeyTakesANewSection) {
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    f->Send(win::WM_COMMAND, CM_TRN_UNIT_NM, 0);
    Settle();
    const MeasurementSection before = f->Measurement().section;
    ASSERT_EQ(before.count, 600u);
    std::vector<std::string> problems;
    std::string lower;
    driver.OnNextModal([&](win::Window& w) {
        problems = Problems(w);
        lower = w.ChildWithId(IDC_SEC_LOWER)->GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    f->SetFocus();
    QApplication::setActiveWindow(frame->Widget());
    win::TestDriver::PressKey(*f, Qt::Key_A, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(driver.ModalRuns(), 1);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_NEAR(std::stod(lower), 400.0, 1.0) << lower;
    EXPECT_EQ(f->Measurement().section.count, before.count);

    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_SEC_FIRST, "100");
        win::TestDriver::TypeText(w, IDC_SEC_LAST, "299");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    f->Send(win::WM_COMMAND, CM_TRN_SECTION, 0);
    Settle();
    EXPECT_EQ(f->Measurement().section.start, 100u);
    EXPECT_EQ(f->Measurement().section.count, 200u);
    EXPECT_EQ(f->Evaluation().data.X.Count(), 200);
}

// The section typed by its bounds is the section kept, in nm and in eV: the
// dialog shows it again, an unchanged OK keeps it, "Alle Elemente" brings every
// element back, and no model curve of the old section is drawn over the new one.
TEST_F(OpticsAnalysesTest, SectionBoundsAreKeptInEveryUnitAndAllElementsComeBack) {
    TrnFrame* f = OpenOnFilm();
    ASSERT_NE(f, nullptr);
    f->Send(win::WM_COMMAND, CM_TRN_UNIT_NM, 0);
    Settle();
    Grab(f);
    driver.ClearBoxes();
    struct Shown {
        double lower = NAN, upper = NAN;
    };
    // Opens the dialog, notes the bounds it shows, then clicks "Alle Elemente"
    // and types the bounds given (null: unchanged) and presses Enter.
    auto run = [&](bool all, const char* lower, const char* upper) {
        Shown shown;
        driver.OnNextModal([&](win::Window& w) {
            shown.lower = std::stod(w.ChildWithId(IDC_SEC_LOWER)->GetWindowText());
            shown.upper = std::stod(w.ChildWithId(IDC_SEC_UPPER)->GetWindowText());
            if (all) win::TestDriver::Click(w, IDC_SEC_ALL);
            if (lower) win::TestDriver::TypeText(w, IDC_SEC_LOWER, lower);
            if (upper) win::TestDriver::TypeText(w, IDC_SEC_UPPER, upper);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        f->Send(win::WM_COMMAND, CM_TRN_SECTION, 0);
        Settle();
        Grab(f);
        Settle();
        return shown;
    };
    run(false, "500", "900");
    EXPECT_EQ(f->Measurement().section.count, 401u);
    Shown again = run(false, nullptr, nullptr);
    EXPECT_NEAR(again.lower, 500.0, 1e-6);
    EXPECT_NEAR(again.upper, 900.0, 1e-6);
    EXPECT_EQ(f->Measurement().section.count, 401u);

    f->Send(win::WM_COMMAND, CM_TRN_UNIT_EV, 0);
    Settle();
    run(false, "1.5", "2.5");
    const uint32_t evCount = f->Measurement().section.count;
    // 1.5 eV is 826.6 nm, 2.5 eV 495.9 nm: the elements 496 .. 826 nm.
    EXPECT_EQ(evCount, 331u);
    again = run(false, nullptr, nullptr);
    EXPECT_NEAR(again.lower, 1.5, 0.003);
    EXPECT_NEAR(again.upper, 2.5, 0.006);
    EXPECT_EQ(f->Measurement().section.count, evCount);

    run(true, nullptr, nullptr);
    EXPECT_EQ(f->Measurement().section.start, 0u);
    EXPECT_EQ(f->Measurement().section.count, 600u);
    EXPECT_EQ(f->Evaluation().data.X.Count(), 600);
    f->Send(win::WM_COMMAND, CM_TRN_UNIT_NM, 0);
    Settle();
    again = run(false, nullptr, nullptr);
    EXPECT_NEAR(again.lower, 400.0, 1e-6);
    EXPECT_NEAR(again.upper, 999.0, 1e-6);
    for (const win::RecordedBox& b : driver.Boxes())
        ADD_FAILURE() << b.caption << ": " << b.text;
}

} // namespace

// A unity build reads the next source right after this one.
#undef ASSERT_TRUE_OR_NULL
