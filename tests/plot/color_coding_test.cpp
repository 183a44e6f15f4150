// Colour coding: the colour path through the hues, external colour arrays, the
// coding flags of symbols and bars, and the colour reference bar with its axis.
#include "plot/draw/color_coding.h"

#include "core/datasets/color_table.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "scaled_device.h"
#include "support/core/test_arrays.h"
#include "support/plot/test_diagrams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;

struct PathCase {
    const char* name;
    uint32_t lower;
    uint32_t upper;
    int32_t extensions;
    int32_t emphasis;
    double value;
    int32_t expected;
};

const PathCase kPathCases[] = {
    {"red_blue_at_0_is_red", kRed, kBlue, 0, 0, 0, kRed},
    {"red_blue_at_1_is_blue", kRed, kBlue, 0, 0, 1, kBlue},
    {"red_blue_at_half_is_green", kRed, kBlue, 0, 0, 0.5, kGreen},
    {"red_blue_at_quarter_is_yellow", kRed, kBlue, 0, 0, 0.25, 0x00FFFF},
    {"red_blue_at_three_quarters_is_cyan", kRed, kBlue, 0, 0, 0.75, 0xFFFF00},
    {"below_0_is_the_lower_end", kRed, kBlue, 0, 0, -3, kRed},
    {"above_1_is_the_upper_end", kRed, kBlue, 0, 0, 7, kBlue},
    {"nan_is_the_lower_end", kRed, kBlue, 0, 0, NAN, kRed},
    // One more turn: 512 + 768 hue units, half way is 640 (magenta).
    {"extension_half_way_is_magenta", kRed, kBlue, 1, 0, 0.5, 0xFF00FF},
    {"extension_still_ends_blue", kRed, kBlue, 1, 0, 1, kBlue},
    // Emphasis 50 at hue 32: v = 0.25 becomes 0.25 / 4 + 0.75 sqrt(0.5) / 2.
    {"emphasis_lifts_the_middle_channel", kRed, kBlue, 0, 50, 1.0 / 16, 0x0053FF},
    {"emphasis_keeps_the_ends", kRed, kBlue, 0, 50, 0, kRed},
    {"unsaturated_lower_colour_exact", 0x00C864, kBlue, 0, 0, 0, 0x00C864},
    // A grey lower colour takes the hue of the upper one, brightness changes.
    {"black_to_green_half_way", 0x000000, kGreen, 0, 0, 0.5, 0x007F00},
    // A grey upper colour keeps the lower hue.
    {"red_to_white_ends_white", kRed, 0xFFFFFF, 0, 0, 1, 0xFFFFFF},
    // Downwards through the hues: blue to red passes green too.
    {"blue_red_at_half_is_green", kBlue, kRed, 0, 0, 0.5, kGreen},
};

class ColourPath : public testing::TestWithParam<PathCase> {};

TEST_P(ColourPath, ColourOfAValue) {
    const PathCase& c = GetParam();
    ColourSource s;
    s.SetPath(c.lower, c.upper, c.extensions, c.emphasis);
    EXPECT_EQ(s.ColourAt(c.value), c.expected)
        << std::hex << "got 0x" << s.ColourAt(c.value) << " want 0x" << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourPath, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ColourPathSetup, HueChangeOfRedToBlue) {
    ColourSource s;
    s.SetPath(kRed, kBlue, 0, 0);
    EXPECT_EQ(s.h0, 0);
    EXPECT_EQ(s.dh, 512);
    s.SetPath(kRed, kBlue, 1, 0);
    EXPECT_EQ(s.dh, 512 + 768);
    s.SetPath(kBlue, kRed, 1, 0);
    EXPECT_EQ(s.dh, -512 - 768);
}

TEST(ColourPathSetup, HuePositionsOfTheSectors) {
    EXPECT_EQ(HuePosition(kRed), 0);
    EXPECT_EQ(HuePosition(0x00FFFF), 128); // yellow
    EXPECT_EQ(HuePosition(kGreen), 256);
    EXPECT_EQ(HuePosition(0xFFFF00), 384); // cyan
    EXPECT_EQ(HuePosition(kBlue), 512);
    EXPECT_EQ(HuePosition(0xFF00FF), 640); // magenta
    EXPECT_EQ(HuePosition(0x00C864), 192); // (100, 200, 0): half way in sector 1
    EXPECT_EQ(HuePosition(0x808080), 0);
}

TEST(ColourPathSetup, ShadingScalesEachChannel) {
    ColourSource s;
    s.SetPath(kRed, kBlue, 0, 0);
    const double shade[3] = {1, 0.5, 1};
    EXPECT_EQ(s.ColourAt(0.5, shade), 0x007F00);
    const double dark[3] = {0.5, 0.5, 0.5};
    EXPECT_EQ(s.ColourAt(0, dark), 0x00007F);
}

// The external colour codes 3, -255 and 0.
struct ExternalSource : ColourSource {
    ColorTable table;
    ExternalSource() {
        table.InitDefault();
        palette = &table;
        colours.Construct1D(kArryDouble, 3);
        colours.At1D<double>(0) = 3;
        colours.At1D<double>(1) = -255;
        colours.At1D<double>(2) = 0;
    }
};

TEST(ColourArray, CodesGivePaletteEntriesRgbValuesAndTheDefault) {
    ExternalSource s;
    EXPECT_EQ(s.ColourAt(0), int32_t(s.table.Get(2)));
    EXPECT_EQ(s.ColourAt(0.9), int32_t(s.table.Get(2))); // truncated
    EXPECT_EQ(s.ColourAt(1), kRed);
    EXPECT_EQ(s.ColourAt(2), -5);
}

TEST(ColourArray, IndexesOutsideTakeTheLastElement) {
    ExternalSource s;
    s.colours.At1D<double>(2) = -0x00FF00;
    for (double v : {3.0, 1e12, -1.0, -1e12, double(NAN), double(INFINITY)})
        EXPECT_EQ(s.ColourAt(v), kGreen) << v;
}

TEST(ColourArray, TwoDimensionalArrayByColumnAndRow) {
    ColourSource s;
    Arry* g = Grid(3, 2); // 10 i + j: codes 1 .. 21 as palette entries
    s.colours.CopyConstruct(*g, kArryDouble, 0);
    delete g;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
            *static_cast<double*>(s.colours.Array2DElementPtr(i, j)) = -(10 * i + j + 1);
    s.row = 1;
    EXPECT_EQ(s.ColourAt(0), 2);
    EXPECT_EQ(s.ColourAt(2), 22);
    EXPECT_EQ(s.ColourAt(9), 22); // clamped to the last column
    s.row = 5;
    EXPECT_EQ(s.ColourAt(1), 12); // clamped to the last row
}

// A 2-D diagram with X and Y axes and one curve that codes its symbols and bars
// from red (lower) to blue (upper).
struct Coded {
    ScaledDevice dev;
    Diagram d{kDiagram2D};
    Curve* c = nullptr;
    Coded() {
        AddXYAxes(d, 10, 100);
        c = d.AddCurveFromArrays(Ramp(3), Ramp(3), nullptr, 1, true, false);
        c->colorIndex = 2;
        c->symbolType = 4;
        c->symbolSize = 100;
        c->barsShown = 1;
        c->SetColorCoding(kCodeSymbols | kCodeBars, 0, kRed, kBlue, 0, 0);
    }
    std::vector<std::string> Calls(const std::string& prefix) const {
        return dev.CallsStartingWith(prefix);
    }
};

TEST(ColourCoding, FlagsOfSymbolsAndBars) {
    struct Case {
        int32_t symbol;
        int32_t border;
        int32_t kind;
        int32_t flags;
    };
    const Case cases[] = {
        {4, 0x123456, kCodeKindSymbols, kCodePen},        // outlined
        {14, 0x123456, kCodeKindSymbols, kCodeFill},      // filled with an edge
        {14, -5, kCodeKindSymbols, kCodeFill | kCodePen}, // filled without an edge
        {4, -5, kCodeKindBars, kCodeFill | kCodePen},     // bars without an edge
        {4, 0x123456, kCodeKindBars, kCodeFill},          // bars with an edge
        {40, 0x123456, kCodeKindSymbols, kCodePen},       // a character symbol
    };
    for (const Case& k : cases) {
        Coded f;
        f.c->symbolType = int16_t(k.symbol);
        f.c->borderColor = k.border;
        ColourSource s;
        s.flags = 99;
        f.d.SetupColourCoding(s, *f.c, k.kind);
        EXPECT_EQ(s.flags, k.flags) << k.symbol << " " << k.border << " " << k.kind;
        EXPECT_EQ(s.ColourAt(0.5), kGreen);
    }
}

TEST(ColourCoding, NoFlagsWhenTheCurveDoesNotCodeTheKind) {
    Coded f;
    f.c->SetColorCoding(kCodeBars, 8, -2, -2, INT_MAX, 101);
    ColourSource s;
    f.d.SetupColourCoding(s, *f.c, kCodeKindSymbols);
    EXPECT_EQ(s.flags, 0);
    f.c->SetColorCoding(kCodeSymbols, 0, kRed, kRed, 0, 0); // equal colours
    f.d.SetupColourCoding(s, *f.c, kCodeKindSymbols);
    EXPECT_EQ(s.flags, 0);
}

// A field of colour codes: code(i, k) = -(0x10 * i + k + 1), an RGB value that
// names its place.
Arry* Codes(int32_t n, int32_t m) {
    auto* a = new Arry;
    const int32_t sizes[2] = {n, m};
    if (m > 0)
        a->ConstructN(kArryDouble, 2, sizes);
    else
        a->Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < std::max(m, 1); ++k) {
            double* e =
                m > 0 ? static_cast<double*>(a->Array2DElementPtr(i, k)) : &a->At1D<double>(i);
            *e = -(0x10 * i + k + 1);
        }
    return a;
}

TEST(ColourCoding, ExternalSourceTakesTheFieldItNames) {
    Coded f;
    ColourSource s;
    for (int16_t source : {7, 9, 12, 13, 20}) {
        f.c->colorSource = source;
        s.flags = kCodeFill;
        f.d.SetupColourSource(s, *f.c);
        EXPECT_EQ(s.flags, 0) << "no field " << source;
    }
    // Field 2 (source 9) holds the codes; another source or an empty field has none.
    f.c->SetExtraArray(2, Codes(3, 0), false);
    f.c->SetExtraArray(4, new Arry, false);
    const struct {
        int16_t source;
        int32_t flags;
    } cases[] = {{9, kCodeFill}, {7, 0}, {11, 0}, {13, 0}};
    for (const auto& k : cases) {
        f.c->colorSource = k.source;
        s.flags = kCodeFill;
        f.d.SetupColourSource(s, *f.c);
        EXPECT_EQ(s.flags, k.flags) << k.source;
    }
    f.c->colorSource = 9;
    f.d.SetupColourSource(s, *f.c);
    EXPECT_EQ(s.ColourAt(0), 0x01);
    EXPECT_EQ(s.ColourAt(2.7), 0x21);
    EXPECT_EQ(s.ColourAt(9), 0x21); // past the end: the last code
}

// A matrix of codes: a flat diagram reads the section the curve shows (through
// exchanged x and y), a spatial one the whole matrix in the orientation of the
// drawn Z matrix.
TEST(ColourCoding, ExternalMatrixIsShapedLikeTheDrawnData) {
    struct Case {
        int32_t diagram;
        int16_t swap;
        int32_t section;
        double value;
        int32_t row;
        int32_t colour;
    };
    const Case cases[] = {
        {kDiagram2D, 0, 1, 2, 0, 0x22}, // section 1 of a 3 x 2 matrix, point 2
        {kDiagram2D, 0, 0, 1, 0, 0x11}, // section 0
        {kDiagram2D, 1, 2, 0, 0, 0x21}, // exchanged: section 2 is along the first index
        {kDiagram3D, 0, 0, 2, 1, 0x22}, // whole matrix: column 2, row 1
        {kDiagram3D, 1, 0, 1, 2, 0x22}, // exchanged: transposed
    };
    for (const Case& k : cases) {
        Diagram d{k.diagram};
        AddXYAxes(d, 10, 100);
        Curve* c = d.AddCurveFromArrays(Ramp(3), Ramp(2), Grid(3, 2), 1, true, false);
        c->swapXY = k.swap;
        c->sectionMode = k.section;
        c->colorSource = 7;
        c->SetExtraArray(0, Codes(3, 2), false);
        ColourSource s;
        s.flags = kCodePen;
        d.SetupColourSource(s, *c);
        ASSERT_EQ(s.flags, kCodePen) << k.diagram << " " << k.swap;
        s.row = k.row;
        EXPECT_EQ(s.ColourAt(k.value), k.colour) << k.diagram << " " << k.swap << " " << k.section;
    }
}

TEST(ColourCoding, ReversedCodedAxisTurnsThePathExceptForZMean) {
    Coded f;
    f.d.AxisAt(kAxisY, 0)->reversed = 1;
    ColourSource s;
    f.c->colorSource = 0; // z mean: never turned
    f.d.SetupColourSource(s, *f.c);
    EXPECT_EQ(s.ColourAt(0), kRed);
    f.c->colorSource = 2;
    f.d.SetupColourSource(s, *f.c);
    EXPECT_EQ(s.ColourAt(0), kBlue);
    EXPECT_EQ(s.ColourAt(1), kRed);
}

TEST(ColourCoding, ApplyCodedColourSetsFillAndPenByFlags) {
    Coded f;
    f.d.PrepareOutput(&f.dev);
    ColourSource s;
    f.d.SetupColourSource(s, *f.c);
    s.flags = kCodeFill | kCodePen;
    f.dev.calls.clear();
    EXPECT_EQ(f.d.ApplyCodedColour(0.5, s, nullptr), kGreen);
    DblRect r{0.1, 0.1, 0.2, 0.2};
    f.d.FillRect(r);
    f.d.MoveTo(0, 0);
    f.d.LineTo(0.5, 0.5);
    EXPECT_FALSE(f.Calls("Brush " + std::to_string(kGreen)).empty());
    EXPECT_FALSE(f.Calls("Pen " + std::to_string(kGreen)).empty());
}

// The bar ---------------------------------------------------------------------------

TEST(ColourBar, RectangleBesideThePlot) {
    Coded f;
    f.d.SetOrigin(0.1, 0.2);
    f.d.SetSize(0.6, 0.5, 0);
    f.d.PrepareOutput(&f.dev);
    f.c->colorRefX = 1.1;
    f.c->colorRefZ = 0.2;
    f.c->colorRefWidth = 100;
    f.c->colorRefHeight = 50;
    DblRect r;
    f.d.ColourBarRect(*f.c, r);
    EXPECT_NEAR(r.x0, 0.1 + 1.1 * 0.6, 1e-12);
    EXPECT_NEAR(r.x1, r.x0 + 0.03, 1e-12);
    EXPECT_NEAR(r.y0, 0.2 + 0.2 * 0.5, 1e-12);
    EXPECT_NEAR(r.y1, r.y0 + 0.25, 1e-12);
}

TEST(ColourBar, BoundsIncludeTheBarOfACodedCurve) {
    Coded f;
    f.d.PrepareOutput(&f.dev);
    DblRect bar;
    f.d.ColourBarRect(*f.c, bar);
    DblRect r{0.2, 0.2, 0.3, 0.3};
    f.d.ExtendBounds(r, 0x04);
    EXPECT_EQ(r.x1, bar.x1);
    EXPECT_EQ(r.y1, std::max(0.3, bar.y1));
    DblRect untouched{0.2, 0.2, 0.3, 0.3};
    f.d.ExtendBounds(untouched, 0x02);
    EXPECT_EQ(untouched.x1, 0.3);
    f.c->colorRefWidth = 0; // no bar shown
    DblRect none{0.2, 0.2, 0.3, 0.3};
    f.d.ExtendBounds(none, 0x04);
    EXPECT_EQ(none.x1, 0.3);
}

TEST(ColourBar, EightFramedFieldsFromRedToBlue) {
    Coded f;
    f.c->colorRefFields = -8;
    f.c->colorRefLabelled = 0;
    f.d.PrepareOutput(&f.dev);
    f.dev.calls.clear();
    f.d.DrawColourBar(*f.c);
    const auto fills = f.Calls("FillRect");
    ASSERT_EQ(fills.size(), 8u);
    // The fields stand one above the other from the bottom up (pixel y down).
    int32_t lastTop = 1 << 30;
    for (const auto& call : fills) {
        int32_t l, t, r, b;
        ASSERT_EQ(std::sscanf(call.c_str(), "FillRect %d %d %d %d", &l, &t, &r, &b), 4);
        EXPECT_LT(t, lastTop);
        lastTop = t;
    }
    // Field colours: the value (i + 0.5) / 8 of each field.
    ColourSource s;
    s.SetPath(kRed, kBlue, 0, 0);
    const auto brushes = f.Calls("Brush");
    ASSERT_GE(brushes.size(), 8u);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(brushes[size_t(i)], "Brush " + std::to_string(s.ColourAt((i + 0.5) / 8)));
    // A frame of four lines in the axis colour.
    EXPECT_EQ(f.Calls("LineTo").size(), 4u);
}

TEST(ColourBar, UnframedBarDrawsNoOutline) {
    Coded f;
    f.c->colorRefFields = 8;
    f.c->colorRefLabelled = 0;
    f.d.PrepareOutput(&f.dev);
    f.dev.calls.clear();
    f.d.DrawColourBar(*f.c);
    EXPECT_EQ(f.Calls("FillRect").size(), 8u);
    EXPECT_TRUE(f.Calls("LineTo").empty());
}

TEST(ColourBar, EqualColoursWithoutExtensionsDrawNoBar) {
    Coded f;
    f.c->SetColorCoding(-1, 0, kRed, kRed, 0, 0);
    f.d.PrepareOutput(&f.dev);
    f.dev.calls.clear();
    EXPECT_FALSE(f.d.DrawColourBarAxis(*f.c));
    f.d.DrawColourBar(*f.c);
    EXPECT_TRUE(f.Calls("FillRect").empty());
    // One extra turn makes a path of equal ends.
    f.c->colorPathExtension = 1;
    f.d.DrawColourBar(*f.c);
    EXPECT_FALSE(f.Calls("FillRect").empty());
}

TEST(ColourBar, AxisLabelsStandRightOfTheBarWithoutALine) {
    Coded f;
    f.c->colorRefFields = 4;
    f.d.PrepareOutput(&f.dev);
    DblRect bar;
    f.d.ColourBarRect(*f.c, bar);
    f.dev.calls.clear();
    f.d.DrawColourBar(*f.c);
    // Tick labels of the coded (y) axis, 0 .. 100.
    const auto texts = f.Calls("Text");
    ASSERT_FALSE(texts.empty());
    bool sawHundred = false;
    for (const auto& t : texts)
        sawHundred = sawHundred || t.find("\"100\"") != std::string::npos;
    EXPECT_TRUE(sawHundred);
    // Every label stands right of the bar.
    const win::POINT right = f.dev.Map(bar.x1, bar.y0);
    // No stroke is longer than a tick: there is no axis line.
    int32_t cx = 0, cy = 0;
    for (const auto& call : f.dev.calls) {
        int32_t x, y;
        if (std::sscanf(call.c_str(), "MoveTo %d %d", &x, &y) == 2) {
            cx = x;
            cy = y;
        } else if (std::sscanf(call.c_str(), "LineTo %d %d", &x, &y) == 2) {
            EXPECT_LT(std::abs(x - cx) + std::abs(y - cy), 30) << call;
            EXPECT_GE(x, right.x - 30) << call;
            cx = x;
            cy = y;
        }
    }
}

TEST(ColourBar, MeasuringWidensTheFrameSidewaysOnly) {
    Coded f;
    f.d.PrepareOutput(&f.dev);
    f.d.FrameRect(f.d.frameRect);
    const DblRect before = f.d.frameRect;
    f.d.EnableOutput(false);
    f.dev.calls.clear();
    f.d.MeasureColourBars();
    f.d.EnableOutput(true);
    EXPECT_GT(f.d.frameRect.x1, before.x1);
    EXPECT_EQ(f.d.frameRect.y0, before.y0);
    EXPECT_EQ(f.d.frameRect.y1, before.y1);
    EXPECT_TRUE(f.Calls("FillRect").empty());
}

TEST(ColourBar, PointListLabelsItsSecondCoordinate) {
    Coded f;
    std::strcpy(f.d.AxisAt(kAxisY, 0)->title, "Tiefe");
    f.c->SetArrays(Ramp(5), Values({2.5, 3, 4, 6, 7.5}), Ramp(5), true, false);
    ASSERT_EQ(f.c->dataKind, 3);
    ASSERT_FALSE(f.c->HasZMatrix());
    f.d.PrepareOutput(&f.dev);
    f.dev.calls.clear();
    f.d.DrawColourBar(*f.c);
    std::vector<std::string> texts;
    for (const auto& t : f.Calls("Text \""))
        texts.push_back(t.substr(6, t.find('"', 6) - 6));
    // The bar spans the smallest to the largest y, unrounded, and carries the
    // title of the y axis.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "2.5");
    EXPECT_EQ(texts[texts.size() - 2], "7.5");
    EXPECT_EQ(texts.back(), "Tiefe");
}

TEST(ColourBar, IndexSourceLabelsThePointIndexes) {
    Coded f;
    f.c->colorSource = 6;
    Arry* x = Ramp(11);
    Arry* y = Ramp(11);
    f.c->SetArrays(x, y, nullptr, true, false);
    f.d.PrepareOutput(&f.dev);
    f.dev.calls.clear();
    f.d.DrawColourBar(*f.c);
    bool sawTen = false, sawHundred = false;
    for (const auto& t : f.Calls("Text")) {
        sawTen = sawTen || t.rfind("Text \"10\"", 0) == 0 || t.rfind("Text \"10.0\"", 0) == 0;
        sawHundred = sawHundred || t.find("\"100") != std::string::npos;
    }
    EXPECT_TRUE(sawTen);
    EXPECT_FALSE(sawHundred);
}

} // namespace
