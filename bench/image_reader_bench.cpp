// Reading and demosaicing a 12-megapixel frame (4000 × 3000): the row demosaic
// decoder over a 16-bit Bayer frame, the image reader's whole read of a 24-bit
// bitmap and its pixel-by-pixel cursor read. Each against a plain loop that
// moves the same pixels without the work ("ratio" = operation / reference).
// And the open of a gzipped FITS file of an 8 × 8 frame followed by an
// extension of 512 MiB zeros (about 510 KB packed): the frame's read, with the
// resident memory it adds at its peak ("peak_mb"; the goal: within 5 s and
// 200 MB for the whole program); and of one whose 8 × 8 frame stands behind a
// binary table of 250 MiB (about 255 KB packed), which is unpacked on the way
// to the frame (the goal: within 2 s and 300 MB).
#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/io/image_file_iter.h"

#include "bench/reference_ratio.h"
#include "bench/resident_memory.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

void FillMosaic(Arry& frame) {
    MakePixelArray(frame, kWidth, kHeight);
    auto* px = reinterpret_cast<dRGB16*>(frame.FirstPtr());
    for (int64_t i = 0; i < kPixels; ++i) {
        const auto v = static_cast<uint16_t>(1000 + (i * 7919) % 60000);
        px[i] = MakeRGB16(v, 0, 0);
    }
}

// Reference: every sample copied into all three channels.
void CopySamples(const Arry& source, Arry& target) {
    const auto* in = reinterpret_cast<const dRGB16*>(source.FirstPtr());
    auto* out = reinterpret_cast<dRGB16*>(target.FirstPtr());
    for (int64_t i = 0; i < kPixels; ++i)
        out[i] = MakeRGB16(in[i].r, in[i].r, in[i].r);
    benchmark::DoNotOptimize(out);
}

void BayerRowDecodeBilinear(benchmark::State& state) {
    Arry mosaic;
    Arry output;
    Arry reference;
    FillMosaic(mosaic);
    MakePixelArray(output, kWidth, kHeight);
    MakePixelArray(reference, kWidth, kHeight);
    BayerRowDecoder decoder;
    bench::RunAgainstReference(
        state, kPixels,
        [&] {
            decoder.Init();
            decoder.SetPhase(BayerPhase::FromCode(2));
            decoder.SetSourceKind(kDecodeSourceWord);
            Arr2DIter src;
            src.Init(&mosaic);
            Arr2DIter out;
            out.Init(&output);
            decoder.Begin(src, nullptr);
            do {
                decoder.DecodeRow16Signed(out);
            } while (decoder.NextRow(src, nullptr));
            benchmark::DoNotOptimize(output.FirstPtr());
        },
        [&] { CopySamples(mosaic, reference); });
}
BENCHMARK(BayerRowDecodeBilinear)->Unit(benchmark::kMillisecond);

std::unique_ptr<Dib> MakeBitmap() {
    auto dib = Dib::Create(kWidth, kHeight, 24);
    for (int32_t y = 0; y < kHeight; ++y) {
        char* row = dib->Row(y);
        for (int64_t i = 0; i < dib->Stride(); ++i)
            row[i] = static_cast<char>(i * 31 + y);
    }
    return dib;
}

// Reference: the bitmap's bytes widened into pixels by a plain loop.
void WidenBitmap(const Dib& dib, Arry& target) {
    auto* out = reinterpret_cast<dRGB16*>(target.FirstPtr());
    for (int32_t y = 0; y < kHeight; ++y) {
        const auto* p = reinterpret_cast<const uint8_t*>(dib.Row(y));
        for (int32_t x = 0; x < kWidth; ++x, p += 3)
            *out++ = MakeRGB16(uint16_t(p[2] << 8), uint16_t(p[1] << 8), uint16_t(p[0] << 8));
    }
    benchmark::DoNotOptimize(target.FirstPtr());
}

void ReaderWholeBitmap(benchmark::State& state) {
    const std::unique_ptr<Dib> bitmap = MakeBitmap();
    Arry reference;
    MakePixelArray(reference, kWidth, kHeight);
    Arry result;
    bench::RunAgainstReference(
        state, kPixels,
        [&] {
            ImageFileIter reader(nullptr, nullptr);
            reader.HoldDib(std::make_unique<Dib>(*bitmap));
            reader.ReadArray(result);
            benchmark::DoNotOptimize(result.FirstPtr());
        },
        [&] {
            // The reader takes a bitmap of its own each time: the copy is in both.
            auto copy = std::make_unique<Dib>(*bitmap);
            WidenBitmap(*copy, reference);
        });
}
BENCHMARK(ReaderWholeBitmap)->Unit(benchmark::kMillisecond);

void ReaderCursorOverFrame(benchmark::State& state) {
    Arry frame;
    FillMosaic(frame);
    Arry reference;
    MakePixelArray(reference, kWidth, kHeight);
    ImageFileIter reader(frame);
    bench::RunAgainstReference(
        state, kPixels,
        [&] {
            reader.InitCursor();
            uint64_t sum = 0;
            do {
                sum += reader.GetChannel(0);
            } while (reader.NextRow());
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            const auto* in = reinterpret_cast<const dRGB16*>(frame.FirstPtr());
            uint64_t sum = 0;
            for (int64_t i = 0; i < kPixels; ++i)
                sum += in[i].r;
            benchmark::DoNotOptimize(sum);
        });
}
BENCHMARK(ReaderCursorOverFrame)->Unit(benchmark::kMillisecond);

// A FITS header of the cards, padded to whole blocks.
std::string FitsHeader(std::initializer_list<const char*> cards) {
    std::string h;
    for (const char* c : cards) {
        std::string card = c;
        card.resize(80, ' ');
        h += card;
    }
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    return h;
}

// Reads the file's 8 × 8 frame 0 as the image window opens it, again and
// again, with the resident memory each read adds at its peak ("peak_mb");
// the file is removed at the end.
void ReadFrameOfEightByEight(benchmark::State& state, const std::string& path) {
    double peak = 0;
    for (auto _ : state) {
        bench::ResetPeak();
        const int64_t before = bench::ResidentBytes(false);
        ImageFileIter reader(nullptr, nullptr);
        Arry image;
        if (!reader.Load(path.c_str(), 0, true, 1) || !reader.ReadArray(image) ||
            image.DimSize(0) != 8) {
            state.SkipWithError("the frame was not read");
            break;
        }
        peak = std::max(peak, double(bench::ResidentBytes(true) - before) / (1 << 20));
    }
    state.counters["peak_mb"] = peak;
    std::remove(path.c_str());
}

void ReaderGzippedFitsWithLargeExtension(benchmark::State& state) {
    const std::string path = "/tmp/velquo_bench_gzip_" + std::to_string(::getpid()) + ".fits";
    {
        const gzFile out = gzopen(path.c_str(), "wb9");
        std::string frame =
            FitsHeader({"SIMPLE  =                    T", "BITPIX  =                   16",
                        "NAXIS   =                    2", "NAXIS1  =                    8",
                        "NAXIS2  =                    8", "END"});
        frame.resize(frame.size() + 2880, '\x01');
        frame += FitsHeader({"XTENSION= 'IMAGE   '", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                16384",
                             "NAXIS2  =                16384", "PCOUNT  =                    0",
                             "GCOUNT  =                    1", "END"});
        gzwrite(out, frame.data(), unsigned(frame.size()));
        const std::vector<char> zeros(size_t{1} << 24, '\0');
        for (int i = 0; i < 32; ++i)
            gzwrite(out, zeros.data(), unsigned(zeros.size()));
        gzclose(out);
    }
    ReadFrameOfEightByEight(state, path);
}
BENCHMARK(ReaderGzippedFitsWithLargeExtension)->Unit(benchmark::kMillisecond);

void ReaderGzippedFitsFrameBehindLargeTable(benchmark::State& state) {
    const std::string path = "/tmp/velquo_bench_gzip_table_" + std::to_string(::getpid()) + ".fits";
    {
        const gzFile out = gzopen(path.c_str(), "wb9");
        std::string head =
            FitsHeader({"SIMPLE  =                    T", "BITPIX  =                    8",
                        "NAXIS   =                    0", "EXTEND  =                    T", "END"});
        // 256000 rows of 1024 bytes: 250 MiB, whole blocks of 2880 after padding.
        head += FitsHeader({"XTENSION= 'BINTABLE'", "BITPIX  =                    8",
                            "NAXIS   =                    2", "NAXIS1  =                 1024",
                            "NAXIS2  =               256000", "PCOUNT  =                    0",
                            "GCOUNT  =                    1", "TFIELDS =                    1",
                            "TFORM1  = '1024B   '", "END"});
        gzwrite(out, head.data(), unsigned(head.size()));
        const int64_t tableBytes = (int64_t{1024} * 256000 + 2879) / 2880 * 2880;
        const std::vector<char> zeros(size_t{1} << 24, '\0');
        for (int64_t left = tableBytes; left > 0; left -= int64_t(zeros.size()))
            gzwrite(out, zeros.data(), unsigned(std::min<int64_t>(left, int64_t(zeros.size()))));
        std::string frame =
            FitsHeader({"XTENSION= 'IMAGE   '", "BITPIX  =                   16",
                        "NAXIS   =                    2", "NAXIS1  =                    8",
                        "NAXIS2  =                    8", "PCOUNT  =                    0",
                        "GCOUNT  =                    1", "END"});
        frame.resize(frame.size() + 2880, '\x01');
        gzwrite(out, frame.data(), unsigned(frame.size()));
        gzclose(out);
    }
    ReadFrameOfEightByEight(state, path);
}
BENCHMARK(ReaderGzippedFitsFrameBehindLargeTable)->Unit(benchmark::kMillisecond);

} // namespace
