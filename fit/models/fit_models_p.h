// Helpers shared by the model functions of the fit catalogue.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/errors/any_error.h"

#include <cstdint>
#include <utility>

// Degrees Celsius to kelvin.
inline constexpr double kKelvinOffset = 273.15;

// The exponential of the model functions, held at the largest double where the
// plain function would overflow.
inline constexpr double kFitExpLimitArg = 709.78;
inline constexpr double kFitExpLimitValue = 1.797693e308;

// Applies value(x) to every element of the one-dimensional x and stores the
// results in result, a new one-dimensional double array of x's length.
template <class F> void EvalOverArray(const Arry& x, Arry& result, F&& value) {
    if (x.NumDims() != 1) throw ArryError(ArryError::kOnlyFor1D, &x, x.NumDims());
    const int32_t n = x.DimSize(0);
    Arry out;
    out.Construct1D(kArryDouble, n);
    ArryDispatch(x.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        for (int32_t i = 0; i < n; ++i)
            out.At1D<double>(i) = value(ArryConvert<double>(x.At1D<T>(i)));
    });
    result = std::move(out);
}

// The diode characteristic (key 14): model function, array evaluation and step hook.
void DiodeModel(double x, double* p, double* residual, double* dyda, int32_t n, void* userData);
void DiodeEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void* userData);
void DiodeStepHook(double* p, int16_t* flags, int32_t n, void* userData);
// The current of the diode characteristic at the module voltage u.
double DiodeCurrent(double u, const double* p, int32_t n);

// The user-defined model (key 15): the compiled formula by difference quotients.
void UserModel(double x, double* p, double* residual, double* dyda, int32_t n, void* userData);
void UserEvalArray(const Arry& x, Arry& result, const double* p, int32_t n, void* userData);
