// The standard tick-label texts of an axis and the choice of their decimals.
#include "plot/draw/label_format.h"

#include "core/strings/number_format.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/tick_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns tick values into label text and settles beforehand how many decimals the labels of an axis
// share. ChooseLabelDecimals scans the labelled ticks and fills the decimals, the leading-zero
// choice and the plain limit of a TickLabelParams; FormatTickLabel reads them, so the choice must
// be made before the texts. Linear values become fixed-point or mantissa-and-exponent text, while
// on the logarithmic scales the value handed in is already a base-10 logarithm.
int32_t Axis::FormatTickLabel(std::string& out, double value, const TickLabelParams& params,
                              int32_t flags) const {
    const DiagramLayout* d = owner ? &LayoutOf(*owner) : nullptr;
    const char times = d && d->output ? d->MultiplySign() : char(0xD7);
    char buf[128];
    int32_t result = 0;
    const bool raw = (flags & 1) != 0;
    if (scaleType <= 2 || raw) {
        const double v = value, m = std::fabs(v);
        if (!std::isfinite(v)) {
            out = "0";
        } else if ((flags & 2) || m >= 1e8 || m <= 1e-8) {
            // The range is measured in the units of the value, so a tick that should be zero but
            // carries rounding noise, such as 1e-17 on an axis from 0 to 1, prints as 0.
            const double range = raw ? std::fabs(rangeMax - rangeMin)
                                     : std::fabs(DisplayValue(rangeMax) - DisplayValue(rangeMin));
            if (m < 1e-7 * range || m == 0) {
                out = "0";
            } else {
                // The 1e-6 keeps a logarithm just short of a whole number from dropping a decade:
                // 999.9999999 gives exponent 3 and mantissa 1.00, not 10.00 with exponent 2.
                const double lg = std::log10(m);
                const int32_t e = int32_t(std::floor(lg + 1e-6));
                const double mant = std::pow(10.0, lg - e);
                const int32_t decimals = std::max(minDigits - 4, params.decimals);
                std::snprintf(buf, sizeof buf, "%s%.*f%c10\\^%i\\v", v < 0 ? "-" : "",
                              std::clamp(decimals, 0, 20), mant, times, e);
                out = buf;
                result = scaleType == 2 ? 2 : 0;
            }
        } else {
            FormatFixed(v, buf, int32_t(sizeof buf), params.decimals,
                        params.suppressLeadingZero != 0);
            out = buf;
        }
    } else {
        const double x = std::isfinite(value) ? value : 0;
        const int32_t lead = d ? d->leadingZeros : 0;
        // With plainLimit 4 and no leading zeros, exponents strictly between -4 and 4 are written
        // out: x = 3 gives 1000, x = -2 gives 0.01.
        if (scaleType == 4 && x < params.plainLimit && params.plainLimit > lead - x) {
            const double v = std::pow(10.0, x);
            if (v > 0.99)
                std::snprintf(buf, sizeof buf, "%.0f", std::round(v));
            else
                std::snprintf(buf, sizeof buf, "%.*f", std::clamp(int32_t(std::ceil(-x)), 0, 20),
                              v);
            out = buf;
        } else {
            int32_t e = int32_t(std::floor(x + 1e-6));
            double mant = std::pow(10.0, x - e);
            // A tiny negative x such as -0.0005 would floor to exponent -1 with mantissa 9.99, so
            // values this close to zero are set to exactly one.
            if (std::fabs(x) < 0.001) {
                e = 0;
                mant = 1;
            }
            // The mantissa is dropped when it exceeds 1 by less than the permitted percentage:
            // with an error of 4, x = 3.01 has mantissa 1.023 and prints as a bare power.
            if (params.mantissaAlways || mant - 1.000000005 >= maxRoundingError / 100.0) {
                const int32_t digits = maxRoundingError > 0
                                           ? 3 - int32_t(std::floor(std::log10(maxRoundingError)))
                                           : 4;
                std::snprintf(buf, sizeof buf, "%.*g%c10\\^%i\\v", std::clamp(digits, 1, 17), mant,
                              times, e);
            } else {
                std::snprintf(buf, sizeof buf, "10\\^%d\\v", e);
            }
            out = buf;
        }
    }
    LocalizeDecimals(d, out);
    return result;
}

int32_t Axis::ChooseLabelDecimals(const TickList& ticks, TickLabelParams& params) const {
    int32_t first = -1, second = -1, last = -1;
    for (int32_t i = 0; i < ticks.Count(); ++i) {
        if (!ticks.IsLabelled(i)) continue;
        if (first < 0)
            first = i;
        else if (second < 0)
            second = i;
        last = i;
    }
    if (first < 0) return -1;
    const double b = DisplayValue(ticks.ValueAt(first)), c = DisplayValue(ticks.ValueAt(last));
    // A single labelled tick has no neighbour to measure from, so the axis step stands in.
    const double s =
        second >= 0 ? DisplayValue(ticks.ValueAt(second)) - b : tickStep * displayFactor;
    const int32_t lead = owner ? SettingsOf(*owner).leadingZeros : 0;
    double big = std::max(std::fabs(b), std::fabs(c));
    // Ticks of an axis whose scale overflowed give no digits of their own.
    if (!std::isfinite(big)) big = 0;
    // Estimates the digits before the point: 250 gives 3. The 1e-30 keeps the logarithm finite
    // when both end labels are zero.
    const int32_t g = int32_t(std::ceil(std::log10(big + 1e-30)));
    int32_t h;
    if ((g > 0 && scaleType != 4) || lead) {
        params.suppressLeadingZero = 0;
        h = std::max(g, 1);
    } else {
        params.suppressLeadingZero = 1;
        h = std::max(g, 0);
    }
    bool relative = false;
    // Such values are printed with an exponent, so the decimals are tested on the mantissa instead
    // of on the full number.
    if (scaleType == 2 && (h > 8 || (std::fabs(b) <= 1e-8 && std::fabs(c) <= 1e-8))) {
        h = 5;
        relative = true;
    }
    params.decimals = std::max(minDigits - h - 2, 0);
    const double limit = std::floor(std::min(8.0001, std::max({b, c, lead - b, lead - c}))) + 1;
    params.plainLimit = int32_t(std::min(double(minDigits), limit));
    if (h + params.decimals <= 12) {
        // The tolerance is a percentage of the label spacing. With step 0.25 and error 4 it is
        // about 0.01; one decimal misses 0.25 by 0.05, so a second is added.
        const double tolerance = std::fabs((maxRoundingError / 100.0 + 5e-8) * s);
        auto differs = [&] {
            for (int32_t i = first; i <= last; ++i) {
                if (!ticks.IsLabelled(i)) continue;
                double v = DisplayValue(ticks.ValueAt(i));
                double scale = 1;
                if (relative && v != 0)
                    scale = std::pow(10.0, std::floor(std::log10(std::fabs(v))));
                v /= scale;
                if (std::fabs(RoundTo(v, params.decimals) - v) * scale > tolerance) return true;
            }
            return false;
        };
        while (h + params.decimals < 13 && differs())
            ++params.decimals;
    }
    return h + params.decimals;
}
