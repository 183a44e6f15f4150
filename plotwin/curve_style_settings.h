// The drawing style of a window's curve kept in its settings section: colour,
// symbol, line style and density, spline and data labels under the value names
// "PC%dColor" ... "PC%dLblDir" of curve number i.
#pragma once

#include <cstdint>

class Curve;
class ProfileKey;

// What a curve has when its section holds no values for it.
struct CurveStyleDefaults {
    int32_t colour;
    int32_t symbol;
    int32_t style;
    int32_t density;
};

// Reads curve i's style into the curve (symbols of `symbolSize`); data labels
// are given only when an interval above 0 is stored.
void ReadCurveStyle(const ProfileKey& key, int index, Curve& curve,
                    const CurveStyleDefaults& defaults, int32_t symbolSize);
// Writes colour, symbol, style, density and spline, and the three label values
// when the curve has data labels. False when a value could not be written.
bool WriteCurveStyle(ProfileKey& key, int index, const Curve& curve);
