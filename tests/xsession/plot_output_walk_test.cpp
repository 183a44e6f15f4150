// Walks through a plot of the real program under a real X server: the page it
// puts on the desktop's clipboard as SVG, read back by another program, and a
// sine drawn over a logarithmic axis, read from the screen.
#include "plot_program_fixture.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <map>

namespace {

// "Bearbeiten > Grafik kopieren" of a plot puts its page on the clipboard as
// SVG too, for programs that take no metafile: its declared size is the
// paper's, 297 x 210 mm for the A4 landscape page, so that it is pasted into a
// document at its real size, and its texts are words, not single characters.
TEST_F(PlotProgramTest, TheClipboardSvgOfAPlotDeclaresThePapersSize) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    // The click on the plot's margin makes it the active window, whose menu
    // then stands in the menu bar and takes the keys typed at once.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
    ASSERT_TRUE(session.Click(session.MainWindow(), 15, 420));
    ASSERT_TRUE(session.Keys({"alt+b"}));
    ASSERT_TRUE(session.Keys({"g"}));
    ASSERT_TRUE(session.WaitForClipboardType(QStringLiteral("image/svg+xml"), 60000))
        << ShownWindows();
    const QByteArray svg = session.ClipboardData(QStringLiteral("image/svg+xml"));
    ASSERT_FALSE(svg.isEmpty()) << ShownWindows();
    static const QRegularExpression size(
        "<svg[^>]*\\swidth=\"([0-9.]+)mm\"[^>]*\\sheight=\"([0-9.]+)mm\"");
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(svg));
    ASSERT_TRUE(m.hasMatch()) << svg.left(600).toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 297.0, 1.0) << svg.left(600).toStdString();
    EXPECT_NEAR(m.captured(2).toDouble(), 210.0, 1.0) << svg.left(600).toStdString();
    // Its texts are whole runs (the axes' numbers), not one element per
    // character, so that a drawing program edits them as words.
    static const QRegularExpression text("<text[^>]*>([^<]*)</text>");
    qsizetype longest = 0;
    for (const QRegularExpressionMatch& t : text.globalMatch(QString::fromUtf8(svg)))
        longest = std::max(longest, t.captured(1).trimmed().size());
    EXPECT_GE(longest, 2) << svg.left(3000).toStdString();
}

// "Datei > Export > Grafik in Datei, hohe Auflösung..." opens the export's
// dialog with the PNG picture chosen: a name ending in ".png" gets a picture of
// the page at 300 dots per inch, not a metafile, and so does a name typed
// without an extension, which the dialog's chosen kind completes. A dot in a
// name is part of the name unless a kind the dialog offers follows it: a date
// or a length in the name keeps its end, and the chosen kind's extension is
// added, in the high-resolution and in the plain export ("Grafik in Datei
// (Metafile)...", which proposes the metafile).
TEST_F(PlotProgramTest, TheHighResolutionExportWritesAPictureNamedPng) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    const QString title = QStringLiteral("^Grafik speichern in Windows Metafile");
    struct Export {
        QString menuKey; // "a" the high resolution, "d" the metafile
        QString typed;
        QString written;
        QString notWritten;
    };
    const Export exports[] = {
        {"a", "hires.png", "hires.png", "hires.emf"},
        {"a", "ohne_endung", "ohne_endung.png", "ohne_endung.emf"},
        {"a", "Messung_17.12.2026", "Messung_17.12.2026.png", "Messung_17.12.emf"},
        {"a", "Spektrum_2.5mm", "Spektrum_2.5mm.png", "Spektrum_2.emf"},
        {"d", "Probe_v1.5", "Probe_v1.5.emf", "Probe_v1.emf"},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.typed.toStdString());
        const QString dialog = PlotMenuUntil({"alt+d", "x", e.menuKey}, title);
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(session.Home() + "/" + e.typed));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone(title));
        const QString written = session.Home() + "/" + e.written;
        QByteArray head;
        for (int i = 0; i < 100 && head.size() < 64; ++i) {
            QThread::msleep(100);
            QFile file(written);
            if (file.open(QIODevice::ReadOnly)) head = file.read(64);
        }
        ASSERT_EQ(head.size(), 64) << ShownWindows();
        if (written.endsWith(QStringLiteral(".png"))) {
            EXPECT_EQ(QImage(written).size(), QSize(3508, 2480));
        } else {
            // An enhanced metafile names itself behind its header record's
            // first fields.
            EXPECT_EQ(head.mid(40, 4), QByteArray(" EMF")) << head.toHex().toStdString();
        }
        EXPECT_FALSE(QFile::exists(session.Home() + "/" + e.notWritten));
    }
}

// The pixels of the most frequent strongly coloured shade of a picture (the
// curve's colour: frame, axes and texts are black or grey), each as its
// column and its row.
std::vector<QPoint> PixelsOfTheCurve(const XSession::Picture& picture) {
    std::map<quint32, int> counts;
    const auto coloured = [](quint32 v) {
        const int r = int(v >> 16 & 0xFF), g = int(v >> 8 & 0xFF), b = int(v & 0xFF);
        return std::max({r, g, b}) - std::min({r, g, b}) > 120;
    };
    for (quint32 v : picture.pixels)
        if (coloured(v)) ++counts[v];
    if (counts.empty()) return {};
    const quint32 curve =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    std::vector<QPoint> points;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.At(x, y) == curve) points.emplace_back(x, y);
    return points;
}

// A sine over a logarithmic Y axis: its values at or below 0 lie at minus
// infinity, so the line goes down to the lower frame where the sine falls to 0
// and comes back up from there where it rises again. No line of the curve's
// colour comes down from the upper frame: at its top row the curve runs
// down only a few pixels, round as the sine's maxima are.
TEST_F(PlotProgramTest, ASineOnALogAxisComesBackFromBelow) {
    Start();
    CloseDataSetManager();
    OpenCommandWindow();
    OpenPlotWithOneDiagram();
    for (const char* line :
         {"VAR T, S", "DIM(T, 301)", "T.FILL(0, 10)", "S = SIN(T)", "?PK.ADDCURVE(T, S)",
          "?PK.SETCURVECOLOR(3)", "?PK.SETAXIS(1, 3)", "?PK.SETAXIS(-1)"}) {
        ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
        RunLine(line);
    }
    ASSERT_TRUE(session.Keys({"ctrl+shift+b"}));
    const QStringList lines = Lines(CommandText(">?PK.SETAXIS(-1)"));
    for (const char* statement :
         {"?PK.ADDCURVE(T, S)", "?PK.SETCURVECOLOR(3)", "?PK.SETAXIS(1, 3)", "?PK.SETAXIS(-1)"}) {
        const qsizetype at = lines.indexOf(QString(">") + statement);
        ASSERT_GE(at, 0) << statement << ": " << lines.join('|').toStdString();
        EXPECT_EQ(lines.value(at + 1), "1") << statement << ": " << lines.join('|').toStdString();
    }
    // The plot in front, as a click on its margin brings it.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Click(session.MainWindow(), 15, 420));
    QThread::msleep(1000);
    const XSession::Picture picture = session.Screenshot(session.MainWindow());
    ASSERT_GT(picture.width, 0);
    const std::vector<QPoint> curve = PixelsOfTheCurve(picture);
    ASSERT_GT(curve.size(), 200u) << "no curve on the screen";
    int top = picture.height, bottom = 0;
    std::map<int, std::vector<int>> columns;
    for (const QPoint& p : curve) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        columns[p.x()].push_back(p.y());
    }
    // The curve's runs down from its top row: the sine's maxima are round
    // there, a line coming in from the upper frame is straight.
    int longestRun = 0, runColumn = -1;
    for (auto& [x, rows] : columns) {
        std::sort(rows.begin(), rows.end());
        if (rows.front() > top + 1) continue;
        int run = 1;
        while (size_t(run) < rows.size() && rows[size_t(run)] == rows.front() + run)
            ++run;
        if (run > longestRun) {
            longestRun = run;
            runColumn = x;
        }
    }
    const int height = bottom - top + 1;
    ASSERT_GT(height, 100) << "the curve is too flat to judge";
    EXPECT_LT(longestRun, height / 10) << "a vertical line of " << longestRun << " of " << height
                                       << " pixels down from the top at column " << runColumn;
}

} // namespace
