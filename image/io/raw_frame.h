// The common end of the image readers: bounds for the sizes that files give, and
// the conversion of a sensor frame (one 16-bit sample per pixel, grey or a Bayer
// mosaic) into the reader's pixel array.
#pragma once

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
