// Files dragged from the desktop (text/uri-list) and dropped on the data view, the
// input grid window and the data-set manager: the client reads them into new
// sets; the data view shows the new sets, the grid keeps its own set. A large
// text file dropped on the data view is read under the progress window, whose
// "Abbrechen" stops the import with nothing added.
#include "data_view_fixture.h"
#include "plot/model/diagram_curves.h"
#include "core/arrays/arry.h"
#include "datafiles/xdf_container.h"
#include "docwin/dset_manager.h"
#include "docwin/grid_frame.h"
#include "platform/qt/qtext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class FileDropsTest : public DataViewProjectTest {
protected:
    void SetUp() override {
        DataViewProjectTest::SetUp();
        MakeCurves(2);
        frame->Widget()->show();
    }
    // An XDF file of one X-Y set: y = 3 x over x = 0 .. 4.
    std::string WriteSetFile(const char* name) {
        const std::string path = Path(name);
        XtdDataFile xdf;
        EXPECT_EQ(xdf.CreateFile(path.c_str(), 0, ""), nullptr);
        Arry x, y;
        x.Construct1D(kArryDouble, 5);
        y.Construct1D(kArryDouble, 5);
        for (int32_t i = 0; i < 5; ++i) {
            x.At1D<double>(i) = i;
            y.At1D<double>(i) = 3 * i;
        }
        const Arry* xy[3] = {&x, &y, nullptr};
        EXPECT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "Abgelegt", 0), nullptr);
        EXPECT_EQ(xdf.Close(true), nullptr);
        return path;
    }
    // Drags the file over the widget and drops it as the desktop does; whether the
    // widget took the drag.
    static bool Drop(QWidget* target, const std::string& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(win::ToQString(path))});
        EXPECT_TRUE(mime.hasFormat(QStringLiteral("text/uri-list")));
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QApplication::processEvents();
        return true;
    }
    // The number of the set that holds the dropped file's values, -1 when none.
    int32_t DroppedSet() const {
        for (int32_t n = 0; n < client->Count(); ++n) {
            const VelquoData* s = client->At(n);
            if (s && s->Y.Count() == 5 && s->Y.Value1D(4) == 12) return n;
        }
        return -1;
    }
};

TEST_F(FileDropsTest, FileDroppedOnTheDataViewIsImportedAndShownThere) {
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    const int32_t before = client->Count();
    ASSERT_TRUE(Drop(v->Widget(), WriteSetFile("ansicht.xdf")));
    ASSERT_EQ(client->Count(), before + 1);
    const int32_t n = DroppedSet();
    ASSERT_GE(n, 0);
    EXPECT_TRUE(v->IsShown(n));
    EXPECT_TRUE(v->IsShown(0));
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 2);
}

TEST_F(FileDropsTest, FileDroppedOnTheInputGridIsImportedAndTheGridKeepsItsSet) {
    GridFrame* grid = OpenInputGrid(*client, 1);
    ASSERT_NE(grid, nullptr);
    const std::string caption = grid->GetWindowText();
    const int32_t before = client->Count();
    ASSERT_TRUE(Drop(grid->Widget(), WriteSetFile("gitter.xdf")));
    EXPECT_EQ(client->Count(), before + 1);
    EXPECT_GE(DroppedSet(), 0);
    EXPECT_EQ(grid->GetWindowText(), caption);
}

TEST_F(FileDropsTest, FileDroppedOnTheManagerIsImported) {
    ZuwsDialog* manager = DataSetManager::Of(*client).Open(0);
    ASSERT_NE(manager, nullptr);
    const int32_t before = client->Count();
    ASSERT_TRUE(Drop(manager->Widget(), WriteSetFile("verwaltung.xdf")));
    EXPECT_EQ(client->Count(), before + 1);
    EXPECT_GE(DroppedSet(), 0);
    DataSetManager::Of(*client).Close();
}

// A text file of two columns, y = 2 x, large enough (over a megabyte) for the
// import to show its progress window.
std::string WriteLargeTextFile(const std::string& path, int32_t rows) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    for (int32_t i = 0; i < rows; ++i)
        std::fprintf(f, "%d.125 %d.25\r\n", i, 2 * i);
    std::fclose(f);
    return path;
}

// The visible top-level window titled `title`, null when none shows.
QWidget* ShownWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

class LargeTextDropTest : public FileDropsTest {
protected:
    // Drops the file on the view with the text-format dialog and (after the
    // reading, `dialogs` 2) the choice of the target sets confirmed as they
    // stand; `whileReading` runs once the progress window shows, from the
    // import's own message pumping.
    void DropWhileReading(DataWindow* v, const std::string& path, int dialogs,
                          std::function<void(QWidget*)> whileReading) {
        for (int i = 0; i < dialogs; ++i)
            driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
        progressSeen = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (progressSeen) return;
            if (QWidget* progress = ShownWindow(QStringLiteral("Textdatei importieren"))) {
                progressSeen = true;
                whileReading(progress);
            }
        });
        poll.start();
        ASSERT_TRUE(Drop(v->Widget(), path));
        poll.stop();
    }
    bool progressSeen = false;
};

TEST_F(LargeTextDropTest, ALargeTextFileIsReadUnderTheProgressWindowAndShown) {
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    const int32_t rows = 80000;
    const std::string path = WriteLargeTextFile(Path("gross.txt"), rows);
    ASSERT_GT(std::filesystem::file_size(path), uintmax_t(1) << 20);
    const int32_t before = client->Count();
    DropWhileReading(v, path, 2, [](QWidget*) {});
    EXPECT_TRUE(progressSeen);
    // The window is gone once the file is read.
    EXPECT_EQ(ShownWindow(QStringLiteral("Textdatei importieren")), nullptr);
    ASSERT_EQ(client->Count(), before + 1) << LastBoxText();
    int32_t n = -1;
    for (int32_t i = 0; i < client->Count(); ++i)
        if (client->At(i)->Y.Count() == rows) n = i;
    ASSERT_GE(n, 0);
    EXPECT_EQ(client->At(n)->X.Value1D(rows - 1), (rows - 1) + 0.125);
    EXPECT_EQ(client->At(n)->Y.Value1D(rows - 1), 2.0 * (rows - 1) + 0.25);
    EXPECT_TRUE(v->IsShown(n));
}

TEST_F(LargeTextDropTest, AbbrechenInTheProgressWindowStopsTheImport) {
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    const std::string path = WriteLargeTextFile(Path("abbruch.txt"), 400000);
    const int32_t before = client->Count();
    const std::string caption = Caption(v);
    DropWhileReading(v, path, 1, [](QWidget* progress) {
        for (QAbstractButton* b : progress->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("&Abbrechen")) b->click();
    });
    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(ShownWindow(QStringLiteral("Textdatei importieren")), nullptr);
    EXPECT_EQ(client->Count(), before);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_EQ(Caption(v), caption);
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 1);
}

} // namespace
