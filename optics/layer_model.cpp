// The layer dielectric model. The background permittivity (n(E=0) squared or
// the layer's own n,k table, dispersed by one resonance when the band edge is on)
// is combined with the absorption peaks: Gaussian absorption with its
// Kramers-Kronig partner in n (a Dawson function), and Lorentz oscillators added
// to epsilon. The band edge only adds to alpha, never to n or k.
#include "optics/layer_model.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_lookup.h"
#include "core/errors/any_error.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/optics_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using cd = std::complex<double>;

// Computes n, k and alpha of a layer at each wavenumber of the evaluation and offers them to the
// thin-film computation as complex indices n - ik. ComputeLayerNK leaves n, n times wavenumber and
// k in arrays of the evaluation; ComputeLayerAlpha reads them back and adds the band edge. The
// medium callbacks turn alpha and n into the complex index and supply substrate and ambient as
// well. Since these arrays are shared, computing one layer overwrites the results of the layer
// before, and they must be read before the next call.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMeVToWavenumber = 8.065752010388689;
// 2 sqrt(ln 2): FWHM to the 1/e half width of a Gaussian.
constexpr double kGaussWidth = 1.665109222315;
// 2 pi^(3/2), the Kramers-Kronig factor of a Gaussian absorption line.
constexpr double kGaussKramersKronig = 11.136655993663823;
// A Gaussian line is summed out to this many FWHM from its position.
constexpr double kGaussReach = 6.0;
// Alpha of a layer without a band edge: a floor, not zero, for the logarithmic
// display quantities.
constexpr double kAlphaFloor = 1e-33;
// exp() of the Urbach denominator stays below e^354.89.
constexpr double kUrbachExpLimit = 354.89;
// Band-edge strength: alpha0 is the absorption 0.1 eV above the gap.
constexpr double kEvStep = 0.00123981;

// Kind 1 splits its amplitude: the part 1 - fraction is a Gaussian line, the part fraction a
// Lorentz oscillator. For the other kinds, except 0, which is skipped, fraction controls the
// damping instead.
constexpr int16_t kPeakGaussLorentz = 1;

// Linear interpolation of a table column at the located positions (held at the
// end values outside the table).
Values Interpolate(const Arry& column, const Arry& positions, size_t points) {
    Arry gathered;
    ArryGatherTo(gathered, column, positions, kArryGatherInterp);
    return ReadArray(gathered, points);
}

// The layer's own n,k table as double columns, its first n replaced by n(E=0);
// the stored table gets that value too, so that it shows what was computed.
struct NkTable {
    Arry x, n, k;
};

// The X column sets the number of rows. With 5 x values and 3 n values, rows 3 and 4 get indexE0;
// missing k values become 0. A column that is not one-dimensional counts as missing.
NkTable TableColumns(OptikRef& table, double indexE0, bool setIndex) {
    NkTable t;
    const int32_t count = table.X.Length();
    Values x(static_cast<size_t>(count)), n(x.size()), k(x.size(), 0.0);
    const int32_t nCount = table.Y.NumDims() == 1 ? table.Y.Length() : 0;
    const int32_t kCount = table.Z.NumDims() == 1 ? table.Z.Length() : 0;
    for (int32_t i = 0; i < count; ++i) {
        x[i] = table.X.Value1D(i);
        n[i] = i < nCount ? table.Y.Value1D(i) : indexE0;
        k[i] = i < kCount ? table.Z.Value1D(i) : 0.0;
    }
    if (setIndex && count > 0) {
        n[0] = indexE0;
        // The typed access fits double storage only; a table of another type keeps its stored
        // first value, while the working copy has the new one.
        if (nCount > 0 && table.Y.Type() == kArryDouble) table.Y.At1D<double>(0) = indexE0;
    }
    WriteArray(t.x, x);
    WriteArray(t.n, n);
    WriteArray(t.k, k);
    return t;
}

// Adds one Gaussian line (amplitude a) to the absorption and, unless kOnly, its
// Kramers-Kronig index change.
void AddGaussian(const GaussPeak& peak, double a, const Values& nu, Values& alphaG,
                 Values* deltaN) {
    const double w = peak.width;
    const double reach = kGaussReach * w;
    for (size_t i = 0; i < nu.size(); ++i) {
        const double d = nu[i] - peak.position;
        // At the cut-off of 6 FWHM the line has dropped to about 4e-44 of its amplitude, so
        // leaving out the rest saves exp calls without a visible step.
        if (d * d < reach * reach) {
            // Half a width from the centre u is 0.8326 and exp(-u²) is 0.5, so width is the full
            // width at half maximum.
            const double u = d * kGaussWidth / w;
            alphaG[i] += a * std::exp(-u * u);
        }
    }
    // The index change gets no cut-off, because it falls off only as a power of the distance and
    // reaches far beyond the absorption line.
    if (!deltaN) return;
    for (size_t i = 0; i < nu.size(); ++i) {
        // um belongs to the line itself, up to its mirror image at the negative position, which
        // the Kramers-Kronig relation requires. Below the line um is negative and raises n; above
        // it n is lowered.
        const double um = (nu[i] - peak.position) * kGaussWidth / w;
        const double up = (nu[i] + peak.position) * kGaussWidth / w;
        (*deltaN)[i] += -a * (DawsonApprox(um) + DawsonApprox(up)) / (kGaussKramersKronig * nu[i]);
    }
}

// Adds one Lorentz oscillator to epsilon. Away from its position the damping of
// a broadened oscillator (kinds 2 to 4) falls off as a Gaussian.
void AddOscillator(const GaussPeak& peak, double indexE0, const Values& nu, Values& de1,
                   Values& de2) {
    const double v = peak.fraction;
    const double w = peak.width;
    const double f = peak.kind == kPeakGaussLorentz ? v : 1.0;
    const bool broadened = peak.kind != kPeakGaussLorentz && v != 1.0;
    // Scaled so that amplitude reads as an absorption coefficient: at the position, with gamma =
    // w, de2 is f * amplitude * indexE0 / (2 pi nu). For a weak line on a background index of
    // indexE0 this gives alpha = f * amplitude.
    const double s = f * peak.amplitude * w * indexE0 / kTwoPi;
    const double nu0sq = peak.position * peak.position;
    for (size_t i = 0; i < nu.size(); ++i) {
        const double d = nu[i] - peak.position;
        // With fraction 0 the damping has fallen to 0.37 w at a distance w; with fraction 1 it
        // would be constant, which is why that case skips the exp.
        const double gamma = broadened ? w * std::exp(-(1.0 - v) * d * d / (w * w)) : w;
        const double nusq = nu[i] * nu[i];
        const double diff = nusq - nu0sq;
        const double denom = diff * diff + gamma * gamma * nusq;
        de1[i] += s * (nu0sq - nusq) / denom;
        de2[i] += s * gamma * nu[i] / denom;
    }
}

// n, k from epsilon = e1 - i e2, with k >= 0.
void FromEpsilon(double e1, double e2, double& n, double& k) {
    // Example: e1 = 3 and e2 = 4 give m = 1.5, h = 2, big = 2.5, hence k = 1 and n = 2, and (2 -
    // i)² is 3 - 4i. Only the square of e2 enters, so its sign has no effect.
    const double m = e1 / 2.0;
    const double h = e2 / 2.0;
    const double big = std::sqrt(m * m + h * h);
    k = std::sqrt(big - m);
    n = std::sqrt(m + big);
}

// Peaks and the layer's own table are the only sources of k. The band edge is left out since it
// goes straight into alpha.
bool NeedsNK(const OpticLayer& layer) {
    return layer.HasFeature(kLayerFeaturePeaks) || layer.HasFeature(kLayerFeatureOwnBasis);
}

int32_t LayerCount(const OpticsEvaluation& eval) {
    // As the thin-film computation counts them.
    return eval.layers.IsSingleLayer() ? std::min(eval.layers.Count(), 1) : eval.layers.Count();
}

} // namespace

// An odd function in three pieces: a power series below 1, a fitted cubic up to 2 and a continued
// fraction beyond. At the joints the pieces differ by less than 0.003.
double DawsonApprox(double x) {
    const double ax = std::fabs(x);
    if (ax < 1.0) {
        const double s = x * x;
        const double r = 0.4 * s * (1.0 - 0.2857143 * s * (1.0 - 0.22222222 * s));
        return x * (1.0 - 0.6666667 * s * (1.0 - r));
    }
    if (ax < 2.0) {
        const double c = ((0.1922029 * ax - 0.8991698) * ax + 1.1153482) * ax + 0.1306048;
        return x > 0.0 ? c : -c;
    }
    // With |x| of at least 2 neither denominator can vanish; for large x the value tends to 1 /
    // (2x). The sign follows x without a separate case.
    return 1.0 / (2.0 * x - 1.0 / (x - 1.0 / x));
}

// Works out n and k, or with kOnly just k for an index already in eval.index. In that mode neither
// eval.index nor eval.indexWavenumber is written.
void ComputeLayerNK(OpticsEvaluation& eval, int32_t index, bool kOnly) {
    OpticLayer& layer = *eval.layers.At(index);
    const OpticLayerParams& p = layer.p;
    const Values nu = Wavenumbers(eval);
    const size_t points = nu.size();
    const double nInf = p.indexE0;

    // 1. Background permittivity and the table's k.
    Values eb(points, nInf * nInf);
    Values kb;
    const bool table = layer.HasFeature(kLayerFeatureOwnBasis);
    // The given index already contains the dispersion, so it is squared as it is, and the
    // resonance step further down is skipped.
    if (kOnly) {
        eb = ReadArray(eval.index, points);
        for (double& e : eb)
            e *= e;
    }
    if (table) {
        const NkTable t = TableColumns(layer.reference, nInf, !kOnly);
        Arry positions;
        ArryLocate(positions, t.x, ToArry(nu));
        kb = Interpolate(t.k, positions, points);
        if (!kOnly) {
            eb = Interpolate(t.n, positions, points);
            for (double& e : eb)
                e *= e;
        }
    }
    // The factor r is 1 at wavenumber 0 with or without damping, so n(E=0) is preserved there.
    // Undamped, with a background of 9 and a wavenumber of half the resonance, r is 1.333 and the
    // permittivity becomes 1 + 8 * 1.333 = 11.67.
    if (!kOnly && p.bandEdgeOn) {
        const double nr = p.resonanceEnergy * kEvToWavenumber;
        const double nr2 = nr * nr;
        const double g = p.resonanceDamping;
        for (size_t i = 0; i < points; ++i) {
            const double diff = nr2 - nu[i] * nu[i];
            const double r = g == 0.0 ? nr2 / diff
                                      : nr2 * std::sqrt(1.0 + g * g) /
                                            std::sqrt(diff * diff + g * g * nr2 * nr2);
            eb[i] = 1.0 + (eb[i] - 1.0) * r;
        }
    }

    // 2. Peaks.
    bool gaussians = false;
    bool oscillators = false;
    Values alphaG, deltaN, de1, de2;
    if (layer.HasFeature(kLayerFeaturePeaks)) {
        const GaussPeak* peaks = layer.peaks.Peaks();
        for (int32_t j = 0; j < layer.peaks.Count(); ++j) {
            const GaussPeak& peak = peaks[j];
            if (peak.kind == 0) continue;
            const double v = peak.fraction;
            // An amplitude of 1000 with fraction 0.3 puts 700 into the Gaussian here and 300 into
            // the oscillator below. The arrays are sized at the first peak that needs them; the
            // two flags keep later code from reading them while empty.
            if (peak.kind == kPeakGaussLorentz && v != 1.0) {
                if (!gaussians) {
                    alphaG.assign(points, 0.0);
                    if (!kOnly) deltaN.assign(points, 0.0);
                    gaussians = true;
                }
                AddGaussian(peak, peak.amplitude * (1.0 - v), nu, alphaG,
                            kOnly ? nullptr : &deltaN);
            }
            if (!(peak.kind == kPeakGaussLorentz && v == 0.0)) {
                if (!oscillators) {
                    de1.assign(points, 0.0);
                    de2.assign(points, 0.0);
                    oscillators = true;
                }
                AddOscillator(peak, nInf, nu, de1, de2);
            }
        }
    }

    // 3. n and k.
    Values n(points), k(points, 0.0);
    for (size_t i = 0; i < points; ++i) {
        const double kG = gaussians ? alphaG[i] / (kFourPi * nu[i]) : 0.0;
        const double kTable = table ? kb[i] : 0.0;
        const double nb = std::sqrt(eb[i]);
        // Oscillators add in epsilon, whereas the Gaussian and table parts are known as n and k.
        // These are therefore combined first and squared, (nc - i kc)², before the oscillator
        // terms join and FromEpsilon converts back.
        if (oscillators) {
            double e1, e2;
            if (gaussians) {
                const double nc = kOnly ? nb : nb + deltaN[i];
                const double kc = kG + kTable;
                e1 = de1[i] + nc * nc - kc * kc;
                e2 = de2[i] + 2.0 * nc * kc;
            } else if (table) {
                e1 = de1[i] + eb[i] - kTable * kTable;
                e2 = de2[i] + 2.0 * nb * kTable;
            } else {
                e1 = de1[i] + eb[i];
                e2 = de2[i];
            }
            FromEpsilon(e1, e2, n[i], k[i]);
        } else if (gaussians) {
            k[i] = kG + kTable;
            // In the kOnly case n stays 0 here, which does not matter because it is not stored.
            if (!kOnly) n[i] = nb + deltaN[i];
        } else {
            k[i] = kTable;
            n[i] = nb;
        }
    }
    if (!kOnly) {
        WriteArray(eval.index, n);
        // Reuses n for the product with the wavenumber, so eval.index has to be written before
        // this loop.
        for (size_t i = 0; i < points; ++i)
            n[i] *= nu[i];
        WriteArray(eval.indexWavenumber, n);
    }
    WriteArray(eval.extinction, k);
}

// A positive mode recomputes n and k in any case. Mode 0 does so only if alpha depends on them, so
// eval.index may afterwards still belong to another layer. A negative mode takes n from the
// evaluation as given and refreshes only k; with nAlphaEForm the caller must then have set
// eval.indexWavenumber too.
void ComputeLayerAlpha(OpticsEvaluation& eval, int32_t index, Arry& out, int32_t mode) {
    OpticLayer& layer = *eval.layers.At(index);
    const OpticLayerParams& p = layer.p;
    const bool nk = NeedsNK(layer);
    if (mode > 0 || (mode == 0 && (nk || (p.bandEdgeOn && p.nAlphaEForm)))) {
        ComputeLayerNK(eval, index, false);
    } else if (mode < 0 && nk) {
        ComputeLayerNK(eval, index, true);
    }

    const Values nu = Wavenumbers(eval);
    const size_t points = nu.size();
    Values alpha(points, kAlphaFloor);
    if (p.bandEdgeOn) {
        const double gap = p.bandGap * kEvToWavenumber;
        const double exponent = p.bandEdgeExponent;
        // Example: for a gap of 1.4 eV, a point 0.1 eV above it lies at x = 806.6 and nu = 12099.
        // For a positive exponent, x^exponent * strength / nu comes to absorptionStrength there,
        // because kEvStep cancels all but one power of x and the factor 10 * 1.5 cancels the rest.
        const double strength =
            std::pow(kEvStep, exponent - 1.0) * 10.0 * (p.bandGap + 0.1) * p.absorptionStrength;
        Values nuN;
        if (p.nAlphaEForm) nuN = ReadArray(eval.indexWavenumber, points);
        for (size_t i = 0; i < points; ++i) {
            const double x = nu[i] - gap;
            // Below the gap the base is held at 0, as a negative base with a fractional exponent
            // would give NaN.
            double a = std::pow(std::max(x, 0.0), exponent);
            a = p.nAlphaEForm ? a * strength * p.indexE0 / nuN[i] : a * strength / nu[i];
            if (p.urbachEnergy > 0.0) {
                const double g = p.smoothing;
                // y counts Urbach energies below the gap: 20 meV below it with an Urbach energy of
                // 10 meV gives y = 2. Deep below, the quotient falls as exp(-y), the exponential
                // tail.
                double y = x / (-p.urbachEnergy * kMeVToWavenumber);
                // Caps the exponent of the denominator so that exp cannot overflow; with smoothing
                // 1 and position 0, y stops at 177.4. Beyond that depth the tail keeps a constant
                // value.
                y = std::min(y, (kUrbachExpLimit - p.position) / (g + 1.0));
                a = (a + p.height * p.urbachEnergy / 1000.0 * std::exp(g * y)) /
                    (1.0 + std::exp((g + 1.0) * y + p.position));
            }
            // The defect term acts on both sides of the gap. Its exponent is per eV: with 10, a
            // point 0.2 eV below the gap gets e^-2 = 0.135 of the prefactor.
            a += p.defectExponent != 0.0
                     ? p.defectPrefactor * std::exp(p.defectExponent * x / kEvToWavenumber)
                     : p.defectPrefactor;
            alpha[i] = a;
        }
    }
    // alpha = 4 pi nu k, so k = 0.01 at 10000 1/cm adds about 1257 to the band edge or the floor.
    if (nk) {
        const Values k = ReadArray(eval.extinction, points);
        for (size_t i = 0; i < points; ++i)
            alpha[i] += kFourPi * nu[i] * k[i];
    }
    WriteArray(out, alpha);
}

void ComputeLayerAlphaFull(OpticsEvaluation& eval, int32_t index, Arry& out) {
    ComputeLayerAlpha(eval, index, out, 1);
}

// Media are numbered from the ambient side: 0 to layers - 1 are layers, the number after them is
// the substrate, and anything else, such as -1, is the ambient medium.
void MediumIndexCallback(OpticsEvaluation& eval, int32_t medium, ComplexArray& out) {
    const Values nu = Wavenumbers(eval);
    const size_t points = nu.size();
    out.assign(points, cd(0.0));
    const int32_t layers = LayerCount(eval);
    if (medium >= 0 && medium < layers) {
        // Mode 1 guarantees that eval.index, read just below, belongs to this layer. The imaginary
        // part is taken from alpha and not from eval.extinction, which lacks the band edge.
        ComputeLayerAlpha(eval, medium, eval.alpha, 1);
        const Values alpha = ReadArray(eval.alpha, points);
        const Values n = ReadArray(eval.index, points);
        for (size_t i = 0; i < points; ++i)
            out[i] = cd(n[i], -alpha[i] / (kFourPi * nu[i]));
    } else if (medium == layers) {
        if (!eval.substrateFromData) {
            std::fill(out.begin(), out.end(), cd(eval.substrateIndex, 0.0));
        } else if (eval.kind != kMeasureSpectral) {
            // One wavenumber: the tables' first values stand for every point.
            if (points == 0) return;
            const cd value(eval.substrateN.Value1D(0), -eval.substrateK.Value1D(0));
            std::fill(out.begin(), out.end(), value);
        } else {
            const Values n = ReadArray(eval.substrateN, points);
            const Values k = ReadArray(eval.substrateK, points);
            for (size_t i = 0; i < points; ++i)
                out[i] = cd(n[i], -k[i]);
        }
    } else {
        // The ambient index is real and the same at every point; whether lastSeries is zero
        // selects which of the two values applies.
        const double ambient = eval.ambient[eval.lastSeries != 0 ? 1 : 0];
        std::fill(out.begin(), out.end(), cd(ambient, 0.0));
    }
}

// Bit 1 of given replaces n and bit 2 replaces alpha for the fitted layer. The test for medium >=
// 0 keeps a fit layer of -1 from matching the ambient medium.
void FitMediumIndexCallback(OpticsEvaluation& eval, int32_t medium, ComplexArray& out) {
    const LayerFitOverride& fit = eval.fitOverride;
    const bool replaced = medium == fit.layer && medium >= 0;
    const int32_t given = replaced ? (fit.given & 3) : 0;
    // With both parts supplied the layer model is not needed, so its cost is saved and the
    // evaluation's arrays stay untouched.
    if (given == 3) {
        out.assign(Wavenumbers(eval).size(), cd(0.0));
    } else {
        MediumIndexCallback(eval, medium, out);
    }
    if (given == 0) return;
    const Values nu = Wavenumbers(eval);
    const size_t points = nu.size();
    // If only n is given, alpha remains the one the model computed with its own n, not with the
    // replacement.
    if (given & 1) {
        const Values n = ReadArray(fit.n, points);
        for (size_t i = 0; i < points; ++i)
            out[i].real(n[i]);
    }
    if (given & 2) {
        const Values alpha = ReadArray(fit.alpha, points);
        for (size_t i = 0; i < points; ++i)
            out[i].imag(-alpha[i] / (kFourPi * nu[i]));
    }
}

// The provider holds a reference, so the evaluation must outlive it, and calling it for a layer
// changes the evaluation's arrays.
IndexProvider LayerIndexProvider(OpticsEvaluation& eval) {
    return [&eval](int32_t medium, ComplexArray& out) { MediumIndexCallback(eval, medium, out); };
}

// The override is read at each call, so an iteration can change eval.fitOverride between calls and
// keep the same provider.
IndexProvider FitLayerIndexProvider(OpticsEvaluation& eval) {
    return
        [&eval](int32_t medium, ComplexArray& out) { FitMediumIndexCallback(eval, medium, out); };
}
