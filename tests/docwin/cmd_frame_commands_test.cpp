// The command window's keys, context menu, messages and settings as a person
// and the other windows use them.
#include "cmd_frame_fixture.h"

#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/app/app_services.h"
#include "uikit/settings/profile_key.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

class CmdCommandsTest : public CmdFrameTest {
protected:
    std::string TempScript(const std::string& content) {
        char name[] = "/tmp/velquo_cmdkeys_XXXXXX.dcm";
        const int fd = mkstemps(name, 4);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
        close(fd);
        files.push_back(name);
        return name;
    }
    void TearDown() override {
        win::SetFileDialogHook(nullptr);
        for (const std::string& f : files)
            unlink(f.c_str());
        CmdFrameTest::TearDown();
    }
    std::vector<std::string> files;
};

TEST_F(CmdCommandsTest, CtrlAAsksForACommandFileAndRunsIt) {
    const std::string script = TempScript("?20+3\r\n");
    std::string title;
    win::SetFileDialogHook([&](const win::FileDialogRequest& request) {
        title = request.title;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {script};
        return std::optional<win::FileDialogResult>(result);
    });
    Key(Qt::Key_A, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    EXPECT_EQ(title, "Befehldatei ausführen (*.dcm)");
    EXPECT_NE(Text().find("?20+323"), std::string::npos) << Text();
    EXPECT_EQ(window->CommandFiles().NameBuffer(), script);
}

TEST_F(CmdCommandsTest, ContextMenuOffersTheWindowCommands) {
    win::TestDriver driver;
    window->AppendOutput("alt\n");
    driver.ChooseNextMenuItem(CM_CMD_CLEAR);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(window->Edit()->viewport(), &event);
    ASSERT_EQ(driver.Menus().size(), 1u);
    std::vector<std::string> texts;
    for (const win::MenuItem& item : driver.Menus()[0].items)
        if (item.id != 0) texts.push_back(item.text);
    EXPECT_EQ(texts.front(), "&Datei ausführen...\tStrg+A");
    EXPECT_EQ(texts.back(), "&Schriftart wählen\t(Strg+ +/-)");
    EXPECT_EQ(texts.size(), 10u);
    EXPECT_EQ(Text(), ">");
}

TEST_F(CmdCommandsTest, CtrlPlusAndMinusChangeTheFontSize) {
    const int before = QFontInfo(window->Edit()->font()).pixelSize();
    Key(Qt::Key_Plus, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    const int larger = QFontInfo(window->Edit()->font()).pixelSize();
    EXPECT_GT(larger, before);
    Key(Qt::Key_Minus, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    EXPECT_LT(QFontInfo(window->Edit()->font()).pixelSize(), larger);
}

TEST_F(CmdCommandsTest, MessagesPrintAndRunFiles) {
    EXPECT_EQ(window->Send(WM_CMDPRINT, 0, reinterpret_cast<win::LPARAM>("abc")), 0);
    EXPECT_EQ(Text(), ">abc");
    const std::string script = TempScript("?5+5\r\n");
    // A run to the end of its file.
    EXPECT_EQ(window->Send(WM_CMDRUNFILE, 17, reinterpret_cast<win::LPARAM>(script.c_str())),
              kRunEnded);
    EXPECT_NE(Text().find("10"), std::string::npos) << Text();
    EXPECT_EQ(window->Send(WM_CMDRUNFILE, 3, reinterpret_cast<win::LPARAM>(script.c_str())), 0);
    std::vector<std::string> boxes;
    win::SetMessageBoxHook([&](const win::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return win::IDOK;
    });
    EXPECT_EQ(window->Send(WM_CMDRUNFILE, 17, reinterpret_cast<win::LPARAM>("/tmp/no/such.dcm")),
              -201);
    win::SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Kann Befehlsdatei nicht öffnen!"), std::string::npos);
}

TEST_F(CmdCommandsTest, FolderOfTheLastCommandFileIsStoredOnRequest) {
    const std::string script = TempScript("?1\r\n");
    window->RunFile(script.c_str(), true, true);
    window->Send(WM_CMDSAVESETTINGS);
    const ProfileKey key(SettingsRoot(), "Cmd", true);
    char folder[300] = {};
    ASSERT_TRUE(key.ReadString("RcntDir", folder, sizeof folder, ""));
    EXPECT_STREQ(folder, "/tmp");
}

} // namespace

namespace {

TEST_F(CmdCommandsTest, OpenersRunFilesAndTextsInTheOneWindow) {
    const std::string script = TempScript("?8*8\r\n");
    EXPECT_EQ(RunCommandFile(client, true, script.c_str()), window);
    EXPECT_NE(Text().find("64"), std::string::npos) << Text();
    EXPECT_EQ(RunCommandText(client, script.c_str()), 1);
    EXPECT_TRUE(RunUserCommand(client, "?3*3", false, nullptr));
    EXPECT_NE(Text().find("9"), std::string::npos) << Text();
}

TEST_F(CmdCommandsTest, UserCommandPressedAgainWhileRunningIsIgnored) {
    // The second press comes while the first one's script waits.
    bool second = true;
    QTimer::singleShot(20, [&] { second = RunUserCommand(client, "?1", false, nullptr); });
    EXPECT_TRUE(RunUserCommand(client, "PAUSE(100)", false, nullptr));
    EXPECT_FALSE(second);
}

} // namespace
