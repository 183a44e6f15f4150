// The test fixture of the real-program tests: a private X session with velquo
// started on it, the command window opened by its key, lines typed into it and
// its text read back through the X clipboard.
#pragma once

#include "x_session.h"

#include <QByteArray>

#include <QDeadlineTimer>
#include <QFile>
#include <QPoint>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class RealProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XSession::ToolsAvailable()) GTEST_SKIP() << "Xvfb, xdotool or xclip is not installed";
        const QString server = session.StartServer();
        ASSERT_TRUE(server.isEmpty()) << server.toStdString();
    }

    void Start(const QStringList& args = {}) {
        const QString started = session.StartProgram(args);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    }

    // Closes the data-set manager that the start opened, as a person does who
    // works in the windows under it: Alt+F4, the window manager's close, in
    // it; the main window has the keys again then (at once when a start with a
    // file opened no manager).
    void CloseDataSetManager() {
        // A file named on the command line took the manager's place.
        if (!session.ManagerShownAtStart()) {
            ASSERT_TRUE(session.FocusMain());
            return;
        }
        const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
        ASSERT_FALSE(manager.isEmpty());
        ASSERT_TRUE(session.Focus(manager));
        ASSERT_TRUE(session.Keys({"alt+F4"}));
        // On a heavily loaded desktop the first Alt+F4 to the window that has
        // just opened now and then goes unheard (the manager stays, active);
        // a person presses it again then.
        if (!session.WaitUntilGone("^Datensatz [0-9]+:", 10000) && session.Focus(manager)) {
            ASSERT_TRUE(session.Keys({"alt+F4"}));
        }
        ASSERT_TRUE(session.WaitUntilGone("^Datensatz [0-9]+:")) << ShownWindows();
        ASSERT_TRUE(session.FocusMain());
    }

    // The names of velquo's visible windows and of the active one, for a
    // failure's message, with the text of each message box shown (copied with
    // Ctrl+C, which takes the focus to the box).
    std::string ShownWindows() {
        QStringList names;
        QStringList boxes;
        static const QRegularExpression boxName("^(Fehler|Achtung|Hinweis|Warnung)\\b");
        QString active;
        session.Xdo({"getactivewindow", "getwindowname"}, &active);
        for (const QString& w : session.ProgramWindows()) {
            const QString name = session.WindowName(w);
            names << name;
            // A box copies itself whole, between dashed lines.
            if (boxName.match(name).hasMatch())
                boxes << CopiedText(w, "-----", {"ctrl+c"}).simplified();
        }
        return ("shown: " + names.join(" | ") + "; active: " + active +
                (boxes.isEmpty() ? QString() : "; boxes: " + boxes.join(" | ")) +
                "; output: " + session.ProgramOutput())
            .toStdString();
    }

    // Answers the project's change query (captioned "Projektverwaltung" or
    // with the project's name) with No ("&Nein" by its letter, else Tab from
    // "Ja" and Space); false when it did not show within the time.
    bool AnswerChangeQueryNo(int timeoutMs) {
        const QString query = QStringLiteral("Projektverwaltung|^Projekt .*\\.dpr$");
        const QString box = session.WaitForWindow(query, timeoutMs);
        if (box.isEmpty()) return false;
        session.Focus(box);
        session.Keys({"alt+n"});
        if (!session.WaitUntilGone(query, 2000)) session.Keys({"Tab", "space"});
        return session.WaitUntilGone(query, 2000);
    }

    // Ends the program as a person does: Alt+F4 on the main window, and No to
    // every question about unsaved work (the project's own one is captioned
    // with the project's name when it has one).
    void QuitAnsweringNo() {
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Keys({"alt+F4"}));
        const QDeadlineTimer deadline(30000);
        while (session.ProgramRunning() && !deadline.hasExpired()) {
            const QString query =
                session.WaitForWindow("Projektverwaltung|speichern|^Projekt .*\\.dpr$", 1000);
            if (!query.isEmpty() && session.Focus(query)) session.Keys({"alt+n"});
        }
        ASSERT_TRUE(session.WaitForProgramEnd(20000)) << ShownWindows();
    }

    // Keys to the main window, or to `window` (a menu's letters one after the
    // other) until a window of the name shows; the window, empty when none came.
    QString KeysUntil(const QStringList& keys, const QString& name, const QString& window = {}) {
        QString shown;
        const QDeadlineTimer deadline(60000);
        while (shown.isEmpty() && !deadline.hasExpired()) {
            session.Focus(window.isEmpty() ? session.MainWindow() : window);
            for (const QString& key : keys)
                session.Keys({key});
            shown = session.WaitForWindow(name, 3000);
        }
        return shown;
    }

    // Waits for a window of the name while others come and go (a window that
    // closes during a search can end that search early).
    QString WaitThrough(const QString& name, int timeoutMs) {
        QString shown;
        const QDeadlineTimer deadline(timeoutMs);
        while (shown.isEmpty() && !deadline.hasExpired())
            shown = session.WaitForWindow(name, int(std::max<qint64>(1, deadline.remainingTime())));
        return shown;
    }

    // The text of the information box (key i) of the active image window,
    // copied with Ctrl+C once it is there; the box is closed again.
    QString ImageInfo() {
        const QString box = KeysUntil({"i"}, "^Info: ");
        if (box.isEmpty()) return {};
        EXPECT_TRUE(session.Focus(box));
        QString text;
        const QDeadlineTimer deadline(30000);
        while (!text.contains("Farbtiefe") && !deadline.hasExpired()) {
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.Keys({"ctrl+c"}));
            QThread::msleep(200);
            text = session.Clipboard();
        }
        EXPECT_TRUE(session.Keys({"Escape"}));
        EXPECT_TRUE(session.WaitUntilGone("^Info: "));
        return text;
    }

    // "Datei > Importieren > Textformate" with the file's full name typed and
    // Return: the format dialog "Datei im Textformat laden" has the focus.
    void OpenTextImportOf(const QString& path) {
        const QString choose = KeysUntil({"alt+d", "m", "t"}, "^Text-Datei importieren");
        ASSERT_FALSE(choose.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Type(path));
        ASSERT_TRUE(session.Keys({"Return"}));
        const QString format = session.WaitForWindow("^Datei im Textformat laden");
        ASSERT_FALSE(format.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(format));
    }

    // Strg+S in the active image window, "Grafik", "... speichern unter", and
    // the full name typed over the file dialog's text with Return.
    void TypeIntoPictureSave(const QString& path) {
        const QString choice = KeysUntil({"ctrl+s"}, "^Bild\\(er\\) speichern als");
        ASSERT_FALSE(choice.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(choice));
        ASSERT_TRUE(session.Keys({"alt+g"}));
        ASSERT_TRUE(session.Keys({"alt+u"}));
        ASSERT_FALSE(session.WaitForWindow("^Bild speichern als").isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(path));
        ASSERT_TRUE(session.Keys({"Return"}));
    }

    // The active image window's picture saved so under `path`; waits until
    // the file is there.
    void SavePictureAs(const QString& path) {
        ASSERT_NO_FATAL_FAILURE(TypeIntoPictureSave(path));
        ASSERT_TRUE(session.WaitUntilGone("^Bild speichern als"));
        for (int i = 0; i < 50 && !QFile::exists(path); ++i)
            QThread::msleep(100);
        ASSERT_TRUE(QFile::exists(path)) << ShownWindows();
    }

    // The text of a box that takes `keys` (Strg+A and Strg+C, or Strg+C alone)
    // and puts its text on the clipboard, once it names `until`.
    QString CopiedText(const QString& box, const QString& until, const QStringList& keys) {
        session.Focus(box);
        QString text;
        const QDeadlineTimer deadline(30000);
        while (!text.contains(until) && !deadline.hasExpired()) {
            session.SetClipboardText(QStringLiteral("leer"));
            session.Keys(keys);
            QThread::msleep(200);
            text = session.Clipboard();
        }
        return text;
    }

    // Strg+O in the active image window with the files' full names typed into
    // the dialog: the list, its first frame shown.
    void OpenFrames(const QStringList& paths) {
        const QString dialog = KeysUntil({"ctrl+o"}, "^Bilder ausw");
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        // Keys typed before the dialog has them would miss the first name.
        ASSERT_TRUE(session.WaitUntilActive(dialog)) << ShownWindows();
        ASSERT_TRUE(session.Type("\"" + paths.join("\" \"") + "\""));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));
    }

    // Strg+A with the dialog's settings: the text of the result box once it
    // names `last` (the last frame's file name); the box is closed.
    QString AlignFrames(const QString& last) {
        if (KeysUntil({"ctrl+a"}, "^Bilder automatisch ausrichten").isEmpty()) return {};
        session.Keys({"Return"});
        const QString log = WaitThrough("^Ausrichtungs-Ergebnis", 60000);
        if (log.isEmpty()) return {};
        const QString text = CopiedText(log, last, {"ctrl+a", "ctrl+c"});
        session.Focus(log);
        session.Keys({"Escape"});
        EXPECT_TRUE(session.WaitUntilGone("^Ausrichtungs-Ergebnis"));
        return text;
    }

    // Switches the boxes of `dialog` by their keys, one at a time, then presses
    // Return. A box's letter shows the box pressed at once and clicks it a
    // moment later, so each key waits until the dialog's picture changed (the
    // program handled the key) and then holds still (the click shown); a late
    // program cannot take the next key or Return before the box's click.
    void SwitchBoxesAndConfirm(const QString& dialog, const QStringList& keys) {
        const auto settled = [&](XSession::Picture now) {
            return SettledPicture(dialog, std::move(now));
        };
        XSession::Picture shown = settled(session.Screenshot(dialog));
        ASSERT_GT(shown.width, 0) << ShownWindows();
        for (const QString& key : keys) {
            ASSERT_TRUE(session.Keys({key}));
            XSession::Picture now = session.Screenshot(dialog);
            const QDeadlineTimer deadline(15000);
            while (now.pixels == shown.pixels && !deadline.hasExpired()) {
                QThread::msleep(50);
                now = session.Screenshot(dialog);
            }
            ASSERT_TRUE(now.pixels != shown.pixels)
                << key.toStdString() << " left the dialog as it was" << ShownWindows();
            shown = settled(std::move(now));
        }
        ASSERT_TRUE(session.Keys({"Return"}));
    }

    // The picture of `window` once two looks 200 ms apart are the same, from
    // `now` on (a field's blinking cursor never lets it hold still: then after
    // 5 s).
    XSession::Picture SettledPicture(const QString& window, XSession::Picture now) {
        const QDeadlineTimer deadline(5000);
        for (XSession::Picture last; !deadline.hasExpired() && last.pixels != now.pixels;) {
            last = std::move(now);
            QThread::msleep(200);
            now = session.Screenshot(window);
        }
        return now;
    }

    // The first image window made active again through the window menu
    // ("Fenster"), which lists it first: the frames' window after a stack
    // opened its own.
    void BackToFirstWindow() {
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.KeysChangingWindows({"alt+f"})) << ShownWindows();
        ASSERT_TRUE(session.Keys({"1"}));
    }

    // The dialogs that follow (those of a master's computation and its
    // questions) confirmed with Return as they stand, until only the
    // program's main window is left.
    void ConfirmUntilMainWindowAlone() {
        const QString mainName = session.WindowName(session.MainWindow());
        const QDeadlineTimer deadline(60000);
        for (int quiet = 0; quiet < 10 && !deadline.hasExpired();) {
            QThread::msleep(300);
            QString asking;
            for (const QString& w : session.ProgramWindows())
                if (session.WindowName(w) != mainName && !session.WindowName(w).isEmpty())
                    asking = w;
            if (asking.isEmpty()) {
                ++quiet;
                continue;
            }
            quiet = 0;
            session.Focus(asking);
            session.Keys({"Return"});
        }
    }

    // Strg+I with the options dialog confirmed as it stands.
    void OpenStackOptionsAndConfirm() {
        const QString options = KeysUntil({"ctrl+i"}, "^Bilder .*berlagern");
        ASSERT_FALSE(options.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(options));
        // The dialog takes the keys once it has settled.
        QThread::msleep(300);
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Bilder .*berlagern", 30000)) << ShownWindows();
    }

    // "Nachbearbeitung > Hotpixel und Badpixel > Crop-Daten bearbeiten..." of the
    // active image window, each margin's field by its letter; the question about
    // the alignment and the sections that follows (the frames get smaller, or the
    // margins grow in an empty window) is confirmed as it stands.
    void SetCropByMenu(int left, int right, int top, int bottom) {
        const QString crop = KeysUntil({"alt+n", "h", "c"}, "^Eingangsbilder zuschneiden");
        ASSERT_FALSE(crop.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(crop));
        QThread::msleep(300);
        for (const auto& [key, value] : {std::pair{"alt+l", left}, std::pair{"alt+r", right},
                                         std::pair{"alt+n", top}, std::pair{"alt+u", bottom}}) {
            ASSERT_TRUE(session.Keys({key}));
            ASSERT_TRUE(session.Keys({"ctrl+a"}));
            ASSERT_TRUE(session.Type(QString::number(value)));
        }
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Eingangsbilder zuschneiden"));
        const QString question = WaitThrough("^Ausrichtung und Ausschnitte", 10000);
        ASSERT_FALSE(question.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(question));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Ausrichtung und Ausschnitte"));
    }

    // Whether `key` opens a dialog whose name matches `pattern` within
    // `timeoutMs`; the dialog is closed again with Escape. Where the dialog
    // is expected, give the time a loaded machine needs; where it is not, a
    // moment.
    bool KeyOpensDialog(const QString& key, const QString& pattern, int timeoutMs = 2000) {
        EXPECT_TRUE(session.Keys({key}));
        if (session.WaitForWindow(pattern, timeoutMs).isEmpty()) return false;
        EXPECT_TRUE(session.Keys({"Escape"}));
        EXPECT_TRUE(session.WaitUntilGone(pattern));
        return true;
    }

    // A command file of `lines` in the session's home folder; its path.
    QString WriteCommandFile(const QString& name, const QByteArray& lines) {
        const QString path = session.Home() + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines);
        return path;
    }

    // Runs `script` through the main menu's "Datei > Befehlsdatei ausführen"
    // (Alt+D, A), its whole path typed into the dialog.
    void RunCommandFileByMenu(const QString& script) {
        const QString dialog = KeysUntil({"alt+d", "a"}, "^Befehldatei ausf");
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(dialog));
        ASSERT_TRUE(session.Type(script));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Befehldatei ausf"));
    }

    // Opens the command window (a window inside the main window) by its key
    // and waits until it shows its prompt.
    void OpenCommandWindow() {
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        ASSERT_TRUE(Lines(CommandText(">")).contains(">")) << session.ProgramOutput().toStdString();
    }

    // The input grid by its key (Strg+G): "Dateneingabe" asks for the data
    // set, `number` is typed over the one offered (which stays when `number`
    // is empty), Return takes it; the grid's cell editor then has the keys.
    void OpenInputGrid(const QString& number = {}) {
        ASSERT_TRUE(session.Keys({"ctrl+g"}));
        const QString which = session.WaitForWindow("^Dateneingabe$");
        ASSERT_FALSE(which.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(which));
        if (!number.isEmpty()) {
            ASSERT_TRUE(session.Keys({"ctrl+a"}));
            ASSERT_TRUE(session.Type(number));
        }
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Dateneingabe$"));
        QThread::msleep(500);
    }

    // "Fenster > Kurvenfit" by its key, then at once "Fitmodell wählen" (Strg+M
    // in a fit window without a model): the new fit window takes it. `keys` in
    // the list take a model, and the list goes.
    void ChooseFitModel(const QStringList& keys) {
        ASSERT_TRUE(session.Keys({"ctrl+f"}));
        ASSERT_TRUE(session.Keys({"ctrl+m"}));
        const QString models = session.WaitForWindow("^Fitmodell ausw", 60000);
        ASSERT_FALSE(models.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Keys(keys));
        ASSERT_TRUE(session.WaitUntilGone("^Fitmodell ausw")) << ShownWindows();
    }

    // "Fenster > Bildbearbeitungsfenster" by its key, then Strg+O: the file
    // dialog starts in its name field, which takes the path.
    void OpenInImageWindow(const QString& path) {
        ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
        ASSERT_TRUE(session.Keys({"ctrl+o"}));
        const QString dialog = session.WaitForWindow("^Bilder ausw");
        ASSERT_FALSE(dialog.isEmpty()) << session.ProgramOutput().toStdString();
        ASSERT_TRUE(session.WaitUntilActive(dialog)) << ShownWindows();
        ASSERT_TRUE(session.Type(path));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));
    }

    // "Datei > Bildbearbeitung speichern unter" by its keys; its file dialog.
    void OpenDimSaveDialog() {
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Keys({"alt+d"}));
        ASSERT_TRUE(session.Keys({"u"}));
        const QString dialog = session.WaitForWindow("^Bildbearbeitung speichern \\(", 60000);
        ASSERT_FALSE(dialog.isEmpty()) << session.ProgramOutput().toStdString();
    }

    // "Datei > Bildbearbeitung speichern unter...": the name typed over the
    // field's text, Return; then the description dialog is left with Tab and
    // Return (its OK).
    void SaveDimAs(const QString& path) {
        ASSERT_NO_FATAL_FAILURE(OpenDimSaveDialog());
        ASSERT_NO_FATAL_FAILURE(TypeDimName(path, path));
    }

    // In the open file dialog of that save: `typed` over the field's text,
    // Return, the description dialog left with its OK; waits until the file
    // `made` is there.
    void TypeDimName(const QString& typed, const QString& made) {
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(typed));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern \\(")) << ShownWindows();
        ASSERT_FALSE(session.WaitForWindow("^Bildbearbeitung speichern:").isEmpty())
            << ShownWindows();
        ASSERT_TRUE(session.Keys({"Tab"}));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern:"));
        ASSERT_TRUE(XSession::WaitForFile(made)) << ShownWindows();
    }

    struct PixelInfo {
        int x = -1, y = -1, r = 0, g = 0, b = 0;
    };
    // "Bearbeiten > Pixel-Info kopieren" and a click at (x, y) of the main
    // window, again until the pixel text arrives (keys sent while the window
    // still works are lost): the whole text, empty when none came.
    QString PixelTextUnder(int x, int y) {
        // A picture just opened may still be read and painted on a busy machine.
        const QDeadlineTimer deadline(30000);
        do {
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.FocusMain());
            EXPECT_TRUE(session.Keys({"alt+b"}));
            EXPECT_TRUE(session.Keys({"p"}));
            EXPECT_TRUE(session.Click(session.MainWindow(), x, y));
            for (int i = 0; i < 10; ++i) {
                const QString text = session.Clipboard();
                if (PixelInfoLine().match(text).hasMatch()) return text;
                QThread::msleep(100);
            }
        } while (!deadline.hasExpired());
        return {};
    }
    // The same, the pixel's place and its colour on the screen read from it.
    PixelInfo PixelUnder(int x, int y) {
        const QRegularExpressionMatch m = PixelInfoLine().match(PixelTextUnder(x, y));
        if (!m.hasMatch()) return {};
        return PixelInfo{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                         m.captured(4).toInt(), m.captured(5).toInt()};
    }
    static const QRegularExpression& PixelInfoLine() {
        static const QRegularExpression info(
            "Pixel (\\d+), (\\d+):\\s+R, G, B = (\\d+), (\\d+), (\\d+)");
        return info;
    }

    // `files` dragged with the real mouse from another program's file list (as
    // a file manager offers them, a text/uri-list through the X server's
    // drag-and-drop protocol) onto the main window's empty client area at x, y
    // (by default below the data-set manager); released once the main window
    // has said it takes them. The list stands at the screen's lower right,
    // clear of that point.
    void DropFromFileList(const QStringList& files, int x = 300, int y = 420) {
        const QString list = session.StartFileList(900, 700, files);
        ASSERT_FALSE(list.isEmpty());
        // The first entry pressed, moved past the drag threshold and carried over.
        ASSERT_TRUE(session.Xdo({"windowraise", list}));
        ASSERT_TRUE(session.Xdo({"mousemove", "--window", list, "20", "8", "mousedown", "1"}));
        ASSERT_TRUE(session.Xdo({"mousemove", "--window", list, "40", "14"}));
        ASSERT_TRUE(session.Xdo({"mousemove", "--window", session.MainWindow(), QString::number(x),
                                 QString::number(y)}));
        const bool taken = !session.WaitForWindow("^Dateiliste: Ziel nimmt an$").isEmpty();
        ASSERT_TRUE(session.Xdo({"mouseup", "1"}));
        ASSERT_TRUE(taken) << session.WindowName(list).toStdString();
        ASSERT_FALSE(session.WaitForWindow("^Dateiliste: abgelegt$").isEmpty())
            << session.WindowName(list).toStdString();
    }

    // Types a line into the command window and runs it with Return.
    void RunLine(const QString& line) {
        ASSERT_TRUE(session.Type(line));
        ASSERT_TRUE(session.Keys({"Return"}));
    }

    // Runs each statement in the command window and gives the line that stands
    // below each, its answer (simplified; empty when the statement is missing).
    QStringList AnswersOf(const QStringList& statements) {
        for (const QString& statement : statements)
            RunLine(statement);
        const QStringList lines = Lines(CommandText(">" + statements.back()));
        QStringList answers;
        for (const QString& statement : statements) {
            const qsizetype at = lines.indexOf(">" + statement);
            EXPECT_GE(at, 0) << statement.toStdString();
            answers << (at >= 0 && at + 1 < lines.size() ? lines[at + 1].simplified() : QString());
        }
        return answers;
    }

    // The command window's whole text, selected through "Bearbeiten > Alles
    // markieren" and copied with Ctrl+C, once its lines hold `line` (or the
    // time is up).
    QString CommandText(const QString& line, int timeoutMs = 30000) {
        return ActiveWindowText([&](const QString& text) { return Lines(text).contains(line); },
                                timeoutMs);
    }

    // The same copy of the active text window's whole text, taken again
    // until it satisfies `done` (or the time is up).
    template <class Done> QString ActiveWindowText(Done done, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        QString text;
        do {
            session.Keys({"alt+b"});
            session.Keys({"m"});
            session.Keys({"ctrl+c"});
            // The caret back at the end, so that the next typed line does not
            // replace the selection.
            session.Keys({"ctrl+End"});
            text = session.Clipboard();
            if (done(text)) break;
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return text;
    }

    // Empties the clipboard (another program's text takes it over), sends the
    // keys to the window with the focus and reads the data of `type` that
    // the program put there; empty when none arrives.
    QByteArray CopyWith(const QStringList& keys, const QString& type) {
        EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        EXPECT_TRUE(session.Keys(keys));
        if (!session.WaitForClipboardType(type)) return {};
        return session.ClipboardData(type);
    }

    // Clicks at points of `window` (which gets the keyboard focus first) and
    // copies with `keys` again and again until the data of `type` on the
    // clipboard satisfy `done` (or the time is up): keys sent while the
    // program still finishes a drop, a paste or a dialog's change, or to a
    // window that took the first click as its activation, are lost, and a
    // click before the window has drawn its contents finds nothing to mark.
    // The last data read.
    template <class Done>
    QByteArray ClicksAndCopyUntil(const QString& window, const std::vector<QPoint>& points,
                                  const QStringList& keys, const QString& type, Done done,
                                  int timeoutMs = 10000) {
        QByteArray data;
        const QDeadlineTimer deadline(timeoutMs);
        do {
            EXPECT_TRUE(session.Focus(window)) << ShownWindows();
            for (const QPoint& p : points)
                EXPECT_TRUE(session.Click(window, p.x(), p.y()));
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.Keys(keys));
            if (session.WaitForClipboardType(type, 1000)) data = session.ClipboardData(type);
        } while (!done(data) && !deadline.hasExpired());
        return data;
    }

    // The same with one click at x, y of the main window.
    template <class Done>
    QByteArray ClickAndCopyUntil(int x, int y, const QStringList& keys, const QString& type,
                                 Done done, int timeoutMs = 10000) {
        return ClicksAndCopyUntil(session.MainWindow(), {QPoint(x, y)}, keys, type, done,
                                  timeoutMs);
    }

    static QStringList Lines(const QString& text) {
        QStringList lines = text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }

    XSession session;
};
