// The modelling driver and the per-point quantity helpers of the optics
// evaluation.
#include "optics/optics_model.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "optics/layer_model.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/optics_types.h"
#include "optics/single_film_reflectance.h"
#include "optics/single_layer.h"
#include "optics/single_layer_transmission.h"
#include "optics/thin_film.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Computes the model and difference curves of an evaluation, with the per-point values and array
// conversions that the film computations work with. Model builds a ModelRun, which resolves one
// quantity per series, runs the film computation that quantity needs and writes the finished
// curves to eval.model. ComputeFilm leaves its per-polarisation results in the shared arrays
// eval.result1 and eval.result2, so the combining functions must run before another computation
// replaces them. Errors travel up as exceptions and end in Model as a box of the host.
constexpr char kModelErrorCaption[] = "Fehler bei der Modellierung!";
constexpr char kNotImplemented[] =
    "Die Modellierung dieser Datenform ist noch nicht implementiert!";

// a[i] <- f(a[i], i) over the abscissa, a single value spread first.
void Apply(const OpticsEvaluation& eval, Arry& a, const std::function<double(double, size_t)>& f) {
    const size_t points = PointCount(eval);
    Values v = ReadSpread(a, points);
    for (size_t i = 0; i < points; ++i)
        v[i] = f(v[i], i);
    WriteArray(a, v);
}

// Hands f the wavenumber of the same point. The abscissa must have one wavenumber per point,
// because nu is indexed without a bound.
void ApplyNu(const OpticsEvaluation& eval, Arry& a,
             const std::function<double(double, double)>& f) {
    const Values nu = Wavenumbers(eval);
    Apply(eval, a, [&](double v, size_t i) { return f(v, nu[i]); });
}

// The dimension count is tested first, so Length is not asked of an array without dimensions.
bool Empty(const Arry& a) {
    return a.NumDims() == 0 || a.Length() == 0;
}

// The mean of the p and s entries of a result pair; p alone when s is empty.
Values MeanOfPair(const Arry (&pair)[2], size_t points) {
    Values m = ReadArray(pair[0], points);
    // An empty s entry means p stands for both polarisations; averaging it with nothing would
    // halve the result. With both present, 0.8 and 0.6 give 0.7.
    if (Empty(pair[1])) return m;
    const Values s = ReadArray(pair[1], points);
    for (size_t i = 0; i < points; ++i)
        m[i] = (m[i] + s[i]) / 2.0;
    return m;
}

size_t ResultPoints(const OpticsEvaluation& eval) {
    const Arry& p = eval.result1[0];
    // The length of the last film result decides, not the abscissa; PointCount serves only when
    // result1[0] is not one-dimensional.
    return p.NumDims() == 1 ? static_cast<size_t>(p.Length()) : PointCount(eval);
}

// --- Per-point helpers.

// The substrate table over the abscissa; for a non-spectral measurement (one
// wavenumber) its first value stands for every point.
Values SubstrateTable(const OpticsEvaluation& eval, const Arry& table, size_t points) {
    if (eval.kind != kMeasureSpectral) {
        const Values v = ReadValues(table);
        // An empty table falls through to ReadArray, so its first value is not read when there is
        // none.
        if (!v.empty()) return Values(points, v[0]);
    }
    return ReadArray(table, points);
}

} // namespace

Values SubstrateIndexValues(const OpticsEvaluation& eval, size_t points) {
    if (!eval.substrateFromData) return Values(points, eval.substrateIndex);
    return SubstrateTable(eval, eval.substrateN, points);
}

Values SubstrateKValues(const OpticsEvaluation& eval, size_t points) {
    // A substrate without k data counts as non-absorbing, even when its n comes from the table.
    if (!eval.substrateFromData || Empty(eval.substrateK)) return Values(points, 0.0);
    return SubstrateTable(eval, eval.substrateK, points);
}

// For kinetic data the thickness of layer 0 grows in proportion to the abscissa and reaches its
// full value where X times kineticScale is 1. With 500 nm, a scale of 0.01 and X = 50 the point
// gets 250 nm. The offset is added before the scaling and so shrinks with it.
Values ThicknessValues(OpticsEvaluation& eval, size_t points, double offset) {
    const double d = eval.layers.At(0)->p.thickness + offset;
    Values t(points, d);
    if (eval.kind != kMeasureKinetic) return t;
    for (size_t i = 0; i < points; ++i)
        t[i] = d * eval.kineticScale * eval.data.X.Value1D(static_cast<int32_t>(i));
    return t;
}

// A single-layer evaluation has current index -1, which is no valid layer index, so layer 0 is
// meant.
int32_t ModelLayerIndex(const OpticsEvaluation& eval) {
    return eval.layers.IsSingleLayer() ? 0 : eval.layers.Current();
}

// The factor is 1 - s E with E in eV, so s = 0.1 at 2 eV gives 0.8. It uses the layer being
// modelled, while ScatteringFactorArray uses layer 0.
Values ScatteringFactorValues(OpticsEvaluation& eval, size_t points) {
    const double s = eval.layers.At(ModelLayerIndex(eval))->p.scattering;
    Values f(points, 1.0);
    if (s <= 0.0) return f;
    const Values nu = Wavenumbers(eval);
    if (nu.empty()) return f;
    for (size_t i = 0; i < points; ++i)
        f[i] = 1.0 - s * nu[std::min(i, nu.size() - 1)] * kEnergyPerWavenumber;
    return f;
}

void ScatteringFactorArray(OpticsEvaluation& eval) {
    const double s = eval.layers.At(0)->p.scattering;
    // Resetting here keeps a factor from earlier settings from staying behind once scattering is
    // off or the measurement is no longer spectral.
    if (s <= 0.0 || eval.kind != kMeasureSpectral) {
        eval.scatteringFactor.Reset();
        return;
    }
    const Values nu = Wavenumbers(eval);
    Values f(nu.size());
    for (size_t i = 0; i < nu.size(); ++i)
        f[i] = 1.0 - s * nu[i] * kEnergyPerWavenumber;
    WriteArray(eval.scatteringFactor, f);
}

void SetIndexArray(OpticsEvaluation& eval, const Arry& n) {
    const Values nu = Wavenumbers(eval);
    Values v = ReadSpread(n, nu.size());
    // The plain n must be stored before the loop, which turns the same buffer into n times
    // wavenumber.
    WriteArray(eval.index, v);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] *= nu[i];
    WriteArray(eval.indexWavenumber, v);
}

// Uses k = alpha / (4 pi nu) in place: 1e5 1/cm at 20000 1/cm becomes about 0.398. The wavenumbers
// must not be zero.
void AlphaToK(const OpticsEvaluation& eval, Arry& a) {
    ApplyNu(eval, a, [](double v, double nu) { return v / (kFourPi * nu); });
}

void SpreadSingleValue(const OpticsEvaluation& eval, Arry& a) {
    const Arry& dx = eval.derived.X;
    const int32_t n = dx.NumDims() == 1 ? dx.Length() : 0;
    // Only a one-element array is spread, and only when the derived abscissa has more than one
    // point; other arrays keep their length.
    if (a.NumDims() != 1 || a.Length() != 1 || n <= 1) return;
    a = FilledArray(n, a.Value1D(0));
}

// Equal one-dimensional shapes take over just the values. Otherwise the copy is built aside with
// the type of b and swapped in, so a stays as it was if copying throws.
void AssignOrCopy(Arry& a, const Arry& b) {
    if (a.NumDims() == 1 && b.NumDims() == 1 && a.Length() == b.Length()) {
        WriteArray(a, ReadValues(b));
        return;
    }
    Arry copy(b.Type());
    copy.Copy(b, 0);
    a.Swap(copy);
}

Arry FilledArray(int32_t n, double value) {
    // A negative count gives an empty array; cast directly to size_t it would become a huge
    // length.
    return ToArry(Values(static_cast<size_t>(n > 0 ? n : 0), value));
}

void WrapAngleAbove180(Arry& a) {
    Values v = ReadValues(a);
    // The double argument selects the scalar overload of the same name, so this does not recurse.
    for (double& x : v)
        x = WrapAngleAbove180(x);
    WriteArray(a, v);
}

void WrapNegativeAngle(Arry& a) {
    Values v = ReadValues(a);
    for (double& x : v)
        x = WrapNegativeAngle(x);
    WriteArray(a, v);
}

// Returns radians. An angle whose sine is below 1e-10 in size, such as 0 or 180 degrees, becomes
// 1e-10, so that sines and tangents formed from it do not vanish.
double IncidenceAngleForPairs(const OpticsEvaluation& eval) {
    const double phi = eval.angle * kDegToRad;
    return std::fabs(std::sin(phi)) < 1e-10 ? 1e-10 : phi;
}

// Inverts the ellipsometric ratio rho = tan(psi) exp(i delta) for a single bulk surface. psi and
// delta are in degrees but phi is in radians. For psi = 0, rho is 0 and the result is (n0 tan
// phi)^2, the Brewster case: 3 at 60 degrees in air. A rho of -1 has no finite result.
std::complex<double> PseudoEpsilon(double psi, double delta, double phi, double n0) {
    const std::complex<double> rho = std::tan(psi * kDegToRad) * std::polar(1.0, delta * kDegToRad);
    const double w = n0 * std::sin(phi);
    const double t = std::tan(phi);
    const std::complex<double> q = (rho - 1.0) / (rho + 1.0);
    const std::complex<double> eps = w * w * (1.0 + t * t * q * q);
    // The conjugate flips the sign of the imaginary part, changing the sign convention for
    // absorption.
    return std::conj(eps);
}

// --- Combination of the polarisations.

void CombineResult(const OpticsEvaluation& eval, Arry& out, int32_t quantity) {
    const size_t points = ResultPoints(eval);
    Values v;
    switch (quantity) {
    case kQtyAbs:
    case kQtyLogAbs: {
        const Values t = MeanOfPair(eval.result1, points);
        const Values r = MeanOfPair(eval.result2, points);
        v.resize(points);
        for (size_t i = 0; i < points; ++i)
            v[i] = 1.0 - t[i] - r[i];
        break;
    }
    case kQtyRfl:
        v = MeanOfPair(eval.result2, points);
        break;
    case kQtyTrn:
        v = MeanOfPair(eval.result1, points);
        break;
    case kQtyK:
    case kQtyDelta:
        v = ReadArray(eval.result1[1], points);
        break;
    case kQtyEps1:
    case kQtyEps2: {
        const Values a = ReadArray(eval.result1[0], points);
        const Values b = ReadArray(eval.result1[1], points);
        v.resize(points);
        for (size_t i = 0; i < points; ++i)
            v[i] = quantity == kQtyEps1 ? a[i] * a[i] - b[i] * b[i] : 2.0 * a[i] * b[i];
        break;
    }
    case kQtyMeasuredIndex:
    case kQtyTanPsi:
        v = ReadArray(eval.result1[0], points);
        break;
    case kQtyLnRT: {
        v.assign(points, 0.0);
        const int32_t count = Empty(eval.result1[1]) ? 1 : 2;
        for (int32_t q = 0; q < count; ++q) {
            const Values t = ReadArray(eval.result1[q], points);
            const Values r = ReadArray(eval.result2[q], points);
            for (size_t i = 0; i < points; ++i)
                v[i] += (1.0 - r[i]) / t[i] / count;
        }
        break;
    }
    default:
        // An unlisted quantity leaves the output array untouched.
        return;
    }
    WriteArray(out, v);
}

void CombineResultPair(const OpticsEvaluation& eval, Arry& a, Arry& b, int32_t selector) {
    const size_t points = ResultPoints(eval);
    if (selector == kQtyTrn) {
        WriteArray(a, MeanOfPair(eval.result1, points));
        WriteArray(b, MeanOfPair(eval.result2, points));
        return;
    }
    Values x = ReadArray(eval.result1[0], points);
    Values y = ReadArray(eval.result1[1], points);
    switch (selector) {
    case kQtyEps1:
    case kQtyEps2:
        for (size_t i = 0; i < points; ++i) {
            // The new first value waits in e1 because the next line still needs the old x.
            const double e1 = x[i] * x[i] - y[i] * y[i];
            y[i] = 2.0 * x[i] * y[i];
            x[i] = e1;
        }
        break;
    case kQtyDelta:
    case kQtyTanPsi:
        // Only the second array changes, from Delta in radians to its cosine; tan(Psi) passes
        // through.
        for (double& d : y)
            d = std::cos(d);
        break;
    default: // 8 and 11: the pair as it is
        break;
    }
    WriteArray(a, x);
    WriteArray(b, y);
}

// --- Model curves.

void ModelTransmission(OpticsEvaluation& eval, Arry& out, int32_t series) {
    if (eval.layers.IsSingleLayer()) return SingleLayerSeries(eval, out, series);
    ComputeFilm(eval, series, kFilmTransmission, {});
    WriteArray(out, MeanOfPair(eval.result1, ResultPoints(eval)));
}

void ModelReflection(OpticsEvaluation& eval, Arry& out, int32_t series) {
    ModelReflectance(eval, out, series, false);
}

namespace {

bool IsLayerQuantity(int32_t q) {
    // The range test depends on the order of the enumerators. A quantity added between these two
    // would count as a layer quantity and get plain alpha from the default case of LayerQuantity.
    return q == kQtyAlpha || q == kQtyLogAlpha || (q >= kQtyK && q <= kQtyInvAlphaNE) ||
           q == kQtyAlphaE2;
}

bool IsEllipsometric(int32_t q) {
    return q == kQtyPsi || q == kQtyDelta || q == kQtyTanPsi || q == kQtyCosDelta ||
           q == kQtyDelta2;
}

// One run over both series. The constructor fixes flags, mask, modes and quantities, so the
// evaluation's settings must not change before Run ends. In pair mode a single film computation
// can yield both curves; filled then tells Run to skip the second one.
class ModelRun {
public:
    ModelRun(OpticsEvaluation& eval, int32_t selector) : eval(eval), selector(selector) {
        flags = eval.CombinationFlags();
        mask = eval.modelMask;
        pairMode = flags == kSeriesPaired && (mask & 3) == 3;
        // One film result, computed for series 0, serves both series here, which is only valid
        // when both have the same ambient index.
        combined = flags == (kSeriesPaired | 3) && !eval.layers.IsSingleLayer() &&
                   eval.ambient[0] == eval.ambient[1] && (selector == 0 || selector == -1);
        quantity[0] = Quantity(0);
        quantity[1] = Quantity(1);
    }

    void Run() {
        // This must precede the loop: the absorptance, reflection and transmission cases of
        // ComputeSeries then merely combine the stored results.
        if (combined) ComputeFilm(eval, 0, kFilmBoth, {});
        const int32_t count = eval.SeriesCount() >= 2 ? 2 : 1;
        for (int32_t i = 0; i < count; ++i) {
            if (!(mask & (1 << i))) {
                // A series that is not modelled loses both curves, so no outdated ones remain.
                eval.model[i].Reset();
                eval.difference[i].Reset();
                continue;
            }
            if (!filled[i]) ComputeSeries(i);
            // Spreading comes after the computation and before the difference, so a one-value
            // model becomes a full curve.
            SpreadSingleValue(eval, eval.model[i]);
            Difference(i);
        }
    }

private:
    int32_t Quantity(int32_t series) const {
        const int32_t type = series == 0 ? eval.dataType : eval.data.dataType2;
        return ComputedQuantity(ResolveQuantity(selector, series, type, flags));
    }

    // Decides between the constants the whole sample appears to have and those of the layer
    // itself. Without a pseudo selector or pair mode, the same n, k and epsilon quantities go to
    // LayerQuantity.
    bool PseudoIndexSelector(int32_t q) const {
        if (selector == -5 || selector == -7 || selector == -8) return true;
        return pairMode && (selector == 0 || selector == -1) &&
               (q == kQtyK || q == kQtyMeasuredIndex || q == kQtyEps1 || q == kQtyEps2);
    }

    void ComputeSeries(int32_t i) {
        Arry& m = eval.model[i];
        const int32_t q = quantity[i];
        // This test must come first, because kQtyK and its neighbours would otherwise be taken as
        // layer quantities further down.
        if (PseudoIndexSelector(q)) return PseudoIndex(i);
        if (IsEllipsometric(q)) return Ellipsometry(i);
        switch (q) {
        case kQtyExt: {
            ModelTransmission(eval, m, i);
            Values v = ReadValues(m);
            for (double& x : v)
                x = -std::log10(x);
            WriteArray(m, v);
            return;
        }
        case kQtyAbs:
        case kQtyLogAbs:
            if (combined) return CombineResult(eval, m, kQtyAbs);
            return ModelAbsorptance(eval, m, i);
        case kQtyRfl:
            if (combined) return CombineResult(eval, m, kQtyRfl);
            return ModelReflection(eval, m, i);
        case kQtyTrn:
            if (combined) return CombineResult(eval, m, kQtyTrn);
            return ModelTransmission(eval, m, i);
        case kQtyR2: {
            ModelReflection(eval, m, i);
            Values v = ReadValues(m);
            for (double& x : v)
                x *= x;
            WriteArray(m, v);
            return;
        }
        case kQtyLnRT: {
            Values v;
            if (eval.layers.IsSingleLayer()) {
                Arry t;
                ModelReflection(eval, m, i);
                // Transmission goes to a separate array, since m still holds the reflection needed
                // for the ratio.
                ModelTransmission(eval, t, i);
                v = ReadValues(m);
                const Values tv = ReadArray(t, v.size());
                for (size_t p = 0; p < v.size(); ++p)
                    v[p] = (1.0 - v[p]) / tv[p];
            } else {
                ComputeFilm(eval, i, kFilmBoth, {});
                CombineResult(eval, m, kQtyLnRT);
                v = ReadValues(m);
            }
            for (double& x : v)
                x = std::log(x);
            WriteArray(m, v);
            return;
        }
        case kQtyRs:
        case kQtyRp:
            return Reflectances(i);
        default:
            break;
        }
        if (IsLayerQuantity(q)) return LayerQuantity(i, q);
        // Model catches this and shows the text in its error box.
        throw AnyError(kNotImplemented);
    }

    void LayerQuantity(int32_t i, int32_t q) {
        Arry& m = eval.model[i];
        const bool together = (flags & kSeriesPaired) && (mask & 3) == 3;
        // Unpaired series share the layer's one curve. With series 1 modelled, the second model is
        // emptied, and Difference then compares series 2 with model[0].
        if (i == 1 && !together && (mask & 1)) {
            m.Reset();
            return;
        }
        Arry alpha;
        ComputeLayerAlpha(eval, ModelLayerIndex(eval), alpha, 1);
        const Values nu = Wavenumbers(eval);
        const Values a = ReadArray(alpha, nu.size());
        const Values n = ReadArray(eval.index, nu.size());
        Values v(nu.size());
        for (size_t p = 0; p < v.size(); ++p) {
            const double k = a[p] / (kFourPi * nu[p]);
            // This is alpha times the photon energy in eV: 1e4 1/cm at 2 eV gives 2e4.
            const double ae = a[p] * nu[p] * kEnergyPerWavenumber;
            switch (q) {
            case kQtyK:
                v[p] = k;
                break;
            case kQtyEps1:
                v[p] = n[p] * n[p] - k * k;
                break;
            case kQtyEps2:
                v[p] = 2.0 * n[p] * k;
                break;
            case kQtyMeasuredIndex:
                v[p] = n[p];
                break;
            case kQtyAlphaE:
                v[p] = ae;
                break;
            case kQtySqrtAlphaE:
                v[p] = std::sqrt(ae);
                break;
            case kQtyInvAlphaNE:
                // A layer without absorption gives infinity here.
                v[p] = 1.0 / (ae * n[p]);
                break;
            case kQtyAlphaE2:
                // The whole product is squared, not just the energy: 2e4 becomes 4e8.
                v[p] = ae * ae;
                break;
            default:
                // Serves both kQtyAlpha and kQtyLogAlpha; the logarithm is not taken here.
                v[p] = a[p];
                break;
            }
        }
        WriteArray(m, v);
    }

    // Mode 5 gives tan(Psi) and Delta (radians) in the first pair.
    void Ellipsometry(int32_t i) {
        // In pair mode the call for series 0 writes both curves, so there is nothing left to do
        // for the other.
        if (pairMode && i != 0) return;
        ComputeFilm(eval, i, kFilmEllipsometry, {});
        const size_t points = ResultPoints(eval);
        const Values tanPsi = ReadArray(eval.result1[0], points);
        const Values delta = ReadArray(eval.result1[1], points);
        // If either series shows kQtyDelta, negative angles are moved up by 360 in both, which
        // keeps the two on one range: -30 becomes 330. With kQtyDelta2 alone, -30 stays.
        const bool wrap = quantity[0] == kQtyDelta || quantity[1] == kQtyDelta;
        for (int32_t s = 0; s < 2; ++s) {
            if (s != i && !pairMode) continue;
            const int32_t q = quantity[s];
            Values v(points);
            for (size_t p = 0; p < points; ++p) {
                switch (q) {
                case kQtyPsi:
                    v[p] = std::atan(tanPsi[p]) * kRadToDeg;
                    break;
                case kQtyTanPsi:
                    v[p] = tanPsi[p];
                    break;
                case kQtyCosDelta:
                    v[p] = std::cos(delta[p]);
                    break;
                default: {
                    double d = delta[p] * kRadToDeg;
                    if (wrap && d < 0.0) d += 360.0;
                    v[p] = d;
                    break;
                }
                }
            }
            WriteArray(eval.model[s], v);
            filled[s] = true;
        }
    }

    void Reflectances(int32_t i) {
        if (pairMode && i != 0) return;
        ComputeFilm(eval, i, kFilmReflection, {});
        // No s result means normal incidence, where s and p reflect alike, so Rs is then read from
        // the p entry.
        const bool normal = Empty(eval.result2[1]);
        for (int32_t s = 0; s < 2; ++s) {
            if (s != i && !pairMode) continue;
            const Arry& r = quantity[s] == kQtyRs && !normal ? eval.result2[1] : eval.result2[0];
            WriteArray(eval.model[s], ReadValues(r));
            filled[s] = true;
        }
    }

    // Mode 6: the pseudo n and k of the sample.
    void PseudoIndex(int32_t i) {
        if (pairMode && i != 0) return;
        ComputeFilm(eval, i, kFilmPseudoIndex, {});
        const size_t points = ResultPoints(eval);
        Values n = ReadArray(eval.result1[0], points);
        Values k = ReadArray(eval.result1[1], points);
        // One epsilon quantity in either series converts the pair as a whole, since each part
        // needs both n and k.
        const bool epsilon =
            selector == -8 ||
            (selector >= -1 && (quantity[0] == kQtyEps1 || quantity[0] == kQtyEps2));
        if (epsilon) {
            for (size_t p = 0; p < points; ++p) {
                const double e1 = n[p] * n[p] - k[p] * k[p];
                k[p] = 2.0 * n[p] * k[p];
                n[p] = e1;
            }
        } else if (selector == -5) {
            const Values nu = Wavenumbers(eval);
            for (size_t p = 0; p < points; ++p)
                k[p] *= kFourPi * nu[p];
        }
        if (pairMode) {
            WriteArray(eval.model[0], n);
            WriteArray(eval.model[1], k);
            filled[0] = filled[1] = true;
            return;
        }
        // Outside pair mode the series index picks the part: the first series gets n or eps1, the
        // second k, alpha or eps2.
        WriteArray(eval.model[i], i == 0 ? n : k);
    }

    void Difference(int32_t i) {
        Arry& diff = eval.difference[i];
        const Arry& derived = i == 0 ? eval.derived.Y : eval.derived.Z;
        if (!withDifference || Empty(derived)) {
            diff.Reset();
            return;
        }
        // An empty model falls back to the one of series 0, which Run has handled by then. The
        // sign is data minus model: 0.82 against 0.80 gives +0.02.
        const Arry& m = Empty(eval.model[i]) ? eval.model[0] : eval.model[i];
        Values d = ReadValues(derived);
        const Values mv = ReadSpread(m, d.size());
        for (size_t p = 0; p < d.size(); ++p)
            d[p] -= mv[p];
        WriteArray(diff, d);
    }

public:
    bool withDifference = false;

private:
    OpticsEvaluation& eval;
    int32_t selector;
    int32_t flags = 0;
    int32_t mask = 0;
    bool pairMode = false;
    bool combined = false;
    int32_t quantity[2] = {0, 0};
    bool filled[2] = {false, false};
};

} // namespace

// Returns 1 on success and 0 after showing an error box, so no exception reaches the caller.
// Nothing is rolled back: if the second series fails, the finished curves of the first remain.
int32_t Model(OpticsEvaluation& eval, OpticsHost& host, int32_t selector, bool withDifference) {
    try {
        ModelRun run(eval, selector);
        run.withDifference = withDifference;
        run.Run();
        return 1;
    } catch (const AnyError& e) {
        host.ErrorBox(kModelErrorCaption, e.What());
    } catch (...) {
        host.ErrorBox(kModelErrorCaption, "Ursache unklar");
    }
    return 0;
}
