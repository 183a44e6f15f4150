// The scale of an axis: rounded ranges and steps, tick lists with the mantissas of
// logarithmic decades, conversions between values and axis fractions, and the
// log helpers of the axis kinds.
#include "plot/model/axis.h"
#include "plot/model/tick_list.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_math.h"
#include "core/arrays/arry_scalar_op.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns data ranges into axis limits, steps and tick lists, and converts between values and
// positions on the axis. FitRange works in display units, rounds through RoundStep and
// SetRoundedLimits and converts the result back to raw units. SetRange and RefreshTicks use that
// rounding only to find a step and tick origin and then restore the exact limits. MakeTicks later
// reads limits, step and gaps without changing the axis. Limits are stored ascending; the
// direction lives in `reversed`, which the conversions apply.
constexpr double kLn10 = 2.302585092994046;
// Spans below the smallest normal float count as empty.
constexpr double kTinySpan = 1.1754943508222875e-38;
// A range narrower than this share of its magnitude is widened (float precision).
constexpr double kPrecisionLimit = 16777216.0;
// Logarithmic data at or below 0 stand at this decade.
constexpr double kLogFloor = -308.0;
// Also ends the counting loop of MakeTicks when a step is 0 and the remaining length never
// shrinks.
constexpr int32_t kMaxTicks = 1001;

// Mantissa tables of logarithmic decades: increments in decades, the last one
// completing the decade.
const double kMantissa1[] = {1.0};
// log10 of 2, 2.5 and 2: from a decade's start the ticks stand at 1, 2, 5 and then 10.
const double kMantissa125[] = {0.3010299957, 0.3979400087, 0.3010299957};
// Ticks at 1, 2, 4 and 7; the last increment is log10(10/7).
const double kMantissa1247[] = {0.3010299957, 0.3010299957, 0.2430380486863, 0.1549019599857};
const double kMantissa1to9[] = {0.3010299957,  0.1760912591,  0.1249387366,
                                0.09691001301, 0.07918124605, 0.06694678963,
                                0.05799194698, 0.05115252245, 0.04575749056};
struct MantissaTable {
    const double* increments;
    int32_t length;
};
// Reached through kTableOfChoice: choice 0 gives decades only, 2 gives 1-2-5, 3 gives 1-2-4-7 and
// 8 gives all of 1 to 9.
const MantissaTable kMantissaTables[] = {
    {kMantissa1, 1}, {kMantissa125, 3}, {kMantissa1247, 4}, {kMantissa1to9, 9}};
// The table of each subdivision choice 0 to 8 (minorPattern).
const int32_t kTableOfChoice[9] = {0, 1, 1, 2, 2, 2, 3, 3, 3};

// Scale types by dialog list index + 2 (0 is the axis switched off).
const int16_t kScaleTypeOfIndex[7] = {0, 1, 2, 3, 3, 4, 4};

// |displayFactor|; a factor of 0 (or not finite) would make every range infinite,
// so it scales as 1.
double FactorMagnitude(double factor) {
    const double f = std::fabs(factor);
    return f > 0 && std::isfinite(f) ? f : 1.0;
}

// floor(x + 0.5) as a count, limited to what an int64 holds.
int64_t RoundedCount(double x) {
    const double r = std::floor(x + 0.5);
    // The negated test also sends NaN to 0, and the cap below comes before the cast, because
    // converting a double beyond int64 is undefined.
    if (!(r > 0)) return 0;
    if (r > 1e15) return int64_t(1e15);
    return int64_t(r);
}

// Scalar operation with a double operand converted to the array's element type.
void ScalarOp(Arry& array, int32_t code, double operand) {
    alignas(16) unsigned char scalar[16] = {};
    ArryConvertScalar(&operand, kArryDouble, scalar, array.Type());
    ArryScalarOp(array, code, scalar, nullptr);
}

} // namespace

double Exp10(double v) {
    return std::exp(v * kLn10);
}

// The result is about a quarter to a tenth of the span: 12 gives 2.5, 44 gives 5 and 100 gives 10.
// An infinite or NaN span gives a non-finite step, which SetRoundedLimits treats as step 0.
double RoundStep(double x) {
    // An exact power of ten: exp(n ln 10) is 10.000000000000002 for n = 1, which
    // made the step of a ten-decade log axis a hair above one decade.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    // The small deduction keeps a quotient a hair above 1, 2.5 or 5 in the lower class.
    const double c = x / p - 0.0001;
    if (c <= 1) return 0.1 * p;
    if (c <= 2.5) return 0.25 * p;
    if (c <= 5) return 0.5 * p;
    return p;
}

// Rounded limits -------------------------------------------------------------------

int32_t Axis::SetLimits(double a, double b) {
    // NaN fails both comparisons, so it leaves the limits as they are, like equal values.
    if (a < b) {
        rangeMin = a;
        rangeMax = b;
        return 1;
    }
    if (a > b) {
        rangeMin = b;
        rangeMax = a;
        return -1;
    }
    return 0;
}

// Stores the limits rounded outward to multiples of `step`, with a step that gives
// more than six intervals; step 0 keeps the limits and takes a tenth of the range.
void Axis::SetRoundedLimits(double a, double b, double step) {
    if (!std::isfinite(step)) step = 0;
    // A non-finite limit is replaced by one a unit away from the other; with both non-finite the
    // range becomes 0 to 1.
    if (!std::isfinite(b)) {
        if (!std::isfinite(a)) a = 0;
        b = a + 1;
    }
    if (!std::isfinite(a)) a = b - 1;
    // Both limits can be finite while their difference overflows; halving them keeps the span
    // representable.
    if (!std::isfinite(b - a)) {
        a /= 2;
        b /= 2;
    }
    SetLimits(a, b);
    const bool log = IsLogarithmic();
    if (step == 0) {
        // Dividing before subtracting avoids overflow. A range of 0 to 50 gives 5, stored as a
        // step of 10 on a linear axis; a logarithmic axis takes whole decades.
        const double s = rangeMax / 10 - rangeMin / 10;
        tickStep = log ? std::ceil(s) : s * 2;
        endGap = 0;
        startGap = 0;
        return;
    }
    // The tolerance keeps a limit that is a multiple of the step, apart from rounding error, from
    // moving out by a whole step.
    double lo = std::floor(rangeMin / step + 1e-12) * step;
    double hi = std::ceil(rangeMax / step - 1e-12) * step;
    const double span = hi - lo;
    double newStep;
    if (!std::isfinite(span)) {
        newStep = hi / 10 - lo / 10;
    } else {
        // For 0 to 12 with step 2.5 the limits become 0 and 12.5, so n is 5 and doubles to 10;
        // newStep is 1.25 and the stored linear step 2.5.
        int64_t n = RoundedCount(span / step);
        if (n < 1) n = 1; // equal limits: one interval, never an endless doubling
        while (n <= 6)
            n *= 2;
        newStep = span / double(n);
    }
    // Logarithmic limits go out to whole decades, so the ends of the axis are powers of ten.
    if (log) {
        lo = std::floor(lo + 1e-9);
        hi = std::ceil(hi - 1e-9);
    } else {
        lo *= 0.99999999999995;
        hi *= 1.00000000000005;
    }
    rangeMin = lo;
    rangeMax = hi;
    tickStep = log ? std::ceil(newStep) : newStep * 2;
    endGap = 0;
    startGap = 0;
}

double Axis::FitRange(double low, double high, bool rounding) {
    // Rounding is done on displayed values, so the step is readable in the units shown. Only the
    // magnitude of the factor is used, which keeps the limits ascending after the conversion back.
    const double f = FactorMagnitude(displayFactor);
    const double o = displayOffset;
    const double g = f * low + o;
    const double h = f * high + o;
    const double d = std::fabs(h - g);
    const double s = std::fabs(g) + std::fabs(h);
    // An empty range is opened around its value: 50 to 50 gives s = 100, limits 47.5 and 52.5 and
    // step 1, which a linear axis rounds to about 47 to 53.
    if (d < kTinySpan) {
        if (s < kTinySpan)
            SetRoundedLimits(-0.1, 0.1, 0.1);
        else
            SetRoundedLimits(g - 0.025 * s, h + 0.025 * s, RoundStep(0.1 * s));
    } else if (rounding) {
        if (s / d > kPrecisionLimit) {
            const double r = s / kPrecisionLimit;
            SetRoundedLimits(g - r, h + r, RoundStep(r));
        } else {
            SetRoundedLimits(g, h, RoundStep(d));
            // With less than two decades there are too few powers of ten to label, so the ticks
            // between them get labels too.
            if (IsLogarithmic() && minorPattern != -2)
                labelMinorTicks = rangeMax - rangeMin < 1.99 ? 1 : 0;
        }
    } else {
        SetRoundedLimits(g, h, 0);
    }
    rangeMin = (rangeMin - o) / f;
    rangeMax = (rangeMax - o) / f;
    // The offset cancels in a difference, so the step needs only the factor.
    tickStep = tickStep / f;
    return tickStep;
}

// Ranges and tick layout ------------------------------------------------------------

// Step and tick origin for the limits lower and upper: the step of the rounded
// range, the origin at the first tick of that rounding inside the limits.
void Axis::ChooseTicksFor(double lower, double upper) {
    // FitRange overwrites the range, so its rounded minimum is saved before the exact limits go
    // back.
    FitRange(lower, upper, true);
    const double roundedMin = rangeMin;
    rangeMin = lower;
    rangeMax = upper;
    if (!IsLogarithmic()) {
        // e is the distance between neighbouring ticks, minor ones included. For 3 to 47 with one
        // minor tick the rounded range is 0 to 50 and the step 10, so e is 5, t is 2 and the first
        // tick stands at 5.
        const double e = tickStep / ((minorTicks < 0 ? 0 : minorTicks) + 1.00000001);
        double t = std::fmod(e - (lower - roundedMin), e * 0.99999999);
        // fmod takes the sign of its first operand; adding e brings the origin back inside the
        // range.
        if ((t < 0) != (e < 0)) t += e;
        // When lower is already on a tick, the slightly shortened modulus leaves a tiny remainder,
        // which must count as no gap.
        if (std::fabs(t / e) < 1e-7) t = 0;
        startGap = std::isfinite(t) ? t : 0;
    } else if (minorPattern == -2) {
        // Pattern -2 has no mantissa ticks, so the first tick is the next whole decade: a minimum
        // of 0.3 gives a gap of 0.7.
        startGap = std::ceil(lower) - lower;
    } else {
        startGap = 0;
        labelMinorTicks = upper - lower < 1.99 ? 1 : 0;
    }
}

int32_t Axis::SetRange(double a, double b, int32_t intervals) {
    const int32_t result = SetLimits(a, b);
    startGap = 0;
    endGap = 0;
    if (intervals > 0) {
        // Uses the stored limits, so with equal a and b the old range is divided.
        tickStep = (rangeMax - rangeMin) / intervals;
        return result;
    }
    ChooseTicksFor(rangeMin, rangeMax);
    return result;
}

// Clears endGap as well, because the rounding inside resets both gaps and only startGap is
// computed again.
void Axis::RefreshTicks() {
    ChooseTicksFor(rangeMin, rangeMax);
}

void Axis::SetTickLayout(int32_t count, int32_t choice, int32_t unlabelled, double start,
                         double end, bool relative) {
    const double g = rangeMax - rangeMin;
    if (relative) {
        start *= g;
        end *= g;
    }
    // Written as a negation so that NaN also leaves the layout untouched.
    if (!(g > start + end)) return;
    if (choice >= 0) {
        // On a linear axis the choice is the number of minor ticks; on a logarithmic one it
        // selects a mantissa pattern.
        if (!IsLogarithmic()) {
            minorTicks = int16_t(std::min(choice, 32767));
        } else {
            static const int16_t kPatternOfChoice[4] = {0, 2, 2, 3};
            minorPattern = choice > 3 ? 8 : kPatternOfChoice[choice];
        }
    }
    if (unlabelled >= 0) unlabelledTicks = int16_t(std::min(unlabelled, 32767));
    startGap = start;
    endGap = end;
    const double free = g - start - end;
    // A range of 0 to 100 with gaps of 10 and five ticks gives step 20, with ticks at 10, 30, 50,
    // 70 and 90. For a single tick the step is twice the free length, so a second one falls
    // outside.
    tickStep = count > 1 ? free / (count - 1) : 2 * free;
}

// Tick lists --------------------------------------------------------------------------

void Axis::MakeTicks(TickList& list, bool arrow) const {
    const double lo = rangeMin;
    const double hi = rangeMax;
    double gap = startGap;
    const bool log = IsLogarithmic();
    double f = 1;
    double interval = tickStep;
    int32_t cycle = 1; // E: ticks per mantissa cycle
    const double* table = kMantissa1;
    bool oneDecade = false;
    int32_t start = 0; // i: the table position of the first tick
    if (!log) {
        const int32_t minor = minorTicks < 0 ? 0 : minorTicks;
        // The divisor is slightly too large on purpose: the summed values stay a hair low instead
        // of overshooting the maximum.
        interval = tickStep / (minor + 1.00000001);
        cycle = minor + 1;
    } else {
        f = FactorMagnitude(displayFactor);
        const double e = tickStep / 1.00000001 * f;
        oneDecade = std::fabs(e - 1) < 1e-6 || minorPattern > 0;
        // Mantissa ticks make sense only when the displayed step is a whole number of decades.
        const bool whole = !(e - std::floor(e + 2e-6) >= 1e-6);
        int32_t choice = 0;
        if (whole && oneDecade && minorPattern != -2) {
            if (minorPattern >= 0) {
                choice = minorPattern;
            } else {
                const double k = (hi - lo) / tickStep * f;
                // Fewer decades leave room for more ticks: up to about five get 1 to 9, up to
                // about eight get 1-2-5, longer ranges only powers of ten.
                choice = k <= 4.9999 ? 8 : (k <= 7.9999 ? 2 : 0);
            }
        }
        choice = std::min(choice, 8);
        const MantissaTable& t = kMantissaTables[kTableOfChoice[choice]];
        table = t.increments;
        cycle = t.length;
        if (minorPattern != -2 && whole) {
            // Moves the first tick up to the next mantissa of the table. With 1 to 9 and a minimum
            // of 0.5, taking off three increments leaves h at -0.102 and start at 3, so the first
            // tick is at 0.602, which is log10 of 4.
            double h = (startGap + lo) * f + displayOffset;
            h -= std::floor(h + 2e-6);
            if (h > 1e-6) {
                while (h > -1e-5 && start < cycle) {
                    h -= table[start];
                    ++start;
                }
                gap -= h / f;
            }
        }
        start %= cycle;
    }

    const double first = lo + gap;
    const double reserve = (arrow && endGap <= 0) ? (hi - lo) * 1e-4 : endGap;
    auto step = [&](int32_t position) {
        if (!log) return interval;
        if (oneDecade) return table[position] / f;
        return tickStep;
    };
    // The slight stretch keeps a tick that falls exactly on the maximum: 0 to 10 with interval 5
    // counts three ticks. With an arrow and no endGap the reserve outweighs it and the tick at 10
    // is dropped.
    double rest = (hi - reserve - first) * 1.00001;
    int32_t count = 0;
    for (int32_t position = start; count < kMaxTicks;) {
        rest -= step(position);
        ++count;
        if (!(rest > 0)) break;
        if (++position >= cycle) position = 0;
    }

    list.Reset(count);
    double value = first;
    if (!log) {
        const int32_t unlabelled = unlabelledTicks < 0 ? 0 : unlabelledTicks;
        // l counts down to the next major tick and n to the next label; both start from
        // unlabelledTicks. With one minor tick and one unlabelled, the first tick is minor and
        // bare, the second major and labelled, and so on.
        int32_t l = unlabelled % cycle;
        int32_t n = unlabelled;
        for (int32_t k = 0; k < count; ++k) {
            list.Push(value, n == 0, l != 0);
            n = n == 0 ? (minorTicks < 0 ? 0 : minorTicks) : n - 1;
            l = l == 0 ? cycle - 1 : l - 1;
            value += interval;
        }
        return;
    }
    const bool labelMinor = (labelMinorTicks & 1) != 0;
    list.minorLabels = labelMinor ? 1 : 0;
    int32_t i = start;
    int32_t l = (cycle - i) % cycle;
    int32_t n = unlabelledTicks < 0 ? 0 : unlabelledTicks;
    for (int32_t k = 0; k < count; ++k) {
        if (i >= cycle) i = 0;
        const bool decade = i == 0 || labelMinor;
        const bool minor = l != 0 || labelMinor;
        list.Push(value, decade && n == 0, minor);
        // Here unlabelledTicks drops only the first labels; unlike on a linear axis, the count
        // does not start again.
        if (decade && n > 0) --n;
        value += oneDecade ? table[i] / f : tickStep / 1.00000000001;
        ++i;
        l = l == 0 ? cycle - 1 : l - 1;
    }
}

void Axis::EndTicks(TickList& list) const {
    list.Reset(2);
    list.Push(rangeMin, true, false);
    list.Push(rangeMax, true, false);
}

// Conversions -----------------------------------------------------------------------

double Axis::FractionToValue(double x) const {
    // Exchanging the ends lets one formula serve both directions: on a reversed axis from 0 to 10
    // a fraction of 0.2 is 8.
    const double lo = reversed ? rangeMax : rangeMin;
    const double hi = reversed ? rangeMin : rangeMax;
    return lo + x * (hi - lo);
}

double Axis::ValueToFraction(double v) const {
    const double lo = reversed ? rangeMax : rangeMin;
    const double hi = reversed ? rangeMin : rangeMax;
    return (v - lo) / (hi - lo);
}

// Negative on a reversed axis; ArrayValueToFraction relies on that sign when it divides.
double Axis::Span() const {
    return reversed ? rangeMin - rangeMax : rangeMax - rangeMin;
}

double Axis::ValueToLength(double v) const {
    return ValueToFraction(v) * axisLength;
}

double Axis::Exp10IfLog(double v) const {
    return IsLogMapped() ? Exp10(v) : v;
}

void Axis::RangeValues(double out[2]) const {
    out[0] = Exp10IfLog(rangeMin);
    out[1] = Exp10IfLog(rangeMax);
}

void Axis::ArrayValueToFraction(Arry& array) const {
    array.MakeUnique();
    ScalarOp(array, kArrySub, reversed ? rangeMax : rangeMin);
    ScalarOp(array, kArryDiv, Span());
}

bool Axis::TickPosition(double& value) const {
    const double x = ValueToFraction(value);
    if ((x < -1e-5 && !(lineFlags & kAxisKeepLowTicks)) ||
        (x > 1.00001 && !(lineFlags & kAxisKeepHighTicks))) {
        // The fraction tells the caller which side was missed: below 0 is before the start, above
        // 1 past the end.
        value = x;
        return false;
    }
    value = x * axisLength;
    return true;
}

// Scale type and copies ---------------------------------------------------------------

int32_t Axis::ScaleTypeIndex() const {
    for (int32_t k = 0; k < 7; ++k) {
        if (kScaleTypeOfIndex[k] != scaleType) continue;
        // Types 3 and 4 each hold two neighbouring entries and the loop stops at the first. Type 3
        // stops at k = 3, giving 1 when log-mapped and 2 otherwise.
        return scaleType < 3 || IsLogMapped() ? k - 2 : k - 1;
    }
    return 0; // a type the list does not know is shown as linear
}

void Axis::CopyScaleFrom(const Axis& other) {
    // Only a change between linear and logarithmic is taken over; an undivided axis keeps its
    // type, and types 3 and 4 are not exchanged.
    if (scaleType == 2 && other.scaleType > 2)
        scaleType = other.scaleType;
    else if (scaleType > 2 && other.scaleType == 2)
        scaleType = 2;
    minorTicks = other.minorTicks;
    minorPattern = other.minorPattern;
    reversed = other.reversed;
    rangeMin = other.rangeMin;
    rangeMax = other.rangeMax;
    tickStep = other.tickStep;
    endGap = other.endGap;
    startGap = other.startGap;
}

void Axis::CopyAll(const Axis& other) {
    if (&other == this) return;
    // The casts limit the copy to the stored base part, so owner and axisId are not overwritten.
    std::memcpy(static_cast<AxisRecord*>(this), static_cast<const AxisRecord*>(&other),
                sizeof(AxisRecord));
    axisLength = other.axisLength;
    geometry = other.geometry;
    sideSign = other.sideSign;
    diagramType = other.diagramType;
}

void Axis::CopySettings(const Axis& other) {
    if (&other == this) return;
    // These fields must be saved first, since the copy below replaces the whole record.
    const double keepPosition = position;
    const double keepPosition2 = position2;
    const double keepAngle = oldAngle;
    uint8_t keepLayout[sizeof layout3D];
    std::memcpy(keepLayout, layout3D, sizeof layout3D);
    const int16_t keepRounding = maxRoundingError;
    const int16_t keepVersion = recordVersion;
    std::memcpy(static_cast<AxisRecord*>(this), static_cast<const AxisRecord*>(&other),
                sizeof(AxisRecord));
    position = keepPosition;
    position2 = keepPosition2;
    oldAngle = keepAngle;
    std::memcpy(layout3D, keepLayout, sizeof layout3D);
    maxRoundingError = keepRounding;
    recordVersion = keepVersion;
}

// Log helpers --------------------------------------------------------------------------

namespace {
bool KindBit(int32_t kind, uint32_t mask) {
    // The range check comes first because a shift by a negative or too large kind is undefined.
    return kind >= 0 && kind < 3 && (mask & (1u << kind)) != 0;
}
} // namespace

double Log10IfKind(double x, int32_t kind, uint32_t mask) {
    if (!KindBit(kind, mask)) return x;
    return x <= 0 ? kLogFloor : std::log10(x);
}

void ArrayLog10IfKind(Arry& array, int32_t kind, uint32_t mask) {
    if (!KindBit(kind, mask)) return;
    array.MakeUnique();
    // Elements at or below 0 become -infinity here, while Log10IfKind returns a finite -308, so
    // the two differ for such values.
    ScalarOp(array, kArryLog10Subst, -std::numeric_limits<double>::infinity());
}

double Exp10IfKind(double x, int32_t kind, uint32_t mask) {
    return KindBit(kind, mask) ? Exp10(x) : x;
}
