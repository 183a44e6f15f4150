// The single-film reflectance model and its direct inversion.
#include "optics/single_film_reflectance.h"

#include "core/arrays/arry.h"
#include "optics/layer_model.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_model.h"
#include "optics/substrate_model.h"
#include "optics/thickness_average.h"
#include "optics/thin_film.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Computes the reflectance of one absorbing film on a thick substrate and inverts it for alpha.
// The work is split: FilmCoefficients stores in the evaluation whatever does not depend on
// thickness, and FilmReflectance combines it with one thickness, so averaging repeats only the
// second step. Both find the ambient index and the back-surface term through lastSeries, so
// SelectSeries must come first and the index array must be current. The inversion overwrites the
// same stored coefficients with those of a film with k = 0, so a model calculation after it has to
// fill them again.
constexpr double kNmToCm = 1e-7;
// The smallest film transmission factor 1/x the inversion returns.
constexpr double kMinInverseFactor = 1.001;

enum Coefficient { kP1, kP2, kP3, kP4, kQ1, kQ2, kS1, kS2, kCoefficientCount };

double Square(double x) {
    return x * x;
}

// Zero until coefficients have been stored as a one-dimensional array; the reflectance is then
// empty.
size_t CoefficientPoints(const OpticsEvaluation& eval) {
    const Arry& p = eval.filmCoefficients[kP1];
    return p.NumDims() == 1 ? static_cast<size_t>(p.Length()) : 0;
}

// Every series other than 0 shares slot 1.
int32_t SeriesSlot(const OpticsEvaluation& eval) {
    return eval.lastSeries != 0 ? 1 : 0;
}

const OpticLayerParams& ModelLayer(OpticsEvaluation& eval) {
    return eval.layers.At(ModelLayerIndex(eval))->p;
}

} // namespace

void SelectSeries(OpticsEvaluation& eval, int32_t series) {
    eval.lastSeries = series;
    ScatteringFactorArray(eval);
}

void FilmCoefficients(OpticsEvaluation& eval, const Arry& alpha) {
    const size_t abscissa = PointCount(eval);
    Values a = ReadValues(alpha);
    Values n = ReadValues(eval.index);
    const size_t points = a.size() == 1 && abscissa > 1 ? abscissa : a.size();
    // Noted before n is spread, because afterwards its length always matches; it decides whether
    // the stored index arrays are replaced at the end.
    const bool spread = n.size() != points;
    a = ReadSpread(alpha, points);
    n = ReadSpread(eval.index, points);
    const Values nu = Wavenumbers(eval);
    const Values ns = SubstrateIndexValues(eval, points);
    const Values ks = SubstrateKValues(eval, points);
    const Values xs = SubstrateTransmittanceValues(eval, points);
    const double n0 = eval.ambient[SeriesSlot(eval)];
    Values c[kCoefficientCount];
    for (Values& v : c)
        v.resize(points);
    Values backSide(points);
    for (size_t i = 0; i < points; ++i) {
        const double nuI = nu.empty() ? 0.0 : nu[std::min(i, nu.size() - 1)];
        // With alpha and nu both in 1/cm, k has no unit. Alpha 0 gives k = 0, which makes S1 and
        // S2 vanish and Q1 equal Q2; AlphaFromReflectance relies on that.
        const double k = a[i] / (kFourPi * nuI);
        const double k2 = k * k, s = ns[i], m = n[i];
        const double ambientPlus = Square(m + n0) + k2, ambientMinus = Square(m - n0) + k2;
        const double substratePlus = Square(m + s) + k2, substrateMinus = Square(m - s) + k2;
        const double e = m * m + k2;
        c[kP1][i] = ambientPlus * substratePlus;
        c[kP2][i] = ambientMinus * substratePlus;
        c[kP3][i] = ambientMinus * substrateMinus;
        c[kP4][i] = ambientPlus * substrateMinus;
        const double q = -2.0 * (e - n0 * n0) * (e - s * s);
        c[kQ1][i] = q + 8.0 * n0 * s * k2;
        c[kQ2][i] = q - 8.0 * n0 * s * k2;
        c[kS1][i] = 4.0 * k * (s + n0) * (e - s * n0);
        c[kS2][i] = 4.0 * k * (s - n0) * (e + s * n0);
        // The back surface seen through the substrate: its reflectance damped
        // twice by the substrate's internal transmittance.
        const double kb2 = ks[i] * ks[i];
        const double rb = (Square(s - n0) + kb2) / (Square(s + n0) + kb2) * xs[i] * xs[i];
        // The inverse is stored so that a missing back reflection becomes infinity and its term in
        // FilmReflectance drops to 0. For s = 1.5, n0 = 1 and a clear substrate, rb = 0.25 / 6.25
        // = 0.04 and the stored value is 25.
        backSide[i] = rb > 0.0 ? 1.0 / rb : std::numeric_limits<double>::infinity();
    }
    for (int32_t j = 0; j < kCoefficientCount; ++j)
        WriteArray(eval.filmCoefficients[j], c[j]);
    WriteArray(eval.inverseBackReflectance[SeriesSlot(eval)], backSide);
    // Later readers take the index from the evaluation, so the spread values must replace the
    // shorter ones.
    if (spread) SetIndexArray(eval, ToArry(n));
}

void FilmReflectance(OpticsEvaluation& eval, double offset, const Arry& alpha, Arry& out) {
    const size_t points = CoefficientPoints(eval);
    Values c[kCoefficientCount];
    for (int32_t j = 0; j < kCoefficientCount; ++j)
        c[j] = ReadArray(eval.filmCoefficients[j], points);
    const Values backSide = ReadArray(eval.inverseBackReflectance[SeriesSlot(eval)], points);
    const Values a = ReadSpread(alpha, points);
    const Values n = ReadSpread(eval.index, points);
    const Values nnu = ReadSpread(eval.indexWavenumber, points);
    const Values ns = SubstrateIndexValues(eval, points);
    const Values d = ThicknessValues(eval, points, offset);
    const double n0 = eval.ambient[SeriesSlot(eval)];
    Values r(points);
    for (size_t i = 0; i < points; ++i) {
        // Thickness is in nm, alpha in 1/cm. At alpha = 1e5 and 100 nm, a d = 1 and x is about
        // 2.718.
        const double dcm = d[i] * kNmToCm;
        const double x = std::exp(a[i] * dcm);
        const double phi = kFourPi * nnu[i] * dcm;
        const double cs = std::cos(phi), sn = std::sin(phi);
        const double den = c[kP1][i] * x + c[kP3][i] / x + c[kQ1][i] * cs + c[kS1][i] * sn;
        const double rf = (c[kP2][i] * x + c[kP4][i] / x + c[kQ2][i] * cs + c[kS2][i] * sn) / den;
        // The film seen from the substrate: exchanging ambient and substrate swaps P2 with P4 and
        // turns the sign of S2, while the denominator stays the same. No further coefficients are
        // needed.
        const double rfBack =
            (c[kP2][i] / x + c[kP4][i] * x + c[kQ2][i] * cs - c[kS2][i] * sn) / den;
        const double tf = 16.0 * n0 * ns[i] * n[i] * n[i] / den;
        // The incoherent sum over the reflections inside the substrate.
        r[i] = rf + tf * tf / (backSide[i] - rfBack);
    }
    WriteArray(out, r);
}

void AveragedFilmReflectance(OpticsEvaluation& eval, const Arry& alpha, Arry& out) {
    // Once for all nodes, since the coefficients do not contain the thickness.
    FilmCoefficients(eval, alpha);
    const size_t points = CoefficientPoints(eval);
    Values sum(points, 0.0);
    Arry term;
    for (const ThicknessNode& node :
         ThicknessAverageNodes(ModelLayer(eval), eval.integrationStep)) {
        FilmReflectance(eval, node.offset, alpha, term);
        const Values t = ReadArray(term, points);
        for (size_t i = 0; i < points; ++i)
            sum[i] += node.weight * t[i];
    }
    WriteArray(out, sum);
}

void ModelReflectance(OpticsEvaluation& eval, Arry& out, int32_t series, bool forceMultilayer) {
    if (!eval.layers.IsSingleLayer() || forceMultilayer) {
        ComputeFilm(eval, series, kFilmReflection, {});
        const Arry& s = eval.result2[1];
        Values r = ReadValues(eval.result2[0]);
        // The second polarisation may be absent; the first result then stands alone. Otherwise
        // 0.30 and 0.20 give 0.25.
        if (s.NumDims() == 1 && s.Length() > 0) {
            const Values rs = ReadArray(s, r.size());
            for (size_t i = 0; i < r.size(); ++i)
                r[i] = (r[i] + rs[i]) / 2.0;
        }
        WriteArray(out, r);
        return;
    }
    Arry alpha;
    ComputeLayerAlphaFull(eval, 0, alpha);
    // Before the averaging, which picks the ambient index and back-surface term by the current
    // series.
    SelectSeries(eval, series);
    AveragedFilmReflectance(eval, alpha, out);
}

void AlphaFromReflectance(OpticsEvaluation& eval, Arry& out) {
    const Arry& measured = eval.lastSeries == 0 ? eval.data.Y : eval.data.Z;
    const Values r = ReadValues(measured);
    const size_t points = r.size();
    // The zeros serve as alpha for the coefficients of a film with k = 0; `out` receives the real
    // result only at the end.
    out = ToArry(Values(points, 0.0));
    FilmCoefficients(eval, out);
    Values c[kCoefficientCount];
    for (int32_t j = 0; j < kCoefficientCount; ++j)
        c[j] = ReadArray(eval.filmCoefficients[j], points);
    const Values nnu = ReadSpread(eval.indexWavenumber, points);
    const Values d = ThicknessValues(eval, points);
    Values a(points);
    for (size_t i = 0; i < points; ++i) {
        const double dcm = d[i] * kNmToCm;
        const double cs = std::cos(kFourPi * nnu[i] * dcm);
        // With Q1 = Q2 and no S terms, R = (P2 x + P4/x + Q cos) / (P1 x + P3/x + Q cos) becomes a
        // quadratic in x = exp(alpha d): (P1 R - P2) x^2 - Q cos (1 - R) x + (P3 R - P4) = 0.
        // Dividing by `lead` gives x = q + sqrt(q^2 - rest); a negative radicand counts as 0.
        const double lead = c[kP1][i] * r[i] - c[kP2][i];
        const double q = 0.5 * c[kQ1][i] * cs * (1.0 - r[i]) / lead;
        const double rest = (c[kP3][i] * r[i] - c[kP4][i]) / lead;
        double x = q + std::sqrt(std::max(0.0, q * q - rest));
        // Keeps alpha positive, and also catches the infinities and NaN of a vanishing `lead`. For
        // 100 nm the floor is ln(1.001) / 1e-5 cm, about 100 1/cm.
        if (!std::isfinite(x) || x < kMinInverseFactor) x = kMinInverseFactor;
        a[i] = std::log(x) / dcm;
    }
    WriteArray(out, a);
}

void AlphaFromMeasurement(OpticsEvaluation& eval, Arry& out, int32_t series) {
    // The index comes first, because FilmCoefficients reads it from the evaluation.
    ComputeLayerNK(eval, 0, false);
    SelectSeries(eval, series);
    AlphaFromReflectance(eval, out);
}

bool AlphaFromReflection(OpticsEvaluation& eval, Arry& out, int32_t series, double tolerance) {
    AlphaFromMeasurement(eval, out, series);
    Arry model;
    // Fills the coefficients anew, now with the k that belongs to the alpha found. `out` keeps
    // this alpha even when the comparison fails.
    AveragedFilmReflectance(eval, out, model);
    const Values m = ReadValues(model);
    const Values r = ReadSpread(series == 0 ? eval.data.Y : eval.data.Z, m.size());
    for (size_t i = 0; i < m.size(); ++i)
        if (!(std::fabs(m[i] - r[i]) <= tolerance)) return false;
    // An empty model has nothing that could disagree, yet must not pass as a match.
    return !m.empty();
}

// Leaves the film coefficients untouched; they depend on alpha and the index, so they must be
// filled before FilmReflectance is used.
void PrepareReflectionInversion(OpticsEvaluation& eval, int32_t series) {
    ComputeLayerNK(eval, ModelLayerIndex(eval), false);
    SelectSeries(eval, series);
}
