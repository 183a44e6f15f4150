// Import of bitmaps into image arrays and the 24-bit display bitmap of a pixel
// array.
#include "image/calib/pixels/bitmap_import.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/image_array_ops.h"

#include <cstring>
#include <new>

// Converts bitmaps to two-dimensional arrays and 16-bit pixel arrays back to 24-bit bitmaps.
// ImportBitmap settles the grey question first, then lets Fill write either dRGB16 pixels or one
// number per pixel, which ColorToValue computes. DibFromRgb16 goes the other way through
// CreateDib24. Both directions build their result aside and hand it over only at the end, so a
// failure leaves the caller's array or bitmap unchanged.
const char* const kImportGreyQuestion = "Bitmap-Grafik mit %.0f Farben (oder Grauwerten) gelesen.\n"
                                        "RGB-Farbwerte in 256 Graustufen umrechnen?";
const char* const kImportCaption = "Bitmap-Import:";
const char* const kNoBitmapText = "Keine Bitmap gefunden!";
const char* const kOutOfMemoryText = "Nicht ausreichend Speicher verfügbar!";

namespace {

bool AllGrey(const Dib& dib) {
    for (int32_t y = 0; y < dib.Height(); ++y) {
        const char* row = dib.Row(y);
        for (int32_t x = 0; x < dib.Width(); ++x) {
            const uint32_t c = dib.PixelColor(row, x);
            const uint32_t r = c & 0xFF;
            // The first pixel with unequal channels ends the scan, so only an all-grey bitmap is
            // read in full.
            if (((c >> 8) & 0xFF) != r || ((c >> 16) & 0xFF) != r) return false;
        }
    }
    return true;
}

void Fill(Arry& target, const Dib& dib, bool pixels, bool grey) {
    Arr2DIter it;
    it.Init(&target);
    for (int32_t y = 0; y < dib.Height(); ++y) {
        const char* row = dib.Row(y);
        for (int32_t x = 0; x < dib.Width(); ++x) {
            char* p = it.Seek(x, y);
            const uint32_t c = dib.PixelColor(row, x);
            if (pixels) {
                // Each 8-bit channel goes into the high byte of its 16-bit word, so 0x80 becomes
                // 0x8000. Green already sits there; blue is shifted down from bits 16 to 23.
                const dRGB16 px = MakeRGB16(static_cast<uint16_t>((c & 0xFF) << 8),
                                            static_cast<uint16_t>(c & 0xFF00),
                                            static_cast<uint16_t>((c >> 8) & 0xFF00));
                std::memcpy(p, &px, sizeof px);
            } else {
                const double v = ColorToValue(c, grey);
                std::memcpy(p, &v, sizeof v);
            }
        }
    }
}

} // namespace

double ColorToValue(uint32_t colour, bool grey) {
    if (!grey) return static_cast<double>(colour & 0xFFFFFF);
    const uint32_t sum = (colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF);
    // The grey value is the plain mean of the channels and keeps its fraction: 30, 60 and 90 give
    // about 60.
    return sum * 0.3333333333333333;
}

const char* ImportBitmap(BitmapImportHost* host, Arry& target, const Dib& dib, int32_t flags) {
    if (dib.Width() <= 0 || dib.Height() <= 0) return kNoBitmapText;
    const int32_t bits = dib.BitCount();
    const bool packed = bits == 16 || bits == 32;
    bool grey = (flags & kImportGrey) != 0;
    if (!grey && (flags & kImportAskGrey) && !packed && host && AllGrey(dib)) {
        NewStr question;
        // The number of colours follows from the bit depth: 8 bits give 256.
        question.AssignFmtD(kImportGreyQuestion, static_cast<double>(int64_t{1} << bits));
        grey = host->AskYesNo(question.Text(), kImportCaption, kImportGreyHelpContext);
    }
    // For 16 and 32 bits this overrides even an explicit kImportGrey.
    if (packed) grey = false;
    try {
        Arry result;
        DimSpec spec;
        spec.Set2(dib.Width(), dib.Height());
        // The array is made of doubles for both forms; pixels are copied into the same cells as
        // raw bytes.
        result.ConstructDims(kArryDouble, spec);
        Fill(result, dib, (flags & kImportPixels) != 0, grey);
        target.Swap(result);
    } catch (const std::bad_alloc&) {
        return kOutOfMemoryText;
    } catch (const ArryError&) {
        return kOutOfMemoryText;
    }
    return nullptr;
}

std::unique_ptr<Dib> CreateDib24(int32_t width, int32_t height) {
    return Dib::Create(width < 1 ? 1 : width, height < 1 ? 1 : height, 24);
}

bool DibFromRgb16(std::unique_ptr<Dib>& slot, const Arry& pixels) {
    if (pixels.NumDims() < 1 || pixels.Count() == 0) return false;
    Arr2DIter it;
    it.Init(&pixels);
    const int32_t w = it.axis[0].count;
    // An array without a second dimension becomes a bitmap of one row.
    const int32_t h = it.axis[1].count > 0 ? it.axis[1].count : 1;
    std::unique_ptr<Dib> dib = CreateDib24(w, h);
    if (!dib) return false;
    for (int32_t y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<uint8_t*>(dib->Row(y));
        const char* p = it.Seek(0, y);
        for (int32_t x = 0; x < w; ++x, p += it.axis[0].step, out += 3) {
            dRGB16 px;
            std::memcpy(&px, p, sizeof px);
            const auto byte = [](uint32_t c) {
                // Rounds to the nearest byte: 128 gives 0 and 129 gives 1. From 65409 on the sum
                // would reach 65536 and wrap to 0, hence the fixed 255.
                return static_cast<uint8_t>(c >= 65409 ? 255 : (c + 127) >> 8);
            };
            // A 24-bit bitmap stores its bytes in the order blue, green, red.
            out[0] = byte(px.b);
            out[1] = byte(px.g);
            out[2] = byte(px.r);
        }
    }
    slot = std::move(dib);
    return true;
}
