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

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include "test_program_paths.h"

namespace {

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
    // The program takes SIGTERM from its first moment and acts on it once its
    // window holds the object, so the signal needs no wait for the open. A box
    // left waiting, or a crash on the open, shows in how the program ends and
    // in the settings it writes on the way out.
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
