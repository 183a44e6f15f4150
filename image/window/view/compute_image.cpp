#include "image/window/view/compute_image.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "core/errors/any_error.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/pixels/bitmap_import.h"
#include "image/calib/render/colour_fringe.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/gradation_lut.h"
#include "image/calib/pixels/image_iter.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/render/wavelet_filter.h"
#include "image/window/document/image_document.h"
#include "image/window/view/window_display.h"
#include "image/window/section_operations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Rows below this count are not worth a thread.
constexpr int32_t kMinRowsPerBand = 16;

// The part [first, first + rows) of axis 1 of a cursor, rewound.
Arr2DIter BandOf(const Arr2DIter& whole, int32_t first, int32_t rows) {
    Arr2DIter band = whole;
    band.Rewind();
    band.ptr += int64_t{first} * band.axis[1].step;
    band.axis[1].count = rows;
    band.end = rows > 0 && band.axis[0].count > 0 ? 0 : 1;
    return band;
}

// Four pixels, `step` bytes apart in the source, into twelve bitmap bytes (blue,
// green, red each) through the byte tables. The bitmap's bytes are written past
// the cache where they are aligned: the display reads back only what it shows.
// The source's words are dRGB16 records, or with `Grey` single samples that
// stand for R = G = B.
template <bool Grey> inline void LoadPixelWords(const char* src, uint16_t w[3]) {
    if constexpr (Grey) {
        std::memcpy(w, src, 2);
        w[1] = w[2] = w[0];
    } else {
        std::memcpy(w, src, 3 * sizeof(uint16_t));
    }
}

template <bool Grey>
inline void RenderFourPixels(const char* src, int64_t step, char* out, const uint8_t* red,
                             const uint8_t* green, const uint8_t* blue) {
    static_assert(std::endian::native == std::endian::little, "bitmap bytes packed in words");
    uint16_t w[4][3];
    for (int k = 0; k < 4; ++k)
        LoadPixelWords<Grey>(src + k * step, w[k]);
    const uint32_t a = uint32_t(blue[w[0][2]]) | uint32_t(green[w[0][1]]) << 8 |
                       uint32_t(red[w[0][0]]) << 16 | uint32_t(blue[w[1][2]]) << 24;
    const uint32_t b = uint32_t(green[w[1][1]]) | uint32_t(red[w[1][0]]) << 8 |
                       uint32_t(blue[w[2][2]]) << 16 | uint32_t(green[w[2][1]]) << 24;
    const uint32_t c = uint32_t(red[w[2][0]]) | uint32_t(blue[w[3][2]]) << 8 |
                       uint32_t(green[w[3][1]]) << 16 | uint32_t(red[w[3][0]]) << 24;
#if defined(__SSE2__)
    if ((reinterpret_cast<uintptr_t>(out) & 3) == 0) {
        _mm_stream_si32(reinterpret_cast<int*>(out), int(a));
        _mm_stream_si32(reinterpret_cast<int*>(out + 4), int(b));
        _mm_stream_si32(reinterpret_cast<int*>(out + 8), int(c));
        return;
    }
#endif
    std::memcpy(out, &a, 4);
    std::memcpy(out + 4, &b, 4);
    std::memcpy(out + 8, &c, 4);
}

// An image's columns lie together in memory: its rows are read in groups, so
// that each column's stretch of pixels is read in one go and the bitmap's rows
// are written four pixels at a time.
constexpr int32_t kRowGroup = 128;

template <bool Grey>
void RenderPlainBands(ImageRenderJob& job, int32_t threads, const uint8_t* red,
                      const uint8_t* green, const uint8_t* blue);
bool FinishPlainPixels(ImageRenderJob& job);

// The byte tables of a grey source: every sample value through the general
// pass as the pixel R = G = B = value, so that each entry is the byte that pass
// writes for it. That pass makes a pixel of its own words alone (offset, gain,
// gradation, joint gradation, saturation); the colour-fringe suppression and
// the noise filter, which look at the neighbours, run on the whole picture.
void GreyByteTables(const ImageRenderJob& job, uint8_t* red, uint8_t* green, uint8_t* blue) {
    constexpr int32_t kValues = 65536;
    ImageSettings pixelSettings;
    static_cast<ImageSettingsRecord&>(pixelSettings) = *job.settings;
    pixelSettings.fringeSuppression = 0;
    pixelSettings.noiseThreshold = 0;
    std::vector<dRGB16> ramp(kValues);
    for (int32_t v = 0; v < kValues; ++v)
        ramp[size_t(v)] = MakeRGB16(uint16_t(v), uint16_t(v), uint16_t(v));
    std::vector<char> bytes(3 * size_t{kValues});
    ImageRenderJob pass = job;
    pass.settings = &pixelSettings;
    pass.greySamples = false;
    pass.source.InitRaw(reinterpret_cast<char*>(ramp.data()), kValues, 1, sizeof(dRGB16),
                        int64_t{kValues} * int64_t{sizeof(dRGB16)});
    pass.output.InitRaw(bytes.data(), kValues, 1, 3, 3 * int64_t{kValues});
    RenderImagePixels(pass);
    for (size_t v = 0; v < size_t{kValues}; ++v) {
        blue[v] = uint8_t(bytes[3 * v]);
        green[v] = uint8_t(bytes[3 * v + 1]);
        red[v] = uint8_t(bytes[3 * v + 2]);
    }
}

// The common display: 16-bit pixels without mosaic, correction, saturation or
// joint gradation become bitmap bytes through one byte table per channel, the
// same values the general pass computes; a grey frame's samples do so whatever
// the saturation and gradation (GreyByteTables). False when the job is not of
// that kind.
bool RenderPlainPixels(ImageRenderJob& job, int32_t threads) {
    const ImageSettings& settings = *job.settings;
    if (job.mosaic || (job.corr && job.corr->mode != 0) || job.dataFormat != 1 || job.outputIsArray)
        return false;
    if (job.greySamples) {
        std::vector<uint8_t> bytes(3 * size_t{65536});
        uint8_t* red = bytes.data();
        GreyByteTables(job, red, red + 65536, red + 2 * 65536);
        RenderPlainBands<true>(job, threads, red, red + 65536, red + 2 * 65536);
        return FinishPlainPixels(job);
    }
    int32_t u = -1;
    if (SaturationParams(settings, &u) != 0) return false;
    bool enabled[3];
    bool gradFlag[3];
    int32_t n = 0, flagged = 0;
    for (int32_t i = 0; i < 3; ++i) {
        enabled[i] =
            (settings.procFlags & (kProcBackgroundRed << i)) || (job.flags & kRenderAllChannels);
        n += enabled[i];
        gradFlag[i] = enabled[i] && job.gradation && (settings.histFlags & (kHistApplyRed << i));
        flagged += gradFlag[i];
    }
    bool joint = (settings.histFlags & kHistChannelsTogether) || n == 1;
    const int32_t own = ((settings.procFlags & kProcBackgroundRed) ? 1 : 0) +
                        ((settings.procFlags & kProcBackgroundGreen) ? 1 : 0) +
                        ((settings.procFlags & kProcBackgroundBlue) ? 1 : 0);
    if (n == 3 && own == 1) joint = false;
    if (flagged > 0 && joint) return false;
    const double q = job.level;
    // Byte tables: the high byte of offset, gain and gradation.
    std::vector<uint8_t> bytes(3 * size_t{65536});
    std::vector<uint16_t> ramp(65536);
    for (int32_t i = 0; i < 3; ++i) {
        uint8_t* b = bytes.data() + size_t(i) * 65536;
        if (!enabled[i]) continue;
        const double offset = q != 0 ? GetChannelOffset(settings, i) / q : 0.0;
        const int32_t o = offset > -2147483648.0 && offset < 2147483648.0 ? int32_t(offset) : 0;
        FillLinearLut(ramp.data(), 16, o, GetChannelGainScaled(settings, i, q));
        if (gradFlag[i]) ComposeLut(job.gradation, 16, ramp.data(), 16);
        for (int32_t k = 0; k < 65536; ++k)
            b[k] = uint8_t(ramp[size_t(k)] >> 8);
    }
    const uint8_t* red = bytes.data();
    const uint8_t* green = red + 65536;
    const uint8_t* blue = green + 65536;
    RenderPlainBands<false>(job, threads, red, green, blue);
    return FinishPlainPixels(job);
}

// What follows the pixels of the plain pass: the filters over the whole output.
bool FinishPlainPixels(ImageRenderJob& job) {
    const ImageSettings& settings = *job.settings;
    job.output.Rewind();
    SuppressColourFringe(job.output, true, settings.fringeSuppression / 10000.0,
                         settings.redBlueMin);
    if (settings.noiseThreshold != 0)
        WaveletFilter(job.output, true, int32_t{settings.noiseThreshold} * 256);
    return true;
}

// The plain pass's pixels through the byte tables, in bands of rows.
template <bool Grey>
void RenderPlainBands(ImageRenderJob& job, int32_t threads, const uint8_t* red,
                      const uint8_t* green, const uint8_t* blue) {
    const int32_t rows = job.output.axis[1].count;
    const int32_t width = job.output.axis[0].count;
    const int64_t srcStep = job.source.axis[0].step;
    const int64_t srcRowStep = job.source.axis[1].step;
    const int64_t outStep = job.output.axis[0].step;
    const int32_t count = std::min(width, job.source.axis[0].count);
    // The bitmap's bytes in a row: four pixels (twelve bytes) at a time.
    const int32_t fours = outStep == 3 ? count & ~3 : 0;
    // The rest of row y from column x on, pixel by pixel.
    const auto finishRow = [&](int64_t y, int32_t x) {
        const char* src = job.source.ptr + y * srcRowStep + x * srcStep;
        char* out = job.output.ptr + y * job.output.axis[1].step + x * outStep;
        for (; x < count; ++x, src += srcStep, out += outStep) {
            uint16_t w[3];
            LoadPixelWords<Grey>(src, w);
            out[0] = char(blue[w[2]]);
            out[1] = char(green[w[1]]);
            out[2] = char(red[w[0]]);
        }
        // Columns the source does not have are black, as the general pass
        // makes them.
        for (; x < width; ++x, out += outStep) {
            out[0] = char(blue[0]);
            out[1] = char(green[0]);
            out[2] = char(red[0]);
        }
    };
    const bool columns = !Grey && srcRowStep == int64_t{sizeof(dRGB16)} && fours > 0;
    auto band = [&](int64_t first, int64_t last) {
        for (int64_t y0 = first; y0 < last; y0 += columns ? kRowGroup : 1) {
            const int64_t rowsHere = columns ? std::min<int64_t>(kRowGroup, last - y0) : 1;
            for (int32_t x = 0; x < fours; x += 4)
                for (int64_t y = y0; y < y0 + rowsHere; ++y)
                    RenderFourPixels<Grey>(job.source.ptr + y * srcRowStep + x * srcStep, srcStep,
                                           job.output.ptr + y * job.output.axis[1].step + x * 3,
                                           red, green, blue);
            for (int64_t y = y0; y < y0 + rowsHere; ++y)
                finishRow(y, fours);
        }
#if defined(__SSE2__)
        _mm_sfence();
#endif
    };
    // Bands handed out from a counter: a thread the busy machine holds up does
    // not hold up the whole picture.
    if (threads <= 1)
        band(0, rows);
    else
        ParallelLines(rows, kMinRowsPerBand, band);
}

} // namespace

bool RenderImageInBands(ImageRenderJob& job, int32_t threads) {
    const bool decoded = job.mosaic && job.decoder && !(job.decoder->flags & kDecodeUndecoded);
    const bool corrected = job.corr && job.corr->mode != 0;
    job.source.Rewind();
    job.output.Rewind();
    const int32_t rows = job.output.axis[1].count;
    if (threads <= 0) threads = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, std::max(1, rows / kMinRowsPerBand));
    // The source and the output walk the same rows in step unless one of them is
    // a single row (a one-dimensional array).
    const bool sameRows = job.source.axis[1].count == rows && rows > 0;
    if (sameRows && RenderPlainPixels(job, threads)) return true;
    if (job.greySamples) return false;
    if (threads <= 1 || decoded || corrected || !sameRows) {
        RenderImagePixels(job);
        return true;
    }
    // The bands leave the fringe suppression and the noise filter to the end,
    // where they see the whole output.
    ImageSettings bandSettings;
    static_cast<ImageSettingsRecord&>(bandSettings) = *job.settings;
    bandSettings.fringeSuppression = 0;
    bandSettings.noiseThreshold = 0;
    std::vector<std::thread> pool;
    std::vector<ImageRenderJob> bands(size_t(threads), job);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    for (int32_t t = 0; t < threads; ++t) {
        const int32_t first = int32_t(int64_t{rows} * t / threads);
        const int32_t last = int32_t(int64_t{rows} * (t + 1) / threads);
        ImageRenderJob& band = bands[size_t(t)];
        band.settings = &bandSettings;
        band.source = BandOf(job.source, first, last - first);
        band.output = BandOf(job.output, first, last - first);
        // The phase of an undecoded mosaic follows the band's first row.
        if (job.mosaic && job.phase.IsMosaic() && (first & 1))
            band.phase.py = uint8_t(band.phase.py ^ 1);
        band.decoder = nullptr;
    }
    for (int32_t t = 1; t < threads; ++t)
        pool.emplace_back([&, t] {
            try {
                RenderImagePixels(bands[size_t(t)]);
            } catch (...) {
                failures[size_t(t)] = std::current_exception();
            }
        });
    try {
        RenderImagePixels(bands[0]);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread& th : pool)
        th.join();
    for (const auto& f : failures)
        if (f) std::rethrow_exception(f);
    job.output.Rewind();
    const ImageSettings& settings = *job.settings;
    SuppressColourFringe(job.output, !job.outputIsArray, settings.fringeSuppression / 10000.0,
                         settings.redBlueMin);
    if (settings.noiseThreshold != 0)
        WaveletFilter(job.output, !job.outputIsArray, int32_t{settings.noiseThreshold} * 256);
    return true;
}

namespace {

// The decoder's phase code of a mosaic of the given matrix read over the section
// (none: from the first row and column): shifted by the section's start and, for
// the settings' matrix, flipped when the row count of the window's image (one less
// with the odd-height flag) is odd. A loaded sensor frame's code names the phase
// of its first row already. -1: not a mosaic.
int32_t DecoderPhaseCode(const WindowDisplay& display, int32_t matrix, bool loaded,
                         const ImageRect* section, int32_t rows) {
    ArrRect origin{};
    if (section) origin = section->ToArrRect();
    int32_t code = ShiftBayerPhase(matrix, section ? &origin : nullptr);
    if (code < 0) return -1;
    if (rows != 0 && !loaded) display.ShiftToBayerPhase(code, rows);
    return code;
}

} // namespace

int32_t RenderedBayerPhase(const ImageDocument& doc, const WindowDisplay& display,
                           const ImageRect* section) {
    const Arry* image = doc.GetSourceArray();
    const int32_t rows = image && image->NumDims() == 2 ? image->DimSize(1) : 0;
    const uint32_t loadedBits = doc.HasLoadedImage() ? uint32_t(doc.FormatOverride()) : 0;
    if (doc.HasLoadedImage() && (loadedBits & 1))
        return (loadedBits & 2)
                   ? DecoderPhaseCode(display, int32_t((loadedBits >> 2) & 3), true, section, rows)
                   : -1;
    const ImageSettings& settings = doc.Settings();
    if (!(settings.format & kFormatBayer)) return -1;
    return DecoderPhaseCode(display, (settings.format & kFormatMatrixMask) >> kFormatMatrixShift,
                            false, section, rows);
}

namespace {

// A grey frame the window holds as its plane is drawn from its samples, where
// no master is applied for the display: the records it stands for are not made
// (a quarter of the memory to read). False, the job unchanged, otherwise.
bool SourceFromPlane(ImageDocument& doc, uint32_t flags, const ImageRect* section,
                     ImageRenderJob& job, int32_t& rows) {
    const Arry* plane = doc.LoadedPlane();
    CompactPlaneHeader header;
    if (!plane || !IsCompactPlane(*plane, &header)) return false;
    if (!(flags & kCiNoCorrection) && DisplayCorrectionWanted(doc)) return false;
    const int64_t w = header.width;
    job.source.InitRaw(reinterpret_cast<char*>(CompactPlaneSamples(*plane)), header.width,
                       header.height, 2, 2 * w);
    if (section) job.source.Crop(section->ToArrRect());
    job.greySamples = true;
    rows = header.height;
    return true;
}

} // namespace

bool ComputeImage(ImageDocument& doc, WindowDisplay& display, const SectionOperations& sections,
                  Arry* array, uint32_t flags, const ImageRect* rect) {
    try {
        const ImageSettings& settings = doc.Settings();
        ImageRenderJob job;
        job.settings = &settings;
        // 1. The source.
        Arry given;
        int32_t rows = 0;
        const bool givenSource = (flags & kCiGivenSource) && array && array->NumDims() >= 1;
        const ImageRect* section =
            (flags & kCiWholeImage) ? nullptr : (rect ? rect : sections.GetActiveSection());
        if (givenSource) {
            given.Copy(*array, 4);
            if (section)
                job.source.InitRect(&given, section->ToArrRect());
            else
                job.source.Init(&given);
        } else if (!SourceFromPlane(doc, flags, section, job, rows)) {
            const Arry* image = doc.GetSourceArray();
            if (!image || image->NumDims() != 2) return false;
            if (!(flags & kCiNoCorrection) && DisplayCorrection(doc, *image, given)) image = &given;
            if (section)
                job.source.InitRect(image, section->ToArrRect());
            else
                job.source.Init(image);
            rows = image->DimSize(1);
        }
        const int32_t width = job.source.axis[0].count;
        const int32_t height = std::max(job.source.axis[1].count, 1);
        if (width <= 0) return false;

        // 2. The display bitmap.
        Arry* output = array;
        std::unique_ptr<Dib> fresh;
        Dib* dib = nullptr;
        if (!output) {
            dib = display.GetDib();
            if (dib && (dib->Width() != width || dib->Height() != height)) {
                display.FreeDib();
                dib = nullptr;
            }
            if (!dib) {
                if (rect) return false;
                fresh = CreateDib24(width, height);
                if (!fresh) throw std::bad_alloc();
                dib = fresh.get();
            }
            job.output.AttachDib(dib->Bits(), dib->Width(), dib->Height(), 24);
            job.outputIsArray = false;
        } else {
            // 4. The output array.
            if (flags & kCiTransposed) {
                const int32_t sizes[2] = {height, width};
                output->ConstructN(kArryDouble, 2, sizes);
                job.output.Init(output);
                job.output.SwapAxes();
            } else {
                const int32_t sizes[2] = {width, height};
                output->ConstructN(kArryDouble, 2, sizes);
                job.output.Init(output);
            }
            job.outputIsArray = true;
        }
        if (rect && !output) job.output.Crop(rect->ToArrRect());

        // 5. Gradation.
        job.gradation =
            display.Gradation().Update(&settings) ? display.Gradation().Table() : nullptr;
        // 6. Channels.
        if (flags & kCiAllChannels) job.flags |= kRenderAllChannels;
        if (flags & kCiUndecoded) job.flags |= kRenderUndecodedChannels;
        // 7. Level.
        job.level = std::clamp(std::fabs(doc.GetLevelCorrection()), 0.001, 10000.0);
        // 8, 9. Data format and the mosaic.
        const uint32_t loadedBits = doc.HasLoadedImage() ? uint32_t(doc.FormatOverride()) : 0;
        job.dataFormat = settings.format & kFormatDataMask;
        BayerRowDecoder decoder;
        decoder.Init();
        bool mosaic = false;
        int32_t matrix = -1;
        bool undecoded = false;
        // The loaded image's code names the phase of its first row already.
        bool loadedMosaic = false;
        if (doc.HasLoadedImage() && (loadedBits & 1)) {
            job.dataFormat = 1;
            if (loadedBits & 2) {
                mosaic = true;
                loadedMosaic = true;
                matrix = int32_t((loadedBits >> 2) & 3);
            }
        } else if (settings.format & kFormatBayer) {
            mosaic = true;
            matrix = (settings.format & kFormatMatrixMask) >> kFormatMatrixShift;
            undecoded = !(settings.procFlags & kProcDebayer);
        }
        if (width < 2 || height < 2 || (flags & kCiUndecoded))
            undecoded = true;
        else if (flags & kCiDecode)
            undecoded = false;
        if (flags & kCiNoDecode) undecoded = true;
        if (mosaic) {
            const int32_t code = DecoderPhaseCode(display, matrix, loadedMosaic, section, rows);
            job.phase = BayerPhase::FromCode(code < 0 ? 255 : code);
            decoder.SetPhase(job.phase);
            decoder.SetColourBalance(settings);
            decoder.SetSourceKind(job.dataFormat == 1 ? 1 : 0);
            decoder.SetInterpolation(true);
            decoder.SetNoDecoding(undecoded);
            job.mosaic = job.phase.IsMosaic();
            job.decoder = &decoder;
        } else {
            decoder.SetInterpolation(false);
        }
        // 11. The master dark and flat were applied to the source (step 1).
        job.corr = nullptr;
        if (!RenderImageInBands(job, 0)) {
            // Drawn from the records the plane stands for, as any other frame.
            const Arry* image = doc.GetSourceArray();
            if (!image || image->NumDims() != 2) return false;
            if (section)
                job.source.InitRect(image, section->ToArrRect());
            else
                job.source.Init(image);
            job.greySamples = false;
            RenderImageInBands(job, 0);
        }
        if (fresh) display.SetDib(std::move(fresh));
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError& e) {
        if (e.Code() != ArryError::kOutOfMemory) throw;
    }
    doc.ShowImageError(nullptr);
    return false;
}

ScopedViewImage::ScopedViewImage(ImageDocument& doc, WindowDisplay& display,
                                 const SectionOperations& sections)
    : doc_(doc), display_(display), sections_(sections) {}

ScopedViewImage::~ScopedViewImage() {
    if (computed_) display_.SetDib(std::move(previous_));
}

Dib* ScopedViewImage::Compute(uint32_t flags) {
    if (flags == 0 || computed_) return display_.GetDib();
    previous_ = display_.TakeDib();
    if (!ComputeImage(doc_, display_, sections_, nullptr, flags, nullptr)) {
        display_.SetDib(std::move(previous_));
        return display_.GetDib();
    }
    computed_ = true;
    return display_.GetDib();
}

DisplayIterHolder::~DisplayIterHolder() = default;

ImageIter* WindowDisplay::MakeDisplayIter(DisplayIterHolder& holder, const Arry* array,
                                          uint32_t flags) {
    if (array) {
        holder.iter_ = std::make_unique<dRGB16ImageIter>(array);
        return holder.iter_.get();
    }
    // The window's own bitmap is brought up to date first (a change may not
    // have been painted yet).
    if (flags == 0) UpdateDisplay();
    Dib* dib = holder.image_.Compute(flags);
    if (!dib || dib->BitCount() < 24) return nullptr;
    auto it = std::make_unique<Dib24ImageIter>();
    it->AttachDib(dib->Bits(), dib->Width(), dib->Height(), dib->BitCount());
    holder.iter_ = std::move(it);
    return holder.iter_.get();
}
