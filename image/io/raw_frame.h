// The common end of the image readers: bounds for the sizes that files give, and
// the conversion of a sensor frame (one 16-bit sample per pixel, grey or a Bayer
// mosaic) into the reader's pixel array.
#pragma once

#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/pixel_formats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

class Arry;
class ImageFileIter;
struct dRGB16;

// Pixels of one decoded frame at the most (a 2 GB pixel array): sizes read from a
// file above it are refused before anything is allocated.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 28;
// The side of the largest square frame.
inline constexpr int64_t kMaxImageSide = int64_t{1} << 14;
static_assert(kMaxImageSide * kMaxImageSide == kMaxImagePixels);

// Frames of megabytes are taken from whole 2 MB pages where the system offers
// them: every small page would otherwise cost its own fault on first touch,
// which is most of the time of reading a large uncompressed file.
template <class T> struct LargePageAllocator {
    using value_type = T;
    static constexpr size_t kLargePage = size_t{2} << 20;
    LargePageAllocator() = default;
    template <class U> LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < 2 * kLargePage) return static_cast<T*>(::operator new(bytes));
        const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* p = std::aligned_alloc(kLargePage, rounded);
        if (!p) throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < 2 * kLargePage)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U> bool operator==(const LargePageAllocator<U>&) const { return true; }
};

// One 16-bit sample per pixel, row by row.
using SampleBuffer = std::vector<uint16_t, LargePageAllocator<uint16_t>>;

// Whether a w × h frame of `planes` planes with `bytesPerSample` stored bytes may
// be allocated: positive sizes, at most kMaxImagePixels pixels, and, with a file
// size given (> 0), stored data that fit into `expansion` times the file (1 for
// uncompressed data, the compression's best ratio otherwise). 64-bit arithmetic.
bool ImageSizeAllowed(int64_t w, int64_t h, int64_t planes, int64_t bytesPerSample,
                      int64_t fileSize, int64_t expansion);

// Pixel (x, y) of a two-dimensional pixel array (row 0 the bottom of the
// picture) by the array's own strides, taken once: the pixel arrays keep a column
// together, so rows are walked with a step.
class PixelGrid {
public:
    explicit PixelGrid(const Arry& image);
    dRGB16& operator()(int32_t x, int32_t y) const {
        return *reinterpret_cast<dRGB16*>(base + x * stepX + y * stepY);
    }

private:
    char* base;
    int64_t stepX;
    int64_t stepY;
};

// Fills the w × h pixel array `image` run by run of a column: run(x, y0, y1, out)
// writes the records of column x from row y0 to row y1 - 1 (row 0 the bottom)
// into out[0], out[1], … The runs go in tiles of 64 × 64 pixels, so that a
// source kept by rows and the array kept by columns both stay in the cache, and
// bands of whole tile columns, which write apart from each other, run on all
// cores: `run` must only read shared data.
template <class Run> void FillPixelColumns(const Arry& image, int32_t w, int32_t h, Run run) {
    constexpr int32_t kTile = 64;
    if (w <= 0 || h <= 0) return;
    const PixelGrid at(image);
    const bool together = h == 1 || &at(0, 1) == &at(0, 0) + 1;
    const int64_t tiles = (int64_t{w} + kTile - 1) / kTile;
    // A band of a quarter megapixel at least: small images stay on this thread.
    const int64_t minTiles = std::max<int64_t>(1, (int64_t{1} << 18) / (int64_t{kTile} * h));
    ParallelLines(tiles, minTiles, [&](int64_t first, int64_t end) {
        dRGB16 column[kTile];
        const int32_t x0 = int32_t(first * kTile);
        const int32_t x1 = int32_t(std::min<int64_t>(w, end * kTile));
        for (int32_t y0 = 0; y0 < h; y0 += kTile) {
            const int32_t y1 = std::min(h, y0 + kTile);
            for (int32_t x = x0; x < x1; ++x) {
                if (together) {
                    run(x, y0, y1, &at(x, y0));
                    continue;
                }
                run(x, y0, y1, column);
                for (int32_t y = y0; y < y1; ++y)
                    at(x, y) = column[y - y0];
            }
        }
    });
}

// Floating-point samples of a file are normalised data when every defined value
// (NaN marks an undefined pixel) lies in 0 … 1, both ends included: they are
// then spread over 0 … 65535; other data are taken as they are.
bool FloatsInUnitRange(const float* values, size_t n);
inline constexpr float kUnitFloatScale = 65535.0f;
// A sample value as a 16-bit word: rounded to the nearest, clipped to 0 … 65535,
// an undefined (NaN) sample 0. `clipped` is set when a defined value lay outside.
uint16_t SampleToWord(float v, bool& clipped);

// Every pixel of the w × h pixel array `image` becomes R = G = B = its sample of
// the frame (row 0 of the frame the picture's top with `topFirst`).
void SamplesToPixels(const Arry& image, const uint16_t* samples, int32_t w, int32_t h,
                     bool topFirst);

// Subtracts the matching dark of the reader's dark source (flag 0x08 of the raw
// settings; the first of its compact derived, derived, compact master and master
// dark that exists, computed for black level `black`) and the zero offset from
// the frame in place, never below 0; sets the format word's 0x80. False, and the
// frame untouched, without a dark of the frame's size.
bool SubtractRawDark(ImageFileIter& r, SampleBuffer& samples, int32_t w, int32_t h, bool topFirst,
                     int32_t black);
// Fills the bad pixels of the reader's bad-pixel data in the frame, each from
// its neighbours of the same colour of the mosaic with Bayer code `code`.
void InterpolateRawBadPixels(ImageFileIter& r, SampleBuffer& samples, int32_t w, int32_t h,
                             bool topFirst, int32_t code);

// Appends "Crop (Lft, Rgt, Top, Btm): …" with the reader's crop margins to its
// information text when the bad-pixel data cropped the frame.
void AppendCropInfo(ImageFileIter& r);
// Appends "Raw Black level: %d" with the black level the reading applied, when
// that is another, and ", Raw White level: %d" with " (not applied)" when the
// settings leave the white level alone.
void AppendRawLevelsInfo(ImageFileIter& r, int32_t black, int32_t white);

// Turns a sensor frame of w × h samples into the reader's image: row 0 of the
// buffer is the picture's top with `topFirst`, else its bottom; `bayerCode` is
// the mosaic's code for the picture's top row (< 0: grey unless the settings
// force a matrix). A grey frame is copied sample for sample (kept as samples
// when the reader keeps them). A mosaic has the matching dark of the reader's
// dark source subtracted (flag 0x08 of the raw settings; the black level then
// goes with it), its bad pixels filled, black offsets and gains set (gain ×
// 65535 / white level with a white level) and is then binned, demosaiced or
// scaled by the settings' decoding quality, with a line of information. The
// buffer may be changed. False with the reader's message when the image cannot
// be made.
// A camera's own levels of a mosaic, per channel R, G, B: the black level and the
// factor that spreads the range above it over 16 bits. Dark subtraction takes
// the black level with it.
struct RawLevels {
    float black[3];
    float gain[3];
};
bool RawFrameToImage(ImageFileIter& r, SampleBuffer& samples, int32_t w, int32_t h, bool topFirst,
                     int32_t bayerCode, int32_t whiteLevel = 0, const RawLevels* levels = nullptr);
