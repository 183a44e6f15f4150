// Every way the real program is ended from outside keeps its unsaved work in
// a crash save of its own: the signals of a desktop and a terminal, a lost X
// server, two programs of one user ending together, a project whose folder
// cannot be written; the next start names every crash save.
#include "held_display.h"
#include "project_save_step.h"
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/types.h>
#include "test_program_paths.h"

namespace {

class CrashSaveWalkTest : public RealProgramTest {
protected:
    QString SettingsFolder() const { return session.Home() + "/.config/Halvorn"; }

    // The crash saves ("CrashSave*.dpr") in `folder`.
    static QStringList CrashSaves(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("CrashSave*.dpr")}, QDir::Files);
    }

    // A command file that loads a small picture into data set `set` and then
    // writes `done`: once that file is there, the program holds unsaved work.
    QString LoadingScript(const QString& name, int set, const QString& done) {
        const QString image = session.Home() + "/quelle.fits";
        if (!QFile::exists(image)) {
            EXPECT_TRUE(WriteFile(image, SmallFits()));
        }
        return WriteCommandFile(name, ("?DS(" + QByteArray::number(set) + ").OPENIMG(\"" +
                                       image.toUtf8() + "\")\r\n\"ja\".SAVEAS(\"" + done.toUtf8() +
                                       "\", 1)\r\n"));
    }

    // Starts the program with unsaved work in data set 1.
    void StartWithUnsavedWork() {
        const QString done = session.Home() + "/geladen.txt";
        QFile::remove(done);
        const QString script = LoadingScript("laden.dcm", 1, done);
        const QString started = session.StartProgram({script}, false);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_EQ(WaitForText(done, 60000), "ja") << ShownWindows();
    }

    // The text of the box the next start shows, which names the crash saves;
    // the box is closed again and the program goes on.
    QString NamedAtTheNextStart(const QString& until) {
        const QString again = session.StartProgram({}, false);
        EXPECT_TRUE(again.isEmpty()) << again.toStdString();
        const QString box = WaitThrough("^Projekt gesichert$", 20000);
        if (box.isEmpty()) {
            ADD_FAILURE() << ShownWindows();
            return {};
        }
        const QString text = CopiedText(box, until, {"ctrl+c"});
        EXPECT_TRUE(session.Focus(box));
        EXPECT_TRUE(session.Keys({"Return"}));
        EXPECT_TRUE(session.WaitUntilGone("^Projekt gesichert$"));
        return text;
    }
};

// SIGHUP (the terminal closed, the ssh connection lost), SIGINT (Ctrl+C) and
// SIGQUIT end the program as SIGTERM does: the work goes into a crash save
// beside the settings, and the program ends normally.
TEST_F(CrashSaveWalkTest, TheSignalsOfATerminalKeepTheWorkAsSigtermDoes) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& stale : CrashSaves(SettingsFolder()))
            QFile::remove(SettingsFolder() + "/" + stale);
        StartWithUnsavedWork();
        if (HasFatalFailure()) return;
        ASSERT_EQ(::kill(pid_t(session.ProgramPid()), c.signal), 0);
        ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
        EXPECT_TRUE(session.ProgramEndedCleanly()) << session.ProgramOutput().toStdString();
        const QStringList saved = CrashSaves(SettingsFolder());
        ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
        EXPECT_GT(QFileInfo(SettingsFolder() + "/" + saved[0]).size(), 0);
    }
}

// Two programs of one user (one settings folder) with unsaved work get SIGTERM
// together, as at a log-out: each keeps its work in a file of its own, and
// the next start names both.
TEST_F(CrashSaveWalkTest, TwoProgramsEndedTogetherKeepBothWorks) {
    StartWithUnsavedWork();
    if (HasFatalFailure()) return;
    const QString secondDone = session.Home() + "/zweiter.txt";
    const QString second =
        session.StartSecondProgram({LoadingScript("zweiter.dcm", 2, secondDone)});
    ASSERT_TRUE(second.isEmpty()) << second.toStdString();
    ASSERT_EQ(WaitForText(secondDone, 60000), "ja") << ShownWindows();
    ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
    ASSERT_EQ(::kill(pid_t(session.SecondProgramPid()), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
    ASSERT_TRUE(session.WaitForSecondProgramEnd(30000)) << ShownWindows();
    const QStringList saved = CrashSaves(SettingsFolder());
    ASSERT_EQ(saved.size(), 2) << saved.join(' ').toStdString();
    const QString text = NamedAtTheNextStart(saved[1]);
    for (const QString& file : saved)
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
}

// The X server goes away (the desktop ended, a remote display lost): the
// program keeps its work before it ends, and a start on a new desktop names
// the crash save.
TEST_F(CrashSaveWalkTest, ALostDisplayKeepsTheWork) {
    StartWithUnsavedWork();
    if (HasFatalFailure()) return;
    session.StopServer();
    ASSERT_TRUE(session.WaitForProgramEnd(30000)) << session.ProgramOutput().toStdString();
    const QStringList saved = CrashSaves(SettingsFolder());
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString()
                               << session.ProgramOutput().toStdString();
    const QString server = session.StartServer();
    ASSERT_TRUE(server.isEmpty()) << server.toStdString();
    EXPECT_TRUE(NamedAtTheNextStart(saved[0]).contains(saved[0]));
}

// Keeps a folder immutable (not even root writes into it, as into a share or
// medium mounted read-only) while it lives.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& folder) : folder_(folder) {
        made_ = QProcess::execute("chattr", {"+i", folder_}) == 0;
    }
    ~ImmutableFolder() {
        if (made_) QProcess::execute("chattr", {"-i", folder_});
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool Made() const { return made_; }

private:
    QString folder_;
    bool made_ = false;
};

// A named project in a folder that can no longer be written: at SIGTERM its
// crash save goes beside the settings, and the next start names it.
TEST_F(CrashSaveWalkTest, AProjectInAFolderThatCannotBeWrittenKeepsTheWorkBesideTheSettings) {
    StartWithUnsavedWork();
    if (HasFatalFailure()) return;
    const QString folder = session.Home() + "/medium";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString project = folder + "/p.dpr";
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    const ImmutableFolder locked(folder);
    if (!locked.Made()) GTEST_SKIP() << "this file system makes no folder immutable";
    {
        QFile probe(folder + "/probe");
        ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder can still be written";
    }
    // A change after the save: data set 2 loaded by a command file run
    // through the menu.
    const QString done = session.Home() + "/geaendert.txt";
    ASSERT_TRUE(session.FocusMain());
    RunCommandFileByMenu(LoadingScript("aendern.dcm", 2, done));
    ASSERT_EQ(WaitForText(done, 30000), "ja") << ShownWindows();
    ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"p.dpr"});
    const QStringList saved = CrashSaves(SettingsFolder());
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    EXPECT_TRUE(NamedAtTheNextStart(saved[0]).contains(saved[0]));
}

// A SIGTERM that comes while a program is still starting (here: held in its
// first connection to the X server, before any window is made) ends it as one
// that comes later does: the program finishes its start, ends through its own
// end, and returns 0 instead of being killed by the signal.
TEST_F(RealProgramTest, ASigtermDuringTheStartEndsTheProgramAsLaterOnes) {
    const struct {
        const char* name;
        const char* path;
    } programs[] = {{"velquo", VELQUO_PROGRAM}, {"vantrel", VANTREL_PROGRAM}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        HeldDisplay held(session.Display());
        ASSERT_FALSE(held.Name().isEmpty());
        const QString started = session.LaunchProgramOn(held.Name(), QString::fromLatin1(p.path));
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_TRUE(held.WaitForClient(30000)) << session.ProgramOutput().toStdString();
        ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
        held.Release();
        ASSERT_TRUE(session.WaitForProgramEnd(60000)) << session.ProgramOutput().toStdString();
        EXPECT_TRUE(session.ProgramEndedCleanly()) << session.ProgramOutput().toStdString();
    }
}

} // namespace
