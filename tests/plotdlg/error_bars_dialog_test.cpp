// The error bars and extra data fields dialogs on a real plot window with a
// client that holds data sets: opened by their menu commands, driven with
// clicks, typed values, tab changes and the field menu, and the curves' extra
// fields and the undo list checked afterwards; a field chosen in the curve
// dialog for colour coding colours the drawn symbols and bars.
#include "plotdlg/error_bars_dialog.h"
#include "plotdlg/extra_data_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "core/datasets/color_table.h"

#include "plotdlg/axis_install.h"
#include "plotdlg/diagram_lists.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset_classify.h"
#include "platform/qt/app.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_window.h"
#include "platform/qt/dc.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/draw/surface.h"
#include "support/plot/diagram_builder.h"
#include "uikit/dialogs/client_services.h"
#include "uikit/dialogs/client_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "support/core/test_arrays.h"
#include "support/plot/undo_fixtures.h"
#include "plot_dialog_test.h"

#include <QApplication>
#include <QImage>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

constexpr uint32_t kErrorBarsCommand = 6744;
constexpr uint32_t kExtraDataCommand = 6723;

// One data set of the client. Its arrays and its name are handed out by address, so it must stay
// in place while a dialog uses them.
struct DataSet {
    Arry X, Y, Z;
    std::string name;
};

// The client's data sets: kind 1 reads a set (-3 counts them), kind 0 stores
// arrays into the set the user "picks".
class SetsClient : public win::Window {
public:
    using win::Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(SetsClient);

    // Held through unique_ptr so that growing the vector moves only the pointers. The arrays and
    // names already given to a requester keep their addresses.
    std::vector<std::unique_ptr<DataSet>> sets;
    // The index that takes the place of -2 in a request, as if the user had chosen it. A negative
    // value plays a choice that leads nowhere.
    int32_t pick = 0;

    // Creates the missing sets up to n, so Set(4) on an empty client leaves five. n must not be
    // negative; EvRequest turns such numbers away before it calls this.
    DataSet& Set(int32_t n) {
        while (int32_t(sets.size()) <= n)
            sets.push_back(std::make_unique<DataSet>());
        return *sets[size_t(n)];
    }
    // Number selects the set: -3 asks for the count, -2 stands for the user's choice and is
    // replaced by pick, and values from 0 are indexes. Results travel back in the same record.
    win::LRESULT EvRequest(win::WPARAM kind, win::LPARAM record) {
        auto& r = *reinterpret_cast<ClientRequest*>(record);
        if (r.Number == -3) {
            r.Value = int32_t(sets.size());
            return 1000;
        }
        if (r.Number == -2) r.Number = pick;
        // Returns without touching Value or the arrays, so the requester can see that nothing was
        // stored. ARefusedMoveOutSaysSo comes this way with pick -5.
        if (r.Number < 0) return 1000;
        // Only reading is bound to the existing sets. Storing under a higher index is allowed and
        // makes Set create the sets up to it.
        if (kind == 1 && r.Number >= int32_t(sets.size())) return 1001;
        DataSet& s = Set(r.Number);
        // Value keeps the index, because the reading branch below overwrites Number with the
        // classification.
        r.Value = r.Number;
        if (kind == 0) {
            // The two tables run in parallel, so that X, Y and Z are matched with ArgA, ArgB and
            // ArgC. An argument of 0 leaves that array of the set as it was.
            Arry* members[3] = {&s.X, &s.Y, &s.Z};
            intptr_t* args[3] = {&r.ArgA, &r.ArgB, &r.ArgC};
            for (int i = 0; i < 3; ++i)
                if (auto* given = reinterpret_cast<Arry*>(*args[i])) {
                    // The values go into the set's own array, and the argument is then pointed at
                    // that array, so the requester can go on with the stored one.
                    members[i]->Copy(*given, 0);
                    *args[i] = reinterpret_cast<intptr_t>(members[i]);
                }
            if (r.Text) s.name = r.Text;
            return 1000;
        }
        // The text belongs to the set and stays valid only as long as its name is not changed.
        r.Text = s.name.c_str();
        r.Number = ClassifyXYZ(&s.X, &s.Y, &s.Z);
        r.ArgA = reinterpret_cast<intptr_t>(&s.X);
        r.ArgB = reinterpret_cast<intptr_t>(&s.Y);
        r.ArgC = reinterpret_cast<intptr_t>(&s.Z);
        return 1000;
    }
};
VQ_DEFINE_RESPONSE_TABLE(SetsClient, win::Window,
                         win::OnMessage<&SetsClient::EvRequest>(WM_CLIENTREQUEST))

class SetsMain : public win::Window {
public:
    using win::Window::Window;
    win::Window* client = nullptr;
    // Gives out the pointer set by the fixture, which is null until SetUp has assigned it. Through
    // it the plot dialogs reach the data sets.
    win::Window* GetClientWindow() override { return client; }
};

void FillErrorBarsDialog(Arry& a, const std::vector<double>& values) {
    // Values returns an array on the heap. The unique_ptr frees it after its content has been
    // copied into a.
    std::unique_ptr<Arry> v(Values(values));
    a.Copy(*v, 0);
}

// A curve of three points with error bars; the second curve has X and Y
// exchanged.
Diagram* TwoCurves() {
    auto* d = NewDiagram(kDiagram2D);
    // Only X and Y of group 0 are made, which is why the error bar dialog offers four fields and
    // no Z.
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        AddAxisFromDesc(*d, desc);
    }
    for (int i = 0; i < 2; ++i) {
        Curve* c =
            AddCurveFromArrays(*d, Values({1, 2, 3}), Values({4, 5, 6}), nullptr, 1, true, false);
        c->SetName(i == 0 ? "Messung" : "Getauscht");
        // With 0 the curve shows error bars, so the dialog opens on the error bar tabs. The value
        // for "nothing shown" is -1.
        c->extraKind = 0;
    }
    // With the axes exchanged, the dialog's X fields are the stored Y fields and the other way
    // round: "- X", field 0, leads to slot 2.
    CurvesOf(*d).CurveAt(1)->swapXY = 1;
    // A known starting value, so that the 150 typed in a test is certain to be a change.
    SettingsOf(*d).symbolScale = 100;
    return d;
}

class ErrorBarsTest : public PlotDialogTest {
protected:
    // The client is created and entered in main before main is registered, and all of this comes
    // before the base class's SetUp, so whatever that sets up already finds a complete main
    // window.
    void SetUp() override {
        InstallAxisDialogs();
        main.Create();
        client.Create();
        main.client = &client;
        win::App::Instance().SetMainWindow(&main);
        PlotDialogTest::SetUp();
    }
    // The application's pointer is cleared first, since main is a member and is destroyed with the
    // fixture soon after.
    void TearDown() override {
        win::App::Instance().SetMainWindow(nullptr);
        PlotDialogTest::TearDown();
    }
    static QTabBar* Bar(FehlerbDialog& dlg) { return qobject_cast<QTabBar*>(dlg.Tabs()->Widget()); }
    // Uses a real mouse click, so the dialog can still refuse the change as it would for a user.
    // Pending events are then handled, so the callers see the finished state.
    static void ClickTab(FehlerbDialog& dlg, int tab) {
        QTabBar* bar = Bar(dlg);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QApplication::processEvents();
    }
    static std::vector<std::string> TabTexts(FehlerbDialog& dlg) {
        std::vector<std::string> out;
        QTabBar* bar = Bar(dlg);
        for (int i = 0; i < bar->count(); ++i)
            out.push_back(bar->tabText(i).toStdString());
        return out;
    }

    SetsMain main;
    SetsClient client;
};

TEST(ErrorBarTabs, TextsAndCarriedTabs) {
    // Two dimensions give a minus and a plus side for each axis, so tab 2 * axis + side: "+ Y" is
    // 2 * 1 + 1 = 3.
    EXPECT_EQ(ExtraFieldTabs(kShowErrorBars, 2),
              (std::vector<std::string>{"- X", "+ X", "- Y", "+ Y"}));
    EXPECT_EQ(ExtraFieldTabs(kShowVectors, 3),
              (std::vector<std::string>{"X-Komponente", "Y-Komponente", "Z-Komponente"}));
    // Changing to vectors drops the side: tab 3, "+ Y", becomes component 1. On the way back
    // component 1 becomes tab 2, "- Y", so the plus side is not restored. Coming from "nothing"
    // the tab stays as it is.
    EXPECT_EQ(CarriedTab(3, kShowErrorBars, kShowVectors), 1);
    EXPECT_EQ(CarriedTab(1, kShowVectors, kShowErrorBars), 2);
    EXPECT_EQ(CarriedTab(2, kShowNothing, kShowErrorBars), 2);
    EXPECT_EQ(ExtraFieldButtonText(0, false), "&1. Datenfeld { - X}");
    // The flag adds "<...>", which marks a field that holds an array. The number in the text is
    // the field index plus one and serves as the mnemonic.
    EXPECT_EQ(ExtraFieldButtonText(3, true), "&4. Datenfeld {+ Y} <...>");
}

TEST_F(ErrorBarsTest, SwitchingKindsCarriesTheTabAndVectorsNeverOfferTheOtherSide) {
    Show(TwoCurves());
    // The function runs while the dialog is open. What follows Open sees the state after it has
    // closed.
    Open<FehlerbDialog>(kErrorBarsCommand, [&](FehlerbDialog& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), "Fehlerbalken - Plot");
        EXPECT_EQ(TabTexts(dlg), (std::vector<std::string>{"- X", "+ X", "- Y", "+ Y"}));
        ClickTab(dlg, 3);
        EXPECT_EQ(dlg.FieldIndex(), 3);
        EXPECT_TRUE(Enabled(dlg, 2494));
        TestDriver::Click(dlg, 2487);
        EXPECT_EQ(TabTexts(dlg), (std::vector<std::string>{"X-Komponente", "Y-Komponente"}));
        EXPECT_EQ(dlg.Tabs()->Selected(), 1);
        // A vector component is kept in the plus field of its axis, so component 1 is field 2 * 1
        // + 1 = 3, the same field as before the switch.
        EXPECT_EQ(dlg.FieldIndex(), 3);
        EXPECT_FALSE(Enabled(dlg, 2494));
        TestDriver::Click(dlg, 2486);
        // Back to error bars the dialog lands on "- Y", tab 2, not on the "+ Y" it started from.
        EXPECT_EQ(dlg.Tabs()->Selected(), 2);
        TestDriver::Click(dlg, 2488);
        TestDriver::Click(dlg, win::IDOK);
    });
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->extraKind, -1);
    // Three switches of kind inside one dialog count as a single undo step.
    EXPECT_EQ(w->undoList.Count(), 1);
}

TEST_F(ErrorBarsTest, ValuesAndModesGoToTheDisplayedFieldAsOneUndoStep) {
    Diagram* d = Show(TwoCurves());
    const int16_t initialMode = CurvesOf(*d).CurveAt(1)->extras[0].mode;
    // Both curves must start with the same mode, since initialMode is read from one curve but
    // compared with fields of the other further down.
    ASSERT_EQ(CurvesOf(*d).CurveAt(0)->extras[2].mode, initialMode);
    Open<FehlerbDialog>(kErrorBarsCommand, [&](FehlerbDialog& dlg) {
        ClickTab(dlg, 2);             // - Y
        TestDriver::Click(dlg, 2491); // absolute
        EXPECT_TRUE(Enabled(dlg, 2475));
        EXPECT_EQ(Text(dlg, 2474), "&Wert:");
        TestDriver::TypeText(dlg, 2475, "0.5");
        // Leaving the tab is what writes the typed 0.5 to slot 2. The symbol scale typed next
        // belongs to the whole diagram and not to a field.
        ClickTab(dlg, 0); // stores the field
        TestDriver::TypeText(dlg, 2478, "150");
        // The second curve has X and Y exchanged: its "- X" is the stored Y.
        dlg.Box()->SetFocus();
        QTest::keyClick(dlg.Box()->Widget(), Qt::Key_Down);
        EXPECT_EQ(dlg.EditedCurve(), CurvesOf(*d).CurveAt(1));
        // The dialog still shows tab 0, "- X". As this curve is exchanged, mode and value must
        // arrive in slot 2, and slot 0 must keep its initial mode.
        TestDriver::Click(dlg, 2492); // relative
        TestDriver::TypeText(dlg, 2475, "0.1");
        TestDriver::Click(dlg, win::IDOK);
    });
    const Curve* first = CurvesOf(*d).CurveAt(0);
    EXPECT_EQ(first->extras[2].mode, kExtraAbsolute);
    EXPECT_DOUBLE_EQ(first->extras[2].constant, 0.5);
    EXPECT_EQ(SettingsOf(*d).symbolScale, 150);
    const Curve* swapped = CurvesOf(*d).CurveAt(1);
    EXPECT_EQ(swapped->extras[2].mode, kExtraRelative);
    EXPECT_DOUBLE_EQ(swapped->extras[2].constant, 0.1);
    EXPECT_EQ(swapped->extras[0].mode, initialMode);
    // Changes to two curves and to the symbol scale have to come back with one undo.
    ASSERT_EQ(w->undoList.Count(), 1);
    w->CmUndo();
    // The curve is fetched through Current again instead of through d, so the check holds even if
    // undo puts another diagram object in place.
    EXPECT_EQ(CurvesOf(*w->Current()).CurveAt(0)->extras[2].mode, initialMode);
}

TEST_F(ErrorBarsTest, AnInvalidValueKeepsTheTabAndTheMode) {
    Diagram* d = Show(TwoCurves());
    const int16_t initialMode = CurvesOf(*d).CurveAt(0)->extras[0].mode;
    Open<FehlerbDialog>(kErrorBarsCommand, [&](FehlerbDialog& dlg) {
        TestDriver::Click(dlg, 2491);
        TestDriver::TypeText(dlg, 2475, "abc");
        ClickTab(dlg, 1);
        // The text "abc" is no number, so the change of tab is refused and the bar goes back to
        // tab 0.
        EXPECT_EQ(dlg.Tabs()->Selected(), 0);
        TestDriver::Click(dlg, 2490);
        EXPECT_TRUE(Item(dlg, 2491)->Widget()->property("checked").toBool());
        // As long as the value is invalid, the chosen mode is not written to the curve either,
        // although its button is checked.
        EXPECT_EQ(dlg.EditedCurve()->extras[0].mode, initialMode);
        TestDriver::TypeText(dlg, 2475, "2");
        TestDriver::Click(dlg, win::IDCANCEL);
    });
    EXPECT_FALSE(driver.Boxes().empty());
    // Cancel drops even the valid 2 typed last, and no undo entry may be left behind.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->extras[0].mode, initialMode);
    EXPECT_EQ(w->undoList.Count(), 0);
}

TEST_F(ErrorBarsTest, TheFieldMenuDeletesTheArray) {
    Diagram* d = Show(TwoCurves());
    // Slot 3 is "+ Y", the tab clicked below. The array must be there before the dialog opens, for
    // its buttons depend on it.
    CurvesOf(*d).CurveAt(0)->SetExtraArray(3, Values({1, 1, 1}), true);
    Open<FehlerbDialog>(kErrorBarsCommand, [&](FehlerbDialog& dlg) {
        ClickTab(dlg, 3);
        EXPECT_TRUE(Enabled(dlg, 2493));
        EXPECT_TRUE(Enabled(dlg, 2481));
        EXPECT_EQ(Text(dlg, 2474), "&Skalierung");
        // The choice has to be arranged before the click, because the menu runs inside it.
        driver.ChooseNextMenuItem(2482);
        TestDriver::Click(dlg, 2481);
        QApplication::processEvents();
        ASSERT_EQ(driver.Menus().size(), 1u);
        for (const auto& item : driver.Menus()[0].items)
            EXPECT_TRUE(item.IsEnabled()) << item.id;
        // After the deletion neither the array mode nor the menu button may remain usable, since
        // both need an array.
        EXPECT_FALSE(Enabled(dlg, 2493));
        EXPECT_FALSE(Enabled(dlg, 2481));
        TestDriver::Click(dlg, win::IDOK);
    });
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->extras[3].array, nullptr);
    // The mode has to leave the array setting together with the array, or the field would refer to
    // data that is gone.
    EXPECT_EQ(CurvesOf(*d).CurveAt(0)->extras[3].mode, kExtraNone);
}

TEST_F(ErrorBarsTest, FetchingAnArrayOpensTheFieldDialogOnThatFieldAndAsksWhenEmpty) {
    Diagram* d = Show(TwoCurves());
    FillErrorBarsDialog(client.Set(0).Y, {0.1, 0.2, 0.3});
    Open<FehlerbDialog>(kErrorBarsCommand, [&](FehlerbDialog& dlg) {
        ClickTab(dlg, 3);
        // Must be registered before button 2480 is clicked, as the nested dialog runs inside that
        // click.
        driver.OnNextModal([&](win::Window& nested) {
            auto* fields = dynamic_cast<ExtraDataDialog*>(&nested);
            ASSERT_NE(fields, nullptr);
            EXPECT_EQ(nested.GetWindowText(), "Vektor- und Fehler-Datenfelder verwalten");
            // The field buttons are 2573 to 2578 for fields 0 to 5. Opened for one field, the
            // dialog leaves just that one enabled, here 2576 for field 3.
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(Enabled(nested, 2573 + i), i == 3) << i;
            EXPECT_EQ(Text(nested, 2596), "(leer)");
            // Closing an empty field asks first; No keeps the dialog.
            driver.AnswerNextBox(win::IDNO);
            // The field is still empty, so this OK raises the question, which is answered with No.
            TestDriver::Click(nested, win::IDOK);
            EXPECT_TRUE(nested.IsWindowVisible());
            TestDriver::Click(nested, 2583); // Y of data set 1
            TestDriver::Click(nested, 2586);
            EXPECT_EQ(Text(nested, 2596), "1D Datenfeld [3]");
            TestDriver::Click(nested, win::IDOK);
        });
        TestDriver::Click(dlg, 2480);
        // The new array switches the field to its values.
        EXPECT_TRUE(Enabled(dlg, 2493));
        TestDriver::Click(dlg, win::IDOK);
    });
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes()[0].text,
              "Der gewählte Datenspeicher enthält (noch) keine Daten! Auswahl trotzdem "
              "abschließen?");
    const ExtraSlot& slot = CurvesOf(*d).CurveAt(0)->extras[3];
    ASSERT_NE(slot.array, nullptr);
    // Here the field was asked for from the error bar dialog, so fetching the array also sets the
    // mode. Opened on its own, the field dialog leaves the mode alone.
    EXPECT_EQ(slot.mode, kExtraArray);
    EXPECT_DOUBLE_EQ(slot.array->Value1D(2), 0.3);
    // The nested dialog makes no entry of its own: both dialogs together are one undo step.
    EXPECT_EQ(w->undoList.Count(), 1);
}

TEST_F(ErrorBarsTest, OnlyFittingFieldsAreOfferedUnlessTheBoxIsCleared) {
    Diagram* d = Show(TwoCurves());
    const int16_t initialMode = CurvesOf(*d).CurveAt(0)->extras[0].mode;
    FillErrorBarsDialog(client.Set(0).X, {1, 2});
    FillErrorBarsDialog(client.Set(0).Y, {7, 8, 9});
    Open<ExtraDataDialog>(kExtraDataCommand, [&](ExtraDataDialog& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), "Vektor-, Fehler- und Zusatzdatenfelder verwalten - Plot");
        EXPECT_EQ(Text(dlg, 2580), "1");
        // The mask has bit 0 for X, bit 1 for Y and bit 2 for Z. The curve has three points, so
        // only Y with three values fits, which gives 2.
        EXPECT_EQ(dlg.FitMask(1), 2u);
        EXPECT_FALSE(Enabled(dlg, 2582));
        TestDriver::Click(dlg, 2597);
        // With the box cleared the length no longer matters: X and Y give 1 + 2 = 3. Z is empty
        // and stays out.
        EXPECT_EQ(dlg.FitMask(1), 3u);
        TestDriver::Click(dlg, 2582); // X of two values
        TestDriver::Click(dlg, 2587); // referenced
        EXPECT_EQ(Text(dlg, 2596), "Referenz auf 1D Datenfeld [2]");
        EXPECT_EQ(Text(dlg, 2573), "&1. Datenfeld { - X} <...>");
        TestDriver::Click(dlg, win::IDOK);
    });
    const ExtraSlot& slot = CurvesOf(*d).CurveAt(0)->extras[0];
    ASSERT_NE(slot.array, nullptr);
    // A reference shares the values with the client's set, whereas a copy would have its own.
    EXPECT_TRUE(slot.array->SameData(client.sets[0]->X));
    // Without a request the mode stays.
    EXPECT_EQ(slot.mode, initialMode);
}

TEST_F(ErrorBarsTest, WithoutDataSetsTheNumberIsDisabledAndZero) {
    Show(TwoCurves());
    Open<ExtraDataDialog>(kExtraDataCommand, [&](ExtraDataDialog& dlg) {
        EXPECT_FALSE(Enabled(dlg, 2580));
        // With no set to choose, 0 is shown, a number that no set has, since the field counts from
        // 1.
        EXPECT_EQ(Text(dlg, 2580), "0");
        EXPECT_FALSE(Enabled(dlg, 2586));
        EXPECT_FALSE(Enabled(dlg, 2593));
        TestDriver::Click(dlg, win::IDOK);
    });
}

TEST_F(ErrorBarsTest, MovingOutHandsTheArrayToTheChosenDataSetAndCanRefer) {
    Diagram* d = Show(TwoCurves());
    CurvesOf(*d).CurveAt(0)->SetExtraArray(1, Values({3, 2, 1}), true);
    // The client is still empty, so storing under index 4 makes it create five sets, and the array
    // must land in the last one.
    client.pick = 4;
    Open<ExtraDataDialog>(kExtraDataCommand, [&](ExtraDataDialog& dlg) {
        TestDriver::Click(dlg, 2574);
        EXPECT_TRUE(Enabled(dlg, 2595));
        // Moving out asks in a dialog of its own first. Its handler must be in place before 2595
        // is clicked.
        driver.OnNextModal([&](win::Window& choice) { TestDriver::Click(choice, win::IDOK); });
        TestDriver::Click(dlg, 2595);
        TestDriver::Click(dlg, win::IDOK);
    });
    ASSERT_GE(client.sets.size(), 5u);
    // The name is made of a fixed text and the name of the curve, "Messung".
    EXPECT_EQ(client.sets[4]->name, "Extra-/Fehlerdaten Messung");
    EXPECT_DOUBLE_EQ(client.sets[4]->X.Value1D(0), 3);
}

TEST_F(ErrorBarsTest, ARefusedMoveOutSaysSo) {
    Diagram* d = Show(TwoCurves());
    CurvesOf(*d).CurveAt(0)->SetExtraArray(0, Values({3, 2, 1}), true);
    // The client replaces -2 by this negative number and stores nothing, which the dialog has to
    // report in a message.
    client.pick = -5;
    Open<ExtraDataDialog>(kExtraDataCommand, [&](ExtraDataDialog& dlg) {
        driver.OnNextModal([&](win::Window& choice) { TestDriver::Click(choice, win::IDOK); });
        TestDriver::Click(dlg, 2595);
        TestDriver::Click(dlg, win::IDOK);
    });
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes()[0].text.find("Datentransfer nicht möglich!"), std::string::npos);
}

TEST_F(ErrorBarsTest, TypingAnotherDataSetNumberReadsThatSet) {
    Show(TwoCurves());
    FillErrorBarsDialog(client.Set(0).X, {1, 2});
    FillErrorBarsDialog(client.Set(1).X, {1, 2, 3});
    client.Set(1).name = "Zweiter";
    Open<ExtraDataDialog>(kExtraDataCommand, [&](ExtraDataDialog& dlg) {
        // The dialog starts with set 1, index 0, whose X has two values for three points. Nothing
        // fits, so the button for taking the data is disabled.
        EXPECT_EQ(dlg.FitMask(1), 0u);
        EXPECT_FALSE(Enabled(dlg, 2586));
        // The typed number counts from 1, so 2 reads index 1. Its X with three values fits and
        // gives bit 0.
        TestDriver::TypeText(dlg, 2580, "2");
        EXPECT_EQ(dlg.FitMask(1), 1u);
        EXPECT_TRUE(Enabled(dlg, 2586));
        EXPECT_EQ(Text(dlg, 2598), "Zweiter");
        TestDriver::Click(dlg, win::IDOK);
    });
}

// The clipboard holds a data set with a Y of three values.
class ClipboardClient : public ClientServices {
public:
    // The services this test does not need do nothing and report 0 or a refusal.
    int32_t AddWindows(IdxSel&, int32_t, int32_t) override { return 0; }
    int32_t AddDiagrams(IdxSel&, int32_t) override { return 0; }
    int32_t TransferData(DataTransferRequest&) override { return kClientRefused; }
    bool ClipboardHasData() override { return true; }
    // Hands out the addresses of the members instead of copies, so this object must outlive every
    // use of the request.
    int32_t ClipboardData(DataTransferRequest& request) override {
        request.x = &x;
        request.y = &y;
        request.name = "Zwischenablage";
        return kClientDone;
    }
    Arry x, y;
};

TEST_F(ErrorBarsTest, PastingTakesACopyOfTheClipboardField) {
    Diagram* d = Show(TwoCurves());
    ClipboardClient clip;
    // Four values do not fit the curve's three points, so only Y may be offered, and the mask for
    // the clipboard, source 2, is 2.
    FillErrorBarsDialog(clip.x, {1, 2, 3, 4});
    FillErrorBarsDialog(clip.y, {0.5, 0.5, 0.5});
    SetClientServicesForTesting(&clip);
    Open<ExtraDataDialog>(kExtraDataCommand, [&](ExtraDataDialog& dlg) {
        TestDriver::Click(dlg, 2576); // + Y
        EXPECT_EQ(dlg.FitMask(2), 2u);
        EXPECT_EQ(Text(dlg, 2599), "Zwischenablage");
        TestDriver::Click(dlg, 2591);
        TestDriver::Click(dlg, 2588);
        EXPECT_EQ(Text(dlg, 2596), "1D Datenfeld [3]");
        TestDriver::Click(dlg, win::IDOK);
    });
    // Taken out again before clip goes out of scope, so that no pointer to a dead object stays
    // installed.
    SetClientServicesForTesting(nullptr);
    const ExtraSlot& slot = CurvesOf(*d).CurveAt(0)->extras[3];
    ASSERT_NE(slot.array, nullptr);
    // Pasted data must be independent of the clipboard's arrays, which can change or vanish later.
    EXPECT_FALSE(slot.array->SameData(clip.y));
    EXPECT_DOUBLE_EQ(slot.array->Value1D(1), 0.5);
    EXPECT_EQ(w->undoList.Count(), 1);
}

// Colour codes from an extra field -----------------------------------------------------

QRgb Rgb(uint32_t colorref) {
    // A COLORREF has red in its lowest byte, a QRgb has it in bits 16 to 23. So 0x2040E0 becomes
    // red 0xE0, green 0x40 and blue 0x20.
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// The page of the plot window drawn into a bitmap.
QImage DrawnPage(PlotWindow& w) {
    // In this format pixel() returns an opaque value, as qRgb does, so the two can be compared
    // directly.
    QImage img(900, 636, QImage::Format_RGB32);
    img.fill(Qt::white);
    win::BitmapDC dc(img);
    const win::RECT r{0, 0, img.width(), img.height()};
    w.DrawPage(dc, true, r, r);
    return img;
}

// How many pixels have the colour, and the mean of their x and y.
struct Spread {
    int count = 0;
    double x = 0, y = 0;
};
// Counts exact matches only, so pixels blended at an edge are left out.
Spread SpreadOf(const QImage& img, QRgb colour) {
    Spread s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == colour) {
                ++s.count;
                s.x += x;
                s.y += y;
            }
    // Without a match the mean stays at 0, 0 and no division by zero takes place. Look at count
    // before using x and y.
    if (s.count > 0) {
        s.x /= s.count;
        s.y /= s.count;
    }
    return s;
}

// The curve dialog's page "Farbkodierung": the coded kinds ticked, "&Ext. Daten"
// pressed and, in the field dialog it opens, `field` filled from array `axis`
// (2583 Y, 2584 Z) of data set 1.
void ChooseColourField(win::TestDriver& driver, KurvenDialog& dlg, const std::vector<int>& kinds,
                       int field, int axis) {
    // The kinds are ticked before the field is chosen: 2787 for the symbols and 2788 for the bars.
    for (int kind : kinds)
        TestDriver::Click(dlg, kind);
    driver.OnNextModal([&](win::Window& nested) {
        ASSERT_NE(dynamic_cast<ExtraDataDialog*>(&nested), nullptr);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and lets the title go on after it.
        EXPECT_EQ(nested.GetWindowText().rfind(
                      "Datenfeld für die Farbkodierung initialisieren und auswählen", 0),
                  0u);
        TestDriver::Click(nested, field);
        TestDriver::Click(nested, axis);
        TestDriver::Click(nested, 2586);
        TestDriver::Click(nested, win::IDOK);
    });
    TestDriver::Click(dlg, 2798);
    // Choosing a field must tick this box by itself, as nothing here clicks it.
    EXPECT_TRUE(BoxChecked(dlg, 2797)); // "Zusatzdatenfeld"
    TestDriver::Click(dlg, win::IDOK);
}

// Symbols and bars of a flat curve take, point by point, the colours the field
// names: a palette entry and two RGB values.
TEST_F(ErrorBarsTest, SymbolsAndBarsTakeTheirColoursFromTheChosenField) {
    InstallCurvePainter2D();
    Diagram* d = Show(TwoCurves());
    Curve* c = CurvesOf(*d).CurveAt(0);
    // The error bars are turned off so that they add no pixels to the counts.
    c->extraKind = -1;
    c->symbolType = 17; // filled square
    c->symbolSize = 400;
    c->barsShown = 1;
    c->barWidth = 0.04;
    c->barBase = 0;
    CurvesOf(*d).CurveAt(1)->colorIndex = 0; // the other curve is not drawn
    // The ranges leave room around the points, X 1 to 3 and Y 4 to 6, so that no symbol is cut off
    // at the border.
    AxesOf(*d).AxisAt(kAxisX, 0)->SetRange(0, 4, 0);
    AxesOf(*d).AxisAt(kAxisY, 0)->SetRange(0, 7, 0);
    const uint32_t red = 0x2040E0, green = 0x30C040;
    // A positive code names a palette entry counted from 1, so 3 is Palette().Get(2). A negative
    // code is the colour itself with its sign turned.
    FillErrorBarsDialog(client.Set(0).Y, {3, -double(red), -double(green)});
    // Drawn before the coding is set, as the reference for colours that the page contains anyway.
    const QImage plain = DrawnPage(*w);
    Open<KurvenDialog>(CM_CURVE_COLOURSCALES, [&](KurvenDialog& dlg) {
        ChooseColourField(driver, dlg, {2787, 2788}, 2574, 2583); // field "+X"
    });
    // From 7 upwards colorSource names an extra field, 7 plus its stored slot. SwappedSlot turns
    // the dialog's field into that slot.
    ASSERT_EQ(c->colorSource, 7 + c->SwappedSlot(1));
    const QImage coded = DrawnPage(*w);
    const Spread palette = SpreadOf(coded, Rgb(w->Palette().Get(2)));
    const Spread first = SpreadOf(coded, Rgb(red));
    const Spread second = SpreadOf(coded, Rgb(green));
    EXPECT_EQ(SpreadOf(plain, Rgb(red)).count, 0);
    // The palette colour may also occur elsewhere on the page, so only the pixels added by the
    // coding count.
    EXPECT_GT(palette.count - SpreadOf(plain, Rgb(w->Palette().Get(2))).count, 200);
    EXPECT_GT(first.count, 200);
    EXPECT_GT(second.count, 200);
    // The points lie left to right and rise: each colour stands at its point.
    EXPECT_LT(first.x, second.x);
    // Image rows count downwards, so the higher point has the smaller y.
    EXPECT_GT(first.y, second.y);
}

// The symbols of a surface take the colours of the field's matrix at their grid
// position, row by row.
TEST_F(ErrorBarsTest, SurfaceSymbolsTakeTheirColoursFromTheFieldsMatrix) {
    InstallSurfacePainter();
    Diagram* d = NewDiagram(kDiagram3D);
    for (int32_t kind = 0; kind < 3; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        AddAxisFromDesc(*d, desc);
    }
    const int32_t sizes[2] = {2, 3};
    auto* z = new Arry;
    z->ConstructN(kArryDouble, 2, sizes);
    // Six different colours, so that each grid position can be recognised by its own.
    const uint32_t colours[2][3] = {{0x2040E0, 0x30C040, 0xD03020}, {0x80E0E0, 0xE040B0, 0x60A0F0}};
    Arry& codes = client.Set(0).Z;
    codes.ConstructN(kArryDouble, 2, sizes);
    // The heights run from 1 at (0, 0) to 1 + 1 + 2 = 4 at (1, 2). The codes are negated colours,
    // so each point gets its RGB value directly and not a palette entry.
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t k = 0; k < 3; ++k) {
            *static_cast<double*>(z->Array2DElementPtr(i, k)) = 1 + i + k;
            *static_cast<double*>(codes.Array2DElementPtr(i, k)) = -double(colours[i][k]);
        }
    Curve* c = AddCurveFromArrays(*d, Values({0, 1}), Values({0, 1, 2}), z, 1, true, false);
    c->colorIndex = 1;
    c->symbolType = 17;
    c->symbolSize = 300;
    // Without surface lines the symbols are what carries the colours.
    c->surfaceLines = 0;
    // X and Y get half a step of room on each side, for instance -0.5 to 1.5 for the values 0 and
    // 1, which keeps the outer symbols inside.
    const double ranges[3][2] = {{-0.5, 1.5}, {-0.5, 2.5}, {0, 4}};
    for (int32_t kind = 0; kind < 3; ++kind)
        AxesOf(*d).AxisAt(kind, 0)->SetRange(ranges[kind][0], ranges[kind][1], 0);
    d = Show(d);
    Open<KurvenDialog>(CM_CURVE_COLOURSCALES, [&](KurvenDialog& dlg) {
        ChooseColourField(driver, dlg, {2787}, 2578, 2584); // field "+Z"
    });
    // The curve is looked up again after the dialog, so the check does not depend on the old
    // pointer.
    c = CurvesOf(*d).CurveAt(0);
    ASSERT_GE(c->colorSource, 7);
    const QImage coded = DrawnPage(*w);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_GT(SpreadOf(coded, Rgb(colours[i][k])).count, 50) << i << ", " << k;
}

} // namespace

// Alt and a field's number puts the focus on that field's button and chooses it;
// Alt+N puts it on "Nur passende Felder anbieten" and turns that over.
TEST_F(ErrorBarsTest, AltAndTheMnemonicsOfTheExtraDataDialogFocusTheirControls) {
    Show(TwoCurves());
    Open<ExtraDataDialog>(kExtraDataCommand, [&](ExtraDataDialog& dlg) {
        // Keyboard focus exists only in an active window, so without this wait focusWidget could
        // be null and every focus check would fail.
        QApplication::setActiveWindow(dlg.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));
        const auto focusIsOn = [&](int id) {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus == Item(dlg, id)->Widget();
        };
        // Runs downwards because the dialog starts on field 0: each key press then has to change
        // the field, and a shortcut without effect would be noticed.
        for (int field = 5; field >= 0; --field) {
            TestDriver::PressKey(dlg, Qt::Key_1 + field, Qt::AltModifier);
            QTest::qWait(250); // a button's mnemonic clicks it with a short delay
            EXPECT_TRUE(focusIsOn(2573 + field))
                << "Alt+" << field + 1 << ": "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->metaObject()->className()
                        : "nothing");
            EXPECT_EQ(dlg.Field(), field) << "Alt+" << field + 1;
        }
        // The state is remembered and compared for a change, so the test does not depend on how
        // the box is set at the start.
        const bool only = BoxChecked(dlg, 2597);
        TestDriver::PressKey(dlg, Qt::Key_N, Qt::AltModifier);
        QTest::qWait(250);
        EXPECT_TRUE(focusIsOn(2597));
        EXPECT_NE(BoxChecked(dlg, 2597), only);
        TestDriver::Click(dlg, win::IDOK);
    });
}
