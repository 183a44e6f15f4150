// The command window's keys, context menu, messages and settings as a person
// and the other windows use them.
#include "support/docwin/cmd_frame_fixture.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/help.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/app/app_services.h"
#include "shell/client/client_request.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/settings/profile_key.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// Base of the command window tests. It keeps temporary scripts, the file dialog hook and the
// recent lists from reaching the next test: what a test leaves behind is removed in TearDown.
class CmdCommandsTest : public CmdFrameTest {
protected:
    std::string TempScript(const std::string& content) {
        char name[] = "/tmp/velquo_cmdkeys_XXXXXX.dcm";
        // The 4 is the length of ".dcm". mkstemps replaces the six X in front of that ending,
        // writes the final name into the array and returns the open file.
        const int fd = mkstemps(name, 4);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
        close(fd);
        // Remembered for TearDown, which deletes the file.
        files.push_back(name);
        return name;
    }
    // The recent lists live in the settings and start empty in every test.
    void SetUp() override {
        CmdFrameTest::SetUp();
        ClearRecentLists();
    }
    void ClearRecentLists() {
        // TearDown also comes here after a SetUp that did not produce a window.
        if (!window) return;
        // Clean removes the entries for which the function returns true, here all of them.
        window->RecentFiles().Clean([](const std::string&) { return true; });
        window->RecentFolders().Clean([](const std::string&) { return true; });
    }
    void TearDown() override {
        // The hook goes first because it may refer to variables of a test that has ended. The
        // lists are cleared before the base class tears down, as that needs the window.
        win::SetFileDialogHookForTesting(nullptr);
        ClearRecentLists();
        for (const std::string& f : files)
            unlink(f.c_str());
        CmdFrameTest::TearDown();
    }
    // Ctrl+A with the file dialog answering `script`; the dialog's title.
    std::string RunChosenWithCtrlA(const std::string& script) {
        std::string title;
        // The hook answers in place of the real dialog, accepting the given script. It holds title
        // and script by reference, so it is taken out again before this function returns.
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
            title = request.title;
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {script};
            return std::optional<win::FileDialogResult>(result);
        });
        Key(Qt::Key_A, Qt::ControlModifier);
        // Lets go of Ctrl, which would otherwise count for the keys that follow.
        win::TestDriver::ReleaseModifiers();
        win::SetFileDialogHookForTesting(nullptr);
        return title;
    }
    std::vector<std::string> files;
};

TEST_F(CmdCommandsTest, CtrlAAsksForACommandFileAndRunsIt) {
    const std::string script = TempScript("?20+3\r\n");
    const std::string title = RunChosenWithCtrlA(script);
    EXPECT_EQ(title, "Befehldatei ausführen (*.dcm)");
    // The window shows the echoed statement and its result on the next line.
    EXPECT_NE(Text().find("?20+3\r\n23\r\n"), std::string::npos) << Text();
    // The chosen path stays in the dialog's name buffer.
    EXPECT_EQ(window->CommandFiles().NameBuffer(), script);
}

// A command file chosen with Ctrl+A runs with echo on: its number loop shows
// every statement of every pass in the window (as a loop run statement by
// statement does) and leaves the values such a run leaves.
TEST_F(CmdCommandsTest, EchoedCommandFileLoopShowsEveryPass) {
    const std::string script = TempScript("@VAR I, S\r\n@I=0\r\n@S=0\r\nWHILE(I < 600) {\r\n"
                                          "    S = S + I; I = I + 1\r\n}\r\n?S\r\n");
    RunChosenWithCtrlA(script);
    const std::string text = Text();
    // The echo is not a copy of the script: the blank between the condition and its brace is gone.
    const std::string pass = "WHILE(I < 600){\r\n    S = S + I; I = I + 1\r\n}\r\n";
    size_t passes = 0;
    // The search goes on one character behind the last hit. The expected text cannot overlap
    // itself, so each pass counts once.
    for (size_t at = text.find(pass); at != std::string::npos; at = text.find(pass, at + 1))
        ++passes;
    EXPECT_EQ(passes, 600u);
    // The condition that fails shows its brace, the body it skips nothing.
    EXPECT_NE(text.find(pass + "WHILE(I < 600){\r\n?S\r\n179700\r\n"), std::string::npos)
        << text.substr(text.size() - 200);
}

TEST_F(CmdCommandsTest, ContextMenuOffersTheWindowCommands) {
    win::TestDriver driver;
    window->AppendOutput("alt\n");
    // The choice has to be queued before the event is sent, because the menu opens and is answered
    // while sendEvent runs.
    driver.ChooseNextMenuItem(CM_CMD_CLEAR);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(window->Edit()->viewport(), &event);
    ASSERT_EQ(driver.Menus().size(), 1u);
    std::vector<std::string> texts;
    // Entries without a command id are left out, so the ten texts below are commands.
    for (const win::MenuItem& item : driver.Menus()[0].items)
        if (item.id != 0) texts.push_back(item.text);
    EXPECT_EQ(texts.front(), "&Datei ausführen...\tStrg+A");
    EXPECT_EQ(texts.back(), "&Schriftart wählen\t(Strg+ +/-)");
    EXPECT_EQ(texts.size(), 10u);
    // The chosen command removed the earlier output and left a fresh prompt.
    EXPECT_EQ(Text(), ">");
}

TEST_F(CmdCommandsTest, CtrlPlusAndMinusChangeTheFontSize) {
    // QFontInfo tells the size of the font really in use; the pixel size of a QFont is -1 when it
    // was set in points.
    const int before = QFontInfo(window->Edit()->font()).pixelSize();
    Key(Qt::Key_Plus, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    const int larger = QFontInfo(window->Edit()->font()).pixelSize();
    // Just the direction is compared, so the test does not depend on the size of a step.
    EXPECT_GT(larger, before);
    Key(Qt::Key_Minus, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    EXPECT_LT(QFontInfo(window->Edit()->font()).pixelSize(), larger);
}

TEST_F(CmdCommandsTest, MessagesPrintAndRunFiles) {
    // The text travels as a pointer in the last argument and is added right behind the prompt,
    // without a line break.
    EXPECT_EQ(window->Send(WM_CMDPRINT, 0, reinterpret_cast<win::LPARAM>("abc")), 0);
    EXPECT_EQ(Text(), ">abc");
    const std::string script = TempScript("?5+5\r\n");
    // A run to the end of its file.
    EXPECT_EQ(window->Send(WM_CMDRUNFILE, 17, reinterpret_cast<win::LPARAM>(script.c_str())),
              kRunEnded);
    EXPECT_NE(Text().find("10"), std::string::npos) << Text();
    // The same file with 3 in place of 17 gives 0, not the result of a completed run.
    EXPECT_EQ(window->Send(WM_CMDRUNFILE, 3, reinterpret_cast<win::LPARAM>(script.c_str())), 0);
    std::vector<std::string> boxes;
    // Collects the texts and answers OK, so that no box waits for a person. It refers to the local
    // list and is therefore removed right after the call.
    win::SetMessageBoxHook([&](const win::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return win::IDOK;
    });
    // A file that cannot be opened shows one box and gives the negative result -201.
    EXPECT_EQ(window->Send(WM_CMDRUNFILE, 17, reinterpret_cast<win::LPARAM>("/tmp/no/such.dcm")),
              -201);
    win::SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Kann Befehlsdatei nicht öffnen!"), std::string::npos);
}

TEST_F(CmdCommandsTest, FolderOfTheLastCommandFileIsStoredOnRequest) {
    const std::string script = TempScript("?1\r\n");
    window->RunFile(script.c_str(), true, true);
    // Asks the window to store its settings; the value is read from the profile after this.
    window->Send(WM_SAVESETTINGS);
    const ProfileKey key(SettingsRoot(), "Cmd", true);
    char folder[300] = {};
    ASSERT_TRUE(key.ReadString("RcntDir", folder, sizeof folder, ""));
    // The folder is stored without the file name and without a slash at the end.
    EXPECT_STREQ(folder, "/tmp");
}

} // namespace

namespace {

TEST_F(CmdCommandsTest, OpenersRunFilesAndTextsInTheOneWindow) {
    const std::string script = TempScript("?8*8\r\n");
    // The call returns the fixture's window, so the file ran there and no second window was
    // opened.
    EXPECT_EQ(RunCommandFile(client, true, script.c_str()), window);
    EXPECT_NE(Text().find("64"), std::string::npos) << Text();
    // Takes the path of a script, while RunUserCommand below gets the statement itself.
    EXPECT_EQ(RunCommandText(client, script.c_str()), 1);
    EXPECT_TRUE(RunUserCommand(client, "?3*3", false, nullptr));
    EXPECT_NE(Text().find("9"), std::string::npos) << Text();
}

TEST_F(CmdCommandsTest, UserCommandPressedAgainWhileRunningIsIgnored) {
    // The second press comes while the first one's script waits.
    bool second = true;
    // The timer fires after 20 ms, while PAUSE(100) keeps the first command running and events are
    // still handled. As second starts as true, a false at the end also proves that the nested call
    // took place.
    QTimer::singleShot(20, [&] { second = RunUserCommand(client, "?1", false, nullptr); });
    EXPECT_TRUE(RunUserCommand(client, "PAUSE(100)", false, nullptr));
    EXPECT_FALSE(second);
}

} // namespace

namespace {

// The command window's recent lists as its context menu offers them; the lists
// start empty.
class CmdRecentTest : public CmdCommandsTest {
protected:
    // Opens the context menu and picks the command; the items the menu showed.
    // A file dialog gets fileAnswer (empty: cancel) and its preset name goes
    // into dialogName; message boxes get boxAnswer and their texts go into asked.
    std::vector<win::MenuItem> ContextMenuChoosing(int id) {
        // Menu choice, box answer and file dialog hook are prepared before the event, since the
        // menu and what it starts run inside sendEvent.
        win::TestDriver driver;
        driver.ChooseNextMenuItem(id);
        // 0 means that the test expects no message box, so no answer is queued.
        if (boxAnswer) driver.AnswerNextBox(boxAnswer);
        AnswerFileDialog(fileAnswer);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(window->Edit()->viewport(), &event);
        for (const win::RecordedBox& box : driver.Boxes())
            asked += box.text;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The next line therefore still has to cope with an empty list.
        EXPECT_EQ(driver.Menus().size(), 1u);
        return driver.Menus().empty() ? std::vector<win::MenuItem>{} : driver.Menus()[0].items;
    }
    void AnswerFileDialog(const std::string& name) {
        // The name is captured by value because the hook stays in place after this function
        // returns; TearDown removes it.
        win::SetFileDialogHookForTesting([this, name](const win::FileDialogRequest& request) {
            dialogName = request.initialName;
            win::FileDialogResult result;
            // An empty name plays a person who cancels the dialog.
            result.accepted = !name.empty();
            result.names = {name};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    std::string fileAnswer;
    std::string dialogName;
    int boxAnswer = 0;
    std::string asked;
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

std::string FolderOf(const std::string& path) {
    // Leaves out the final slash. A path without a slash comes back whole, since substr then gets
    // npos as its length.
    return path.substr(0, path.find_last_of('/'));
}

TEST_F(CmdRecentTest, FileRunFromTheDialogIsOfferedAgainAndRunsFromTheMenu) {
    const std::string script = TempScript("?40+2\r\n");
    AnswerFileDialog(script);
    Key(Qt::Key_A, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    // The script says ?40+2, so a 42 in the window comes from a run and their number tells how
    // often the file ran.
    ASSERT_EQ(Count(Text(), "42"), 1u) << Text();
    ProfileKey key(SettingsRoot(), "Cmd", true);
    char stored[1100];
    // The entry is already in the profile although no test step has asked for the settings to be
    // saved.
    EXPECT_TRUE(key.ReadString("MRU0File", stored, sizeof stored, ""));
    EXPECT_EQ(std::string(stored), script);
    EXPECT_TRUE(key.ReadString("MRU0Dir", stored, sizeof stored, ""));
    EXPECT_EQ(std::string(stored), FolderOf(script));

    win::SetFileDialogHookForTesting(nullptr);
    const std::vector<win::MenuItem> items = ContextMenuChoosing(shell::CM_WINRECENT_FIRST);
    // Behind the run command: a separator, the file, the cleaning item, then
    // the folders' pop-up.
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[0].id, CM_CMD_RUNFILE);
    EXPECT_TRUE(items[1].IsSeparator());
    EXPECT_EQ(items[2].id, shell::CM_WINRECENT_FIRST);
    // Menu texts carry an access number in front of the path, starting with 1 for the latest
    // entry.
    EXPECT_EQ(items[2].text, "&1  " + script);
    EXPECT_EQ(items[3].text, "Bereinigen");
    ASSERT_TRUE(items[4].IsPopup());
    EXPECT_EQ(items[4].text, "Ver&zeichnisse");
    ASSERT_FALSE(items[4].items.empty());
    EXPECT_EQ(items[4].items[0].text, "&1  " + FolderOf(script));
    // The second 42 shows that picking the entry ran the file again.
    EXPECT_EQ(Count(Text(), "42"), 2u) << Text();
    // The same id from the main menu stands for the client's data files.
    window->Send(win::WM_COMMAND, win::WPARAM(shell::CM_WINRECENT_FIRST), 0);
    // Lets posted work finish, so that a run started late would show in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(Text(), "42"), 2u) << Text();
}

TEST_F(CmdRecentTest, QuietRunsAndNamedFilesStayOutOfTheList) {
    const std::string script = TempScript("?1\r\n");
    // With false as the last argument the run is not remembered, although the file is named.
    window->RunFile(script.c_str(), true, false);
    AnswerFileDialog(script);
    // Without a name the dialog supplies the file. Unlike a choice made with Ctrl+A, this run does
    // not enter the list either.
    window->RunFile(nullptr, true, true);
    std::string entry;
    EXPECT_FALSE(window->RecentFiles().GetEntry(0, entry)) << entry;
}

TEST_F(CmdRecentTest, VanishedFileIsRemovedWhenTheUserDoesNotSearch) {
    const std::string gone = "/tmp/velquo_cmd_vanished_script.dcm";
    const std::string script = TempScript("?7*6\r\n");
    window->RecentFiles().AddEntry(script.c_str());
    // Added last, so the missing file stands first in the list and is what the first menu id
    // picks.
    window->RecentFiles().AddEntry(gone.c_str());
    boxAnswer = win::IDNO;
    ContextMenuChoosing(shell::CM_WINRECENT_FIRST);
    EXPECT_NE(asked.find(gone), std::string::npos) << asked;
    EXPECT_NE(asked.find("konnte nicht gefunden werden"), std::string::npos) << asked;
    EXPECT_EQ(window->RecentFiles().IndexOf(gone.c_str()), -1);
    // The remaining entry moves up from place 1 to 0, but it is not run in place of the missing
    // one.
    EXPECT_EQ(window->RecentFiles().IndexOf(script.c_str()), 0);
    EXPECT_EQ(Count(Text(), "42"), 0u) << Text();
}

TEST_F(CmdRecentTest, RecentFolderOpensTheDialogThereAndRunsTheChoice) {
    const std::string script = TempScript("?6*7\r\n");
    // A known name from elsewhere, so that the check after the cancelled dialog can tell whether
    // it was kept.
    window->CommandFiles().SetName("/kept/before.dcm", 0);
    window->RecentFolders().AddEntry(FolderOf(script).c_str());
    ContextMenuChoosing(shell::CM_WINRECENT2_FIRST);
    // The dialog starts in the folder.
    if (dialogName.size() > 1 && dialogName.back() == '/') dialogName.pop_back();
    EXPECT_EQ(dialogName, FolderOf(script));
    // A cancel leaves the dialog's name as it was.
    EXPECT_EQ(window->CommandFiles().NameBuffer(), "/kept/before.dcm");
    fileAnswer = script;
    ContextMenuChoosing(shell::CM_WINRECENT2_FIRST);
    EXPECT_EQ(Count(Text(), "42"), 1u) << Text();
    // A file chosen by way of a recent folder enters the list of recent files as well.
    EXPECT_EQ(window->RecentFiles().IndexOf(script.c_str()), 0);
}

class RecordingLauncher : public win::HelpLauncher {
public:
    void ShowHelp(win::Window*, uint32_t command, uintptr_t data) override {
        commands.push_back(command);
        // The data is a pointer to text for a keyword request and a plain number otherwise. It is
        // copied into a string at once, so the record does not depend on how long the caller keeps
        // its text.
        texts.push_back(command == kHelpKeyword ? reinterpret_cast<const char*>(data)
                                                : std::to_string(data));
    }
    std::vector<uint32_t> commands;
    std::vector<std::string> texts;
};

TEST_F(CmdCommandsTest, HelpAsksForTheWordAtTheCaretWithoutThePrompt) {
    RecordingLauncher launcher;
    // The launcher is a local object, so it has to be taken out again at the end of the test.
    win::SetHelpLauncher(&launcher);
    // The line is never sent with Return, so the same ten characters serve every case. Three steps
    // left of the end is column 7, right behind sin in columns 4 to 6; seven steps is column 3,
    // the blank in front of it.
    Type("y = sin(x)");
    const struct {
        int left; // Left presses from the end of the line
        uint32_t command;
        const char* asked;
    } cases[] = {
        {3, kHelpKeyword, "sin"}, // right behind the name
        {6, kHelpKeyword, "sin"}, // on its first letter
        {9, kHelpKeyword, "y"},   // on the first character after the prompt
        {10, kHelpKeyword, "y"},  // in front of the prompt
        {7, 1, "7684"},           // on the blank: the window's topic
    };
    for (const auto& c : cases) {
        launcher.commands.clear();
        launcher.texts.clear();
        Key(Qt::Key_End);
        for (int i = 0; i < c.left; ++i)
            Key(Qt::Key_Left);
        win::TestDriver driver;
        driver.ChooseNextMenuItem(shell::CM_HELPACTIVE);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(window->Edit()->viewport(), &event);
        ASSERT_EQ(launcher.commands.size(), 1u) << c.left;
        EXPECT_EQ(launcher.commands[0], c.command) << c.left;
        EXPECT_EQ(launcher.texts[0], c.asked) << c.left;
    }
    // Ctrl+F1 as the menu item says.
    launcher.texts.clear();
    Key(Qt::Key_End);
    // Two steps left of the end is column 8, in front of the x between the brackets.
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    Key(Qt::Key_F1, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    ASSERT_EQ(launcher.texts.size(), 1u);
    EXPECT_EQ(launcher.texts[0], "x");
    win::SetHelpLauncher(nullptr);
}

void SetValues(Arry& a, const std::vector<double>& values) {
    a.Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
}

TEST_F(CmdCommandsTest, CallingWindowLendsItsArraysUntilItLetsGo) {
    int32_t counter = 300;
    DMDIChild* caller = NewWindow(&counter, "Optik");
    DMDIChild* stranger = NewWindow(&counter, "Fremd");
    d2DSet set;
    SetValues(set.X, {1, 2, 3});
    SetValues(set.Y, {10, 20, 30});
    // The record below keeps pointers to the set, this list, the names and the window, so they
    // have to live until the arrays are given back.
    d2DSet* sets[] = {&set};
    // One name for each of the two columns: MX stands for X and MY for Y, as the change to Y below
    // shows.
    const char* const names[] = {"MX", "MY"};
    const std::string script = TempScript("?5*5\r\n");
    CommandLineCaller record;
    record.window = caller;
    record.sets = sets;
    record.count = 1;
    record.columns = 2;
    record.names = names;
    record.fileName = script.c_str();
    // A document window asks through the client's request kind 9.
    RegisterCommandWindow();
    ClientRequest request;
    request.Text = "Messung - Optik";
    request.ArgA = reinterpret_cast<intptr_t>(&record);
    ASSERT_EQ(client->Send(shell::WM_CLIENTREQUEST, kCrCommandText,
                           reinterpret_cast<win::LPARAM>(&request)),
              shell::kRequestDone);
    // The result of the call comes back in the request itself, while the message's return value
    // just says that it was handled.
    EXPECT_EQ(request.Value, 1);
    EXPECT_EQ(FindCommandWindow(client), window);
    EXPECT_EQ(window->GetWindowText(), "Messung - Optik");
    EXPECT_NE(Text().find("25"), std::string::npos) << Text();
    EXPECT_EQ(window->Caller(), caller);

    Type("MY += MX");
    Key(Qt::Key_Return);
    // The command works on the caller's own array, not on a copy: the last value becomes 30 + 3 =
    // 33.
    EXPECT_EQ(set.Y.At1D<double>(2), 33) << Text();

    // Only the attached window takes its arrays back.
    CommandLineCaller other;
    other.window = stranger;
    // A null text asks the window to let go. This record names another window, so the attachment
    // stays.
    CommandLineText(client, nullptr, other);
    EXPECT_EQ(window->Caller(), caller);
    CommandLineText(client, nullptr, record);
    EXPECT_EQ(window->Caller(), nullptr);
    // Letting go also brings back the window's own title.
    EXPECT_EQ(window->GetWindowText(), "Befehlszeile");
    Type("MY += MX");
    Key(Qt::Key_Return);
    // Were the arrays still attached, the same command would have added 3 once more and made this
    // 36.
    EXPECT_EQ(set.Y.At1D<double>(2), 33) << Text();
}

} // namespace
