// Newton iteration.
#include "cmdlang/builtins/numeric_routines.h"

#include <cmath>

double NewtonSolve(double x0, void* context, NewtonFunction f, NewtonFunction derivative,
                   double tolerance, int32_t maxSteps) {
    try {
        double x = x0;
        for (int32_t step = 0; step < maxSteps; ++step) {
            const double fx = f(x, context);
            if (std::fabs(fx) <= tolerance) return x;
            x -= fx / derivative(x, context);
        }
        return x;
    } catch (...) {
        // The models treat a failed evaluation as "no solution".
        return 0;
    }
}
