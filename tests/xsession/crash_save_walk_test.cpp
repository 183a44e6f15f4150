// Every way the real program is ended from outside keeps its unsaved work in
// a crash save of its own: the signals of a desktop and a terminal, a lost X
// server, two programs of one user ending together, a project whose folder
// cannot be written or whose disk is full, a settings folder that takes no
// file, a start-up command file that waits, input pending in the input grid;
// the ending program asks nothing, and the next start names every crash save.
#include "held_display.h"
#include "new_diagram_step.h"
#include "project_save_step.h"
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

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

    // The text of the box the next start (with `args`) shows, which names the
    // crash saves; the box is closed again and the program goes on.
    QString NamedAtTheNextStart(const QString& until, const QStringList& args = {}) {
        const QString again = session.StartProgram(args, false);
        EXPECT_TRUE(again.isEmpty()) << again.toStdString();
        return NamedInBox("^Projekt gesichert$", until);
    }

    // The text of the box `caption` that names the crash saves once it names
    // `until`; the box is closed again.
    QString NamedInBox(const QString& caption, const QString& until) {
        const QString box = WaitThrough(caption, 20000);
        if (box.isEmpty()) {
            ADD_FAILURE() << ShownWindows();
            return {};
        }
        const QString text = CopiedText(box, until, {"ctrl+c"});
        EXPECT_TRUE(session.Focus(box));
        EXPECT_TRUE(session.Keys({"Return"}));
        EXPECT_TRUE(session.WaitUntilGone(caption));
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

// A folder on a file system of its own, as small as `kilobytes`, while it
// lives (a nearly full disk); Made() is false where no file system can be
// mounted (no root).
class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes) : folder_(folder) {
        QDir().mkpath(folder_);
        made_ = QProcess::execute("mount",
                                  {"-t", "tmpfs", "-o", "size=" + QString::number(kilobytes) + "k",
                                   "tmpfs", folder_}) == 0;
    }
    ~SmallDisk() {
        if (made_) QProcess::execute("umount", {"-l", folder_});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Made() const { return made_; }
    // Fills the disk to its last byte.
    bool Fill() const {
        QFile filler(folder_ + "/fuellung");
        if (!filler.open(QIODevice::WriteOnly)) return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.write(QByteArray(1, 'x'));
        filler.flush();
        return true;
    }

private:
    QString folder_;
    bool made_ = false;
};

// A named project on a disk that is full by the time of the SIGTERM: the
// crash save beside it is made but cannot be written, and goes beside the
// settings instead, which the next start names; nothing half-written stays
// beside the project.
TEST_F(CrashSaveWalkTest, AFullDiskSendsTheCrashSaveToTheNextPlace) {
    const QString folder = session.Home() + "/voll";
    const SmallDisk disk(folder, 1024);
    if (!disk.Made()) GTEST_SKIP() << "no file system can be mounted here";
    StartWithUnsavedWork();
    if (HasFatalFailure()) return;
    const QString project = folder + "/p.dpr";
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    ASSERT_TRUE(disk.Fill());
    const QString done = session.Home() + "/geaendert.txt";
    ASSERT_TRUE(session.FocusMain());
    RunCommandFileByMenu(LoadingScript("aendern.dcm", 2, done));
    ASSERT_EQ(WaitForText(done, 30000), "ja") << ShownWindows();
    ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
    EXPECT_TRUE(session.ProgramEndedCleanly()) << session.ProgramOutput().toStdString();
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"fuellung", "p.dpr"}));
    const QStringList saved = CrashSaves(SettingsFolder());
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    EXPECT_GT(QFileInfo(SettingsFolder() + "/" + saved[0]).size(), 0);
    EXPECT_TRUE(NamedAtTheNextStart(saved[0]).contains(saved[0]));
}

// No file can be made in the settings folder (immutable; its settings file
// may still be written in place): new work's crash save goes into the home
// folder, the ending program asks nothing and ends, and a start in that state
// runs the command file it was given without waiting on a box, and names the
// crash save.
TEST_F(CrashSaveWalkTest, ASettingsFolderThatTakesNoFileSendsTheCrashSaveHome) {
    StartWithUnsavedWork();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QFile::exists(SettingsFolder() + "/Velquo.ini"));
    const ImmutableFolder locked(SettingsFolder());
    if (!locked.Made()) GTEST_SKIP() << "this file system makes no folder immutable";
    ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
    EXPECT_TRUE(session.ProgramEndedCleanly()) << session.ProgramOutput().toStdString();
    const QStringList saved = CrashSaves(session.Home());
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    EXPECT_GT(QFileInfo(session.Home() + "/" + saved[0]).size(), 0);
    const QString done = session.Home() + "/wieder.txt";
    const QString script = LoadingScript("wieder.dcm", 3, done);
    EXPECT_TRUE(NamedAtTheNextStart(saved[0], {script}).contains(saved[0]));
    EXPECT_EQ(WaitForText(done, 60000), "ja") << ShownWindows();
}

// SIGTERM while a start-up command file waits in a message box or a pause:
// the command file stops there (the box's answer, which nobody gave, is acted
// on by no statement), the work goes into a crash save, and the next start
// names it.
TEST_F(CrashSaveWalkTest, ACrashSaveMadeWhileTheStartUpCommandFileWaitsIsNamedNextTime) {
    const struct {
        const char* name;
        const char* wait;
        const char* shown; // the window the wait shows, none for a pause
    } cases[] = {{"MSGBOX", "?MSGBOX(\"Weiter?\", \"Frage\", 2, 4)", "^Frage$"},
                 {"PAUSE", "PAUSE(60000)", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& stale : CrashSaves(SettingsFolder()))
            QFile::remove(SettingsFolder() + "/" + stale);
        const QString image = session.Home() + "/quelle.fits";
        ASSERT_TRUE(WriteFile(image, SmallFits()));
        const QString loaded = session.Home() + "/geladen.txt";
        const QString acted = session.Home() + "/weiter.txt";
        QFile::remove(loaded);
        QFile::remove(acted);
        const QString script = WriteCommandFile(
            "warten.dcm", "?DS(1).OPENIMG(\"" + image.toUtf8() + "\")\r\n\"ja\".SAVEAS(\"" +
                              loaded.toUtf8() + "\", 1)\r\n" + c.wait + "\r\n\"ja\".SAVEAS(\"" +
                              acted.toUtf8() + "\", 1)\r\n");
        const QString started = session.StartProgram({script}, false);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_EQ(WaitForText(loaded, 60000), "ja") << ShownWindows();
        if (c.shown) {
            ASSERT_FALSE(session.WaitForWindow(c.shown).isEmpty()) << ShownWindows();
        }
        ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
        ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
        EXPECT_TRUE(session.ProgramEndedCleanly()) << session.ProgramOutput().toStdString();
        EXPECT_FALSE(QFile::exists(acted));
        const QStringList saved = CrashSaves(SettingsFolder());
        ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
        EXPECT_TRUE(NamedAtTheNextStart(saved[0]).contains(saved[0]));
        QuitAnsweringNo();
    }
}

// A command file that runs a loop when SIGTERM comes stops with the end: no
// pass writes its file after the crash save was written.
TEST_F(CrashSaveWalkTest, ACommandFileStopsWhenTheProgramEnds) {
    const QString image = session.Home() + "/quelle.fits";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    const QString pass = session.Home() + "/durchlauf.txt";
    const QString script = WriteCommandFile(
        "schleife.dcm", "?DS(1).OPENIMG(\"" + image.toUtf8() +
                            "\")\r\nVAR I\r\nI = 0\r\nWHILE(I < 100000000) {\r\n\"ja\".SAVEAS(\"" +
                            pass.toUtf8() + "\", 1)\r\nI = I + 1\r\n}\r\n");
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_EQ(WaitForText(pass, 60000), "ja") << ShownWindows();
    ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
    EXPECT_TRUE(session.ProgramEndedCleanly()) << session.ProgramOutput().toStdString();
    const QStringList saved = CrashSaves(SettingsFolder());
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    const QFileInfo crashSave(SettingsFolder() + "/" + saved[0]);
    const QFileInfo lastPass(pass);
    EXPECT_LE(lastPass.lastModified(), crashSave.lastModified())
        << "the last pass wrote at "
        << lastPass.lastModified().toString(Qt::ISODateWithMs).toStdString()
        << ", the crash save at "
        << crashSave.lastModified().toString(Qt::ISODateWithMs).toStdString();
}

// Input typed into the input grid and not taken over, then SIGTERM: the
// program asks nothing ("Geänderte Daten übernehmen ?" would wait for an
// answer nobody gives), keeps the grid's input in the crash save and ends.
TEST_F(CrashSaveWalkTest, InputPendingInTheInputGridGoesIntoTheCrashSave) {
    Start();
    CloseDataSetManager();
    ASSERT_NO_FATAL_FAILURE(OpenInputGrid());
    ASSERT_TRUE(session.Type("77"));
    ASSERT_TRUE(session.Keys({"Return"}));
    QThread::msleep(200);
    ASSERT_EQ(::kill(pid_t(session.ProgramPid()), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(30000)) << ShownWindows();
    EXPECT_TRUE(session.ProgramEndedCleanly()) << session.ProgramOutput().toStdString();
    const QStringList saved = CrashSaves(SettingsFolder());
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    EXPECT_TRUE(NamedAtTheNextStart(saved[0]).contains(saved[0]));
}

// The settings name crash saves that a start names: one whose path is longer
// than 260 characters is named whole, and the thousands of a settings file
// that many ends left behind are all named and then all removed.
TEST_F(CrashSaveWalkTest, EveryNotedCrashSaveIsNamedWholeAndThenRemoved) {
    const QString ini = SettingsFolder() + "/Velquo.ini";
    ASSERT_TRUE(QDir().mkpath(SettingsFolder()));
    const QString longPath =
        session.Home() + "/" + QString(120, 'a') + "/" + QString(120, 'b') + "/CrashSave-lang.dpr";
    ASSERT_GT(longPath.size(), 260);
    QByteArray entries = "[CrashSaves]\n2026-12-17_09-00-00_1=sz:" + longPath.toUtf8() + "\n";
    for (int i = 0; i < 4000; ++i)
        entries += "2026-12-17_10-00-00_" + QByteArray::number(1000 + i) + "=sz:/tmp/CrashSave-" +
                   QByteArray::number(i) + ".dpr\n";
    ASSERT_TRUE(WriteFile(ini, entries));
    const QString text = NamedAtTheNextStart("CrashSave-3999.dpr");
    EXPECT_TRUE(text.contains(longPath)) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains("/tmp/CrashSave-0.dpr\n")) << text.left(600).toStdString();
    // Removed once the box was closed.
    const QDeadlineTimer deadline(30000);
    QByteArray now;
    do {
        QFile file(ini);
        if (file.open(QIODevice::ReadOnly)) now = file.readAll();
        if (!now.contains("CrashSave-")) break;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    EXPECT_FALSE(now.contains("CrashSave-")) << now.left(300).toStdString();
}

// Vantrel with a diagram made and not saved.
class VantrelEndTest : public CrashSaveWalkTest {
protected:
    // The diagrams' crash saves, beside the settings or (where a first run
    // made no settings folder yet) in the home folder, by their full paths.
    QStringList DiagramSaves() const {
        QStringList found;
        for (const QString& folder : {SettingsFolder(), session.Home()})
            for (const QString& file :
                 QDir(folder).entryList({QStringLiteral("CrashSave*.dgm")}, QDir::Files))
                found << folder + "/" + file;
        return found;
    }

    void StartWithNewDiagram() {
        const QString started = session.StartServerProgram();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_TRUE(MakeVantrelDiagram(session));
    }

    // The text of the box the next start of vantrel shows, which names its
    // crash saves; the box is closed again.
    QString NamedAtTheNextVantrelStart(const QString& until) {
        const QString started = session.StartServerProgram({}, false);
        EXPECT_TRUE(started.isEmpty()) << started.toStdString();
        return NamedInBox("^Diagramm gesichert$", until);
    }
};

// Every signal that ends a program from outside ends vantrel as it ends
// velquo: the changed diagram goes into a file of its own without any
// question, the program ends by itself, and the next start names the file.
TEST_F(VantrelEndTest, EverySignalKeepsTheChangedDiagram) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& stale : DiagramSaves())
            QFile::remove(stale);
        StartWithNewDiagram();
        if (HasFatalFailure()) return;
        ASSERT_EQ(::kill(pid_t(session.ServerProgramPid()), c.signal), 0);
        ASSERT_TRUE(session.WaitForServerProgramEnd(30000)) << ShownWindows();
        EXPECT_TRUE(session.ServerProgramEndedCleanly());
        const QStringList saved = DiagramSaves();
        ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
        EXPECT_GT(QFileInfo(saved[0]).size(), 0);
        EXPECT_TRUE(NamedAtTheNextVantrelStart(saved[0]).contains(saved[0]));
        // Nothing changed since: the end keeps nothing more.
        ASSERT_EQ(::kill(pid_t(session.ServerProgramPid()), SIGTERM), 0);
        ASSERT_TRUE(session.WaitForServerProgramEnd(30000));
        EXPECT_EQ(DiagramSaves(), saved);
    }
}

// The X server goes away: vantrel keeps its changed diagram before it ends,
// and a start on a new desktop names it.
TEST_F(VantrelEndTest, ALostDisplayKeepsTheChangedDiagram) {
    StartWithNewDiagram();
    if (HasFatalFailure()) return;
    session.StopServer();
    ASSERT_TRUE(session.WaitForServerProgramEnd(30000));
    const QStringList saved = DiagramSaves();
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    const QString server = session.StartServer();
    ASSERT_TRUE(server.isEmpty()) << server.toStdString();
    EXPECT_TRUE(NamedAtTheNextVantrelStart(saved[0]).contains(saved[0]));
}

} // namespace
