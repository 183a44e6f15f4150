// Vantrel on the storage that documents embed: an object stream put into a
// compound file of another writer opens in the view, an edit written back with
// "Aktualisieren" leaves every other stream as it was (checked with olefile),
// and in the program's own window Strg+Z undoes, the help menu shows once and
// "Drucken" writes the diagram into a PDF.
#include "server/vantrel_frame.h"
#include "server/vantrel_window.h"

#include "datafiles/xdf_layout.h"
#include "platform/qt/printer.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_settings.h"
#include "plotdlg/plotdlg_install.h"
#include "plotwin/plot_print.h"
#include "server/ole_plot_info.h"
#include "server/storage/object_storage.h"
#include "server/storage/xdf_stream_file.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include "velquo_source_paths.h"

namespace {

using win::TestDriver;

// The origin x0 and the first size value, 0.35, let two of these stand side by side: at 0.05 and
// 0.55 they start 0.5 apart. The callers pass the returned pointer straight to AddDiagram and
// never delete it.
Diagram* LineDiagram(double x0, const char* title) {
    auto* d = NewDiagram(kDiagram2D);
    SetDiagramOrigin(*d, x0, 0.3);
    SetDiagramSize(*d, 0.35, 0.4, 0.3);
    // Kinds 0 and 1 each get one axis at index 0, which must be added before AxisAt can look it
    // up. Both run from 0 to 10, so the curve through (0, 5) and (10, 5) lies inside the diagram.
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        AddAxisFromDesc(*d, desc);
        AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 10, 0);
    }
    Curve* c = AddCurveFromArrays(*d, Values({0, 10}), Values({5, 5}), nullptr, 1, true, false);
    c->colorIndex = 2;
    c->symbolType = 0;
    c->lineWidth = 300;
    // The size limit cuts a title that is too long and still ends it with a null; the "%s" keeps a
    // percent sign in a title from being read as a format.
    std::snprintf(SettingsOf(*d).title, sizeof SettingsOf(*d).title, "%s", title);
    return d;
}

// What olefile, an independent reader of compound files, lists of a file: the
// root's class id and each stream's name, size and digest.
QString OleListing(const QString& file) {
    QProcess p;
    // No shell is involved, so the path needs no quoting and reaches the script as sys.argv[1].
    // Sorting the entries makes two listings comparable as plain text.
    p.start("/usr/bin/python3", {"-c",
                                 "import olefile, sys, hashlib\n"
                                 "o = olefile.OleFileIO(sys.argv[1])\n"
                                 "print('root', o.root.clsid)\n"
                                 "for e in sorted(o.listdir()):\n"
                                 "    d = o.openstream(e).read()\n"
                                 "    print('/'.join(e), len(d), hashlib.sha1(d).hexdigest())\n",
                                 file});
    // A process that could not start ends up here too; the callers then miss the stream names they
    // look for.
    if (!p.waitForFinished(60000)) return "timeout";
    // Standard error is part of the listing, so a Python exception shows up in it as a
    // "Traceback".
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

bool HaveOlefile() {
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import olefile"});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A listing line is the stream's path, a space, its size and its digest. Matching the name with
// the space after it keeps streams whose names merely begin the same way.
QString WithoutLinesOf(const QString& listing, const QString& stream) {
    QStringList kept;
    for (const QString& line : listing.split('\n'))
        if (!line.startsWith(stream + " ")) kept << line;
    return kept.join('\n');
}

class VantrelObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCurvePainter2D();
        RegisterPlotdlgResources();
    }
    // This runs after a failed assertion as well, so a modifier key held in one test does not
    // reach the next.
    void TearDown() override { TestDriver::ReleaseModifiers(); }

    // A copy of a spreadsheet that an office program saved as a compound file,
    // with a diagram object stream added the way the plot code writes it.
    QString DocumentWithDiagram() {
        const QString path = dir.filePath("messung.xls");
        // Save below writes to the same path, so working on a copy leaves the test data untouched.
        QFile::copy(QStringLiteral(VELQUO_TEST_DATA_DIR "/compound/messung.xls"), path);
        ObjectStorage storage;
        // A null result means success here and in the calls below. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(storage.Load(path.toStdString().c_str()), nullptr);
        PlotWindow plot(nullptr, "Plot");
        plot.AddDiagram(LineDiagram(0.05, "links"), 1, "Erstes", -1);
        plot.AddDiagram(LineDiagram(0.55, "rechts"), 1, "Zweites", -1);
        // Wider than high, so that turning the paper to portrait later is a visible change.
        plot.paperWidth = 180;
        plot.paperHeight = 120;
        XtdEmbFile file;
        file.OpenWrite(storage.OpenStream(kDiagramStreamName, true), 0, "");
        const OlePlotInfo info{96, 96, 100};
        EXPECT_EQ(file.WriteBlob(kXdfOlePlotInfo, &info, sizeof info, 0), nullptr);
        EXPECT_EQ(plot.WritePlot(file), nullptr);
        // The stream is closed before the storage is saved, so that the file on disk gets the
        // finished object.
        EXPECT_EQ(file.Close(true), nullptr);
        EXPECT_EQ(storage.Save(path.toStdString().c_str()), nullptr);
        return path;
    }

    QTemporaryDir dir;
    TestDriver driver;
};

TEST_F(VantrelObjectTest, AnEditedObjectGoesBackIntoTheDocumentsStorageUnchangedElsewhere) {
    if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed";
    const QString path = DocumentWithDiagram();
    // Taken after the diagram was added, so a difference from the later listing comes from the
    // update alone.
    const QString before = OleListing(path);
    ASSERT_TRUE(before.contains("Workbook")) << before.toStdString();
    ASSERT_TRUE(before.contains("Diagramm")) << before.toStdString();

    {
        // The view lives only in this block; it is gone before the file is listed and read again.
        VantrelWindow view(nullptr, true);
        view.Create();
        ASSERT_TRUE(view.OpenObjectFile(path.toStdString().c_str()));
        ASSERT_EQ(view.page.Count(), 2);
        // The paper turned to portrait through the plot menu.
        ASSERT_GT(view.paperWidth, view.paperHeight);
        view.Send(win::WM_COMMAND, CM_PORTRAIT, 0);
        view.Send(win::WM_COMMAND, CM_SERVER_UPDATE, 0);
        EXPECT_TRUE(driver.Boxes().empty());
    }

    const QString after = OleListing(path);
    EXPECT_FALSE(after.contains("Traceback")) << after.toStdString();
    // Every stream but the object's own is byte for byte what the office wrote.
    const QString extent = QStringLiteral("Objektgr\u00f6\u00dfe");
    // Dropping both names from both listings works even if only one of them has the stream.
    EXPECT_EQ(WithoutLinesOf(WithoutLinesOf(after, "Diagramm"), extent).toStdString(),
              WithoutLinesOf(WithoutLinesOf(before, "Diagramm"), extent).toStdString());
    // Without this, an update that wrote nothing would pass the comparison above.
    EXPECT_NE(after, before);

    // A fresh view has only the file to read from, so the portrait paper it shows must have been
    // stored.
    VantrelWindow reread(nullptr, true);
    reread.Create();
    ASSERT_TRUE(reread.OpenObjectFile(path.toStdString().c_str()));
    EXPECT_EQ(reread.page.Count(), 2);
    EXPECT_LT(reread.paperWidth, reread.paperHeight);
}

TEST_F(VantrelObjectTest, StrgZUndoesInTheProgramsWindowAndHelpShowsOnce) {
    VantrelFrame frame;
    auto* view = new VantrelWindow(&frame, false);
    frame.SetClient(view);
    frame.Widget()->show();
    view->AddDiagram(LineDiagram(0.05, "eins"), 1, "Eins", -1);
    view->AddDiagram(LineDiagram(0.55, "zwei"), 1, "Zwei", -1);
    // The count goes from 2 to 1 here and must be back at 2 after the undo.
    view->RemoveDiagram(1, true);
    ASSERT_EQ(view->page.Count(), 1);
    view->Widget()->setFocus();
    TestDriver::PressKey(*view, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(view->page.Count(), 2);

    auto* main = qobject_cast<QMainWindow*>(frame.Widget());
    ASSERT_NE(main, nullptr);
    int helps = 0;
    for (QAction* a : main->menuBar()->actions())
        if (a->text() == "&Hilfe") ++helps;
    EXPECT_EQ(helps, 1);
    // The window lies on the screen.
    const QRect area = main->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(main->frameGeometry().topLeft()));
}

TEST_F(VantrelObjectTest, DruckenWritesTheDiagramIntoAPdf) {
    win::Printer* printer = InstallServerPrinter();
    ASSERT_NE(printer, nullptr);
    const QString pdf = dir.filePath("vantrel.pdf");
    printer->SetPdfOutputForTesting(pdf, 297, 210, 150);
    // Accepts at once in place of the print dialog, which would otherwise wait for a person.
    SetPrintDialogRunnerForTesting([](QPrinter&, QWidget*) { return true; });

    VantrelFrame frame;
    auto* view = new VantrelWindow(&frame, false);
    frame.SetClient(view);
    frame.Widget()->show();
    view->AddDiagram(LineDiagram(0.1, "druck"), 1, "Druck", -1);
    view->Send(win::WM_COMMAND, 6846, 0);
    // Both settings outlive this test, so they are reset before the assertions below can leave it
    // early.
    SetPrintDialogRunnerForTesting(nullptr);
    SetPrinterLookup(nullptr);
    for (const auto& box : driver.Boxes())
        ADD_FAILURE() << box.caption << ": " << box.text;
    ASSERT_TRUE(QFile::exists(pdf));

    QProcess p;
    const QString stem = pdf + ".page";
    // With -singlefile only one page is converted and the name gets no page number, so the image
    // is vantrel.pdf.page.png.
    p.start("pdftoppm", {"-png", "-r", "50", "-singlefile", pdf, stem});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QImage page = QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 160) ++ink;
    // A blank page would count 0 dark pixels.
    EXPECT_GT(ink, 50);
}

} // namespace
