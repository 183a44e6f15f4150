// The interference and band-edge analyses of a measured spectrum.
#include "optics/film_analyses.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset_grid.h"
#include "core/errors/any_error.h"
#include "optics/display_quantities.h"
#include "optics/layer_model.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_model.h"
#include "optics/optics_values.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// nm times 1/cm: a quarter of 1e7 nm/cm, for 2 n d nu = N / 2.
constexpr double kQuarterWave = 2.5e6;
constexpr double kTransparent = 0.1;

// The points ordered by ascending x (NaN x last).
std::vector<size_t> AscendingOrder(const Values& x) {
    std::vector<size_t> order(x.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const bool na = std::isnan(x[a]), nb = std::isnan(x[b]);
        if (na || nb) return !na && nb;
        return x[a] < x[b];
    });
    return order;
}

Values Reordered(const Values& v, const std::vector<size_t>& order) {
    Values out(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        out[i] = v[order[i]];
    return out;
}

// Least squares y = c0 + c1 x + c2 x^2; false when the system is singular.
bool FitParabola(const double* x, const double* y, int32_t n, double c[3]) {
    double s[5] = {}, t[3] = {};
    for (int32_t i = 0; i < n; ++i) {
        double p = 1.0;
        for (int k = 0; k < 5; ++k) {
            s[k] += p;
            if (k < 3) t[k] += p * y[i];
            p *= x[i];
        }
    }
    double m[3][4] = {{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}};
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
        if (m[pivot][col] == 0.0) return false;
        std::swap(m[col], m[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 4; ++k)
                m[r][k] -= f * m[col][k];
        }
    }
    for (int k = 0; k < 3; ++k)
        c[k] = m[k][3] / m[k][k];
    return true;
}

// Least squares y = a + b x over the pairs; false with fewer than two distinct x.
bool FitLine(const Values& x, const Values& y, double& a, double& b) {
    const double n = double(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double det = n * sxx - sx * sx;
    if (x.size() < 2 || det == 0.0) return false;
    b = (n * sxy - sx * sy) / det;
    a = (sy - b * sx) / n;
    return true;
}

// The layer the analyses write into: the current one, the first without one.
OpticLayer& CurrentLayer(OpticsEvaluation& eval) {
    return *eval.layers.At(eval.layers.Current());
}

// The interference factor B(n) of a strongly absorbing film on a substrate of
// index ns (with its back surface): T = 16 ns n^2 exp(-alpha d) / B.
double StrongAbsorptionFactor(double n, double ns) {
    return (n + 1.0) * (n + 1.0) * (n + 1.0) * (n + ns * ns);
}

std::string RunInterference(OpticsEvaluation& eval, int32_t w, InterferenceFindings* findings) {
    if (eval.kind != kMeasureSpectral) return kInterferenceNotSpectral;
    int32_t series = FindSeriesOfCategory(eval, 0);
    const bool reflection = series < 0;
    if (reflection) series = FindSeriesOfCategory(eval, 1);
    if (series < 0) return kInterferenceNoSeries;

    // Equidistant points in ascending wavenumber, with the substrate index along.
    const size_t points = PointCount(eval);
    Values values = ReadArray(series == 0 ? eval.data.Y : eval.data.Z, points);
    if (reflection)
        for (double& v : values)
            v = 1.0 - v;
    Arry x = ToArry(ReadValues(eval.data.X));
    Arry y = ToArry(values);
    Arry ns = ToArry(SubstrateIndexValues(eval, points));
    ResampleSet(&x, &y, &ns, 0, int32_t(points), false);
    const Values nu = ReadValues(x);
    const Values t = ReadValues(y);
    const Values substrate = ReadValues(ns);

    int32_t above = 0, last = -1;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] > kTransparent) {
            ++above;
            last = int32_t(i);
        }
    if (above < 20) return kInterferenceUnsuitable;
    const int32_t n = last;
    Values cumsum(size_t(n), 0.0);
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        cumsum[size_t(i)] = sum += t[size_t(i)];

    // Coarse search, then narrower windows while the count stays.
    const int32_t maxCount = std::max(above - 2, 1);
    std::vector<int32_t> list(size_t(maxCount) + 2, 0), narrower(list.size(), 0);
    int32_t v = std::max(20, n / 20);
    int32_t c = -1;
    for (int pass = 0; pass < 3; ++pass) {
        const int32_t found = FindExtrema(cumsum.data(), n, v, list.data(), maxCount);
        if (found == c) break;
        c = found;
        v = std::max(n / (5 * c + 5), std::max(1, (w - 1) / 2));
    }
    if (c <= 0) return kInterferenceNoExtrema;
    if (c == 1) return kInterferenceOneExtremum;
    const int32_t smallest = std::max(1, n / (50 * c));
    for (;;) {
        const int32_t next = v < 8 ? v - 1 : v / 2;
        if (next <= smallest) break;
        if (FindExtrema(cumsum.data(), n, next, narrower.data(), maxCount) != c) break;
        v = next;
        list.swap(narrower);
    }

    // Each extremum from a parabola through its window.
    const int32_t count = list[1];
    Values position(static_cast<size_t>(count)), value(static_cast<size_t>(count));
    for (int32_t e = 0; e < count; ++e) {
        const int32_t j = list[size_t(e) + 2];
        const int32_t from = std::max(0, j - v), to = std::min(int32_t(t.size()) - 1, j + v);
        const double x0 = nu[size_t(j)];
        Values dx, dy;
        for (int32_t i = from; i <= to; ++i) {
            dx.push_back(nu[size_t(i)] - x0);
            dy.push_back(t[size_t(i)]);
        }
        double co[3];
        if (!FitParabola(dx.data(), dy.data(), int32_t(dx.size()), co) || co[2] == 0.0)
            return kInterferenceUnsuitable;
        position[size_t(e)] = x0 - co[1] / (2.0 * co[2]);
        value[size_t(e)] = co[0] - co[1] * co[1] / (4.0 * co[2]);
    }

    // n from the envelope at the largest extremum and its neighbour.
    const size_t top = size_t(std::max_element(value.begin(), value.end()) - value.begin());
    const double tM = value[top];
    const double tm = value[top == 0 ? 1 : top - 1];
    const double nsub = substrate[size_t(n / 2)];
    const double ts = 2.0 * nsub / (nsub * nsub + 1.0);
    const double s1 = ts - (tM - tm);
    const double s2 = (ts - tM) / (3.0 * (tM - tm)) + tm;
    const double u = 4.0 * nsub / std::min(s1, s2) - (nsub * nsub + 1.0);
    double index = std::sqrt((u + std::sqrt(u * u - 4.0 * nsub * nsub)) / 2.0);
    if (!std::isfinite(index)) return kInterferenceUnsuitable;
    double resonance = nu[size_t(n - 1)] + 16000.0;
    double damping = -1.0;
    const bool rising = list[0] == 1;

    // The two kinds of extrema alternate.
    Values x1, x2;
    for (int32_t e = 0; e < count; ++e) {
        const bool first = (e % 2 == 1) == rising;
        (first ? x1 : x2).push_back(position[size_t(e)]);
    }
    const size_t half = size_t(count / 2);
    x1.resize(std::min(x1.size(), half));
    x2.resize(std::min(x2.size(), half));
    double thickness;
    if (count < 4) {
        thickness = kQuarterWave / std::abs(x1[0] - x2[0]) / index;
    } else {
        // The ratio of neighbouring extrema gives the order; it is rounded, as
        // the fitted positions may come out a hair low and the floor would lose a
        // whole order then.
        const int32_t order = int32_t(std::floor(1.0 / std::abs(x1[0] / x2[0] - 1.0) + 0.5)) / 2;
        Values sorted = position;
        std::sort(sorted.begin(), sorted.end());
        Values nd(sorted.size()), q(sorted.size()), r(sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            const double halfOrder = 2.0 * order - (rising ? 0.0 : 1.0) + double(i);
            nd[i] = kQuarterWave * halfOrder / sorted[i];
        }
        thickness = (nd[0] + nd[1]) / (2.0 * index);
        for (size_t i = 0; i < sorted.size(); ++i) {
            const double ni = nd[i] / thickness;
            q[i] = sorted[i] * sorted[i];
            r[i] = 1.0 / (ni * ni - 1.0);
        }
        double a = 0.0, b = 0.0;
        if (!FitLine(q, r, a, b) || a <= 0.0) return kInterferenceUnsuitable;
        // Normal dispersion gives b < 0; without it (a film whose index does
        // not change over the range) the resonance stays where it was put above
        // instead of going to infinity.
        if (b < 0.0 && std::isfinite(std::sqrt(a / -b))) resonance = std::sqrt(a / -b);
        index = std::sqrt(1.0 / a + 1.0);
        damping = 0.01;
    }
    if (!std::isfinite(thickness) || !std::isfinite(resonance)) return kInterferenceUnsuitable;

    OpticLayerParams& p = CurrentLayer(eval).p;
    p.thickness = thickness;
    p.indexE0 = index;
    p.resonanceEnergy = resonance * kEnergyPerWavenumber;
    if (damping >= 0.0) p.resonanceDamping = damping;
    p.thicknessRange = 0.0;
    p.coherence = 1.0;
    if (findings) {
        findings->positions = position;
        findings->values = value;
        findings->risingAtStart = rising;
        findings->envelopeIndex = std::sqrt((u + std::sqrt(u * u - 4.0 * nsub * nsub)) / 2.0);
    }
    return {};
}

std::string RunBandEdge(OpticsEvaluation& eval) {
    const int32_t series = FindSeriesOfCategory(eval, 0);
    if (series < 0) return kBandEdgeNoTransmission;
    const size_t points = PointCount(eval);
    // Layer 0's index over the abscissa, taken along with the sort.
    ComputeLayerNK(eval, 0, false);
    const Values rawX = ReadValues(eval.data.X);
    const std::vector<size_t> order = AscendingOrder(rawX);
    const Values nu = Reordered(rawX, order);
    const Values t = Reordered(ReadArray(series == 0 ? eval.data.Y : eval.data.Z, points), order);
    const Values n = Reordered(ReadArray(eval.index, points), order);
    const Values ns = Reordered(SubstrateIndexValues(eval, points), order);

    OpticLayerParams& p = CurrentLayer(eval).p;
    const double d = p.thickness;
    const double threshold = std::min(kTransparent, std::exp(-d * 0.001));
    size_t s = 0;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] > threshold) s = i + 1;
    if (s >= t.size()) return kBandEdgeNoRange;
    const double tMin = *std::min_element(t.begin() + std::ptrdiff_t(s), t.end());
    const double limit = std::max(0.001, 1.5 * tMin);
    size_t h = 0;
    while (s + h < t.size() && !(t[s + h] < limit))
        ++h;
    if (h <= 1) return kBandEdgeNoRange;

    const double gamma = p.bandEdgeExponent;
    Values energy, y;
    for (size_t i = s; i < s + h; ++i) {
        const double alpha =
            std::log(16.0 * ns[i] * n[i] * n[i] /
                     (StrongAbsorptionFactor(n[i], ns[i]) * (t[i] - 0.99 * tMin))) /
            (d * 1e-7);
        const double e = nu[i] * kEnergyPerWavenumber;
        energy.push_back(e);
        y.push_back(std::pow(alpha * e, 1.0 / gamma));
    }
    double a = 0.0, b = 0.0;
    if (!FitLine(energy, y, a, b)) return kBandEdgeNoRange;
    const double gap = -a / b;
    const double strength = std::pow(0.1 * b, gamma) / (gap + 0.1);
    // A range that gives no straight line (absorption not above 0 there) leaves
    // the layer as it was.
    if (!std::isfinite(gap) || !std::isfinite(strength)) return kBandEdgeNoRange;
    p.bandGap = gap;
    p.absorptionStrength = strength;
    p.bandEdgeOn = 1;
    p.nAlphaEForm = 0;
    return {};
}

} // namespace

int32_t FindExtrema(const double* c, int32_t n, int32_t a, int32_t* list, int32_t maxCount) {
    if (a >= (n - 1) / 2) a = (n - 1) / 2 - 1;
    list[0] = 0;
    list[1] = 0;
    if (a < 0 || 2 * a + 1 >= n) return 0;
    double previous = c[2 * a + 1] - c[0];
    bool rising = previous > c[2 * a];
    list[0] = rising ? 1 : 0;
    int32_t count = 0;
    for (int32_t i = 2 * a + 2; i < n; ++i) {
        const double window = c[i] - c[i - 2 * a - 1];
        const bool up = window > previous;
        previous = window;
        if (up == rising) continue;
        rising = up;
        if (count < maxCount) list[2 + count] = i - a - 1;
        ++count;
        // The next a - 1 end points cannot hold another change of this window.
        for (int32_t k = 0; k < a - 1 && i + 1 < n; ++k) {
            ++i;
            previous = c[i] - c[i - 2 * a - 1];
        }
    }
    list[1] = std::min(count, maxCount);
    return count;
}

std::string InterferenceAnalysis(OpticsEvaluation& eval, int32_t minFilterWidth,
                                 InterferenceFindings* findings) {
    try {
        return RunInterference(eval, minFilterWidth, findings);
    } catch (const AnyError& e) {
        return e.What();
    }
}

std::string BandEdgeAnalysis(OpticsEvaluation& eval) {
    try {
        return RunBandEdge(eval);
    } catch (const AnyError& e) {
        return e.What();
    }
}
