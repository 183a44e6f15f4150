// The vantrel program itself: started with a diagram object file on the
// offscreen platform it opens the object, stays up, and ends cleanly when told
// to, writing its settings under its own root on the way out.
#include "plotwin/plot_window.h"
#include "server/storage/object_storage.h"
#include "server/ole_plot_info.h"
#include "server/vantrel_window.h"
#include "server/storage/xdf_stream_file.h"

#include "datafiles/xdf_layout.h"
#include "plot/model/diagram_settings.h"
#include "support/plot/diagram_builder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include "test_program_paths.h"

namespace {

// True once the process has a handler for SIGTERM (the caught-signals mask of
// /proc/PID/status), false when it ends first or does not get one in a minute.
bool WaitUntilSigtermIsCaught(pid_t pid, QProcess& process) {
    QElapsedTimer timer;
    timer.start();
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    while (timer.elapsed() < 60000) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ull << (SIGTERM - 1))) return true;
        }
        if (process.waitForFinished(20)) return false;
    }
    return false;
}

TEST(VantrelProgram, OpensAnObjectFileAndEndsCleanlyWhenTold) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("objekt.dgo").toStdString();
    {
        PlotWindow plot(nullptr, "Plot");
        plot.AddDiagram(NewDiagram(kDiagram2D), 1, "Eins", -1);
        ObjectStorage storage;
        XtdEmbFile file;
        file.OpenWrite(storage.OpenStream(kDiagramStreamName, true), 0, "");
        const OlePlotInfo info{96, 96, 100};
        ASSERT_EQ(file.WriteBlob(kXdfOlePlotInfo, &info, sizeof info, 0), nullptr);
        ASSERT_EQ(file.WriteText("/messungen/lauf7.dgm", 0, kXdfText), nullptr);
        ASSERT_EQ(plot.WritePlot(file), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
        ASSERT_EQ(storage.Save(path.c_str()), nullptr);
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("HOME", dir.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VANTREL_BINARY), {QString::fromStdString(path)});
    ASSERT_TRUE(process.waitForStarted(60000));
    // The program catches SIGTERM from the first line of its main and acts on it
    // once its window holds the object, so the signal waits only until the
    // handler is there (before that the loader is still at work and the signal
    // would end the process as it ends any). A box left waiting, or a crash on
    // the open, shows in how the program ends and in the settings it writes on
    // the way out.
    ASSERT_TRUE(WaitUntilSigtermIsCaught(pid_t(process.processId()), process));
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // The close query kept the object's plot file name as the server's last folder.
    QFile ini(dir.filePath("config/Halvorn/Vantrel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    EXPECT_TRUE(settings.contains("lauf7.dgm"))
        << settings.toStdString() << process.readAllStandardError().toStdString()
        << process.readAllStandardOutput().toStdString();
}

} // namespace
