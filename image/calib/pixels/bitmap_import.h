// Bitmaps as image data and back: a device-independent bitmap into an array of
// numbers or of dRGB16 pixels, a pixel array into a 24-bit display bitmap.
#pragma once

#include "image/calib/pixels/dib.h"

#include <cstdint>
#include <memory>

class Arry;

// Import flags.
enum : int32_t {
    kImportGrey = 0x01,    // convert to grey without asking
    kImportAskGrey = 0x02, // ask whether an all-grey palette or 24-bit bitmap becomes grey
    kImportPixels = 0x04,  // dRGB16 pixels instead of doubles
};

// The window that asks the import's grey question; none for imports without a
// window (the question is then not asked).
class BitmapImportHost {
public:
    virtual ~BitmapImportHost() = default;
    // The question with its caption and help context (below); true for Yes.
    virtual bool AskYesNo(const char* text, const char* caption, int32_t helpContext) = 0;
};
extern const char* const kImportGreyQuestion; // printf format with one %.0f
extern const char* const kImportCaption;
constexpr int32_t kImportGreyHelpContext = 7169;

extern const char* const kNoBitmapText;
extern const char* const kOutOfMemoryText;

// The bitmap into the target, a two-dimensional array of the bitmap's size, row 0
// the bitmap's first (bottom) row. The error text or null; on an error the target
// is unchanged.
const char* ImportBitmap(BitmapImportHost* host, Arry& target, const Dib& dib, int32_t flags);

// A colour number R + 256 G + 65536 B as a value: the number itself, or with
// `grey` the mean (R + G + B) × 0.3333333333333333.
double ColorToValue(uint32_t colour, bool grey);

// A zeroed 24-bit bitmap of max(w, 1) × max(h, 1) pixels.
std::unique_ptr<Dib> CreateDib24(int32_t width, int32_t height);
// Replaces the bitmap in the slot by a 24-bit bitmap of the pixel array (each
// channel (c + 127) >> 8, 255 from 65409 up), rows in the array's order. False,
// the slot unchanged, for an empty array.
bool DibFromRgb16(std::unique_ptr<Dib>& slot, const Arry& pixels);
