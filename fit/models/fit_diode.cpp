// The diode characteristic of the fit catalogue: the current of a module of
// diodes in series with series and parallel resistance and a photo current,
// found by Newton's method where the series resistance makes it implicit.
#include "fit/models/fit_models_p.h"

#include "cmdlang/builtins/numeric_routines.h"

#include <algorithm>
#include <cmath>

namespace {

// Parameter positions of the model order.
enum : int32_t {
    kIo = 0,
    kIdeality = 1,
    kRs = 2,
    kRp = 3,
    kIph = 4,
    kTemp = 5,
    kCells = 6,
    kIterations = 7,
    kTolerance = 8,
    kDiodeParams = 9,
};

// The ratio of the elementary charge to Boltzmann's constant, in K/V.
constexpr double kChargeOverBoltzmann = 11604.5;

const double kDefaults[kDiodeParams] = {1e-06, 1.3, 1, 1000000, 0, 25, 1, 100, 1e-08};

double LimitedExp(double a) {
    return a >= kFitExpLimitArg ? kFitExpLimitValue : std::exp(a);
}

// The values of one evaluation; parameters missing from a short list take their
// defaults, so a damaged list never reads beyond its end.
struct DiodePoint {
    double io, ideality, rs, rp, iph, t, u;
    int32_t iterations;
    double tolerance;

    DiodePoint(double voltage, const double* p, int32_t n) {
        double v[kDiodeParams];
        for (int32_t i = 0; i < kDiodeParams; ++i)
            v[i] = i < n ? p[i] : kDefaults[i];
        io = v[kIo];
        ideality = v[kIdeality];
        rs = v[kRs];
        rp = v[kRp];
        iph = v[kIph];
        t = kChargeOverBoltzmann / ((v[kTemp] + kKelvinOffset) * ideality);
        const double cells = std::max(1.0, std::trunc(v[kCells]));
        u = voltage / (std::isfinite(cells) ? cells : 1.0);
        const double it = std::trunc(v[kIterations]);
        iterations = it > 0 ? int32_t(std::min(it, 1e6)) : 0;
        tolerance = v[kTolerance];
    }

    double Explicit() const { return io * (LimitedExp(u * t) - 1.0) + u / rp - iph; }

    double G(double i) const {
        return i * (1.0 + rs / rp) - io * LimitedExp((u - rs * i) * t) - (u / rp - io - iph);
    }
    double GPrime(double i) const {
        return rs * t * io * LimitedExp((u - rs * i) * t) + (1.0 + rs / rp);
    }

    double Current() const {
        if (rs == 0.0) return Explicit();
        double i;
        if (u > 0) {
            i = (u * t - std::log(u / (io * rs))) / (rs * t);
            if (i < -iph) i = tolerance - iph;
        } else {
            i = Explicit();
        }
        // Newton's method: at most `iterations` steps, ending once |g| is within
        // the tolerance.
        return NewtonSolve(i, const_cast<DiodePoint*>(this), &GOf, &GPrimeOf, tolerance,
                           iterations);
    }
    static double GOf(double i, void* point) { return static_cast<DiodePoint*>(point)->G(i); }
    static double GPrimeOf(double i, void* point) {
        return static_cast<DiodePoint*>(point)->GPrime(i);
    }
};

} // namespace

double DiodeCurrent(double u, const double* p, int32_t n) {
    return DiodePoint(u, p, n).Current();
}

void DiodeModel(double x, double* p, double* residual, double* dyda, int32_t n, void*) {
    const DiodePoint d(x, p, n);
    const double i = d.Current();
    const double e = LimitedExp((d.u - d.rs * i) * d.t);
    const double den = 1.0 + d.rs * (d.t * d.io * e + 1.0 / d.rp);
    *residual -= i;
    for (int32_t k = 0; k < n; ++k)
        dyda[k] = 0.0;
    if (n < kIph + 1) return;
    dyda[kIo] = (e - 1.0) / den;
    dyda[kIdeality] =
        -(d.u - d.rs * i) / (d.ideality * ((1.0 + d.rs / d.rp) / (d.t * d.io * e) + d.rs));
    dyda[kRs] = -i / (1.0 / (d.t * d.io * e + 1.0 / d.rp) + d.rs);
    dyda[kRp] = -(d.u - d.rs * i) / (d.rp * d.rp * den);
    dyda[kIph] = -1.0 / den;
}

void DiodeEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    EvalOverArray(x, result, [&](double u) { return DiodeCurrent(u, p, n); });
}

void DiodeStepHook(double* p, int16_t* flags, int32_t n, void*) {
    static const double kLower[kDiodeParams] = {1e-20,   1.0, 0.0, 0.1,  0.0,
                                                -273.15, 1.0, 3.0, 1e-33};
    for (int32_t i = 0; i < std::min(n, int32_t(kDiodeParams)); ++i) {
        if (flags && !flags[i]) continue;
        if (p[i] < kLower[i]) p[i] = kLower[i];
    }
}
