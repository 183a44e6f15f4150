// Images as the two-dimensional arrays of data sets and back: a bitmap from the
// clipboard or an image file becomes a width × height array (dimension 0 along the
// image's width, row 0 the image's bottom row, as a device-independent bitmap
// stores it), and an array becomes a 24-bit image written to a file.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>
#include <string>

class Arry;
class QImage;

namespace win {
class Window;
}

// Flags of ImportBitmapToArray.
inline constexpr uint32_t kBitmapToGrey = 0x1;   // grey values without asking
inline constexpr uint32_t kBitmapAskGrey = 0x2;  // ask when every pixel is grey
inline constexpr uint32_t kBitmapToPixels = 0x4; // 16-bit RGB pixels instead of doubles

// Conversions of an image file's pixels (the image import's modes).
enum : int32_t {
    kImageColour8 = 0,  // R + 256 G + 65536 B of the 8-bit components
    kImageColour16 = 1, // 16-bit RGB pixels (components × 256, tag word)
    kImageGreyWeighted = 2,
    kImageGreyMean = 3,
};

inline constexpr const char* kNoBitmapText = "Keine Bitmap gefunden!";
inline constexpr const char* kBitmapMemoryText = "Nicht ausreichend Speicher verfügbar!";
inline constexpr const char* kImageMemoryText =
    "Die Bilddatei konnte nicht geladet werden: Zu wenig Speicher?";

// The bitmap into a double array of colour numbers R + 256 G + 65536 B, or grey
// values (kBitmapToGrey, or kBitmapAskGrey and the user agrees for a grey image);
// with kBitmapToPixels 16-bit RGB pixels. Null or the error text.
const char* ImportBitmapToArray(win::Window* parent, const QImage& bitmap, Arry& target,
                                uint32_t flags);
// The bitmap on the clipboard (CF_DIB); false when there is none or the clipboard
// is blocked (`blocked` then set).
bool ReadClipboardBitmap(win::HWND window, QImage& bitmap, bool& blocked);
bool ClipboardHasBitmap(win::HWND window);

// Reads an image file by its contents; null, or the reader's error text.
const char* ReadImageFile(const char* name, QImage& image);
// Whether every pixel has equal red, green and blue.
bool IsGreyImage(const QImage& image);
// The image's pixels converted by one of the image modes into a width × height
// array. Null or the error text.
const char* ImageToArray(const QImage& image, int32_t mode, Arry& target);

// A two-dimensional array as a 24-bit image: each value v, truncated to an
// integer, gives red v & 255, green (v >> 8) & 255 and blue (v >> 16) & 255. False
// for an array that is not two-dimensional or out of memory.
bool ArrayToImage(const Arry& array, QImage& image);
// Writes the image as a file of the format its extension names (BMP without a
// known one) into a temporary file in the same folder, renamed over the target
// when complete. False when anything failed; an old file then stays as it was.
bool WriteImageFile(const QImage& image, const std::string& name);
