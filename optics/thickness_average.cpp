// Simpson nodes of the single-layer models' thickness average.
#include "optics/thickness_average.h"

#include "optics/optic_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Averaging over a layer's thickness becomes a list of offsets and weights: the range is capped,
// cut into an even number of equal steps, and each node gets its Simpson weight, tapered for a
// radial film.
constexpr double kSimpsonThird = 0.3333333333333;
constexpr double kSimpsonRadial = 0.6666666666667;
constexpr double kDefaultStep = 12.0;

} // namespace

std::vector<ThicknessNode> ThicknessAverageNodes(const OpticLayerParams& layer, double step) {
    // The cap keeps the thinnest node, thickness - m, from going below zero.
    const double m = std::min(layer.thicknessRange, layer.thickness);
    if (!(m >= kNoThickness)) return {{0.0, 1.0}};
    // A step that is not positive would never end the sum.
    if (!(step > 0.0)) step = kDefaultStep;
    // Counting steps per half range keeps the interval count even, as Simpson's rule needs: m = 30
    // and step 12 give halves 3, intervals 6, h = 10.
    const int32_t halves = static_cast<int32_t>(std::ceil(m / step));
    const int32_t intervals = 2 * halves;
    const double h = m / halves;
    const bool radial = layer.radialInhomogeneity != 0;
    const double w = (radial ? kSimpsonRadial : kSimpsonThird) / intervals;
    const int32_t last = radial ? intervals - 1 : intervals;
    std::vector<ThicknessNode> nodes;
    nodes.reserve(static_cast<size_t>(last) + 1);
    for (int32_t i = 0; i <= last; ++i) {
        double g = (i == 0 || i == intervals) ? w : (i % 2 ? 4.0 * w : 2.0 * w);
        if (radial && i > 0) g *= static_cast<double>(intervals - i) / intervals;
        nodes.push_back({i == intervals ? m : i * h - m, g});
    }
    return nodes;
}
