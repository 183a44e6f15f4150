// The tool bars as a person meets them: the window-specific bar follows the active
// window, the general bar carries the user buttons, the number field steps the
// active set, the style commands and the bars' menu, and the layout that comes
// back at the next start.
#include "support/shell/shell_fixture.h"

#include "platform/qt/qtext.h"
#include "shell/client/client_windows.h"
#include "platform/qt/reg_key.h"
#include "shell/client/user_tools.h"
#include "shell/frame/tool_bars.h"
#include "shell/shell_messages.h"
#include "uikit/settings/profile_key.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <tuple>

using namespace shell;

namespace {

// The command ids a bar shows, 0 for a separator, -1 for the number field.
std::vector<int> BarCommands(const QToolBar& bar) {
    // Separators are tested first; an action that carries no data gives -1, which is how the
    // number field is recognised, since it has no command id to report.
    std::vector<int> ids;
    for (QAction* a : bar.actions())
        ids.push_back(a->isSeparator() ? 0 : a->data().isValid() ? a->data().toInt() : -1);
    return ids;
}

// The expected side of the comparisons with BarCommands. Table separators already have command 0;
// the number field has a command of its own in the table, so it is turned into -1 here to match
// what the bar yields.
std::vector<int> GroupCommands(int group) {
    std::vector<int> ids;
    // The cast turns a negative group into a huge index, so pass real group numbers and not the -1
    // that stands for no group.
    for (const ToolBarEntry& e : ToolBarGroupTable()[std::size_t(group)].entries)
        ids.push_back(e.bitmap == kNumberField ? -1 : e.command);
    return ids;
}

// Shortcuts to the two bars of the fixture's frame: Bar(0) is the general bar, Bar(1) the window
// bar.
class ToolBarsTest : public ShellTest {
protected:
    // Looked up on each call rather than kept, so that the accessors still work after a test has
    // torn the frame down and built a new one.
    GroupHarbor& Harbor() { return *frame->Harbor(); }
    QToolBar& Bar(int i) { return *Harbor().Bar(i); }
    // Lets posted messages (activation, commands) arrive.
    static void Settle() {
        // Work done in one round may leave more for the next, hence several rounds. This does not
        // wait for time to pass; tests that depend on idle processing or fading tooltips use
        // qWaitFor instead.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};

} // namespace

// Checks the group table alone, without a frame. The editor group (5) and the project group (8)
// must end in the same run of text commands and differ only in what precedes it.
TEST(ToolBarGroups, TheTextWindowsShareTheirCommands) {
    // The shared tail begins with a command and not a separator, so both lists of leading commands
    // below close with a 0.
    const std::vector<int> text = {16216, 16215, 0,     24351, 24353, 24352, 0,
                                   24321, 0,     16220, 16221, 16222, 0,     16236,
                                   16237, 16238, 0,     16239, 0,     16233, 16232};
    std::vector<int> editor = {7110, 7117, 0, 24332, 24333, 0};
    editor.insert(editor.end(), text.begin(), text.end());
    std::vector<int> project = {7110, 7117, 7162, 0};
    project.insert(project.end(), text.begin(), text.end());
    EXPECT_EQ(GroupCommands(5), editor);
    EXPECT_EQ(GroupCommands(8), project);
    EXPECT_EQ(ToolBarGroupTable().size(), 9u);
    EXPECT_EQ(GroupCommands(0), (std::vector<int>{7192, 0, 7492, 7496, 7187, 0, 7498, 7495, 7494,
                                                  7493, 7497, 7119, 0, 11707, 11701}));
    // Index 8 counts separators too: an entry or separator put before the field in group 1 shifts
    // it.
    const ToolBarEntry& field = ToolBarGroupTable()[1].entries[8];
    EXPECT_EQ(field.command, kActiveSetField);
    EXPECT_EQ(field.bitmap, kNumberField);
    EXPECT_EQ(field.width, 100);
    EXPECT_EQ(ToolBarGroupTable()[4].entries.back().bitmap, 6810);
    // -1 means that an id belongs to no group. The match is narrow: 5101 gives the project group,
    // while 5100 just below it gives none.
    EXPECT_EQ(ToolBarGroupOfId(5101), 8);
    EXPECT_EQ(ToolBarGroupOfId(5100), -1);
    EXPECT_EQ(ToolBarGroupOfId(25302), -1);
}

TEST_F(ToolBarsTest, TheWindowBarFollowsTheKindOfTheActiveWindow) {
    ASSERT_NE(frame->Harbor(), nullptr);
    // The counter's value becomes the id of the new window, and the id decides the group: plot
    // windows lead to group 4, editor windows to group 5.
    DMDIChild* plot = NewWindow(client->Windows().Counter(kCntPlot), "Plot");
    client->Windows().ActivateWindow(plot);
    Settle();
    EXPECT_EQ(Harbor().ShownGroup(), 4);
    EXPECT_EQ(Bar(1).windowTitle(), QStringLiteral("Plots"));
    EXPECT_EQ(BarCommands(Bar(1)), GroupCommands(4));

    DMDIChild* editor = NewWindow(client->Windows().Counter(kCntEditor), "Editor");
    client->Windows().ActivateWindow(editor);
    Settle();
    EXPECT_EQ(Harbor().ShownGroup(), 5);
    EXPECT_EQ(Bar(1).windowTitle(), QStringLiteral("Editor"));
    EXPECT_EQ(BarCommands(Bar(1)), GroupCommands(5));

    // Back to the plot: its buttons again, and a click reaches the frame's routing.
    client->Windows().ActivateWindow(plot);
    Settle();
    // The whole list is compared, so a button left over from the editor group would fail here as
    // well as a missing one.
    EXPECT_EQ(BarCommands(Bar(1)), GroupCommands(4));
    // The general bar never changes with the windows.
    EXPECT_EQ(BarCommands(Bar(0)), GroupCommands(0));
}

TEST_F(ToolBarsTest, SwitchModesAsTheirWindowsAskForThem) {
    // Mode 0 shows the group of the id, or keeps the bar when the id has none. Mode -1 goes to the
    // data view whatever the id: 15302 is a plot id, yet group 4 becomes 1. Mode 1 fills the bar
    // if nothing is shown: with 5 shown it stays 5, with nothing shown 15302 gives 4.
    struct Case {
        const char* name;
        int32_t id;
        int32_t mode;
        int32_t shownBefore; // -1: none shown yet
        int32_t expected;
    };
    const Case cases[] = {
        {"command line shows the data view", 5099, 0, 4, 1},
        {"ids beyond the kinds leave the bar", 25302, 0, 4, 4},
        {"closing the last window shows the data view", 15302, -1, 4, 1},
        {"the first fill does not override a shown group", 15302, 1, 5, 5},
        {"the first fill fills an empty bar", 15302, 1, -1, 4},
        {"the project description", 5101, 0, 1, 8},
        {"image windows", 20302, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A harbor of its own for each case, because the fixture's may already show a group and
        // the case with -1 needs one that shows none.
        GroupHarbor harbor(*frame);
        // The starting state is reached through an ordinary mode 0 switch with the first id of the
        // wanted group.
        if (c.shownBefore >= 0)
            harbor.SwitchGroup(ToolBarGroupTable()[std::size_t(c.shownBefore)].firstId, 0);
        harbor.SwitchGroup(c.id, c.mode);
        EXPECT_EQ(harbor.ShownGroup(), c.expected);
        EXPECT_EQ(BarCommands(*harbor.Bar(1)), GroupCommands(c.expected));
        // The bars are reached through the harbor, so they are deleted while it still exists;
        // otherwise they could pile up on the shared frame from case to case.
        for (int i = 0; i < 2; ++i)
            delete harbor.Bar(i);
    }
}

TEST_F(ToolBarsTest, UserButtonsFollowTheGeneralBarInSlotOrder) {
    // Slot 3 is defined before slot 0 to show that the slot number, not the order of definition,
    // sets the place on the bar. The tool at -5 is accepted by Define but gets no button.
    UserTools tools;
    ASSERT_TRUE(tools.Define(3, "Glätten", {}, "smooth(1)", kToolStatements));
    ASSERT_TRUE(tools.Define(0, "Spektrum\nLädt das Spektrum", {}, "spek.dcm", 0));
    ASSERT_TRUE(tools.Define(-5, "", {7}, "x=1", kToolStatements));
    EXPECT_EQ(frame->Send(WM_SETUSERTOOLS, 0, win::LPARAM(&tools)), 1);

    std::vector<int> expected = GroupCommands(0);
    // One separator sets the user buttons apart, and a button's command is kUserToolBase plus its
    // slot, so the gap between slots 0 and 3 stays visible in the ids.
    expected.insert(expected.end(), {0, kUserToolBase, kUserToolBase + 3});
    EXPECT_EQ(BarCommands(Bar(0)), expected);
    const QList<QAction*> actions = Bar(0).actions();
    QAction* first = actions[actions.size() - 2];
    // The text is split at the line break: the first line labels the button, the rest opens the
    // tooltip. The tooltip then names the tool by slot plus one, so slot 0 reads as ToolButton 1.
    EXPECT_EQ(first->text(), QStringLiteral("Spektrum"));
    EXPECT_EQ(first->toolTip(), win::ToQString("Lädt das Spektrum\nToolButton 1: spek.dcm"));
    auto* button = qobject_cast<QToolButton*>(Bar(0).widgetForAction(first));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);

    // Without buttons the general bar is group 0 alone again.
    tools.RemoveGroup(1);
    // The message is sent again so that the bar takes up the changed tools. The separator in front
    // of the user buttons has to go with them, or the lists below would differ by a trailing 0.
    frame->Send(WM_SETUSERTOOLS, 0, win::LPARAM(&tools));
    EXPECT_EQ(BarCommands(Bar(0)), GroupCommands(0));
}

TEST_F(ToolBarsTest, TheNumberFieldStepsTheActiveSet) {
    // Set 13 must exist so that a step of ten from set 1 fits and a second one runs past the end.
    ASSERT_TRUE(client->EnsureDataSet(13));
    client->SetActiveDataSet(0);
    DMDIChild* view = NewWindow(client->Windows().Counter(kCntDataView), "Daten");
    client->Windows().ActivateWindow(view);
    Settle();
    ASSERT_EQ(Harbor().ShownGroup(), 1);
    QWidget* field = Harbor().ActiveSetField()->Widget();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    // Sets are numbered from 0 in the client but from 1 in the field: active set 0 reads as 1.
    EXPECT_EQ(Harbor().ActiveSetField()->GetWindowText(), "1. Datensatz");

    auto* box = qobject_cast<QAbstractSpinBox*>(field);
    ASSERT_NE(box, nullptr);
    // The arrows as a person clicks them.
    QStyleOptionSpinBox option;
    // The option is filled by hand because the spin box's own method for it is protected. The
    // arrow positions come from the style in use, so the clicks land whatever the style's layout.
    option.initFrom(box);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QPoint up = box->style()
                          ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box)
                          .center();
    const QPoint down =
        box->style()
            ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, box)
            .center();
    QTest::mouseClick(box, Qt::LeftButton, {}, up);
    Settle();
    EXPECT_EQ(client->ActiveDataSet(), 1);
    EXPECT_EQ(Harbor().ActiveSetField()->GetWindowText(), "2. Datensatz");

    // Shift moves by ten, limited to the last set.
    QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier, up);
    Settle();
    // From set 1, ten further is 11. The next step would reach 21 and stops at the last set
    // instead, 13 if no more sets exist than the test asked for.
    EXPECT_EQ(client->ActiveDataSet(), 11);
    QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier, up);
    Settle();
    EXPECT_EQ(client->ActiveDataSet(), client->Count() - 1);
    QTest::mouseClick(box, Qt::LeftButton, {}, down);
    Settle();
    EXPECT_EQ(client->ActiveDataSet(), client->Count() - 2);
    // The field never keeps the focus.
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
}

TEST_F(ToolBarsTest, StyleCommandsToggleAndTickTheirMenuEntries) {
    struct Case {
        int command;
        // Reads the state from the harbor in the sense of the menu tick. Fixed bars are those
        // without grips, hence the negation, and status hints count as on at hint mode 2.
        std::function<bool(GroupHarbor&)> state;
    };
    const Case cases[] = {
        {CM_FLATBARS, [](GroupHarbor& h) { return h.Flat(); }},
        {CM_STATUSHINTS, [](GroupHarbor& h) { return h.HintMode() == 2; }},
        {CM_TOOLTIPS, [](GroupHarbor& h) { return h.Tooltips(); }},
        {CM_FIXBARS, [](GroupHarbor& h) { return !h.Grips(); }},
        {CM_GENERALBAR, [](GroupHarbor& h) { return h.Bar(0)->isVisible(); }},
        {CM_WINDOWBAR, [](GroupHarbor& h) { return h.Bar(1)->isVisible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const bool before = c.state(Harbor());
        win::CommandEnabler ce;
        ce.id = win::UINT(c.command);
        // The enabler is routed from the client, as for a menu entry. The assertion makes sure
        // that somebody answered, since otherwise the tick below would say nothing about the
        // state.
        ASSERT_TRUE(win::Window::RouteCommandEnable(client, ce));
        EXPECT_EQ(ce.checked, before ? 1 : 0);
        frame->Send(win::WM_COMMAND, win::WPARAM(c.command), 0);
        EXPECT_NE(c.state(Harbor()), before);
        // The second send undoes the first, so every case starts from the state the frame came up
        // with and the checks after the loop can rely on it.
        frame->Send(win::WM_COMMAND, win::WPARAM(c.command), 0);
        EXPECT_EQ(c.state(Harbor()), before);
    }
    // Flat buttons are drawn without their frame until the mouse is over them.
    frame->Send(win::WM_COMMAND, CM_FLATBARS, 0);
    // Flat is on at the start and was restored by the loop, so the single send above has switched
    // it off and the button must keep its frame.
    auto* button = qobject_cast<QToolButton*>(Bar(0).widgetForAction(Bar(0).actions()[0]));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->autoRaise());
    frame->Send(win::WM_COMMAND, CM_FIXBARS, 0);
    EXPECT_FALSE(Bar(0).isMovable());
}

TEST_F(ToolBarsTest, HintsReachTheStatusBarOnlyWhileSwitchedOn) {
    QAction* first = Bar(0).actions()[0];
    QWidget* button = Bar(0).widgetForAction(first);
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(first->statusTip().isEmpty());
    // Returns the status bar message and the tooltip after a simulated hover, an empty string
    // standing for a tooltip that is not visible.
    const auto hover = [&] {
        // What a button sends when the mouse comes over it.
        frame->MainWindow()->statusBar()->clearMessage();
        // The hint is taken from the button and not from the action: the switch works on what the
        // button hands on, while the action keeps its text.
        QStatusTipEvent tip(button->statusTip());
        QApplication::sendEvent(button, &tip);
        // Hiding a tooltip takes effect with a delay. Without the wait below, the tooltip of an
        // earlier hover could be taken for the answer to this one.
        QToolTip::hideText();
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 30000);
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        return std::pair(frame->MainWindow()->statusBar()->currentMessage(),
                         QToolTip::isVisible() ? QToolTip::text() : QString());
    };
    auto [message, tooltipShown] = hover();
    EXPECT_EQ(message, first->statusTip());
    EXPECT_EQ(tooltipShown, first->toolTip());

    frame->Send(win::WM_COMMAND, CM_STATUSHINTS, 0);
    frame->Send(win::WM_COMMAND, CM_TOOLTIPS, 0);
    // The idle enablers touch the actions; the switches hold.
    Harbor().UpdateButtons();
    // The update has to come before this hover: a QToolButton copies the texts of its action again
    // when the action changes, which could bring back hints that were switched off.
    std::tie(message, tooltipShown) = hover();
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_TRUE(tooltipShown.isEmpty());
    EXPECT_FALSE(first->statusTip().isEmpty());
}

TEST_F(ToolBarsTest, TheButtonForTheHiddenButtonsOfANarrowBarSaysWhatItIs) {
    // Too narrow for the buttons of the general bar, so that Qt shows its extension button, found
    // below by the object name Qt itself gives it.
    frame->MainWindow()->resize(260, 400);
    Settle();
    auto* more = Bar(0).findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisible());
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), more->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(more, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), win::ToQString("Weitere Schaltflächen"));
    QToolTip::hideText();
    // Switched-off tooltips hold for it as for the buttons.
    frame->Send(win::WM_COMMAND, CM_TOOLTIPS, 0);
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 30000);
    // The same event is sent again, after waiting for the first tooltip to vanish, so a visible
    // tooltip now could only come from this send.
    QApplication::sendEvent(more, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(ToolBarsTest, RightClickOnTheDockingAreaOpensTheBarsMenu) {
    QToolBar& bar = Bar(0);
    // The click goes to the far right end of the bar, to meet the bar itself rather than one of
    // its buttons.
    QTest::mouseClick(&bar, Qt::RightButton, {}, QPoint(bar.width() - 3, bar.height() / 2));
    QApplication::processEvents();
    // The menu must open without blocking: if it ran its own event loop, the click would not
    // return and this line would not be reached until the menu closed.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("ToolBarMenu"));
    std::vector<int> ids;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) ids.push_back(a->data().toInt());
    // The tooltip switch is not offered in this menu, although it is a command like the others.
    EXPECT_EQ(ids, (std::vector<int>{CM_GENERALBAR, CM_WINDOWBAR, CM_FLATBARS, CM_STATUSHINTS,
                                     CM_FIXBARS}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    // Choosing the first entry hides the general bar.
    menu->actions()[0]->trigger();
    // Triggering an action from code does not close the menu, and an open popup would go on
    // catching the input of what follows.
    menu->close();
    Settle();
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(ToolBarsTest, TheWindowMenuReachesTheBarCommands) {
    // The menus are found by their visible texts including the mnemonic marks, so a change to
    // either text fails the null checks below.
    QMenu* window = nullptr;
    for (QAction* top : frame->MainWindow()->menuBar()->actions())
        if (top->text() == QStringLiteral("&Fenster")) window = top->menu();
    ASSERT_NE(window, nullptr);
    QMenu* bars = nullptr;
    for (QAction* a : window->actions())
        if (a->menu() && a->text() == QStringLiteral("S&ymbolleisten")) bars = a->menu();
    ASSERT_NE(bars, nullptr);
    // Qt emits this just before a menu appears; raising it by hand lets any work tied to the
    // opening run before the entries and ticks are read.
    Q_EMIT bars->aboutToShow();
    QAction* flat = nullptr;
    for (QAction* a : bars->actions())
        if (a->data().toInt() == CM_FLATBARS) flat = a;
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(flat->isChecked());
    flat->trigger();
    Settle();
    EXPECT_FALSE(Harbor().Flat());
}

namespace {
// A window that has no use for the data view's first button.
class RefusingWindow : public DMDIChild {
public:
    using DMDIChild::DMDIChild;
    // Returning true says that the command has been answered, so the refusal stands. Other ids go
    // on to the base class and keep their usual state.
    bool EvCommandEnable(win::CommandEnabler& ce) override {
        if (ce.id != 7110) return DMDIChild::EvCommandEnable(ce);
        ce.Enable(false);
        return true;
    }
};
} // namespace

TEST_F(ToolBarsTest, ButtonsFollowTheEnablersOfTheActiveWindow) {
    auto* w = new RefusingWindow(client, "Daten", client->Windows().Counter(kCntDataView));
    w->CreateWithSize(200, 150, -1);
    client->Windows().ActivateWindow(w);
    Settle();
    ASSERT_EQ(Harbor().ShownGroup(), 1);
    QAction* first = Bar(1).actions()[0];
    ASSERT_EQ(first->data().toInt(), 7110);
    // The idle run comes by itself.
    (void)QTest::qWaitFor([&] { return !first->isEnabled(); }, 30000);
    EXPECT_FALSE(first->isEnabled());
    // The neighbouring button stays enabled, which shows that the refusal reaches just the one
    // command and not the whole bar.
    EXPECT_TRUE(Bar(1).actions()[1]->isEnabled());
    w->CloseWindow(0);
    Settle();
    // Called directly instead of waiting for the idle run, so the result can be checked at once.
    Harbor().UpdateButtons();
    // The action is fetched again because closing the window may have refilled the bar, which
    // would leave the earlier pointer dangling.
    EXPECT_TRUE(Bar(1).actions()[0]->isEnabled());
}

// A second start of the frame, as the program makes it: the saved layout is
// loaded once the window is shown.
TEST_F(ToolBarsTest, TheLayoutComesBackAtTheNextStart) {
    QMainWindow* main = frame->MainWindow();
    // Adding a bar that is already on the window moves it. Together with the hidden general bar
    // and the two switches, this makes a layout that differs from the one built at the start.
    main->addToolBar(Qt::LeftToolBarArea, &Bar(1));
    Bar(0).hide();
    frame->Send(win::WM_COMMAND, CM_FLATBARS, 0);
    frame->Send(win::WM_COMMAND, CM_STATUSHINTS, 0);
    Harbor().SaveLayout();
    {
        // The block closes the key again before the frame is torn down. The check on its file
        // shows that the layout was really written to disk, not just held in memory.
        win::RegKey key(win::RegRoot::CurrentUser, std::string(kProfileRoot) + "\\ToolBars",
                        win::KEY_READ, false);
        ASSERT_TRUE(key.IsOpen());
        ASSERT_TRUE(QFile::exists(QString::fromStdString(key.FileName())));
    }
    // Called by hand together with SetUp below. The pair stays balanced, as the test framework
    // calls TearDown once more at the end for the second frame.
    TearDown();

    SetUp();
    // The old main window is gone with the first frame, so the pointer must be renewed before use.
    main = frame->MainWindow();
    // Before the layout is loaded the bars sit at the top as built.
    EXPECT_EQ(main->toolBarArea(&Bar(1)), Qt::TopToolBarArea);
    Harbor().LoadLayout();
    QApplication::processEvents();
    EXPECT_EQ(main->toolBarArea(&Bar(1)), Qt::LeftToolBarArea);
    EXPECT_FALSE(Bar(0).isVisible());
    EXPECT_TRUE(Bar(1).isVisible());
    EXPECT_FALSE(Harbor().Flat());
    EXPECT_EQ(Harbor().HintMode(), 0);
    // Tooltips were not touched before saving, so this checks that a switch left alone also comes
    // back as it was.
    EXPECT_TRUE(Harbor().Tooltips());

    // Clean for the tests after this one.
    main->addToolBar(Qt::TopToolBarArea, &Bar(1));
    Bar(0).show();
    // Both commands toggle, so one send each leads back to on only because the loaded layout had
    // them off. Saving afterwards matters, as the stored layout outlives this test.
    frame->Send(win::WM_COMMAND, CM_FLATBARS, 0);
    frame->Send(win::WM_COMMAND, CM_STATUSHINTS, 0);
    Harbor().SaveLayout();
}
