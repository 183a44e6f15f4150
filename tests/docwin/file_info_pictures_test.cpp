// The file-information dialog of the main menu draws the plot model's records:
// a diagram file's diagram with its curve, and an axis alone in a diagram of its
// kind, read through the reader the plot windows install at start-up.
#include "data_view_fixture.h"
#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/info_graph.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/app.h"
#include "platform/qt/controls.h"
#include "platform/qt/file_dialog.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_records.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/info_pictures.h"
#include "shell/client/dset_files.h"
#include "support/plot/diagram_builder.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace win;

class FileInfoPicturesTest : public DataViewProjectTest {
protected:
    void SetUp() override {
        DataViewProjectTest::SetUp();
        InstallInfoPictures();
    }
    void TearDown() override {
        SetInfoPictureReader(nullptr);
        SetFileDialogHookForTesting(nullptr);
        DataViewProjectTest::TearDown();
    }
    // A diagram file: one 2-D diagram with the curve y = x² over 0 .. 9.
    std::string WriteDiagramFile() {
        const std::string name = Path("kurve.dgm");
        DiagramPtr diagram = MakeDiagram(kDiagram2D);
        Diagram& d = *diagram;
        AddDefaultAxes(d);
        auto* x = new Arry;
        auto* y = new Arry;
        x->Construct1D(kArryDouble, 10);
        y->Construct1D(kArryDouble, 10);
        for (int32_t i = 0; i < 10; ++i) {
            x->At1D<double>(i) = i;
            y->At1D<double>(i) = i * i;
        }
        EXPECT_NE(AddCurveFromArrays(d, x, y, nullptr, 1, true, false), nullptr);
        ScalingOf(d).AutoScaleAll(true);
        XtdDataFile file;
        EXPECT_EQ(file.CreateFile(name.c_str(), 0, ""), nullptr);
        EXPECT_EQ(WriteDiagram(file, d, kDiagramFullId, "Parabel"), nullptr);
        EXPECT_EQ(file.Close(true), nullptr);
        return name;
    }
    // The dialog of the main menu's "Datei-Info" on the file; `act` runs inside it.
    void RunInfo(const std::string& name, const std::function<void(Dialog&)>& act) {
        SetFileDialogHookForTesting([name](const FileDialogRequest&) {
            FileDialogResult result;
            result.accepted = true;
            result.names = {name};
            return std::optional<FileDialogResult>(result);
        });
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            App::Instance().PumpWaitingMessages();
            act(d);
            TestDriver::Click(d, IDCANCEL);
        });
        client->Send(WM_COMMAND, WPARAM(CM_FILEINFO), 0);
        EXPECT_EQ(driver.ModalRuns(), 1);
    }
    // Double-clicks the first list line of the record type's name.
    static bool DoubleClickRecord(Dialog& d, const std::string& typeName) {
        auto* list = d.DlgItem<ListBox>(IDC_INFO_LIST);
        if (!list) return false;
        QListWidget* l = list->List();
        for (int row = 0; row < l->count(); ++row) {
            if (list->GetString(row).find(typeName) == std::string::npos) continue;
            const QRect r = l->visualItemRect(l->item(row));
            QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            return true;
        }
        return false;
    }
    // Pixels that are neither white nor near it.
    static int InkPixels(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 200;
        return n;
    }
};

TEST_F(FileInfoPicturesTest, DiagramRecordIsDrawnWithItsCurve) {
    const std::string name = WriteDiagramFile();
    RunInfo(name, [&](Dialog& d) {
        ASSERT_TRUE(DoubleClickRecord(d, "Diagramm"));
        auto* graph = d.DlgItem<InfoGraph>(IDC_INFO_GRAPH);
        ASSERT_NE(graph, nullptr);
        EXPECT_TRUE(graph->IsWindowVisible());
        EXPECT_TRUE(graph->HasPicture());
        const QImage image = graph->Widget()->grab().toImage();
        // Axes, labels and the curve are drawn: far more than a frame.
        EXPECT_GT(InkPixels(image), 400);
        // The parabola rises to the right: ink in the upper right quarter of the plot.
        int upperRight = 0;
        for (int y = image.height() / 8; y < image.height() / 3; ++y)
            for (int x = image.width() * 2 / 3; x < image.width() * 7 / 8; ++x)
                upperRight += qGray(image.pixel(x, y)) < 200;
        EXPECT_GT(upperRight, 0);
    });
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

TEST_F(FileInfoPicturesTest, AxisRecordIsDrawnInADiagramOfItsKind) {
    const std::string name = WriteDiagramFile();
    RunInfo(name, [&](Dialog& d) {
        ASSERT_TRUE(DoubleClickRecord(d, "Achse"));
        auto* graph = d.DlgItem<InfoGraph>(IDC_INFO_GRAPH);
        ASSERT_NE(graph, nullptr);
        EXPECT_TRUE(graph->HasPicture());
        EXPECT_GT(InkPixels(graph->Widget()->grab().toImage()), 100);
    });
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

} // namespace
