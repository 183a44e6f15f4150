// The pixel pass of the image pipeline: a prepared source (a pixel array or a
// Bayer mosaic), corrected with the master dark and flat, demosaiced, mapped
// through per-channel offset, gain and gradation tables, saturated or turned
// grey, and written into a 24-bit display bitmap or a dRGB16 array; then the
// colour-fringe suppression and the wavelet noise filter. Choosing the source,
// the display bitmap and the section is the image window's part.
#pragma once

#include "core/arrays/arry_cursor.h"
#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>

class BayerRowDecoder;
class CorrIter;
class ImageSettings;

// Flags of the computation that the pixel pass reads.
enum : uint32_t {
    kRenderUndecodedChannels = 0x04, // a mosaic shown undecoded, one channel per pixel
    kRenderAllChannels = 0x20,       // all three channels enabled
};

struct ImageRenderJob {
    const ImageSettings* settings = nullptr;
    // The source cursor, bound and restricted; its elements hold data format
    // 0 (a double R + 256 G + 65536 B), 1 (dRGB16) or 2 (a grey double 0 … 256).
    Arr2DIter source;
    int32_t dataFormat = 1;
    // The source's elements are single 16-bit samples of a grey frame held as
    // its plane (the records R = G = B = the sample), not dRGB16 records; only
    // the plain pass of the window's display reads them.
    bool greySamples = false;
    // A mosaic: the decoder is set up (phase, balance, source kind, undecoded
    // state) and the phase is that of the source's first pixel.
    bool mosaic = false;
    BayerPhase phase;
    BayerRowDecoder* decoder = nullptr;
    // The correction (prepared, or disabled); null for none.
    CorrIter* corr = nullptr;
    uint32_t flags = 0;
    // Level factor Q, 0.001 … 10000.
    double level = 1.0;
    // The gradation table (65536 entries) when one is in use.
    const uint16_t* gradation = nullptr;
    // The output: dRGB16 pixels with outputIsArray, else 24-bit bitmap bytes.
    Arr2DIter output;
    bool outputIsArray = false;
};

// Runs the pass until the output cursor ends; allocation failures raise
// std::bad_alloc to the caller.
void RenderImagePixels(ImageRenderJob& job);
