// The single-layer transmission model and its direct inversion.
#include "optics/single_layer_transmission.h"

#include "core/arrays/arry.h"
#include "optics/layer_model.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_model.h"
#include "optics/single_film_reflectance.h"
#include "optics/substrate_model.h"
#include "optics/thickness_average.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTransmissionNmToCm = 1e-7;
constexpr double kTwoPi = 6.283185307179586;
// The fixed-point iteration of the coherent inversion: it ends when the
// largest value changes by at most this fraction, or after kMaxIterations.
constexpr double kIterationChange = 0.01;
constexpr int32_t kMaxIterations = 100;

double Cube(double x) {
    return x * x * x;
}

// B's length is the point count for the whole model, so PrepareSingleLayerTerms must have run; an
// array that is not one-dimensional counts as 0 points.
size_t TransmissionTermPoints(const OpticsEvaluation& eval) {
    const Arry& b = eval.transmissionB;
    return b.NumDims() == 1 ? static_cast<size_t>(b.Length()) : 0;
}

const OpticLayerParams& TransmissionModelLayer(OpticsEvaluation& eval) {
    return eval.layers.At(ModelLayerIndex(eval))->p;
}

// The per-point quantities every formula of the model needs; thickness is the
// nominal one (nm), nnu n times the wavenumber.
struct Terms {
    // s2 is the squared substrate index, c the coefficient of the cosine term and a the numerator
    // of the transmission. d already holds S^2, while c is kept without S, so a formula that needs
    // the factor has to multiply it in.
    Values n, s2, scatter, b, d, c, a, nnu, thickness;
};

Terms ReadTerms(OpticsEvaluation& eval, size_t points) {
    Terms t;
    t.n = ReadSpread(eval.index, points);
    t.nnu = ReadSpread(eval.indexWavenumber, points);
    t.thickness = ThicknessValues(eval, points);
    t.s2 = SubstrateIndexValues(eval, points);
    for (double& s : t.s2)
        s *= s;
    t.scatter = ScatteringFactorValues(eval, points);
    t.b = ReadArray(eval.transmissionB, points);
    t.d = ReadArray(eval.transmissionD, points);
    t.c.resize(points);
    t.a.resize(points);
    for (size_t i = 0; i < points; ++i) {
        const double n2 = t.n[i] * t.n[i];
        // For n = 2, s = 1.5 and S = 1 this gives C = -10.5 and A = 96, beside B = 114.75 and D =
        // -0.25. A transparent film at cos = 1 then transmits 96 / 104 = 0.923, the value of the
        // bare substrate, 2 s / (s^2 + 1).
        t.c[i] = -2.0 * (n2 - 1.0) * (n2 - t.s2[i]);
        t.a[i] = 16.0 * n2 * std::sqrt(t.s2[i]) * t.scatter[i] * t.scatter[i];
    }
    return t;
}

// F = [n^2 (s^2 + 3) - (3 s^2 + 1)] alpha / (2 pi nu).
Values SineCoefficient(const Terms& t, const Values& alpha, const Values& nu) {
    Values f(alpha.size());
    for (size_t i = 0; i < f.size(); ++i) {
        const double n2 = t.n[i] * t.n[i];
        // F is proportional to alpha, which is why AlphaFromTransmission cannot solve for alpha in
        // one step. The last wavenumber serves points beyond a shorter array, so nu must hold at
        // least one value.
        f[i] = (n2 * (t.s2[i] + 3.0) - (3.0 * t.s2[i] + 1.0)) * alpha[i] /
               (kTwoPi * nu[std::min(i, nu.size() - 1)]);
    }
    return f;
}

// A times the thickness mean of the coherent and incoherent terms.
void Integrate(OpticsEvaluation& eval, const Values& alpha, const Values& f, bool absorbing,
               Arry& out) {
    const size_t points = TransmissionTermPoints(eval);
    const Terms t = ReadTerms(eval, points);
    const Values& nnu = t.nnu;
    const Values& d = t.thickness;
    const OpticLayerParams& layer = TransmissionModelLayer(eval);
    const double g = layer.coherence;
    Values p(points);
    for (size_t i = 0; i < points; ++i) {
        // Absorption is taken at the nominal thickness, outside the node loop; the thickness range
        // acts on the interference phase alone.
        const double x = absorbing ? std::exp(-alpha[i] * d[i] * kTransmissionNmToCm) : 1.0;
        p[i] = t.b[i] / x + t.d[i] * x;
    }
    Values sum(points, 0.0);
    for (const ThicknessNode& node : ThicknessAverageNodes(layer, eval.integrationStep)) {
        const Values dt = ThicknessValues(eval, points, node.offset);
        for (size_t i = 0; i < points; ++i) {
            const double w = node.weight;
            double term = 0.0;
            if (g != 1.0) {
                // This is the mean of 1 / (P + C cos phi) over a full period, 1 / sqrt(P^2 - C^2),
                // so no phase is needed. P = 114.5 and C = -10.5 give 1 / 114.02, a transmission
                // of 0.842 for A = 96.
                const double incoherent = w / std::sqrt((p[i] + t.c[i]) * (p[i] - t.c[i]));
                if (g == 0.0) {
                    sum[i] += incoherent;
                    continue;
                }
                term = (1.0 - g) * incoherent;
            }
            // The round-trip phase at this node's thickness: n = 2, nu = 20000 and 100 nm give 4
            // pi times 0.4, about 5.03.
            const double phi = kFourPi * nnu[i] * dt[i] * kTransmissionNmToCm;
            const double sine = absorbing ? f[i] * std::sin(phi) : 0.0;
            term += g * w / (p[i] + t.scatter[i] * (t.c[i] * std::cos(phi) + sine));
            sum[i] += term;
        }
    }
    const bool withSubstrate = CorrectionState(eval, eval.lastSeries) == 1;
    const Values xs = SubstrateTransmittanceValues(eval, points);
    for (size_t i = 0; i < points; ++i) {
        // A and the substrate factor do not vary with the film thickness, so they multiply the
        // finished average.
        sum[i] *= t.a[i];
        if (withSubstrate) sum[i] *= xs[i];
    }
    WriteArray(out, sum);
}

} // namespace

void PrepareSingleLayerTerms(OpticsEvaluation& eval, int32_t series) {
    eval.lastSeries = series;
    const size_t abscissa = PointCount(eval);
    Values n = ReadValues(eval.index);
    // The spread index is stored back before B and D are built, because ReadTerms later reads
    // eval.index again next to them.
    if (n.size() == 1 && abscissa > 1) {
        n.assign(abscissa, n[0]);
        SetIndexArray(eval, ToArry(n));
    }
    const size_t points = n.size();
    const Values s = SubstrateIndexValues(eval, points);
    const Values scatter = ScatteringFactorValues(eval, points);
    Values b(points), d(points);
    for (size_t i = 0; i < points; ++i) {
        const double s2 = s[i] * s[i];
        b[i] = Cube(n[i] + 1.0) * (n[i] + s2);
        d[i] = Cube(n[i] - 1.0) * (n[i] - s2) * scatter[i] * scatter[i];
    }
    WriteArray(eval.transmissionB, b);
    WriteArray(eval.transmissionD, d);
}

void SingleLayerTransmission(OpticsEvaluation& eval, const Arry& alpha, Arry& out, bool absorbing,
                             int32_t series) {
    // This must come first: the point count and ReadTerms both depend on the B and D it writes.
    PrepareSingleLayerTerms(eval, series);
    const size_t points = TransmissionTermPoints(eval);
    const Values a = absorbing ? ReadSpread(alpha, points) : Values(points, 0.0);
    const Values f = absorbing ? SineCoefficient(ReadTerms(eval, points), a, Wavenumbers(eval))
                               : Values(points, 0.0);
    // F is kept in the evaluation, zeros for a transparent film, so that
    // SingleLayerTransmissionWithF can use it again.
    WriteArray(eval.transmissionF, f);
    Integrate(eval, a, f, absorbing, out);
}

void SingleLayerTransmissionWithF(OpticsEvaluation& eval, const Arry& alpha, Arry& out) {
    const size_t points = TransmissionTermPoints(eval);
    // F is taken as stored and not derived from this alpha; a caller that wants the two to agree
    // has to refresh F first, as SingleLayerFitTerms does.
    Integrate(eval, ReadSpread(alpha, points), ReadArray(eval.transmissionF, points), true, out);
}

void SingleLayerFitTerms(OpticsEvaluation& eval, const Arry& n, const Arry& alpha, int32_t series,
                         Arry& transmission, Arry* reflection) {
    SetIndexArray(eval, n);
    if (reflection) {
        // The series is selected here because PrepareSingleLayerTerms, which also stores it, runs
        // after the reflectance.
        SelectSeries(eval, series);
        AveragedFilmReflectance(eval, alpha, *reflection);
    }
    PrepareSingleLayerTerms(eval, series);
    const size_t points = TransmissionTermPoints(eval);
    WriteArray(eval.transmissionF, SineCoefficient(ReadTerms(eval, points),
                                                   ReadSpread(alpha, points), Wavenumbers(eval)));
    SingleLayerTransmissionWithF(eval, alpha, transmission);
}

void SingleLayerSeries(OpticsEvaluation& eval, Arry& out, int32_t series) {
    if (!eval.layers.IsSingleLayer()) {
        ModelTransmission(eval, out, series);
        return;
    }
    Arry alpha;
    ComputeLayerAlphaFull(eval, 0, alpha);
    const OpticLayer& layer = *eval.layers.At(0);
    const bool absorbing = layer.HasFeature(7);
    SingleLayerTransmission(eval, alpha, out, absorbing, series);
}

bool AlphaFromTransmission(OpticsEvaluation& eval, Arry& out, int32_t series) {
    // The layer's index has to be current before the terms are built from eval.index.
    ComputeLayerNK(eval, ModelLayerIndex(eval), false);
    PrepareSingleLayerTerms(eval, series);
    const size_t points = TransmissionTermPoints(eval);
    const Arry& measured = series == 0 ? eval.data.Y : eval.data.Z;
    Values tm = ReadSpread(measured, points);
    if (CorrectionState(eval, series) == 1) {
        const Values xs = SubstrateTransmittanceValues(eval, points);
        for (size_t i = 0; i < points; ++i)
            tm[i] *= xs[i];
    }
    const Terms t = ReadTerms(eval, points);
    const Values& nnu = t.nnu;
    const Values& d = t.thickness;
    const OpticLayerParams& layer = TransmissionModelLayer(eval);
    const double g = layer.coherence;
    Values y(points);
    if (g == 0.0) {
        // (B/x + D x)^2 - C'^2 = (A/T)^2, a quadratic in 1/x^2. The forward
        // model's incoherent term carries no scattering factor on C', so neither
        // does its inversion.
        for (size_t i = 0; i < points; ++i) {
            // With u = 1/x^2 the equation becomes u + bd^2 / u = 2q. Its larger root is u, and
            // half its logarithm is alpha d. The transparent example, A = 96 and T = 0.842, gives
            // q = 0.5 and u = 1, hence alpha = 0.
            const double bd = t.d[i] / t.b[i];
            const double at = t.a[i] / tm[i];
            const double q = (t.c[i] * t.c[i] + at * at) / (2.0 * t.b[i] * t.b[i]) - bd;
            y[i] = std::log(q + std::sqrt(q * q - bd * bd)) / 2.0;
        }
        for (size_t i = 0; i < points; ++i)
            y[i] /= d[i] * kTransmissionNmToCm;
        WriteArray(out, y);
        return true;
    }
    Values u0(points), cosine(points), sine(points);
    for (size_t i = 0; i < points; ++i) {
        const double phi = kFourPi * nnu[i] * d[i] * kTransmissionNmToCm;
        cosine[i] = std::cos(phi);
        sine[i] = std::sin(phi);
        // Without the sine term, B/x + D x + g S C cos = A/T. Divided by B this is v + (D/B) / v =
        // 2 u0 for v = 1/x, and y = ln v is alpha d. Weighting the cosine by g is the
        // approximation for partial coherence.
        u0[i] = (t.a[i] / tm[i] - g * t.scatter[i] * t.c[i] * cosine[i]) / (2.0 * t.b[i]);
        y[i] = std::log(u0[i] + std::sqrt(u0[i] * u0[i] - t.d[i] / t.b[i]));
    }
    const bool noRange = layer.thickness < kNoThickness || layer.thicknessRange < kNoThickness;
    // In the other cases the estimate above is already the answer, and the function returns false
    // for it.
    const bool iterate = g == 1.0 && noRange;
    if (iterate && points > 0) {
        // The sine term depends on alpha: a fixed-point iteration, watched at the
        // point of the largest value.
        const size_t top = static_cast<size_t>(std::max_element(y.begin(), y.end()) - y.begin());
        double last = y[top];
        const Values nu = Wavenumbers(eval);
        for (int32_t iteration = 0; iteration < kMaxIterations; ++iteration) {
            Values alpha(points);
            // y is alpha d without a unit, but the sine coefficient needs alpha itself in 1/cm.
            for (size_t i = 0; i < points; ++i)
                alpha[i] = y[i] / (d[i] * kTransmissionNmToCm);
            const Values f = SineCoefficient(t, alpha, nu);
            for (size_t i = 0; i < points; ++i) {
                // The sine term from the previous alpha moves to the other side of the equation,
                // and the same root is taken again.
                const double u = u0[i] - t.scatter[i] * f[i] * sine[i] / (2.0 * t.b[i]);
                y[i] = std::log(u + std::sqrt(u * u - t.d[i] / t.b[i]));
            }
            const double change = std::fabs((last - y[top]) / y[top]);
            // Going from 1.00 to 1.02 is a change of 0.0196 and continues; 1.00 to 1.005 ends the
            // loop. Written as a negation, the test also ends it when the change is NaN.
            if (!(change > kIterationChange)) break;
            last = y[top];
        }
    }
    for (size_t i = 0; i < points; ++i)
        y[i] /= d[i] * kTransmissionNmToCm;
    WriteArray(out, y);
    return iterate;
}
