// Every diagram settings dialog, opened by its menu command on a real plot
// window: a value changed (and applied where the dialog can apply), then Escape
// pressed as a person would. The diagram's stored records must be as before,
// byte for byte, and the undo list must not have grown. A wrong number is refused,
// and the texts and combo entries the dialog shows fit their controls.
#include "plotdlg/labels_install.h"

#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"
#include "plot_dialog_test.h"
#include "platform/testing/layout_check.h"
#include "uikit/controls/number_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cstring>
#include <string>

namespace {

using win::TestDriver;

// The stored records of a diagram: its settings, each axis and each curve (with
// its contour parameters).
std::string RecordBytes(const Diagram& d) {
    std::string out(reinterpret_cast<const char*>(&SettingsOf(d)), sizeof(DiagramSettings));
    for (int32_t id = 0; AxesOf(d).axisGroups.IsValidGroup(id / 3); ++id)
        if (Axis** slot = AxesOf(d).AxisSlot(id); slot && *slot)
            out.append(reinterpret_cast<const char*>(static_cast<const AxisRecord*>(*slot)),
                       sizeof(AxisRecord));
    for (int32_t i = 0; i < CurvesOf(d).curveCount; ++i) {
        const Curve* c = CurvesOf(d).CurveAt(i);
        out.append(reinterpret_cast<const char*>(static_cast<const CurveRecord*>(c)),
                   sizeof(CurveRecord));
        if (const ContourParams* p = c->Contour())
            out.append(reinterpret_cast<const char*>(p->bytes), sizeof p->bytes);
    }
    return out;
}

Diagram* DiagramWithCurves() {
    Diagram* d = NewFlatDiagram();
    for (int i = 0; i < 2; ++i) {
        Curve* c =
            AddCurveFromArrays(*d, Values({1, 2, 3}), Values({4, 5, 7}), nullptr, 1, true, false);
        c->SetName(i == 0 ? "Messung" : "Modell");
    }
    SettingsOf(*d).symbolScale = 100;
    std::strcpy(SettingsOf(*d).title, "Titel");
    return d;
}

// Changes one value as a person would: the first check box that is not yet
// checked is clicked, else a number is typed into the first field.
std::string ChangeAValue(win::Window& dlg) {
    for (QCheckBox* box : dlg.Widget()->findChildren<QCheckBox*>())
        if (box->isVisible() && box->isEnabled()) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            return "check box " + box->text().toStdString();
        }
    for (QLineEdit* edit : dlg.Widget()->findChildren<QLineEdit*>())
        if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, "7");
            return "field";
        }
    return "nothing";
}

struct DialogCase {
    const char* name;
    uint32_t command;
    int changeButton = 0; // a button that changes the diagram, else a check box or field
    int list = 0;         // a list whose row is chosen before the button
    int row = 0;
};

class CancelRestoresTest : public PlotDialogTest, public ::testing::WithParamInterface<DialogCase> {
protected:
    void SetUp() override {
        PlotDialogTest::SetUp();
        InstallLabelDialogs();
    }
};

TEST_P(CancelRestoresTest, EscapeLeavesTheRecordsAndTheUndoListAsTheyWere) {
    const DialogCase& c = GetParam();
    Diagram* d = Show(DiagramWithCurves());
    const std::string before = RecordBytes(*d);
    const int32_t undoSteps = w->undoList.Count();
    bool opened = false;
    std::string changed;
    driver.OnNextModal([&](win::Window& dlg) {
        opened = true;
        QApplication::setActiveWindow(dlg.Widget());
        QApplication::processEvents();
        if (c.changeButton) {
            auto* list = c.list ? dynamic_cast<win::ListBox*>(Item(dlg, c.list)) : nullptr;
            if (list) ClickRow(*list, c.row);
            TestDriver::Click(dlg, c.changeButton);
            changed = "button " + std::to_string(c.changeButton);
        } else {
            changed = ChangeAValue(dlg);
        }
        // An apply brings the change into the diagram before the cancel.
        auto* dialog = static_cast<win::Dialog*>(&dlg);
        if (win::Window* apply = dialog->GetDlgItem(1111);
            apply && apply->IsWindowVisible() && apply->IsWindowEnabled())
            TestDriver::Click(dlg, 1111);
        if (!dlg.IsWindowVisible()) return;
        QApplication::setActiveWindow(dlg.Widget());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dlg.Widget(), Qt::Key_Escape);
        EXPECT_FALSE(dlg.IsWindowVisible()) << c.name;
    });
    w->Send(win::WM_COMMAND, c.command, 0);
    ASSERT_TRUE(opened) << c.name;
    EXPECT_NE(changed, "nothing") << c.name;
    EXPECT_TRUE(RecordBytes(*w->Current()) == before) << c.name << " after a change of " << changed;
    EXPECT_EQ(w->undoList.Count(), undoSteps) << c.name;
}

// The first number field a person can type into.
win::Window* FirstNumberField(win::Dialog& dlg) {
    for (win::Window* c : dlg.Children()) {
        const bool number =
            dynamic_cast<NumberEdit<double>*>(c) || dynamic_cast<NumberEdit<int32_t>*>(c) ||
            dynamic_cast<NumberEdit<int16_t>*>(c) || dynamic_cast<NumberEdit<uint16_t>*>(c) ||
            dynamic_cast<NumberEdit<uint32_t>*>(c);
        if (number && c->IsWindowVisible() && c->IsWindowEnabled()) return c;
    }
    return nullptr;
}

TEST_P(CancelRestoresTest, AWrongNumberIsRefusedWithAMessageAndTheDialogStays) {
    const DialogCase& c = GetParam();
    Show(DiagramWithCurves());
    bool opened = false, stayed = false;
    std::string field;
    driver.OnNextModal([&](win::Window& dlg) {
        opened = true;
        QApplication::setActiveWindow(dlg.Widget());
        QApplication::processEvents();
        auto& dialog = static_cast<win::Dialog&>(dlg);
        win::Window* number = FirstNumberField(dialog);
        if (!number) {
            QTest::keyClick(dlg.Widget(), Qt::Key_Escape);
            return;
        }
        field = std::to_string(number->GetId());
        TestDriver::TypeText(dlg, number->GetId(), "abc");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        stayed = dlg.IsWindowVisible();
        if (stayed) TestDriver::Click(dlg, win::IDCANCEL);
    });
    w->Send(win::WM_COMMAND, c.command, 0);
    ASSERT_TRUE(opened) << c.name;
    if (field.empty()) return; // a dialog without number fields
    EXPECT_TRUE(stayed) << c.name << " field " << field;
    EXPECT_FALSE(driver.Boxes().empty()) << c.name << " field " << field;
}

// The dialog as it opens, with the entries its code put into its combo boxes
// and the controls it shows: every entry fits its closed box, no text is cut, no
// control lies on a group's frame, no mnemonic is used twice and Tab reaches
// every control.
TEST_P(CancelRestoresTest, EveryComboEntryAndTextFitsAsTheDialogOpens) {
    const DialogCase& c = GetParam();
    Show(DiagramWithCurves());
    bool opened = false;
    driver.OnNextModal([&](win::Window& dlg) {
        opened = true;
        QApplication::setActiveWindow(dlg.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget())) << c.name;
        std::vector<std::string> problems = win::LayoutProblems(*dlg.Widget());
        for (std::string& p : win::DialogProblems(static_cast<win::Dialog&>(dlg)))
            problems.push_back(std::move(p));
        for (const std::string& p : problems)
            if (!KeepsItsOwnKeys(p)) ADD_FAILURE() << c.name << ": " << p;
        QApplication::setActiveWindow(dlg.Widget());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dlg.Widget(), Qt::Key_Escape);
    });
    w->Send(win::WM_COMMAND, c.command, 0);
    ASSERT_TRUE(opened) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    DiagramDialogs, CancelRestoresTest,
    ::testing::Values(DialogCase{"Achsenlayout", 6941},
                      DialogCase{"Achsenverwaltung", 6946, 1558, 1552, 1},
                      DialogCase{"Kurvenzuordnung", 6748}, DialogCase{"Kurvendarstellung", 6711},
                      DialogCase{"Fehlerbalken", 6744}, DialogCase{"Zusatzdatenfelder", 6723},
                      DialogCase{"FreieTexte", 6742}, DialogCase{"Beschriftung", 6902},
                      DialogCase{"Legende", 6903}, DialogCase{"Polynom", 6743},
                      DialogCase{"GroesseUndLayout", 6900}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
