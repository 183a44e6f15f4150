// Routines of the command language's numeric family that other subsystems call
// directly: the Newton iteration of the fit models and the brightness scaling of
// 16-bit colour images.
#pragma once

#include <cstdint>

class Arry;

// A function of one variable with the caller's context.
using NewtonFunction = double (*)(double x, void* context);

// Newton's iteration x = x - f(x) / f'(x) from x0, at most maxSteps steps, ending
// as soon as |f(x)| <= tolerance. Running out of steps is no error: the last x is
// returned. Any exception out of f or its derivative gives 0.
double NewtonSolve(double x0, void* context, NewtonFunction f, NewtonFunction derivative,
                   double tolerance, int32_t maxSteps);

// Multiplies the red, green and blue words (0 to 2) of every packed 16-bit colour
// of the image array by the factor, each product truncated toward zero and held
// to 0 .. 65535; the alpha word stays. Arrays of other than 8-byte doubles are
// left alone.
void ScaleRgb16(Arry& image, double factor);
