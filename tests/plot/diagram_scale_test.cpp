// Automatic scaling of a diagram's axes: which curves count for an axis, linked
// axes, contour diagrams, logarithmic axes, the depth axis of a new spatial
// diagram, and the conversions through a curve's axes.
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "support/plot/diagram_builder.h"

#include "core/arrays/arry.h"
#include "plot/model/curve.h"
#include "support/core/test_arrays.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

// X and Y axes named as new diagrams have them, in groups 0 .. groups - 1.
void AddAxes(Diagram& d, int32_t groups) {
    for (int32_t g = 0; g < groups; ++g) {
        for (int32_t kind = 0; kind < AxesOf(d).KindsInUse(); ++kind) {
            AxisDesc desc;
            desc.InitDefaultName(kind, g);
            ASSERT_NE(AddAxisFromDesc(d, desc), nullptr);
        }
    }
}

Curve* AddXY(Diagram& d, Arry* x, Arry* y, int32_t mask) {
    return AddCurveFromArrays(d, x, y, nullptr, mask, true, false);
}

} // namespace

TEST(DiagramScale, WithoutCurvesNothingChanges) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 1);
    EXPECT_EQ(ScalingOf(d).AutoScaleAll(true), nullptr);
    EXPECT_EQ(AxesOf(d).AxisById(0)->rangeMin, 0);
    EXPECT_EQ(AxesOf(d).AxisById(0)->rangeMax, 1);
    EXPECT_EQ(AxesOf(d).AxisById(0)->tickStep, 0.2);
}

TEST(DiagramScale, LinkedAxisTakesTheScaleOfItsReference) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 2); // group 1 undivided and linked to group 0
    Axis* x1 = AxesOf(d).AxisById(3);
    x1->SetScaleType(2, -1); // even a divided linked axis is not scaled itself
    AddXY(d, Values({0.5, 3}), Values({1, 2}), 1);
    AddXY(d, Values({11, 13.5}), Values({-4, 0.5}), 2);
    ASSERT_EQ(ScalingOf(d).AutoScaleAll(true), nullptr);
    const Axis* x0 = AxesOf(d).AxisById(0);
    // Both curves count for X0, the one of group 1 through the link.
    EXPECT_NEAR(x0->rangeMin, 0, 1e-12);
    EXPECT_NEAR(x0->rangeMax, 15, 1e-12); // step 2.5
    EXPECT_EQ(x1->rangeMin, x0->rangeMin);
    EXPECT_EQ(x1->rangeMax, x0->rangeMax);
    EXPECT_EQ(x1->tickStep, x0->tickStep);
    EXPECT_NEAR(AxesOf(d).AxisById(1)->rangeMin, -4, 1e-12);
    EXPECT_NEAR(AxesOf(d).AxisById(1)->rangeMax, 2, 1e-12);
    EXPECT_EQ(AxesOf(d).AxisById(4)->scaleType, 1);
    EXPECT_EQ(AxesOf(d).AxisById(4)->rangeMax, AxesOf(d).AxisById(1)->rangeMax);

    // Scaling the linked axis alone does nothing.
    x1->rangeMax = 99;
    EXPECT_EQ(ScalingOf(d).AutoScaleAxisIfFree(3, true), nullptr);
    EXPECT_EQ(x1->rangeMax, 99);
    ScalingOf(d).ResolveAxisLinks();
    EXPECT_EQ(x1->rangeMax, x0->rangeMax);
}

TEST(DiagramScale, CurvesWithoutFiniteDataAreSkipped) {
    const double nan = std::nan("");
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 1);
    AddXY(d, Values({nan, nan}), Values({1, 2}), 1);
    ASSERT_EQ(ScalingOf(d).AutoScaleAxis(0, true, true), nullptr);
    // No range at all: 0 to 0, widened.
    EXPECT_NEAR(AxesOf(d).AxisById(0)->rangeMin, -0.1, 1e-12);
    EXPECT_NEAR(AxesOf(d).AxisById(0)->rangeMax, 0.1, 1e-12);

    AddXY(d, Values({2, nan, 8}), Values({1, 2, 3}), 1);
    ASSERT_EQ(ScalingOf(d).AutoScaleKind(0, true), nullptr);
    EXPECT_NEAR(AxesOf(d).AxisById(0)->rangeMin, 2, 1e-12);
    EXPECT_NEAR(AxesOf(d).AxisById(0)->rangeMax, 8, 1e-12);
}

TEST(DiagramScale, AxisWithoutOwnCurvesUsesTheGroupBefore) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 2);
    AxesOf(d).AxisById(3)->link = 0; // group 1 X free, but no curve of its own
    AddXY(d, Values({3, 7}), Values({1, 2}), 1);
    ASSERT_EQ(ScalingOf(d).AutoScaleGroup(1, true), nullptr);
    EXPECT_NEAR(AxesOf(d).AxisById(3)->rangeMin, 3, 1e-12);
    EXPECT_NEAR(AxesOf(d).AxisById(3)->rangeMax, 7, 1e-12);
}

TEST(DiagramScale, GroupsBeyondFifteenCountAsTheLast) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    for (int32_t g = 0; g <= 20; ++g)
        AddAxisNamed(d, kAxisX, g, "X", 0);
    AddXY(d, Values({100, 200}), Values({1, 2}), 1 << 14);
    AddXY(d, Values({0, 1}), Values({1, 2}), 1);
    ASSERT_EQ(ScalingOf(d).AutoScaleAxis(60, true, true), nullptr);
    EXPECT_NEAR(AxesOf(d).AxisById(60)->rangeMin, 100, 1e-9);
    EXPECT_NEAR(AxesOf(d).AxisById(60)->rangeMax, 200, 1e-9);
}

TEST(DiagramScale, ContourAxesKeepTheDataRangeWithFreshTicks) {
    DiagramPtr owned = MakeDiagram(kDiagramContour);
    Diagram& d = *owned;
    AddAxes(d, 1);
    ASSERT_NE(AddCurveFromArrays(d, Ramp(3, 0.5), Ramp(4, 0.13), Grid(3, 4), 1, true, false),
              nullptr);
    ASSERT_EQ(ScalingOf(d).AutoScaleAll(true), nullptr);
    const Axis* x = AxesOf(d).AxisById(0);
    EXPECT_EQ(x->rangeMin, 0.5); // not rounded
    EXPECT_EQ(x->rangeMax, 2.5);
    EXPECT_NEAR(x->tickStep, 0.5, 1e-12); // the rounded step, not a tenth of the range
    const Axis* y = AxesOf(d).AxisById(1);
    EXPECT_EQ(y->rangeMin, 0.13);
    EXPECT_NEAR(y->startGap, 0.37, 1e-7);  // 0.13 .. 3.13: first tick at 0.5
    const Axis* z = AxesOf(d).AxisById(2); // Z is rounded: 0 .. 23 -> 0 .. 25
    EXPECT_NEAR(z->rangeMin, 0, 1e-12);
    EXPECT_NEAR(z->rangeMax, 25, 1e-9);
}

TEST(DiagramScale, LogarithmicAxisScalesTheDecadesOfPositiveData) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 1);
    AxesOf(d).AxisById(1)->SetScaleType(3, 1);
    AddXY(d, Values({1, 2, 3, 4}), Values({-1, 0, 10, 1000}), 1);
    ASSERT_EQ(ScalingOf(d).AutoScaleAxis(1, true, true), nullptr);
    EXPECT_EQ(AxesOf(d).AxisById(1)->rangeMin, 1);
    EXPECT_EQ(AxesOf(d).AxisById(1)->rangeMax, 3);
    EXPECT_EQ(AxesOf(d).AxisById(1)->tickStep, 1);

    Curve* c = CurvesOf(d).CurveAt(0);
    double lo = 0;
    double hi = 0;
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 2));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 1000);
    EXPECT_FALSE(c->DataRange(2, 2, lo, hi, true, 0));
    c->SwapXY(-1); // X and Y exchanged
    ASSERT_TRUE(c->DataRange(0, 2, lo, hi, true, 0));
    EXPECT_EQ(hi, 1000);

    AddXY(d, Values({1, 2}), Values({-3, 0}), 1);
    ASSERT_TRUE(CurvesOf(d).CurveAt(1)->DataRange(1, 2, lo, hi, false, 2));
    EXPECT_EQ(lo, -308);
    EXPECT_EQ(hi, -308);
}

// The range is read from the curve's arrays as they lie: integer elements, and
// only the elements a view shows.
TEST(DiagramScale, DataRangeReadsIntegerArraysAndViewsAsTheyLie) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 1);
    auto* integers = new Arry;
    integers->Construct1D(kArryInt32, 4);
    const int32_t values[] = {7, -3, 12, 5};
    for (int32_t i = 0; i < 4; ++i)
        integers->At1D<int32_t>(i) = values[i];
    Curve* c = AddXY(d, Values({1, 2, 3, 4}), integers, 1);
    double lo = 0, hi = 0;
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 12);

    Arry* every = Values({INFINITY, 1, 200, -2, 300, 3});
    every->SubRangeN(1, 3, 2, 0); // 1, -2, 3
    Arry* x = Values({10, 20, 30, 40, 50, 60});
    x->SubRangeN(0, 3, 2, 0); // 10, 30, 50
    Curve* view = AddXY(d, x, every, 1);
    ASSERT_TRUE(view->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 3);
    ASSERT_TRUE(view->DataRange(1, 2, lo, hi, true, 2));
    EXPECT_EQ(lo, 0); // log10 of the smallest positive value
    EXPECT_NEAR(hi, std::log10(3.0), 1e-15);
    ASSERT_TRUE(view->DataRange(0, 2, lo, hi, true, 0));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 50);
}

TEST(DiagramScale, DataRangeOfSpatialDataInBothArrangements) {
    DiagramPtr owned = MakeDiagram(kDiagram3D);
    Diagram& d = *owned;
    Curve* grid = AddCurveFromArrays(d, Ramp(3), Ramp(4, 5), Grid(3, 4), 1, true, false);
    Curve* flat = AddXY(d, Ramp(3, 1), Values({7, -2, 4}), 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(flat, nullptr);
    double lo = 0;
    double hi = 0;
    ASSERT_TRUE(grid->DataRange(2, 3, lo, hi, true, 0));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 23);
    // A flat curve stands at its section position in depth; Y goes up.
    ASSERT_TRUE(flat->DataRange(2, 3, lo, hi, true, 0));
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 7);
    flat->SetSection(-2, 0.5);
    EXPECT_FALSE(flat->DataRange(1, 3, lo, hi, true, 0));
    flat->SetSection(-1, 6);
    ASSERT_TRUE(flat->DataRange(1, 3, lo, hi, true, 0));
    EXPECT_EQ(lo, 6);
    EXPECT_EQ(hi, 6);
    // Spatial data in a flat diagram: the section drawn, or all of Z when every
    // section is drawn.
    ASSERT_TRUE(grid->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(hi, 21.5);
    grid->SetSection(-3, 0);
    ASSERT_TRUE(grid->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(hi, 23);
}

TEST(DiagramScale, NewDepthAxisIsScaledWhenTheDiagramBecomesSpatial) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 1);
    Curve* c = AddXY(d, Values({1, 2}), Values({3, 4}), 1);
    c->SetSection(-1, 5);
    ChangeDiagramType(d, kDiagram3D);
    const Axis* depth = AxesOf(d).AxisById(1);
    ASSERT_NE(depth, nullptr);
    EXPECT_NEAR(depth->rangeMin, 4.7, 1e-9);
    EXPECT_NEAR(depth->rangeMax, 5.3, 1e-9);
}

TEST(DiagramScale, ConversionsThroughTheCurveAxes) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 1);
    Curve* c = AddXY(d, Values({1, 2}), Values({3, 4}), 1);
    Axis* y = AxesOf(d).AxisById(1);
    y->SetLimits(0, 4);
    y->SetScaleType(3, 1);
    AxesOf(d).AxisById(0)->SetLimits(10, 20);
    EXPECT_EQ(ScalingOf(d).LogMask(c), 2u);
    EXPECT_EQ(ScalingOf(d).LogMask(nullptr), 0u);
    EXPECT_EQ(ScalingOf(d).LogBit(c, 1), 2u);
    EXPECT_EQ(ScalingOf(d).LogBit(c, 0), 0u);
    EXPECT_NEAR(ScalingOf(d).FractionToValue(1, c, 0.5, -1), 100, 1e-9);
    EXPECT_EQ(ScalingOf(d).FractionToValue(1, c, 0.5, 0), 2);
    EXPECT_NEAR(ScalingOf(d).ValueToFraction(1, c, 100, -1), 0.5, 1e-12);
    EXPECT_EQ(ScalingOf(d).ValueToFraction(0, c, 15, -1), 0.5);
    EXPECT_EQ(ScalingOf(d).ScaleBySpan(0, c, 5), 0.5);
    EXPECT_EQ(ScalingOf(d).ScaleBySpan(2, c, 5), 0); // no Z in a flat diagram

    std::unique_ptr<Arry> a(Values({1, 100, 10000}));
    ScalingOf(d).ArrayValueToFraction(1, c, *a, -1);
    EXPECT_NEAR(a->At1D<double>(1), 0.5, 1e-12);
    EXPECT_NEAR(a->At1D<double>(2), 1, 1e-12);

    EXPECT_EQ(ScalingOf(d).CurveAxisOrFail(1, c), y);
    EXPECT_EQ(ScalingOf(d).CurveAxisOrFail(2, c), nullptr);
    EXPECT_EQ(LayoutOf(d).drawStatus.Code(), 330);
}

TEST(DiagramScale, UnreadableDataStopTheScalingWithAnError) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    AddAxes(d, 1);
    auto* complexY = new Arry;
    complexY->Construct1D(kArryComplex, 2);
    ASSERT_NE(AddXY(d, Values({1, 2}), complexY, 1), nullptr);
    LayoutOf(d).drawStatus.Set(1, 1, "alt", 0);
    const char* error = ScalingOf(d).AutoScaleAll(true);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(LayoutOf(d).drawStatus.Code(), 320);
    EXPECT_EQ(LayoutOf(d).drawStatus.Severity(), 3);
    EXPECT_NE(std::string(error).find("beim Berechnen der Achse 2"), std::string::npos) << error;
    // X was scaled before the failing Y axis.
    EXPECT_NEAR(AxesOf(d).AxisById(0)->rangeMax, 2, 1e-12);
    EXPECT_EQ(AxesOf(d).AxisById(1)->rangeMax, 1);
}

TEST(DiagramScale, ErrorBarsAndVectorsWidenTheRange) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    Curve* c = AddXY(d, Values({1, 2, 3}), Values({10, 20, 30}), 1);
    ASSERT_NE(c, nullptr);
    struct Case {
        int32_t kind;    // extraKind: 0 error bars, 1 vectors
        int32_t lowMode; // mode of slot 2 (4: the upper slot serves both sides)
        int32_t highMode;
        double constant; // of the upper slot
        double min, max;
    } cases[] = {
        {0, 4, 1, 5, 5, 35},    // constant bars on both sides
        {0, 0, 1, 5, 10, 35},   // only the upper side
        {0, 4, 2, 0.5, 5, 45},  // relative: v -/+ 0.5 |v|
        {1, 4, 1, -5, 5, 30},   // vector of negative constant: lower end only
        {1, 4, 2, -2, -30, 30}, // vector end points v (1 - 2)
        {-1, 4, 1, 5, 10, 30},  // extra fields off
    };
    for (const Case& k : cases) {
        c->extraKind = int16_t(k.kind);
        c->ExtraSlotAt(2).mode = int16_t(k.lowMode);
        c->ExtraSlotAt(3).mode = int16_t(k.highMode);
        c->ExtraSlotAt(3).constant = k.constant;
        double lo = 0;
        double hi = 0;
        ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 0));
        EXPECT_EQ(lo, k.min) << k.kind << " " << k.highMode << " " << k.constant;
        EXPECT_EQ(hi, k.max) << k.kind << " " << k.highMode << " " << k.constant;
        ASSERT_TRUE(c->DataRange(1, 2, lo, hi, false, 0));
        EXPECT_EQ(lo, 10);
        EXPECT_EQ(hi, 30);
    }

    // Array bars use their magnitudes above 0; on a log axis a lower end at or
    // below 0 falls back to the data.
    c->extraKind = 0;
    c->SetExtraArray(3, Values({15, -1, 2}), true);
    c->ExtraSlotAt(2).mode = int16_t(4);
    double lo = 0;
    double hi = 0;
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 32);
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 2));
    EXPECT_NEAR(lo, std::log10(20.0), 1e-12);
    EXPECT_NEAR(hi, std::log10(32.0), 1e-12);
    // An array of another length is not applied.
    c->SetExtraArray(3, Values({1, 2}), true);
    ASSERT_TRUE(c->DataRange(1, 2, lo, hi, true, 0));
    EXPECT_EQ(hi, 30);
}
