// A workbook dropped onto the main window opens in the office's own window on
// the desktop; the person marks ranges there with the keys and confirms each in
// Velquo's box "Excel Arbeitsmappe einlesen", and the data set gets exactly the
// ranges marked. A range of the wrong shape is refused and marked again; Cancel
// ends the import without a data set.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

namespace {

// The office starts slowly on a loaded machine, and python with it.
constexpr int kOfficeMs = 180000;
const QString kBox = QStringLiteral("^Excel Arbeitsmappe einlesen$");

// A small workbook as another program saves it: the sheet "Messung" with the
// header row Zeit, Spannung, Strom and four rows t = 1 to 4 of t, 10 t and
// 100 t + 0.5. Written as the zipped XML of the format by Python's zipfile.
bool WriteWorkbook(const QString& path) {
    static const char* const script = R"(
import sys, zipfile
rows = [["Zeit", "Spannung", "Strom"]] + [[t, 10 * t, 100 * t + 0.5] for t in range(1, 5)]
def cell(r, c, v):
    ref = "ABC"[c] + str(r + 1)
    if isinstance(v, str):
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, v)
    return '<c r="%s"><v>%s</v></c>' % (ref, v)
head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
pkg = "http://schemas.openxmlformats.org/package/2006/"
sheet = head + '<worksheet xmlns="%s"><sheetData>' % main + "".join(
    '<row r="%d">%s</row>' % (r + 1, "".join(cell(r, c, v) for c, v in enumerate(row)))
    for r, row in enumerate(rows)) + "</sheetData></worksheet>"
kind = "application/vnd.openxmlformats-"
files = {
    "[Content_Types].xml": head + '<Types xmlns="%scontent-types">'
    '<Default Extension="rels" ContentType="%spackage.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="%sofficedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" '
    'ContentType="%sofficedocument.spreadsheetml.worksheet+xml"/></Types>'
    % (pkg, kind, kind, kind),
    "_rels/.rels": head + '<Relationships xmlns="%srelationships"><Relationship Id="rId1" '
    'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (pkg, rel),
    "xl/workbook.xml": head + '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
    '<sheet name="Messung" sheetId="1" r:id="rId1"/></sheets></workbook>' % (main, rel),
    "xl/_rels/workbook.xml.rels": head + '<Relationships xmlns="%srelationships">'
    '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
    '</Relationships>' % (pkg, rel),
    "xl/worksheets/sheet1.xml": sheet,
}
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, text in files.items():
        z.writestr(name, text)
)";
    QProcess python;
    python.start("python3", {"-c", script, path});
    return python.waitForFinished(kOfficeMs) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0 && QFile::exists(path);
}

class SheetMarkingTest : public RealProgramTest {
protected:
    // The next box "Excel Arbeitsmappe einlesen" other than `previous` (each box
    // is a window of its own); empty when none shows in time.
    QString NextBox(const QString& previous, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        do {
            const QString box = session.WaitForWindow(kBox, 1000);
            if (!box.isEmpty() && box != previous) return box;
        } while (!deadline.hasExpired());
        return {};
    }

    // Marks a range in the office's window with the keys, as a person does:
    // Ctrl+Pos1 to A1, the arrows to the range's corner, Shift with the arrows
    // over the range. The office takes the keys from its own queue: the range
    // is marked once its copy (Ctrl+C, read from the clipboard) holds the
    // cells `cells` (their texts, blank-separated).
    void Mark(const QString& office, const QStringList& keys, const QString& cells) {
        ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        ASSERT_TRUE(session.Focus(office));
        ASSERT_TRUE(session.Keys(QStringList{"ctrl+Home"} + keys));
        QString copied;
        const QDeadlineTimer deadline(kOfficeMs);
        while (copied != cells && !deadline.hasExpired()) {
            session.Keys({"ctrl+c"});
            if (session.WaitForClipboardType(QStringLiteral("UTF8_STRING"), 5000))
                copied = session.Clipboard().simplified();
        }
        ASSERT_EQ(copied.toStdString(), cells.toStdString()) << ShownWindows();
    }

    // Confirms the box with its default button (OK, Ja) or a key.
    void Press(const QString& box, const QString& key) {
        ASSERT_TRUE(session.Focus(box));
        ASSERT_TRUE(session.Keys({key}));
    }
};

TEST_F(SheetMarkingTest, RangesMarkedInTheOfficeWindowBecomeTheDataSet) {
    const QString path = session.Home() + "/messung.xlsx";
    ASSERT_TRUE(WriteWorkbook(path));
    Start();
    const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
    ASSERT_FALSE(manager.isEmpty());
    DropFromFileList({path});
    // While the office starts and opens the workbook, Velquo shows that it
    // waits.
    EXPECT_FALSE(session.WaitForWindow("^Tabellenkalkulation$", kOfficeMs).isEmpty())
        << ShownWindows();

    // The office's window with the workbook, and the prompt in Velquo.
    const QString office = session.WaitForWindow("messung\\.xlsx.*LibreOffice", kOfficeMs);
    ASSERT_FALSE(office.isEmpty()) << ShownWindows();
    QString box = NextBox({}, kOfficeMs);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    // Soon the office's window stands above Velquo's windows (the data-set
    // manager had the focus when it opened), the prompt above it.
    const auto above = [&](const QStringList& order) {
        for (const QString& below : {session.MainWindow(), manager})
            if (order.contains(below) && order.indexOf(below) > order.indexOf(office)) return false;
        return order.contains(office);
    };
    QStringList stack = session.StackingOrder();
    for (const QDeadlineTimer deadline(60000); !above(stack) && !deadline.hasExpired();) {
        QThread::msleep(100);
        stack = session.StackingOrder();
    }
    ASSERT_TRUE(stack.contains(office)) << stack.join(' ').toStdString();
    for (const QString& below : {session.MainWindow(), manager}) {
        if (stack.contains(below)) {
            EXPECT_LT(stack.indexOf(below), stack.indexOf(office))
                << stack.join(' ').toStdString() << "; " << ShownWindows();
        }
    }
    if (stack.contains(box)) {
        EXPECT_LT(stack.indexOf(office), stack.indexOf(box)) << stack.join(' ').toStdString();
    }

    // X: A2:A5.
    Mark(office, {"Down", "shift+Down", "shift+Down", "shift+Down"}, "1 2 3 4");
    Press(box, "Return");
    // "Weitere Werte ...?": Ja.
    box = NextBox(box);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    Press(box, "alt+j");

    // Y, first with the header cell: B1:B5 holds a text, whose replacement the
    // person refuses, so the column is no vector of numbers.
    box = NextBox(box);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    Mark(office, {"Right", "shift+Down", "shift+Down", "shift+Down", "shift+Down"},
         "Spannung 10 20 30 40");
    Press(box, "Return");
    const QString replacement = session.WaitForWindow("^Fehler bei der Daten");
    ASSERT_FALSE(replacement.isEmpty()) << ShownWindows();
    Press(replacement, "Escape");
    // "Eindimensionale Datenstruktur erwartet!": OK, and the same step again.
    box = NextBox(box);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    Press(box, "Return");
    box = NextBox(box);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    Mark(office, {"Right", "Down", "shift+Down", "shift+Down", "shift+Down"}, "10 20 30 40");
    Press(box, "Return");
    // "Weitere Werte ...?": Nein.
    box = NextBox(box);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    Press(box, "alt+n");

    // The workbook closes in the office; the set goes where the person says.
    ASSERT_TRUE(session.WaitUntilGone("messung\\.xlsx.*LibreOffice", 60000)) << ShownWindows();
    const QString target = session.WaitForWindow("^Datensatzauswahl", 30000);
    ASSERT_FALSE(target.isEmpty()) << ShownWindows();
    Press(target, "Return");
    ASSERT_TRUE(session.WaitUntilGone("^Datensatzauswahl"));

    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?X1", "?Y1"}), (QStringList{"1 2 3 4", "10 20 30 40"}));

    // Dropped again and cancelled at the first prompt: the workbook closes and no
    // data set is made.
    DropFromFileList({path});
    const QString again = session.WaitForWindow("messung\\.xlsx.*LibreOffice", kOfficeMs);
    ASSERT_FALSE(again.isEmpty()) << ShownWindows();
    box = NextBox({}, kOfficeMs);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    // The office may raise its window and take the focus after the box came;
    // a person then clicks the box again and presses Escape once more.
    for (int i = 0; i < 5; ++i) {
        Press(box, "Escape");
        if (session.WaitUntilGone(kBox, 10000)) break;
    }
    ASSERT_TRUE(session.WaitUntilGone("messung\\.xlsx.*LibreOffice", 60000)) << ShownWindows();
    ASSERT_TRUE(session.WaitUntilGone(kBox));
    EXPECT_TRUE(session.WaitForWindow("^Datensatzauswahl", 2000).isEmpty());
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
