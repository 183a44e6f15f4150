// The thickness average of the single-layer models: the nodes and weights of
// Simpson's rule over the layer's thickness range, normalised to a mean, with
// the linearly falling weights of a radially inhomogeneous film.
#pragma once

#include <vector>

struct OpticLayerParams;

// One thickness offset (nm) and its weight in the mean.
struct ThicknessNode {
    double offset;
    double weight;
};

// Below this (nm) a thickness or a thickness range counts as none.
inline constexpr double kNoThickness = 0.001;

// The nodes over [-m, +m], m = min(range, thickness), in steps of at most `step`
// nm: 2 ceil(m / step) intervals, weights 1, 4, 2, ..., 4, 1 times 1 / (3 N).
// With radial inhomogeneity the weights are doubled and fall linearly to 0 at
// +m (that node is left out). One node (0, 1) when m is below kNoThickness (or
// not a number); a step that is not positive counts as 12 nm. The weights sum
// to 1.
std::vector<ThicknessNode> ThicknessAverageNodes(const OpticLayerParams& layer, double step);
