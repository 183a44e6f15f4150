// The main frame as a switchboard: the shared printer, the window chooser of the
// "Fenster" menu, dropped and pasted files, key strokes, the window list for other
// menus and the moves of the frame; and the keyword help of texts.
#include "support/uikit/list_dialog_helpers.h"
#include "support/shell/shell_fixture.h"
#include "shell/client/client_windows.h"

#include "platform/qt/controls.h"
#include "platform/qt/help.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "shell/app/velquo_app.h"
#include "shell/frame/app_printer.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageLayout>
#include <QPrinter>
#include <QStatusBar>
#include <QListWidget>
#include <QMdiArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QScreen>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>
#include <QWindow>

using namespace shell;

namespace {

// A client that keeps what reaches it of the frame's messages.
class RecordingClient : public Velquo {
public:
    using Velquo::Velquo;
    // Each message is recorded first and then handed to the real client with its result returned
    // unchanged, so the tests watch the program's own handling instead of replacing it.
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM w, win::LPARAM l) override {
        if (msg == WM_OPENARGUMENTS) {
            ++openRequests;
            openWParam = int64_t(w);
            hadPoint = l != 0;
            // The point lives with the sender, so it is copied during the call. Without a point
            // the old value stays, so hadPoint has to be checked before point is read.
            if (l) point = *reinterpret_cast<const win::POINT*>(l);
            // The client asks for the names one by one, as it does for the command line.
            names.clear();
            // Every turn starts with a fresh record. An answer with remaining at 0 or below
            // carries no name and ends the loop: after a drop of three files the fourth request
            // stops it.
            for (;;) {
                ArgumentRecord record;
                Parent()->Send(WM_NEXTARGUMENT, 0, win::LPARAM(&record));
                if (record.remaining <= 0) break;
                names.emplace_back(record.fileName);
            }
        }
        // The two deltas are kept packed as they arrive, x in the low word and y in the high word;
        // the test takes them apart.
        if (msg == WM_FRAMEMOVED) moves.push_back(uint32_t(l));
        if (msg == WM_PRINTERCHANGED) ++printerChanges;
        if (msg == WM_OPENRECENT) recentCodes.push_back(int32_t(w));
        // The whole word is stored, not just the command id, because some notices carry a window
        // id in the high half. Searches for a plain command therefore mask with 0xFFFF.
        if (msg == win::WM_COMMAND) commands.emplace_back(uint32_t(w), l);
        return Velquo::WindowProc(msg, w, l);
    }
    int openRequests = 0;
    int64_t openWParam = 0;
    bool hadPoint = false;
    win::POINT point;
    // Holds the names of the last open request only, since each request clears it first.
    std::vector<std::string> names;
    std::vector<uint32_t> moves;
    int printerChanges = 0;
    std::vector<int32_t> recentCodes;
    std::vector<std::pair<uint32_t, win::LPARAM>> commands;
};

// The view inside a document window: it answers recent-file requests when told to
// and keeps the show commands it got.
class RecordingView : public win::Window {
public:
    // takesRecent decides the answer to WM_OPENRECENT for the whole life of the view: true claims
    // the request, false lets it go on to the client.
    RecordingView(win::Window* parent, bool takesRecent)
        : win::Window(parent, 0), takesRecent_(takesRecent) {}
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM w, win::LPARAM l) override {
        if (msg == WM_OPENRECENT) {
            codes.push_back(int32_t(w));
            // The base class does not see this message; the value returned here alone decides
            // whether the client is asked next.
            return takesRecent_ ? 1 : 0;
        }
        // The show command is noted and the message still goes on to the base class.
        if (msg == WM_VIEWSHOW) shows.push_back(int(w));
        return win::Window::WindowProc(msg, w, l);
    }
    std::vector<int32_t> codes;
    std::vector<int> shows;

private:
    bool takesRecent_;
};

// Fixture whose client is a RecordingClient: tests act on the frame, a menu or a document window
// and then read from recorder what came through. Its helpers drive menus and drops with Qt signals
// and events, so no real mouse or window system input is needed for them.
class FrameTest : public ShellTest {
protected:
    // recorder and the returned pointer are the same object. The fixture keeps the typed pointer
    // just for reading and does not delete it here.
    Velquo* MakeClient(win::Window* parent) override {
        recorder = new RecordingClient(parent);
        return recorder;
    }
    // Finds the menu by its exact text including the access key mark, and gives null if the bar
    // has no such entry. It is looked up anew on each call because opening or closing a window
    // rebuilds the menu bar, which would leave a kept pointer stale.
    QMenu* WindowMenu() {
        for (QAction* a : frame->MainWindow()->menuBar()->actions())
            if (a->text() == QStringLiteral("&Fenster")) return a->menu();
        return nullptr;
    }
    // Opens the "Fenster" popup as the menu bar does and chooses an entry.
    bool ChooseFromWindowMenu(int id) {
        QMenu* menu = WindowMenu();
        if (!menu) return false;
        // The signal comes before the search so that entries filled in when the menu opens are
        // already there. The pop-up itself is not shown.
        Q_EMIT menu->aboutToShow();
        // The command id is the action's data. An action without data reads as 0, so 0 is no
        // usable id to look for.
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id) {
                // The action is not touched after this, as a command may rebuild the menus. The
                // events are then run so that posted follow-up work is done before the caller
                // checks anything.
                a->trigger();
                QApplication::processEvents();
                return true;
            }
        return false;
    }
    // Plays a file drop on the main window; at is in the main window's coordinates. Both events
    // are handled before sendEvent returns, and they merely borrow the mime data, so it can be
    // deleted at the end.
    void Drop(const QStringList& files, QPoint at) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls.push_back(QUrl::fromLocalFile(f));
        data->setUrls(urls);
        QWidget* main = frame->MainWindow();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Qt passes a drop to the widget that accepted the drag before it, so the enter event has
        // to come first.
        QApplication::sendEvent(main, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main, &drop);
        delete data;
    }
    RecordingClient* recorder = nullptr;
};

} // namespace

TEST_F(FrameTest, TheFrameHandsOutOneSharedPrinter) {
    AppPrinter* printer = frame->Printer();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetAppPrinter(client), printer);
    // A request code other than the set-up's 1 is answered with 0 and opens nothing.
    EXPECT_EQ(frame->Send(WM_APPPRINTER, 7, 0), 0);

    // "Drucker einrichten": the set-up runs over the frame; the same printer again
    // reports no change to the windows.
    int runs = 0;
    // The runner stands in for the printer dialog, and true means that it was accepted. It is
    // shared by all printers and refers to locals of this test, so it has to be taken out again
    // before the test ends.
    AppPrinter::SetSetupRunnerForTesting([&](QPrinter&, QWidget* parent) {
        ++runs;
        EXPECT_EQ(parent, frame->Widget());
        return true;
    });
    // The set-up is reached in two ways, by the menu command and by WM_APPPRINTER with 1, which
    // makes the two runs counted below.
    frame->Send(win::WM_COMMAND, CM_PRINTERSETUP, 0);
    EXPECT_EQ(frame->Send(WM_APPPRINTER, 1, 0), 1);
    AppPrinter::SetSetupRunnerForTesting(nullptr);
    // A change notice could be posted instead of sent; running the events first makes the zero
    // below mean that none was on its way either.
    QApplication::processEvents();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(recorder->printerChanges, 0);
}

TEST(AppPrinterTest, OrientationFollowsThePageRatio) {
    AppPrinter printer;
    const struct {
        double ratio;
        QPageLayout::Orientation expect;
    } cases[] = {
        {1.0, QPageLayout::Portrait}, {1.01, QPageLayout::Landscape}, {0.5, QPageLayout::Portrait}};
    // One printer goes through all the cases, so it has to turn to landscape and back again. The
    // limit lies just above 1: 1.0 gives portrait, 1.01 landscape.
    for (const auto& c : cases) {
        EXPECT_TRUE(printer.FitOrientation(c.ratio));
        EXPECT_EQ(printer.Qt().pageLayout().orientation(), c.expect) << c.ratio;
        EXPECT_TRUE(printer.OrientationFits(c.ratio));
    }
    EXPECT_FALSE(printer.OrientationFits(2.0)); // portrait now
}

TEST(AppPrinterTest, AFailingPrintJobGivesFalse) {
    AppPrinter printer;
    // Print catches what the job throws and turns it into false. The second call shows that the
    // same printer still takes a job after a failed one.
    EXPECT_FALSE(
        printer.Print(nullptr, [](win::Printer&) -> bool { throw std::runtime_error("x"); }));
    EXPECT_TRUE(printer.Print(nullptr, [](win::Printer&) { return true; }));
}

TEST(AppPrinterTest, PageSetupHandsBackTheChosenMargins) {
    AppPrinter printer;
    // Metric margins count hundredths of a millimetre in the order left, top, right, bottom, so
    // 1000 is 10 mm.
    MarginRecord margins{1000, 2000, 1500, 2500, kMarginsMetric}; // 10, 20, 15, 25 mm
    QMarginsF seen;
    // The runner sees the printer after the record's margins were put on it, and plays a user who
    // changes them. The new 12 mm must come back into the record as 1200.
    AppPrinter::SetPageSetupRunnerForTesting([&](QPrinter& p, QWidget*) {
        seen = p.pageLayout().margins(QPageLayout::Millimeter);
        p.setPageMargins(QMarginsF(12, 22, 17, 27), QPageLayout::Millimeter);
        return true;
    });
    EXPECT_TRUE(printer.PageSetup(nullptr, margins));
    EXPECT_NEAR(seen.left(), 10, 0.01);
    EXPECT_NEAR(seen.top(), 20, 0.01);
    EXPECT_EQ(margins.left, 1200);
    EXPECT_EQ(margins.top, 2200);
    EXPECT_EQ(margins.right, 1700);
    EXPECT_EQ(margins.bottom, 2700);
    // Cancelled: the record stays.
    AppPrinter::SetPageSetupRunnerForTesting([](QPrinter&, QWidget*) { return false; });
    EXPECT_FALSE(printer.PageSetup(nullptr, margins));
    EXPECT_EQ(margins.left, 1200);
    AppPrinter::SetPageSetupRunnerForTesting(nullptr);
    // The conversion swaps left with top and right with bottom: 1, 2, 3, 4 becomes 2, 1, 4, 3,
    // which read in field order is top, left, bottom, right. Converting back restores the first
    // order.
    const MarginRecord turned = MarginsToTopFirst({1, 2, 3, 4, 8});
    EXPECT_EQ(turned.left, 2);
    EXPECT_EQ(turned.top, 1);
    EXPECT_EQ(turned.right, 4);
    EXPECT_EQ(turned.bottom, 3);
    EXPECT_EQ(MarginsFromTopFirst(turned).left, 1);
}

TEST_F(FrameTest, MoreWindowsOpensTheChooserAndActivatesTheChoice) {
    std::vector<DMDIChild*> windows;
    // Eighteen windows are two more than the chooser has lines. windows[i] bears the title "Daten
    // i+1", so index 17 is "Daten 18".
    for (int i = 0; i < 18; ++i)
        windows.push_back(NewWindow(client->Windows().Counter(kCntDataView),
                                    ("Daten " + std::to_string(i + 1)).c_str()));
    client->Windows().ActivateWindow(windows[17]);
    win::TestDriver driver;
    // The handler has to be in place before the command, because the command does not return until
    // the dialog is closed. The double click at the end of the handler closes it.
    driver.OnNextModal([](win::Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), "Fenster-Liste");
        const auto texts = ListTexts(dialog);
        ASSERT_EQ(texts.size(), 16u);
        EXPECT_EQ(texts[0], "1: Daten 1");
        // The active 18th window stands in the 16th place and is selected.
        EXPECT_EQ(texts[15], "16: Daten 18");
        auto* list = dynamic_cast<win::ListBox*>(dialog.ChildWithId(IDC_SEL_LIST));
        // Indexes count from 0 while the shown numbers count from 1, so the 16th line is index 15.
        EXPECT_EQ(list->GetSelIndex(), 15);
        // A double click on the second line chooses it.
        ClickEntry(dialog, 1, Qt::NoModifier, true);
    });
    ASSERT_TRUE(ChooseFromWindowMenu(CM_MOREWINDOWS));
    // The checks inside the handler count only if it ran; one modal run confirms that.
    EXPECT_EQ(driver.ModalRuns(), 1);
    // Line index 1 is "2: Daten 2", which is windows[1]. On failure the position of the window
    // that is active instead is printed; 18 would mean that it is none of them.
    EXPECT_EQ(client->Windows().ActiveChild(), windows[1])
        << std::find(windows.begin(), windows.end(), client->Windows().ActiveChild()) -
               windows.begin();
}

TEST_F(FrameTest, CancellingTheChooserChangesNothing) {
    std::vector<DMDIChild*> windows;
    // Seventeen windows are one more than the list can hold, so it must stop at 16 lines.
    for (int i = 0; i < 17; ++i)
        windows.push_back(NewWindow(client->Windows().Counter(kCntPlot)));
    client->Windows().ActivateWindow(windows[3]);
    win::TestDriver driver;
    driver.OnNextModal([](win::Window& dialog) {
        EXPECT_EQ(ListTexts(dialog).size(), 16u);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    ASSERT_TRUE(ChooseFromWindowMenu(CM_MOREWINDOWS));
    EXPECT_EQ(driver.ModalRuns(), 1);
    // Escape must leave the fourth window active, although the chooser had it in its list.
    EXPECT_EQ(client->Windows().ActiveChild(), windows[3]);
}

TEST_F(FrameTest, TheChooserWithNoWindowShowsNothing) {
    // The kit's list dialog closes at once when its list is empty.
    win::TestDriver driver;
    // The command goes straight to the frame, without the menu. No handler is set for a dialog, so
    // the call has to come back by itself.
    frame->Send(win::WM_COMMAND, CM_MOREWINDOWS, 0);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(client->Windows().ActiveChild(), nullptr);
}

TEST_F(FrameTest, DroppedFilesReplaceTheFileListAndGoToTheClient) {
    static const char* const argv[] = {"velquo", "a.xdf", "b.xdf"};
    // The frame gets a list of files first, so that the drop has something to replace. If the
    // dropped names were added instead, a.xdf and b.xdf would turn up among the names below.
    frame->SetArguments({argv[1], argv[2]});
    QWidget* area = client->Widget();
    // The drop event speaks in frame coordinates, while the client expects its own. The frame has
    // to undo this mapping for 30, 40 to arrive again.
    const QPoint inside = area->mapTo(frame->MainWindow(), QPoint(30, 40));
    Drop({"/tmp/eins.xdf", "/tmp/zwei.txt", "/tmp/drei.dpr"}, inside);
    ASSERT_EQ(recorder->openRequests, 1);
    EXPECT_EQ(recorder->openWParam, -1);
    ASSERT_TRUE(recorder->hadPoint);
    EXPECT_EQ(recorder->point.x, 30);
    EXPECT_EQ(recorder->point.y, 40);
    EXPECT_EQ(recorder->names,
              (std::vector<std::string>{"/tmp/eins.xdf", "/tmp/zwei.txt", "/tmp/drei.dpr"}));
    EXPECT_TRUE(frame->MainWindow()->acceptDrops());

    // A drop on the status bar lies outside the client area.
    QStatusBar* status = frame->MainWindow()->statusBar();
    Drop({"/tmp/vier.xdf"}, status->mapTo(frame->MainWindow(), QPoint(5, 5)));
    EXPECT_EQ(recorder->openRequests, 2);
    // A point is still handed over for a drop outside, with x at -1 in place of a position.
    EXPECT_EQ(recorder->point.x, -1);
    EXPECT_EQ(recorder->names, std::vector<std::string>{"/tmp/vier.xdf"});
}

TEST_F(FrameTest, FileNamesFromTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // A clipboard without files gives a result other than 0 and no open request; 0 below stands
    // for success.
    EXPECT_NE(frame->Send(WM_CLIPBOARDNAMES, 5, 0), 0);
    EXPECT_EQ(recorder->openRequests, 0);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile("/tmp/x.xdf"), QUrl::fromLocalFile("/tmp/y.xdf"),
                   QUrl::fromLocalFile("/tmp/z.xdf")});
    // The clipboard takes ownership of the mime data, so unlike in Drop it is not deleted here.
    clipboard->setMimeData(data);
    // The parameter limits how many files are taken: with 2 of the three on the clipboard, x.xdf
    // and y.xdf go to the client and z.xdf is left out.
    EXPECT_EQ(frame->Send(WM_CLIPBOARDNAMES, 2, 0), 0);
    ASSERT_EQ(recorder->openRequests, 1);
    // A paste has no place on the screen, so the client gets no point at all, not even the -1 of a
    // drop outside its area.
    EXPECT_FALSE(recorder->hadPoint);
    EXPECT_EQ(recorder->names, (std::vector<std::string>{"/tmp/x.xdf", "/tmp/y.xdf"}));
    clipboard->clear();
}

TEST_F(FrameTest, KeyStrokesOpenTheMenuOfTheAccessKey) {
    // The parameter is the character of the access key; 'F' matches the letter marked in
    // "&Fenster".
    frame->Send(WM_KEYSTROKES, 'F', 0);
    QAction* active = frame->MainWindow()->menuBar()->activeAction();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->text(), QStringLiteral("&Fenster"));
    frame->MainWindow()->menuBar()->setActiveAction(nullptr);
    // Alt alone opens nothing.
    frame->Send(WM_KEYSTROKES, 0, 0);
}

TEST_F(FrameTest, TheWindowListGoesIntoAnotherMenu) {
    DMDIChild* a = NewWindow(client->Windows().Counter(kCntImage), "Bild & Ton");
    NewWindow(client->Windows().Counter(kCntPlot), "Plot");
    client->Windows().ActivateWindow(a);
    win::Menu menu;
    // The menu's address travels in the message parameter and entries are added to the test's own
    // menu, so it has to outlive the call.
    frame->Send(WM_APPENDWINDOWLIST, 20, win::LPARAM(&menu));
    ASSERT_EQ(menu.Items().size(), 2u);
    // The leading number is the access key. An ampersand within the title is doubled, or the menu
    // would take it as a second access key mark and not show it.
    EXPECT_EQ(menu.Items()[0].text, "&1 Bild && Ton");
    EXPECT_TRUE(menu.Items()[0].IsChecked());
    EXPECT_EQ(menu.Items()[1].id, 32002);
    EXPECT_FALSE(menu.Items()[1].IsChecked());
}

TEST_F(FrameTest, FrameMovesReachTheClientAsDeltas) {
    QMainWindow* main = frame->MainWindow();
    main->move(100, 100);
    QApplication::processEvents();
    // The first move sets a known starting place and its notices are thrown away, so that just the
    // second move is counted.
    recorder->moves.clear();
    main->move(110, 95);
    QApplication::processEvents();
    ASSERT_EQ(recorder->moves.size(), 1u);
    // From 100, 100 to 110, 95 the deltas are 10 and -5. The halves are unsigned in the message,
    // -5 being 0xFFFB, and the cast to 16 bits brings the sign back.
    EXPECT_EQ(int16_t(recorder->moves[0] & 0xFFFF), 10);
    EXPECT_EQ(int16_t(recorder->moves[0] >> 16), -5);
}

TEST_F(FrameTest, TheStatusFontIsTheStatusBars) {
    // The result is the address of a font that belongs to the frame, so it is compared and not
    // deleted. A request with 0 gives no font.
    const auto* font = reinterpret_cast<const QFont*>(frame->Send(WM_STATUSFONT, 1, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(*font, frame->MainWindow()->statusBar()->font());
    EXPECT_EQ(frame->Send(WM_STATUSFONT, 0, 0), 0);
}

namespace {
// Notes each help request instead of showing anything. The data of a keyword request is a pointer
// to the word, for other commands a plain number; both are stored as text, at the same index as
// their command, so one table can state what is expected.
class RecordingLauncher : public win::HelpLauncher {
public:
    void ShowHelp(win::Window*, uint32_t command, uintptr_t data) override {
        commands.push_back(command);
        texts.push_back(command == kHelpKeyword ? reinterpret_cast<const char*>(data)
                                                : std::to_string(data));
    }
    std::vector<uint32_t> commands;
    std::vector<std::string> texts;
};
} // namespace

TEST(Help, F1InATextAsksForTheWordAtTheCaret) {
    RecordingLauncher launcher;
    // The launcher is a local of this test and the kit keeps its address, so it is set back to
    // null at the end.
    win::SetHelpLauncher(&launcher);
    // Counted from 0, the s of sin stands at 4, the opening bracket at 7, the plus at 11 and the M
    // at 13. At 7 the word is found by looking back from the caret; at 11 neither neighbour
    // belongs to a name.
    const char* text = "y = sin(x) + Mittel2(a)";
    const struct {
        int32_t caret;
        uint32_t command;
        const char* asked;
    } cases[] = {
        {7, kHelpKeyword, "sin"},      // right after the name
        {4, kHelpKeyword, "sin"},      // on its first letter
        {5, kHelpKeyword, "sin"},      // inside it
        {11, 1, "77"},                 // on the blank between ")" and "+"
        {13, kHelpKeyword, "Mittel2"}, // a name with a digit
        {40, 1, "77"},                 // behind the text
    };
    for (const auto& c : cases) {
        launcher.commands.clear();
        launcher.texts.clear();
        // 77 is the help context to fall back on. Without a word at the caret it is asked for with
        // command 1, which the launcher stores as "77"; a caret behind the end of the text is
        // treated the same way.
        ShowHelpForWordAt(nullptr, 77, text, c.caret);
        ASSERT_EQ(launcher.commands.size(), 1u) << c.caret;
        EXPECT_EQ(launcher.commands[0], c.command) << c.caret;
        EXPECT_EQ(launcher.texts[0], c.asked) << c.caret;
    }
    launcher.commands.clear();
    ShowHelpForWordAt(nullptr, 0, " + ", 1); // no word and no context: nothing
    EXPECT_TRUE(launcher.commands.empty());
    win::SetHelpLauncher(nullptr);
}

TEST(Help, KeywordsAndContextIdsOpenTheirPages) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The pages can stay empty, since the lookup depends on which files exist and not on what is
    // in them.
    for (const char* name : {"index.html", "kw-sin.html", "5011.html", "7692.html", "fit.html"}) {
        QFile f(folder.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        // Topics that share a page; a line naming a missing page is no page.
        QFile topics(folder.path() + "/topics.txt");
        ASSERT_TRUE(topics.open(QIODevice::WriteOnly));
        // Each line gives a topic and its page, parted by one or more blanks; a keyword's topic
        // starts with "kw-". 7692 is listed although it has a page of its own, to show that
        // 7692.html wins over the list.
        topics.write("# topic page\n8205 fit.html#parameter\n8210  fit.html\nkw-pi fit.html#k\n"
                     "7692 fit.html\n4712 fehlt.html\n");
    }
    SetHelpFolderForTesting(folder.path());
    QString opened;
    SetHelpOpenerForTesting([&](const QString& page) {
        // Cuts off the folder and the slash but keeps a part mark such as "#parameter", so the
        // table can name the page and its part.
        opened = page.mid(folder.path().size() + 1);
        return true;
    });
    // Pairs of a control id and its help id, closed by a pair of zeros. The control 1200 leads to
    // 7692, while 1300 is not in the table.
    const uint32_t table[] = {1200, 7692, 0, 0};
    win::Window control(nullptr, 1200);
    win::Window other(nullptr, 1300);
    const struct {
        uint32_t command;
        uintptr_t data;
        win::Window* window;
        const char* page;
    } cases[] = {
        {kHelpKeyword, uintptr_t("SIN"), nullptr, "kw-sin.html"},
        {kHelpKeyword, uintptr_t("cos"), nullptr, "index.html"},
        {1, 7692, nullptr, "7692.html"},
        {1, 4711, nullptr, "index.html"},
        {1, 8205, nullptr, "fit.html#parameter"},
        {1, 8210, nullptr, "fit.html"},
        {1, 4712, nullptr, "index.html"},
        {kHelpKeyword, uintptr_t("Pi"), nullptr, "fit.html#k"},
        {12, uintptr_t(table), &control, "7692.html"},
        {12, uintptr_t(table), &other, "5011.html"},
        {3, 0, nullptr, "index.html"},
    };
    // The cases show the order of the search: "SIN" is found in lower case as kw-sin.html, 8205
    // goes through the topic list, and 4711 and 4712, which lead to no existing page, end at the
    // index. Command 12 for a control outside the table opens 5011.html instead.
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_TRUE(ShowAppHelp(c.window, c.command, c.data)) << c.page;
        EXPECT_EQ(opened, QString::fromLatin1(c.page));
    }
    // Context-menu help of a window that is not in the table asks nothing.
    opened.clear();
    EXPECT_FALSE(ShowAppHelp(&other, 10, uintptr_t(table)));
    EXPECT_TRUE(opened.isEmpty());
    SetHelpOpenerForTesting(nullptr);
    SetHelpFolderForTesting(QString());
}

TEST_F(FrameTest, RecentCommandsGoToTheViewThenToTheClient) {
    DMDIChild* plot = NewWindow(client->Windows().Counter(kCntPlot), "Plot");
    auto* view = new RecordingView(plot, false);
    view->Create();
    plot->SetView(view);
    client->Windows().ActivateWindow(plot);
    // The entry's offset from 15900 is combined with the kind of the active window: 15903 gives 3,
    // and with kind 5 the code is 5 * 256 + 3 = 1283. The view is asked first and declines, so the
    // client gets the same code.
    frame->Send(win::WM_COMMAND, 15903, 0);
    EXPECT_EQ(view->codes, std::vector<int32_t>{5 * 256 + 3});
    EXPECT_EQ(recorder->recentCodes, std::vector<int32_t>{5 * 256 + 3});

    // A window of the other kinds uses the lists of kind 0; a view that takes the
    // request keeps it from the client.
    auto* other = new DMDIChild(client, "Andere", 30000);
    other->CreateWithSize(100, 100, -1);
    auto* taking = new RecordingView(other, true);
    taking->Create();
    other->SetView(taking);
    client->Windows().ActivateWindow(other);
    recorder->recentCodes.clear();
    // The same reckoning with kind 0 leaves just the offset: 15921 gives 21.
    frame->Send(win::WM_COMMAND, 15921, 0);
    EXPECT_EQ(taking->codes, std::vector<int32_t>{21});
    EXPECT_TRUE(recorder->recentCodes.empty());

    // The client's own recent entries are posted to it unchanged.
    recorder->commands.clear();
    other->OpenRecent(15955);
    EXPECT_EQ(recorder->commands.size(), 0u); // posted, not sent
    QApplication::processEvents();
    // The id arrives as 15955 with no kind worked into it, unlike the codes above, and just once.
    EXPECT_EQ(std::count(recorder->commands.begin(), recorder->commands.end(),
                         std::pair<uint32_t, win::LPARAM>(15955u, 0)),
              1);
}

TEST_F(FrameTest, DocumentWindowMessagesForTheirViews) {
    DMDIChild* w = NewWindow(client->Windows().Counter(kCntDataView));
    // Data-set drags without a view that answers are not supported.
    EXPECT_EQ(w->Send(WM_DROPDATASETS, 0, 0), 8);
    auto* view = new RecordingView(w, false);
    view->Create();
    w->SetView(view);
    // The window passes both show commands on to its view, in the order in which they were given.
    w->ShowWindowForLayer(win::SW_HIDE);
    w->ShowWindowForLayer(win::SW_SHOW);
    EXPECT_EQ(view->shows, (std::vector<int>{win::SW_HIDE, win::SW_SHOW}));

    // The window makes itself the target of other program parts' accesses.
    recorder->commands.clear();
    w->Send(win::WM_COMMAND, CM_TARGETWINDOW, 0);
    ASSERT_EQ(recorder->commands.size(), 1u);
    // The notice packs its own code into the low word and the window's id into the high word; the
    // handle goes along in the second parameter.
    EXPECT_EQ(recorder->commands[0].first & 0xFFFF, uint32_t(kTargetWindowNotice));
    EXPECT_EQ(int32_t(recorder->commands[0].first >> 16), w->WindowId());
    EXPECT_EQ(recorder->commands[0].second, win::HandleToLParam(w->GetHandle()));
}

TEST_F(FrameTest, AWindowFromAProjectGetsItsPlacementAndLayers) {
    auto* w = new DMDIChild(client, "Aus Projekt", 15400);
    WindowPlacement placement{20, 30, 240, 160, win::WS_VISIBLE};
    // The layer word is two numbers in one: 0x00030005 has 3 in the high half and 5 in the low
    // half, and LayerMask gives the low one. The placement holds x, y, width and height, followed
    // by the style that makes the window visible at once.
    ASSERT_TRUE(w->CreateRestored(placement, 0x00030005));
    EXPECT_EQ(w->Widget()->geometry(), QRect(20, 30, 240, 160));
    EXPECT_EQ(w->LayerMask(), 5);
    EXPECT_EQ(w->LayerWord() >> 16, 3u);
    EXPECT_TRUE(w->IsWindowVisible());
}

TEST_F(FrameTest, TipsOverTheView) {
    DMDIChild* w = NewWindow(client->Windows().Counter(kCntPlot));
    // The tip is written as HTML, so the line break turns into <br>. The last argument forces the
    // tip.
    EXPECT_TRUE(w->ShowStatusText("x = 3\ny = 4", 0, true));
    EXPECT_TRUE(w->ViewArea()->toolTip().contains("x = 3<br>y = 4"));
    // Unforced tips give way to a forced one for a while.
    EXPECT_FALSE(w->ShowStatusText("bewegt", 0, false));
    EXPECT_TRUE(w->ViewArea()->toolTip().contains("x = 3"));
    EXPECT_TRUE(w->ShowStatusText("breit", 120, true));
    EXPECT_TRUE(w->ViewArea()->toolTip().contains("width=\"120\""));
    // An empty text takes the tip away and gives false even when forced, as nothing is shown then.
    EXPECT_FALSE(w->ShowStatusText("", 0, true));
    EXPECT_TRUE(w->ViewArea()->toolTip().isEmpty());
}

TEST_F(FrameTest, DraggingOnTheEmptyAreaPansIt) {
    frame->MainWindow()->resize(640, 480);
    DMDIChild* far = NewWindow(client->Windows().Counter(kCntPlot), "Weit");
    // Placed far outside the 640 by 480 frame, the window makes both scroll bars appear. The
    // events have to run before the bars are read, since the area adjusts them to the new extent.
    far->Widget()->move(1500, 1200);
    QApplication::processEvents();
    auto* area = qobject_cast<QMdiArea*>(client->Widget());
    ASSERT_NE(area, nullptr);
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    ASSERT_TRUE(h->isVisible() && v->isVisible());
    const int h0 = h->value(), v0 = v->value();
    QWidget* viewport = area->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    // The move is built by hand to report a drag: no button changes with it, while the left one is
    // held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 260), viewport->mapToGlobal(QPointF(250, 260)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(250, 260));
    // The contents follow the pointer. From 300, 300 to 250, 260 it goes 50 left and 40 up, so the
    // bars' values grow by 50 and 40.
    EXPECT_EQ(h->value(), h0 + 50);
    EXPECT_EQ(v->value(), v0 + 40);
    // The far window came along.
    EXPECT_EQ(far->Widget()->pos(), QPoint(1500 - 50, 1200 - 40));
}

TEST_F(FrameTest, TheEmptyAreasMenuOpensWindows) {
    win::TestDriver driver;
    // The choice is laid down beforehand, because the menu runs and closes within the sendEvent
    // call below.
    driver.ChooseNextMenuItem(7496);
    auto* area = qobject_cast<QMdiArea*>(client->Widget());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            area->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(area->viewport(), &event);
    ASSERT_EQ(driver.Menus().size(), 1u);
    const auto& items = driver.Menus()[0].items;
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].text, "&Datenansichtsfenster...\tStrg+Shift+D ");
    EXPECT_EQ(items[9].id, 7192);
    // The keys shown are those of the main menu's accelerators (Strg+G, Strg+F,
    // Strg+W for the input window, the fits and the data-set manager).
    EXPECT_EQ(items[2].text, "Datenein&gabefenster...\tStrg+G");
    EXPECT_EQ(items[4].text, "Kurven&fit\tStrg+F ");
    EXPECT_EQ(items[9].text, "Datensatzver&waltung\tStrg+W");
    // Cleared after the menu has closed and before the events run: the chosen command is posted,
    // so it must arrive in processEvents and not earlier.
    recorder->commands.clear();
    QApplication::processEvents();
    EXPECT_EQ(std::count_if(recorder->commands.begin(), recorder->commands.end(),
                            [](const auto& c) { return (c.first & 0xFFFF) == 7496; }),
              1);
}

namespace {
// The program's help viewer, a window of its own; null when there is none.
QTextBrowser* ShownHelpViewer() {
    // The viewer is known by its object name among the top-level windows. Callers look it up again
    // each time, because a closed viewer is gone and the next help request makes another.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<QTextBrowser*>(w);
            viewer && viewer->objectName() == QStringLiteral("HelpViewer"))
            return viewer;
    return nullptr;
}

// The help keys installed for the test's frame, with the pages opened recorded.
class HelpKeys {
public:
    // The opener refers to this object, so the object has to stay in place while it is installed.
    // A test that sets its own opener afterwards replaces the recording, and pages then stays
    // empty.
    explicit HelpKeys(DecMDIFrame* frame) {
        VelquoApp::InstallHelpKeys(frame);
        SetHelpOpenerForTesting([this](const QString& page) {
            pages.push_back(QFileInfo(page).fileName());
            return true;
        });
    }
    // Leaves nothing behind for the next test, even if this one stopped early: help mode ends, the
    // opener that refers to this object goes, and the keys are taken from the frame.
    ~HelpKeys() {
        VelquoApp::SetHelpMode(false);
        SetHelpOpenerForTesting(nullptr);
        VelquoApp::InstallHelpKeys(nullptr);
    }
    QStringList pages;
};
} // namespace

TEST_F(FrameTest, HelpModeTurnsTheNextCommandIntoItsHelp) {
    HelpKeys help(frame.get());
    QTest::keyClick(frame->MainWindow(), Qt::Key_F1, Qt::ShiftModifier);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();
    EXPECT_TRUE(VelquoApp::HelpModeForTesting());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    // "Drucker einrichten" in help mode: its help, not the dialog.
    int setups = 0;
    AppPrinter::SetSetupRunnerForTesting([&](QPrinter&, QWidget*) { return ++setups > 0; });
    // Help mode uses up exactly one command: it opens a page in place of the set-up and switches
    // itself off, cursor included. The same command sent again therefore runs the set-up.
    frame->Send(win::WM_COMMAND, CM_PRINTERSETUP, 0);
    EXPECT_EQ(setups, 0);
    EXPECT_EQ(help.pages, QStringList{"dateien.html"}); // the page of its menu
    EXPECT_FALSE(VelquoApp::HelpModeForTesting());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    frame->Send(win::WM_COMMAND, CM_PRINTERSETUP, 0);
    EXPECT_EQ(setups, 1);
    AppPrinter::SetSetupRunnerForTesting(nullptr);

    // Escape leaves help mode.
    frame->Send(win::WM_COMMAND, CM_HELPMODE, 0);
    EXPECT_TRUE(VelquoApp::HelpModeForTesting());
    QTest::keyClick(frame->MainWindow(), Qt::Key_Escape);
    EXPECT_FALSE(VelquoApp::HelpModeForTesting());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FrameTest, F1InAnOpenMenuShowsTheHelpOfTheHighlightedCommand) {
    QTemporaryDir folder;
    // Here the command has a page of its own, 11714.html, and gets it. In the test before, the
    // same command led to dateien.html.
    for (const char* name : {"index.html", "11714.html"}) {
        QFile f(folder.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SetHelpFolderForTesting(folder.path());
    HelpKeys help(frame.get());
    int setups = 0;
    AppPrinter::SetSetupRunnerForTesting([&](QPrinter&, QWidget*) { return ++setups > 0; });
    QMenu* file = nullptr;
    for (QAction* a : frame->MainWindow()->menuBar()->actions())
        if (a->text() == QStringLiteral("&Datei")) file = a->menu();
    ASSERT_NE(file, nullptr);
    // popup returns at once, unlike exec, so the test can go on while the menu is open.
    file->popup(QPoint(10, 10));
    QApplication::processEvents();
    QAction* setup = nullptr;
    for (QAction* a : file->actions())
        if (a->data().toInt() == CM_PRINTERSETUP) setup = a;
    ASSERT_NE(setup, nullptr);
    // Highlights the entry without running it. F1 then has to close the menu and show the help,
    // with the set-up still at zero runs.
    file->setActiveAction(setup);
    QTest::keyClick(file, Qt::Key_F1);
    QApplication::processEvents();
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(setups, 0);
    EXPECT_EQ(help.pages, QStringList{"11714.html"});
    EXPECT_FALSE(VelquoApp::HelpModeForTesting());
    AppPrinter::SetSetupRunnerForTesting(nullptr);
    SetHelpFolderForTesting(QString());
}

TEST_F(FrameTest, F1WithoutADesktopLauncherShowsThePageInTheProgramsViewer) {
    QTemporaryDir folder;
    {
        QFile f(folder.path() + "/index.html");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><head><title>Velquo Inhalt</title></head><body><p>Erste Schritte</p>"
                "</body></html>");
    }
    SetHelpFolderForTesting(folder.path());
    HelpKeys help(frame.get());
    auto viewer = [] { return ShownHelpViewer(); };
    // The launcher cannot open the page: the program's viewer shows it.
    SetHelpOpenerForTesting([](const QString&) { return false; });
    // A main window low on the screen does not push the viewer past its bottom.
    const QRect free = frame->MainWindow()->screen()->availableGeometry();
    // The frame starts 200 pixels above the lower edge and is 180 high, which leaves no room for a
    // viewer below it.
    frame->MainWindow()->setGeometry(free.left(), free.bottom() - 200, 400, 180);
    QTest::keyClick(frame->MainWindow(), Qt::Key_F1);
    QApplication::processEvents();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_TRUE(viewer()->isVisible());
    EXPECT_TRUE(free.contains(viewer()->frameGeometry()))
        << viewer()->frameGeometry().bottom() << " " << free.bottom();
    EXPECT_TRUE(viewer()->isWindow());
    EXPECT_EQ(viewer()->source(), QUrl::fromLocalFile(folder.path() + "/index.html"));
    EXPECT_TRUE(viewer()->toPlainText().contains("Erste Schritte"));
    EXPECT_EQ(viewer()->windowTitle(), "Velquo Inhalt");
    viewer()->close();
    QApplication::processEvents();
    EXPECT_EQ(viewer(), nullptr);

    // The desktop's launcher ends with an error (no browser for HTML): the same.
    QTemporaryDir bin;
    {
        // A script named like the desktop's launcher that does nothing but fail. It needs the
        // execute permission and a place at the front of PATH to be found before a real one.
        QFile launcher(bin.path() + "/xdg-open");
        ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
        launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    // Without a test opener the program goes through the desktop's launcher again, and so through
    // the script.
    SetHelpOpenerForTesting(nullptr);
    QTest::keyClick(frame->MainWindow(), Qt::Key_F1);
    // The launcher is a process of its own and its failure shows up later, so the test waits up to
    // ten seconds for the viewer.
    QTRY_VERIFY_WITH_TIMEOUT(viewer() != nullptr && viewer()->isVisible(), 10000);
    EXPECT_TRUE(viewer()->toPlainText().contains("Erste Schritte"));
    qputenv("PATH", path);
    viewer()->close();
    QApplication::processEvents();

    // A topic that is a part of a page: the viewer shows the page at that part.
    {
        QFile topics(folder.path() + "/topics.txt");
        ASSERT_TRUE(topics.open(QIODevice::WriteOnly));
        topics.write("8205 fit.html#parameter\n");
        QFile page(folder.path() + "/fit.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><h1>Fit</h1>");
        // The 200 paragraphs push the heading out of the first view, so a scroll value above 0
        // proves that the viewer went to the part and not just to the page.
        for (int i = 0; i < 200; ++i)
            page.write("<p>Zeile</p>");
        page.write("<h2 id=\"parameter\"><a name=\"parameter\"></a>Fitparameter</h2>"
                   "<p>Werte</p></body></html>");
    }
    SetHelpOpenerForTesting([](const QString&) { return false; });
    // The opener fails and the result is still true: help shown in the program's viewer counts as
    // shown.
    ASSERT_TRUE(ShowAppHelp(nullptr, 1, 8205));
    QApplication::processEvents();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->source().fileName(), "fit.html");
    EXPECT_EQ(viewer()->source().fragment(), "parameter");
    EXPECT_GT(viewer()->verticalScrollBar()->value(), 0);
    viewer()->close();
    QApplication::processEvents();
    SetHelpOpenerForTesting(nullptr);
    SetHelpFolderForTesting(QString());
}

// The viewer opened by F1 in a dialog can be read and its links followed while
// the dialog stands: under a dialog of the program's own run (the frame
// disabled) and under one of Qt's modality (which blocks other windows).
TEST_F(FrameTest, TheHelpViewerWorksWhileTheDialogItExplainsStands) {
    QTemporaryDir folder;
    for (const auto& [name, body] : {std::pair{"index.html", "<a href=\"weiter.html\">Weiter</a>"},
                                     std::pair{"weiter.html", "<p>Zweite Seite</p>"}}) {
        QFile f(folder.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<html><body>") + body + "</body></html>");
    }
    SetHelpFolderForTesting(folder.path());
    HelpKeys help(frame.get());
    SetHelpOpenerForTesting([](const QString&) { return false; });
    // The link followed by the keyboard as the window system delivers it, which
    // passes over a window that a modal one blocks.
    const auto followLink = [] {
        QTextBrowser* viewer = ShownHelpViewer();
        if (!viewer || !viewer->isEnabled()) return QString("disabled");
        QWindow* window = viewer->windowHandle();
        viewer->setFocus();
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QApplication::processEvents();
        return viewer->source().fileName();
    };
    win::TestDriver driver;
    QString followed[2];
    for (int form = 0; form < 2; ++form) {
        // A handler serves one modal run, so each round sets its own. Round 0 leaves the dialog as
        // the program runs it, round 1 gives it Qt's modality.
        driver.OnNextModal([&](win::Window& dialog) {
            if (form == 1) {
                // Qt's modality, as a dialog over another dialog runs.
                QWidget* w = dialog.Widget();
                // Qt applies a changed modality when a window is shown, so a visible dialog has to
                // be hidden and shown again.
                w->hide();
                w->setWindowModality(Qt::ApplicationModal);
                w->show();
            }
            QTest::keyClick(dialog.Widget(), Qt::Key_F1);
            QApplication::processEvents();
            followed[form] = followLink();
            // Ends the dialog; without it RunModal below would not return.
            win::TestDriver::Click(dialog, win::IDCANCEL);
        });
        int32_t value = 1;
        IntInputDialog dialog(frame.get(), "Frage", "Wert:", &value, 1, 10, 7692);
        dialog.RunModal();
        // The viewer is closed between the rounds, so the second one cannot pass with a page left
        // open by the first.
        if (QTextBrowser* viewer = ShownHelpViewer()) viewer->close();
        QApplication::processEvents();
    }
    EXPECT_EQ(followed[0], "weiter.html");
    EXPECT_EQ(followed[1], "weiter.html");
    SetHelpOpenerForTesting(nullptr);
    SetHelpFolderForTesting(QString());
}

TEST_F(FrameTest, HelpRequestsOfMenuItemsAndMessageBoxes) {
    HelpKeys help(frame.get());
    win::HELPINFO item;
    item.iContextType = win::HELPINFO_MENUITEM;
    item.iCtrlId = 7692;
    // A help request for a menu item brings its help id with it and needs no context set
    // beforehand.
    frame->Send(win::WM_HELP, 0, win::LPARAM(&item));
    // The help button of a message box shows the help of the dialog in force.
    SetHelpContext(7692);
    win::HELPINFO box;
    box.iContextType = win::HELPINFO_WINDOW;
    box.iCtrlId = win::IDHELP;
    frame->Send(win::WM_HELP, 0, win::LPARAM(&box));
    SetHelpContext(0);
    frame->Send(win::WM_HELP, 0, win::LPARAM(&box));
    // One page for the menu item and one for the box; the last request, with the context back at
    // 0, opens none.
    EXPECT_EQ(help.pages.size(), 2);
}

TEST_F(FrameTest, OpeningAMainMenuTellsTheClient) {
    QMenu* menu = WindowMenu();
    ASSERT_NE(menu, nullptr);
    recorder->commands.clear();
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(std::count_if(recorder->commands.begin(), recorder->commands.end(),
                            [](const auto& c) { return (c.first & 0xFFFF) == CM_INITMENU; }),
              1);
}

// Every window opened or closed builds the menu bar anew: the pop-ups and
// entries of the bar before go with it instead of staying the bar's children.
TEST_F(FrameTest, ABuiltAgainMenuBarKeepsNoOldPopupsOrEntries) {
    QMenuBar* bar = frame->MainWindow()->menuBar();
    // The events run first so that removals put off until then are done before the count. The
    // search goes through all levels, so entries inside the pop-ups are counted too.
    const auto objects = [&] {
        QApplication::processEvents();
        return bar->findChildren<QObject*>().size();
    };
    frame->SetMenuAndLayers(frame->CurrentMenu(), {{4711, "Ebene 1"}});
    // The starting count is taken after a build with one layer entry, so that it is compared with
    // a bar of the same make-up.
    const qsizetype once = objects();
    ASSERT_GT(bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 0);
    for (int k = 0; k < 5; ++k) {
        frame->SetMenu(frame->CurrentMenu());
        // The layer id switches between 4711 and 4712, so each build differs from the one before;
        // the last, with k at 4, has 4711 again as at the start.
        frame->SetMenuAndLayers(frame->CurrentMenu(), {{4711 + k % 2, "Ebene 1"}});
    }
    EXPECT_EQ(objects(), once);
    EXPECT_EQ(bar->actions().size(), frame->MainWindow()->menuBar()->actions().size());
}
