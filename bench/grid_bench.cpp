// Scrolling a data-set grid over a million-row data set page by page: a page
// painted near the end costs what a page at the start costs, because painting
// reads only the visible cells.
#include "core/datasets/dset.h"
#include "platform/qt/dialog.h"
#include "uikit/grid/dset_grid.h"

#include <benchmark/benchmark.h>

#include "bench/bench_application.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

namespace {

constexpr int32_t kRows = 1000000;

struct GridFixture {
    GridFixture() {
        bench::Application();
        win::DialogTemplate t;
        t.id = 9990;
        t.cx = 300;
        t.cy = 240;
        win::RegisterDialogTemplate(t);
        set.X.ConstructN(kArryDouble, 1, &kRows);
        set.Y.ConstructN(kArryDouble, 1, &kRows);
        for (int32_t i = 0; i < kRows; ++i) {
            set.X.At1D<double>(i) = i * 0.001;
            set.Y.At1D<double>(i) = 1.0 / (i + 1);
        }
        dialog = std::make_unique<win::Dialog>(nullptr, 9990);
        grid = new DSetGrid(dialog.get(), -100, &set, false);
        grid->Attr() = win::WindowAttr{5, 5, 400, 420, grid->GetStyle(), {}};
        dialog->Create();
        dialog->ShowWindow(win::SW_SHOW);
        QApplication::processEvents();
        if (grid->NotYetPainted()) grid->Widget()->repaint();
        QApplication::processEvents();
        image = QImage(grid->Widget()->size(), QImage::Format_RGB32);
    }
    d2DSet set;
    std::unique_ptr<win::Dialog> dialog;
    DSetGrid* grid = nullptr;
    QImage image;
};

GridFixture& Fixture() {
    static GridFixture* fixture = new GridFixture;
    return *fixture;
}

// Each iteration moves one page down (within 200 pages from the start row) and
// paints the visible cells.
void BM_GridPagePaint(benchmark::State& state) {
    GridFixture& f = Fixture();
    const int32_t start = static_cast<int32_t>(state.range(0));
    f.grid->MoveCursor(start, true);
    int32_t page = 0;
    for (auto _ : state) {
        if (++page == 200) {
            page = 0;
            f.grid->MoveCursor(start, true);
        }
        f.grid->MoveBy(f.grid->PageRows(), true);
        QPainter painter(&f.image);
        f.grid->PaintCells(painter, f.image.rect());
    }
    state.counters["rows_per_page"] = f.grid->PageRows();
}
BENCHMARK(BM_GridPagePaint)->Arg(0)->Arg(999000);

} // namespace
