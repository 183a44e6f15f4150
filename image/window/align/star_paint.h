// Artificial stars painted into an image window's image from a star table
// (ADDSTARS of the command language).
#pragma once

#include <cstdint>

class Arry;

// Paints the stars of `table` (one row per star: x, y, then amplitude, FWHM and
// three shape values for red, green and blue) as Gaussian peaks into a 16-bit
// image array of its own. `values` are the five parameters: channels and
// selection bits, position bits, FWHM factor (or a fixed FWHM when not
// positive), largest FWHM and amplitude factor. The painted stars are counted.
int32_t PaintStarsInto(Arry& image, const Arry& table, const double values[5]);
