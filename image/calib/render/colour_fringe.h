// Suppression of red and blue colour fringes in a rendered image: the excess of
// red and blue over green is cut back, limited by the blue strength and the
// red/blue minimum of the settings.
#pragma once

#include "core/arrays/arry_cursor.h"

// Over a 24-bit bitmap (bytes blue, green, red) with `dibBytes`, else over
// dRGB16 pixels. strength a (the settings' value / 10000; nothing for a ≤ 0) and
// minimum b (the red/blue minimum, 0 … 1).
void SuppressColourFringe(const Arr2DIter& cursor, bool dibBytes, double strength, double minimum);
