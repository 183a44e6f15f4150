// The row sources of the PNG and TIFF writers: the rows of a pixel array or of
// the stacking sum image, top row first, as the samples a file row holds.
#pragma once

#include "image/io/raw_frame.h"

#include <cstdint>
#include <memory>

class Arry;
struct HiRes;

// How a row source lays out its samples.
struct ExportRowFormat {
    int32_t bytes = 2;    // per sample: 1, 2, or 4 (sum image only)
    bool alpha = false;   // the fourth word (weight, count) as the last sample
    bool grey = false;    // only the first channel
    bool bottomUp = true; // the source's row 0 is the picture's bottom
};

class ExportRow {
public:
    explicit ExportRow(const ExportRowFormat& format, int32_t width, int32_t height);
    virtual ~ExportRow() = default;
    ExportRow(const ExportRow&) = delete;
    ExportRow& operator=(const ExportRow&) = delete;

    virtual int32_t RowLength() const { return width_; }
    int32_t Height() const { return height_; }
    // Samples per pixel: R (G, B unless grey), the fourth word with alpha.
    int32_t SamplesPerPixel() const { return (format_.grey ? 1 : 3) + (format_.alpha ? 1 : 0); }
    int32_t BytesPerSample() const { return format_.bytes; }
    // Bytes of one delivered row.
    int64_t RowBytes() const { return int64_t{format_.bytes} * SamplesPerPixel() * width_; }

protected:
    // The source row of the next row, or -1 after the last one (or when the
    // buffer, made on the first call, cannot be had); the buffer in `out`.
    int32_t Advance(uint8_t*& out);
    // The words of a pixel in delivery order.
    int32_t Word(int32_t sample) const {
        return format_.alpha && sample == SamplesPerPixel() - 1 ? 3 : sample;
    }

    ExportRowFormat format_;

private:
    int32_t width_;
    int32_t height_;
    int32_t row_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
};

// Over a two-dimensional array of dRGB16 pixels: 2 bytes per sample give the
// words as stored, 1 byte their high bytes.
class dRGB16ExportIter final : public ExportRow {
public:
    dRGB16ExportIter(const ExportRowFormat& format, const Arry& image);
    // The next row (samples in the machine's byte order), or null after the
    // last one. The buffer stays owned here.
    const uint8_t* NextRow();

private:
    PixelGrid at_;
};

// Over the w × h sums of the accumulator (row 0 the bottom): 4 bytes per
// sample give the 32-bit values, 2 and 1 bytes the values saturated at 0xFFFF
// and 255 (read as unsigned: a negative sum saturates).
class HiResExportIter final : public ExportRow {
public:
    HiResExportIter(const ExportRowFormat& format, const HiRes* sums, int32_t w, int32_t h);
    const uint8_t* NextRow();

private:
    const HiRes* sums_;
};
