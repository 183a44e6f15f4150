// Smooth brightness surfaces fitted to the pixels of an image, from which the
// flattening and background command makes a flat or a dark master: one 2-D
// polynomial over the whole image, one radially symmetric polynomial around a
// fitted centre, and 2-D polynomials fitted tile by tile and blended into one
// surface. Pixels above an intensity limit, below a weight limit or outside the
// chosen regions are made invalid (NaN) and the fit engines skip them.
#pragma once

#include "core/arrays/arry.h"
#include "image/calib/fits/region_list.h"

#include <cstdint>

class d2DSet;
class ProgressInfo;

// Which planes feed the fits and which receive the correction.
struct FlattenPlanes {
    // The plane that is fitted in separate mode (0 red, 1 green, 2 blue).
    int32_t plane = 0;
    uint8_t analysed[3] = {1, 1, 1};
    uint8_t corrected[3] = {1, 1, 1};
    // 0 each analysed plane by itself, -1 one fit of the smallest analysed value
    // (white portion), +1 one fit of the sum of the analysed values.
    int32_t combine = 0;

    int32_t AnalysedCount() const { return analysed[0] + analysed[1] + analysed[2]; }
};

// A copy of the window's region list (a 2-D array, one row x, width, y, height per
// region, the four values along the first dimension) and whether pixels inside a
// region are the ones used (1) or the ones left out (0). An empty list means no
// region test.
struct RegionFilter {
    Arry list;
    uint8_t include = 1;
};

// The tiled fit's parameters and the running extremes of its blended surface.
struct TileSpec {
    int32_t order = 2;
    int32_t tileSize = 64;
    int32_t margin = 8;   // tileSize / 8
    int32_t overlap = 24; // 3 × (tileSize / 8)
    // What a tile whose fit fails contributes: 1.0 for a flat, 0.0 for a dark.
    double neutral = 1.0;
    uint16_t minimum = 65535;
    uint16_t maximum = 0;
    // Set when a flat is built: the extremes include every stored value.
    uint8_t track = 0;
};

// `values` holds a copy of the image's dRGB16 pixels on entry and the analysed
// value of each pixel as a double (or the negative quiet NaN) on return. The
// value of a pixel is the plane's word in separate mode, the smallest word of the
// analysed planes in white-portion mode (65535 when none is analysed), the sum of
// their words in sum mode; it is valid when it is at most `limit` (limit × the
// number of analysed planes for the sum), its word 3 is at least `weightLimit` and
// it passes the region test. Returns -1 (nothing written) in separate mode when
// `plane` is not analysed, else the coefficient slot: `plane`, or 0 when combined.
int32_t PrepareFitValues(Arry& values, int32_t plane, const FlattenPlanes& planes, double limit,
                         double weightLimit, const RegionFilter* regions);

// The caption under which callers show the messages of the fits.
extern const char* const kSurfaceFitCaption;
// The message of a failed fit.
extern const char* const kSurfaceFitFailed;
// The message of a tile smaller than the order.
extern const char* const kTileTooSmall;

// Fits a 2-D polynomial of `order` (≥ 0) to each analysed plane of the set's image
// (Z, dRGB16 pixels) over its X and Y, into coeffs[slot] ((order + 1)(order + 2)/2
// coefficients in the term order of the default 2-D basis); in a combined mode only
// coeffs[0]. Returns null, or kSurfaceFitFailed when a fit throws (a plane without
// valid pixels, say); the slot then keeps what the engine left.
const char* FitPlanePolynomials(const d2DSet& set, int32_t order, Arry coeffs[3],
                                const FlattenPlanes& planes, double limit, double weightLimit,
                                const RegionFilter* regions);

// Fits f = a2 + a3 r² + a4 r³ + … + a(n+1) r^n, r the distance from a fitted centre
// (x0, y0), to the prepared `values` over the set's X and Y; coeffs becomes the
// n + 2 parameters x0, y0, a2 … a(n+1). order ≥ 2. Start values come from parabolas
// through profiles along both axes. Returns null on success, "" when the user
// cancelled in the progress dialog, else kSurfaceFitFailed; closing the dialog with
// OK keeps the parameters reached as a success.
const char* FitRadialPolynomial(const d2DSet& set, const Arry& values, Arry& coeffs, int32_t order,
                                double limit, ProgressInfo* progress);

// The model of the radial fit for the Levenberg-Marquardt engine: *residual holds
// z on entry and z - f(x, y) on return; n is the parameter count (order + 2).
void RadialPolyModel(double x, double y, double* params, double* residual, double* derivatives,
                     int32_t n, void* userData);

// out (len(X) × len(Y) doubles) = the radial polynomial with n parameters.
void EvalRadialPolynomial(const Arry& x, const Arry& y, Arry& out, const double* params, int32_t n);
// The same with the parameters and their count taken from a 1-D array.
void EvalRadialPolynomialArr(const Arry& x, const Arry& y, Arry& out, const Arry& coeffs);

// Makes `out` a len(X) × len(Y) double array (kept when it already is one of that
// shape) and fills it with `constant` when coeffs is empty, else with the radial
// (radial set) or the 2-D polynomial of the coefficients over the set's X and Y.
void EvalSurface(const d2DSet& set, Arry& out, const Arry& coeffs, double constant, bool radial);

// Fits 2-D polynomials of spec.order tile by tile (tiles of spec.tileSize with the
// overlap 3 × tileSize/8, fitted over local axes -5 … +5) and blends them with
// weights that fall off towards the tile edges into `out`, made a dRGB16 image of
// the set's image shape: the analysed plane's word (separate mode) or every
// corrected plane's (combined) holds the blended surface, word 3 the weight sum of
// the last plane. A failed tile contributes spec.neutral; a pixel no tile weighted
// gets 0. Returns null, "" when cancelled, or kTileTooSmall before any fit.
const char* FitTiledPolynomials(const d2DSet& set, TileSpec& spec, Arry& out,
                                const FlattenPlanes& planes, double limit, double weightLimit,
                                ProgressInfo* progress, const RegionFilter* regions);
