// Demosaicing a 24-bit picture in place: the small pictures of the manual
// alignment are made from the mosaic's values as grey and decoded afterwards,
// so that they show the colours the display shows.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstdint>

class ImageSettings;

// The walker runs over the picture's pixels (three bytes blue, green, red each;
// axis 0 the columns, axis 1 the rows in the image arrays' order). The mosaic's
// phase is that of the matrix code (0 … 3) shifted by the section's start; a
// code outside 0 … 3 means no mosaic and leaves the picture. The settings' Bayer
// colour balance is applied. False when the pixels are not three bytes each.
bool Dib24DecodeBayer(Arr2DIter& walker, const ImageSettings& settings, int32_t matrix,
                      const ArrRect* section);
