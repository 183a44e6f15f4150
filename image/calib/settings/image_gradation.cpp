// The gradation queries and changes of the image settings: parametric types
// (gamma, asinh, midtone), the linear type and the free curve.
#include "image/calib/settings/image_settings.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/settings/image_settings_p.h"

#include <algorithm>
#include <cmath>

namespace {

// True when every element lies in 0 … 1; NaN lies outside.
bool AllInUnitRange(const Arry& values) {
    const int32_t n = values.Length();
    for (int32_t i = 0; i < n; ++i) {
        const double v = values.Value1D(i);
        // The condition is written as a negated "inside" test because a NaN fails both
        // comparisons; a test for v < 0 or v > 1 would let it through. An array without elements
        // passes.
        if (!(v >= 0.0 && v <= 1.0)) return false;
    }
    return true;
}

} // namespace

// Looks at the dimension count, not at the number of points. WriteImageSettings uses the same test
// to decide whether a curve data set follows the record.
bool GradationHasCurve(const ImageSettings& settings) {
    return settings.curve.X.NumDims() > 0;
}

// Both tests are needed, because changing the type leaves the stored points in place: points may
// exist under a gamma type, and a curve type may be set without points.
bool HasFreeCurveGradation(const ImageSettings& settings) {
    return IsCurveGradationType(settings.gradType) && GradationHasCurve(settings);
}

// The points stay stored, so a later change back to a curve type uses them again.
bool DropCurveGradation(ImageSettings& settings) {
    if (!IsCurveGradationType(settings.gradType)) return false;
    settings.gradType = kGradLinear;
    return true;
}

// Works by exclusion, so a type number outside the known list also counts as parametric.
bool IsParametricGradation(const ImageSettings& settings) {
    const uint16_t t = settings.gradType;
    return t != kGradLinear && !IsCurveGradationType(t);
}

// Does not ask whether the type uses the parameter: a linear gradation with parameter 2.2 is
// active here, which is why IsGradationNeutral also checks the type.
bool IsGradationParamActive(const ImageSettings& settings) {
    const double neutral = settings.gradType == kGradMidtone ? 0.5 : 1.0;
    // A NaN parameter counts as active: it is not the neutral value.
    return !(std::fabs(settings.gradParam - neutral) < 0.001);
}

namespace {

// A free curve with points replaces black and white point and parameter.
bool CurveWithPointsActive(const ImageSettings& settings) {
    return HasFreeCurveGradation(settings) && settings.curve.X.Count() > 0;
}

bool LevelSpanReduced(const ImageSettings& settings) {
    // The 64-bit signed difference keeps a black point above the white point from wrapping around:
    // 30000 - 40000 gives -10000 and counts as reduced.
    return int64_t{settings.whitePoint} - int64_t{settings.blackPoint} < 65535;
}

} // namespace

bool HasLevelStretch(const ImageSettings& settings) {
    if (CurveWithPointsActive(settings)) return false;
    return LevelSpanReduced(settings);
}

bool IsGradationNeutral(const ImageSettings& settings) {
    if (CurveWithPointsActive(settings) || LevelSpanReduced(settings)) return false;
    // With the full level span, a parameter within 0.001 of neutral is enough for any type.
    // Otherwise only the types that ignore the parameter remain neutral, including a curve type
    // without points.
    if (!IsGradationParamActive(settings)) return true;
    return !IsParametricGradation(settings);
}

bool SetGradationType(ImageSettings& settings, uint16_t type) {
    // The old type must be read before it is overwritten, since it decides the direction of the
    // conversion. Gamma to asinh keeps the parameter as it is.
    const bool wasMidtone = settings.gradType == kGradMidtone;
    const bool toMidtone = type == kGradMidtone;
    settings.gradType = type;
    if (wasMidtone == toMidtone) return false;
    settings.gradParam =
        toMidtone ? ParamToMidtone(settings.gradParam) : MidtoneToParam(settings.gradParam);
    return true;
}

void SetCurveGradationType(ImageSettings& settings, int32_t a) {
    // Must run before the type changes, as the stored type is the only sign that the parameter is
    // in midtone form.
    if (settings.gradType == kGradMidtone) settings.gradParam = MidtoneToParam(settings.gradParam);
    settings.gradType = a == 0 ? kGradLinear : (a == 1 ? kGradCurve : kGradCurveSpline);
}

const char* SetGradationCurve(ImageSettings& settings, const Arry& x, const Arry& y, bool spline) {
    // The dimension counts are tested first, so that DimSize(0) is asked only of one-dimensional
    // arrays.
    if (x.NumDims() != 1 || y.NumDims() != 1 || x.DimSize(0) != y.DimSize(0))
        return "Die Daten haben keine geeignete Form für eine Gradationskurve";
    if (!AllInUnitRange(x) || !AllInUnitRange(y))
        return "Die Daten enthalten Werte außerhalb des für Gradationskurven zulässigen Bereichs "
               "(0...1)!";
    // Copy aside first so that a failing copy leaves the curve as it was.
    Arry newX;
    Arry newY;
    newX.CopyConstruct(x, kArryDouble, 0);
    newY.CopyConstruct(y, kArryDouble, 0);
    settings.curve.X.Swap(newX);
    settings.curve.Y.Swap(newY);
    settings.curve.Z.Reset();
    settings.curve.noZ = 1;
    SetCurveGradationType(settings, spline ? 2 : 1);
    return nullptr;
}

bool GradationDescription(const ImageSettings& settings, NewStr& text) {
    if (IsGradationParamActive(settings)) {
        switch (settings.gradType) {
        case kGradGamma:
            text.AppendFmtD("Gamma = %.3g", settings.gradParam);
            return true;
        case kGradAsinh:
            text.AppendFmtD("asinh() Gradation, %.3g", settings.gradParam);
            return true;
        case kGradMidtone:
            text.AppendFmtD("Midtone Gradation, %.3g", settings.gradParam);
            return true;
        // Linear and curve types ignore the parameter, so even an active one is not described;
        // control goes on to the curve test below.
        default:
            break;
        }
    }
    if (!HasFreeCurveGradation(settings)) return false;
    text.Append("Freie Gradation");
    if (settings.gradType == kGradCurveSpline) text.Append(", Spline-interpoliert");
    return true;
}
