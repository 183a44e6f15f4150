// Files that other programs use at the same time, or that are no files: two
// real programs appending data sets to one data file lose no record; a save
// of a project or an image-processing document that another program saved
// meanwhile asks before it replaces that file; a named pipe that nobody reads
// or writes, and devices that never end, are refused at once by the saves and
// opens of a command file, and the program goes on; a line typed and a close
// asked for while a save waits for another program's lock are kept for after
// it.
#include "project_save_step.h"
#include "real_program_fixture.h"
#include "small_files.h"

#include "core/datasets/dset.h"
#include "datafiles/xdf_container.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// A command file that fills data set 1 from an image and appends it `count`
// times to `xdf`, then writes "ja" into `done` when every append answered 1
// ("nein" otherwise). With `first`, one append comes before the loop and
// `started` is written after it.
QByteArray Appender(const QString& image, const QString& xdf, int count, const QString& done,
                    const QString& started = {}) {
    QStringList lines = {
        "VAR I, N",
        "I = 0",
        "N = 0",
        "?DS(1).OPENIMG(\"" + image + "\")",
    };
    if (!started.isEmpty()) {
        lines << "?DS(1).SAVEAS(\"" + xdf + "\", 2, 0)";
        lines << "\"ja\".SAVEAS(\"" + started + "\", 1)";
    }
    lines << "WHILE(I < " + QString::number(count) + ") {"
          << "N = N + DS(1).SAVEAS(\"" + xdf + "\", 2, 0)"
          << "I = I + 1"
          << "}"
          << "IF(N == " + QString::number(count) + ") {"
          << "\"ja\".SAVEAS(\"" + done + "\", 1)"
          << "}"
          << "IF(N != " + QString::number(count) + ") {"
          << "\"nein\".SAVEAS(\"" + done + "\", 1)"
          << "}";
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

// The data-set records of the file and how many of them read back.
std::pair<int, int> RecordsReadBack(const QString& path) {
    xdfile file;
    if (file.OpenFile(QFile::encodeName(path).constData(), false)) return {-1, -1};
    const int count = file.CountDataSets(0);
    int read = 0;
    for (int i = 0; i < count; ++i) {
        d2DSet set;
        char name[256] = {};
        if (!file.ReadDataSet(i, set, 0, name, nullptr)) ++read;
    }
    return {count, read};
}

} // namespace

// Two programs run command files that append data set 1 to one data file,
// 200 and 120 times, overlapping: every append answers 1 and every record
// that was appended reads back.
TEST_F(RealProgramTest, TwoProgramsAppendingToOneFileLoseNoRecord) {
    const QString home = session.Home();
    const QString image = home + "/quelle.fits", xdf = home + "/protokoll.xdf";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    const QString first = WriteCommandFile(
        "erster.dcm", Appender(image, xdf, 200, home + "/fertig1.txt", home + "/begonnen.txt"));
    const QString second =
        WriteCommandFile("zweiter.dcm", Appender(image, xdf, 120, home + "/fertig2.txt"));
    const QString started = session.StartProgram({first}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    // The file is made by the first program alone; the second starts while the
    // first one appends.
    ASSERT_EQ(WaitForText(home + "/begonnen.txt", 60000), "ja") << ShownWindows();
    const QString again = session.StartSecondProgram({second});
    ASSERT_TRUE(again.isEmpty()) << again.toStdString();
    EXPECT_EQ(WaitForText(home + "/fertig2.txt", 240000), "ja") << ShownWindows();
    EXPECT_EQ(WaitForText(home + "/fertig1.txt", 240000), "ja") << ShownWindows();
    const auto [count, read] = RecordsReadBack(xdf);
    EXPECT_EQ(count, 1 + 200 + 120);
    EXPECT_EQ(read, count);
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_TRUE(session.SecondProgramRunning());
}

namespace {

// A command file that waits for `go`, then appends data set 1 once to each of
// `files` new data files, and writes into `done` how many appends answered 1.
// It writes `ready` before it waits.
QByteArray NewFilesAppender(const QString& image, const QString& folder, int files,
                            const QString& ready, const QString& go, const QString& done) {
    QStringList lines = {
        "VAR N",
        "N = 0",
        "?DS(1).OPENIMG(\"" + image + "\")",
        "\"ja\".SAVEAS(\"" + ready + "\", 1)",
        "WHILE(GETFILEINFO(\"" + go + "\") == 0) {",
        "}",
    };
    for (int i = 0; i < files; ++i)
        lines << "N = N + DS(1).SAVEAS(\"" + folder + "/neu" + QString::number(i) + ".xdf\", 2, 0)";
    lines << "FORMAT(N).SAVEAS(\"" + done + "\", 1)";
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

} // namespace

// Two programs append to the same data files at the same moment, files that
// neither finds when it starts: whichever makes a file first, the other
// appends to it, and both records read back from every file.
TEST_F(RealProgramTest, TwoProgramsMakingTheSameNewFileLoseNoFirstRecord) {
    const QString home = session.Home();
    const QString image = home + "/quelle.fits", folder = home + "/neu", go = home + "/los.txt";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr int kFiles = 40;
    const QString first = WriteCommandFile(
        "erster.dcm",
        NewFilesAppender(image, folder, kFiles, home + "/bereit1.txt", go, home + "/fertig1.txt"));
    const QString second = WriteCommandFile(
        "zweiter.dcm",
        NewFilesAppender(image, folder, kFiles, home + "/bereit2.txt", go, home + "/fertig2.txt"));
    const QString started = session.StartProgram({first}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_EQ(WaitForText(home + "/bereit1.txt", 60000), "ja") << ShownWindows();
    const QString again = session.StartSecondProgram({second});
    ASSERT_TRUE(again.isEmpty()) << again.toStdString();
    ASSERT_EQ(WaitForText(home + "/bereit2.txt", 60000), "ja") << ShownWindows();
    // Both wait for the same sign, so their saves of each new file overlap.
    ASSERT_TRUE(WriteFile(go, "los"));
    EXPECT_EQ(WaitForText(home + "/fertig1.txt", 240000), QString::number(kFiles))
        << ShownWindows();
    EXPECT_EQ(WaitForText(home + "/fertig2.txt", 240000), QString::number(kFiles))
        << ShownWindows();
    for (int i = 0; i < kFiles; ++i) {
        const auto [count, read] = RecordsReadBack(folder + "/neu" + QString::number(i) + ".xdf");
        EXPECT_EQ(count, 2) << i;
        EXPECT_EQ(read, 2) << i;
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).size() == kFiles)
        << QDir(folder).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_TRUE(session.SecondProgramRunning());
}

namespace {

// Answers every box whose caption matches `caption` with Return until the
// command file wrote `done`; the boxes' texts (copied with Strg+C), in order.
QStringList BoxesUntilDone(XSession& session, const QString& caption, const QString& done,
                           int timeoutMs) {
    QStringList texts;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !QFile::exists(done)) {
        const QString box = session.WaitForWindow(caption, 1000);
        if (box.isEmpty()) continue;
        session.Focus(box);
        QString text;
        const QDeadlineTimer copied(30000);
        while (text.isEmpty() && !copied.hasExpired()) {
            session.SetClipboardText(QStringLiteral("leer"));
            session.Keys({"ctrl+c"});
            QThread::msleep(200);
            text = session.Clipboard();
            if (text == QStringLiteral("leer")) text.clear();
        }
        texts << text;
        session.Focus(box);
        session.Keys({"Return"});
        // This box gone (the next one may already stand in its place).
        const QDeadlineTimer gone(60000);
        while (session.ProgramWindows().contains(box) && !gone.hasExpired())
            QThread::msleep(50);
    }
    return texts;
}

} // namespace

// A command file saves a data set as text and as a data file onto a named
// pipe that nobody reads, and reads text from one that nobody writes: each is
// refused at once with its box, answers 0 (the read -1), and the pipe stays a
// pipe; the program goes on with the next line.
TEST_F(RealProgramTest, ANamedPipeIsRefusedByEverySaveAndOpen) {
    const QString home = session.Home();
    const QString image = home + "/quelle.fits", pipe = home + "/rohr.txt";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString done = home + "/fertig.txt";
    const QStringList calls = {
        "DS(1).SAVETXT(\"" + pipe + "\", 1)",
        "DS(1).SAVEAS(\"" + pipe + "\", 1, 0)",
        "DS(1).SAVEAS(\"" + pipe + "\", 2, 0)",
        "S.OPEN(\"" + pipe + "\")",
    };
    QStringList lines = {"VAR S", "S = \"\"", "?DS(1).OPENIMG(\"" + image + "\")"};
    // Each answer goes into a file of its own, read once the command file is done.
    for (qsizetype i = 0; i < calls.size(); ++i)
        lines << "S = FORMAT(\"%i\", " + calls[i] + ")"
              << "S.SAVEAS(\"" + home + "/antwort" + QString::number(i) + ".txt\", 1)";
    lines << "\"ja\".SAVEAS(\"" + done + "\", 1)";
    const QString script = WriteCommandFile("rohr.dcm", (lines.join("\r\n") + "\r\n").toUtf8());
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    const QStringList boxes = BoxesUntilDone(session, "rohr\\.txt|^Fehler", done, 120000);
    ASSERT_TRUE(QFile::exists(done)) << ShownWindows();
    EXPECT_GE(boxes.size(), calls.size()) << boxes.join('|').toStdString();
    for (const QString& text : boxes)
        EXPECT_TRUE(text.contains(QStringLiteral("Keine gewöhnliche Datei"))) << text.toStdString();
    const QStringList answers = {"0", "0", "0", "-1"};
    for (qsizetype i = 0; i < calls.size(); ++i)
        EXPECT_EQ(WaitForText(home + "/antwort" + QString::number(i) + ".txt", 5000), answers[i])
            << calls[i].toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(session.ProgramRunning());
}

// An append to a data file that another program holds locked waits for it a
// while, then answers 0 with a box that says why; the file is unchanged.
TEST_F(RealProgramTest, AnAppendToALockedFileGivesUpWithAMessage) {
    const QString home = session.Home();
    const QString image = home + "/quelle.fits", xdf = home + "/gesperrt.xdf";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    const QString made = home + "/angelegt.txt", done = home + "/fertig.txt";
    const QStringList lines = {
        "VAR S",
        "?DS(1).OPENIMG(\"" + image + "\")",
        "?DS(1).SAVEAS(\"" + xdf + "\", 1, 0)",
        "\"ja\".SAVEAS(\"" + made + "\", 1)",
        // Waits until the test holds the lock.
        "WHILE(S.OPEN(\"" + home + "/halte.txt\") < 1) {",
        "}",
        "S = FORMAT(\"%i\", DS(1).SAVEAS(\"" + xdf + "\", 2, 0))",
        "S.SAVEAS(\"" + done + "\", 1)",
    };
    const QString script = WriteCommandFile("sperre.dcm", (lines.join("\r\n") + "\r\n").toUtf8());
    ASSERT_TRUE(WriteFile(home + "/halte.txt", QByteArray()));
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_EQ(WaitForText(made, 60000), "ja") << ShownWindows();
    QFile held(xdf);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    const QByteArray before = held.readAll();
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
    ASSERT_TRUE(WriteFile(home + "/halte.txt", "los"));
    const QStringList boxes = BoxesUntilDone(session, "gesperrt\\.xdf|^Fehler", done, 120000);
    EXPECT_EQ(WaitForText(done, 5000), "0") << ShownWindows();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("anderen Programm")))
        << boxes.join('|').toStdString();
    held.seek(0);
    EXPECT_EQ(held.readAll(), before);
    EXPECT_TRUE(session.ProgramRunning());
}

// The temporary file of an image export that was killed (named after the
// export, with the id of a process that no longer runs) goes with the next
// save into its folder, whatever that save's name; temporary files of a
// running process and other files stay.
TEST_F(RealProgramTest, AKilledExportsTemporaryFileGoesWithTheNextSaveBesideIt) {
    const QString home = session.Home();
    const QString image = home + "/quelle.fits";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    // 99999999 is above any process id the system hands out.
    const QString stale = home + "/bild_3.tif.~99999999-a1B2c3.tmp";
    const QString running = home + "/bild_5.tif.~" + QString::number(::getpid()) + "-x9Y8z7.tmp";
    const QString other = home + "/bild_3.tif.~notiz.tmp";
    for (const QString& path : {stale, running, other})
        ASSERT_TRUE(WriteFile(path, "halb geschrieben"));
    const QString done = home + "/fertig.txt";
    const QStringList lines = {
        "?DS(1).OPENIMG(\"" + image + "\")",
        "?DS(1).SAVEAS(\"" + home + "/daten.xdf\", 1, 0)",
        "\"ja\".SAVEAS(\"" + done + "\", 1)",
    };
    const QString script = WriteCommandFile("sichern.dcm", (lines.join("\r\n") + "\r\n").toUtf8());
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_EQ(WaitForText(done, 60000), "ja") << ShownWindows();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(home + "/daten.xdf"));
}

namespace {

// A save typed into the command window that waits for the lock another
// program holds on its file, the data set saved there first; the box that
// ends the wait comes after ten seconds and is answered. `meanwhile` is what
// the person does during the wait.
class LockWaitTest : public RealProgramTest {
protected:
    template <class Meanwhile> void SaveIntoALockedFile(Meanwhile meanwhile) {
        Start();
        CloseDataSetManager();
        OpenCommandWindow();
        const QString xdf = session.Home() + "/z.xdf";
        ASSERT_EQ(AnswersOf({"VAR RES", "?DS(1).SAVEAS(\"" + xdf + "\", 1, 0)"}).value(1), "1")
            << ShownWindows();
        QFile held(xdf);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
        RunLine("RES = DS(1).SAVEAS(\"" + xdf + "\", 2, 0)");
        // Sent at once behind the statement's Return, the keys arrive while
        // the save waits.
        meanwhile();
        const QString box = session.WaitForWindow("z\\.xdf|^Fehler", 30000);
        ASSERT_FALSE(box.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(box));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("z\\.xdf|^Fehler")) << ShownWindows();
    }
};

} // namespace

// A line typed during the wait runs once the box is answered, with the
// save's answer.
TEST_F(LockWaitTest, ALineTypedWhileASaveWaitsForALockRunsAfterTheBox) {
    const QString log = session.Home() + "/res.log";
    SaveIntoALockedFile([&] { RunLine("FORMAT(\"res=%g;\", RES).SAVEAS(\"" + log + "\", 1)"); });
    EXPECT_EQ(WaitForText(log, 20000), "res=0;") << ShownWindows();
}

// The window manager's close of the main window during the wait (Alt+F4) is
// asked once the box is answered: after the project's question the program
// ends.
TEST_F(LockWaitTest, AWindowManagersCloseDuringALockWaitIsHandledAfterTheBox) {
    SaveIntoALockedFile([&] { ASSERT_TRUE(session.Keys({"alt+F4"})); });
    const QDeadlineTimer deadline(30000);
    bool ended = false;
    while (!(ended = session.WaitForProgramEnd(200)) && !deadline.hasExpired())
        AnswerChangeQueryNo(300);
    EXPECT_TRUE(ended) << ShownWindows();
}

namespace {

// Holds the exclusive lock of a file (as an appending program does) until it
// is released or goes out of scope.
class HeldLock {
public:
    explicit HeldLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) Release();
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

QByteArray ReadAll(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

// Another program saves the project (its file renamed over the name) while
// this one writes its own save of it: the end of the save asks whether the
// other program's file is to be overwritten. "Nein" keeps that file and the
// backup as they were; "Ja" overwrites it, and the backup then holds that
// file, the one the save replaced.
class OverlappingSaveTest : public RealProgramTest {
protected:
    // The save's question (a box of `caption`) whether to overwrite `file`,
    // which holds `theirs` from the other program, answered with `answer`.
    void AnswerOverwriteQuestion(const QString& caption, const QString& file,
                                 const QByteArray& theirs, const QString& answer) {
        const QString box = session.WaitForWindow(caption, 15000);
        ASSERT_FALSE(box.isEmpty()) << "the other program's file "
                                    << (ReadAll(file) == theirs ? "stayed" : "was overwritten")
                                    << " without a question; " << ShownWindows();
        const QString text = CopiedText(box, "Trotzdem", {"ctrl+c"});
        EXPECT_TRUE(text.contains(QStringLiteral("seit dem letzten Zugriff geändert")))
            << text.toStdString();
        ASSERT_TRUE(session.Focus(box));
        ASSERT_TRUE(session.Keys({answer}));
        ASSERT_TRUE(session.WaitUntilGone(caption));
    }

    void SaveWhileAnotherProgramSaves(const QString& answer, bool overwrite) {
        const QString home = session.Home();
        const QString project = home + "/zwilling.dpr", backup = home + "/zwilling.dp~";
        Start();
        ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
        const QByteArray ours = ReadAll(project);
        ASSERT_FALSE(ours.isEmpty());
        // The other program's save: its file is made beside the project and
        // renamed over it while this one waits for the lock to put its own there.
        const QByteArray theirs = "das Projekt des anderen Programms";
        const QString other = home + "/anderes.tmp";
        ASSERT_TRUE(WriteFile(other, theirs));
        HeldLock lock(project);
        ASSERT_TRUE(lock.Held());
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Keys({"ctrl+shift+s"}));
        // The save writes its file under a temporary name beside the project.
        const auto temporaries = [&] {
            return QDir(home).entryList({"zwilling.dpr.~*.tmp"}, QDir::Files);
        };
        const QDeadlineTimer deadline(20000);
        while (temporaries().isEmpty() && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_FALSE(temporaries().isEmpty()) << ShownWindows();
        ASSERT_EQ(
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(project).constData()),
            0);
        lock.Release();
        ASSERT_NO_FATAL_FAILURE(AnswerOverwriteQuestion(
            QStringLiteral("^Projekt speichern \\(\\*\\.dpr\\)$"), project, theirs, answer));
        // The temporary file goes in either case, and no error box follows.
        const QDeadlineTimer gone(20000);
        while (!temporaries().isEmpty() && !gone.hasExpired())
            QThread::msleep(50);
        EXPECT_TRUE(temporaries().isEmpty());
        EXPECT_TRUE(session.WaitForWindow("^Fehler", 1000).isEmpty()) << ShownWindows();
        if (overwrite) {
            EXPECT_EQ(ReadAll(project).left(64), ours.left(64));
            EXPECT_EQ(ReadAll(backup), theirs);
        } else {
            EXPECT_EQ(ReadAll(project), theirs);
            EXPECT_EQ(ReadAll(backup), ours);
        }
        EXPECT_TRUE(session.ProgramRunning());
    }
};

TEST_F(OverlappingSaveTest, NoKeepsTheFileAnotherProgramSavedMeanwhile) {
    SaveWhileAnotherProgramSaves("alt+n", false);
}

TEST_F(OverlappingSaveTest, YesOverwritesItAndKeepsItAsTheBackup) {
    SaveWhileAnotherProgramSaves("alt+j", true);
}

// An image-processing document whose file another program saved since this
// one wrote it: its save (Strg+S, "Bildbearbeitung") asks as the project's
// does, and "Nein" keeps the other program's file.
TEST_F(OverlappingSaveTest, ADimSavedByAnotherProgramMeanwhileIsAskedAbout) {
    const QString home = session.Home();
    const QString dim = home + "/gemeinsam.dim";
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(SaveDimAs(dim));
    // The other program's save renames its file over the name.
    const QByteArray theirs = "die Bildbearbeitung des anderen Programms";
    const QString other = home + "/anderes.tmp";
    ASSERT_TRUE(WriteFile(other, theirs));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(dim).constData()),
              0);
    const QString choice = KeysUntil({"ctrl+s"}, "^Bild\\(er\\) speichern als:");
    ASSERT_FALSE(choice.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(choice));
    ASSERT_TRUE(session.Keys({"alt+b"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_NO_FATAL_FAILURE(AnswerOverwriteQuestion(
        QStringLiteral("^Bildbearbeitung speichern \\(\\*\\.dim\\)$"), dim, theirs, "alt+n"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler", 1000).isEmpty()) << ShownWindows();
    EXPECT_EQ(ReadAll(dim), theirs);
    EXPECT_TRUE(QDir(home).entryList({"gemeinsam.dim.~*.tmp"}, QDir::Files).isEmpty());
    EXPECT_TRUE(session.ProgramRunning());
}

namespace {

// Lowers the address space that programs started from here may take, while it
// lives: a read that grows without end then fails soon, instead of taking the
// machine's memory. The test process itself keeps its own limit back. Built
// with AddressSanitizer, whose shadow memory alone takes terabytes of address
// space, no process could map anything more under the limit: the reads there are
// bounded by the sanitizer's own allocation limit instead.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_AS, &before_);
#if defined(__SANITIZE_ADDRESS__)
        return;
#endif
        rlimit lowered = before_;
        lowered.rlim_cur = std::min(bytes, before_.rlim_max);
        ::setrlimit(RLIMIT_AS, &lowered);
    }
    ~AddressSpaceLimit() {
        ::setrlimit(RLIMIT_AS, &before_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit before_{};
};

// The room a started velquo gets: far more than it uses, far less than a read
// without end would take.
constexpr rlim_t kProgramAddressSpace = rlim_t(3) << 30;

} // namespace

// Files that are devices which never end (/dev/zero, also named as
// /dev/./zero, and /dev/full) or give nothing (/dev/null), reached through
// links: a string's read, a text import into a data set and a command file
// run by EXEC each refuse them at once with a box, and the command file goes
// on to its end.
TEST_F(RealProgramTest, DevicesAreRefusedByEveryRead) {
    const QString home = session.Home();
    const QStringList devices = {"/dev/zero", "/dev/./zero", "/dev/full", "/dev/null"};
    QStringList links;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        links << home + "/geraet" + QString::number(i) + ".txt";
        ASSERT_TRUE(QFile::link(devices[i], links.back()));
    }
    const QString done = home + "/fertig.txt";
    QStringList lines = {"VAR S", "S = \"\""};
    QStringList answers;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString n = QString::number(i);
        lines << "S = FORMAT(\"%i\", S.OPEN(\"" + links[i] + "\"))"
              << "S.SAVEAS(\"" + home + "/offen" + n + ".txt\", 1)"
              << "S = FORMAT(\"%i\", S.OPENTXT(\"" + links[i] + "\"))"
              << "S.SAVEAS(\"" + home + "/text" + n + ".txt\", 1)"
              << "S = FORMAT(\"%i\", DS(2).OPENTXT(\"" + links[i] + "\"))"
              << "S.SAVEAS(\"" + home + "/daten" + n + ".txt\", 1)"
              << "EXEC(\"" + links[i] + "\")";
    }
    lines << "\"ja\".SAVEAS(\"" + done + "\", 1)";
    const QString script = WriteCommandFile("geraete.dcm", (lines.join("\r\n") + "\r\n").toUtf8());
    {
        const AddressSpaceLimit limit(kProgramAddressSpace);
        const QString started = session.StartProgram({script}, false);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    }
    // Sixteen boxes, each copied and closed: minutes on a loaded machine.
    const QStringList boxes = BoxesUntilDone(session, "geraet[0-9]\\.txt|^Fehler", done, 600000);
    ASSERT_TRUE(QFile::exists(done)) << ShownWindows();
    EXPECT_GE(boxes.size(), 4 * links.size()) << boxes.join('|').toStdString();
    for (const QString& text : boxes)
        EXPECT_TRUE(text.contains("geraet")) << text.toStdString();
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString n = QString::number(i);
        EXPECT_EQ(WaitForText(home + "/offen" + n + ".txt", 5000), "-1")
            << devices[i].toStdString();
        EXPECT_EQ(WaitForText(home + "/text" + n + ".txt", 5000), "-1") << devices[i].toStdString();
        EXPECT_EQ(WaitForText(home + "/daten" + n + ".txt", 5000), "0") << devices[i].toStdString();
    }
    EXPECT_TRUE(session.ProgramRunning());
}

// A command file named on the command line that is a link to /dev/zero is
// refused with a box that says it is no file; the program runs on.
TEST_F(RealProgramTest, ACommandFileThatIsADeviceIsRefusedAtTheStart) {
    const QString script = session.Home() + "/null.dcm";
    ASSERT_TRUE(QFile::link("/dev/zero", script));
    {
        const AddressSpaceLimit limit(kProgramAddressSpace);
        const QString started = session.StartProgram({script}, false);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    }
    const QString box = WaitThrough("^Fehler", 30000);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    const QString text = CopiedText(box, "null.dcm", {"ctrl+c"});
    EXPECT_TRUE(text.contains(QStringLiteral("Keine gewöhnliche Datei"))) << text.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}
