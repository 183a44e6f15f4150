// The painter of the curves of two-dimensional diagrams, and the places where the
// error bars, vectors and colour coding of a curve join it.
#pragma once

#include <cstdint>

class Arry;
class Curve;
class Diagram;
struct IndexMap;

// Error bars and vectors of one drawing pass. `begin` gets the pass's points in
// data units (x and y as drawn, one-dimensional compact doubles) with the map to
// the curve's data indices, and returns its state (null: nothing to draw);
// `drawAt` draws the bars or the vector of point i at the page position;
// `end` frees the state.
struct ErrorBarHooks {
    void* (*begin)(Diagram& diagram, Curve& curve, const Arry& x, const Arry& y,
                   const IndexMap& map) = nullptr;
    void (*drawAt)(void* state, Diagram& diagram, int32_t i, double x, double y) = nullptr;
    void (*end)(void* state) = nullptr;
};

// Colour coding of symbols (kind 4) and bars (kind 8): `begin` returns its state
// when the curve codes that kind (null otherwise); `apply` sets the colour of a
// value as fill and pen colour; `drawBar` draws the curve's colour reference bar.
struct ColourCodingHooks {
    void (*drawBar)(Diagram& diagram, Curve& curve) = nullptr;
    void* (*begin)(Diagram& diagram, Curve& curve, int32_t kind) = nullptr;
    void (*apply)(void* state, Diagram& diagram, double value) = nullptr;
    void (*end)(void* state) = nullptr;
};

// Installed at start-up by the code that draws them; without them a curve is
// drawn without error bars, vectors and colour coding.
void SetErrorBarHooks(const ErrorBarHooks& hooks);
void SetColourCodingHooks(const ColourCodingHooks& hooks);

// Makes the 2-D painter the curve painter of 2-D diagrams.
void InstallCurvePainter2D();
