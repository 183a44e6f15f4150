/*
 * Composes the one-line description of a stack and the two lines naming its clipping limits.
 * StackDescription strings together file name, mix, frame counts and scale, leaving out what does
 * not apply, and adds no line break. The limits functions return complete lines instead. All three
 * put numbers into text through the local Format overloads.
 */
#include "image/stack/stack_description.h"

#include "image/stack/stack_options.h"

#include <cmath>
#include <cstdio>

namespace {

// The argument's type picks the overload, so the format must match it: a double needs a %g form,
// an int32_t needs %d. Text beyond 63 characters is cut off.
std::string Format(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}
std::string Format(const char* format, int32_t v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

} // namespace

std::string StackDescription(const StackDescriptionInput& in) {
    const size_t cut = in.firstPath.find_last_of("\\/");
    std::string text = cut == std::string::npos ? in.firstPath : in.firstPath.substr(cut + 1);
    if (in.mix) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, " : Mix(%.3g..%.3g, %.3g)", in.mixLow, in.mixHigh,
                      in.mixWeight);
        text += buffer;
    }
    // `added` includes the background-only frames: 8 added with 3 of them reads "Stack(5+3)".
    if (in.added > 1) {
        text += Format(" : Stack(%d", in.added - in.backgroundOnly);
        if (in.backgroundOnly != 0) text += Format("+%d", in.backgroundOnly);
        text += ")";
        if (in.rangeLast != 0) {
            text += Format(" aus [%d-", in.rangeFirst);
            text += Format("%d]", in.rangeLast);
        }
    }
    // The inverse is printed, so a scale of 0.25 reads "x1/4".
    if (in.scale < 1.0) {
        text += Format(", x1/%.1g", 1.0 / in.scale);
    } else if (in.scale > 1.0) {
        text += Format(", x%g", in.scale);
        if ((in.options & kStackLimitInterpolation) && !(in.options & kStackNoInterpolation))
            text += " (begrenzte Interpolation)";
    }
    if (in.scale >= 1.0) {
        if (in.bayer && (in.options & kStackBayerDrizzle)) text += ", Bayer-Drizzle";
        if (in.options & kStackNoInterpolation) text += " (keine Interpolation)";
    }
    return text;
}

std::string DescribeSigmaLimits(double kappa) {
    return Format("Sigma-Clipping < %.2g Sigma\r\n", kappa);
}

std::string DescribeDeviationLimits(double highPercent, double lowPercent) {
    // Halves go up: -7.5 becomes -7.
    const auto whole = [](double v) { return int32_t(std::floor(v + 0.5)); };
    return Format("Mittel-Abweichung [%+d%%", lowPercent <= -100.0 ? -100 : whole(lowPercent)) +
           Format(" ... %+d%%]\r\n", whole(highPercent));
}
