// Colour coding of curves: the colour path between two colours through the hues,
// the external colour arrays, and the colour state one drawing task carries. The
// colour reference bar and its axis are members of Diagram (color_coding.cpp).
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

class ColorTable;

// Hue units: a full turn of the colour circle is 768, one sixth (a sector) 128.
inline constexpr int32_t kHueTurn = 768;
inline constexpr int32_t kHueSector = 128;

// Bits of ColourSource::flags.
enum : int32_t {
    kCodeFill = 0x1, // the coded colour becomes the fill colour
    kCodePen = 0x2,  // the coded colour becomes the pen colour
};

// Kinds of Diagram::SetupColourCoding (the dialog-form coding targets).
enum : int32_t { kCodeKindSymbols = 4, kCodeKindBars = 8 };

// The hue position (0 .. 767) of a colour 0x00BBGGRR; 0 for a grey.
int32_t HuePosition(uint32_t colour);

struct ColourSource;
class Curve;
class DiagramLayout;

// The colour source of a curve's levels: the colour path, also for a curve whose
// points take their colours from an extra field (contours and the colour
// reference bar follow the path then).
void SetupLevelColours(const DiagramLayout& d, const Curve& curve, ColourSource& source);

// The colour state of one drawing task: either an external array of colour codes
// or the colour path between the colours at the lower and the upper limit.
struct ColourSource {
    ColourSource() = default;
    ColourSource(const ColourSource&) = delete;
    ColourSource& operator=(const ColourSource&) = delete;

    // The path from `lower` to `upper` with `extensions` extra full hue turns and
    // `emphasisPercent` emphasis of the intermediate colours; clears the array.
    void SetPath(uint32_t lower, uint32_t upper, int32_t extensions, int32_t emphasisPercent);

    // The colour of a value. With an array: the element at the truncated value
    // (a value past the end, negative or not finite takes the last one); 0 is the
    // window's default colour (-5), c > 0 palette entry c - 1, c < 0 the RGB value
    // -c. Else the path at the value clamped to 0 .. 1 (NaN counts as 0).
    // `shading`, when given, multiplies red, green and blue (truncated).
    int32_t ColourAt(double value, const double* shading = nullptr) const;

    int32_t flags = 0;
    const ColorTable* palette = nullptr;
    Arry colours; // empty for the colour path
    int32_t row = 0;
    double emphasis = 0;
    int32_t m0 = 0; // smallest channel at the lower limit
    int32_t dm = 0; // its change up to the upper limit
    int32_t M0 = 0; // largest channel at the lower limit
    int32_t dM = 0;
    int32_t h0 = 0; // hue at the lower limit
    int32_t dh = 0; // hue change up to the upper limit

private:
    int32_t ArrayColour(double value) const;
};
