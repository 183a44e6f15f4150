// The catalogue of fit models: one constant descriptor per model, telling the fit
// model how to lay out its parameters, which engine fits it, how to compute the
// model and its derivatives at a point and over an array, how to keep trial
// parameters in range, and how to label the parameters.
#pragma once

#include "fit/engines/coeff_fit.h"

#include <cstdint>

class Arry;

// Writes the model value at every element of the one-dimensional X into result
// (made a one-dimensional double array of X's length). userData is the compiled
// formula of the fit model (used by the user-defined model only). Raises
// ArryError "Operation nur für 1D-Arrays zulässig" for an X of more dimensions.
using FitEvalArrayFunc = void (*)(const Arry& x, Arry& result, const double* params, int32_t n,
                                  void* userData);
// Lays out the parameters for a component count: values and flags (room for
// kMaxFitParams each) are filled, the parameter count is returned.
using FitSizeFunc = int32_t (*)(int32_t size, double* values, int16_t* flags);

// The most parameters a fit model holds.
inline constexpr int32_t kMaxFitParams = 30;

// Catalogue keys.
enum : uint16_t {
    kFitPolynomial = 1,
    kFitBoltzmann = 2,
    kFitGauss = 3,
    kFitGaussBase = 4,
    kFitLorentz = 5,
    kFitLorentzBase = 6,
    kFitSine = 7,
    kFitTangent = 9,
    kFitArcTangent = 10,
    kFitArcSine = 11,
    kFitExponential = 12,
    kFitDiode = 14,
    kFitUser = 15,
};

struct FitFunctionDesc {
    uint16_t key;
    uint16_t defaultSize;
    uint16_t nonLinear;
    const double* defaults;
    const int16_t* defaultFlags; // bit 0 free by default, bit 1 never fitted
    int16_t defaultCount;
    FitModelFunc modelFunc; // null: linear fit with the engine's polynomial basis
    FitEvalArrayFunc evalArray;
    FitStepHook stepHook;
    const char* const* paramNames;
    int32_t nameCount;
    const char* formulaText;
    const char* formulaExpr;
    const char* name;
    const char* labelPattern;
    const char* sizeQuestion; // null for fixed-size models
    uint16_t sizeMin;
    uint16_t sizeMax;
    FitSizeFunc sizeFunc;
    int32_t helpContext;

    bool IsSized() const { return sizeQuestion != nullptr; }

    // The descriptor of a key, null when there is none (keys 8 and 13 do not exist).
    static const FitFunctionDesc* Find(uint16_t key);
};

// The null-terminated list of the 13 descriptors in the order of the model choice.
const FitFunctionDesc* const* FitFunctionList();

// Builds the label format of the fit curve for n parameters from a label pattern
// (null: one "$i = %i" line per parameter), joining the lines with `separator`.
// The result is cut at capacity - 1 characters; returns its length.
int32_t BuildFitLabelFormat(char* out, int32_t capacity, const char* pattern, int32_t n,
                            const char* separator);
