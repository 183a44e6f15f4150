// Document windows in the client: ids by kind and their wrap, the window list of
// the menus, layers, status texts, Ctrl+wheel and the help launcher.
#include "support/shell/shell_fixture.h"

#include "platform/testing/test_driver.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/app/velquo_app.h"
#include "core/errors/any_error.h"
#include "shell/shell_messages.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QWheelEvent>

using namespace shell;

// Drives the shell's document windows from outside and checks what a user would notice: ids, menu
// entries, visibility, titles, sizes and message boxes. The ShellTest cases work on the fixture's
// client and frame, make child windows through NewWindow or a local subclass, act on them by
// messages or direct calls, and then read the state back. Where boxes or modal dialogs matter, a
// TestDriver is constructed before the action, and the boxes it recorded are compared afterwards.
// The plain TEST cases call shell functions without a frame or client.
TEST(WindowKinds, TablesOfTheIdRanges) {
    struct Case {
        int32_t id, kindIndex, projectKind, base;
        // One bit per project kind, 1 shifted left by projectKind: kind 6 gives 64, kind 9 gives
        // 512.
        uint32_t bit;
    };
    // An id inside a range maps back to the range's base, so 15903 gives 15302. The ids 99 and
    // 30000 belong to no range and give kind 9 with base 0. Their kind index is still 0, the same
    // as for the valid id 100, so that index alone does not tell an unknown id.
    const Case cases[] = {
        {100, 0, 0, 100, 1},      {5099, 1, 6, 5099, 64},  {5101, 0, 7, 5101, 128},
        {5150, 0, 2, 5102, 4},    {5250, 2, 3, 5202, 8},   {6000, 3, 4, 5302, 16},
        {12000, 4, 5, 10302, 32}, {15903, 5, 1, 15302, 2}, {20302, 6, 8, 20302, 256},
        {30000, 0, 9, 0, 512},    {99, 0, 9, 0, 512},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindIndexOfId(c.id), c.kindIndex) << c.id;
        EXPECT_EQ(ProjectWindowKind(c.id), c.projectKind) << c.id;
        EXPECT_EQ(WindowIdBase(c.id), c.base) << c.id;
        EXPECT_EQ(WindowKindBit(c.id), c.bit) << c.id;
    }
}

TEST_F(ShellTest, WindowIdsWrapWithoutTakingALivingWindowsId) {
    int32_t* counter = client->Windows().Counter(kCntDataView);
    DMDIChild* first = NewWindow(counter);
    EXPECT_EQ(first->WindowId(), 101);
    *counter = 5097;
    // A new window takes the counter's value plus one. The id 5099 after this one already belongs
    // to another kind, so the next window has to start again at the front of the range.
    EXPECT_EQ(NewWindow(counter)->WindowId(), 5098);
    // 101 still lives, so the wrapped counter passes over it.
    EXPECT_EQ(NewWindow(counter)->WindowId(), 102);
}

TEST_F(ShellTest, WindowListShowsSixteenEntriesAndMore) {
    std::vector<DMDIChild*> windows;
    for (int i = 0; i < 17; ++i)
        windows.push_back(NewWindow(client->Windows().Counter(kCntDataView),
                                    ("Fenster & " + std::to_string(i + 1)).c_str()));
    client->Windows().ActivateWindow(windows[16]);
    // Seventeen windows give seventeen entries: sixteen windows and the closing entry that leads
    // to the rest.
    const auto list = frame->BuildWindowList();
    ASSERT_EQ(list.size(), 17u);
    // The ampersand of the title is doubled so that the menu shows it instead of taking it as a
    // mnemonic. The first ten entries get the digits 1 to 9 and then 0.
    EXPECT_EQ(list[0].text, "&1 Fenster && 1");
    EXPECT_EQ(list[9].text, "&0 Fenster && 10");
    // Command ids run on from 32002 with the position in the list, so index 10 has 32012 and index
    // 15 has 32017.
    EXPECT_EQ(list[10].id, 32012);
    EXPECT_EQ(list[10].text.substr(0, 2), "  ");
    // The active 17th window takes the 16th place, checked.
    EXPECT_EQ(list[15].window, windows[16]);
    EXPECT_TRUE(list[15].checked);
    EXPECT_EQ(list[15].id, 32017);
    EXPECT_EQ(list[16].text, "&Weitere Fenster");
    EXPECT_EQ(list[16].id, CM_MOREWINDOWS);
    // Another window is made active first, so that the command below has to change something. The
    // id 32017 still means the window it stood for when the list was built.
    client->Windows().ActivateWindow(windows[0]);
    EXPECT_TRUE(frame->WindowListCommand(32017));
    EXPECT_EQ(client->Windows().ActiveChild(), windows[16]);
}

// A minimised window chosen from the window list comes back to its size as
// the active window, in front of the one that was active.
TEST_F(ShellTest, AMinimisedWindowChosenFromTheListIsShown) {
    DMDIChild* hidden = NewWindow(client->Windows().Counter(kCntDataView), "Klein");
    DMDIChild* other = NewWindow(client->Windows().Counter(kCntDataView), "Groß");
    auto* sub = qobject_cast<QMdiSubWindow*>(hidden->Widget());
    ASSERT_NE(sub, nullptr);
    client->Windows().ActivateWindow(hidden);
    // Its title bar's minimise button.
    sub->showMinimized();
    client->Windows().ActivateWindow(other);
    // Lets Qt deliver the pending window events before the minimised state is checked.
    QApplication::processEvents();
    ASSERT_TRUE(sub->isMinimized());
    const auto list = frame->BuildWindowList();
    // Stays -1 when the window is not in the list, which the assertion after the loop catches
    // before the id is used.
    int entry = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].window == hidden) entry = list[i].id;
    ASSERT_GE(entry, 0);
    EXPECT_TRUE(frame->WindowListCommand(entry));
    QApplication::processEvents();
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), hidden);
}

TEST_F(ShellTest, LayerCommandsRefuseWithTheirMessages) {
    win::TestDriver driver;
    NewWindow(client->Windows().Counter(kCntDataView));
    EXPECT_FALSE(client->Layers().EmptyLayer(0));
    EXPECT_FALSE(client->Layers().SelectWindowsForLayer(true));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].text.find("Aus Ebene 0 können Fenster nicht entfernt werden, Ebene "
                                          "0 zeigt immer alle Fenster!") != std::string::npos,
              true);
    EXPECT_NE(driver.Boxes()[1].text.find("Bitte zuerst eine Ebene auswählen!"), std::string::npos);

    // Adding the active window to the current layer is refused until another is chosen.
    client->Layers().SwitchLayer(2);
    DMDIChild* w = NewWindow(client->Windows().Counter(kCntDataView));
    client->Windows().ActivateWindow(w);
    // The two handlers answer successive dialogs in the order they are queued. The first enters 2,
    // the current layer, and is refused; the second enters 4, which is accepted.
    driver.OnNextModal([](win::Window& dialog) {
        win::TestDriver::TypeText(dialog, 1276, "2");
        win::TestDriver::Click(dialog, win::IDOK);
    });
    driver.OnNextModal([](win::Window& dialog) {
        win::TestDriver::TypeText(dialog, 1276, "4");
        win::TestDriver::Click(dialog, win::IDOK);
    });
    // Drops the two boxes from the refusals above, so that the count below covers this command
    // alone.
    driver.ClearBoxes();
    client->Send(win::WM_COMMAND, CM_ADDTOLAYER, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Bitte eine andere als die aktive Ebene auswählen!"),
              std::string::npos);
    // Layer n is bit n - 1 of the mask, so layer 4 is bit 3.
    EXPECT_TRUE(w->LayerMask() & (1u << 3));
}

TEST_F(ShellTest, SwitchingLayersHidesTheOtherWindows) {
    DMDIChild* a = NewWindow(client->Windows().Counter(kCntDataView));
    DMDIChild* b = NewWindow(client->Windows().Counter(kCntPlot));
    a->SetLayerWord(1); // layer 1
    b->SetLayerWord(2); // layer 2
    client->Layers().SwitchLayer(1);
    EXPECT_TRUE(a->IsWindowVisible());
    EXPECT_FALSE(b->IsWindowVisible());
    EXPECT_EQ(frame->GetWindowText(), "Velquo /1/");
    client->Layers().SwitchLayer(0);
    EXPECT_TRUE(b->IsWindowVisible());
    EXPECT_EQ(frame->GetWindowText(), "Velquo");
    // A window hidden by the layer filter stays hidden whatever shows it.
    a->Send(WM_LAYERFILTER, 1, 0);
    a->ShowWindowForLayer(win::SW_SHOW);
    EXPECT_FALSE(a->IsWindowVisible());
    // Lifting the filter is enough to show the window again, without another call to show it.
    a->Send(WM_LAYERFILTER, 0, -1);
    EXPECT_TRUE(a->IsWindowVisible());
}

TEST_F(ShellTest, ProgressStatusCyclesItsHashes) {
    // One step past a full cycle: round 39 shows 39 hashes, round 40 none but keeps the blank
    // after the text, and round 41 starts again with one.
    for (int i = 1; i <= 41; ++i) {
        frame->Send(WM_STATUSTEXT, 2, reinterpret_cast<win::LPARAM>("Lade"));
        const std::size_t hashes = std::size_t(i % 40);
        EXPECT_EQ(frame->StatusTextForTesting(), "Lade " + std::string(hashes, '#')) << i;
    }
    frame->Send(WM_STATUSTEXT, 4, reinterpret_cast<win::LPARAM>("x=3"));
    EXPECT_EQ(frame->StatusFieldForTesting(), "x=3");
}

TEST_F(ShellTest, CtrlWheelZoomsTheWindowByATenth) {
    DMDIChild* w = NewWindow(client->Windows().Counter(kCntPlot));
    w->Widget()->resize(400, 300);
    auto wheel = [&](Qt::KeyboardModifiers mods) {
        // An angle delta of 120 is one notch of an ordinary mouse wheel.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                          mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->Widget(), &event);
    };
    wheel(Qt::ControlModifier);
    // Both sides grow by a tenth: 300 to 330 and 400 to 440.
    EXPECT_EQ(w->Widget()->height(), 330);
    EXPECT_EQ(w->Widget()->width(), 440);
    wheel(Qt::NoModifier);
    EXPECT_EQ(w->Widget()->height(), 330);
}

TEST_F(ShellTest, ClosingAWindowAsksOnlyWhenItsStateIsNotRecorded) {
    struct Asking : DMDIChild {
        using DMDIChild::DMDIChild;
        // Refuses to close and counts the calls, so the test can tell a query that asked the
        // window from one that passed it over.
        bool DocumentCanClose() override {
            ++asked;
            return false;
        }
        int asked = 0;
    };
    auto* w = new Asking(client, "Plot", client->Windows().Counter(kCntPlot));
    w->CreateWithSize(100, 100, -1);
    EXPECT_FALSE(client->Windows().WindowsQuery(0, -1));
    EXPECT_EQ(w->asked, 1);
    w->Send(WM_CHANGESTATE, 2, 1); // recorded in the saved project
    // The query now succeeds although the window would still refuse, and the unchanged count shows
    // that it was not asked.
    EXPECT_TRUE(client->Windows().WindowsQuery(0, -1));
    EXPECT_EQ(w->asked, 1);
}

TEST(Help, AMissingPageNamesTheHelpFolder) {
    win::TestDriver driver;
    int opened = 0;
    // Stands in for the real opener: it counts the calls and reports success.
    SetHelpOpenerForTesting([&](const QString&) { return ++opened > 0; });
    EXPECT_TRUE(ShowAppHelp(nullptr, 3, 0));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(ShowAppHelp(nullptr, 2, 0));
    EXPECT_TRUE(driver.Boxes().empty());

    SetHelpFolderForTesting(QStringLiteral("/nonexistent/velquo-help"));
    EXPECT_FALSE(ShowAppHelp(nullptr, 1, 7692));
    // Both overrides are undone before the next ASSERT, which could leave the test early. The
    // opener refers to the local counter and must not outlive it.
    SetHelpFolderForTesting(QString());
    SetHelpOpenerForTesting(nullptr);
    // Still 1 from the first call: neither command 2 nor the missing page reached the opener.
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Starten der Hilfe:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "Die Hilfedatei /nonexistent/velquo-help/index.html ist nicht vorhanden!");
}

TEST(Startup, ProjectArgumentDecidesTheSplash) {
    struct Case {
        std::vector<const char*> argv;
        bool project;
    };
    // The first argument after the program name decides, by its ending in either case. A project
    // in second place does not count, nor does a folder whose name ends in .dpr.
    const Case cases[] = {
        {{"velquo"}, false},
        {{"velquo", "X.DPR"}, true},
        {{"velquo", "a/b.dpr"}, true},
        {{"velquo", "x.dpr.txt"}, false},
        {{"velquo", "x.txt", "p.dpr"}, false},
        {{"velquo", "dir.dpr/x"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelquoApp::IsProjectArgument(int(c.argv.size()), c.argv.data()), c.project)
            << c.argv.back();
}

namespace {
class FailingWindow : public DMDIChild {
public:
    using DMDIChild::DMDIChild;
    VQ_DECLARE_RESPONSE_TABLE(FailingWindow);
    // Throws out of a command handler, which the response table below ties to command 9001.
    void CmFail() { throw AnyError("Datensatz fehlt"); }
};
VQ_DEFINE_RESPONSE_TABLE(FailingWindow, DMDIChild, win::OnCommand<&FailingWindow::CmFail>(9001))
} // namespace

TEST_F(ShellTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn) {
    win::TestDriver driver;
    auto* w = new FailingWindow(client, "Plot", client->Windows().Counter(kCntPlot));
    w->CreateWithSize(100, 100, -1);
    // The command is sent to the frame, so the window has to be the active one for its handler to
    // be reached.
    client->Windows().ActivateWindow(w);
    // The exception must not leave this call; it ends as a message box carrying the error's text.
    frame->Send(win::WM_COMMAND, 9001, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Unbehandelte Exception:");
    EXPECT_EQ(driver.Boxes()[0].text, "Datensatz fehlt");
    // Still usable: the next command runs.
    frame->Send(shell::WM_STATUSTEXT, 4, reinterpret_cast<win::LPARAM>("weiter"));
    EXPECT_EQ(frame->StatusFieldForTesting(), "weiter");
}
