// The single-layer model: interface terms, the film's absorptance averaged over
// its thickness range, and the direct inversion of a measured absorptance.
#include "optics/single_layer.h"

#include "core/arrays/arry.h"
#include "optics/layer_model.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_model.h"
#include "optics/thickness_average.h"
#include "optics/thin_film.h"

#include <algorithm>
#include <cmath>

namespace {

// nm to cm.
constexpr double kLayerNmToCm = 1e-7;
// The film transmission factor and the absorption coefficient the direct
// inversion never goes below.
constexpr double kMinTransmissionFactor = 5e-5;
constexpr double kMinAlpha = 0.001;

// v[i], the last value standing for the points beyond a shorter array.
double At(const Values& v, size_t i) {
    // Empty is tested first because size() - 1 would wrap around; such an array reads as 0.0 at
    // any index.
    return v.empty() ? 0.0 : v[std::min(i, v.size() - 1)];
}

// Later steps size their loops by R1 as prepared, so they match the terms even where the abscissa
// has another length. An array that is not one-dimensional counts as 0 points and leaves empty
// results.
size_t TermPoints(const OpticsEvaluation& eval) {
    const Arry& r = eval.singleR1;
    return r.NumDims() == 1 ? static_cast<size_t>(r.Length()) : 0;
}

OpticLayer& Layer0(OpticsEvaluation& eval) {
    return *eval.layers.At(0);
}

} // namespace

void PrepareSingleLayer(OpticsEvaluation& eval, int32_t series, const Arry* alpha) {
    eval.lastSeries = series;
    Values n = ReadValues(eval.index);
    const Arry& dx = eval.derived.X;
    const size_t derivedPoints = dx.NumDims() == 1 ? static_cast<size_t>(dx.Length()) : 0;
    // The spreading comes before `points` is taken, since that count fixes the length of R1, R2
    // and F.
    const bool spread = n.size() == 1 && derivedPoints > 1;
    if (spread) n.assign(derivedPoints, n[0]);
    const size_t points = n.size();
    const Values nu = Wavenumbers(eval);
    const Values ns = SubstrateIndexValues(eval, PointCount(eval));
    const Values a = alpha ? ReadSpread(*alpha, points) : Values(points, 0.0);
    const Values scatter = ScatteringFactorValues(eval, points);
    const double n0 = eval.ambient[series != 0 ? 1 : 0];
    Values r1(points), r2(points), f(points);
    for (size_t i = 0; i < points; ++i) {
        // With both in 1/cm, k has no unit: alpha = 1e5 at nu = 20000 gives k = 1e5 / 251327,
        // about 0.4.
        const double k = alpha ? a[i] / (kFourPi * At(nu, i)) : 0.0;
        const double k2 = k * k;
        const double s = At(ns, i);
        // Fresnel reflectance at normal incidence, with n0 and s taken as real: n = 2 between 1
        // and 1.5 gives R1 = 1/9, R2 = 1/49 and F = 2/21 before scattering.
        r1[i] = ((n[i] - n0) * (n[i] - n0) + k2) / ((n[i] + n0) * (n[i] + n0) + k2);
        r2[i] = ((n[i] - s) * (n[i] - s) + k2) / ((n[i] + s) * (n[i] + s) + k2);
        f[i] = 2.0 * std::sqrt(r1[i] * r2[i]) * scatter[i];
    }
    WriteArray(eval.singleR1, r1);
    WriteArray(eval.singleR2, r2);
    WriteArray(eval.singleF, f);
    if (spread) {
        // The index is stored before the loop turns n into n nu in place; the other way round
        // eval.index would receive the products.
        WriteArray(eval.index, n);
        for (size_t i = 0; i < points; ++i)
            n[i] *= At(nu, i);
        WriteArray(eval.indexWavenumber, n);
    }
}

void FilmAbsorptionFactor(OpticsEvaluation& eval, double offset, const Arry& alpha, Arry& out) {
    const size_t points = TermPoints(eval);
    const Values r1 = ReadArray(eval.singleR1, points);
    const Values r2 = ReadArray(eval.singleR2, points);
    const Values f = ReadArray(eval.singleF, points);
    const Values nnu = ReadSpread(eval.indexWavenumber, points);
    const Values a = ReadSpread(alpha, points);
    const Values d = ThicknessValues(eval, PointCount(eval), offset);
    const double c = Layer0(eval).p.coherence;
    Values v(points);
    for (size_t i = 0; i < points; ++i) {
        const double D = At(d, i);
        // The thickness is brought to cm to match alpha: 100 nm is 1e-5 cm, so alpha = 1e5 gives x
        // = exp(-1), about 0.37.
        const double x = std::exp(-a[i] * D * kLayerNmToCm);
        const double C = c != 0.0 ? f[i] * x * std::cos(kFourPi * kLayerNmToCm * nnu[i] * D) : 0.0;
        const double numerator = (1.0 - x) * (1.0 + r2[i] * x);
        const double coherent = 1.0 - C + r1[i] * r2[i] * x * x;
        const double incoherent = 1.0 - r1[i] * r2[i] * x * x;
        // The two pure cases equal the mixture below at c = 1 and c = 0, but leave out the
        // denominator of zero weight, which could otherwise bring in 0/0.
        if (c == 1.0) {
            v[i] = numerator / coherent;
        } else if (c == 0.0) {
            v[i] = numerator / incoherent;
        } else {
            v[i] = numerator * (c / coherent + (1.0 - c) / incoherent);
        }
    }
    WriteArray(out, v);
}

void SingleLayerAbsorptance(OpticsEvaluation& eval, const Arry& alpha, Arry& out) {
    const size_t points = TermPoints(eval);
    Values sum(points, 0.0);
    Arry term;
    for (const ThicknessNode& node : ThicknessAverageNodes(Layer0(eval).p, eval.integrationStep)) {
        FilmAbsorptionFactor(eval, node.offset, alpha, term);
        const Values t = ReadArray(term, points);
        for (size_t k = 0; k < points; ++k)
            sum[k] += node.weight * t[k];
    }
    const Values r1 = ReadArray(eval.singleR1, points);
    // The share of light entering the film, 1 - R1, does not depend on the thickness, so it is
    // applied once, after the averaging.
    for (size_t k = 0; k < points; ++k)
        sum[k] *= 1.0 - r1[k];
    WriteArray(out, sum);
}

void ModelAbsorptance(OpticsEvaluation& eval, Arry& out, int32_t series) {
    if (eval.layers.IsSingleLayer()) {
        Arry alpha;
        // Alpha has to come first, because the terms take their k from it.
        ComputeLayerAlpha(eval, 0, alpha, 1);
        PrepareSingleLayer(eval, series, &alpha);
        SingleLayerAbsorptance(eval, alpha, out);
        return;
    }
    ComputeFilm(eval, series, kFilmAbsorptance, {});
    const size_t points = PointCount(eval);
    Values a = ReadArray(eval.result1[0], points);
    const Arry& s = eval.result1[1];
    // The second polarisation may be absent; the first one then stands alone instead of being
    // halved.
    if (s.NumDims() == 1 && s.Length() > 0) {
        const Values as = ReadArray(s, points);
        for (size_t i = 0; i < points; ++i)
            a[i] = (a[i] + as[i]) / 2.0;
    }
    WriteArray(out, a);
}

void AlphaFromAbsorptance(OpticsEvaluation& eval, Arry& alpha) {
    const size_t points = TermPoints(eval);
    // The choice follows the series that PrepareSingleLayer stored, so terms and data belong
    // together.
    const Arry& measured = eval.lastSeries == 0 ? eval.data.Y : eval.data.Z;
    const Values am = ReadSpread(measured, points);
    const Values r1 = ReadArray(eval.singleR1, points);
    const Values r2 = ReadArray(eval.singleR2, points);
    const Values f = ReadArray(eval.singleF, points);
    const Values nnu = ReadSpread(eval.indexWavenumber, points);
    const Values d = ThicknessValues(eval, PointCount(eval));
    Values v(points);
    for (size_t i = 0; i < points; ++i) {
        const double D = At(d, i);
        // Setting (1 - R1) times the coherent term equal to the measured A gives w x^2 - 2 s w x =
        // (1 - R1) - A, solved below for its larger root. A = 0 gives x = 1 (no absorption); A = 1
        // - R1 with negative s gives x = 0, which the floor then lifts.
        const double w = r2[i] * (1.0 + (am[i] - 1.0) * r1[i]);
        const double s = (f[i] * am[i] * std::cos(kFourPi * kLayerNmToCm * nnu[i] * D) -
                          (1.0 - r1[i]) * (1.0 - r2[i])) *
                         0.5 / w;
        double x = s + std::sqrt(std::fabs(s * s + ((1.0 - r1[i]) - am[i]) / w));
        // The floor keeps the logarithm finite and caps alpha d at about 9.9, which is 9.9e5 per
        // cm for a 100 nm film.
        x = std::max(x, kMinTransmissionFactor);
        double a = -std::log(x) / (D * kLayerNmToCm);
        a = std::max(a, kMinAlpha);
        // std::max passes a NaN in its first argument through, and a zero thickness can give
        // infinity, so finiteness needs its own test.
        v[i] = std::isfinite(a) ? a : kMinAlpha;
    }
    WriteArray(alpha, v);
}

bool TryDirectAbsorptanceInversion(OpticsEvaluation& eval, Arry& alpha, int32_t series) {
    const int32_t layer = ModelLayerIndex(eval);
    ComputeLayerNK(eval, layer, false);
    // Alpha is still unknown here, so the reflectances are those of a film with k = 0.
    PrepareSingleLayer(eval, series, nullptr);
    AlphaFromAbsorptance(eval, alpha);
    const OpticLayerParams& p = eval.layers.At(layer)->p;
    // Alpha has been written in either case; the result tells how far it can be relied on.
    return (p.thicknessRange < kNoThickness || p.thickness < kNoThickness) && p.coherence == 1.0;
}
