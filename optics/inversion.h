// Point-by-point inversion of measured spectra: the unknown optical constants of
// the current layer (n, alpha or both) for which the modelled quantity equals
// the measured one at every abscissa point. The solvers are secant and
// finite-difference Newton iterations on whole arrays, each point converging on
// its own, with step limits and bounds per unknown.
#pragma once

#include "optics/optics_values.h"

#include <cstdint>
#include <functional>

class Arry;
class OpticsEvaluation;
class OpticsHost;

struct IterParams {
    double tolerance;
    int32_t maxIterations;
    int32_t minIterations;
    double minStep;
    // Negative: relative to the current value (|maxStep x|).
    double maxStep;
    double initialStep;
    double lower;
    double upper;

    // Limits the steps of one iteration point by point: to the maximum step; a
    // step that leaves the bounds or is not finite takes the point to the last
    // accepted point's value (the pass starts over once the first accepted point
    // is found, so that earlier points can take its value); a step below the
    // minimum step becomes the minimum step with its sign (0 counts as negative).
    void LimitStep(const Values& x, Values& step) const;
};

// Refractive index and absorption coefficient (1/cm).
extern const IterParams kIterIndex;
extern const IterParams kIterAlpha;

using Residual = std::function<void(const Values& x, Values& r)>;
using Residual2 = std::function<void(const Values& x, Values& r1, Values& r2)>;
using ResidualXY = std::function<void(const Values& x1, const Values& x2, Values& r1, Values& r2)>;

// Secant iteration for r(x) = 0, one unknown and one residual. The host's status
// line shows "Iterative Berechnung" meanwhile, and the host may stop the
// iteration before any step; x then holds the last iterate. Errors of the
// residual come back as MathError "Die Newton-Iteration konvergiert nicht!\n"
// followed by their text. Running out of iterations is not an error.
void SecantSolve(const IterParams& params, Values& x, const Residual& residual, OpticsHost& host);
// One unknown, two residuals; the step follows the difference r1 - r2.
void SecantSolveDifference(const IterParams& params, Values& x, const Residual2& residual,
                           OpticsHost& host);
// Two unknowns and two residuals, Newton with a Jacobian by differences.
void NewtonSolve2(const IterParams& params1, const IterParams& params2, Values& x1, Values& x2,
                  const ResidualXY& residual, OpticsHost& host);

// Converts the measured pair into form 1 (eps1, eps2), 2 (Psi, Delta, only as
// measured) or 3 (n, k) without iteration; returns the form.
int32_t ConvertPairData(OpticsEvaluation& eval, int32_t form, Arry& first, Arry& second);
// The display quantity from the inversion's result (n or alpha; second: alpha
// next to n): 8 k, 9 eps1, 10 eps2, 12 13 14 16 the alpha E family, 1 2 11 as
// they are. The quantity, or -1 for one that cannot come from an inversion.
int32_t PostConvert(OpticsEvaluation& eval, int32_t quantity, Arry& result, Arry* second);

// Quantity `quantity` of one series (category 0, 1 or 3) into result; series < 0
// inverts transmission and reflection from both series. The quantity, or -1
// when this series cannot be inverted.
int32_t InvertSeries(OpticsEvaluation& eval, OpticsHost& host, int32_t quantity, Arry& result,
                     int32_t series);
// n and alpha together from two of transmission, reflection and absorptance: n
// (or the quantity) into result, alpha (or its conversion) into second.
int32_t InvertTR(OpticsEvaluation& eval, OpticsHost& host, int32_t quantity, Arry& result,
                 Arry* second);
// n and/or alpha reproducing a measured pair of optical constants.
int32_t InvertPair(OpticsEvaluation& eval, OpticsHost& host, int32_t quantity, Arry& result,
                   Arry* second);
