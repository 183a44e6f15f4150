// The program started as a person starts it: the built binary, its main window,
// its menus and its close query, in a fresh settings folder.
#include "core/arrays/arry.h"
#include "datafiles/xdf_container.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "platform/qt/window.h"
#include "support/plot/diagram_builder.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include "test_program_paths.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString output;
    QImage shot;
};

ProgramRun StartProgram(const QString& configDir, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", configDir);
    env.insert("HOME", configDir);
    const QString shot = configDir + "/shot.png";
    QFile::remove(shot);
    env.insert("VELQUO_SELFCHECK", shot);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELQUO_PROGRAM), args);
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.shot = QImage(shot);
    return run;
}

// A plot file holding one 2-D diagram with a period of a sine.
void WriteSinusPlot(const std::string& name) {
    win::Window owner(nullptr);
    PlotWindow plot(&owner, "Sinus");
    auto* d = NewDiagram(kDiagram2D);
    auto* x = new Arry;
    auto* y = new Arry;
    x->Construct1D(kArryDouble, 200);
    y->Construct1D(kArryDouble, 200);
    for (int32_t i = 0; i < 200; ++i) {
        x->At1D<double>(i) = i * 0.0314;
        y->At1D<double>(i) = std::sin(i * 0.0314);
    }
    ASSERT_NE(AddCurveFromArrays(*d, x, y, nullptr, 1, true, false), nullptr);
    ScalingOf(*d).AutoScaleAll(true);
    plot.AddDiagram(d, 1, "Sinus", -1);
    XtdDataFile out;
    ASSERT_EQ(out.CreateFile(name.c_str(), 0, "Sinus", true), nullptr);
    ASSERT_EQ(plot.WritePlot(out), nullptr);
    ASSERT_EQ(out.Close(true), nullptr);
}

} // namespace

TEST(Startup, APlotFileOfTheCommandLineOpensInAPlotWindow) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const std::string file = config.filePath("sinus.dgm").toStdString();
    WriteSinusPlot(file);
    const ProgramRun run = StartProgram(config.path(), {QString::fromStdString(file)});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("box:")) << run.output.toStdString();
    const QRegularExpression line(
        QStringLiteral("plot: (.*) \\| diagrams 1 curves 1 at (\\d+) (\\d+) (\\d+) (\\d+)"));
    const QRegularExpressionMatch m = line.match(run.output);
    ASSERT_TRUE(m.hasMatch()) << run.output.toStdString();
    EXPECT_TRUE(m.captured(1).contains("sinus.dgm")) << m.captured(1).toStdString();
    // The diagram is drawn: the plot's page holds dark pixels of its frame and
    // curve, and light ones of the paper.
    ASSERT_FALSE(run.shot.isNull());
    const QRect page(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                     m.captured(5).toInt());
    ASSERT_GT(page.width(), 50);
    int dark = 0, light = 0;
    for (int y = page.top(); y <= page.bottom() && y < run.shot.height(); ++y)
        for (int x = page.left(); x <= page.right() && x < run.shot.width(); ++x) {
            const int g = qGray(run.shot.pixel(x, y));
            dark += g < 80;
            light += g > 230;
        }
    EXPECT_GT(dark, 100);
    EXPECT_GT(light, page.width() * page.height() / 4);
}

TEST(Startup, ACommandFileOfTheCommandLineRunsInTheCommandWindow) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const std::string file = config.filePath("run.dcm").toStdString();
    std::ofstream(file, std::ios::binary) << "VAR FAKTOR\r\nFAKTOR=6\r\n?FAKTOR*7\r\n";
    const ProgramRun run = StartProgram(config.path(), {QString::fromStdString(file)});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QRegularExpression line(QStringLiteral("command: Befehlseingabe \\| (.*)"));
    const QRegularExpressionMatch m = line.match(run.output);
    ASSERT_TRUE(m.hasMatch()) << run.output.toStdString();
    EXPECT_TRUE(m.captured(1).contains("42")) << m.captured(1).toStdString();
}

TEST(Startup, MainWindowWithMenusOpensAndClosesThroughItsCloseQuery) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const ProgramRun run = StartProgram(config.path(), {});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The first start opens at 640 by 480 with the German menu titles.
    EXPECT_TRUE(run.output.contains("window: Velquo 640x480")) << run.output.toStdString();
    // UTF-16 literals: the program's narrow literals are Windows-1252.
    for (const char16_t* title : {u"menu: &Datei", u"menu: Daten&sätze", u"menu: &Fenster",
                                  u"menu: &Ebene", u"menu: &Hilfe"})
        EXPECT_TRUE(run.output.contains(QString::fromUtf16(title)))
            << QString::fromUtf16(title).toStdString();
    EXPECT_TRUE(run.output.contains("splash: 1"));
    EXPECT_FALSE(run.output.contains("box:")) << run.output.toStdString();
    // The screenshot shows a menu bar above the grey MDI area and a status bar.
    ASSERT_FALSE(run.shot.isNull());
    EXPECT_EQ(run.shot.size(), QSize(640, 480));
    const QRgb area = run.shot.pixel(320, 240);
    EXPECT_NE(area, run.shot.pixel(20, 8)) << "menu bar text";
    EXPECT_LT(qGray(area), 200) << "the MDI area is darker than the bars";
    EXPECT_GT(qGray(run.shot.pixel(5, 5)), qGray(area));
    EXPECT_GT(qGray(run.shot.pixel(5, 475)), qGray(area));

    // The default settings were copied on the first start, and the frame wrote
    // its placement at the close.
    QSettings settings(config.path() + "/Halvorn/Velquo.ini", QSettings::IniFormat);
    // The defaults are read where they are shipped: the settings folder holds one file.
    EXPECT_FALSE(QFile::exists(config.path() + "/Halvorn/velquo.ini"));
    EXPECT_EQ(settings.value("Frame/W").toString(), "dword:640");
    // The tool bars' layout was kept at the close as well.
    EXPECT_TRUE(settings.value("ToolBars/State").toString().startsWith("hex(3):"))
        << settings.value("ToolBars/State").toString().toStdString();
    EXPECT_EQ(settings.value("ToolBars/Flat").toString(), "dword:1");
    // Link codes: projects and data files go to the import, plots (40, "(") to a
    // plot window, command files (60, "<") to the command window.
    EXPECT_EQ(settings.value("Links/dpr").toString(), "dword:0");
    EXPECT_EQ(settings.value("Links/dgm").toString(), "dword:40");
    EXPECT_EQ(settings.value("Links/dcm").toString(), "dword:60");
}

TEST(Startup, PlacementIsKeptAndAProjectArgumentSkipsTheSplash) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_EQ(StartProgram(config.path(), {}).exitCode, 0);
    {
        QSettings settings(config.path() + "/Halvorn/Velquo.ini", QSettings::IniFormat);
        settings.setValue("Frame/W", "dword:700");
        settings.setValue("Frame/H", "dword:500");
    }
    const ProgramRun second = StartProgram(config.path(), {"X.DPR"});
    ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("window: Velquo 700x500")) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("splash: 0"));
    // A file whose name only contains dpr keeps the splash.
    const ProgramRun third = StartProgram(config.path(), {"X.dpr.txt"});
    EXPECT_TRUE(third.output.contains("splash: 1"));
}

// A plot made by a command file of the command line: its diagram's axes take
// the curve's data, so the whole curve shows on the page (red pixels over most
// of its width and height), not a corner of it in axes of 0 to 1.
TEST(Startup, APlotOfACommandFileShowsItsWholeCurve) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const std::string file = config.filePath("kurve.dcm").toStdString();
    std::ofstream(file, std::ios::binary) << "HANDLE P = PLOT()\r\n"
                                             "VAR T = VECTOR(0, 50, 100, 150, 200, 250, 300)\r\n"
                                             "VAR S = VECTOR(-50, 0, 120, 330, 620, 1000, 1600)\r\n"
                                             "?P.ADDDIAG(2)\r\n"
                                             "?P.ADDCURVE(T, S)\r\n"
                                             "?P.SETCURVECOLOR(2)\r\n";
    const ProgramRun run = StartProgram(config.path(), {QString::fromStdString(file)});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("box:")) << run.output.toStdString();
    const QRegularExpression line(
        QStringLiteral("plot: (.*) \\| diagrams 1 curves 1 at (\\d+) (\\d+) (\\d+) (\\d+)"));
    const QRegularExpressionMatch m = line.match(run.output);
    ASSERT_TRUE(m.hasMatch()) << run.output.toStdString();
    ASSERT_FALSE(run.shot.isNull());
    const QRect page(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                     m.captured(5).toInt());
    ASSERT_GT(page.width(), 100);
    ASSERT_GT(page.height(), 100);
    QRect red;
    for (int y = page.top(); y <= page.bottom() && y < run.shot.height(); ++y)
        for (int x = page.left(); x <= page.right() && x < run.shot.width(); ++x) {
            const QColor c(run.shot.pixel(x, y));
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) red |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(red.isEmpty()) << "no curve drawn";
    EXPECT_GT(red.width(), page.width() / 2) << red.width() << " of " << page.width();
    EXPECT_GT(red.height(), page.height() / 3) << red.height() << " of " << page.height();
}
