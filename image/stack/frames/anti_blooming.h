// Anti-blooming correction: cameras with an anti-blooming gate leave a dark
// trail below saturated pixels along the readout direction. Every column of each
// colour (or Bayer site) is walked, and after each run of saturated pixels a
// correction is added to the following pixels, constant or fading linearly over
// a given distance.
#pragma once

#include <cstdint>

class Arry;
struct ImageRect;

struct AntiBloomingChannel {
    int32_t word = 0;   // 0 red, 1 green, 2 blue: the word of the pixel tested
    bool bayer = false; // a Bayer site: every other column and row, all three words corrected
    int32_t phaseX = 0, phaseY = 0; // the site's column and row parity
};

// Corrects one channel of a 16-bit RGB image in place. rect (array rows, may be
// null = the whole image) gives the statistics; with extend the columns are
// walked from row 0 to the rectangle's last row. flat (same size, or null) is an
// inverted flat in 1/65536 that the saturation test multiplies in. Returns the
// number of saturated runs.
int32_t AntiBloomingPass(Arry& image, int32_t strength, int32_t decay, int32_t tolerance,
                         const AntiBloomingChannel& channel, const ImageRect* rect, bool extend,
                         const Arry* flat);
