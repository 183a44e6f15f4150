// The output device's page-unit operations, checked on the calls its pixel core
// receives: the pixel mapping, symbols, boxes, pens, fonts and text angles.
#include "plot/device/output_device.h"

#include "support/plot/recording_device.h"
#include "scaled_device.h"
#include "plot/draw/symbol_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Scaled = ScaledDevice;

// The scaled device has 1000 pixels per page unit and page y grows upwards, so (0.5, 0.25) maps to
// x = 500 and y = 1000 - 250 = 750.
struct MapCase {
    double x, y;
    int32_t px, py;
};

TEST(OutputDeviceMapping, HalfPixelsRoundDown) {
    Scaled d;
    const MapCase cases[] = {
        {0, 0, 0, 1000},
        {0.0005, 0.0005, 0, 1000},        // exactly half a pixel: down
        {0.00050001, 0.00050001, 1, 999}, // a little more: up
        {0.5, 0.25, 500, 750},
        {-0.0015, 1.0, -2, 0}, // -1.5 pixels rounds to -2 (floor)
    };
    // Rounding works on the offset from the origin, before y is turned over: 0.5 pixels becomes 0
    // and y stays at 1000, whereas rounding the finished value 999.5 down would give 999.
    for (const MapCase& c : cases) {
        const win::POINT p = d.Map(c.x, c.y);
        EXPECT_EQ(p.x, c.px) << c.x;
        EXPECT_EQ(p.y, c.py) << c.y;
    }
    double x, y;
    d.PixelToDiagram(250, 500, x, y);
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_DOUBLE_EQ(y, 0.5);
}

TEST(OutputDeviceMapping, OutputRectBelowThreePixelsIsRefused) {
    RecordingDevice d;
    win::RECT tiny{10, 10, 12, 100};
    EXPECT_FALSE(d.SetOutputRect(tiny));
    // 3 by 3 pixels is just large enough. The origin becomes the lower left corner (10, 13),
    // because page y starts at the bottom.
    win::RECT ok{10, 10, 13, 13};
    EXPECT_TRUE(d.SetOutputRect(ok));
    EXPECT_EQ(d.originX, 10);
    EXPECT_EQ(d.originY, 13);
    // Paper aspect in size mode 2, pixel aspect in mode 1.
    EXPECT_DOUBLE_EQ(d.Aspect(), 297.0 / 210.0);
    d.sizeMode = 1;
    win::RECT wide{0, 0, 400, 100};
    d.SetOutputRect(wide);
    EXPECT_DOUBLE_EQ(d.Aspect(), 4.0);
}

TEST(OutputDeviceMapping, PrinterMarginsWidenThePage) {
    // A printer whose printable area starts 10 % into the sheet on each side:
    // page units span the whole sheet.
    struct Printer : RecordingDevice {
        int32_t DeviceCaps(int32_t i) const override {
            switch (i) {
            case win::PHYSICALWIDTH:
                return 1000;
            case win::PHYSICALHEIGHT:
                return 500;
            case win::PHYSICALOFFSETX:
                return 100;
            case win::PHYSICALOFFSETY:
                return 50;
            case win::VERTSIZE:
                return 160;
            default:
                return RecordingDevice::DeviceCaps(i);
            }
        }
    } p;
    // Must be set before SetOutputRect, which works out scale and origin for the kind of device it
    // finds.
    p.technology = win::DT_RASPRINTER;
    win::RECT r{0, 0, 800, 400};
    p.SetOutputRect(r);
    // The scale is the whole sheet instead of the 800 x 400 output rectangle, and the origin moves
    // out by one margin: x = 0 - 100, y = 400 + 50 = 450. The paper height grows from 160 to 192,
    // a tenth for either margin.
    EXPECT_DOUBLE_EQ(p.scaleX, 1000);
    EXPECT_DOUBLE_EQ(p.scaleY, 500);
    EXPECT_EQ(p.originX, -100);
    EXPECT_EQ(p.originY, 450);
    EXPECT_DOUBLE_EQ(p.devicePaperHeight, 160 * 1.2);
}

TEST(OutputDeviceSymbols, SmallEllipsesBecomeHexagonsOfSevenTenths) {
    Scaled d;
    d.DrawSymbol(kSymbolShapes[3], 0.002, 0.002, 0.5, 0.5, true); // 2 px radius
    ASSERT_EQ(d.calls.size(), 1u);
    EXPECT_EQ(d.calls[0].rfind("Polygon 1 6: ", 0), 0u) << d.calls[0];
    // First corner at 30 degrees and 0.7 x 2 px: (500 + 1.21, 500 - 0.7).
    EXPECT_EQ(d.calls[0], "Polygon 1 6: 501 499, 500 499, 499 499, 499 501, 500 501, 501 501");
    d.calls.clear();
    // Unfilled, the same hexagon becomes a line of 7 points, since a polyline closes only when its
    // first corner is repeated.
    d.DrawSymbol(kSymbolShapes[3], 0.002, 0.002, 0.5, 0.5, false);
    ASSERT_EQ(d.calls.size(), 1u);
    EXPECT_EQ(d.calls[0].rfind("Polyline 7: 501 499", 0), 0u) << d.calls[0];
    d.calls.clear();
    // 3 by 10 pixels is large enough for a real ellipse. Its box is the centre plus and minus the
    // radii, 500 - 3 to 500 + 3 and 500 - 10 to 500 + 10.
    d.DrawSymbol(kSymbolShapes[3], 0.003, 0.01, 0.5, 0.5, true);
    EXPECT_EQ(d.calls, std::vector<std::string>{"Ellipse 497 490 503 510"});
    d.calls.clear();
    d.DrawSymbol(kSymbolShapes[3], 0.003, 0.01, 0.5, 0.5, false);
    EXPECT_EQ(d.calls, std::vector<std::string>{"Arc 497 490 503 510"});
}

TEST(OutputDeviceSymbols, CrossesAreLinesThroughTheCentre) {
    Scaled d;
    d.DrawSymbol(kSymbolShapes[10], 0.01, 0.01, 0.5, 0.5, false); // "+"
    const std::vector<std::string> expected = {"MoveTo 490 500", "LineTo 510 500", "MoveTo 500 510",
                                               "LineTo 500 490"};
    EXPECT_EQ(d.calls, expected);
}

TEST(OutputDeviceSymbols, FilledStarGetsADoubleOutlineWhenPenAndFillDiffer) {
    Scaled d;
    d.SetPenColor(0x0000FF);
    d.SetFillColor(0xFF0000);
    d.calls.clear();
    d.DrawSymbol(kSymbolShapes[8], 0.02, 0.02, 0.5, 0.5, true);
    // The outline is drawn first, 2 pixels wide; the star is filled over it without a pen, and the
    // pen then goes back to 1 pixel. A star of 5 corners crosses itself, so winding mode is needed
    // to fill its middle as well.
    ASSERT_EQ(d.calls.size(), 5u);
    EXPECT_EQ(d.calls[0], "Pen 255 2");
    EXPECT_EQ(d.calls[1].rfind("Polyline 6: ", 0), 0u);
    EXPECT_EQ(d.calls[2], "Pen null");
    EXPECT_EQ(d.calls[3].rfind("Polygon 2 5: ", 0), 0u); // winding fill
    EXPECT_EQ(d.calls[4], "Pen 255 1");
    // Same pen and fill colour: one winding fill only.
    d.SetFillColor(0x0000FF);
    d.calls.clear();
    d.DrawSymbol(kSymbolShapes[8], 0.02, 0.02, 0.5, 0.5, true);
    ASSERT_EQ(d.calls.size(), 1u);
    EXPECT_EQ(d.calls[0].rfind("Polygon 2 5: ", 0), 0u);
}

TEST(OutputDeviceSymbols, EveryRowDrawsSomething) {
    for (int32_t row = 0; row < kSymbolShapeCount; ++row) {
        Scaled d;
        d.DrawSymbol(kSymbolShapes[row], 0.01, 0.01, 0.5, 0.5, row % 2 == 0);
        EXPECT_FALSE(d.calls.empty()) << "row " << row + 1;
    }
}

TEST(OutputDeviceBoxes, ColumnOutlineAndInnerCorner) {
    Scaled d;
    // In pixels the base centre is (500, 900), the half width 50 and the top y = 600. The front
    // face is moved by (-30, +20), which gives the corner 420 920, and the back face by (+30,
    // -20), which gives 580 580.
    Box3D box{0.5, 0.1, 0.05, 0.02, 0.03, 0.4};
    d.DrawBox3D(box, 0, false); // pen colour: the current pen
    ASSERT_EQ(d.calls.size(), 7u);
    // Outline P0..P5 (dy > 0, dx > 0: k0 k1 k2 k6 k7 k4).
    EXPECT_EQ(d.calls[0], "Polyline 6: 420 920, 520 920, 580 880, 580 580, 480 580, 420 620");
    // The outline is an open line of six points. The two strokes from here on add the edges that
    // meet at the inner corner (520, 620), and the second also draws the left front edge that the
    // outline leaves out.
    EXPECT_EQ(d.calls[1], "MoveTo 520 920");
    EXPECT_EQ(d.calls[2], "LineTo 520 620"); // P6 = k5
    EXPECT_EQ(d.calls[3], "LineTo 580 580");
    EXPECT_EQ(d.calls[4], "MoveTo 420 920");
    EXPECT_EQ(d.calls[5], "LineTo 420 620");
    EXPECT_EQ(d.calls[6], "LineTo 520 620");
    // No colour and not filled: nothing at all.
    d.calls.clear();
    d.DrawBox3D(box, kNoColor, false);
    EXPECT_TRUE(d.calls.empty());
}

// A filled box without edges of their own (the walls of a 3-D diagram's data
// area) is its outline filled and no line: lines drawn with a null pen became
// an open path that a metafile reader (Inkscape) filled white.
TEST(OutputDeviceBoxes, AFilledBoxWithoutEdgesDrawsNoLines) {
    Box3D box{0.5, 0.1, 0.05, 0.02, 0.03, 0.4};
    // A box has no edges of its own in two cases: no line colour, or a line colour equal to the
    // fill.
    for (const bool sameAsFill : {false, true}) {
        Scaled d;
        d.SetFillColor(0x00C0E0);
        d.calls.clear();
        d.DrawBox3D(box, sameAsFill ? 0x00C0E0 : kNoColor, true);
        ASSERT_FALSE(d.calls.empty());
        int polygons = 0;
        for (const std::string& call : d.calls) {
            EXPECT_NE(call.rfind("MoveTo", 0), 0u) << call;
            EXPECT_NE(call.rfind("LineTo", 0), 0u) << call;
            if (call.rfind("Polygon 1 6:", 0) == 0) ++polygons;
        }
        EXPECT_EQ(polygons, 1) << sameAsFill;
    }
    // Edges of another colour are drawn over the fill.
    Scaled d;
    d.SetFillColor(0x00C0E0);
    d.calls.clear();
    d.DrawBox3D(box, 0x000000, true);
    EXPECT_NE(std::find(d.calls.begin(), d.calls.end(), "LineTo 520 620"), d.calls.end());
}

TEST(OutputDevicePens, NoColourMeansNullPenAndNoText) {
    Scaled d;
    d.SetPenColor(kNoColor);
    EXPECT_EQ(d.calls.back(), "Pen null");
    d.calls.clear();
    // Text takes the pen colour, so without one nothing is written and its extent is 0 too.
    d.DrawText("abc");
    EXPECT_TRUE(d.calls.empty());
    EXPECT_EQ(d.TextExtent("abc"), 0);
}

TEST(OutputDevicePens, PenWidthFromPageUnits) {
    Scaled d;
    d.SetPenWidth(0.003); // sqrt(297/210) x 0.003 x 1000 = 3.57 -> 4
    EXPECT_EQ(d.penWidth, 4);
    EXPECT_EQ(d.calls.back(), "Pen 0 4");
    d.SetPenWidth(0);
    EXPECT_EQ(d.penWidth, 1);
}

TEST(OutputDevicePalette, IndexesWrapAndZeroIsNoColour) {
    RecordingDevice d;
    EXPECT_EQ(d.PaletteColor(0), kNoColor);
    EXPECT_EQ(d.PaletteColor(-3), kNoColor);
    // Indexes count from 1, so 2 is entry 1, and 18 wraps to the same one: (18 - 1) mod 16 = 1.
    EXPECT_EQ(d.PaletteColor(2), 0x0000FF); // entry 1: red
    EXPECT_EQ(d.PaletteColor(18), d.PaletteColor(2));
}

TEST(OutputDeviceFills, ShadedFillAndBackground) {
    Scaled d;
    const double f[3] = {0.5, 2.0, 1.0};
    // Red is the low byte of the colour. The results 0x10, 0x80 and 0x80 are put together as
    // 0x808010.
    d.SetShadedFill(0x804020, f); // r 0x20 * 0.5, g 0x40 * 2, b 0x80
    EXPECT_EQ(d.fillColor, 0x808010);
    d.SetFillColor(kNoColor); // background -5: the default background
    EXPECT_EQ(d.fillColor, 0xFFFFFF);
    d.backgroundColor = 0x123456;
    d.SetFillColor(kNoColor);
    EXPECT_EQ(d.fillColor, 0x123456);
    d.calls.clear();
    d.FillRect(DblRect{0.1, 0.1, 0.2, 0.3});
    EXPECT_EQ(d.calls, std::vector<std::string>{"FillRect 100 700 200 900"});
}

TEST(OutputDeviceFonts, TextAngleKeepsTenthsOfADegree) {
    Scaled d;
    // 0.1234 rad is 70.70 tenths of a degree, rounded to 71. The angle returned is 7.1 degrees in
    // radians, so a caller learns the angle really used.
    EXPECT_DOUBLE_EQ(d.SetTextAngle(0.1234), 0.1239183768915974);
    d.DrawText("x");
    EXPECT_EQ(d.font.lfEscapement, 71);
    EXPECT_EQ(d.font.lfOrientation, 71);
}

TEST(OutputDeviceFonts, SizeStartsFromTheBaseFont) {
    Scaled d;
    FontMetrics m;
    // Minimum 5 pt is below the 12 pt base font: 120 tenths times 0.5.
    ASSERT_TRUE(d.SetFontSize(0.5, 5, &m));
    // 60 tenths of a point are 2.117 mm, or 0.01008 of the 210 mm page height: 10.08 pixels,
    // rounded to 10. A negative lfHeight asks Windows for the em height instead of the cell
    // height. The em reported back is 10 / 1000, taken from whole pixels.
    const double em = 120 * 0.5 * 0.03527778 / 210;
    EXPECT_EQ(d.font.lfHeight, -int32_t(std::floor(em * 1000 + 0.5)));
    EXPECT_EQ(d.font.lfWeight, 400);
    EXPECT_EQ(std::string(d.font.lfFaceName), "Arial");
    // Recording metrics: cell 1.15 em, internal leading 0.15 em.
    EXPECT_NEAR(m.em, 10 / 1000.0, 1e-12);
    EXPECT_GT(m.digitWidth, 0);
    // A minimum above the base font wins.
    d.SetFontSize(1, 24, &m);
    EXPECT_EQ(d.font.lfHeight, -int32_t(std::floor(240 * 0.03527778 / 210 * 1000 + 0.5)));
}

TEST(OutputDeviceFonts, EstimatesWithoutContext) {
    RecordingDevice d(1000, 1000, false);
    FontMetrics m;
    // Without a context there is no font to measure. The result is false, yet the metrics are
    // filled from the nominal em of 0.02016, which is not rounded to pixels.
    EXPECT_FALSE(d.SetFontSize(1, 0, &m));
    const double e = 120 * 0.03527778 / 210;
    EXPECT_DOUBLE_EQ(m.em, e);
    EXPECT_DOUBLE_EQ(m.line, 1.25 * e);
    EXPECT_DOUBLE_EQ(m.descent, 0.15 * e);
}

TEST(OutputDeviceFonts, StyleBitsAndCharsets) {
    Scaled d;
    // The first argument gives the bits to clear, the second those to set, and the old bits are
    // returned: 0 becomes 1, then 1 is cleared and 2 set.
    EXPECT_EQ(d.TextStyle(3, 1), 0);
    EXPECT_EQ(d.TextStyle(1, 2), 1);
    EXPECT_EQ(d.textStyle, 2);
    EXPECT_EQ(d.SetCharset(3), 1);
    EXPECT_EQ(d.SetCharset(9), 3); // unknown: unchanged
    // The 3 returned here shows that the unknown 9 before it was not stored.
    EXPECT_EQ(d.SetCharset(2), 3);
    d.DrawText("a");
    EXPECT_EQ(d.font.lfCharSet, 161);
    EXPECT_EQ(d.font.lfItalic, 1);
}

TEST(OutputDeviceText, ShiftBaselineMovesAcrossTheText) {
    Scaled d;
    d.SetFontSize(1, 0, nullptr);
    d.PlaceText(0.5, 0.5);
    d.ShiftBaseline(0.5);
    // The em is 20 pixels here, so half of it is 10 and the text position moves up from 500 to
    // 490.
    const int32_t shift = int32_t(std::floor(0.5 * d.emHeight * 1000 + 0.5));
    EXPECT_EQ(d.calls.back(), "MoveTo 500 " + std::to_string(500 - shift));
}

TEST(OutputDeviceText, MetafileShiftWritesOneTurnedBlank) {
    Scaled d;
    d.technology = win::DT_METAFILE;
    d.SetFontSize(1, 0, nullptr);
    d.calls.clear();
    // In a metafile a blank is written in a font turned by 90 degrees, and its advance of half an
    // em, 10 pixels, carries the position across the text. The negative shift gives -900 tenths of
    // a degree, while the device's own text angle stays 0.
    d.ShiftBaseline(-0.5);
    const int32_t dist = int32_t(std::floor(0.5 * d.emHeight * 1000 + 0.5));
    ASSERT_GE(d.calls.size(), 2u);
    EXPECT_EQ(d.calls[d.calls.size() - 2].rfind("Font ", 0), 0u);
    EXPECT_EQ(d.font.lfEscapement, -900);
    EXPECT_EQ(d.calls.back(), "Text \" \" 0 advance " + std::to_string(dist));
    EXPECT_EQ(d.textAngle, 0);
}

TEST(OutputDeviceQuery, MeasuresOfTheDevice) {
    Scaled d;
    EXPECT_EQ(d.DeviceQuery(0), 0);
    EXPECT_EQ(d.DeviceQuery(2), 1000);
    EXPECT_EQ(d.DeviceQuery(4), 10); // capture range 10 px in thousandths
    EXPECT_EQ(d.DeviceQuery(99), 0);
    d.technology = win::DT_METAFILE;
    EXPECT_EQ(d.DeviceQuery(0), 1);
}

TEST(OutputDeviceLines, DisabledOutputDrawsNoLines) {
    Scaled d;
    d.EnableOutput(false);
    d.MoveTo(0.1, 0.1, false);
    d.LineTo(0.2, 0.2, false);
    d.DrawText("a");
    EXPECT_EQ(d.calls, std::vector<std::string>{"MoveTo 100 900"});
    d.EnableOutput(true);
    // The last argument makes the target relative. It lands on 0.1 + 0.1 = 0.2, so the LineTo
    // dropped while output was off did not move the current position; otherwise the line would end
    // at 300 700.
    d.LineTo(0.1, 0.1, true);
    EXPECT_EQ(d.calls.back(), "LineTo 200 800");
}

TEST(OutputDeviceLines, PolylineIsOpenAndPolygonClosed) {
    Scaled d;
    const DblPoint pts[] = {{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.2}};
    d.Polyline(pts, 3);
    // An unfilled polygon goes out as a polyline with its first point repeated at the end; the
    // filled one passes its three corners and leaves the closing to the polygon call.
    d.Polygon(pts, 3, false);
    d.Polygon(pts, 3, true);
    const std::vector<std::string> expected = {
        "Polyline 3: 100 900, 200 900, 200 800",
        "Polyline 4: 100 900, 200 900, 200 800, 100 900",
        "Polygon 1 3: 100 900, 200 900, 200 800",
    };
    EXPECT_EQ(d.calls, expected);
    d.EnableOutput(false);
    d.calls.clear();
    d.Polyline(pts, 3);
    EXPECT_TRUE(d.calls.empty());
}

} // namespace
