// Start-up files: the default project, the files of the command line by their
// link codes, and the start-up stages against the splash screen.
#include "support/shell/shell_fixture.h"

#include "datafiles/dropped_files.h"
#include "shell/client/client_projects.h"
#include "datafiles/xdf_container.h"
#include "platform/testing/test_driver.h"
#include "shell/app/app_services.h"
#include "shell/client/client_commands.h"
#include "shell/client/startup_files.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/settings/profile_key.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <fstream>

#include <cstdio>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

int g_managerOpened = 0;
void CountManager(Velquo&) {
    ++g_managerOpened;
}

std::string g_commandFile;
void RememberCommandFile(Velquo&, const char* path) {
    g_commandFile = path;
}

class StartupTest : public ShellTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        g_managerOpened = 0;
        g_commandFile.clear();
        {
            // The settings outlive a test: each starts as a first start would,
            // with no default project on the disk.
            ProfileKey key(SettingsRoot(), "Client", true);
            key.WriteInt("StartupProject", kStartupProjectDefault);
            key.WriteString("DefProject", Path("fehlt.dpr").c_str());
        }
        Prepare();
        ShellTest::SetUp();
        client->SetManagerOpenerForTesting(&CountManager);
        FileLinkHandlers().commandFile = &RememberCommandFile;
    }
    void TearDown() override {
        FileLinkHandlers() = StartupFileHandlers{};
        ShellTest::TearDown();
    }
    virtual void Prepare() {}
    std::vector<const char*> Arguments() const override {
        std::vector<const char*> out{"velquo"};
        for (const std::string& a : args)
            out.push_back(a.c_str());
        return out;
    }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    void Pump() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    std::unique_ptr<ProfileKey> Client() {
        return std::unique_ptr<ProfileKey>(GetProfileKey(client, "Client", nullptr));
    }
    // An XDF data file with `sets` data sets named after their number.
    void MakeDataFile(const std::string& name, int sets) {
        XtdDataFile f;
        ASSERT_EQ(f.CreateFile(name.c_str(), 0x12345678, "Daten"), nullptr);
        for (int i = 0; i < sets; ++i) {
            const std::string n = "Kurve " + std::to_string(i + 1);
            ASSERT_EQ(f.WriteDataSet(*client->At(1), 0, 0, n.c_str(), uint16_t(i + 1)), nullptr);
        }
        ASSERT_EQ(f.Close(true), nullptr);
    }

    QTemporaryDir dir;
    std::vector<std::string> args;
    win::TestDriver driver;
};

TEST_F(StartupTest, WithoutTheDefaultProjectItsLoadingIsSwitchedOff) {
    Pump(); // the start-up command of the client's set-up
    EXPECT_EQ(client->StartupStageForTesting(), 1);
    EXPECT_EQ(Client()->ReadInt("StartupProject", 99), 0);
    EXPECT_EQ(g_managerOpened, 0);
    // The splash has faded out: the data-set manager opens.
    client->Send(win::WM_COMMAND, shell::CM_STARTUP, 0);
    Pump();
    EXPECT_EQ(client->StartupStageForTesting(), 2);
    EXPECT_EQ(g_managerOpened, 1);
    // The about box's splash posts the command again later: nothing happens.
    client->Send(win::WM_COMMAND, shell::CM_STARTUP, 0);
    Pump();
    EXPECT_EQ(client->StartupStageForTesting(), 2);
    EXPECT_EQ(g_managerOpened, 1);
}

TEST_F(StartupTest, AMenuOpenedDuringTheSplashKeepsTheManagerClosed) {
    Pump();
    client->Send(win::WM_COMMAND, shell::CM_INITMENU, 0);
    EXPECT_EQ(client->StartupStageForTesting(), 3);
    client->Send(win::WM_COMMAND, shell::CM_STARTUP, 0);
    Pump();
    EXPECT_EQ(client->StartupStageForTesting(), 4);
    EXPECT_EQ(g_managerOpened, 0);
}

class DefaultProjectTest : public StartupTest {
protected:
    void Prepare() override {
        // The default project is written before the program starts.
        ShellTest::SetUp();
        client->RenameDataSet(0, "Aus der Vorlage");
        ASSERT_TRUE(client->Projects().SaveProject(Path("vorlage.dpr").c_str(), 0));
        auto key = Client();
        key->WriteString("DefProject", Path("vorlage.dpr").c_str());
        key.reset();
        ShellTest::TearDown();
    }
};

TEST_F(DefaultProjectTest, TheDefaultProjectIsLoadedAsTemplate) {
    Pump();
    EXPECT_STREQ(client->At(0)->Name(), "Aus der Vorlage");
    EXPECT_EQ(client->Projects().ProjectName(), ""); // a template leaves the project unnamed
    EXPECT_EQ(client->StartupStageForTesting(), 3);
    client->Send(win::WM_COMMAND, shell::CM_STARTUP, 0);
    Pump();
    EXPECT_EQ(client->StartupStageForTesting(), 4);
    EXPECT_EQ(g_managerOpened, 0);
}

class ProjectArgumentTest : public StartupTest {
protected:
    void Prepare() override {
        ShellTest::SetUp();
        client->RenameDataSet(1, "Projekt vom Aufruf");
        ASSERT_TRUE(client->Projects().SaveProject(Path("arbeit.DPR").c_str(), 0));
        ShellTest::TearDown();
        args = {Path("arbeit.DPR")};
    }
};

TEST_F(ProjectArgumentTest, AProjectFirstOnTheCommandLineReplacesTheDefault) {
    Pump();
    EXPECT_STREQ(client->At(1)->Name(), "Projekt vom Aufruf");
    EXPECT_EQ(client->Projects().ProjectName(), Path("arbeit.DPR"));
    EXPECT_EQ(client->StartupStageForTesting(), 6);
    EXPECT_EQ(Client()->ReadInt("StartupProject", 99), -1); // the default was not considered
    client->Send(win::WM_COMMAND, shell::CM_STARTUP, 0);
    Pump();
    EXPECT_EQ(g_managerOpened, 0);
}

class DataFileArgumentTest : public StartupTest {
protected:
    void Prepare() override {
        ShellTest::SetUp();
        MakeDataFile(Path("drei.xdf"), 3);
        // A command file that is there: a missing one is said so instead.
        std::ofstream(Path("lauf.dcm")) << "?1\n";
        ShellTest::TearDown();
        args = {Path("drei.xdf"), Path("lauf.dcm")};
        // Command files run in the command window.
        ProfileKey links(SettingsRoot(), "Links", true);
        links.WriteInt("dcm", '<');
    }
};

TEST_F(DataFileArgumentTest, FilesGoByTheirLinkCodes) {
    Pump();
    // Start-up mode reads data files from set 0 on.
    EXPECT_STREQ(client->At(0)->Name(), "Kurve 1");
    EXPECT_STREQ(client->At(2)->Name(), "Kurve 3");
    EXPECT_EQ(g_commandFile, Path("lauf.dcm"));
}

TEST_F(StartupTest, DroppedDataFilesBecomeNewSets) {
    Pump();
    MakeDataFile(Path("zwei.xdf"), 2);
    const std::string file = Path("zwei.xdf");
    // The frame hands the dropped names out as it does the command line's.
    frame->SetArguments({file});
    EXPECT_EQ(client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0), 2);
    ASSERT_EQ(client->Count(), 4);
    EXPECT_STREQ(client->At(3)->Name(), "Kurve 2");
    EXPECT_EQ(client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0), -1); // none left
}

TEST_F(StartupTest, FilesDroppedOnAWindowAreReadIntoNewSets) {
    Pump();
    MakeDataFile(Path("zwei.xdf"), 2);
    client->At(0)->SetFlag(true, kSetNew);
    DropHandle drop;
    drop.names = {Path("zwei.xdf")};
    EXPECT_EQ(client->Send(shell::WM_FILESDROPPED, reinterpret_cast<win::WPARAM>(&drop), 0), 2);
    ASSERT_EQ(client->Count(), 4);
    EXPECT_STREQ(client->At(2)->Name(), "Kurve 1");
    EXPECT_TRUE(client->At(3)->flags & kSetNew);
    EXPECT_FALSE(client->At(0)->flags & kSetNew);
    EXPECT_EQ(client->At(3)->Source(), Path("zwei.xdf"));
}

} // namespace

namespace {

TEST_F(StartupTest, ATextFileDroppedOnTheMainWindowIsImportedIntoANewSet) {
    Pump();
    const std::string path = Path("messung.txt");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("1 2\r\n2 4\r\n3 6\r\n", f);
        std::fclose(f);
    }
    const int32_t before = client->Count();
    // The text-format dialog of the import is confirmed as it stands.
    // The text-format dialog and the choice of the target sets are confirmed as
    // they stand.
    std::vector<std::string> dialogs;
    for (int i = 0; i < 2; ++i)
        driver.OnNextModal([&](win::Window& w) {
            dialogs.push_back(w.GetWindowText());
            win::TestDriver::Click(w, win::IDOK);
        });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    ASSERT_TRUE(mime.hasFormat(QStringLiteral("text/uri-list")));
    QWidget* main = frame->Widget();
    const QPoint at = main->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main, &drop);
    Pump();
    ASSERT_EQ(dialogs.size(), 2u);
    ASSERT_EQ(client->Count(), before + 1) << dialogs[0] << " / " << dialogs[1];
    // The new set holds the file's columns.
    int32_t found = -1;
    for (int32_t n = 0; n < client->Count(); ++n)
        if (client->At(n)->Y.Count() == 3 && client->At(n)->Y.Value1D(2) == 6 &&
            client->At(n)->X.Value1D(0) == 1)
            found = n;
    EXPECT_GE(found, 0);
}

} // namespace
