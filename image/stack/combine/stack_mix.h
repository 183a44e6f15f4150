// Mixing two exposures of the same field, the stacked sums and the master: where
// the darker image is too dark, the brighter one (scaled to the darker's level)
// is taken, where the brighter one saturates the darker one, and between the two
// limits they blend. Both are normalised accumulators of equal size; a pixel of
// count 0 is empty.
#pragma once

class ImageAccumulator;

// The mean brightness ratio a / b over the pixels where both lie between three
// times the limits (16-bit values, summed over the colours); the mean of all
// ratios when there are too few such pixels, 1 when there are none.
double EstimateBrightnessRatio(const ImageAccumulator& a, const ImageAccumulator& b, double low,
                               double high);

// Mixes b into a with the ratio r (the brightness of b relative to a) and the
// limits; with testImage the blended pixels show green only. False when the sizes
// differ.
bool MixExposures(ImageAccumulator& a, const ImageAccumulator& b, double low, double high, double r,
                  bool testImage);
