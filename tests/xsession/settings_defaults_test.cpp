// What the real program does when its settings file cannot serve: the
// shipped defaults hold for the session whether or not they can be written
// (a command file on the command line runs), a settings file of random bytes
// is rewritten without a false alarm, and the end a desktop asks for with
// SIGTERM keeps the window's place as "Beenden" does and unsaved work in the
// crash save; command files named on the command line.
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The settings file of the session's home.
QString SettingsFile(const XSession& session) {
    return session.Home() + "/.config/Halvorn/Velquo.ini";
}

// A box captioned "Einstellungen", when one comes within a moment, answered
// with Return; its text, empty when none came.
QString AnswerSettingsBox(XSession& session, int timeoutMs) {
    const QString box = session.WaitForWindow("^Einstellungen$", timeoutMs);
    if (box.isEmpty()) return {};
    session.Focus(box);
    QString message;
    for (int i = 0; i < 20 && !message.contains("Velquo.ini"); ++i) {
        session.SetClipboardText(QStringLiteral("leer"));
        session.Keys({"ctrl+c"});
        QThread::msleep(200);
        message = session.Clipboard();
    }
    session.Focus(box);
    session.Keys({"Return"});
    session.WaitUntilGone("^Einstellungen$");
    return message;
}

class SettingsDefaultsTest : public RealProgramTest {
protected:
    // Starts velquo with a command file that writes "ja" into a file; true once
    // that file is there (the file link of ".dcm" ran it). A settings box is
    // answered on the way; `told` receives its text.
    bool CommandFileRuns(QString* told = nullptr) {
        const QString home = session.Home();
        const QString done = home + "/gelaufen.txt";
        const QString script =
            WriteCommandFile("lauf.dcm", ("\"ja\".SAVEAS(\"" + done + "\", 1)\r\n").toUtf8());
        const QString started = session.StartProgram({script}, false);
        EXPECT_TRUE(started.isEmpty()) << started.toStdString();
        if (!started.isEmpty()) return false;
        QString message;
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !QFile::exists(done)) {
            if (message.isEmpty()) message = AnswerSettingsBox(session, 500);
            // A file dialog or an import question in place of the run is the
            // fault this looks for.
            if (!session.WaitForWindow("ffnen|Import|Textdatei", 100).isEmpty()) break;
        }
        if (told) *told = message;
        return QFile::exists(done);
    }
};

} // namespace

// A file stands where the settings folder belongs: the file links of the
// shipped defaults still hold, and the command file runs.
TEST_F(SettingsDefaultsTest, ACommandFileRunsWhenTheSettingsFolderCannotBeMade) {
    ASSERT_TRUE(QDir(session.Home()).mkpath(".config"));
    ASSERT_TRUE(WriteFile(session.Home() + "/.config/Halvorn", "kein Ordner"));
    EXPECT_TRUE(CommandFileRuns()) << ShownWindows();
}

// A folder stands where the settings file belongs.
TEST_F(SettingsDefaultsTest, ACommandFileRunsWhenTheSettingsFileIsAFolder) {
    ASSERT_TRUE(QDir(session.Home()).mkpath(".config/Halvorn/Velquo.ini"));
    EXPECT_TRUE(CommandFileRuns()) << ShownWindows();
}

// A settings file of an earlier run that lost its file links: they come back
// from the shipped defaults.
TEST_F(SettingsDefaultsTest, ACommandFileRunsWhenTheSettingsLackTheirLinks) {
    ASSERT_TRUE(QDir(session.Home()).mkpath(".config/Halvorn"));
    ASSERT_TRUE(WriteFile(SettingsFile(session), "[Frame]\nX=dword:0\nY=dword:0\n"));
    EXPECT_TRUE(CommandFileRuns()) << ShownWindows();
}

// A settings file of random bytes is written anew: no box says it cannot be
// saved, and the file holds settings afterwards.
TEST_F(SettingsDefaultsTest, ASettingsFileOfRandomBytesIsRewrittenWithoutAnAlarm) {
    ASSERT_TRUE(QDir(session.Home()).mkpath(".config/Halvorn"));
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 7919 + 13) % 251));
    ASSERT_TRUE(WriteFile(SettingsFile(session), noise));
    QString told;
    EXPECT_TRUE(CommandFileRuns(&told)) << ShownWindows();
    EXPECT_TRUE(told.isEmpty()) << told.toStdString();
    EXPECT_TRUE(AnswerSettingsBox(session, 1000).isEmpty());
    QFile file(SettingsFile(session));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("[Links]"));
}

// SIGTERM, as a desktop sends it when the person logs out: the program ends
// without a question and has written the main window's size as "Beenden"
// does, so the next start comes up at that size.
TEST_F(RealProgramTest, SigtermKeepsTheWindowPlace) {
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.ResizeWindow(session.MainWindow(), 1000, 700));
    const QString main = session.MainWindow();
    // The new size has arrived once the picture has it.
    for (int i = 0; i < 50 && session.Screenshot(main).width != 1000; ++i)
        QThread::msleep(100);
    ASSERT_EQ(session.Screenshot(main).width, 1000);
    const qint64 pid = session.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(20000)) << ShownWindows();
    QSettings settings(SettingsFile(session), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Frame/W").toString(), "dword:1000");
    EXPECT_EQ(settings.value("Frame/H").toString(), "dword:700");
}

// A command file named on the command line that is not there, or a folder of
// that name, is said so in a box that names it, as a missing project is: no
// file dialog asks for another one. A name longer than the system takes
// names that limit.
TEST_F(RealProgramTest, AMissingCommandFileOnTheCommandLineIsSaidSo) {
    const QString home = session.Home();
    ASSERT_TRUE(QDir(home).mkpath("ordner.dcm"));
    const struct {
        QString name;
        const char* text;
    } cases[] = {
        {home + "/fehlt.dcm", "Pfad/Datei nicht gefunden"},
        {home + "/ordner.dcm", "Ordner"},
        {home + "/" + QString(300, u'n') + ".dcm", "zu lang"},
    };
    for (const auto& c : cases) {
        const QString started = session.StartProgram({c.name}, false);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        QString text;
        // The box comes within seconds, on a loaded machine within a minute.
        const QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired() && !text.contains(QString::fromLatin1(c.text))) {
            for (const QString& w : session.ProgramWindows()) {
                if (session.WindowName(w).contains(QStringLiteral("ffnen"))) {
                    ADD_FAILURE() << "a file dialog opened for " << c.name.toStdString();
                    return;
                }
            }
            const QString shown = session.WaitForWindow("Fehler", 500);
            if (shown.isEmpty()) continue;
            text = CopiedText(shown, QString::fromLatin1(c.text), {"ctrl+c"});
            if (text.contains(QString::fromLatin1(c.text))) {
                session.Focus(shown);
                session.Keys({"Return"});
            }
        }
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.text))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.name.left(40))) << text.toStdString();
        ASSERT_TRUE(session.ProgramRunning());
        ::kill(pid_t(session.ProgramPid()), SIGKILL);
        session.WaitForProgramEnd(10000);
    }
}

// A statement of a command file that meets the parser's limit names it: a
// sum of 1100 terms on one line is "too long", not an unknown expression.
TEST_F(RealProgramTest, CommandFileMessagesNameTheLimitMet) {
    QString sum = "?1";
    for (int i = 1; i < 1100; ++i)
        sum += "+1";
    const QString script = WriteCommandFile("grenzen.dcm", (sum + "\r\n").toUtf8());
    Start();
    OpenCommandWindow();
    RunLine("EXEC(\"" + script + "\")");
    const QString limits = ActiveWindowText(
        [](const QString& t) { return t.contains(QStringLiteral("Syntaxfehler")); }, 30000);
    EXPECT_TRUE(limits.contains(QStringLiteral("Ausdruck zu lang"))) << limits.toStdString();
    EXPECT_FALSE(limits.contains(QStringLiteral("Unbekannter Ausdruck"))) << limits.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

// SIGTERM while a data set is unsaved: no question can be asked then, so the
// work goes into the crash save beside the settings (the project is unnamed),
// and the next start names that file in a box, once.
TEST_F(RealProgramTest, SigtermKeepsUnsavedWorkInTheCrashSave) {
    const QString home = session.Home();
    const QString image = home + "/quelle.fits", done = home + "/geladen.txt";
    ASSERT_TRUE(WriteFile(image, SmallFits()));
    const QString script = WriteCommandFile(
        "laden.dcm",
        ("?DS(1).OPENIMG(\"" + image + "\")\r\n\"ja\".SAVEAS(\"" + done + "\", 1)\r\n").toUtf8());
    const QString started = session.StartProgram({script}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_EQ(WaitForText(done, 60000), "ja") << ShownWindows();
    const qint64 pid = session.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(session.WaitForProgramEnd(20000)) << ShownWindows();
    const QStringList crashSaves{QStringLiteral("CrashSave-*.dpr")};
    const QStringList saved = QDir(home + "/.config/Halvorn").entryList(crashSaves, QDir::Files);
    ASSERT_EQ(saved.size(), 1)
        << QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_GT(QFileInfo(home + "/.config/Halvorn/" + saved[0]).size(), 0);
    // Nothing was left in the working folder.
    EXPECT_TRUE(QDir(home).entryList(crashSaves, QDir::Files).isEmpty());
    // The box takes the keys as it opens.
    const QString again = session.StartProgram({}, false);
    ASSERT_TRUE(again.isEmpty()) << again.toStdString();
    const QString box = WaitThrough("^Projekt gesichert$", 20000);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    const QString text = CopiedText(box, saved[0], {"ctrl+c"});
    EXPECT_TRUE(text.contains(".config/Halvorn/" + saved[0])) << text.toStdString();
    ASSERT_TRUE(session.Focus(box));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Projekt gesichert$"));
    EXPECT_TRUE(session.ProgramRunning());
}

// A command file whose name another program wrote in Latin-1 ("länge.dcm" with
// the single byte 0xE4, not UTF-8) is found and run when it is named on the
// command line.
TEST_F(RealProgramTest, ACommandFileWithALatin1NameRunsFromTheCommandLine) {
    const QString done = session.Home() + "/gelaufen.txt";
    const QByteArray script = QFile::encodeName(session.Home()) + "/l\xe4nge.dcm";
    {
        const QByteArray lines = "\"ja\".SAVEAS(\"" + QFile::encodeName(done) + "\", 1)\r\n";
        const int fd = ::open(script.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, lines.constData(), size_t(lines.size())), ssize_t(lines.size()));
        ::close(fd);
    }
    const QString started = session.StartProgramWithNativeArgument(script, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    EXPECT_EQ(WaitForText(done, 60000), "ja") << ShownWindows();
    EXPECT_TRUE(session.ProgramRunning());
}
