// The common end of the image readers: bounds for the sizes that files give, and
// the conversion of a sensor frame (one 16-bit sample per pixel, grey or a Bayer
// mosaic) into the reader's pixel array.
#pragma once

#include <cstdint>

class Arry;
class ImageFileIter;
struct dRGB16;

// Pixels of one decoded frame at the most (a 2 GB pixel array): sizes read from a
// file above it are refused before anything is allocated.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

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

// Turns a frame of w × h samples into the reader's held pixel array: row 0 of the
// buffer is the picture's top with `topFirst`, else its bottom. Without a Bayer
// code (< 0) and without a phase in the reader's settings every pixel becomes
// R = G = B = sample; with one the samples stay a mosaic (R = G = B) whose Bayer
// result the reader records, demosaiced when the settings' decoding quality asks
// for an interpolation. Channels 1 (grey or mosaic), format bits 0x240 (+0x100
// with a code). False with the reader's message when the array cannot be made.
bool RawFrameToImage(ImageFileIter& r, const uint16_t* samples, int32_t w, int32_t h, bool topFirst,
                     int32_t bayerCode);
