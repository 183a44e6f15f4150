// The data-set grid as it appears on screen: the dialog with a small data set is
// rendered under the offscreen platform, saved as a PNG and read back, and the
// pixels show the cells, their values, the title bars, the grid lines and the
// cell editor standing over the current cell.
#include "uikit/grid/dset_grid.h"

#include "core/datasets/dset.h"
#include "support/uikit/grid_test_util.h"
#include "uikit/grid/grid_parts.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace win;
using namespace gridtest;

QColor At(const QImage& image, QPoint p) {
    return image.pixelColor(p);
}

// The place of a point of a child widget in the dialog's image.
QPoint InDialog(const Window& dialog, const QWidget* w, QPoint p) {
    return w->mapTo(dialog.Widget(), p);
}

TEST(GridPaint, TheDataSetGridDrawsCellsTitlesLinesAndTheEditor) {
    TestDriver driver;
    d2DSet set;
    const int32_t nx = 3, ny = 2, sizes[2] = {3, 2};
    set.X.ConstructN(kArryDouble, 1, &nx);
    set.Y.ConstructN(kArryDouble, 1, &ny);
    set.Z.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 3; ++i)
        set.X.At1D<double>(i) = i + 1;
    for (int32_t j = 0; j < 2; ++j)
        set.Y.At1D<double>(j) = 10 * (j + 1);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
            *static_cast<double*>(set.Z.Array2DElementPtr(i, j)) = i + j;
    auto dlg = std::make_unique<HostDialog>();
    auto* grid = new DSetGrid(dlg.get(), -kGridId, &set, true);
    grid->Attr() = WindowAttr{10, 10, 420, 200, grid->GetStyle(), {}};
    ShowAndPaint(*dlg, *grid);
    ASSERT_FALSE(grid->NotYetPainted());
    ASSERT_TRUE(grid->IsGridLayout());

    const QString file = QDir::temp().filePath(QStringLiteral("velquo_grid_paint.png"));
    ASSERT_TRUE(dlg->Widget()->grab().save(file, "PNG"));
    QImage image(file);
    ASSERT_FALSE(image.isNull());
    image = image.convertToFormat(QImage::Format_RGB32);

    const int cw = grid->GetColumnWidth(), rh = grid->RowHeight();
    QWidget* cells = grid->Widget();
    // The corner cell (row 0, column 1) is no cell: the empty colour.
    EXPECT_EQ(At(image, InDialog(*dlg, cells, QPoint(cw / 2, rh / 2))), QColor(0xE0, 0xE0, 0xE0));
    // The X values along row 0 are written in blue.
    int blue = 0;
    for (int x = cw; x < 4 * cw; ++x)
        for (int y = 1; y < rh - 1; ++y) {
            const QColor c = At(image, InDialog(*dlg, cells, QPoint(x, y)));
            if (c.blue() > 150 && c.red() < 110 && c.green() < 110) ++blue;
        }
    EXPECT_GT(blue, 10);
    // Row 2 holds black digits on the cell background of column 3.
    int dark = 0;
    for (int x = 2 * cw; x < 3 * cw; ++x)
        for (int y = 2 * rh + 1; y < 3 * rh - 1; ++y)
            if (At(image, InDialog(*dlg, cells, QPoint(x, y))).lightness() < 100) ++dark;
    EXPECT_GT(dark, 5);
    // A vertical grid line at the left edge of column 3, below the editor's row.
    EXPECT_EQ(At(image, InDialog(*dlg, cells, QPoint(2 * cw, 2 * rh + rh / 2))),
              QColor(0x80, 0x80, 0x80));
    // The right end of the content: a frame line, then the empty colour.
    const int end = grid->ContentWidth() - 1;
    EXPECT_EQ(At(image, InDialog(*dlg, cells, QPoint(end + 3, rh + 2))), QColor(0xE0, 0xE0, 0xE0));

    // The column title bar: raised title cells in the face colour.
    QWidget* title = grid->TitleBar()->Widget();
    ASSERT_TRUE(title->isVisible());
    const QColor face = GridColor(grid->PartColor(1));
    EXPECT_EQ(At(image, InDialog(*dlg, title, QPoint(4, title->height() / 2))), face);
    EXPECT_EQ(At(image, InDialog(*dlg, title, QPoint(2, 0))), GridColor(grid->PartColor(2)));
    int titleText = 0;
    for (int x = 1; x < cw; ++x)
        for (int y = 1; y < title->height() - 3; ++y)
            if (At(image, InDialog(*dlg, title, QPoint(x, y))) != face &&
                At(image, InDialog(*dlg, title, QPoint(x, y))).lightness() < 100)
                ++titleText;
    EXPECT_GT(titleText, 5); // "Y-Werte"
    // The row title bar beside the cells.
    QWidget* rows = grid->RowBar()->Widget();
    ASSERT_TRUE(rows->isVisible());
    EXPECT_EQ(At(image, InDialog(*dlg, rows, QPoint(3, rh + 2))), face);

    // The editor stands over the current cell, Z[0, 0] at row 1, column 2.
    QWidget* editor = grid->NumberEditor()->Widget();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry().topLeft(), QPoint(cw + 1, rh));
    int edge = 0;
    for (int x = 0; x < editor->width(); ++x) {
        const QColor c = At(image, InDialog(*dlg, editor, QPoint(x, 0)));
        if (c != QColor(Qt::white) && c != GridColor(grid->NumberEditor()->GetBackground())) ++edge;
    }
    EXPECT_GT(edge, editor->width() / 2);
    QFile::remove(file);
}

} // namespace
