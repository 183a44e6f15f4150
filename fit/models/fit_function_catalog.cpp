// The built-in fit models: their model functions with derivatives, array
// evaluations, step hooks, size functions and the constant descriptor table.
#include "fit/models/fit_function_desc.h"

#include "fit/models/fit_models_p.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The derivative loops fill complete parameter groups only, so zeroing all n entries first leaves
// 0, not stale numbers, for parameters of an incomplete last group.
void ClearDerivatives(double* dyda, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        dyda[i] = 0.0;
}

// --- Polynomial (key 1) ------------------------------------------------------------

double PolyValue(double x, const double* p, int32_t n) {
    // Horner's scheme, starting at the highest coefficient. With p = {1, 0.1, 0.01, 0.001} and x =
    // 2, y runs 0.001, 0.012, 0.124, 1.248. An empty list (n = 0) skips the loop and gives 0.
    double y = 0.0;
    for (int32_t k = n - 1; k >= 0; --k)
        y = y * x + p[k];
    return y;
}

void PolyEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    EvalOverArray(x, result, [&](double v) { return PolyValue(v, p, n); });
}

// Here size is the order, so one coefficient more is filled and returned as the count. Both arrays
// must have room for size + 1 entries: the table's upper limit of 29 gives 30, as many as
// kPolyNames has names.
int32_t PolySize(int32_t size, double* values, int16_t* flags) {
    const int32_t n = size + 1;
    for (int32_t k = 0; k < n; ++k) {
        // Falling start values 1, 0.1, 0.01 and so on; for order 3 they equal kPolyDefaults.
        values[k] = std::pow(10.0, -k);
        flags[k] = 1;
    }
    return n;
}

// --- Peaks: Gauss (keys 3, 4) and Lorentz (keys 5, 6) ----------------------------------

double GaussSum(double x, const double* p, int32_t n, int32_t first) {
    double y = 0.0;
    // A group is amplitude, position, width. The test g + 3 <= n passes over a last group that is
    // not complete, so a parameter list of odd length is not read beyond its end.
    for (int32_t g = first; g + 3 <= n; g += 3) {
        // The width is a divisor and must not be 0; GaussStep and GaussBaseStep hold free widths
        // at 0.0015 or more.
        const double c = (x - p[g + 1]) / p[g + 2];
        y += p[g] * std::exp(-c * c);
    }
    return y;
}

// Adds the peaks to y instead of setting it, so that a caller can start from 0 or from a baseline.
// Value and derivatives share one exponential per peak, and GaussSum must keep the same formula,
// since it supplies the curve for these parameters.
void GaussDerivs(double x, const double* p, double* dyda, int32_t n, int32_t first, double& y) {
    for (int32_t g = first; g + 3 <= n; g += 3) {
        const double a = p[g], b = p[g + 2];
        const double c = (x - p[g + 1]) / b;
        const double e = std::exp(-c * c);
        y += a * e;
        dyda[g] = e;
        // By the chain rule, the derivative by the position is 2·a·c·e/b, and the one by the width
        // is the same times c. For a = 1, x0 = 0, b = 2 and x = 1: c = 0.5, e = 0.7788, so the two
        // are 0.3894 and 0.1947.
        dyda[g + 1] = 2.0 * a * c * e / b;
        dyda[g + 2] = dyda[g + 1] * c;
    }
}

// Same group layout and same handling of an incomplete group as GaussSum. At a distance of one
// width from the position c is 1 and the peak has half its amplitude, which is why the width is
// labelled ½FWHM.
double LorentzSum(double x, const double* p, int32_t n, int32_t first) {
    double y = 0.0;
    for (int32_t g = first; g + 3 <= n; g += 3) {
        const double c = (x - p[g + 1]) / p[g + 2];
        y += p[g] / (1.0 + c * c);
    }
    return y;
}

void LorentzDerivs(double x, const double* p, double* dyda, int32_t n, int32_t first, double& y) {
    for (int32_t g = first; g + 3 <= n; g += 3) {
        const double a = p[g], b = p[g + 2];
        const double c = (x - p[g + 1]) / b;
        const double q = 1.0 + c * c;
        y += a / q;
        dyda[g] = 1.0 / q;
        // With q = 1 + c², the outer derivative brings in 1/q². For a = 1, x0 = 0, b = 2 and x =
        // 2: c = 1, q = 2, so the value is 0.5 and the derivatives by position and width are both
        // 2/(2·4) = 0.25.
        dyda[g + 1] = 2.0 * a * c / (b * q * q);
        dyda[g + 2] = dyda[g + 1] * c;
    }
}

double Baseline(double x, const double* p, int32_t n) {
    // A list too short for the three baseline parameters counts as having no baseline.
    // BaselineDerivs makes the same test, so value and derivatives agree.
    if (n < 3) return 0.0;
    return p[0] + p[1] * x + p[2] * x * x;
}

void BaselineDerivs(double x, double* dyda, int32_t n) {
    if (n < 3) return;
    // The baseline is linear in its parameters, so these derivatives depend on x alone and the
    // parameter values are not needed.
    dyda[0] = 1.0;
    dyda[1] = x;
    dyda[2] = x * x;
}

// The model value is subtracted from what *residual already holds, so the caller must put its own
// value there before the call. The parameters are read and left unchanged; dyda must have room for
// n entries.
void GaussModel(double x, double* p, double* residual, double* dyda, int32_t n, void*) {
    ClearDerivatives(dyda, n);
    double y = 0.0;
    GaussDerivs(x, p, dyda, n, 0, y);
    *residual -= y;
}

void GaussBaseModel(double x, double* p, double* residual, double* dyda, int32_t n, void*) {
    ClearDerivatives(dyda, n);
    // y starts as the baseline and GaussDerivs adds the peaks from index 3 on. Clearing has to
    // come first, because it would wipe out the derivatives written by the two calls below.
    double y = Baseline(x, p, n);
    BaselineDerivs(x, dyda, n);
    GaussDerivs(x, p, dyda, n, 3, y);
    *residual -= y;
}

void LorentzModel(double x, double* p, double* residual, double* dyda, int32_t n, void*) {
    ClearDerivatives(dyda, n);
    double y = 0.0;
    LorentzDerivs(x, p, dyda, n, 0, y);
    *residual -= y;
}

void LorentzBaseModel(double x, double* p, double* residual, double* dyda, int32_t n, void*) {
    ClearDerivatives(dyda, n);
    // Same order as in GaussBaseModel: clear, baseline, then the peaks added on top from index 3.
    double y = Baseline(x, p, n);
    BaselineDerivs(x, dyda, n);
    LorentzDerivs(x, p, dyda, n, 3, y);
    *residual -= y;
}

void GaussEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    EvalOverArray(x, result, [&](double v) { return GaussSum(v, p, n, 0); });
}
void GaussBaseEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    // The first argument after n is where the peaks begin: 3 here, behind the baseline parameters,
    // and 0 in the evaluations without a baseline. It must match the index the model function
    // passes.
    EvalOverArray(x, result, [&](double v) { return Baseline(v, p, n) + GaussSum(v, p, n, 3); });
}
void LorentzEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    EvalOverArray(x, result, [&](double v) { return LorentzSum(v, p, n, 0); });
}
void LorentzBaseEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    EvalOverArray(x, result, [&](double v) { return Baseline(v, p, n) + LorentzSum(v, p, n, 3); });
}

// Raises every free width (from index `first`, every third) below `limit` to it.
void ClampWidths(double* p, const int16_t* flags, int32_t n, int32_t first, double limit) {
    // Without a flag array all widths count as free. A width with flag 0 keeps its value even
    // below the limit. Negative widths are raised as well: with the limit 0.0015, -2 becomes
    // 0.0015.
    for (int32_t i = first; i < n; i += 3) {
        if (flags && !flags[i]) continue;
        if (p[i] < limit) p[i] = limit;
    }
}

void GaussStep(double* p, int16_t* flags, int32_t n, void*) {
    // Index 2 is the width of the first group (amplitude, position, width).
    ClampWidths(p, flags, n, 2, 0.0015);
}
void GaussBaseStep(double* p, int16_t* flags, int32_t n, void*) {
    // Three baseline parameters come first, so the first width stands at 3 + 2 = 5.
    ClampWidths(p, flags, n, 5, 0.0015);
}
void LorentzStep(double* p, int16_t* flags, int32_t n, void*) {
    // The Lorentz limit is tiny: it keeps the divisor positive without setting a practical least
    // width, and c·c stays finite for ordinary x values.
    ClampWidths(p, flags, n, 2, 1e-33);
}
void LorentzBaseStep(double* p, int16_t* flags, int32_t n, void*) {
    ClampWidths(p, flags, n, 5, 1e-33);
}

// Fills the start values for a baseline and `size` peaks and returns their number. For size = 2
// the values are 0, 0, 0, then 1, 0, 0.5, then 1, 1, 0.5, and the result is 9. Both arrays need
// 3·size + 3 entries, 30 at the table's limit of 9 peaks.
int32_t PeaksSize(int32_t size, double* values, int16_t* flags) {
    for (int32_t i = 0; i < 3; ++i) {
        values[i] = 0.0;
        // The baseline starts at zero and not free, so a fit begins with the peaks alone until
        // these flags are changed.
        flags[i] = 0;
    }
    for (int32_t k = 1; k <= size; ++k) {
        const int32_t g = 3 * k;
        values[g] = 1.0;
        // Successive peaks start at 0, 1, 2 and so on, so that no two begin with identical
        // parameters; identical peaks would have identical derivatives and could not be told
        // apart.
        values[g + 1] = k - 1;
        values[g + 2] = 0.5;
        flags[g] = flags[g + 1] = flags[g + 2] = 1;
    }
    return 3 * size + 3;
}

// --- y0 plus groups (a, x0, b) of one shape function (keys 2, 7, 9, 10, 11) ---------

// The shape's value and its derivative by c.
struct ShapeSine {
    // F and D must belong together: ShapeModel builds its derivatives from D, while the curve and
    // the residual come from F. A new shape needs just these two functions.
    static double F(double c) { return std::sin(c); }
    static double D(double c) { return std::cos(c); }
};
struct ShapeArcSine {
    static double F(double c) { return std::asin(c); }
    // Holds for |c| < 1. At c = ±1 the slope is infinite, and beyond that both functions give NaN,
    // so x0 and b have to cover the x range of the data.
    static double D(double c) { return 1.0 / std::sqrt(1.0 - c * c); }
};
struct ShapeTangent {
    static double F(double c) { return std::tan(c); }
    static double D(double c) {
        const double k = std::cos(c);
        // The derivative of the tangent is 1/cos², which grows without bound towards the poles at
        // odd multiples of π/2.
        return 1.0 / (k * k);
    }
};
struct ShapeArcTangent {
    static double F(double c) { return std::atan(c); }
    static double D(double c) { return 1.0 / (1.0 + c * c); }
};
// Boltzmann: f = 1 / (1 + e^c), whose derivative by c is -e^c / (1 + e^c)². That
// is even in c, so it is taken as -e^-|c| / (1 + e^-|c|)²: e^c itself overflows
// beyond c = 709 and would make the derivative inf / inf.
struct ShapeBoltzmann {
    // No limit is needed for the value: where e^c overflows to infinity the quotient is 0, which
    // is the correct limit, and for very negative c it tends to 1.
    static double F(double c) { return 1.0 / (1.0 + std::exp(c)); }
    static double D(double c) {
        // At c = 0 this gives e = 1 and a slope of -1/4, the steepest point; for c = ±1000 e is 0
        // and the slope vanishes.
        const double e = std::exp(-std::fabs(c));
        return -e / ((1.0 + e) * (1.0 + e));
    }
};

// The shape is a template parameter, so each instance is an ordinary function that fits a function
// pointer in the table. The offset p[0] comes first and the groups follow from index 1; an empty
// list gives 0.
template <class S> double ShapeValue(double x, const double* p, int32_t n) {
    if (n < 1) return 0.0;
    double y = p[0];
    for (int32_t g = 1; g + 3 <= n; g += 3)
        y += p[g] * S::F((x - p[g + 1]) / p[g + 2]);
    return y;
}

template <class S>
void ShapeModel(double x, double* p, double* residual, double* dyda, int32_t n, void*) {
    ClearDerivatives(dyda, n);
    // An empty list leaves *residual as it is, which matches the value 0 that ShapeValue returns
    // for it.
    if (n < 1) return;
    double y = p[0];
    dyda[0] = 1.0;
    for (int32_t g = 1; g + 3 <= n; g += 3) {
        const double a = p[g], b = p[g + 2];
        const double c = (x - p[g + 1]) / b;
        const double f = S::F(c);
        y += a * f;
        dyda[g] = f;
        // ∂/∂x0 of a·f((x - x0)/b) is -a·f'(c)/b; ∂/∂b is that times c.
        dyda[g + 1] = -a * S::D(c) / b;
        // The derivative by the width reuses the one by x0, so the line above must run first. For
        // a sine with a = 2, x0 = 0, b = 0.5 and x = 0, c is 0: the derivative by x0 is -4 and the
        // one by b is 0.
        dyda[g + 2] = dyda[g + 1] * c;
    }
    *residual -= y;
}

template <class S>
void ShapeEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    EvalOverArray(x, result, [&](double v) { return ShapeValue<S>(v, p, n); });
}

// --- Exponential parts (key 12) ------------------------------------------------------

void ExpModel(double x, double* p, double* residual, double* dyda, int32_t n, void*) {
    ClearDerivatives(dyda, n);
    if (n < 1) return;
    double y = p[0];
    dyda[0] = 1.0;
    // A part has two parameters, a shift and a time constant, and no amplitude: a factor A before
    // e^(x/t) equals a shift of -t·ln A. Parts are therefore positive, and a falling curve takes a
    // negative t.
    for (int32_t k = 1; k + 2 <= n; k += 2) {
        const double t = p[k + 1];
        const double c = (x - p[k]) / t;
        // The exponential is capped from the limit argument on, so that a bad trial step cannot
        // put infinity into the residual and the derivatives.
        const double e = c >= kFitExpLimitArg ? kFitExpLimitValue : std::exp(c);
        y += e;
        // Derivatives of e^((x - xk)/t): by the shift -e/t, by the time constant -e·c/t. Both use
        // the capped e.
        dyda[k] = -e / t;
        dyda[k + 1] = -e * c / t;
    }
    *residual -= y;
}

void ExpEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void*) {
    EvalOverArray(x, result, [&](double v) {
        // Returns a double literal, as the lambda's two return statements must have the same type.
        if (n < 1) return 0.0;
        double y = p[0];
        for (int32_t k = 1; k + 2 <= n; k += 2)
            y += std::exp((v - p[k]) / p[k + 1]);
        return y;
    });
}

// Fills the offset and `size` pairs of shift and time constant, all free, and returns the count.
// For size = 2 the values are -2, 0, 1, 1, 1 and the result is 5. At the table's limit of 14 parts
// there are 29 values, as many as kExpNames has names.
int32_t ExpSize(int32_t size, double* values, int16_t* flags) {
    values[0] = -size;
    flags[0] = 1;
    for (int32_t k = 1; k <= size; ++k) {
        values[2 * k - 1] = k - 1;
        values[2 * k] = 1.0;
        flags[2 * k - 1] = flags[2 * k] = 1;
    }
    return 2 * size + 1;
}

// --- The table ---------------------------------------------------------------------

const char* const kPolyNames[] = {"a0",  "a1",  "a2",  "a3",  "a4",  "a5",  "a6",  "a7",
                                  "a8",  "a9",  "a10", "a11", "a12", "a13", "a14", "a15",
                                  "a16", "a17", "a18", "a19", "a20", "a21", "a22", "a23",
                                  "a24", "a25", "a26", "a27", "a28", "a29"};
const char* const kGaussPeakNames[] = {"Amplitude", "Position", "Breite (.6 FWHM)"};
const char* const kLorentzPeakNames[] = {"Amplitude", "Position", "Breite (½FWHM)"};
const char* const kPeaksBaseNames[] = {"y0", "Steigung m", "a",  "A1", "P1", "B1", "A2", "P2",
                                       "B2", "A3",         "P3", "B3", "A4", "P4", "B4", "A5",
                                       "P5", "B5",         "A6", "P6", "B6", "A7", "P7", "B7",
                                       "A8", "P8",         "B8", "A9", "P9", "B9"};
const char* const kBoltzmannNames[] = {"y0", "A", "x0", "W"};
const char* const kShapeNames[] = {"y0", "a", "x0", "b"};
const char* const kExpNames[] = {"y0",  "x1",  "t1",  "x2",  "t2",  "x3",  "t3",  "x4",
                                 "t4",  "x5",  "t5",  "x6",  "t6",  "x7",  "t7",  "x8",
                                 "t8",  "x9",  "t9",  "x10", "t10", "x11", "t11", "x12",
                                 "t12", "x13", "t13", "x14", "t14"};
// The order must match the parameter positions in fit_diode.cpp, since model, defaults, flags and
// names are tied together by index alone.
const char* const kDiodeNames[] = {"Io (A)",        "A",      "Rs (Ohm)",   "Rp (Ohm)",
                                   "Iph (A)",       "T (°C)", "Zellenzahl", "[Iterationen]",
                                   "[Fehlergrenze]"};

const double kPolyDefaults[] = {1, 0.1, 0.01, 0.001};
const int16_t kPolyFlags[] = {1, 1, 1, 1};
const double kPeakDefaults[] = {1, 0, 1};
const int16_t kPeakFlags[] = {1, 1, 1};
// Offset, slope and quadratic term, then one peak. The flags agree with PeaksSize for one peak,
// but the width here is 1, not 0.5.
const double kPeaksBaseDefaults[] = {0, 0, 0, 1, 0, 1};
const int16_t kPeaksBaseFlags[] = {0, 0, 0, 1, 1, 1};
const double kBoltzmannDefaults[] = {0, 1, 0, 1};
const int16_t kFourFlags[] = {1, 1, 1, 1};
// The last value is the divisor b, not a period: the period is 2π·b, which makes it 1 with this
// default.
const double kSineDefaults[] = {0, 1, 0, 0.1591549430919};
const double kArcDefaults[] = {0, 0.3183098861838, 0, 1};
const double kTangentDefaults[] = {0, 1, 0, 1};
const double kExpDefaults[] = {0, 0, 1};
const int16_t kExpFlags[] = {1, 1, 1};
// The same nine values stand in kDefaults in fit_diode.cpp, which replaces parameters missing from
// a short list. Change both together.
const double kDiodeDefaults[] = {1e-06, 1.3, 1, 1000000, 0, 25, 1, 100, 1e-08};
// DiodeStepHook tests for nonzero, so the entries with 2 are held to their lower bounds like those
// with 1. DiodeModel supplies no derivative for these last four: they stay 0.
const int16_t kDiodeFlags[] = {1, 1, 1, 0, 0, 2, 2, 2, 2};
// Six entries, as many as the variables declared in the sample formula of kUser.
const double kUserDefaults[] = {0, 1, 1, 1, 1, 1};
const int16_t kUserFlags[] = {0, 0, 0, 0, 0, 0};

// Takes the length from the array type, so the counts in the table follow the arrays when these
// change. A plain pointer does not compile here.
template <class T, size_t N> constexpr int16_t Count(const T (&)[N]) {
    return int16_t(N);
}

// The initialisers go by position, so they must keep the order of the descriptor's fields. The
// model function is null in this entry alone; code that goes through the table must test it before
// a call. The label pattern spells out a0 to a20, and its final ~ gives later coefficients the
// default line.
const FitFunctionDesc kPolynomial = {kFitPolynomial,
                                     4,
                                     0,
                                     kPolyDefaults,
                                     kPolyFlags,
                                     Count(kPolyDefaults),
                                     nullptr,
                                     PolyEvalArray,
                                     nullptr,
                                     kPolyNames,
                                     Count(kPolyNames),
                                     "y = a0 + a1·x + a2·x² + ....",
                                     "y = a0 + x*(a1 + x*(a2 + x*(...)))",
                                     "Polynom n-ter Ordnung in X",
                                     "a\\_0\\.|a\\_1\\.|a\\_2\\.|a\\_3\\.|a\\_4\\.|a\\_5\\.|a\\_"
                                     "6\\.|a\\_7\\.|a\\_8\\.|a\\_9\\.|a\\_10\\.|"
                                     "a\\_11\\.|a\\_12\\.|a\\_13\\.|a\\_14\\.|a\\_15\\.|a\\_16\\.|"
                                     "a\\_17\\.|a\\_18\\.|a\\_19\\.|a\\_20\\.|~",
                                     "Ordnung des Polynoms",
                                     0,
                                     29,
                                     PolySize,
                                     8250};

// The size function is null, so there is no count to choose and the three parameters stand for one
// peak, although GaussModel itself would sum several groups.
const FitFunctionDesc kGauss = {kFitGauss,
                                3,
                                1,
                                kPeakDefaults,
                                kPeakFlags,
                                Count(kPeakDefaults),
                                GaussModel,
                                GaussEvalArray,
                                GaussStep,
                                kGaussPeakNames,
                                Count(kGaussPeakNames),
                                "y = A·e^- ((x - x0)/B) ²",
                                "y = Amplitude * exp(-sqr((x - Position)/Breite))",
                                "Gauß-Peak",
                                "A|x\\_0\\.|B",
                                nullptr,
                                0,
                                0,
                                nullptr,
                                8260};

// The label names the parameters as the formula and the parameter dialog do.
const char kPeaksBasePattern[] =
    "y\\_0\\.|m|a|A\\_1\\.|P\\_1\\.|B\\_1\\.|A\\_2\\.|P\\_2\\.|B\\_2\\.|A\\_3\\.|P\\_3\\.|B\\_3\\.|"
    "A\\_4\\.|P\\_4\\.|B\\_4\\.|A\\_5\\.|P\\_5\\.|B\\_5\\.|A\\_6\\.|P\\_6\\.|B\\_6\\.|"
    "A\\_7\\.|P\\_7\\.|B\\_7\\.|A\\_8\\.|P\\_8\\.|B\\_8\\.|A\\_9\\.|P\\_9\\.|B\\_9\\.|~";

// With 1 to 9 peaks PeaksSize gives 6 to 30 parameters. kPeaksBaseNames has exactly 30 names, so
// raising the limit means extending the names too.
const FitFunctionDesc kGaussBase = {kFitGaussBase,
                                    1,
                                    1,
                                    kPeaksBaseDefaults,
                                    kPeaksBaseFlags,
                                    Count(kPeaksBaseDefaults),
                                    GaussBaseModel,
                                    GaussBaseEvalArray,
                                    GaussBaseStep,
                                    kPeaksBaseNames,
                                    Count(kPeaksBaseNames),
                                    "y = y0 + m·x + ax²\r\n          + A1·e^- ((x - P1)/B1) ²\r\n  "
                                    "        + A2·e^- ((x - P2)/B2) ²\r\n"
                                    "          + ...",
                                    "y = y0 + (m + a*x)*x + A1*exp(-sqr((x - P1)/B1))",
                                    "Gauß-Peaks mit Basislinie",
                                    kPeaksBasePattern,
                                    "Zahl der Gauß-Peaks",
                                    1,
                                    9,
                                    PeaksSize,
                                    8266};

const FitFunctionDesc kLorentz = {kFitLorentz,
                                  3,
                                  1,
                                  kPeakDefaults,
                                  kPeakFlags,
                                  Count(kPeakDefaults),
                                  LorentzModel,
                                  LorentzEvalArray,
                                  LorentzStep,
                                  kLorentzPeakNames,
                                  Count(kLorentzPeakNames),
                                  "y = A / (1 + ((x - x0) / B) ²)",
                                  "y = Amplitude / (1 + sqr((x - Position) / Breite))",
                                  "Lorentz-Peak",
                                  "A|x\\_0\\.|B",
                                  nullptr,
                                  0,
                                  0,
                                  nullptr,
                                  8256};

// Shares defaults, names, label pattern and size function with kGaussBase; a change to any of
// these affects both models.
const FitFunctionDesc kLorentzBase = {
    kFitLorentzBase,
    1,
    1,
    kPeaksBaseDefaults,
    kPeaksBaseFlags,
    Count(kPeaksBaseDefaults),
    LorentzBaseModel,
    LorentzBaseEvalArray,
    LorentzBaseStep,
    kPeaksBaseNames,
    Count(kPeaksBaseNames),
    "y = y0 + m·x + ax²\r\n          + A1 / (1 + ((x - P1)/B1) ²)\r\n"
    "          + A2 / (1 + ((x - P2)/B2) ²)\r\n          + ...",
    "y = y0 + (m + a*x)*x + A1 / (1 + sqr((x - P1)/B1))",
    "Lorentz-Peaks mit Basislinie",
    kPeaksBasePattern,
    "Zahl der Lorentz-Peaks",
    1,
    9,
    PeaksSize,
    8263};

// Shared by five models. The empty second entry and the ~ in fourth place yield the default lines
// "$2 = %2" and "$4 = %4", because these two parameters are called A and W in one model and a and
// b in the others.
const char kShapePattern[] = "y\\_0\\.||x\\_0\\.|~";

// For positive W the curve falls from y0 + A far below x0 to y0 far above it and passes y0 + A/2
// at x0; a negative W makes it rise.
const FitFunctionDesc kBoltzmann = {kFitBoltzmann,
                                    4,
                                    1,
                                    kBoltzmannDefaults,
                                    kFourFlags,
                                    Count(kBoltzmannDefaults),
                                    ShapeModel<ShapeBoltzmann>,
                                    ShapeEvalArray<ShapeBoltzmann>,
                                    nullptr,
                                    kBoltzmannNames,
                                    Count(kBoltzmannNames),
                                    "y = y0 + A / (1 + exp ((x - x0)/W))",
                                    nullptr,
                                    "Boltzmann-Verteilung",
                                    kShapePattern,
                                    nullptr,
                                    0,
                                    0,
                                    nullptr,
                                    8253};

const FitFunctionDesc kSine = {kFitSine,
                               4,
                               1,
                               kSineDefaults,
                               kFourFlags,
                               Count(kSineDefaults),
                               ShapeModel<ShapeSine>,
                               ShapeEvalArray<ShapeSine>,
                               nullptr,
                               kShapeNames,
                               Count(kShapeNames),
                               "y = y0 + a·sin ((x - x0)/b)",
                               nullptr,
                               "Sinus",
                               kShapePattern,
                               nullptr,
                               0,
                               0,
                               nullptr,
                               8273};

// With the defaults the curve runs from -0.5 at x = -1 to 0.5 at x = 1, as 0.31831·arcsin(1) =
// 0.5.
const FitFunctionDesc kArcSine = {kFitArcSine,
                                  4,
                                  1,
                                  kArcDefaults,
                                  kFourFlags,
                                  Count(kArcDefaults),
                                  ShapeModel<ShapeArcSine>,
                                  ShapeEvalArray<ShapeArcSine>,
                                  nullptr,
                                  kShapeNames,
                                  Count(kShapeNames),
                                  "y = y0 + a·arcsin ((x - x0)/b)",
                                  nullptr,
                                  "Arcus Sinus",
                                  kShapePattern,
                                  nullptr,
                                  0,
                                  0,
                                  nullptr,
                                  8276};

const FitFunctionDesc kTangent = {kFitTangent,
                                  4,
                                  1,
                                  kTangentDefaults,
                                  kFourFlags,
                                  Count(kTangentDefaults),
                                  ShapeModel<ShapeTangent>,
                                  ShapeEvalArray<ShapeTangent>,
                                  nullptr,
                                  kShapeNames,
                                  Count(kShapeNames),
                                  "y = y0 + a·tan ((x - x0)/b)",
                                  nullptr,
                                  "Tangens",
                                  kShapePattern,
                                  nullptr,
                                  0,
                                  0,
                                  nullptr,
                                  8280};

// Uses the defaults of the arc sine; here the curve approaches -0.5 and 0.5 far from x0 without
// reaching them.
const FitFunctionDesc kArcTangent = {kFitArcTangent,
                                     4,
                                     1,
                                     kArcDefaults,
                                     kFourFlags,
                                     Count(kArcDefaults),
                                     ShapeModel<ShapeArcTangent>,
                                     ShapeEvalArray<ShapeArcTangent>,
                                     nullptr,
                                     kShapeNames,
                                     Count(kShapeNames),
                                     "y = y0 + a·arctan ((x - x0)/b)",
                                     nullptr,
                                     "Arcus Tangens",
                                     kShapePattern,
                                     nullptr,
                                     0,
                                     0,
                                     nullptr,
                                     8283};

// The label pattern names the offset and two parts; from the sixth parameter on, the ~ applies.
const FitFunctionDesc kExponential = {
    kFitExponential,
    1,
    1,
    kExpDefaults,
    kExpFlags,
    Count(kExpDefaults),
    ExpModel,
    ExpEvalArray,
    nullptr,
    kExpNames,
    Count(kExpNames),
    "y = y0 + e^((x - x1)/t1)\r\n          + e^((x - x2)/t2)\r\n          + ...",
    "y = y0 + exp((x - x1)/t1) + exp((x - x2)/t2)",
    "Exponentieller Anstieg/Abfall",
    "y\\_0\\.|x\\_1\\.|t\\_1\\.|x\\_2\\.|t\\_2\\.|~",
    "Anzahl der exponentiellen Teilstücke",
    1,
    14,
    ExpSize,
    8270};

// The label pattern has five entries for nine parameters and no ~, so temperature, cell count,
// iterations and tolerance get no label line. Entries with their own %1, %3 and so on receive no
// added reference, and the empty second one gives "$2 = %2".
const FitFunctionDesc kDiode = {
    kFitDiode,
    9,
    1,
    kDiodeDefaults,
    kDiodeFlags,
    Count(kDiodeDefaults),
    DiodeModel,
    DiodeEvalArray,
    DiodeStepHook,
    kDiodeNames,
    Count(kDiodeNames),
    "I = Io·(e^{q·(U - Rs·I)/(A·kT)} - 1)\r\n     + (U - Rs·I)/Rp - Iph",
    nullptr,
    "Diodenkennlinie",
    "I\\_0\\. = %1(.3^_p)A||R\\_S\\. = %3(.3^_p)\\gW|R\\_P\\. = %4(.3^_p)\\gW|I\\_Ph\\. = "
    "%5(.3^_p)A",
    nullptr,
    0,
    0,
    nullptr,
    8286};

// Names and label pattern are null although the name count is 30, so names must not be read from
// here. The null pattern makes BuildFitLabelFormat write default lines throughout.
const FitFunctionDesc kUser = {
    kFitUser,
    6,
    1,
    kUserDefaults,
    kUserFlags,
    Count(kUserDefaults),
    UserModel,
    UserEvalArray,
    nullptr,
    nullptr,
    30,
    "Var ofs=0, Amplitude=1;\r\nVar k1=1, t1=0;\r\nVar k2=1.1, t2=0;\r\n\r\n"
    "y = ofs + Amplitude * sin(k1*x - t1) * sin(k2*x - t2);",
    nullptr,
    "Benutzerdefinierte Funktion",
    nullptr,
    nullptr,
    0,
    0,
    nullptr,
    8287};

// The null pointer at the end stops Find and must stay last. A descriptor that is not listed here
// cannot be found by its key.
const FitFunctionDesc* const kList[] = {
    &kPolynomial, &kGauss,   &kGaussBase,  &kLorentz,     &kLorentzBase, &kBoltzmann, &kSine,
    &kArcSine,    &kTangent, &kArcTangent, &kExponential, &kDiode,       &kUser,      nullptr};

// Appends text to out (bounded by capacity - 1); returns the new length.
int32_t Append(char* out, int32_t capacity, int32_t len, const char* text, int32_t count = -1) {
    // A count is passed for pieces of a pattern, which end at a '|' and not at a zero. Text that
    // does not fit is cut: with capacity 5 and length 3, "abc" adds just "a". The length passed in
    // must be below the capacity, as the closing zero is written at the resulting length.
    const int32_t n = count < 0 ? int32_t(std::strlen(text)) : count;
    for (int32_t i = 0; i < n && len < capacity - 1; ++i)
        out[len++] = text[i];
    out[len] = 0;
    return len;
}

} // namespace

// Searches the list in order and returns null for an unknown key, which callers must be ready for.
// The descriptors are static, so the pointer is not to be freed.
const FitFunctionDesc* FitFunctionDesc::Find(uint16_t key) {
    for (const FitFunctionDesc* const* d = kList; *d; ++d) {
        if ((*d)->key == key) return *d;
    }
    return nullptr;
}

// Callers walk the list up to the null pointer; no count is supplied.
const FitFunctionDesc* const* FitFunctionList() {
    return kList;
}

// Goes through the pattern's '|'-separated entries, one per parameter. With n = 3, pattern "A|B|"
// and separator ";" the result is "A = %1;B = %2;$3 = %3", the empty third entry giving the
// default line. The separator must not be null; a null pattern is allowed. Returns the length
// written, without the closing zero.
int32_t BuildFitLabelFormat(char* out, int32_t capacity, const char* pattern, int32_t n,
                            const char* separator) {
    if (capacity <= 0) return 0;
    out[0] = 0;
    int32_t len = 0;
    char line[64];
    const int32_t sepLen = int32_t(std::strlen(separator));
    auto defaultLine = [&](int32_t i) {
        // For parameter 2 this writes "$2 = %2" and the separator; %% in the format string yields
        // one percent sign. The buffer holds 63 characters, separator included.
        std::snprintf(line, sizeof line, "$%d = %%%d%s", i, i, separator);
        len = Append(out, capacity, len, line);
    };
    bool rest = false;
    const char* p = pattern;
    for (int32_t i = 1; i <= n; ++i) {
        if (!pattern || rest) {
            defaultLine(i);
            continue;
        }
        if (!p) break; // the pattern is used up
        const char* end = std::strchr(p, '|');
        // The last entry has no '|' behind it and runs to the end of the pattern; p then becomes
        // null, which ends the loop at the next parameter.
        const int32_t entryLen = end ? int32_t(end - p) : int32_t(std::strlen(p));
        const char* entry = p;
        p = end ? end + 1 : nullptr;
        // The ~ already covers the current parameter, and through `rest` those after it; anything
        // behind it in the pattern is ignored.
        if (entryLen == 1 && entry[0] == '~') {
            rest = true;
            defaultLine(i);
            continue;
        }
        if (entryLen == 0) {
            defaultLine(i);
            continue;
        }
        // Text after a slash is copied as it is, with neither reference nor separator, so the next
        // entry continues on the same line. It still uses up a parameter number: "/U: |B" gives
        // "U: B = %2".
        if (entry[0] == '/') {
            len = Append(out, capacity, len, entry + 1, entryLen - 1);
            continue;
        }
        bool ownReference = false;
        for (int32_t k = 0; k < entryLen; ++k) {
            if (entry[k] == '%' && k + 1 < entryLen) {
                // An escaped percent sign is copied as a pair and both characters are passed over;
                // otherwise the second would be taken for the start of a reference.
                if (entry[k + 1] == '%') {
                    len = Append(out, capacity, len, "%%");
                    ++k;
                    continue;
                }
                // %? stands for the number of the entry's own parameter: "T = %? K" in sixth place
                // becomes "T = %6 K".
                if (entry[k + 1] == '?') {
                    std::snprintf(line, sizeof line, "%%%d", i);
                    len = Append(out, capacity, len, line);
                    ownReference = true;
                    ++k;
                    continue;
                }
                // Any other % followed by a character counts as an explicit reference, such as %3,
                // and is copied unchanged. A % at the very end of an entry is plain text.
                ownReference = true;
            }
            len = Append(out, capacity, len, entry + k, 1);
        }
        // An entry that is just a name, such as "B" in third place, is completed to "B = %3".
        if (!ownReference) {
            std::snprintf(line, sizeof line, " = %%%d", i);
            len = Append(out, capacity, len, line);
        }
        len = Append(out, capacity, len, separator);
    }
    // The trailing separator goes.
    if (sepLen > 0 && len >= sepLen && std::strcmp(out + len - sepLen, separator) == 0) {
        // Lines are written with the separator behind them, so one is left over at the end. If the
        // capacity cut the text inside a separator, the comparison fails and the remainder stays.
        len -= sepLen;
        out[len] = 0;
    }
    return len;
}
