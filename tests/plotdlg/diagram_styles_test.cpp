// New diagrams from stored styles and template files: the builder on written
// sections, the dialog "Diagramm erzeugen" driven with mouse and keys, template
// diagrams chosen from plot files, and data sets made into curves.
#include "plotdlg/diagram_styles.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/strings/text_helpers.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/dataset_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_records.h"
#include "plotwin/plot_diagrams.h"
#include "plotwin/plot_window.h"
#include "support/plot/diagram_builder.h"
#include "support/uikit/cleared_settings.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using win::TestDriver;
using win::Window;

// The main frame of the tests: it hands out the settings sections.
class KeyFrame : public Window {
public:
    using Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(KeyFrame);
    // Answers a request for a settings section: l carries the section name, and the new ProfileKey
    // goes back as the message result. The frame keeps no pointer to it, so the key passes to the
    // sender. A w of 3 makes the last constructor argument false, every other value makes it true.
    win::LRESULT EvGetKey(win::WPARAM w, win::LPARAM l) {
        return reinterpret_cast<win::LRESULT>(
            new ProfileKey(kProfileRoot, reinterpret_cast<const char*>(l), w != 3));
    }
};
VQ_DEFINE_RESPONSE_TABLE(KeyFrame, Window, win::OnMessage<&KeyFrame::EvGetKey>(WM_PROFILEKEY))

// Empties the style sections before and after a test.
struct ClearedStyles {
    // Clearing on entry removes what an earlier run may have stored, and clearing on exit keeps
    // this test's values from reaching the next one.
    ClearedStyles() { Clear(); }
    ~ClearedStyles() { Clear(); }
    static void Clear() {
        for (const char* name : {"Diag2D", "Diag3D", "Plot"})
            ClearSettingsSection(name);
    }
};

// A main frame for the dialogs and the resources of the library.
struct StyleFixture : ::testing::Test {
    // The frame is created before it is registered as main window, so that code looking up the
    // main window finds a finished one that can answer WM_PROFILEKEY.
    void SetUp() override {
        InstallDiagramStyles();
        frame.Create();
        win::App::Instance().SetMainWindow(&frame);
    }
    // TearDown runs before the fixture's members are destroyed, so the application gives up its
    // pointer to frame while frame still exists.
    void TearDown() override {
        win::App::Instance().SetMainWindow(nullptr);
        InstallDiagramStyleServices(nullptr, nullptr, nullptr);
    }
    // Declared before frame and therefore destroyed after it: the sections are emptied once more
    // when the frame is already gone. GoogleTest builds a new fixture object for each test, so
    // every test of this fixture starts with empty sections.
    ClearedStyles cleared;
    KeyFrame frame;
};

// Wraps the raw pointer from the builder so that the test frees the diagram on each way out. A
// null key stands for "no stored section" and leaves the built-in values.
DiagramPtr Build(int32_t type, int32_t form, const ProfileKey* key) {
    return DiagramPtr(CreateDiagramFromStyle(type, form, key));
}

// A diagram with a recognisable title and axes, for the plot files.
Diagram* TitledDiagram(int32_t type, const char* title) {
    // The null key keeps stored styles out of the plot files, so their content does not depend on
    // the settings. The caller gets a raw pointer and has to pass it on or delete it.
    auto* d = CreateDiagramFromStyle(type, kStyleStandard, nullptr);
    // The size of the title field bounds the copy, so a longer title would be cut and still end
    // with a zero.
    std::snprintf(SettingsOf(*d).title, sizeof SettingsOf(*d).title, "%s", title);
    return d;
}

// A plot file holding the diagrams.
void WritePlotFile(const std::string& path, const std::vector<Diagram*>& diagrams) {
    // Takes over the diagrams: each one is deleted as soon as it is written, so callers must not
    // use their pointers afterwards. The file calls report success with a null pointer. An ASSERT
    // that fails leaves this helper, not the calling test.
    XtdDataFile file;
    ASSERT_EQ(file.CreateFile(path.c_str(), 0, "", true), nullptr);
    for (Diagram* d : diagrams) {
        ASSERT_EQ(WriteDiagram(file, *d, kDiagramFullId, ""), nullptr);
        DeleteDiagram(d);
    }
    ASSERT_EQ(file.Close(true), nullptr);
}

// Gives null both when the dialog has no control with this id and when the control's widget is not
// a Qt button, so callers that expect a button also check its kind.
QAbstractButton* ButtonOf(Window& dialog, int id) {
    Window* control = dialog.ChildWithId(id);
    return control ? qobject_cast<QAbstractButton*>(control->Widget()) : nullptr;
}

// The mouse on a radio button or check box, as a user clicks it.
void MouseClick(Window& dialog, int id) {
    QAbstractButton* button = ButtonOf(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    // On the indicator at the left: radio buttons and check boxes take clicks only
    // on their indicator and text.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// --- The builder -----------------------------------------------------------------------

TEST(DiagramStyleBuilder, WithoutASectionEachTypeGetsItsBuiltInAxes) {
    // axisIds must be in ascending order, because the loop below collects the ids it finds from 0
    // upwards and compares the two lists as they stand.
    struct Case {
        int32_t type, form;
        std::vector<int32_t> axisIds;
    };
    // The ids fit 3 * group + kind, with X, Y and Z as kinds 0, 1 and 2. A standard 2-D diagram
    // thus has 0 and 1 in group 0 and 3 and 4 in group 1, and leaves out 2 and 5, the Z axes. The
    // standard contour diagram has a Z axis in group 0 but none in group 1.
    const Case cases[] = {
        {kDiagram2D, kStyleStandard, {0, 1, 3, 4}},
        {kDiagram2D, kStyleSimple, {0, 1}},
        {kDiagram3D, kStyleStandard, {0, 1, 2, 3, 4, 5}},
        {kDiagram3D, kStyleSimple, {0, 1, 2}},
        {kDiagramContour, kStyleStandard, {0, 1, 2, 3, 4}},
        {kDiagramContour, kStyleSimple, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        auto d = Build(c.type, c.form, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(SettingsOf(*d).diagramType, c.type);
        std::vector<int32_t> ids;
        // Probes far beyond the expected ids, so that a surplus axis in a higher group fails the
        // comparison as well as a missing one.
        for (int32_t id = 0; id < 36; ++id)
            if (AxesOf(*d).AxisById(id)) ids.push_back(id);
        EXPECT_EQ(ids, c.axisIds) << c.type << "/" << c.form;
        // Groups from 1 on scale like group 0.
        if (Axis* x = AxesOf(*d).AxisAt(kAxisX, 1)) {
            // A link holds the id of the target axis plus one: 1 means id 0, the X axis of group
            // 0. The 2 expected for Y below means id 1 in the same way.
            EXPECT_EQ(x->link, 1);
        }
        // Simple forms have no second group, so AxisAt gives null and the check is passed over.
        // For 2-D diagrams the link of the second Y axis is left unchecked here.
        Axis* y = c.type != kDiagram2D ? AxesOf(*d).AxisAt(kAxisY, 1) : nullptr;
        if (y) {
            EXPECT_EQ(y->link, 2);
        }
    }
}

TEST(DiagramStyleBuilder, A2DStyleGivesPositionSizeAndItsAxes) {
    // This test has no fixture, so it clears the sections itself. Being declared before key, the
    // guard is destroyed after it and empties the section once the key is gone.
    ClearedStyles cleared;
    ProfileKey key(kProfileRoot, "Diag2D", true);
    // The third size is a decoy: only two of the three values are written below, and relDepth is
    // expected to be 0, not 0.9.
    const double position[2] = {0.2, 0.3}, size[3] = {0.5, 0.4, 0.9};
    key.WriteDoubles("Position", position, 2);
    key.WriteDoubles("Size", size, 2);
    key.WriteDouble("Angle", 33);
    // Axis numbers in the section count from 1 and, for Diag2D, run in pairs: Axis1 and Axis2 are
    // X and Y of group 0, Axis3 and Axis4 are X and Y of group 1.
    key.WriteIntF("Axis%d.Type", 1, 3);
    // This name has 29 characters, beyond the 15 that are read, so the built-in "X1-Achse" must
    // remain. "Weg" for the Y axis fits and is taken.
    key.WriteStringF("Axis%d.Name", 1, "Zeitachse mit zu langem Namen");
    key.WriteStringF("Axis%d.Name", 2, "Weg");
    // With a count of 1 only the first element of position, 0.2, is stored as the place of the Y
    // axis.
    key.WriteDoublesF("Axis%d.Pos", 2, position, 1);
    const double grid = 0.02;
    key.WriteDoublesF("Axis%d.Grid", 2, &grid, 1);
    key.WriteIntF("Axis%d.Type", 3, 4);
    // Both second axes are stored with link 0, but the builder treats them differently: X keeps
    // its fixed link 1, Y takes the 0.
    key.WriteIntF("Axis%d.Link", 3, 0);
    key.WriteIntF("Axis%d.Link", 4, 0);

    auto d = Build(kDiagram2D, kStyleStandard, &key);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).originX, 0.2);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).originY, 0.3);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).relWidth, 0.5);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).relHeight, 0.4);
    EXPECT_DOUBLE_EQ(SettingsOf(*d).relDepth, 0);
    const Axis* x = AxesOf(*d).AxisAt(kAxisX, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->scaleType, 3);
    EXPECT_STREQ(x->axisName, "X1-Achse") << "a name beyond 15 characters is not read";
    const Axis* y = AxesOf(*d).AxisAt(kAxisY, 0);
    EXPECT_DOUBLE_EQ(y->position, 0.2);
    EXPECT_DOUBLE_EQ(y->gridSegment, 0.02);
    // Axis2.Type was not written, so the built-in type of the first Y axis shows here. The same
    // holds for the 1 of the second Y axis further down, whose Axis4.Type is also absent.
    EXPECT_EQ(y->scaleType, 2);
    EXPECT_STREQ(y->axisName, "Weg");
    // The second group: the stored type, X linked to the first X whatever the
    // section says, Y as stored.
    const Axis* x2 = AxesOf(*d).AxisAt(kAxisX, 1);
    ASSERT_NE(x2, nullptr);
    EXPECT_EQ(x2->scaleType, 4);
    EXPECT_EQ(x2->link, 1);
    const Axis* y2 = AxesOf(*d).AxisAt(kAxisY, 1);
    ASSERT_NE(y2, nullptr);
    EXPECT_EQ(y2->link, 0);
    EXPECT_EQ(y2->scaleType, 1);

    // The simple form has one group and ignores positions and grids.
    auto simple = Build(kDiagram2D, kStyleSimple, &key);
    EXPECT_EQ(AxesOf(*simple).axisGroups.Count(), 1);
    // The type from Axis1.Type still counts in the simple form. Only the position 0.2 and the grid
    // 0.02 stored for the Y axis are dropped, which the two checks below show.
    EXPECT_EQ(AxesOf(*simple).AxisAt(kAxisX, 0)->scaleType, 3);
    EXPECT_DOUBLE_EQ(AxesOf(*simple).AxisAt(kAxisY, 0)->position, 0);
    EXPECT_DOUBLE_EQ(AxesOf(*simple).AxisAt(kAxisY, 0)->gridSegment, 0);
}

TEST(DiagramStyleBuilder, ASimple3DStyleLeavesOutAxesWithANegativeType) {
    ClearedStyles cleared;
    ProfileKey key(kProfileRoot, "Diag3D", true);
    const double size[3] = {0.4, 0.5, 0.6};
    key.WriteDoubles("Size", size, 3);
    key.WriteDouble("Angle", 25);
    // In Diag3D three axes make a group, so Axis4 is the X axis of group 1. The stored link 6 is
    // there to be ignored, since the builder sets 1.
    key.WriteIntF("Axis%d.Link", 4, 6);
    const double pos[2] = {0.25, 0.75};
    key.WriteDoublesF("Axis%d.Pos", 4, pos, 2);
    // Both runs use the same key and rewrite just the type, so the sign of Axis4.Type alone
    // decides whether the axis appears: -1 leaves it out, 1 brings it in.
    for (int32_t stored : {-1, 1}) {
        key.WriteIntF("Axis%d.Type", 4, stored);
        auto d = Build(kDiagram3D, kStyleSimple, &key);
        EXPECT_DOUBLE_EQ(SettingsOf(*d).relDepth, 0.6);
        EXPECT_DOUBLE_EQ(SettingsOf(*d).viewAngle, 25);
        const Axis* x2 = AxesOf(*d).AxisAt(kAxisX, 1);
        if (stored < 0) {
            EXPECT_EQ(x2, nullptr);
            continue;
        }
        ASSERT_NE(x2, nullptr);
        EXPECT_EQ(x2->scaleType, 1);
        EXPECT_EQ(x2->link, 1) << "linked to the first X axis, not to the stored one";
        EXPECT_DOUBLE_EQ(x2->position, 0.25);
        EXPECT_DOUBLE_EQ(x2->position2, 0.75);
        // Nothing was stored for Axis5. In the simple form an axis beyond group 0 needs its own
        // entry in the section, so X of group 1 comes without a Y.
        EXPECT_EQ(AxesOf(*d).AxisAt(kAxisY, 1), nullptr) << "groups 1 to 3 have no default axes";
    }
}

TEST(DiagramStyleBuilder, Standard3DAndContourDiagramsTakeTheirFixedForms) {
    auto d = Build(kDiagram3D, kStyleStandard, nullptr);
    for (int32_t kind = 0; kind < 3; ++kind) {
        const Axis* a = AxesOf(*d).AxisAt(kind, 1);
        ASSERT_NE(a, nullptr);
        // Each axis of group 1 points to the axis of its own kind in group 0, whose id is kind,
        // hence kind + 1: X gives 1, Y gives 2, Z gives 3.
        EXPECT_EQ(a->link, kind + 1);
        EXPECT_DOUBLE_EQ(a->gridSegment, -0.01);
        EXPECT_DOUBLE_EQ(a->gridSegment2, -0.01);
        // The mask 0x33 picks bits 0, 1, 4 and 5. Other bits of tickFlags may be set without
        // failing the check.
        EXPECT_EQ(a->tickFlags & 0x33, 0) << "no ticks or labels on either side";
    }
    EXPECT_EQ(SettingsOf(*d).dataAreaColor, 0xE0F0E0);
    EXPECT_EQ(SettingsOf(*d).backgroundColor, -5);

    auto c = Build(kDiagramContour, kStyleStandard, nullptr);
    EXPECT_DOUBLE_EQ(AxesOf(*c).AxisAt(kAxisY, 0)->position, 0);
    EXPECT_DOUBLE_EQ(AxesOf(*c).AxisAt(kAxisY, 0)->position2, 0);
    EXPECT_DOUBLE_EQ(AxesOf(*c).AxisAt(kAxisZ, 0)->tickOutside, 0.5);
    EXPECT_EQ(AxesOf(*c).AxisAt(kAxisX, 1)->scaleType, 1);
    EXPECT_EQ(AxesOf(*c).AxisAt(kAxisY, 1)->scaleType, 1);
    // The two Y axes stand at opposite values of position2: 0 for the first, checked above, and 1
    // for the second.
    EXPECT_DOUBLE_EQ(AxesOf(*c).AxisAt(kAxisY, 1)->position2, 1);
    // ASSERT rather than EXPECT, because the following lines read through this pointer.
    ASSERT_NE(CurvesOf(*c).curveTemplate, nullptr);
    EXPECT_EQ(CurvesOf(*c).curveTemplate->surfaceLines, 0);
    EXPECT_EQ(CurvesOf(*c).curveTemplate->colorSource, 0);
    EXPECT_FALSE(CurvesOf(*c).curveTemplate->IsColorCoded());
}

TEST_F(StyleFixture, AStyleSavedByThePlotWindowIsReadBack) {
    auto* plot = new PlotWindow(&frame, "Plot");
    plot->Create();
    Diagram* saved = CreateDiagramFromStyle(kDiagram2D, kStyleStandard, nullptr);
    // The values set from here on differ from one another, so two fields mixed up in saving or
    // reading would show in the comparison at the end.
    SetDiagramOrigin(*saved, 0.12, 0.18);
    SetDiagramSize(*saved, 0.6, 0.55, 0);
    AxesOf(*saved).AxisAt(kAxisY, 0)->SetScaleType(3, 0);
    Axis* time = AxesOf(*saved).AxisAt(kAxisX, 0);
    StrCopyN(time->axisName, "Zeit", sizeof time->axisName);
    AxesOf(*saved).AxisAt(kAxisY, 1)->position = 1.08;
    // From here the plot window holds the diagram. The test does not delete saved itself.
    plot->AddDiagram(saved, 1, nullptr, -1);
    TestDriver driver;
    // The answer has to be registered before the command is sent: the modal dialog runs inside
    // Send, which returns only when the dialog is closed.
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDC_CHOICE2); });
    plot->Send(win::WM_COMMAND, CM_SAVE_DEFAULTS, 0);
    EXPECT_TRUE(driver.Boxes().empty());

    // Reads the section that the command wrote, and Build then goes the same way as for a
    // hand-written style. This closes the circle from window to settings and back.
    ProfileKey key(kProfileRoot, "Diag2D", true);
    auto read = Build(kDiagram2D, kStyleStandard, &key);
    EXPECT_DOUBLE_EQ(SettingsOf(*read).originX, 0.12);
    EXPECT_DOUBLE_EQ(SettingsOf(*read).originY, 0.18);
    EXPECT_DOUBLE_EQ(SettingsOf(*read).relWidth, 0.6);
    EXPECT_DOUBLE_EQ(SettingsOf(*read).relHeight, 0.55);
    EXPECT_STREQ(AxesOf(*read).AxisAt(kAxisX, 0)->axisName, "Zeit");
    EXPECT_EQ(AxesOf(*read).AxisAt(kAxisY, 0)->scaleType, 3);
    EXPECT_DOUBLE_EQ(AxesOf(*read).AxisAt(kAxisY, 1)->position, 1.08);
    plot->Destroy();
}

// --- The dialog ------------------------------------------------------------------------

TEST_F(StyleFixture, TheDialogMakesTheTypeAndFormTheUserClicks) {
    TestDriver driver;
    // Registered first because RunDiagStyleDialog blocks until the dialog ends. The buttons 1406,
    // 1407 and 1408 choose 2-D, 3-D and contour, and 1410 and 1411 the standard and the simple
    // form.
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Diagramm erzeugen");
        EXPECT_TRUE(ButtonOf(w, 1406)->isChecked()) << "the requested type";
        EXPECT_TRUE(ButtonOf(w, 1410)->isChecked()) << "the standard form";
        MouseClick(w, 1407);
        MouseClick(w, 1411);
        TestDriver::Click(w, win::IDOK);
    });
    // The caller owns the returned diagram. The null third argument means that no contour variable
    // is passed, and true gives free choice among the types.
    DiagramPtr d{RunDiagStyleDialog(&frame, kDiagram2D, nullptr, true)};
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SettingsOf(*d).diagramType, kDiagram3D);
    EXPECT_EQ(AxesOf(*d).axisGroups.Count(), 1) << "one axis group";

    // Escape makes nothing.
    driver.OnNextModal([](Window& w) { TestDriver::PressKey(w, Qt::Key_Escape); });
    // A cancelled dialog is reported by a null result, so callers have to test for it before using
    // the diagram.
    EXPECT_EQ(RunDiagStyleDialog(&frame, kDiagram3D, nullptr, true), nullptr);
}

TEST_F(StyleFixture, TheContourBoxIsLiveOnlyForContourDiagramsAndStoresItsState) {
    TestDriver driver;
    int16_t contour = 0;
    driver.OnNextModal([](Window& w) {
        Window* box = w.ChildWithId(IDC_STYLE_CONTOUR);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(ButtonOf(w, 1407)->isChecked());
        EXPECT_FALSE(box->IsWindowEnabled());
        // Without free choice a 3-D request offers 3-D and the contour view only.
        EXPECT_FALSE(w.ChildWithId(1406)->IsWindowEnabled());
        EXPECT_TRUE(w.ChildWithId(1408)->IsWindowEnabled());
        // Choosing contour must enable the box at once, while the dialog is still open. The box
        // could not be ticked otherwise.
        MouseClick(w, 1408);
        EXPECT_TRUE(ButtonOf(w, 1408)->isChecked());
        EXPECT_TRUE(box->IsWindowEnabled());
        MouseClick(w, IDC_STYLE_CONTOUR);
        // The Return key stands in for the OK button, so this run also shows that the keyboard way
        // delivers the diagram and stores the box's state.
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    DiagramPtr d{RunDiagStyleDialog(&frame, kDiagram3D, &contour, false)};
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SettingsOf(*d).diagramType, kDiagramContour);
    // contour started at 0, so the 1 can only come from the dialog writing the ticked box back
    // through the pointer.
    EXPECT_EQ(contour, 1);

    // A 2-D request without free choice allows only 2-D; without a contour
    // variable the box is not shown.
    driver.OnNextModal([](Window& w) {
        EXPECT_FALSE(w.ChildWithId(1407)->IsWindowEnabled());
        EXPECT_FALSE(w.ChildWithId(1408)->IsWindowEnabled());
        EXPECT_FALSE(w.ChildWithId(IDC_STYLE_CONTOUR)->IsWindowVisible());
        TestDriver::Click(w, win::IDOK);
    });
    d.reset(RunDiagStyleDialog(&frame, kDiagram2D, nullptr, false));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SettingsOf(*d).diagramType, kDiagram2D);
}

TEST_F(StyleFixture, TheDialogTakesAStyleFromTheSectionOfItsType) {
    ProfileKey key2(kProfileRoot, "Diag2D", true);
    const double position2[2] = {0.31, 0.32};
    key2.WriteDoubles("Position", position2, 2);
    ProfileKey key3(kProfileRoot, "Diag3D", true);
    const double position3[2] = {0.41, 0.42};
    key3.WriteDoubles("Position", position3, 2);
    struct Case {
        int button;
        double x;
    };
    // The contour button 1408 expects 0.31, the value from Diag2D: contour diagrams share the
    // section of the 2-D style, and only 1407 reads Diag3D with 0.41.
    for (const Case& c : {Case{1406, 0.31}, Case{1407, 0.41}, Case{1408, 0.31}}) {
        TestDriver driver;
        driver.OnNextModal([&](Window& w) {
            MouseClick(w, c.button);
            TestDriver::Click(w, win::IDOK);
        });
        DiagramPtr d{RunDiagStyleDialog(&frame, kDiagram2D, nullptr, true)};
        ASSERT_NE(d, nullptr);
        EXPECT_DOUBLE_EQ(SettingsOf(*d).originX, c.x) << c.button;
    }
}

TEST_F(StyleFixture, ThePlotWindowsNewDiagramCommandAsksInTheDialog) {
    auto* plot = new PlotWindow(&frame, "Plot");
    plot->Create();
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_TRUE(ButtonOf(w, 1406)->isChecked()) << "2-D preselected";
        EXPECT_TRUE(w.ChildWithId(1407)->IsWindowEnabled()) << "free choice";
        MouseClick(w, 1407);
        TestDriver::Click(w, win::IDOK);
    });
    // Send returns after the dialog has closed and the command has finished, so the page can be
    // checked right away.
    plot->Send(win::WM_COMMAND, CM_NEW_DIAGRAM, 0);
    ASSERT_EQ(plot->page.Count(), 1);
    EXPECT_EQ(SettingsOf(*plot->Current()).diagramType, kDiagram3D);
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    plot->Send(win::WM_COMMAND, CM_NEW_DIAGRAM, 0);
    // The count stays at the 1 from the first run: Cancel adds no diagram.
    EXPECT_EQ(plot->page.Count(), 1);
    plot->Destroy();
}

// --- Templates -------------------------------------------------------------------------

TEST_F(StyleFixture, ATemplateFileMakesItsDiagram) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("vorlagen.dgm").toStdString();
    // The titles are how the checks below tell which of the three diagrams came back.
    // WritePlotFile deletes the diagrams, so from here they exist only in the file.
    WritePlotFile(path, {TitledDiagram(kDiagram2D, "erstes"), TitledDiagram(kDiagram3D, "zweites"),
                         TitledDiagram(kDiagramContour, "drittes")});
    TestDriver driver;
    FileDialogAnswer answer(path);

    // The dialog's button: the file, then which diagram (the last one offered).
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDC_STYLE_LOAD_TEMPLATE); });
    // The second handler waits for the second modal window. The order is fixed: style dialog, then
    // the file dialog answered by answer, then this question for a number.
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Diagrammauswahl");
        // The question counts from 1 and suggests the last diagram, here 3 of 3. Typing 2
        // therefore picks "zweites", which has index 1 in the file.
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(IDC_INPUT_EDIT), "3");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        TestDriver::Click(w, win::IDOK);
    });
    DiagramPtr d{RunDiagStyleDialog(&frame, kDiagram2D, nullptr, true)};
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(SettingsOf(*d).title, "zweites");
    EXPECT_EQ(SettingsOf(*d).diagramType, kDiagram3D);
    EXPECT_NE(AxesOf(*d).AxisAt(kAxisZ, 0), nullptr);
    ASSERT_EQ(answer.Titles().size(), 1u);
    EXPECT_EQ(answer.Titles()[0], kTemplateCaption);
    // The folder of the chosen file is remembered for the next choice.
    ProfileKey key(kProfileRoot, "Diag2D", true);
    std::string folder;
    ASSERT_TRUE(key.WorkDir(folder));
    EXPECT_EQ(folder, dir.path().toStdString());

    // By index: below -1 the last, beyond the file a message and nothing.
    d.reset(ChooseDiagramTemplate(&frame, path.c_str(), -2));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(SettingsOf(*d).title, "drittes");
    // Unlike the number typed in the dialog, the index argument counts from 0: 0 is "erstes", 2
    // would be "drittes", and 3, used below, is the first one beyond the file.
    d.reset(ChooseDiagramTemplate(&frame, path.c_str(), 0));
    EXPECT_STREQ(SettingsOf(*d).title, "erstes");
    // Checked before the failing call, so that the one box found afterwards is known to belong to
    // index 3.
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(ChooseDiagramTemplate(&frame, path.c_str(), 3), nullptr);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei enthält das gewünschte Diagramm nicht!"),
              std::string::npos);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler:");
}

TEST_F(StyleFixture, TemplatesOnlyTakeSettingsAxesAndTheCurveTemplate) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("kurven.dgm").toStdString();
    Diagram* withCurve = TitledDiagram(kDiagram2D, "mit Kurve");
    auto* x = new Arry;
    x->Construct1D(kArryDouble, 3);
    // Three elements from 0 to 2 give 0, 1, 2. The Y array below gets 1, 2, 3 in the same way.
    x->Ramp(0, 2);
    auto* y = new Arry;
    y->Construct1D(kArryDouble, 3);
    y->Ramp(1, 3);
    ASSERT_NE(AddCurveFromArrays(*withCurve, x, y, nullptr, 1, true, true), nullptr);
    // The template is made from curve 0 before the file is written, so the file holds a curve and
    // a curve template, and the checks can tell which of them is taken over.
    MakeTemplateFromCurve(*withCurve, 0);
    WritePlotFile(path, {withCurve});
    TestDriver driver;
    FileDialogAnswer answer(path);
    DiagramPtr d{ChooseDiagramTemplate(&frame, path.c_str(), -1)};
    ASSERT_NE(d, nullptr) << "one diagram: no question";
    EXPECT_EQ(CurvesOf(*d).curveCount, 0);
    EXPECT_NE(CurvesOf(*d).curveTemplate, nullptr);
    EXPECT_NE(AxesOf(*d).AxisAt(kAxisY, 1), nullptr);
    // Index -1 lets the user choose, but with a single diagram there is nothing to ask, so no
    // modal window may have run.
    EXPECT_EQ(driver.ModalRuns(), 0);
}

TEST_F(StyleFixture, AFileWithoutDiagramsIsReported) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("leer.dgm").toStdString();
    // An empty list still creates and closes the file, so the path leads to a valid plot file that
    // has no diagram in it.
    WritePlotFile(path, {});
    TestDriver driver;
    FileDialogAnswer answer(path);
    EXPECT_EQ(ChooseDiagramTemplate(&frame, path.c_str(), -1), nullptr);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei enthält keine Diagramme!"), std::string::npos);
    // The file dialog came up exactly once, although a path was passed in and the file brought no
    // diagram.
    EXPECT_EQ(answer.Titles().size(), 1u);
}

// --- Data sets as curves ---------------------------------------------------------------

void Fill(Arry& a, std::vector<double> values) {
    // The array needs its size before the loop, which writes into existing elements.
    a.Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
}

// A null array gives an empty vector, so a curve without the expected data fails the comparison
// instead of ending the test run.
std::vector<double> Values(const Arry* a) {
    std::vector<double> out;
    for (int32_t i = 0; a && i < a->Count(); ++i)
        out.push_back(a->At1D<double>(i));
    return out;
}

TEST(DataSetCurves, AYArrayAloneIsPlottedOverItsIndex) {
    auto d = Build(kDiagram2D, kStyleStandard, nullptr);
    d2DSet set;
    Fill(set.Y, {5, 7, 9});
    // The return value is the number of curves added. The name passed in is not used for a curve
    // made from Y alone: it is called "Y".
    EXPECT_EQ(AddDataSetCurve(*d, set, nullptr, "Messung"), 1);
    ASSERT_EQ(CurvesOf(*d).curveCount, 1);
    const Curve& c = *CurvesOf(*d).CurveAt(0);
    EXPECT_STREQ(c.name, "Y");
    EXPECT_EQ(Values(c.DataArray(0)), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Values(c.DataArray(1)), (std::vector<double>{5, 7, 9}));
    EXPECT_EQ(c.colorIndex, 3);
    // The mask has one bit per axis group, so 1 is bit 0, the first group. The Z curve in the next
    // test has 2, bit 1, the second group.
    EXPECT_EQ(c.axisGroupMask, 1);
}

TEST(DataSetCurves, XYCurveTakesTheLayoutAndAnExtraZGoesToTheSecondGroup) {
    auto d = Build(kDiagram2D, kStyleStandard, nullptr);
    d2DSet set;
    Fill(set.X, {1, 2, 3});
    Fill(set.Y, {4, 5, 6});
    // Z has four values against three in X and Y, so it cannot belong to the same points. It
    // becomes a curve of its own over its index, and the call reports two curves.
    Fill(set.Z, {7, 8, 9, 10});
    set.noZ = 0;
    CurveLayout layout;
    layout.record.line.patternDensity = -30; // line off
    layout.record.symbolType = 5;
    EXPECT_EQ(AddDataSetCurve(*d, set, &layout, "C:\\daten\\reihe.dat"), 2);
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    const Curve& main = *CurvesOf(*d).CurveAt(0);
    // The negative pattern density in the layout has become "no lines" in the curve, while the
    // symbol type is taken over as it is.
    EXPECT_EQ(main.surfaceLines, 0);
    EXPECT_EQ(main.symbolType, 5);
    EXPECT_EQ(std::string(main.name).find("reihe.dat") != std::string::npos, true);
    EXPECT_EQ(Values(main.DataArray(0)), (std::vector<double>{1, 2, 3}));
    // The curve shares the set's values.
    set.Y.At1D<double>(0) = 40;
    EXPECT_EQ(Values(main.DataArray(1)), (std::vector<double>{40, 5, 6}));
    const Curve& z = *CurvesOf(*d).CurveAt(1);
    EXPECT_STREQ(z.name, "Z");
    EXPECT_EQ(z.axisGroupMask, 2);
    EXPECT_EQ(z.colorIndex, 4);
    EXPECT_EQ(Values(z.DataArray(1)), (std::vector<double>{7, 8, 9, 10}));
    const Axis* x2 = AxesOf(*d).AxisAt(kAxisX, 1);
    // The builder gives the second X axis link 1. Adding the Z curve must undo this, because its
    // index values 0 to 3 have a range of their own beside the X values 1 to 3.
    EXPECT_EQ(x2->link, 0);
    EXPECT_EQ(x2->scaleType, 2);
}

TEST(DataSetCurves, AGridIsOneCurveAndAMatrixAloneGoesOverTwoRamps) {
    auto d = Build(kDiagram3D, kStyleStandard, nullptr);
    d2DSet grid;
    // A grid of 2 by 3: X gets two values, Y three and Z six, which the ramps below fill with 0 to
    // 1, 0 to 2 and 1 to 6.
    grid.SetSize(2, 3);
    grid.X.Ramp(0, 1);
    grid.Y.Ramp(0, 2);
    grid.Z.Ramp(1, 6);
    EXPECT_EQ(AddDataSetCurve(*d, grid, nullptr, nullptr), 1);

    d2DSet matrix;
    const int32_t sizes[2] = {2, 3};
    matrix.Z.ConstructN(kArryDouble, 2, sizes);
    matrix.Z.Ramp(1, 6);
    // Z was constructed directly, so noZ is set by hand to make it count. The grid above was sized
    // through SetSize and needs no such line.
    matrix.noZ = 0;
    EXPECT_EQ(AddDataSetCurve(*d, matrix, nullptr, nullptr), 1);
    // The diagram still holds the curve of the grid, so the matrix is curve 1.
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    const Curve& c = *CurvesOf(*d).CurveAt(1);
    EXPECT_STREQ(c.name, "Z");
    // The missing X and Y are replaced by the row and column numbers of the 2 by 3 matrix: 0 to 1
    // and 0 to 2.
    EXPECT_EQ(Values(c.DataArray(0)), (std::vector<double>{0, 1}));
    EXPECT_EQ(Values(c.DataArray(1)), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(c.DataArray(2)->Count(), 6);

    d2DSet empty;
    // A set without data adds nothing and returns 0. The null layout and the null name are allowed
    // here as in the calls above.
    EXPECT_EQ(AddDataSetCurve(*d, empty, nullptr, nullptr), 0);
}

} // namespace
