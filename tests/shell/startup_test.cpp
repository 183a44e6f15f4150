// The program started as a person starts it: the built binary, its main window,
// its menus and its close query, in a fresh settings folder.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.shot = QImage(shot);
    return run;
}

} // namespace

TEST(Startup, MainWindowWithMenusOpensAndClosesThroughItsCloseQuery) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const ProgramRun run = StartProgram(config.path(), {});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The first start opens at 640 by 480 with the German menu titles.
    EXPECT_TRUE(run.output.contains("window: Velquo 640x480")) << run.output.toStdString();
    // UTF-16 literals: the program's narrow literals are Windows-1252.
    for (const char16_t* title : {u"menu: &Datei", u"menu: Daten&sätze", u"menu: &Fenster",
                                  u"menu:      &Ebene", u"menu: &Hilfe"})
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
    EXPECT_TRUE(QFile::exists(config.path() + "/Halvorn/velquo.ini"));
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
