// Routines of the command language's numeric family that other subsystems call
// directly: the Newton iteration of the fit models.
#pragma once

#include <cstdint>

// A function of one variable with the caller's context.
using NewtonFunction = double (*)(double x, void* context);

// Newton's iteration x = x - f(x) / f'(x) from x0, at most maxSteps steps, ending
// as soon as |f(x)| <= tolerance. Running out of steps is no error: the last x is
// returned. Any exception out of f or its derivative gives 0.
double NewtonSolve(double x0, void* context, NewtonFunction f, NewtonFunction derivative,
                   double tolerance, int32_t maxSteps);
