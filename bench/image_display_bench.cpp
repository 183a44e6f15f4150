// The display of an image window with a 24-megapixel 16-bit picture (6000 x 4000,
// a FITS file):
// - ImageOpenToFirstPaint: a new image window on the file until its first paint
//   is done (read, display bitmap through the pipeline, painted).
// - GreyOpenToFirstPaintCold: the same for a grey 16-bit frame read cold, the
//   frame held as pixel records and as its plane of samples in turn.
// - GradationChangeToRepaint: a changed gradation parameter until the window is
//   painted again (goal: under 50 ms on this machine's cores); the counter
//   "ratio" is that time against the pixel pass of the same picture on one thread.
#include "core/arrays/arry.h"
#include "core/arrays/arry_buf.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/gradation_lut.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/render/image_render.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/master_read.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "platform/qt/app.h"
#include "shell/client/velquo.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/shell_resources.h"

#include "bench/bench_application.h"
#include "bench/reference_ratio.h"
#include "image/window/view/window_display.h"

#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

struct ImageWorkspace {
    ImageWorkspace() {
        bench::Application();
        RegisterShellResources();
        static const char* const argv[] = {"velquo_bench"};
        frame = std::make_unique<DecMDIFrame>("Velquo", "VelquoApp", 1, argv);
        client = new Velquo(frame.get());
        frame->SetClient(client);
        frame->Create();
        win::App::Instance().SetMainWindow(frame.get());
        frame->ShowWindow(win::SW_SHOWNORMAL);
        RegisterImageWindows();
        Arry picture;
        MakePixelArray(picture, kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                *PixelAt(picture, x, y) =
                    MakeRGB16(uint16_t(x * 11 + y), uint16_t(y * 16), uint16_t((x ^ y) * 7));
        path = dir.path().toStdString() + "/gross.fits";
        WriteFitsImage(path, picture, false, 0, nullptr, FitsWriteOptions{});
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const auto v = uint16_t((x * 40503u + y * 2654435761u) >> 9);
                *PixelAt(picture, x, y) = MakeRGB16(v, v, v);
            }
        greyPath = dir.path().toStdString() + "/grau.fits";
        WriteFitsImage(greyPath, picture, false, kFitsGreyPlane, nullptr, FitsWriteOptions{});
    }
    ~ImageWorkspace() {
        win::App::Instance().SetMainWindow(nullptr);
        frame->Destroy(0);
        win::App::Instance().DeleteCondemned();
    }
    BitmapFrame* Open() { return Open(path); }
    BitmapFrame* Open(const std::string& file) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, file.c_str(), false, nullptr);
        // The window paints (grab renders it as the screen would).
        if (f && f->View()) f->View()->AsWindow().Widget()->grab();
        return f;
    }

    QTemporaryDir dir;
    std::string path;
    std::string greyPath;
    std::unique_ptr<DecMDIFrame> frame;
    Velquo* client = nullptr;
};

ImageWorkspace& Workspace() {
    static ImageWorkspace* w = new ImageWorkspace;
    return *w;
}

void ImageOpenToFirstPaint(benchmark::State& state) {
    ImageWorkspace& w = Workspace();
    for (auto _ : state) {
        BitmapFrame* f = w.Open();
        state.PauseTiming();
        if (f) f->Destroy(0);
        win::App::Instance().DeleteCondemned();
        state.ResumeTiming();
    }
}
BENCHMARK(ImageOpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Rounds of the two roads in turn within one run, on the threads of the
// argument; each round reads the file from the disk into fresh memory (its
// pages dropped from the page cache, freed large blocks given back first).
void GreyOpenToFirstPaintCold(benchmark::State& state) {
    ImageWorkspace& w = Workspace();
    SetParallelThreadsForTesting(int32_t(state.range(0)));
    std::vector<double> times[2];
    for (auto _ : state) {
        for (int32_t road = 0; road < 2; ++road) {
            state.PauseTiming();
            SetMasterReadingForTesting(road == 0 ? MasterReading::kThroughRecords
                                                 : MasterReading::kPlanesWhereExact);
            if (const int fd = ::open(w.greyPath.c_str(), O_RDONLY); fd >= 0) {
                ::fsync(fd);
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
            ArryBuf::TrimCache();
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            BitmapFrame* f = w.Open(w.greyPath);
            times[road].push_back(bench::Seconds(t0, std::chrono::steady_clock::now()) * 1000);
            state.PauseTiming();
            if (f) f->Destroy(0);
            win::App::Instance().DeleteCondemned();
            state.ResumeTiming();
        }
    }
    SetMasterReadingForTesting(MasterReading::kPlanesWhereExact);
    SetParallelThreadsForTesting(0);
    const char* const names[2] = {"records", "plane"};
    for (int32_t road = 0; road < 2; ++road) {
        std::vector<double>& t = times[road];
        std::sort(t.begin(), t.end());
        const std::string name = std::string("ms_") + names[road];
        state.counters[name + "_median"] = t[t.size() / 2];
        state.counters[name + "_min"] = t.front();
        state.counters[name + "_max"] = t.back();
    }
    state.counters["ratio"] = times[1][times[1].size() / 2] / times[0][times[0].size() / 2];
}
BENCHMARK(GreyOpenToFirstPaintCold)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(7);

void GradationChangeToRepaint(benchmark::State& state) {
    ImageWorkspace& w = Workspace();
    BitmapFrame* f = w.Open();
    if (!f) {
        state.SkipWithError("no window");
        return;
    }
    ImageWindow& view = *f->View();
    view.Settings().gradType = 0;
    int32_t step = 0;
    // The reference: the pixel pass of the same picture on one thread.
    Arry picture;
    picture.Copy(view.LoadedImage(), 4);
    const auto dib = Dib::Create(kWidth, kHeight, 24);
    std::vector<uint16_t> table(65536);
    bench::RunAgainstReference(
        state, int64_t{kWidth} * kHeight,
        [&] {
            view.Settings().gradParam = 1.5 + 0.1 * (++step % 5);
            view.Redraw(true);
            view.AsWindow().Widget()->grab();
        },
        [&] {
            BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, view.Settings());
            ImageRenderJob job;
            job.settings = &view.Settings();
            job.source.Init(&picture);
            job.gradation = table.data();
            job.output.AttachDib(dib->Bits(), kWidth, kHeight, 24);
            RenderImagePixels(job);
        });
    f->Destroy(0);
    win::App::Instance().DeleteCondemned();
}
// The display bitmap alone (no painting), against the same reference.
void GradationChangeCompute(benchmark::State& state) {
    ImageWorkspace& w = Workspace();
    BitmapFrame* f = w.Open();
    if (!f) {
        state.SkipWithError("no window");
        return;
    }
    ImageWindow& view = *f->View();
    view.Settings().gradType = 0;
    int32_t step = 0;
    for (auto _ : state) {
        view.Settings().gradParam = 1.5 + 0.1 * (++step % 5);
        ComputeImage(view, nullptr, 0, nullptr);
    }
    // A plain repaint (nothing to compute) for comparison.
    view.AsWindow().Widget()->grab();
    const auto t0 = std::chrono::steady_clock::now();
    view.AsWindow().Widget()->grab();
    state.counters["ms_plain_paint"] = bench::Seconds(t0, std::chrono::steady_clock::now()) * 1000;
    view.Redraw(true);
    const auto t1 = std::chrono::steady_clock::now();
    view.Display().UpdateDisplay();
    state.counters["ms_update"] = bench::Seconds(t1, std::chrono::steady_clock::now()) * 1000;
    state.counters["widget_w"] = view.AsWindow().Widget()->width();
    state.counters["widget_h"] = view.AsWindow().Widget()->height();
    f->Destroy(0);
    win::App::Instance().DeleteCondemned();
}
BENCHMARK(GradationChangeCompute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK(GradationChangeToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
