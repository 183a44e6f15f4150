// Data on their way through files and dialogs in the real program under a
// real X server: individual fit weights of a fit range through a project and a
// restart, computed weights in the weights dialog's grid, a section of an
// optics measurement through a project and through its evaluation file, and a
// UTF-8 sheet with a byte-order mark and an empty last cell through the main
// menu's text import.
#include "data_set_drag_fixture.h"
#include "project_save_step.h"
#include "small_files.h"

#include "core/datasets/dset.h"
#include "datafiles/xdf_container.h"
#include "support/core/arry_store.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// A data file of one data-set record of the name, its values x, y; false when
// it cannot be written.
bool WriteDataFile(const QString& path, const char* name, const std::vector<double>& x,
                   const std::vector<double>& y) {
    XtdDataFile file;
    if (file.CreateFile(QFile::encodeName(path).constData(), 0, nullptr)) return false;
    d2DSet set;
    Store(set.X, x);
    Store(set.Y, y);
    const bool written = file.WriteDataSet(set, 0, 0, name, 0) == nullptr;
    return file.Close(true) == nullptr && written;
}

// The rows of numbers of a copied table (its title line left out).
qsizetype NumberRows(const QByteArray& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[0-9]"));
    qsizetype rows = 0;
    for (const QString& line : QString::fromUtf8(text).split('\n'))
        if (number.match(line).hasMatch()) ++rows;
    return rows;
}

class DataRoadsWalkTest : public DataSetDragProgramTest {
protected:
    // The text a command file wrote into `name` of the home folder once it
    // is there; the message boxes and windows shown when it does not come.
    QString Written(const QString& name, int timeoutMs = 60000) {
        const QString text = WaitForText(session.Home() + "/" + name, timeoutMs);
        EXPECT_FALSE(text.isEmpty())
            << name.toStdString() << " was not written; " << ShownWindows();
        return text;
    }

    // A command file that makes a fit window of a peak (see below).
    QString FitOfThePeak(const QByteArray& more);

    // The box a fit shows when its weights were dropped, or any other error
    // box, among the windows shown; empty when there is none.
    QString ErrorBoxShown() {
        static const QRegularExpression box(
            QStringLiteral("^(Fehler|Achtung|Warnung|Hinweis)\\b|Kurvenanpassung"));
        for (const QString& w : session.ProgramWindows()) {
            const QString name = session.WindowName(w);
            if (box.match(name).hasMatch()) return name;
        }
        return {};
    }
};

// A data file of a Gaussian peak with a ripple on it, so that the weighted
// and the unweighted fit differ.
void WritePeak(const QString& path) {
    std::vector<double> x, y;
    for (int k = 0; k <= 20; ++k) {
        const double v = 0.25 * k, c = (v - 2.0) / 0.8;
        x.push_back(v);
        y.push_back(1.5 * std::exp(-c * c) + 0.05 * std::sin(7.0 * k));
    }
    ASSERT_TRUE(WriteDataFile(path, "Peak", x, y));
}

// A command file in the home folder that reads the peak into set 2 and fits a
// Gauss peak to its points 3 to 16, then runs `more`; its path.
QString DataRoadsWalkTest::FitOfThePeak(const QByteArray& more) {
    const QString data = session.Home() + "/peak.xdf";
    WritePeak(data);
    return WriteCommandFile("fit.dcm", "?DS(2).OPEN(\"" + data.toUtf8() +
                                           "\", 1)\r\n"
                                           "HANDLE F = FIT()\r\nF.SETDATA(DS(2))\r\n"
                                           "F.SETMODEL(3, 1)\r\nF.SETPARAM(1, 1)\r\n"
                                           "F.SETPARAM(2, 1.5)\r\nF.SETPARAM(3, 1)\r\n"
                                           "F.SUB(3, 14)\r\n" +
                                           more);
}

// A fit of a range of 14 points of a peak with individual weights, iterated
// and saved as a project with Strg+Shift+S; the program ended and started
// again with the project: "x Iterieren" in the parameter dialog (Strg+M) and
// ITERATE typed into the command window fit with the weights as before,
// without the box that says they do not fit the data, to the same chi-square.
TEST_F(DataRoadsWalkTest, IndividualWeightsOfAFitRangeComeBackWithTheProject) {
    const QString home = session.Home();
    const QString project = home + "/gewichte.dpr";
    const QString setUp =
        FitOfThePeak("VAR W = VECTOR(1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9)\r\n"
                     "F.SETWEIGHT(W)\r\nF.ITERATE(50, 1e-12)\r\n"
                     "FORMAT(\"%.12g\", F.GETCHISQR()).SAVEAS(\"" +
                     home.toUtf8() + "/chi_vorher.txt\", 1)\r\n");
    ASSERT_FALSE(HasFailure());
    Start({setUp});
    const double before = Written("chi_vorher.txt").toDouble();
    ASSERT_GT(before, 0.0);
    ASSERT_TRUE(ErrorBoxShown().isEmpty()) << ShownWindows();
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    ASSERT_NO_FATAL_FAILURE(QuitAnsweringNo());

    Start({project});
    ASSERT_TRUE(ErrorBoxShown().isEmpty()) << "the project opens with a box: " << ShownWindows();
    // A click on the fit window's title bar (inside the main window, at its
    // top left) gives it the keys; Strg+M, typed at once, opens its parameter
    // dialog, which bears the window's caption.
    const QString paramsName = QStringLiteral("^Kurvenfit 1:");
    ClickIntoTheWindow(150, 65);
    ASSERT_TRUE(session.Keys({"ctrl+m"}));
    const QString params = session.WaitForWindow(paramsName, 60000);
    ASSERT_FALSE(params.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(params));
    // "x Iterieren": the dialog shows the run's parameters and chi-square
    // once it is over, and holds still.
    const XSession::Picture shown = SettledPicture(params, session.Screenshot(params));
    ASSERT_GT(shown.width, 0) << ShownWindows();
    ASSERT_TRUE(session.Keys({"alt+i"}));
    XSession::Picture now = session.Screenshot(params);
    const QDeadlineTimer deadline(15000);
    while (now.pixels == shown.pixels && ErrorBoxShown().isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(50);
        now = session.Screenshot(params);
    }
    SettledPicture(params, std::move(now));
    ASSERT_TRUE(ErrorBoxShown().isEmpty()) << ShownWindows();
    // The dialog closed with Escape, which leaves the fit as it is.
    for (int i = 0; i < 3 && !session.WaitUntilGone(paramsName, 3000); ++i) {
        session.Focus(params);
        session.Keys({"Escape"});
    }
    ASSERT_TRUE(session.WaitUntilGone(paramsName, 1000)) << ShownWindows();
    ASSERT_TRUE(ErrorBoxShown().isEmpty()) << ShownWindows();
    // The command window (Strg+Shift+B): the chi-square of the dialog's run,
    // then ITERATE typed there and the chi-square of its run.
    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    const QString chi = QStringLiteral("?FORMAT(\"%.12g\", F.GETCHISQR())");
    const QStringList answers = AnswersOf({"HANDLE F = FIT(1)", chi, "?F.ITERATE(50, 1e-12)", chi});
    ASSERT_EQ(answers.size(), 4);
    EXPECT_NEAR(answers[1].toDouble(), before, 1e-6 * before)
        << "the dialog's run dropped the weights; " << answers.join(" | ").toStdString();
    const QStringList lines = Lines(CommandText(chi));
    const double afterCommand = lines.value(lines.lastIndexOf(">" + chi) + 1).toDouble();
    EXPECT_NE(afterCommand, -1.0);
    EXPECT_NEAR(afterCommand, before, 1e-6 * before)
        << "ITERATE dropped the weights; " << lines.join(" | ").right(800).toStdString();
    EXPECT_TRUE(ErrorBoxShown().isEmpty()) << ShownWindows();
}

// A fit range set by the command file that built the fit's data set stays
// set: through a PAUSE after it, whose notice of the file's changes reaches
// the fit window during the file, and after the file's end, when the
// command window asks the window again.
TEST_F(DataRoadsWalkTest, AFitRangeSetByTheCommandFileThatBuiltTheSetStaysSet) {
    QByteArray x = "X1 = VECTOR(0";
    for (int k = 1; k <= 20; ++k)
        x += ", " + QByteArray::number(k);
    x += ") * 0.25\r\n";
    const QByteArray home = session.Home().toUtf8();
    Start({WriteCommandFile("bereich.dcm",
                            x +
                                "Y1 = 1.5 * EXP(-SQR((X1 - 2) / 0.8)) + 0.05 * SIN(28 * X1)\r\n"
                                "HANDLE F = FIT()\r\nF.SETDATA(DS(1))\r\nF.SETMODEL(3, 1)\r\n"
                                "F.SETPARAM(1, 1)\r\nF.SETPARAM(2, 1.5)\r\nF.SETPARAM(3, 1)\r\n"
                                "F.SUB(3, 14)\r\nPAUSE(100)\r\n"
                                "FORMAT(\"%g\", F.ISSUB()).SAVEAS(\"" +
                                home + "/nach_pause.txt\", 1)\r\n")});
    EXPECT_EQ(Written("nach_pause.txt"), "1") << "the PAUSE dropped the range";
    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    const QStringList answers = AnswersOf({"HANDLE F = FIT(1)", "?F.ISSUB()"});
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1], "1") << "the file's end dropped the range; " << ShownWindows();
}

// The left and right x of the dark pixels (a text's ink) of the cell between
// the vertical grid lines around `x` in the row band between the horizontal
// grid lines around `y` of a picture, and those lines' x; -1 where none is.
struct CellInk {
    int left = -1, right = -1, inkLeft = -1, inkRight = -1;
};
CellInk InkOfCell(const XSession::Picture& picture, int x, int y) {
    const auto line = [&](int px, int py) {
        const quint32 v = picture.At(px, py);
        const int r = int(v >> 16 & 0xFF), g = int(v >> 8 & 0xFF), b = int(v & 0xFF);
        return std::abs(r - 0x80) < 24 && std::abs(g - 0x80) < 24 && std::abs(b - 0x80) < 24;
    };
    CellInk cell;
    int top = y, bottom = y;
    while (top > 0 && !line(x, top))
        --top;
    while (bottom < picture.height - 1 && !line(x, bottom))
        ++bottom;
    for (int px = x; px > 0 && cell.left < 0; --px)
        if (line(px, y) && line(px, y - 2) && line(px, y + 2)) cell.left = px;
    for (int px = x; px < picture.width && cell.right < 0; ++px)
        if (line(px, y) && line(px, y - 2) && line(px, y + 2)) cell.right = px;
    if (cell.left < 0 || cell.right < 0) return cell;
    for (int py = top + 1; py < bottom; ++py)
        for (int px = cell.left + 1; px < cell.right; ++px) {
            const quint32 v = picture.At(px, py);
            if (int(v >> 16 & 0xFF) + int(v >> 8 & 0xFF) + int(v & 0xFF) >= 300) continue;
            if (cell.inkLeft < 0 || px < cell.inkLeft) cell.inkLeft = px;
            cell.inkRight = std::max(cell.inkRight, px);
        }
    return cell;
}

// "Bearbeiten > Gewichtung..." of a fit window: "Einzelgewichte definieren"
// with the weights computed by "0 - 100 / 7": the grid's value column shows
// "-14.2857" whole, the ink of each drawn number clear of its cell's lines,
// and the cells hold the whole number, the one the editor stood in too.
TEST_F(DataRoadsWalkTest, TheWeightColumnShowsWholeNumbers) {
    Start({FitOfThePeak("F.ITERATE(50, 1e-12)\r\n\"ja\".SAVEAS(\"" + session.Home().toUtf8() +
                        "/fertig.txt\", 1)\r\n")});
    ASSERT_EQ(Written("fertig.txt"), "ja");
    ClickIntoTheWindow(150, 65);
    ASSERT_TRUE(session.Keys({"alt+b"}));
    ASSERT_TRUE(session.Keys({"g"}));
    const QString weights = session.WaitForWindow("^Gewichtung der Fitdaten", 60000);
    ASSERT_FALSE(weights.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(weights));
    const XSession::Picture before = SettledPicture(weights, session.Screenshot(weights));
    ASSERT_GT(before.width, 0) << ShownWindows();
    // The scheme by its letter; the formula's field is the third stop from
    // there (the arrow button beside the schemes is off for this one).
    ASSERT_TRUE(session.Keys({"alt+e"}));
    ASSERT_TRUE(session.Keys({"Tab", "Tab", "Tab"}));
    ASSERT_TRUE(session.Type("0 - 100 / 7"));
    ASSERT_TRUE(session.Keys({"alt+b"}));
    // The grid shows the computed weights once the picture has changed and
    // holds still.
    XSession::Picture shown = session.Screenshot(weights);
    const QDeadlineTimer deadline(15000);
    while (shown.pixels == before.pixels && !deadline.hasExpired()) {
        QThread::msleep(50);
        shown = session.Screenshot(weights);
    }
    shown = SettledPicture(weights, std::move(shown));
    // The grid stands at the dialog's right (its template: 200 .. 303 of 310
    // units wide, 7 .. 143 of 170 high); the value column is its right part,
    // the second row lies a little below its top.
    ASSERT_GT(shown.width, 0);
    const int x = shown.width * 265 / 310;
    for (const int y : {shown.height * 33 / 170, shown.height * 60 / 170}) {
        const CellInk cell = InkOfCell(shown, x, y);
        SCOPED_TRACE(y);
        ASSERT_GE(cell.left, 0) << "no grid line left of the value";
        ASSERT_GE(cell.right, 0) << "no grid line right of the value";
        ASSERT_GE(cell.inkLeft, 0) << "no value drawn";
        EXPECT_GE(cell.inkLeft - cell.left, 3) << "the value is cut at its left";
        EXPECT_GE(cell.right - cell.inkRight, 1) << "the value is cut at its right";
        // Eight characters are much wider than the "1" before.
        EXPECT_GE(cell.inkRight - cell.inkLeft, (cell.right - cell.left) / 3);
    }
    // The first cell's editor, which Tab reaches, holds the new weight too,
    // and so does the second cell's, which the arrow key moves it to.
    ASSERT_TRUE(session.Keys({"Tab"}));
    EXPECT_EQ(CopiedText(weights, "14", {"ctrl+a", "ctrl+c"}).trimmed(), "-14.2857")
        << "the first cell's editor shows the old weight";
    ASSERT_TRUE(session.Keys({"Down"}));
    EXPECT_EQ(CopiedText(weights, "14", {"ctrl+a", "ctrl+c"}).trimmed(), "-14.2857");
    ASSERT_TRUE(session.Keys({"Escape"}));
}

class OpticsSectionWalkTest : public DataRoadsWalkTest {
protected:
    // The measurement's values as "Bearbeiten > Kopieren > Datenwerte" of the
    // optics window puts them on the clipboard as text, once it holds `rows`
    // rows of numbers (or the time is up); the rows it holds.
    qsizetype CopiedRows(qsizetype rows) {
        return NumberRows(ClickAndCopyUntil(
            15, 420, {"alt+b", "k", "d"}, QStringLiteral("UTF8_STRING"),
            [&](const QByteArray& text) { return NumberRows(text) == rows; }, 20000));
    }

    // "Datenausschnitt" (Strg+A) of the optics window; the dialog, empty when
    // it does not show.
    QString SectionDialog() {
        ClickIntoTheWindow();
        session.Keys({"ctrl+a"});
        return session.WaitForWindow("^Datenausschnitt", 60000);
    }

    // The text of the dialog's field that the key of its label reaches.
    QString FieldText(const QString& key) {
        EXPECT_TRUE(session.Keys({key}));
        QString text;
        for (int i = 0; i < 20 && (text.isEmpty() || text == "leer"); ++i) {
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.Keys({"ctrl+a", "ctrl+c"}));
            QThread::msleep(100);
            text = session.Clipboard();
        }
        return text.trimmed();
    }

    // The section typed into the dialog's bounds, taken with Return.
    void TypeSection(const QString& lower, const QString& upper) {
        const QString dialog = SectionDialog();
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(dialog));
        for (const auto& [key, value] : {std::pair{"alt+u", lower}, std::pair{"alt+o", upper}}) {
            ASSERT_TRUE(session.Keys({key}));
            ASSERT_TRUE(session.Keys({"ctrl+a"}));
            ASSERT_TRUE(session.Type(value));
        }
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Datenausschnitt")) << ShownWindows();
    }

    // The window holds the section of 331 points, the dialog shows its
    // bounds; "Alle Elemente" brings every one of the 601 points back.
    void ExpectTheSectionOfTheWholeMeasurement() {
        EXPECT_EQ(CopiedRows(331), 331) << ShownWindows();
        const QString dialog = SectionDialog();
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(dialog));
        EXPECT_NEAR(FieldText("alt+u").toDouble(), 1.5, 0.003);
        EXPECT_NEAR(FieldText("alt+o").toDouble(), 2.5, 0.006);
        ASSERT_TRUE(session.Keys({"alt+a"}));
        // The button fills in the whole range before Return takes it.
        for (int i = 0; i < 50 && FieldText("alt+l").toInt() < 600; ++i)
            QThread::msleep(100);
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Datenausschnitt")) << ShownWindows();
        EXPECT_EQ(CopiedRows(601), 601) << "not all points came back; " << ShownWindows();
    }
};

// A measurement of 601 points from 400 to 1000 nm in the optics window, shown
// over the energy, its section 1.5 .. 2.5 eV chosen ("Datenausschnitt") and
// saved with "Projekt speichern" and "Auswertung speichern" (*.trd): the
// project opened at the next start, and the evaluation opened in a new
// optics window of another start, show the section, and "Alle Elemente"
// brings back all 601 points.
TEST_F(OpticsSectionWalkTest, ASavedSectionKeepsTheWholeMeasurement) {
    const QString home = session.Home();
    const QString data = home + "/messung.xdf", project = home + "/ausschnitt.dpr",
                  evaluation = home + "/ausschnitt.trd";
    std::vector<double> x, y;
    for (int k = 0; k <= 600; ++k) {
        x.push_back(400 + k);
        y.push_back(0.8 + 0.05 * std::sin(0.05 * k));
    }
    ASSERT_TRUE(WriteDataFile(data, "Messung", x, y));
    Start();
    RunCommandFileByMenu(WriteCommandFile(
        "messung.dcm", "FORMAT(\"%i\", DS(2).OPEN(\"" + data.toUtf8() + "\", 1)).SAVEAS(\"" +
                           home.toUtf8() + "/geladen.txt\", 1)\r\n"));
    ASSERT_EQ(Written("geladen.txt"), "1");
    const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
    ASSERT_FALSE(manager.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+t"}));
    DragSecondSetIntoTheMainWindow(manager);
    ASSERT_EQ(CopiedRows(601), 601) << ShownWindows();
    // "Energie in eV" (Strg+E).
    ClickIntoTheWindow();
    ASSERT_TRUE(session.Keys({"ctrl+e"}));
    ASSERT_NO_FATAL_FAILURE(TypeSection("1.5", "2.5"));
    ASSERT_EQ(CopiedRows(331), 331) << ShownWindows();
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    // "Auswertung speichern" (Strg+S) asks for the name of a new evaluation.
    const QString save = [&] {
        ClickIntoTheWindow();
        session.Keys({"ctrl+s"});
        return session.WaitForWindow("^Auswertung speichern", 60000);
    }();
    ASSERT_FALSE(save.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(evaluation));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Auswertung speichern")) << ShownWindows();
    ASSERT_TRUE(XSession::WaitForFile(evaluation)) << ShownWindows();
    ASSERT_NO_FATAL_FAILURE(QuitAnsweringNo());

    {
        SCOPED_TRACE("the project");
        Start({project});
        ExpectTheSectionOfTheWholeMeasurement();
        ASSERT_NO_FATAL_FAILURE(QuitAnsweringNo());
    }
    {
        SCOPED_TRACE("the evaluation file");
        Start();
        CloseDataSetManager();
        ASSERT_TRUE(session.Keys({"ctrl+shift+t"}));
        const QString open = KeysUntil({"ctrl+F3"}, "^Auswertung laden");
        ASSERT_FALSE(open.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Type(evaluation));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Auswertung laden")) << ShownWindows();
        ExpectTheSectionOfTheWholeMeasurement();
    }
}

// A sheet saved as UTF-8 with a byte-order mark, its second line's last cell
// empty, imported through "Datei > Importieren > Textformate...", the two
// columns behind the time as two sets: no box says a line could not be read
// whole, the empty cell is a missing value, and the data-set manager names the
// first set "Kraft vs. Zeit", without the mark.
TEST_F(DataRoadsWalkTest, TheMenuTextImportTakesAMarkedUtf8SheetWithEmptyLastCells) {
    const QString path = session.Home() + "/markiert.csv";
    ASSERT_TRUE(
        WriteFile(path, "\xEF\xBB\xBFZeit\tKraft\tRest\n0,5\t1,5\t2,5\n1\t3\t\n1,5\t4,5\t6\n"));
    Start();
    CloseDataSetManager();
    ASSERT_NO_FATAL_FAILURE(OpenTextImportOf(path));
    // Both columns behind the time, "Kraft" and "Rest", as two sets.
    ASSERT_TRUE(session.Keys({"alt+a"}));
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type("2"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden")) << ShownWindows();
    ASSERT_FALSE(session.WaitForWindow("^Datensatzauswahl").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datensatzauswahl")) << ShownWindows();

    // The command window answers once the import is over (a box would keep
    // the keys).
    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?X1", "?Y1", "?Y2"}),
              (QStringList{"0.5 1 1.5", "1.5 3 4.5", "2.5 -NAN 6"}))
        << ShownWindows();
    EXPECT_TRUE(ErrorBoxShown().isEmpty()) << ShownWindows();
    // The first set made the active one (Alt+1): the data-set manager (Strg+W)
    // names it in its caption.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"alt+1"}));
    ASSERT_TRUE(session.Keys({"ctrl+w"}));
    const QString manager = session.WaitForWindow("^Datensatz 1:", 60000);
    ASSERT_FALSE(manager.isEmpty()) << ShownWindows();
    const QString caption = session.WindowName(manager);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Datensatz 1: Kraft vs. Zeit")))
        << caption.toStdString() << " (" << caption.toUtf8().toHex(' ').toStdString() << ")";
}

} // namespace
