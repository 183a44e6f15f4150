// The scale of an axis: rounded steps and ranges, tick layouts, tick lists of
// linear and logarithmic axes, conversions, log helpers and scale copies.
#include "plot/model/axis.h"
#include "plot/model/tick_list.h"

#include "core/arrays/arry.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Factors that move an expected limit by 5e-14 of its size. The checks allow 1e-12, so this only
// shows on larger limits: at 50 it amounts to 2.5e-12, at 1.0 it disappears in the tolerance.
constexpr double kLinLow = 0.99999999999995;
constexpr double kLinHigh = 1.00000000000005;

// The limits are exponents, so LogAxis(0, 3, ...) spans 1 to 1000. The fields are set directly,
// without FitRange or SetRange, so no rounding alters the limits or the step of one decade.
Axis LogAxis(double lo, double hi, int32_t pattern) {
    Axis a;
    a.SetScaleType(3, 1);
    a.rangeMin = lo;
    a.rangeMax = hi;
    a.tickStep = 1;
    a.minorPattern = int16_t(pattern);
    return a;
}

} // namespace

// The result is the smallest of 1, 2.5, 5 or 10 times a power of ten that is not below a tenth of
// x: 50 gives 5, while 51 needs 5.1 and goes up to 10.
TEST(RoundStep, PicksOneTwoAndAHalfFiveOrTen) {
    struct Case {
        double x, step;
    } cases[] = {{1, 0.1},  {2, 0.25}, {3, 0.5},   {6, 1},      {0.84, 0.1},
                 {25, 2.5}, {50, 5},   {51, 10.0}, {1e-7, 1e-8}};
    // The tolerance scales with the step, since a fixed one would hide errors in the 1e-8 case.
    for (const Case& c : cases)
        EXPECT_NEAR(RoundStep(c.x), c.step, c.step * 1e-12) << c.x;
    EXPECT_EQ(RoundStep(0), 0);
}

// For 0.13 .. 0.97 the span is 0.84 and RoundStep gives 0.1. The limits move outward on that grid
// to 0.1 and 1.0, and the tick step is twice the grid, 0.2. A limit may therefore lie half a tick
// step off the multiples of the step, as -5 does with step 10.
TEST(AxisFitRange, RoundsOutwardWithMoreThanSixIntervals) {
    struct Case {
        double low, high, min, max, step;
    } cases[] = {
        {5, 5, 4.7 * kLinLow, 5.3 * kLinHigh, 0.1},   // empty range widened by 2.5 %
        {0, 0, -0.1 * kLinLow, 0.1 * kLinHigh, 0.05}, // nothing at all
        {0.13, 0.97, 0.1 * kLinLow, 1.0 * kLinHigh, 0.2},
        {0.97, 0.13, 0.1 * kLinLow, 1.0 * kLinHigh, 0.2}, // given the wrong way round
        {-3, 47, -5 * kLinHigh, 50 * kLinHigh, 10},
    };
    for (const Case& c : cases) {
        Axis a;
        const double step = a.FitRange(c.low, c.high, true);
        EXPECT_NEAR(a.rangeMin, c.min, 1e-12) << c.low;
        EXPECT_NEAR(a.rangeMax, c.max, 1e-12) << c.low;
        EXPECT_NEAR(a.tickStep, c.step, 1e-12) << c.low;
        EXPECT_EQ(step, a.tickStep);
        EXPECT_EQ(a.startGap, 0);
        EXPECT_EQ(a.endGap, 0);
    }
}

// The requested span of 1e-9 is far below r, about 1.2e-7, which is the spacing of floats just
// above 1. Each side must move out by nearly r, yet the whole range stays under 1e-6.
TEST(AxisFitRange, NarrowRangeIsWidenedToFloatPrecision) {
    Axis a;
    a.FitRange(1, 1 + 1e-9, true);
    const double r = 2 / 16777216.0;
    EXPECT_LT(a.rangeMin, 1 - 0.9 * r);
    EXPECT_GT(a.rangeMax, 1 + 1e-9 + 0.9 * r);
    EXPECT_LT(a.rangeMax - a.rangeMin, 1e-6);
    EXPECT_GT(a.tickStep, 0);
}

// The step is not rounded here either: twice a tenth of the span 0.84, which is 0.168.
TEST(AxisFitRange, WithoutRoundingKeepsTheLimits) {
    Axis a;
    a.FitRange(0.13, 0.97, false);
    EXPECT_EQ(a.rangeMin, 0.13);
    EXPECT_EQ(a.rangeMax, 0.97);
    EXPECT_NEAR(a.tickStep, (0.097 - 0.013) * 2, 1e-15);
}

TEST(AxisFitRange, RoundsInDisplayUnits) {
    Axis a;
    a.displayFactor = -100; // only the magnitude counts
    a.displayOffset = 1;
    // In display units the low limit is -0.0087 * 100 + 1 = 0.13 and the high one -0.0003 * 100 +
    // 1 = 0.97, the same pair as in the plain rounding case.
    a.FitRange(0.0013 - 0.01, 0.0097 - 0.01, true);
    // Display range 0.13 .. 0.97 -> 0.1 .. 1.0, step 0.2, back in axis units.
    EXPECT_NEAR(a.rangeMin, (0.1 - 1) / 100, 1e-12);
    EXPECT_NEAR(a.rangeMax, (1.0 - 1) / 100, 1e-12);
    EXPECT_NEAR(a.tickStep, 0.002, 1e-15);
}

TEST(AxisFitRange, RepairsNonFiniteInput) {
    Axis a;
    a.FitRange(std::nan(""), 5, true);
    // A low limit that is not a number is replaced by the high limit minus 1.
    EXPECT_EQ(a.rangeMin, 4);
    EXPECT_EQ(a.rangeMax, 5);
    EXPECT_TRUE(std::isfinite(a.tickStep));

    Axis b;
    // Both limits are finite, but their difference of 2e308 overflows a double, so a step taken
    // from the plain span would be infinite.
    b.FitRange(-1e308, 1e308, true);
    EXPECT_TRUE(std::isfinite(b.rangeMin));
    EXPECT_TRUE(std::isfinite(b.rangeMax));
    EXPECT_TRUE(std::isfinite(b.tickStep));
    EXPECT_LT(b.rangeMin, b.rangeMax);

    Axis c;
    c.displayFactor = 0; // scales as factor 1 instead of dividing by zero
    c.FitRange(0.13, 0.97, true);
    EXPECT_NEAR(c.rangeMax, 1.0, 1e-12);
}

// Limits go to whole exponents, 0.2 down to 0 and 2.7 up to 3. Whether minor ticks get labels is
// decided from the rounded range: 0.2 .. 1.1 covers only 0.9 decades but becomes 0 .. 2 and gets
// none.
TEST(AxisFitRange, LogarithmicAxisRoundsToWholeDecades) {
    Axis a;
    a.SetScaleType(3, 1);
    a.FitRange(0.2, 2.7, true);
    EXPECT_EQ(a.rangeMin, 0);
    EXPECT_EQ(a.rangeMax, 3);
    EXPECT_EQ(a.tickStep, 1);
    EXPECT_EQ(a.labelMinorTicks, 0);
    a.FitRange(0.2, 1.1, true);
    EXPECT_EQ(a.rangeMin, 0);
    EXPECT_EQ(a.rangeMax, 2);
    EXPECT_EQ(a.labelMinorTicks, 0); // two whole decades after rounding
    a.FitRange(0.2, 0.9, true);
    EXPECT_EQ(a.rangeMax, 1);
    EXPECT_EQ(a.labelMinorTicks, 1); // fewer than 1.99 decades
    a.minorPattern = -2;
    // The call before left the flag at 1. Clearing it by hand means the check below shows that the
    // fit does not switch it on with pattern -2.
    a.labelMinorTicks = 0;
    a.FitRange(0.2, 1.1, true);
    EXPECT_EQ(a.labelMinorTicks, 0);
}

// The result tells how the limits came in: 1 ascending, -1 swapped, 0 equal. The third argument is
// the number of intervals, so 4 over 0 .. 1 gives 0.25; with 0 the step is chosen from the span.
TEST(AxisSetRange, StoresAscendingAndChoosesTheTickOrigin) {
    Axis a;
    EXPECT_EQ(a.SetRange(3, 1, 0), -1);
    EXPECT_EQ(a.rangeMin, 1);
    EXPECT_EQ(a.rangeMax, 3);
    EXPECT_NEAR(a.tickStep, 0.5, 1e-12);
    EXPECT_EQ(a.startGap, 0);

    EXPECT_EQ(a.SetRange(0.13, 0.97, 0), 1);
    EXPECT_EQ(a.rangeMin, 0.13);
    EXPECT_EQ(a.rangeMax, 0.97);
    EXPECT_NEAR(a.tickStep, 0.2, 1e-12);
    EXPECT_NEAR(a.startGap, 0.07, 1e-7); // first tick at 0.2

    EXPECT_EQ(a.SetRange(2, 2, 0), 0); // limits stay, ticks recomputed
    EXPECT_EQ(a.rangeMin, 0.13);
    EXPECT_EQ(a.rangeMax, 0.97);

    EXPECT_EQ(a.SetRange(0, 1, 4), 1);
    EXPECT_EQ(a.tickStep, 0.25);
    EXPECT_EQ(a.startGap, 0);
}

TEST(AxisSetRange, LogarithmicOrigins) {
    Axis a = LogAxis(0, 1, -2);
    a.SetRange(0.3, 2.5, 0);
    // From 0.3 the next whole exponent is 1, hence a gap of 0.7.
    EXPECT_NEAR(a.startGap, 0.7, 1e-12); // the first whole decade
    Axis b = LogAxis(0, 1, -1);
    // A stale gap, to show that SetRange resets it with pattern -1 instead of keeping it. The
    // range of 1.2 decades is also short enough for labelled minor ticks.
    b.startGap = 5;
    b.SetRange(0.3, 1.5, 0);
    EXPECT_EQ(b.startGap, 0);
    EXPECT_EQ(b.labelMinorTicks, 1);
    b.RefreshTicks();
    EXPECT_EQ(b.rangeMin, 0.3);
    EXPECT_EQ(b.rangeMax, 1.5);
}

// The same result codes as SetRange: swapped limits are stored in ascending order, and equal ones
// leave the earlier 2 .. 5 in place.
TEST(AxisSetLimits, EqualLimitsAreNotStored) {
    Axis a;
    EXPECT_EQ(a.SetLimits(5, 2), -1);
    EXPECT_EQ(a.rangeMin, 2);
    EXPECT_EQ(a.SetLimits(7, 7), 0);
    EXPECT_EQ(a.rangeMin, 2);
    EXPECT_EQ(a.rangeMax, 5);
}

TEST(AxisTickLayout, SpreadsTicksBetweenTheGaps) {
    Axis a;
    a.SetLimits(0, 2);
    // With the last argument true the gaps are fractions of the range: 0.1 of 2 is 0.2 at each
    // end. The remaining 1.6 is shared by the four intervals between five ticks, giving 0.4.
    a.SetTickLayout(5, 3, 1, 0.1, 0.1, true);
    EXPECT_EQ(a.minorTicks, 3);
    EXPECT_EQ(a.unlabelledTicks, 1);
    EXPECT_NEAR(a.startGap, 0.2, 1e-15);
    EXPECT_NEAR(a.endGap, 0.2, 1e-15);
    EXPECT_NEAR(a.tickStep, 0.4, 1e-15);
    // A single tick has no interval to divide by, so the step becomes twice the span and a second
    // tick falls outside. The -1 leaves the minor tick count as it was.
    a.SetTickLayout(1, -1, -1, 0, 0, false);
    EXPECT_EQ(a.tickStep, 4);
    EXPECT_EQ(a.minorTicks, 3);
    a.SetTickLayout(3, 0, 0, 1, 1, false); // no room: nothing changes
    EXPECT_EQ(a.tickStep, 4);

    Axis log = LogAxis(0, 3, -1);
    const int16_t patterns[] = {0, 2, 2, 3, 8, 8};
    // On a logarithmic axis the second argument is not a tick count but a choice that is
    // translated into minorPattern; several choices share one pattern.
    for (int32_t choice = 0; choice < 6; ++choice) {
        log.SetTickLayout(4, choice, -1, 0, 0, false);
        EXPECT_EQ(log.minorPattern, patterns[choice]) << choice;
    }
}

TEST(AxisMakeTicks, LinearTicksAlternateLabelledAndMinor) {
    Axis a;
    a.SetLimits(0, 1);
    a.tickStep = 0.2;
    a.minorTicks = 1;
    TickList list;
    a.MakeTicks(list, false);
    // Five steps of 0.2, each split in two by one minor tick, plus the closing tick make 11.
    ASSERT_EQ(list.Count(), 11);
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_NEAR(list.ValueAt(i), 0.1 * i, 1e-8);
        EXPECT_EQ(list.IsLabelled(i), i % 2 == 0) << i;
        EXPECT_EQ(list.IsMinor(i), i % 2 == 1) << i;
    }
    // Under an arrow head the last tick is left out.
    a.MakeTicks(list, true);
    EXPECT_EQ(list.Count(), 10);
    // The first labelled major tick is skipped.
    a.unlabelledTicks = 2;
    a.MakeTicks(list, false);
    // A major tick without a label has neither flag set, so IsMinor cannot be taken as the
    // opposite of IsLabelled.
    EXPECT_FALSE(list.IsLabelled(0));
    EXPECT_FALSE(list.IsMinor(0));
    EXPECT_TRUE(list.IsLabelled(2));
    EXPECT_TRUE(list.IsLabelled(4));
    EXPECT_FALSE(list.IsLabelled(3));
}

TEST(AxisMakeTicks, StartGapShiftsAndTheCountIsCapped) {
    Axis a;
    a.SetLimits(0.13, 0.97);
    a.tickStep = 0.2;
    a.startGap = 0.07;
    TickList list;
    a.MakeTicks(list, false);
    // Ticks run from 0.13 + 0.07 = 0.2 in steps of 0.1 up to 0.9; the next, 1.0, would pass the
    // limit of 0.97.
    ASSERT_EQ(list.Count(), 8);
    EXPECT_NEAR(list.ValueAt(0), 0.2, 1e-8);
    EXPECT_NEAR(list.ValueAt(7), 0.9, 1e-7);

    // This step would ask for hundreds of millions of ticks; the cap keeps a tiny step from
    // filling memory.
    a.tickStep = 1e-9;
    a.MakeTicks(list, false);
    EXPECT_EQ(list.Count(), 1001);
}

// With pattern -1 the subdivision thins out as the range grows: 3 decades give 3 * 9 + 1 = 28
// ticks, 6 give 6 * 3 + 1 = 19, and 10 keep only the decades.
TEST(AxisMakeTicks, LogarithmicSubdivisionFollowsTheDecades) {
    struct Case {
        double decades;
        int32_t count, perDecade;
    } cases[] = {{3, 28, 9}, {6, 19, 3}, {10, 11, 1}};
    for (const Case& c : cases) {
        Axis a = LogAxis(0, c.decades, -1);
        TickList list;
        a.MakeTicks(list, false);
        ASSERT_EQ(list.Count(), c.count) << c.decades;
        int32_t labelled = 0;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const bool decade = i % c.perDecade == 0;
            EXPECT_EQ(list.IsLabelled(i), decade) << c.decades << " " << i;
            EXPECT_EQ(list.IsMinor(i), !decade) << c.decades << " " << i;
            labelled += list.IsLabelled(i);
        }
        EXPECT_EQ(labelled, int32_t(c.decades) + 1);
        EXPECT_NEAR(list.ValueAt(c.count - 1), c.decades, 1e-6);
    }
    Axis nine = LogAxis(0, 3, -1);
    TickList list;
    nine.MakeTicks(list, false);
    for (int32_t m = 1; m <= 9; ++m)
        EXPECT_NEAR(list.ValueAt(m - 1), std::log10(double(m)), 1e-9) << m;
}

TEST(AxisMakeTicks, LogarithmicStartMovesToTheNextMantissa) {
    Axis a = LogAxis(std::log10(3.0), 3, 1); // 1, 2, 5 per decade
    TickList list;
    a.MakeTicks(list, false);
    ASSERT_GE(list.Count(), 2);
    // The axis starts at mantissa 3, which is not in the pattern, so the first tick is at 5 and
    // the next at 10, exponent 1.
    EXPECT_NEAR(list.ValueAt(0), std::log10(5.0), 1e-9);
    EXPECT_FALSE(list.IsLabelled(0));
    EXPECT_TRUE(list.IsMinor(0));
    EXPECT_NEAR(list.ValueAt(1), 1, 1e-9);
    EXPECT_TRUE(list.IsLabelled(1));
    EXPECT_EQ(list.minorLabels, 0);

    a.labelMinorTicks = 1;
    a.MakeTicks(list, false);
    EXPECT_EQ(list.minorLabels, 1);
    EXPECT_TRUE(list.IsLabelled(0));
}

TEST(AxisMakeTicks, WideLogStepsGiveOnlyDecadeSteps) {
    Axis a = LogAxis(0, 12, -1);
    a.tickStep = 3;
    TickList list;
    a.MakeTicks(list, false);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_NEAR(list.ValueAt(4), 12, 1e-9);
    // EndTicks replaces the list's contents with the two limits of the axis, both labelled.
    a.EndTicks(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ValueAt(0), 0);
    EXPECT_EQ(list.ValueAt(1), 12);
    EXPECT_TRUE(list.IsLabelled(0) && list.IsLabelled(1));
}

TEST(AxisConversions, ReversedAxisAndTickPositions) {
    Axis a;
    a.SetLimits(2, 6);
    a.reversed = 1;
    a.axisLength = 10;
    // Reversed, fractions count down from the high limit: 6 - 0.25 * 4 = 5. Span is negative for
    // the same reason.
    EXPECT_EQ(a.FractionToValue(0.25), 5);
    EXPECT_EQ(a.ValueToFraction(5), 0.25);
    EXPECT_EQ(a.Span(), -4);
    EXPECT_EQ(a.ValueToLength(5), 2.5);
    double v = 5;
    EXPECT_TRUE(a.TickPosition(v));
    EXPECT_EQ(v, 2.5);
    v = 7;
    EXPECT_FALSE(a.TickPosition(v));
    // TickPosition overwrites its argument even when it fails. A rejected tick holds the fraction
    // (6 - 7) / 4 = -0.25, not a length, so the result must be checked before v is used.
    EXPECT_EQ(v, -0.25);
    a.lineFlags = kAxisKeepLowTicks;
    v = 7;
    EXPECT_TRUE(a.TickPosition(v));
    EXPECT_EQ(v, -2.5);
    // The flag relaxes only the low end: value 1 lies at fraction 1.25 and is still rejected.
    v = 1;
    EXPECT_FALSE(a.TickPosition(v));

    a.displayFactor = 2;
    a.displayOffset = 1;
    EXPECT_EQ(a.DisplayValue(3), 7);
    EXPECT_EQ(a.RawValue(7), 3);
    EXPECT_EQ(a.DisplayValueAt(0.25), 11);
}

TEST(AxisConversions, LogMappingAndArrays) {
    Axis a;
    a.SetLimits(1, 3);
    EXPECT_FALSE(a.IsLogMapped());
    EXPECT_EQ(a.Exp10IfLog(2), 2);
    a.SetScaleType(3, 1);
    EXPECT_TRUE(a.IsLogMapped());
    double r[2];
    a.RangeValues(r);
    EXPECT_NEAR(r[0], 10, 1e-12);
    EXPECT_NEAR(r[1], 1000, 1e-9);
    a.SetScaleType(4, 0);
    EXPECT_FALSE(a.IsLogMapped());

    std::unique_ptr<Arry> x(Ramp(3)); // 0, 1, 2
    // A second holder of the same data block. The conversion writes in place, so it must first
    // give x a block of its own or this array would change too.
    Arry shared;
    shared.AssignFrom(*x, kArryShare);
    // Values outside the limits are not clamped: 0 becomes -0.5.
    a.ArrayValueToFraction(*x); // (x - 1) / 2
    EXPECT_EQ(x->At1D<double>(2), 0.5);
    EXPECT_EQ(x->At1D<double>(0), -0.5);
    EXPECT_EQ(shared.At1D<double>(2), 2); // the other holder of the block is untouched
}

// The kind picks a bit of the mask: kind 1 needs bit value 2, so mask 1 leaves 100 as it is. Kind
// 3 is never converted, even with its bit set in 0xFF. For values of zero or less the scalar
// helper returns -308, whereas the array version stores minus infinity.
TEST(LogHelpers, KindsMasksAndNonPositiveValues) {
    EXPECT_EQ(Log10IfKind(0, 0, 1), -308);
    EXPECT_EQ(Log10IfKind(-5, 1, 2), -308);
    EXPECT_EQ(Log10IfKind(100, 1, 2), 2);
    EXPECT_EQ(Log10IfKind(100, 1, 1), 100);
    EXPECT_EQ(Log10IfKind(100, 3, 0xFF), 100);
    EXPECT_NEAR(Exp10IfKind(2, 2, 4), 100, 1e-12);
    EXPECT_EQ(Exp10IfKind(2, 2, 3), 2);

    std::unique_ptr<Arry> a(Ramp(3, -1)); // -1, 0, 1
    a->At1D<double>(2) = 100;
    ArrayLog10IfKind(*a, 0, 2);
    EXPECT_EQ(a->At1D<double>(2), 100);
    ArrayLog10IfKind(*a, 0, 1);
    EXPECT_EQ(a->At1D<double>(0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(a->At1D<double>(1), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(a->At1D<double>(2), 2, 1e-15);
}

TEST(AxisScaleType, IndexRoundTrips) {
    for (int32_t index = -1; index <= 4; ++index) {
        Axis a;
        a.SetScaleTypeByIndex(index);
        EXPECT_EQ(a.ScaleTypeIndex(), index) << index;
    }
}

// The copy brings over limits, step, gaps, minor ticks and direction but not the position. The
// scale type follows only in part: type 1 stays, and a logarithmic axis keeps its own type when
// the source is logarithmic too.
TEST(AxisCopies, LinkedAxisTakesTheScale) {
    Axis ref;
    ref.SetScaleType(4, 1);
    ref.rangeMin = -1;
    ref.rangeMax = 2;
    ref.tickStep = 1;
    ref.startGap = 0.5;
    ref.endGap = 0.25;
    ref.minorTicks = 4;
    ref.minorPattern = 3;
    ref.reversed = 1;

    Axis linear;
    linear.position = 0.7;
    linear.CopyScaleFrom(ref);
    EXPECT_EQ(linear.scaleType, 4);
    EXPECT_EQ(linear.rangeMin, -1);
    EXPECT_EQ(linear.rangeMax, 2);
    EXPECT_EQ(linear.tickStep, 1);
    EXPECT_EQ(linear.startGap, 0.5);
    EXPECT_EQ(linear.endGap, 0.25);
    EXPECT_EQ(linear.minorTicks, 4);
    EXPECT_EQ(linear.minorPattern, 3);
    EXPECT_EQ(linear.reversed, 1);
    EXPECT_EQ(linear.position, 0.7);

    Axis undivided;
    undivided.SetScaleType(1, -1);
    undivided.CopyScaleFrom(ref);
    EXPECT_EQ(undivided.scaleType, 1);
    EXPECT_EQ(undivided.rangeMax, 2);

    Axis log;
    log.SetScaleType(3, 1);
    log.CopyScaleFrom(ref); // another logarithmic type does not change it
    EXPECT_EQ(log.scaleType, 3);
    Axis lin2;
    log.CopyScaleFrom(lin2);
    EXPECT_EQ(log.scaleType, 2);
}

// CopySettings takes over title and range but not the source's position, rounding error, record
// version or length. CopyAll brings the position, version and length as well, and still leaves
// axisId, so an axis keeps its identity under either copy.
TEST(AxisCopies, SettingsKeepPlacementAndVersion) {
    Axis from;
    from.SetTitle("Zeit");
    from.position = 0.3;
    from.position2 = 0.4;
    from.maxRoundingError = 9;
    from.recordVersion = 1;
    from.rangeMax = 42;
    from.axisLength = 3;

    Axis to;
    to.position = 0.8;
    to.axisId = 4;
    to.CopySettings(from);
    EXPECT_STREQ(to.title, "Zeit");
    EXPECT_EQ(to.rangeMax, 42);
    EXPECT_EQ(to.position, 0.8);
    EXPECT_EQ(to.position2, 0);
    EXPECT_EQ(to.maxRoundingError, 4);
    EXPECT_EQ(to.recordVersion, kAxisRecordVersion);
    EXPECT_EQ(to.axisLength, 0);

    to.CopyAll(from);
    EXPECT_EQ(to.position, 0.3);
    EXPECT_EQ(to.recordVersion, 1);
    EXPECT_EQ(to.axisLength, 3);
    EXPECT_EQ(to.axisId, 4u);
}

TEST(TickListOps, CapacitySortAndLabelledWalk) {
    TickList list;
    // With no capacity a push is dropped silently, so Reset must come first with enough room.
    list.Reset(0);
    list.Push(1, true, false);
    EXPECT_EQ(list.Count(), 0);

    list.Reset(4);
    list.Push(3, true, false);
    list.Push(std::nan(""), false, true);
    list.Push(1, false, true);
    list.Push(2, true, false);
    list.Push(9, true, false); // beyond the capacity
    EXPECT_EQ(list.Count(), 4);
    // NaN compares false with everything and would break an ordinary ordering; the sort puts it
    // last in both directions.
    list.Sort(false);
    EXPECT_EQ(list.ValueAt(0), 1);
    EXPECT_EQ(list.ValueAt(2), 3);
    EXPECT_TRUE(std::isnan(list.ValueAt(3)));
    list.Sort(true);
    EXPECT_EQ(list.ValueAt(0), 3);
    EXPECT_TRUE(std::isnan(list.ValueAt(3)));

    // The flags moved with their values during sorting, so the labelled 3 and 2 remain, in
    // descending order.
    list.KeepLabelled();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ValueAt(1), 2);

    Axis a;
    a.SetLimits(0, 4);
    EXPECT_EQ(list.FractionOf(1, a), 0.5);
}

// A step of exactly one decade stays exact, so a ten-decade logarithmic axis gets
// a labelled tick at every decade.
TEST(RoundStep, ExactDecadesStayExact) {
    // Compared exactly, because a step a hair off a whole decade would shift the ticks of a long
    // logarithmic axis or tip the choice to the next larger step.
    EXPECT_EQ(RoundStep(10), 1.0);
    EXPECT_EQ(RoundStep(100), 10.0);
    EXPECT_EQ(RoundStep(1), 0.1);
    Axis a;
    a.scaleType = 3;
    a.FitRange(0, 10, true);
    TickList ticks;
    a.MakeTicks(ticks, false);
    std::vector<double> labelled;
    for (int32_t i = 0; i < ticks.Count(); ++i)
        if (ticks.IsLabelled(i)) labelled.push_back(ticks.ValueAt(i));
    // Checked before the loop, which would pass without testing anything on an empty list.
    // Exponents 0 to 10 make 11 labels.
    ASSERT_GE(labelled.size(), 11u) << a.tickStep;
    for (size_t k = 0; k < labelled.size(); ++k)
        EXPECT_NEAR(labelled[k], a.rangeMin + double(k), 1e-9) << k;
}
