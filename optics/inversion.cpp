// Iterative inversion of measured spectra into the current layer's optical
// constants.
#include "optics/inversion.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "optics/layer_model.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/single_film_reflectance.h"
#include "optics/single_layer.h"
#include "optics/single_layer_transmission.h"
#include "optics/thin_film.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

// Finds the refractive index n, the absorption coefficient alpha or both, point by point, so that
// the film model reproduces the measured spectrum. InvertSeries, InvertTR and InvertPair set up an
// Inversion with targets, forward model and unknowns, take start values from the layer model or a
// direct formula, and pass a residual callback to one of three solvers. Each solver evaluates the
// model, derives a step from finite differences, bounds it with LimitStep and repeats. PostConvert
// then turns n or alpha into the requested quantity. Trial values and targets live in the shared
// evaluation while an Inversion exists.
const IterParams kIterIndex = {0.01, 50, 4, 1e-4, -0.2, 0.01, 1e-5, 10.0};
// The parameters for alpha. The tolerance has a second use: InvertSeries passes it to
// AlphaFromReflection, whose result decides whether the iteration is skipped, so changing it
// affects both paths.
const IterParams kIterAlpha = {0.01, 50, 4, 0.01, 100000.0, 1.0, 0.001, 1e8};

namespace {

using cd = std::complex<double>;

constexpr char kStatusText[] = "Iterative Berechnung";
constexpr char kNoConvergence[] = "Die Newton-Iteration konvergiert nicht!\n";
// The forward model of a single-layer evaluation.
constexpr int32_t kForwardSingleLayer = 7;
// Bits of the `unknowns` mask: 3 means that n and alpha are both varied, and a constant whose bit
// is missing comes from the layer model.
constexpr int32_t kUnknownIndex = 1;
constexpr int32_t kUnknownAlpha = 2;

// Status line and busy cursor for the time of one solver run.
class StatusGuard {
public:
    explicit StatusGuard(OpticsHost& host) : host(host) { host.StatusText(kStatusText); }
    // Runs on every way out of a solver, including exceptions and a stop by the user, so the
    // status text does not stay behind.
    ~StatusGuard() { host.StatusText(nullptr); }
    StatusGuard(const StatusGuard&) = delete;
    StatusGuard& operator=(const StatusGuard&) = delete;

private:
    OpticsHost& host;
};

[[noreturn]] void RethrowAsNoConvergence(const AnyError& e) {
    const std::string text = std::string(kNoConvergence) + e.What();
    throw MathError(text.c_str());
}

bool AllFinite(const Values& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

bool AnyFinite(const Values& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Skips NaN entries, because std::max keeps m when the comparison with NaN is false, but lets
// infinity through. A small result therefore proves convergence only together with AllFinite. An
// empty vector gives 0.
double MaxAbs(const Values& v) {
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Where r_now is not finite, it takes r_prev and r_prev flips its sign: the next
// secant step halves the last one back towards the previous point.
void HalveBackWhereNotFinite(Values& now, Values& prev) {
    for (size_t i = 0; i < now.size(); ++i) {
        if (std::isfinite(now[i])) continue;
        now[i] = prev[i];
        prev[i] = -prev[i];
    }
}

Values Minus(const Values& a, const Values& b) {
    Values d(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

void AddStep(Values& x, const Values& step) {
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += step[i];
}

} // namespace

// Adjusts the proposed steps in place; x itself is only read. A step is first cut to the largest
// allowed size. If it would still leave the bounds or is NaN, the point is sent to the current
// value of the last accepted point, meaning one whose step needed neither correction. Finally very
// small steps are enlarged.
void IterParams::LimitStep(const Values& x, Values& step) const {
    const Values original = step;
    bool restarted = false;
    int64_t accepted = -1;
    for (size_t i = 0; i < x.size(); ++i) {
        double s = step[i];
        // A negative maxStep is a fraction of the current value: -0.2 at x = 2.5 allows steps up
        // to 0.5. A positive one is an absolute limit.
        const double m = maxStep < 0.0 ? std::fabs(maxStep * x[i]) : maxStep;
        bool clamped = false;
        // An infinite step, as from a vanishing difference quotient, is caught here too and
        // becomes a full-size step; NaN fails both comparisons and is handled below.
        if (s > m) {
            s = m;
            clamped = true;
        } else if (s < -m) {
            s = -m;
            clamped = true;
        }
        const double next = x[i] + s;
        if (next > upper || next < lower || !std::isfinite(s)) {
            if (accepted >= 0) {
                s = x[static_cast<size_t>(accepted)] - x[i];
            } else if (std::isnan(s)) {
                // No neighbour to take: a NaN step would make the point NaN for good.
                s = 0.0;
            }
        } else if (!clamped) {
            const bool first = accepted < 0;
            accepted = static_cast<int64_t>(i);
            // Runs at most once. The steps are restored because earlier entries were already
            // overwritten, while `accepted` stays set; i wraps to 0 with the loop's increment.
            // Example with upper bound 10 and maxStep 1: x = {9.9, 3.0} and steps {0.5, 0.1}.
            // Point 0 would reach 10.4 and has no neighbour yet; point 1 is accepted, and in the
            // second pass point 0 gets the step 3.0 - 9.9 = -6.9.
            if (first && i > 0 && !restarted) {
                // Earlier points that left the bounds now take this point's value.
                restarted = true;
                step = original;
                i = static_cast<size_t>(-1);
                continue;
            }
        }
        // Keeps steps away from zero, since the solvers use this step as the width of their next
        // finite difference and a zero width would give 0/0. A step of exactly 0 becomes -minStep.
        if (s > 0.0 && s < minStep) {
            s = minStep;
        } else if (s <= 0.0 && s > -minStep) {
            s = -minStep;
        }
        step[i] = s;
    }
}

// Solves residual(x) = 0 for all points at once, with one model run per pass. Each point has its
// own secant, which presupposes that residual p depends on x[p] and not on its neighbours. x is
// the start value and is overwritten with the result; the point before the first one is x minus
// initialStep.
void SecantSolve(const IterParams& params, Values& x, const Residual& residual, OpticsHost& host) {
    StatusGuard status(host);
    try {
        Values h(x.size(), params.initialStep);
        Values now, prev;
        residual(Minus(x, h), prev);
        for (int32_t i = 0;; ++i) {
            if (!host.ContinueIteration()) return;
            residual(x, now);
            if (AllFinite(now)) {
                if (MaxAbs(now) <= params.tolerance) return;
            } else {
                // With no finite residual left there is nothing to steer by, so x is returned as
                // it stands, without an error.
                if (i >= params.minIterations && !AnyFinite(now)) return;
                HalveBackWhereNotFinite(now, prev);
            }
            const Values delta = Minus(prev, now);
            if (i >= params.minIterations && MaxAbs(delta) <= params.tolerance / 2) return;
            Values step(x.size());
            // The secant step is -now divided by the slope (now - prev) / h. With h = 0.01, prev =
            // 0.03 and now = 0.02 it is 0.01 * 0.02 / 0.01 = 0.02, which brings a linear residual
            // to zero. If delta is 0 the quotient is infinite or NaN, which LimitStep has to
            // handle.
            for (size_t p = 0; p < x.size(); ++p)
                step[p] = h[p] * now[p] / delta[p];
            params.LimitStep(x, step);
            AddStep(x, step);
            // The last step has already been added. Running out of iterations is not reported, so
            // the caller cannot tell this from convergence; the same holds when the host stops the
            // iteration.
            if (i >= params.maxIterations) return;
            // The limited step is kept, not the proposed one, because the next difference quotient
            // must use the distance x really moved.
            h = step;
            prev = now;
        }
    } catch (const AnyError& e) {
        RethrowAsNoConvergence(e);
    }
}

// Fits one unknown to two outputs by driving the difference of the two residuals to zero. Both
// residuals need not vanish together, for instance when the two measured series contradict each
// other slightly, so the loop also ends once neither changes by more than half the tolerance.
void SecantSolveDifference(const IterParams& params, Values& x, const Residual2& residual,
                           OpticsHost& host) {
    StatusGuard status(host);
    try {
        Values h(x.size(), params.initialStep);
        Values now1, now2, prev1, prev2;
        residual(Minus(x, h), prev1, prev2);
        for (int32_t i = 0;; ++i) {
            if (!host.ContinueIteration()) return;
            residual(x, now1, now2);
            const bool finite1 = AllFinite(now1);
            const bool finite2 = AllFinite(now2);
            if (finite1 && finite2 && MaxAbs(now1) <= params.tolerance &&
                MaxAbs(now2) <= params.tolerance)
                return;
            if (i >= params.minIterations && !AnyFinite(now1) && AnyFinite(now2)) return;
            if (!finite1) HalveBackWhereNotFinite(now1, prev1);
            if (!finite2) HalveBackWhereNotFinite(now2, prev2);
            if (i >= params.minIterations && MaxAbs(Minus(prev1, now1)) <= params.tolerance / 2 &&
                MaxAbs(Minus(prev2, now2)) <= params.tolerance / 2)
                return;
            Values step(x.size());
            for (size_t p = 0; p < x.size(); ++p) {
                const double dNow = now1[p] - now2[p];
                const double dPrev = prev1[p] - prev2[p];
                // The same secant formula applied to the difference. With h = 0.01, prev1 = 0.05,
                // now1 = 0.03 and prev2 = now2 = 0.01, dNow is 0.02, dPrev is 0.04 and the step is
                // 0.01.
                step[p] = h[p] * dNow / (dPrev - dNow);
            }
            params.LimitStep(x, step);
            AddStep(x, step);
            if (i >= params.maxIterations) return;
            h = step;
            prev1 = now1;
            prev2 = now2;
        }
    } catch (const AnyError& e) {
        RethrowAsNoConvergence(e);
    }
}

// Newton iteration for two unknowns and two residuals per point. Each pass costs three model runs:
// one at the base point and one with each unknown displaced. The iteration counts come from
// params1, while each unknown has its own step limits and bounds.
void NewtonSolve2(const IterParams& params1, const IterParams& params2, Values& x1, Values& x2,
                  const ResidualXY& residual, OpticsHost& host) {
    StatusGuard status(host);
    try {
        const size_t points = x1.size();
        Values h1(points, params1.initialStep), h2(points, params2.initialStep);
        Values b1, b2, c11, c12, c21, c22;
        for (int32_t i = 0;; ++i) {
            if (!host.ContinueIteration()) return;
            // The first pass takes its differences upwards from the point below the start values.
            // Later passes use the current point as base and displace it by the last limited step,
            // so the difference width shrinks as the iteration settles.
            if (i == 0) {
                const Values lower1 = Minus(x1, h1), lower2 = Minus(x2, h2);
                residual(lower1, lower2, b1, b2);
                residual(x1, lower2, c11, c21);
                residual(lower1, x2, c12, c22);
            } else {
                residual(x1, x2, b1, b2);
                if (MaxAbs(b1) <= params1.tolerance && MaxAbs(b2) <= params2.tolerance) return;
                Values up1 = x1, up2 = x2;
                AddStep(up1, h1);
                AddStep(up2, h2);
                residual(up1, x2, c11, c21);
                residual(x1, up2, c12, c22);
            }
            if (i >= params1.minIterations && MaxAbs(b1) <= params1.tolerance / 2 &&
                MaxAbs(b2) <= params1.tolerance / 2)
                return;
            Values step1(points), step2(points);
            for (size_t p = 0; p < points; ++p) {
                const double j11 = (c11[p] - b1[p]) / h1[p];
                const double j21 = (c21[p] - b2[p]) / h1[p];
                const double j12 = (c12[p] - b1[p]) / h2[p];
                const double j22 = (c22[p] - b2[p]) / h2[p];
                // Cramer's rule for J * step = -b, with the minus sign absorbed into det, which is
                // the negative determinant. For j11 = 2, j22 = 1, j12 = j21 = 0 and b = (4, 3),
                // det is -2 and the steps are -2 and -3. A det of 0 gives infinite or NaN steps,
                // which LimitStep has to bound.
                const double det = j12 * j21 - j11 * j22;
                step1[p] = (b1[p] * j22 - b2[p] * j12) / det;
                step2[p] = (b2[p] * j11 - b1[p] * j21) / det;
            }
            params1.LimitStep(x1, step1);
            params2.LimitStep(x2, step2);
            AddStep(x1, step1);
            AddStep(x2, step2);
            h1 = step1;
            h2 = step2;
            if (i >= params1.maxIterations) return;
        }
    } catch (const AnyError& e) {
        RethrowAsNoConvergence(e);
    }
}

// --- Conversions of the results.

namespace {

// The pair kind of the measurement: 1 eps1/eps2, 2 Psi/Delta, 3 n/k, else 0.
int32_t PairKind(const OpticsEvaluation& eval) {
    switch (eval.dataType) {
    case 9:
    case 10:
        return 1;
    case 13:
    case 14:
        return 2;
    case 11:
    case 12:
        return 3;
    default:
        return 0;
    }
}

// The layer's n from its model (into eval.index) and its alpha.
Values ModelLayerConstants(OpticsEvaluation& eval, Values* n) {
    Arry alpha;
    ComputeLayerAlpha(eval, ModelLayerIndex(eval), alpha, 1);
    const size_t points = PointCount(eval);
    if (n) *n = ReadSpread(eval.index, points);
    return ReadSpread(alpha, points);
}

} // namespace

// `form` is 1 for eps1/eps2 or 3 for n/k. Psi/Delta goes through the pseudo-dielectric function
// first and then, for n/k, through the square root. Data that is already in the requested form is
// copied unchanged.
int32_t ConvertPairData(OpticsEvaluation& eval, int32_t form, Arry& first, Arry& second) {
    const int32_t kind = PairKind(eval);
    const size_t points = PointCount(eval);
    Values y = ReadArray(eval.data.Y, points);
    Values z = ReadArray(eval.data.Z, points);
    if (kind == form) {
        WriteArray(first, y);
        WriteArray(second, z);
        return form;
    }
    const double phi = IncidenceAngleForPairs(eval);
    for (size_t i = 0; i < points; ++i) {
        cd c(y[i], z[i]);
        if (kind == 2) {
            c = PseudoEpsilon(y[i], z[i], phi, eval.ambient[0]);
            if (form == 3) c = std::sqrt(c);
        } else if (kind == 3 && form == 1) {
            // eps = (n + ik)^2: n = 3 and k = 4 give -7 and 24, and the principal root in the
            // branch below leads back to 3 and 4.
            c = c * c;
        } else if (kind == 1 && form == 3) {
            c = std::sqrt(c);
        }
        y[i] = c.real();
        z[i] = c.imag();
    }
    WriteArray(first, y);
    WriteArray(second, z);
    return form;
}

// On entry `result` holds n for kQtyEps1 and kQtyMeasuredIndex and alpha otherwise; `second`, if
// given, holds alpha. The arrays are overwritten in place, so converting twice would give wrong
// values. An unknown quantity returns -1 and leaves them alone.
int32_t PostConvert(OpticsEvaluation& eval, int32_t quantity, Arry& result, Arry* second) {
    const Values nu = Wavenumbers(eval);
    const size_t points = nu.size();
    switch (quantity) {
    case kQtyAlpha:
    case kQtyLogAlpha:
    case kQtyMeasuredIndex:
        return quantity;
    case kQtyK:
        AlphaToK(eval, result);
        return quantity;
    case kQtyEps1: {
        Values n = ReadSpread(result, points);
        Values k;
        // With both arrays, k = alpha / (4 pi nu) comes from the solved alpha, otherwise from the
        // layer model. For n = 2 and k = 0.1, eps1 is 3.99 and eps2 is 0.4. eps2 has to be formed
        // before n is overwritten with eps1.
        if (second) {
            k = ReadSpread(*second, points);
            for (size_t i = 0; i < points; ++i)
                k[i] /= kFourPi * nu[i];
            Values e2(points);
            for (size_t i = 0; i < points; ++i)
                e2[i] = 2.0 * n[i] * k[i];
            // The mask decides for each array: without bit 2 the second one receives k instead of
            // eps2, and without bit 1 the first one keeps n.
            WriteArray(*second, (eval.modelMask & 2) ? e2 : k);
            if (!(eval.modelMask & 1)) return quantity;
        } else {
            const Values alpha = ModelLayerConstants(eval, nullptr);
            k.resize(points);
            for (size_t i = 0; i < points; ++i)
                k[i] = alpha[i] / (kFourPi * nu[i]);
        }
        for (size_t i = 0; i < points; ++i)
            n[i] = n[i] * n[i] - k[i] * k[i];
        WriteArray(result, n);
        return quantity;
    }
    case kQtyEps2: {
        Values n;
        ModelLayerConstants(eval, &n);
        Values a = ReadSpread(result, points);
        for (size_t i = 0; i < points; ++i)
            a[i] = 2.0 * n[i] * a[i] / (kFourPi * nu[i]);
        WriteArray(result, a);
        return quantity;
    }
    case kQtyAlphaE:
    case kQtySqrtAlphaE:
    case kQtyInvAlphaNE:
    case kQtyAlphaE2: {
        Values n;
        if (quantity == kQtyInvAlphaNE) ModelLayerConstants(eval, &n);
        Values a = ReadSpread(result, points);
        for (size_t i = 0; i < points; ++i) {
            // alpha times the photon energy. If this is 4 and n is 2, the four forms give 16 for
            // the square, 2 for the root, 0.125 for the inverse with n, and 4 unchanged. n is
            // filled only for the inverse form and is read only there.
            const double ae = a[i] * nu[i] * kEnergyPerWavenumber;
            a[i] = quantity == kQtyAlphaE2      ? ae * ae
                   : quantity == kQtySqrtAlphaE ? std::sqrt(ae)
                   : quantity == kQtyInvAlphaNE ? 1.0 / (ae * n[i])
                                                : ae;
        }
        WriteArray(result, a);
        return quantity;
    }
    default:
        return -1;
    }
}

// --- The inversions.

namespace {

// One inversion: what is unknown, which forward model gives which output, and
// the targets it runs against (kept in the evaluation while it runs).
class Inversion {
public:
    Inversion(OpticsEvaluation& eval, OpticsHost& host) : eval(eval), host(host) {
        layer = ModelLayerIndex(eval);
        points = PointCount(eval);
    }
    // Also runs when a solver throws. Without it the trial constants would stay in the
    // evaluation's override and the targets would outlive the inversion.
    ~Inversion() {
        eval.target[0].Reset();
        eval.target[1].Reset();
        eval.fitOverride = LayerFitOverride{};
    }
    Inversion(const Inversion&) = delete;
    Inversion& operator=(const Inversion&) = delete;

    // Targets 1 and 2 as transmission and reflection from the two series; a
    // missing one of T, R and A is one minus the sum of the others.
    void TargetsFromBothSeries() {
        const Values s1 = ReadArray(eval.data.Y, points);
        const Values s2 = ReadArray(eval.data.Z, points);
        const int32_t c1 = OpticsDataTypeAt(eval.dataType).category;
        const int32_t c2 = OpticsDataTypeAt(eval.data.dataType2).category;
        Values t(points), r(points);
        for (size_t i = 0; i < points; ++i) {
            // Example: with T = 0.6 and A = 0.1 measured, the rest 0.3 becomes the reflection
            // target.
            const double rest = 1.0 - s1[i] - s2[i];
            t[i] = c1 == 0 ? s1[i] : c2 == 0 ? s2[i] : rest;
            r[i] = c1 == 1 ? s1[i] : c2 == 1 ? s2[i] : rest;
        }
        WriteArray(eval.target[0], t);
        WriteArray(eval.target[1], r);
    }

    // One-output residual of the trial (n or alpha by the unknowns mask).
    void Residual(const Values& trial, Values& r) {
        Arry out;
        // The trial is passed twice because only one constant is unknown and the mask picks where
        // it goes. Forward must run first: it fills the results that CombineResult reads and sets
        // singleAbsorptance.
        Forward(trial, trial, false);
        if (singleAbsorptance) {
            out.Swap(singleOut);
        } else {
            CombineResult(eval, out, selector);
        }
        Values m = ReadSpread(out, points);
        // The second member of a pair (k, eps2 or Delta) is compared with target 2, where
        // ConvertPairData puts the imaginary part.
        const bool second = selector == kQtyK || selector == kQtyEps2 || selector == kQtyDelta;
        const Values t = ReadArray(eval.target[second ? 1 : 0], points);
        r.resize(points);
        for (size_t i = 0; i < points; ++i)
            r[i] = (selector == kQtyDelta ? std::cos(m[i]) : m[i]) - t[i];
    }

    // Two-output residual; x1 is n and x2 alpha when both are unknown.
    void Residual2(const Values& x1, const Values& x2, Values& r1, Values& r2) {
        Forward(x1, x2, true);
        Arry a, b;
        CombineResultPair(eval, a, b, selector);
        const Values t1 = ReadArray(eval.target[0], points);
        const Values t2 = ReadArray(eval.target[1], points);
        r1 = ReadSpread(a, points);
        r2 = ReadSpread(b, points);
        for (size_t i = 0; i < points; ++i) {
            r1[i] -= t1[i];
            r2[i] -= t2[i];
        }
    }

    OpticsEvaluation& eval;
    OpticsHost& host;
    int32_t layer = 0;
    size_t points = 0;
    int32_t series = 0;
    int32_t mode = 0;
    int32_t selector = 0;
    int32_t unknowns = 0;

private:
    // The forward model with the trial constants; `pair`: both outputs of the
    // selector are compared.
    void Forward(const Values& first, const Values& second, bool pair) {
        LayerFitOverride& fit = eval.fitOverride;
        fit.layer = layer;
        fit.given = unknowns;
        if (unknowns & kUnknownIndex) WriteArray(fit.n, first);
        // Alpha arrives in `first` when it is the sole unknown and in `second` when n is varied as
        // well.
        if (unknowns & kUnknownAlpha)
            WriteArray(fit.alpha, unknowns == kUnknownAlpha ? first : second);
        singleAbsorptance = mode == kForwardSingleLayer && selector == kQtyAbs;
        if (mode == kForwardSingleLayer) {
            // The closed single-layer forms with the trial constants.
            Values n;
            // Supplies the constant that is not being varied; the varied one is replaced by the
            // trial in the next two lines.
            Values alpha = ModelLayerConstants(eval, &n);
            if (unknowns & kUnknownIndex) n = first;
            if (unknowns & kUnknownAlpha) alpha = unknowns == kUnknownAlpha ? first : second;
            const Arry a = ToArry(alpha);
            if (singleAbsorptance) {
                SetIndexArray(eval, ToArry(n));
                PrepareSingleLayer(eval, series, &a);
                SingleLayerAbsorptance(eval, a, singleOut);
                return;
            }
            // A pair needs both outputs. Otherwise just the one named by the selector is computed,
            // which saves work in every pass of the iteration.
            SingleLayerTR(ToArry(n), a, pair || selector != kQtyRfl, pair || selector == kQtyRfl);
            return;
        }
        ComputeFilm(eval, series, mode, FitLayerIndexProvider(eval));
    }

    // The single-layer transmission and reflection into the first entries of the
    // result pairs, where CombineResult and CombineResultPair read them.
    void SingleLayerTR(const Arry& n, const Arry& alpha, bool transmission, bool reflection) {
        // Clears what an earlier run may have left, so that the combining functions do not mix old
        // terms with the new ones.
        for (Arry* r : {&eval.result1[0], &eval.result1[1], &eval.result2[0], &eval.result2[1]})
            r->Reset();
        if (transmission) {
            SingleLayerFitTerms(eval, n, alpha, series, eval.result1[0],
                                reflection ? &eval.result2[0] : nullptr);
            return;
        }
        // Reflection alone takes a separate route, for which the trial index and the series are
        // put into the evaluation before the reflectance is computed.
        SetIndexArray(eval, n);
        SelectSeries(eval, series);
        AveragedFilmReflectance(eval, alpha, eval.result2[0]);
    }

    // Set anew by each Forward call; tells Residual to take singleOut instead of combining the
    // result pairs.
    bool singleAbsorptance = false;
    Arry singleOut;
};

} // namespace

int32_t InvertSeries(OpticsEvaluation& eval, OpticsHost& host, int32_t quantity, Arry& result,
                     int32_t series) {
    // A negative `series` means that both series together determine one unknown; 0 and 1 mean Y
    // and Z alone.
    Inversion inv(eval, host);
    inv.series = series < 0 ? 0 : series;
    const bool indexUnknown = quantity == kQtyEps1 || quantity == kQtyMeasuredIndex;
    inv.unknowns = indexUnknown ? kUnknownIndex : kUnknownAlpha;
    int32_t category = -1;
    if (series < 0) {
        inv.TargetsFromBothSeries();
        inv.mode = kFilmBoth;
        inv.selector = kQtyTrn;
    } else {
        const Arry& data = series == 0 ? eval.data.Y : eval.data.Z;
        category = OpticsDataTypeAt(series == 0 ? eval.dataType : eval.data.dataType2).category;
        switch (category) {
        case 0:
            inv.mode = kFilmTransmission;
            inv.selector = kQtyTrn;
            break;
        case 1:
            inv.mode = kFilmReflection;
            inv.selector = kQtyRfl;
            break;
        case 3:
            inv.mode = kFilmBoth;
            inv.selector = kQtyAbs;
            break;
        default:
            // Other data types cannot be inverted; the return comes before `result` is touched.
            return -1;
        }
        WriteArray(eval.target[0], ReadArray(data, inv.points));
    }
    Values start;
    bool fromDirect = false;
    if (eval.layers.IsSingleLayer()) {
        inv.mode = kForwardSingleLayer;
        // A single layer with alpha unknown and one series has direct formulas. If they solve it
        // exactly, no iteration is needed. Otherwise the transmission and absorptance values serve
        // as the start, while reflection falls back on the model.
        if (!indexUnknown && category >= 0) {
            bool exact = false;
            switch (category) {
            case 0:
                exact = AlphaFromTransmission(eval, result, inv.series);
                fromDirect = true;
                break;
            case 1:
                // Unless the direct value already reproduces the series, the
                // iteration starts from the model's alpha.
                exact = AlphaFromReflection(eval, result, inv.series, kIterAlpha.tolerance);
                break;
            default:
                exact = TryDirectAbsorptanceInversion(eval, result, inv.series);
                fromDirect = true;
                break;
            }
            if (exact) return PostConvert(eval, quantity, result, nullptr);
            if (fromDirect) {
                // A point the direct formula cannot solve (a value above what a
                // clear film transmits) would stay undefined in the iteration; it
                // starts from the model instead.
                start = ReadArray(result, inv.points);
                const Values model = ModelLayerConstants(eval, nullptr);
                for (size_t i = 0; i < start.size(); ++i)
                    if (!std::isfinite(start[i])) start[i] = model[i];
            }
        } else if (indexUnknown && category == 1) {
            PrepareReflectionInversion(eval, inv.series);
        }
    }
    if (!fromDirect) {
        Values n;
        const Values alpha = ModelLayerConstants(eval, &n);
        start = indexUnknown ? n : alpha;
    }
    const IterParams& params = indexUnknown ? kIterIndex : kIterAlpha;
    if (series >= 0) {
        SecantSolve(
            params, start, [&](const Values& x, Values& r) { inv.Residual(x, r); }, host);
    } else {
        SecantSolveDifference(
            params, start,
            [&](const Values& x, Values& r1, Values& r2) { inv.Residual2(x, x, r1, r2); }, host);
    }
    // Holds the last iterate, including when the host stopped the solver or the iterations ran
    // out.
    WriteArray(result, start);
    return PostConvert(eval, quantity, result, nullptr);
}

// Finds n and alpha together from transmission and reflection, starting from the layer model for
// both. It presupposes two series, since the targets are built from Y and Z.
int32_t InvertTR(OpticsEvaluation& eval, OpticsHost& host, int32_t quantity, Arry& result,
                 Arry* second) {
    Inversion inv(eval, host);
    inv.TargetsFromBothSeries();
    inv.mode = eval.layers.IsSingleLayer() ? kForwardSingleLayer : kFilmBoth;
    inv.selector = kQtyTrn;
    inv.unknowns = kUnknownIndex | kUnknownAlpha;
    Values n;
    Values alpha = ModelLayerConstants(eval, &n);
    NewtonSolve2(
        kIterIndex, kIterAlpha, n, alpha,
        [&](const Values& x1, const Values& x2, Values& r1, Values& r2) {
            inv.Residual2(x1, x2, r1, r2);
        },
        host);
    // With `second` the caller gets n and alpha side by side, the arrangement PostConvert expects;
    // otherwise just the constant that the quantity is based on.
    const bool indexWanted = second || quantity == kQtyEps1 || quantity == kQtyMeasuredIndex;
    WriteArray(result, indexWanted ? n : alpha);
    if (second) WriteArray(*second, alpha);
    return PostConvert(eval, quantity, result, second);
}

// Inverts ellipsometric or n/k data. The measured pair is first brought to the form of the wanted
// quantity, eps for eps1 and eps2 and otherwise n/k, so that model and targets are compared in the
// same form. With `second` both constants are solved for; without it one is varied and the other
// stays at the model's value.
int32_t InvertPair(OpticsEvaluation& eval, OpticsHost& host, int32_t quantity, Arry& result,
                   Arry* second) {
    Inversion inv(eval, host);
    const int32_t form = quantity == kQtyEps1 || quantity == kQtyEps2 ? 1 : 3;
    const bool indexUnknown = quantity == kQtyEps1 || quantity == kQtyMeasuredIndex;
    ConvertPairData(eval, form, eval.target[0], eval.target[1]);
    inv.mode = kFilmPseudoIndex;
    inv.series = 0;
    Values n;
    Values alpha = ModelLayerConstants(eval, &n);
    if (second) {
        inv.unknowns = kUnknownIndex | kUnknownAlpha;
        inv.selector = form == 1 ? kQtyEps1 : kQtyMeasuredIndex;
        NewtonSolve2(
            kIterIndex, kIterAlpha, n, alpha,
            [&](const Values& x1, const Values& x2, Values& r1, Values& r2) {
                inv.Residual2(x1, x2, r1, r2);
            },
            host);
        WriteArray(result, n);
        WriteArray(*second, alpha);
        return PostConvert(eval, quantity, result, second);
    }
    inv.unknowns = indexUnknown ? kUnknownIndex : kUnknownAlpha;
    Values& x = indexUnknown ? n : alpha;
    const IterParams& params = indexUnknown ? kIterIndex : kIterAlpha;
    const bool secondTarget = eval.target[1].NumDims() == 1 && eval.target[1].Length() > 0;
    // Both measured members guide the single unknown through the difference of their residuals, so
    // the selector names the pair and not just the wanted member.
    if (secondTarget) {
        inv.selector = form == 1 ? kQtyEps1 : kQtyMeasuredIndex;
        SecantSolveDifference(
            params, x,
            [&](const Values& t, Values& r1, Values& r2) { inv.Residual2(t, t, r1, r2); }, host);
    } else {
        inv.selector = form == 1 ? (quantity == kQtyEps2 ? kQtyEps2 : kQtyEps1)
                                 : (indexUnknown ? kQtyMeasuredIndex : kQtyK);
        SecantSolve(
            params, x, [&](const Values& t, Values& r) { inv.Residual(t, r); }, host);
    }
    WriteArray(result, x);
    return PostConvert(eval, quantity, result, nullptr);
}
