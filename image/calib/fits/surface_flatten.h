// The computation of the polynomial flattening and background subtraction: a
// smooth surface fitted to a dRGB16 image, with row and column stripe profiles,
// becomes a correction frame of the image's shape, a flat that evens its
// brightness out or a dark that takes its background away. Asking for the
// values, the progress dialogs and naming the result are the image window's part.
#pragma once

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "image/calib/fits/surface_fit.h"

#include <cstdint>
#include <vector>

class ProgressInfo;

// The check boxes of the flattening dialog (bits 0-11 of FlattenValues::flags).
enum : uint32_t {
    kFlCombined = 0x001,
    kFlNewWindow = 0x002,
    kFlKeepWhole = 0x004,
    kFlExtend = 0x008,
    kFlRows = 0x010,
    kFlColumns = 0x020,
    kFlRadial = 0x040,
    kFlStripesOnly = 0x080,
    kFlAllPlanes = 0x100,
    kFlWhite = 0x200,
    kFlRegionsIn = 0x400,
    kFlRegionsOut = 0x800,
};

// The flattening dialog and its working values, kept while the program runs.
struct FlattenValues {
    int32_t order = 1; // -1: no surface, stripes only
    int32_t tileSize = 0;
    double limit = 256; // 8-bit units
    int32_t weightLimit = 0;
    uint32_t flags = 0; // the check boxes, bits 0-11

    bool Radial() const { return (flags & kFlRadial) && order > 0; }
    bool Tiled() const { return tileSize > 0 && order >= 0; }
};

// One flattening of an image: what its fit and its frame are computed from.
struct FlattenJob {
    FlattenValues values;
    bool flat = true; // a flat, else a dark
    // The planes the image's settings analyse.
    uint8_t analysed[3] = {1, 1, 1};
    // The fitted area within the image: x, y, width, height.
    int32_t area[4] = {0, 0, 0, 0};
    // The surface fitted to the area is evaluated over the whole image (not
    // for tiles, whose surface ends with the area).
    bool extend = false;
    // Null: every pixel counts.
    const RegionFilter* filter = nullptr;

    int32_t AnalysedCount() const { return analysed[0] + analysed[1] + analysed[2]; }
};

// What the fit leaves for the frame and for the text that names it.
struct FlattenFit {
    FlattenPlanes planes;
    TileSpec spec;
    // The fitted area's pixels over the axes X -1 … 1 and Y ±height/width.
    d2DSet set;
    // The coefficients per slot (combined: slot 0) of a surface fitted whole.
    Arry coeffs[3];
    // The blended surface of a tiled fit, the fitted area's shape.
    Arry surfaceImage;
    // The slots that hold a surface: 0 when combined, else the analysed planes.
    std::vector<int32_t> slots;
    // The dark's stripe offset (≤ 0, 8.8 units), set by the frame.
    double offset = 0;
};

// Chooses the planes and fits the surface the values ask for to the fitted
// area of `image` (dRGB16 pixels); progress is handed to the tiled and the
// radial fits (may be null). Returns null, "" when the user cancelled, or the
// message of the failed fit.
const char* FitFlattenSurface(const Arry& image, const FlattenJob& job, FlattenFit& fit,
                              ProgressInfo* progress);

// The correction frame of the fit, `image`'s shape: the surface scaled into a
// flat or clamped into a dark, then the stripe profiles measured against it and
// applied.
void BuildFlattenFrame(const Arry& image, const FlattenJob& job, FlattenFit& fit, Arry& frame);
