// Error bars and vector arrows: offsets of every entry kind on linear and
// logarithmic axes, clamping at the plot border, caps, arrow heads, the legend
// sample and the strokes drawn for one point.
#include "plot/draw/error_bars.h"
#include "plot/draw/curve_prep.h"

#include "core/arrays/arry.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"
#include "scaled_device.h"
#include "support/core/test_arrays.h"
#include "support/plot/test_diagrams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 2-D diagram, X 0 .. 10 and Y 0 .. 100 (or 1 .. 100 logarithmic), and a
// curve whose drawn points are given as data values and normalised positions.
struct Bars {
    // The diagram is handed a pointer to this device by PrepareOutput. Members are destroyed in
    // reverse order, so declaring the device first keeps it alive until the diagram is gone.
    ScaledDevice dev;
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    Curve* c = nullptr;
    std::unique_ptr<Arry> x, y; // data values
    Arry nx, ny;                // normalised
    ErrorBarData data;
    ErrorBarSet set;

    // On linear axes the default points land at the fractions (0.2, 0.5) and (0.95, 0.95). The
    // first leaves room for a bar on both sides, the second lies close to the upper right corner,
    // so that bars there run into the border.
    explicit Bars(std::initializer_list<double> xs = {2, 9.5},
                  std::initializer_list<double> ys = {50, 95}, bool logY = false) {
        AddXYAxes(d, 10, 100);
        if (logY) {
            Axis* ay = AxesOf(d).AxisAt(kAxisY, 0);
            ay->SetScaleType(3, 1);
            // The range of this axis is given in decades: 0 to 2 stands for the values 1 to 100,
            // so one decade is half the axis height.
            ay->SetRange(0, 2, 0);
        }
        // The ramps only give the curve the right number of points. The values and positions the
        // bars are computed from reach the set through data and Points().
        c = AddCurveFromArrays(d, Ramp(int32_t(xs.size())), Ramp(int32_t(xs.size())), nullptr, 1,
                               true, false);
        c->extraKind = 0;
        c->symbolSize = 100;
        SettingsOf(d).symbolScale = 100;
        PrepareOutput(d, &dev);
        // The tests count strokes, so whatever the preparation recorded has to go first.
        dev.calls.clear();
        x.reset(Values(xs));
        y.reset(Values(ys));
        // The positions are converted in place and therefore need copies. The data values must
        // stay as they are, because relative errors and logarithmic axes are computed from them.
        nx.CopyConstruct(*x, kArryDouble, 0);
        ny.CopyConstruct(*y, kArryDouble, 0);
        ScalingOf(d).ArrayValueToFraction(kAxisX, c, nx, -1);
        ScalingOf(d).ArrayValueToFraction(kAxisY, c, ny, -1);
        data.count = x->Count();
        data.values[0] = x.get();
        data.values[1] = y.get();
    }
    // Slots come in pairs of lower and upper: 0 and 1 for X, 2 and 3 for Y of a 2-D curve. Set
    // them before Init, which turns the slots into entries.
    void Slot(int32_t slot, int32_t mode, double constant) {
        c->ExtraSlotAt(slot).mode = int16_t(mode);
        c->ExtraSlotAt(slot).constant = constant;
    }
    // False means that no usable entry came out of the slots, which the tests for a negative mode
    // and a wrong array length rely on.
    bool Init() { return set.Init(*c, d, ScalingOf(d).LogMask(c), &data); }
    const Arry* const* Points() const {
        points[0] = &nx;
        points[1] = &ny;
        return points;
    }
    // The bar of entry k at point i, or NaN when there is none.
    double Bar(int32_t k, int32_t i) {
        // BarAt works on the entry selected by index and leaves its result in the set, so vector,
        // clampCount, CapX() and CapY() describe the bar asked for last. Entries 0 and 1 run along
        // X, the others along Y.
        set.index = k;
        if (!set.BarAt(Points(), i)) return NAN;
        return k < 2 ? set.vector[0] : set.vector[1];
    }
    // Held in the fixture because Points() returns its address; mutable because that method is
    // const and fills it on each call.
    mutable const Arry* points[2] = {nullptr, nullptr};
};

struct KindCase {
    const char* name;
    bool logY;
    int32_t mode;
    double constant;
    std::vector<double> array; // slot array of mode 3
    double upper;              // the Y bars at point 0
    double lower;
};

const double kLog15 = (std::log10(15.0) - 1) / 2;
const double kLog5 = (std::log10(5.0) - 1) / 2;

const KindCase kKindCases[] = {
    {"constant", false, kExtraAbsolute, 10, {}, 0.1, -0.1},
    {"relative", false, kExtraRelative, 0.1, {}, 0.05, -0.05},
    {"array", false, kExtraArray, 0, {5, 20}, 0.05, -0.05},
    {"array_factor_one", false, kExtraArray, 1, {5, 20}, 0.05, -0.05},
    {"array_factor_two", false, kExtraArray, 2, {5, 20}, 0.1, -0.1},
    // Y at 10 on a log axis of two decades: fraction 0.5.
    {"log_constant", true, kExtraAbsolute, 5, {}, kLog15, kLog5},
    {"log_relative", true, kExtraRelative, 0.25, {}, std::log10(1.25) / 2, std::log10(0.75) / 2},
    {"log_array", true, kExtraArray, 0, {5, 20}, kLog15, kLog5},
    // A factor scales the array's errors, as on a linear axis.
    {"log_array_factor_two", true, kExtraArray, 2, {2.5, 20}, kLog15, kLog5},
};

class ErrorBarKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ErrorBarKinds, OffsetsOfTheYEntries) {
    const KindCase& k = GetParam();
    Bars f({2, 9.5}, {k.logY ? 10.0 : 50.0, 95}, k.logY);
    // A lower slot in mode 4 follows the upper one, which is why setting slot 3 alone yields both
    // bars.
    f.Slot(3, k.mode, k.constant); // Y upper; Y lower stays in mode 4
    Arry array;
    if (!k.array.empty()) {
        array.Construct1D(kArryDouble, int32_t(k.array.size()));
        for (size_t i = 0; i < k.array.size(); ++i)
            array.At1D<double>(int32_t(i)) = k.array[i];
        f.data.extras[2] = f.data.extras[3] = &array;
    }
    ASSERT_TRUE(f.Init());
    // One bit per entry: bits 2 and 3 are Y lower and Y upper.
    EXPECT_EQ(f.set.mask, 0xC);
    EXPECT_EQ(f.set.entries[3].kind, k.mode + (k.logY ? kBarLogAxis : 0));
    EXPECT_NEAR(f.Bar(3, 0), k.upper, 1e-12);
    EXPECT_NEAR(f.Bar(2, 0), k.lower, 1e-12);
    EXPECT_EQ(f.set.clampCount, 0);
    EXPECT_TRUE(std::isnan(f.Bar(0, 0))); // no X errors
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorBarKinds, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ErrorBars, NegativeModeHasNoEntries) {
    Bars f;
    f.Slot(3, kExtraAbsolute, 10);
    // The slot is filled in properly, so it is the negative kind alone that suppresses the
    // entries.
    f.c->extraKind = -1;
    EXPECT_FALSE(f.Init());
    EXPECT_EQ(f.set.step, kBarsNone);
    EXPECT_EQ(f.set.mask, 0);
    EXPECT_FALSE(f.set.HasEntries());
}

TEST(ErrorBars, WithoutDataOnlyTheMask) {
    Bars f;
    f.Slot(1, kExtraRelative, 0.1);
    // Without data the mask is still worked out from the slots, here bits 0 and 1 for the X pair,
    // but no entries are set up. The legend sample uses the set in this state.
    EXPECT_TRUE(f.set.Init(*f.c, f.d, 0, nullptr));
    EXPECT_EQ(f.set.step, kBarsErrors);
    EXPECT_EQ(f.set.mask, 0x3);
    EXPECT_FALSE(f.set.HasEntries());
}

TEST(ErrorBars, RelativeErrorOfOneOnALogAxisDropsTheLowerEntry) {
    Bars f({2, 9.5}, {10, 95}, true);
    // The lower end would be 10 - 1 * 10 = 0, which has no logarithm, so the entry is left out
    // altogether. The upper end is 20, that is log10(2) / 2 = 0.15 above the point.
    f.Slot(3, kExtraRelative, 1);
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(f.set.mask, 0x8);
    EXPECT_TRUE(std::isnan(f.Bar(2, 0)));
    EXPECT_NEAR(f.Bar(3, 0), std::log10(2.0) / 2, 1e-12);
}

TEST(ErrorBars, ArrayOfTheWrongLengthIsDropped) {
    Bars f;
    f.Slot(3, kExtraArray, 0);
    // Three elements against two drawn points: the array cannot be matched to the points, and with
    // both Y entries gone Init reports failure.
    std::unique_ptr<Arry> three(Values({1, 2, 3}));
    f.data.extras[2] = f.data.extras[3] = three.get();
    EXPECT_FALSE(f.Init());
    EXPECT_EQ(f.set.mask, 0);
}

// The array of every data point takes the drawn points' data indices.
TEST(ErrorBars, IndexMapPicksTheArrayElementsOfTheDrawnPoints) {
    Bars f;
    f.Slot(3, kExtraArray, 0);
    std::unique_ptr<Arry> a(Values({100, 5, 20}));
    IndexMap map;
    map.index[0].Construct1D(kArryInt32, 2);
    // The drawn points are the data points 1 and 2, so the map reduces {100, 5, 20} to {5, 20}.
    // That gives the length Init requires, and point 0 gets the error 5, not 100.
    map.index[0].At1D<int32_t>(0) = 1;
    map.index[0].At1D<int32_t>(1) = 2;
    map.flags = kIndexArrayX;
    map.ApplyToErrorArray(0, *a);
    f.data.extras[3] = f.data.extras[2] = a.get();
    ASSERT_TRUE(f.Init());
    EXPECT_NEAR(f.Bar(3, 0), 0.05, 1e-12);
}

TEST(ErrorBars, NotFiniteValueDrawsNoBar) {
    Bars f;
    f.Slot(3, kExtraArray, 0);
    // A NaN affects only its own point; the entry as a whole stays valid. The second point checks
    // the border case 95 + 5 = 100, which just fits.
    std::unique_ptr<Arry> a(Values({NAN, 5}));
    f.data.extras[3] = f.data.extras[2] = a.get();
    ASSERT_TRUE(f.Init());
    EXPECT_TRUE(std::isnan(f.Bar(3, 0)));
    EXPECT_NEAR(f.Bar(3, 1), 0.05, 1e-12); // ends exactly at the top edge
}

TEST(ErrorBars, BarLeavingThePlotIsCutAndLosesItsCap) {
    Bars f;
    f.Slot(3, kExtraAbsolute, 10);
    ASSERT_TRUE(f.Init());
    // 95 + 10 = 105 lies beyond the axis, so only 0.05 of the 0.1 remains. A cut bar gets no cap,
    // since its end no longer marks the error value. The next call to Bar starts with a fresh
    // clampCount.
    EXPECT_NEAR(f.Bar(3, 1), 0.05, 1e-12); // from 0.95 to the top edge
    EXPECT_EQ(f.set.clampCount, 1);
    EXPECT_EQ(f.set.CapX(), 0);
    EXPECT_EQ(f.set.CapY(), 0);
    EXPECT_NEAR(f.Bar(3, 0), 0.1, 1e-12);
    EXPECT_EQ(f.set.clampCount, 0);
    EXPECT_GT(f.set.CapX(), 0);
}

TEST(ErrorBars, CapsAcrossTheBar) {
    Bars f;
    f.Slot(1, kExtraAbsolute, 1);
    f.Slot(3, kExtraAbsolute, 10);
    ASSERT_TRUE(f.Init());
    const double h = LayoutOf(f.d).digitWidth; // scale 100 %, symbol size 100 %
    EXPECT_NEAR(f.set.capX, 0.5 * h, 1e-15);
    // X and Y positions are fractions of different lengths, so the cap's half length needs the
    // device scale in Y to look equal in both directions.
    EXPECT_NEAR(f.set.capY, 0.5 * h * LayoutOf(f.d).DeviceScale(), 1e-15);
    f.Bar(1, 0); // an x error: vertical cap
    EXPECT_EQ(f.set.CapX(), 0);
    EXPECT_EQ(f.set.CapY(), f.set.capY);
    f.Bar(3, 0); // a y error: horizontal cap
    EXPECT_EQ(f.set.CapX(), f.set.capX);
    EXPECT_EQ(f.set.CapY(), 0);
    SettingsOf(f.d).symbolScale = 0;
    // Cap sizes are computed in Init, so a changed symbol scale takes effect only after another
    // call.
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(f.set.capX, 0);
}

TEST(ErrorBars, XAndYBarsDrawnWithCaps) {
    Bars f;
    f.Slot(1, kExtraAbsolute, 1);
    f.Slot(3, kExtraAbsolute, 10);
    ASSERT_TRUE(f.Init());
    f.set.DrawAt(f.d, f.Points(), 0, SettingsOf(f.d).relWidth, SettingsOf(f.d).relHeight);
    // Four bars of two strokes each: the bar and its cap.
    EXPECT_EQ(f.dev.CallsStartingWith("LineTo").size(), 8u);
    f.dev.calls.clear();
    // Both upper ends, 10.5 and 105, leave the plot. Two lower bars with caps and two upper ones
    // without make 2 * 2 + 2 = 6 strokes.
    f.set.DrawAt(f.d, f.Points(), 1, SettingsOf(f.d).relWidth, SettingsOf(f.d).relHeight);
    // At (0.95, 0.95) the upper bars are cut and have no cap.
    EXPECT_EQ(f.dev.CallsStartingWith("LineTo").size(), 6u);
}

TEST(ErrorBars, ThreeDimensionalCurveOfTwoArraysHasZEntriesFromItsY) {
    ScaledDevice dev;
    DiagramPtr owned = MakeDiagram(kDiagram3D);
    Diagram& d = *owned;
    for (int32_t kind = 0; kind < 3; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        AddAxisFromDescEx(d, desc);
        AxesOf(d).AxisAt(kind, 0)->SetRange(0, kind == kAxisZ ? 100 : 10, 0);
    }
    Curve* c = AddCurveFromArrays(d, Ramp(2), Ramp(2), nullptr, 1, true, false);
    c->extraKind = 0;
    c->ExtraSlotAt(3).mode = int16_t(kExtraRelative);
    c->ExtraSlotAt(3).constant = 0.1;
    PrepareOutput(d, &dev);
    std::unique_ptr<Arry> x(Values({2, 4})), y(Values({0, 0})), z(Values({50, 20}));
    ErrorBarData data;
    data.count = 2;
    data.values[0] = x.get();
    // The curve's second array supplies its heights here, so the values go into the third place
    // and slot 3 drives the entries 4 and 5 instead of 2 and 3.
    data.values[2] = z.get();
    ErrorBarSet set;
    ASSERT_TRUE(set.Init(*c, d, 0, &data));
    EXPECT_EQ(set.count, 6);
    EXPECT_EQ(set.mask, 0x30); // no depth entries for a curve of two arrays
    std::unique_ptr<Arry> nz(Values({0.5, 0.2}));
    const Arry* points[3] = {x.get(), y.get(), nz.get()};
    // 10 % of 50 on an axis of 0 to 100 is 0.05 upwards; for the second point 10 % of 20 gives
    // 0.02 downwards. An entry missing from the mask and an index beyond the entries both yield
    // NaN.
    EXPECT_NEAR(set.EntryOffset(5, points, 0), 0.05, 1e-12);
    EXPECT_NEAR(set.EntryOffset(4, points, 1), -0.02, 1e-12);
    EXPECT_TRUE(std::isnan(set.EntryOffset(3, points, 0)));
    EXPECT_TRUE(std::isnan(set.EntryOffset(40, points, 0)));
}

// Vectors -----------------------------------------------------------------------------

TEST(Vectors, OnlyTheUpperFieldsCount) {
    Bars f;
    f.c->extraKind = 1;
    f.Slot(0, kExtraAbsolute, 5); // ignored
    f.Slot(2, kExtraAbsolute, 50);
    f.Slot(3, kExtraAbsolute, -10);
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(f.set.step, kBarsVectors);
    EXPECT_EQ(f.set.mask, 0x8);
    ASSERT_TRUE(f.set.VectorAt(f.Points(), 0, 0.5, 0.4));
    EXPECT_EQ(f.set.vector[0], 0);
    // The sign of the constant gives the direction: -10 of 100 is -0.1, which VectorAt then
    // multiplies by the height 0.4 passed to it.
    EXPECT_NEAR(f.set.vector[1], -0.1 * 0.4, 1e-12);
}

TEST(Vectors, ClampedToTheSquareKeepingTheDirection) {
    struct Case {
        double x, y, cx, cy; // data point and constants
        double vx, vy;       // expected, normalised
        int32_t clamped;
    };
    // Cutting scales both components by the same factor, X before Y. In the last case (-1, -0.4)
    // starts at (0.5, 0.1): X allows half, leaving (-0.5, -0.2), and Y allows half of that,
    // leaving (-0.25, -0.1) after two cuts.
    const Case cases[] = {
        {5, 50, 10, 20, 0.5, 0.1, 1}, // (1, 0.2) from the centre
        {5, 50, 0, 70, 0, 0.5, 1},    // (0, 0.7)
        {5, 50, 1, 10, 0.1, 0.1, 0},  // inside
        {9.5, 50, 1, -10, 0.05, -0.05, 1}, {5, 10, -10, -40, -0.25, -0.1, 2}, // x cut first, then y
    };
    for (const Case& k : cases) {
        Bars f({k.x}, {k.y});
        f.c->extraKind = 1;
        f.Slot(1, kExtraAbsolute, k.cx);
        f.Slot(3, kExtraAbsolute, k.cy);
        ASSERT_TRUE(f.Init());
        ASSERT_TRUE(f.set.VectorAt(f.Points(), 0, 1, 1));
        EXPECT_NEAR(f.set.vector[0], k.vx, 1e-12) << k.cx << " " << k.cy;
        EXPECT_NEAR(f.set.vector[1], k.vy, 1e-12) << k.cx << " " << k.cy;
        EXPECT_EQ(f.set.clampCount, k.clamped) << k.cx << " " << k.cy;
    }
}

TEST(Vectors, RelativeComponentIsSigned) {
    Bars f({2}, {50});
    f.c->extraKind = 1;
    f.Slot(3, kExtraRelative, -0.2);
    ASSERT_TRUE(f.Init());
    ASSERT_TRUE(f.set.VectorAt(f.Points(), 0, 1, 1));
    // Unlike the length of an error bar, the component keeps its sign: -0.2 * 50 = -10, or -0.1 of
    // the axis.
    EXPECT_NEAR(f.set.vector[1], -0.1, 1e-12);
}

TEST(Vectors, ArrowHeadAtTheTip) {
    Bars f;
    f.c->extraKind = 1;
    f.Slot(1, kExtraAbsolute, 1);
    ASSERT_TRUE(f.Init());
    const double h = LayoutOf(f.d).digitWidth;
    // For vectors the cap fields describe the head: capX is the length from tip to notch, capY
    // half the width, and back how far the barbs reach behind the notch.
    EXPECT_NEAR(f.set.capX, 0.75 * h, 1e-15);
    EXPECT_NEAR(f.set.capY, h / 3, 1e-15);
    EXPECT_NEAR(f.set.back, 0.25 * h, 1e-15);
    f.set.SetArrow(0.1, 0);
    ASSERT_TRUE(f.set.ArrowHead(0.2, 0.3, 1));
    EXPECT_NEAR(f.set.head[6], 0.3, 1e-15); // tip
    EXPECT_NEAR(f.set.head[7], 0.3, 1e-15);
    EXPECT_NEAR(f.set.head[2], 0.3 - 0.75 * h, 1e-15); // notch
    EXPECT_NEAR(f.set.head[0], 0.3 - h, 1e-15);        // barbs
    EXPECT_NEAR(f.set.head[1], 0.3 - h / 3, 1e-15);
    EXPECT_NEAR(f.set.head[5], 0.3 + h / 3, 1e-15);
    // A short vector puts the notch at its start.
    f.set.SetArrow(0.1 * h, 0);
    ASSERT_TRUE(f.set.ArrowHead(0, 0, 1));
    EXPECT_NEAR(f.set.head[2], 0, 1e-15);
    f.set.SetArrow(0, 0);
    EXPECT_FALSE(f.set.ArrowHead(0, 0, 1));
}

TEST(Vectors, DrawnAsLineAndFilledHead) {
    Bars f;
    f.c->extraKind = 1;
    f.Slot(1, kExtraAbsolute, 1);
    f.Slot(3, kExtraAbsolute, 10);
    ASSERT_TRUE(f.Init());
    f.set.DrawAt(f.d, f.Points(), 0, SettingsOf(f.d).relWidth, SettingsOf(f.d).relHeight);
    EXPECT_EQ(f.dev.CallsStartingWith("LineTo").size(), 1u);
    EXPECT_EQ(f.dev.CallsStartingWith("Polygon").size(), 1u);
    f.dev.calls.clear();
    f.set.DrawAt(f.d, f.Points(), 1, SettingsOf(f.d).relWidth,
                 SettingsOf(f.d).relHeight); // cut: no head
    EXPECT_EQ(f.dev.CallsStartingWith("LineTo").size(), 1u);
    EXPECT_TRUE(f.dev.CallsStartingWith("Polygon").empty());
}

// The legend sample -------------------------------------------------------------------

TEST(LegendBar, DirectionAndSideOfTheEntry) {
    Bars f;
    f.Slot(3, kExtraAbsolute, 10);
    ASSERT_TRUE(f.set.Init(*f.c, f.d, 0, nullptr));
    f.set.index = 2;
    EXPECT_TRUE(f.set.LegendBar(0.1));
    EXPECT_EQ(f.set.vector[0], 0);
    EXPECT_EQ(f.set.vector[1], -0.1);
    // The vector is filled in even though the result is false: the return value only tells whether
    // the mask contains the entry, and here it has no X errors.
    f.set.index = 1;
    EXPECT_FALSE(f.set.LegendBar(0.1));
    EXPECT_EQ(f.set.vector[0], 0.1);
    EXPECT_EQ(f.set.vector[1], 0);
    // The depth direction of a 3-D diagram is drawn diagonally.
    f.set.count = 6;
    f.set.index = 3;
    f.set.LegendBar(0.1);
    EXPECT_NEAR(f.set.vector[0], 0.0707, 1e-12);
    EXPECT_NEAR(f.set.vector[1], 0.0707, 1e-12);
}

TEST(ArrowHeadPoints, SameHeadAsTheAxisArrow) {
    Bars f;
    LayoutOf(f.d).DrawArrow(0.1, 0.1, 0.3, 0.0, 100, 1);
    const auto polygons = f.dev.CallsStartingWith("Polygon");
    ASSERT_EQ(polygons.size(), 1u);
    DblPoint p[4];
    const double m = 100 * LayoutOf(f.d).digitWidth * 0.01;
    ASSERT_TRUE(ArrowHeadPoints(0.1, 0.1, 0.3, 0, 0.75 * m, 0.25 * m, m / 3, 1, p));
    // The recorded call holds whole device coordinates as text, so the computed tip goes through
    // the same mapping before it is looked up there.
    const win::POINT tip = f.dev.Map(p[3].x, p[3].y);
    EXPECT_NE(polygons[0].find(std::to_string(tip.x) + " " + std::to_string(tip.y)),
              std::string::npos);
}

} // namespace
