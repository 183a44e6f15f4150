// The drawing interface of a diagram and the curve pen (dash patterns, steep
// segments, hidden lines), on a recording device.
#include "plot/draw/projection3d.h"

#include "support/plot/recording_device.h"
#include "scaled_device.h"
#include "plot/model/diagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Scaled = ScaledDevice;

TEST(DiagramDrawing, ForwardsToTheOutputDevice) {
    Scaled dev;
    Diagram d(kDiagram2D);
    d.output = &dev;
    d.MoveTo(0.1, 0.2);
    d.LineRel(0.1, 0.1);
    const std::vector<std::string> expected = {"MoveTo 100 800", "LineTo 200 700"};
    EXPECT_EQ(dev.calls, expected);
    d.lineHeight = 0.04;
    d.SetPenWidth(100); // 1/20 of a line height: 0.002 page units, 2 pixels
    EXPECT_EQ(dev.penWidth, 2);
    EXPECT_DOUBLE_EQ(d.SetTextAngle(0.1234), 0.1239183768915974);
    EXPECT_DOUBLE_EQ(d.textAngle, 0.1239183768915974);
    d.SetPenColor(d.PaletteColor(3));
    EXPECT_EQ(dev.penColor, 0x00FF00);
    d.FillWithPenColor();
    EXPECT_EQ(dev.fillColor, 0x00FF00);
    d.EnableOutput(false);
    EXPECT_EQ(d.outputOff, 1);
    EXPECT_EQ(dev.outputEnabled, 0);
    EXPECT_EQ(d.ChangeOutputFlags(0x11, 1), 0);
    EXPECT_EQ(dev.textStyle, 1);
    EXPECT_STREQ(d.DecimalChar(), ".");
    EXPECT_EQ(d.MultiplySign(), char(0xD7));
}

TEST(DiagramDrawing, QueriesWithoutDevice) {
    Diagram d(kDiagram3D);
    EXPECT_EQ(d.DeviceScale(), 1);
    EXPECT_EQ(d.PaletteColor(1), kNoColor);
    EXPECT_EQ(d.DeviceQuery(2), 0);
    EXPECT_EQ(d.OutputPalette(), nullptr);
    EXPECT_EQ(d.NotifyOwner(nullptr), 0);
}

// A pen over the unit square of a 1000-pixel device.
struct Pen {
    Scaled dev;
    Diagram d{kDiagram2D};
    Projection3D pen;
    explicit Pen(bool hidden = false) {
        d.output = &dev;
        d.ComputeLayout();
        pen.Init(d, hidden);
        pen.SetScale(1, 1);
        pen.SetOrigin(0, 0);
        dev.calls.clear();
    }
};

TEST(Projection3D, DashPatternCodes) {
    Pen p;
    p.pen.SetDash(1, 2121);
    EXPECT_DOUBLE_EQ(p.pen.dash[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(p.pen.dash[1], 1.0 / 6);
    EXPECT_DOUBLE_EQ(p.pen.dash[2], 1.0 / 3);
    EXPECT_DOUBLE_EQ(p.pen.dash[3], 1.0 / 6);
    EXPECT_DOUBLE_EQ(p.pen.period, 1);
    p.pen.SetDash(2, 0);
    EXPECT_EQ(p.pen.dash[0], 1e30);
    EXPECT_DOUBLE_EQ(p.pen.period, 0.5);
    // A pattern of zero lengths draws solid.
    p.pen.SetDash(1, 10000);
    EXPECT_EQ(p.pen.dash[0], 1e30);
}

TEST(Projection3D, DashedLineAlternatesDashesAndGaps) {
    Pen p;
    p.pen.SetDash(1, 2121);
    p.pen.StartAt(0, 0.5);
    // Length measure: |dx| x sx / (sx + sy) x 2 = the x distance here.
    p.pen.DashedLineTo(0.9, 0.5);
    const std::vector<std::string> expected = {"MoveTo 0 500", "LineTo 333 500", "MoveTo 500 500",
                                               "LineTo 833 500", "MoveTo 900 500"};
    // The gap goes on where the next piece starts.
    EXPECT_NEAR(p.pen.dashLeft, 1.0 / 6 - (0.9 - 5.0 / 6), 1e-12);
    EXPECT_EQ(p.dev.calls, expected);
}

TEST(Projection3D, SteepSegmentsBecomeStubs) {
    Pen p;
    p.pen.SetSlopeLimit(4500); // 45 degrees
    p.pen.SetDash(10, 0);      // period 0.1
    p.pen.StartAt(0.5, 0);
    p.pen.LineToSlope(0.5, 1, 1e9, 3); // both ends data points
    const std::vector<std::string> expected = {"MoveTo 500 1000", "LineTo 500 900",
                                               "MoveTo 500 100", "LineTo 500 0"};
    EXPECT_EQ(p.dev.calls, expected);
    p.dev.calls.clear();
    p.pen.LineToSlope(0.5, 0.5, 1e9, 0); // no data point: only moved
    EXPECT_EQ(p.dev.calls, std::vector<std::string>{"MoveTo 500 500"});
    p.dev.calls.clear();
    p.pen.LineToSlope(0.5, 0.45, 1e9, 3); // shorter than two periods: in full
    EXPECT_EQ(p.dev.calls, std::vector<std::string>{"LineTo 500 550"});
    p.pen.SetSlopeLimit(9000);
    EXPECT_EQ(p.pen.slopeLimit, -1);
}

TEST(Projection3D, HiddenLinesHideWhatLiesBetweenTheHorizons) {
    Pen p(true);
    ASSERT_TRUE(p.pen.buffer);
    p.pen.SetSideColors(0x0000FF, 0xFF0000);
    // First line: visible everywhere (above the empty upper horizon).
    p.pen.StartAt(0, 0.5);
    p.pen.LineTo(1, 0.5, true);
    EXPECT_EQ(p.dev.calls.back(), "LineTo 1000 500");
    // A line below it is visible (below the lower horizon); a line between the
    // two drawn ones is not.
    p.pen.StartAt(0, 0.3);
    p.pen.LineTo(1, 0.3, true);
    p.dev.calls.clear();
    p.pen.StartAt(0, 0.4);
    p.pen.LineTo(1, 0.4, true);
    const auto lines = p.dev.CallsStartingWith("LineTo");
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(Projection3D, SegmentLeavingAboveContinuesBelowInItsColour) {
    Pen p(true);
    p.pen.SetSideColors(0x0000FF, 0xFF0000);
    p.pen.StartAt(0, 0.5);
    p.pen.LineTo(1, 0.5, true);
    EXPECT_EQ(p.dev.CallsStartingWith("Pen").back(), "Pen 255 1");
    p.dev.calls.clear();
    // From above the drawn line to below it: drawn up to the column before the
    // change in the colour above, then on in the colour below.
    p.pen.StartAt(0, 0.9);
    p.pen.LineTo(1, 0.1, true);
    const std::vector<std::string> expected = {"MoveTo 0 100", "LineTo 499 499", "Pen 16711680 1",
                                               "LineTo 1000 900"};
    EXPECT_EQ(p.dev.calls, expected);
}

} // namespace
