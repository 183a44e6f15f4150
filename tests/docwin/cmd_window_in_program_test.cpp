// The command window as the program installs it: opened from the main menu,
// typed into with keys, command files run from the "Datei" menu, user tool
// buttons, and the window's text kept in projects.
#include "support/docwin/cmd_frame_fixture.h"
#include "docwin/cmd_frame.h"
#include "docwin/cmd_text_view.h"
#include "platform/qt/dialog_template.h"
#include "shell/app/velquo_app.h"
#include "uikit/dialogs/hdialog.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"

#include "support/shell/shell_fixture.h"
#include "cmdlang/cmd_symbols.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/client/user_tools.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/frame/tool_bars.h"
#include "shell/shell_messages.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <fstream>
#include <string>

namespace {

class CmdWindowInProgramTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ClearCommandVariables(3);
        RegisterCommandWindow();
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting(nullptr);
        SetProjectWindowMaker(kCmdProjectKind, nullptr);
        SetClientCommand(CM_CMD_RUNFILE, CM_CMD_RUNFILE, nullptr);
        SetClientCommand(CM_COMMANDLINE, CM_COMMANDLINE, nullptr);
        SetClientCommandCheck(CM_COMMANDLINE, nullptr);
        SetClientCommand(kUserToolBase, kUserToolBase + kUserButtonCount - 1, nullptr);
        SetToolRunner(nullptr);
        FileLinkHandlers().commandText = nullptr;
        ResetCommandVariables();
        ShellTest::TearDown();
    }

    // Opens a popup of the main menu as the menu bar does and chooses an entry;
    // false when the entry is missing or disabled.
    bool ChooseFromMenu(const QString& title, int id) {
        for (QAction* top : frame->MainWindow()->menuBar()->actions()) {
            if (top->text() != title || !top->menu()) continue;
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == id) {
                    if (!a->isEnabled()) return false;
                    a->trigger();
                    QApplication::processEvents();
                    return true;
                }
        }
        return false;
    }
    CmdFrame* OpenFromMenu() {
        if (!ChooseFromMenu(QStringLiteral("&Fenster"), CM_COMMANDLINE)) return nullptr;
        return FindCommandWindow(client);
    }

    static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendKey(target, key, modifiers);
    }
    static void Type(QWidget* target, const std::string& text) {
        TypeInto(target, text);
        win::TestDriver::ReleaseModifiers();
    }
    std::string Write(const char* name, const std::string& content) {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // "Datei > Befehlsdatei ausführen..." with `script` chosen in its file
    // dialog; the command window that ran it, or null. `asked` counts the
    // dialogs shown.
    CmdFrame* RunFromFileMenu(const std::string& script, int* asked = nullptr) {
        win::SetFileDialogHookForTesting([=](const win::FileDialogRequest&) {
            if (asked) ++*asked;
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {script};
            return std::optional<win::FileDialogResult>(result);
        });
        if (!ChooseFromMenu(QStringLiteral("&Datei"), CM_CMD_RUNFILE)) return nullptr;
        return FindCommandWindow(client);
    }
    static size_t Count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }

    QTemporaryDir dir;
    win::TestDriver driver;
};

TEST_F(CmdWindowInProgramTest, TheMenuOpensTheWindowAndTypedLinesRun) {
    EXPECT_EQ(FindCommandWindow(client), nullptr);
    CmdFrame* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Edit(), nullptr);
    EXPECT_EQ(window->Text(), ">");

    QWidget* edit = window->Edit();
    Type(edit, "?1+1");
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(window->Text(), ">?1+1\r\n2\r\n>");

    // A loop typed over several lines, selected with Shift and the arrow keys
    // as a person does, runs as one block.
    Type(edit, "VAR I\nI=0\nWHILE(I<3) {\n?I*10\nI=I+1\n}");
    for (int k = 0; k < 5; ++k)
        Key(edit, Qt::Key_Up, Qt::ShiftModifier);
    Key(edit, Qt::Key_Home, Qt::ShiftModifier);
    win::TestDriver::ReleaseModifiers();
    Key(edit, Qt::Key_Return);
    const std::string text = window->Text();
    EXPECT_NE(text.find("}\r\n01020\r\n>"), std::string::npos) << text;

    // The same command again finds the window rather than making a second one.
    EXPECT_EQ(OpenFromMenu(), window);
    int windows = 0;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (dynamic_cast<CmdFrame*>(w)) ++windows;
    EXPECT_EQ(windows, 1);
}

// A line that prints a plot's handle leaves the window ready for the next line:
// typed where the keyboard focus is, as a person types, every line runs.
TEST_F(CmdWindowInProgramTest, ALinePrintingAPlotHandleKeepsTheNextLine) {
    ASSERT_NE(NewPlotFrame(client, nullptr, nullptr, nullptr, nullptr), nullptr);
    CmdFrame* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    window->Edit()->setFocus();
    QApplication::processEvents();
    auto typeLine = [&](const std::string& line) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = window->Edit();
        Type(target, line);
        Key(target, Qt::Key_Return);
        QApplication::processEvents();
    };
    typeLine("HANDLE P");
    typeLine("P=PLOT(1)");
    typeLine("?P");
    typeLine("?123");
    typeLine("?456");
    const std::string text = window->Text();
    EXPECT_NE(text.find("Plot 1 (\""), std::string::npos) << text;
    // No box stood in the way of the next line.
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_NE(text.find("?123\r\n123\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("?456\r\n456\r\n"), std::string::npos) << text;
}

// A declaration of a name the language has built in (a constant such as Q or
// E, a function, a keyword) is refused with a syntax error that says the name
// is taken, typed or in a command file, and the name keeps its meaning.
TEST_F(CmdWindowInProgramTest, DeclaringABuiltInNameIsRefused) {
    const std::string refused = "<<--  Der Bezeichner wird schon verwendet";
    CmdFrame* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    QWidget* edit = window->Edit();
    for (const char* line : {"VAR Q", "VAR E", "HANDLE SIN", "VAR WHILE"}) {
        SCOPED_TRACE(line);
        const size_t before = window->Text().size();
        Type(edit, line);
        Key(edit, Qt::Key_Return);
        const std::string said = window->Text().substr(before);
        EXPECT_NE(said.find(std::string("Syntaxfehler:  ") + line), std::string::npos) << said;
        EXPECT_NE(said.find(refused), std::string::npos) << said;
    }
    Type(edit, "?Q*1E19");
    Key(edit, Qt::Key_Return);
    EXPECT_NE(window->Text().find("?Q*1E19\r\n1.602"), std::string::npos) << window->Text();

    CmdFrame* ran = RunFromFileMenu(Write("reserviert.dcm", "VAR A, Q\r\n?E\r\n"));
    ASSERT_EQ(ran, window);
    const std::string text = window->Text();
    EXPECT_NE(text.find("Syntaxfehler:  VAR A, Q"), std::string::npos) << text;
    EXPECT_EQ(Count(text, refused), 5u) << text;
}

TEST_F(CmdWindowInProgramTest, TheFileMenuRunsACommandFileItAsksFor) {
    const std::string script = Write("lauf.dcm", "VAR FAKTOR\r\nFAKTOR=6\r\n?FAKTOR*7\r\n");
    int asked = 0;
    CmdFrame* window = RunFromFileMenu(script, &asked);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(window->Text().find("42"), std::string::npos) << window->Text();
}

// A dialog that a command file's statement brings up (the binary format of
// OPENBIN) waits for the person: the command window paints under it, its
// output so far shown, and holds its painting back again for the statements
// after it.
TEST_F(CmdWindowInProgramTest, TheWindowPaintsWhileADialogOfTheRunStands) {
    const std::string raw = Write("roh.bin", std::string(16, '\0'));
    const std::string script =
        Write("binaer.dcm", "?\"vorher\"\r\nDS(1).OPENBIN(\"" + raw + "\")\r\n?\"nachher\"\r\n");
    bool painting = false;
    std::string shown;
    driver.OnNextModal([&](win::Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), "Auswahl von Binärdaten:");
        CmdFrame* window = FindCommandWindow(client);
        painting = window && window->Edit() && window->Edit()->updatesEnabled();
        if (window) shown = window->Text();
        win::TestDriver::Click(dialog, win::IDCANCEL);
    });
    CmdFrame* window = RunFromFileMenu(script);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(painting) << "the command window holds back its painting under the dialog";
    EXPECT_NE(shown.find("vorher"), std::string::npos) << shown;
    EXPECT_NE(window->Text().find("nachher"), std::string::npos) << window->Text();
    EXPECT_TRUE(window->Edit()->updatesEnabled());
}

// A command file run with its statements echoed: a printed array stands on
// the line below its statement, as a printed number or text does, and the
// next statement starts a line of its own.
TEST_F(CmdWindowInProgramTest, AnEchoedCommandFilePrintsArraysBelowTheirStatements) {
    const std::string script = Write(
        "felder.dcm", "VAR FELD\r\nASSIGN(FELD, 1, 2, 3)\r\n?FELD\r\n?7\r\nFELD = 5\r\n?FELD\r\n");
    CmdFrame* window = RunFromFileMenu(script);
    ASSERT_NE(window, nullptr);
    const std::string text = window->Text();
    EXPECT_NE(text.find("\r\n?FELD\r\n1  2  3  \r\n?7\r\n7\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nFELD = 5\r\n?FELD\r\n5  5  5  \r\n"), std::string::npos) << text;
}

// A command file as an editor writes it, in UTF-8 with or without its
// byte-order mark, or in the program's own Windows-1252: the first statement
// runs and the umlauts and the micro sign print as written.
TEST_F(CmdWindowInProgramTest, CommandFilesInUtf8RunAndPrintTheirUmlauts) {
    struct Case {
        const char* name;
        std::string content;
    };
    const std::string body = "VAR WERT\r\nWERT = 4\r\n?WERT*2\r\n?\"Gr\xC3\xB6\xC3\x9F"
                             "e: 5 \xC2\xB5m\"\r\n?LEN(\"\xC3\xA4\")\r\n";
    const Case cases[] = {
        {"mit_marke.dcm", "\xEF\xBB\xBF" + body},
        {"ohne_marke.dcm", body},
        {"ansi.dcm", "VAR WERT\r\nWERT = 4\r\n?WERT*2\r\n?\"Gr\xF6\xDF"
                     "e: 5 \xB5m\"\r\n?LEN(\"\xE4\")\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdFrame* window = RunFromFileMenu(Write(c.name, c.content));
        ASSERT_NE(window, nullptr);
        const std::string text = window->Text();
        EXPECT_NE(text.find("VAR WERT\r\nWERT = 4\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("?WERT*2\r\n8\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\nGr\xF6\xDF"
                            "e: 5 \xB5m\r\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\")\r\n1\r\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Syntaxfehler"), std::string::npos) << text;
        window->ClearWindow();
    }
}

TEST_F(CmdWindowInProgramTest, AnotherWindowsCommandFileRunsInTheCommandWindow) {
    const std::string script = Write("lupe.dcm", "VAR BREITE\r\nBREITE=8\r\n?BREITE*4\r\n");
    ASSERT_EQ(FindCommandWindow(client), nullptr);
    // As an image window's script menu asks the client, with a name that lives on.
    static std::string name;
    name = script;
    client->Post(shell::WM_RUNCOMMANDTEXT, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
    QApplication::processEvents();
    CmdFrame* window = FindCommandWindow(client);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->Text().find("32"), std::string::npos) << window->Text();
    // Without a name the user chooses the file; the same window runs it.
    const std::string other = Write("zweit.dcm", "?5*9\r\n");
    int asked = 0;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        ++asked;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {other};
        return std::optional<win::FileDialogResult>(result);
    });
    EXPECT_EQ(client->Send(shell::WM_RUNCOMMANDTEXT, 0, 0), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FindCommandWindow(client), window);
    EXPECT_NE(window->Text().find("45"), std::string::npos) << window->Text();
}

TEST_F(CmdWindowInProgramTest, AUserButtonRunsItsStatementsOrItsFile) {
    ASSERT_TRUE(client->Tools().Define(0, "Rechnen", {}, "?2*21", kToolStatements));
    client->Send(win::WM_COMMAND, kUserToolBase, 0);
    CmdFrame* window = FindCommandWindow(client);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Count(window->Text(), "42"), 1u) << window->Text();

    // A file that is not there is asked for; the chosen one becomes the button's
    // text.
    const std::string script = Write("knopf.dcm", "?5+5\r\n");
    ASSERT_TRUE(client->Tools().Define(1, "Datei", {}, "fehlt.dcm", 0));
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {script};
        return std::optional<win::FileDialogResult>(result);
    });
    client->Send(win::WM_COMMAND, kUserToolBase + 1, 0);
    EXPECT_NE(window->Text().find("10"), std::string::npos) << window->Text();
    ASSERT_NE(client->Tools().Find(kUserToolBase + 1), nullptr);
    EXPECT_EQ(client->Tools().Find(kUserToolBase + 1)->command, script);
}

TEST_F(CmdWindowInProgramTest, AUserButtonOnTheGeneralBarRunsWhenClicked) {
    // The command language defines the button; the bar follows.
    CmdFrame* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    Type(window->Edit(), "TOOLBUTTON(3, \"Rechnen\", \"?6*7\", 2)");
    Key(window->Edit(), Qt::Key_Return);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_NE(client->Tools().Find(kUserToolBase + 2), nullptr) << window->Text();
    EXPECT_EQ(Count(window->Text(), "42"), 0u) << window->Text();
    ASSERT_NE(frame->Harbor(), nullptr);
    QToolBar* bar = frame->Harbor()->Bar(0);
    QAction* button = nullptr;
    for (QAction* a : bar->actions())
        if (a->data().toInt() == kUserToolBase + 2) button = a;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Rechnen"));
    // A frame wide enough for both bars side by side.
    frame->MainWindow()->resize(1600, 700);
    QApplication::processEvents();
    QWidget* widget = bar->widgetForAction(button);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());

    QTest::mouseClick(widget, Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(Count(window->Text(), "42"), 1u) << window->Text();
}

TEST_F(CmdWindowInProgramTest, AScriptRunsWhenItsWindowSendsAnEvent) {
    // A script for the events of window 4711, its command run as statements.
    const int32_t sources[] = {1, 0, 4711};
    ClientRequest define;
    define.Number = kCoUserTool;
    define.Value = -1;
    define.ArgA = kToolStatements;
    define.ArgB = reinterpret_cast<intptr_t>("?6*7");
    define.ArgC = reinterpret_cast<intptr_t>(sources);
    ASSERT_EQ(client->Send(shell::WM_CLIENTREQUEST, kCrObject, win::LPARAM(&define)),
              shell::kRequestDone);
    EXPECT_EQ(define.Value, 127);

    const double block[] = {5, 4711, 0x10, 0, 1, 2.5};
    client->Send(shell::WM_CLIENTREQUEST, kCrToolEvent, win::LPARAM(block));
    EXPECT_EQ(FindCommandWindow(client), nullptr) << "the run waits for the event loop";
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    CmdFrame* window = FindCommandWindow(client);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Count(window->Text(), "42"), 1u) << window->Text();
    // The window came up without taking over: minimized.
    EXPECT_TRUE(window->Widget()->isMinimized());
    EXPECT_EQ(client->ToolQueueForTesting().Count(), 0u);
}

TEST_F(CmdWindowInProgramTest, TheWindowTextComesBackWithTheProject) {
    CmdFrame* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    Type(window->Edit(), "?3+4");
    Key(window->Edit(), Qt::Key_Return);
    const std::string saved = window->Text();
    ASSERT_EQ(saved, ">?3+4\r\n7\r\n>");
    const std::string file = dir.path().toStdString() + "/mit_befehlen.vpj";
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0));

    // A new, empty project closes the window; opening the saved one brings it back.
    ASSERT_TRUE(client->Projects().OpenProject("", false));
    QApplication::processEvents();
    win::App::Instance().DeleteCondemned();
    ASSERT_EQ(FindCommandWindow(client), nullptr);
    ASSERT_TRUE(client->Projects().OpenProject(file.c_str(), false));
    CmdFrame* back = FindCommandWindow(client);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Text(), saved);
}

// The tool bars asked for and the windows announced as active, as the frame
// and the client receive them.
struct Activations {
    std::vector<std::pair<win::WPARAM, win::LPARAM>> toolBars;
    std::vector<win::WPARAM> active;
};

class RecordingFrame : public DecMDIFrame {
public:
    RecordingFrame(Activations& log, int argc, const char* const* argv)
        : DecMDIFrame("Velquo", "VelquoApp", argc, argv), log_(log) {}
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM w, win::LPARAM l) override {
        if (msg == shell::WM_SWITCHTOOLBAR) log_.toolBars.emplace_back(w, l);
        return DecMDIFrame::WindowProc(msg, w, l);
    }

private:
    Activations& log_;
};

class RecordingClient : public Velquo {
public:
    RecordingClient(win::Window* frame, Activations& log) : Velquo(frame), log_(log) {}
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM w, win::LPARAM l) override {
        if (msg == shell::WM_WINDOWACTIVE && l != 0) log_.active.push_back(w);
        return Velquo::WindowProc(msg, w, l);
    }

private:
    Activations& log_;
};

class CmdWindowLayersTest : public CmdWindowInProgramTest {
protected:
    std::unique_ptr<DecMDIFrame> MakeFrame() override {
        return std::make_unique<RecordingFrame>(log, int(arguments.size()), arguments.data());
    }
    Velquo* MakeClient(win::Window* parent) override { return new RecordingClient(parent, log); }

    // Ctrl+B pressed wherever the focus is, as a person presses it.
    void CtrlB() {
        win::TestDriver::PressKey(*frame, Qt::Key_B, Qt::ControlModifier);
        QApplication::processEvents();
    }
    // The tick of "Befehlszeile" in the "Fenster" menu as the menu shows it.
    bool CommandLineTicked() {
        for (QAction* top : frame->MainWindow()->menuBar()->actions()) {
            if (top->text() != QStringLiteral("&Fenster") || !top->menu()) continue;
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == CM_COMMANDLINE) return a->isChecked();
        }
        return false;
    }
    // A data view on the layers of the mask, made the active window.
    DMDIChild* OtherWindow(uint32_t layers) {
        DMDIChild* other = NewWindow(client->Windows().Counter(kCntDataView), "Daten");
        other->SetLayerWord(layers);
        client->Windows().ActivateWindow(other);
        QApplication::processEvents();
        return other;
    }

    Activations log;
};

TEST_F(CmdWindowLayersTest, CtrlBSwitchesBetweenTheCommandWindowAndTheWindowBefore) {
    client->Layers().SwitchLayer(2);
    DMDIChild* other = OtherWindow(2);
    EXPECT_FALSE(CommandLineTicked());

    // Opened on the current layer and active.
    CtrlB();
    CmdFrame* window = FindCommandWindow(client);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->LayerMask(), 2u);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), window);
    EXPECT_EQ(window->Text(), ">");
    EXPECT_TRUE(CommandLineTicked());

    // With the focus in it, the key takes it off the layer; the window before
    // is active again.
    CtrlB();
    EXPECT_EQ(FindCommandWindow(client), window);
    EXPECT_EQ(window->LayerMask(), 0u);
    EXPECT_FALSE(window->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), other);
    EXPECT_TRUE(CommandLineTicked());

    // From the other window the key brings it back onto the layer, text kept.
    CtrlB();
    EXPECT_EQ(window->LayerMask(), 2u);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), window);
    EXPECT_EQ(window->Text(), ">");
}

TEST_F(CmdWindowLayersTest, OnLayerZeroTheKeyKeepsTheCommandWindow) {
    OtherWindow(0);
    CtrlB();
    CmdFrame* window = FindCommandWindow(client);
    ASSERT_NE(window, nullptr);
    CtrlB();
    // Layer 0 shows every window: nothing to take it off.
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), window);
    EXPECT_EQ(window->LayerMask(), 0u);
}

TEST_F(CmdWindowLayersTest, OpenersFindTheWindowOnAnotherLayerAndAddItToTheCurrentOne) {
    client->Layers().SwitchLayer(1);
    CmdFrame* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->LayerMask(), 1u);
    client->Layers().SwitchLayer(3);
    QApplication::processEvents();
    ASSERT_FALSE(window->IsWindowVisible());

    // A command file run from the "Datei" menu runs in the window found, which
    // is now on both layers.
    const std::string script = Write("ebene.dcm", "?6*7\r\n");
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {script};
        return std::optional<win::FileDialogResult>(result);
    });
    ASSERT_TRUE(ChooseFromMenu(QStringLiteral("&Datei"), CM_CMD_RUNFILE));
    EXPECT_EQ(FindCommandWindow(client), window);
    EXPECT_EQ(window->LayerMask(), 1u | 4u);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_NE(window->Text().find("42"), std::string::npos) << window->Text();
    client->Layers().SwitchLayer(1);
    EXPECT_TRUE(window->IsWindowVisible());
}

TEST_F(CmdWindowLayersTest, TheActiveCommandWindowAsksForTheGeneralToolBar) {
    DMDIChild* other = OtherWindow(0);
    CmdFrame* window = OpenFromMenu();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    ASSERT_FALSE(log.toolBars.empty());
    EXPECT_EQ(log.toolBars.back(), (std::pair<win::WPARAM, win::LPARAM>(100, 0)));
    EXPECT_EQ(log.active.back(), win::WPARAM(CmdFrame::kWindowId));

    client->Windows().ActivateWindow(other);
    QApplication::processEvents();
    EXPECT_EQ(log.toolBars.back().first, win::WPARAM(other->WindowId()));
    EXPECT_EQ(log.active.back(), win::WPARAM(other->WindowId()));
    client->Windows().ActivateWindow(window);
    QApplication::processEvents();
    EXPECT_EQ(log.toolBars.back(), (std::pair<win::WPARAM, win::LPARAM>(100, 0)));
    EXPECT_EQ(log.active.back(), win::WPARAM(CmdFrame::kWindowId));

    // A calling window that brings its own tool bar shows it at once.
    CommandLineCaller caller;
    caller.window = other;
    caller.toolBarId = 5302;
    ASSERT_EQ(CommandLineText(client, "Messung", caller), window);
    QApplication::processEvents();
    EXPECT_EQ(log.toolBars.back(), (std::pair<win::WPARAM, win::LPARAM>(5302, 0)));
    EXPECT_EQ(window->GetWindowText(), "Messung");
    EXPECT_EQ(window->ToolBarId(), 5302);
}

// The help keys of the program over its windows: a window that answers a
// help key itself is the only one that answers it.
class HelpKeysTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        VelquoApp::InstallHelpKeys(frame.get());
        SetHelpOpenerForTesting([this](const QString& page) {
            pages.push_back(QFileInfo(page).fileName());
            return true;
        });
    }
    void TearDown() override {
        SetHelpOpenerForTesting(nullptr);
        VelquoApp::InstallHelpKeys(nullptr);
        ShellTest::TearDown();
    }
    QStringList pages;
};

constexpr int kHelpTemplate = 9301;
constexpr int kHelpEdit = 101;
void RegisterHelpTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    win::DialogTemplate t;
    t.id = kHelpTemplate;
    t.caption = "Mit Hilfe";
    t.cx = 120;
    t.cy = 60;
    t.controls = {
        {kHelpEdit, win::ControlKind::Edit, "", 5, 5, 100, 12, win::WS_TABSTOP, {}},
        {win::IDOK, win::ControlKind::Button, "OK", 5, 30, 40, 14, win::BS_DEFPUSHBUTTON, {}}};
    win::RegisterDialogTemplate(t);
}
} // namespace

// Where a window answers a help key itself, its answer is the only one: the
// command window's Ctrl+F1 opens the page of the word at the caret once, and a
// dialog's F1 its own page without the contents over it.
TEST_F(HelpKeysTest, HelpKeysThatAWindowAnswersItselfAreAnsweredOnce) {
    QTemporaryDir folder;
    for (const char* name : {"index.html", "kw-sqrt.html", "7684.html", "6100.html"}) {
        QFile f(folder.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SetHelpFolderForTesting(folder.path());
    CmdFrame* command = EnsureCommandWindow(client);
    ASSERT_NE(command, nullptr);
    client->Windows().ActivateWindow(command);
    QWidget* edit = command->Edit();
    for (const QChar c : QStringLiteral("?SQRT")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
    QTest::keyClick(edit, Qt::Key_F1, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(pages, QStringList{"kw-sqrt.html"});
    // On the prompt's question mark: the window's own page.
    pages.clear();
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_F1, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(pages, QStringList{"7684.html"});

    RegisterHelpTemplate();
    HDialog dialog(frame.get(), HDialogDef{6100, kHelpTemplate, nullptr, nullptr});
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(win::SW_SHOW);
    win::TestDriver::Focus(dialog, kHelpEdit);
    pages.clear();
    QTest::keyClick(dialog.Widget()->focusWidget(), Qt::Key_F1);
    QApplication::processEvents();
    EXPECT_EQ(pages, QStringList{"6100.html"});
    dialog.Destroy(0);
    SetHelpFolderForTesting(QString());
}
