// Row production of the writers' row sources.
#include "image/io/export_rows.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"

#include <cstring>
#include <new>

ExportRow::ExportRow(const ExportRowFormat& format, int32_t width, int32_t height)
    : format_(format), width_(width), height_(height) {}

// The row counter starts at -1 and stops at the height, so calls after the last row keep returning
// -1. `out` is set only when a row is returned.
int32_t ExportRow::Advance(uint8_t*& out) {
    if (row_ < height_) ++row_;
    if (row_ >= height_ || width_ <= 0) return -1;
    // Three spare bytes after the row.
    if (!buffer_) buffer_.reset(new (std::nothrow) uint8_t[size_t(RowBytes()) + 3]);
    if (!buffer_) return -1; // no memory: no row
    // One buffer serves every row, so a delivered row is overwritten by the next call.
    out = buffer_.get();
    // With bottomUp and a height of 4, successive calls return 3, 2, 1, 0.
    return format_.bottomUp ? height_ - 1 - row_ : row_;
}

// An array that is not two-dimensional counts as 0 × 0, so NextRow returns null before any pixel
// is read.
dRGB16ExportIter::dRGB16ExportIter(const ExportRowFormat& format, const Arry& image)
    : ExportRow(format, image.NumDims() == 2 ? image.DimSize(0) : 0,
                image.NumDims() == 2 ? image.DimSize(1) : 0),
      at_(image) {}

const uint8_t* dRGB16ExportIter::NextRow() {
    uint8_t* out = nullptr;
    const int32_t y = Advance(out);
    if (y < 0) return nullptr;
    uint8_t* p = out;
    const int32_t samples = SamplesPerPixel();
    for (int32_t x = 0; x < RowLength(); ++x) {
        const dRGB16& px = at_(x, y);
        for (int32_t c = 0; c < samples; ++c) {
            // For grey with alpha, samples 0 and 1 come from words 0 and 3.
            const uint16_t v = px.Word(Word(c));
            if (format_.bytes == 2) {
                std::memcpy(p, &v, 2);
                p += 2;
            } else {
                *p++ = uint8_t(v >> 8);
            }
        }
    }
    return out;
}

// Null sums give a size of 0 × 0, which keeps NextRow from ever using the pointer.
HiResExportIter::HiResExportIter(const ExportRowFormat& format, const HiRes* sums, int32_t w,
                                 int32_t h)
    : ExportRow(format, sums ? w : 0, sums ? h : 0), sums_(sums) {}

const uint8_t* HiResExportIter::NextRow() {
    uint8_t* out = nullptr;
    const int32_t y = Advance(out);
    if (y < 0) return nullptr;
    uint8_t* p = out;
    const int32_t samples = SamplesPerPixel();
    // The index is widened first, as row times width can exceed 32 bits in a large image.
    const HiRes* row = sums_ + int64_t{y} * RowLength();
    for (int32_t x = 0; x < RowLength(); ++x) {
        const uint32_t words[4] = {row[x].r, row[x].g, row[x].b, row[x].count};
        for (int32_t c = 0; c < samples; ++c) {
            // Narrow formats clip the sum and do not scale it: 300 becomes 255 in one byte but
            // stays 300 in two, and 70000 becomes 0xFFFF there.
            const uint32_t v = words[Word(c)];
            if (format_.bytes == 4) {
                std::memcpy(p, &v, 4);
                p += 4;
            } else if (format_.bytes == 2) {
                const uint16_t s = v >= 0x10000u ? 0xFFFF : uint16_t(v);
                std::memcpy(p, &s, 2);
                p += 2;
            } else {
                *p++ = v >= 256u ? 255 : uint8_t(v);
            }
        }
    }
    return out;
}
