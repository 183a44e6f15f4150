// Helpers shared by the sources of the image settings.
#pragma once

#include <algorithm>
#include <cmath>

// A midtone point (0 … 1) as the equivalent parameter of the other gradation
// types, and back; the log of a non-positive or NaN parameter has no meaning and
// gives the smallest point.
inline double MidtoneToParam(double p) {
    return std::pow(10.0, (p - 0.5) * 2.0);
}

inline double ParamToMidtone(double p) {
    if (!(p > 0.0)) return 1e-6;
    return std::clamp(std::log10(p) * 0.5 + 0.5, 1e-6, 0.99999);
}
