// The noise filter of the image pipeline: an à trous wavelet decomposition of
// five levels with soft thresholding, per colour channel, on the square root of
// the values so that the threshold acts evenly on dark and bright parts.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstdint>

extern const char* const kWaveletMemoryText;

// Filters the image under the cursor in place: with `dibBytes` a 24-bit bitmap
// (bytes blue, green, red), otherwise dRGB16 pixels. threshold = the settings'
// noise threshold × 256. The error text (the image unchanged) or null.
const char* WaveletFilter(const Arr2DIter& cursor, bool dibBytes, int32_t threshold);
