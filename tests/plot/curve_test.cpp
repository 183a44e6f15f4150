// The curve record: defaults at their stored offsets, symbol folding, successive
// styles, colour coding, colour reference, data labels, contour parameters,
// style transfer, data sharing of copies and the upgrade of old records.
#include "plot/model/curve.h"

#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "core/datasets/dset.h"
#include "plot/model/curve_data.h"
#include "record_bytes.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

using CurvePtr = std::unique_ptr<Curve>;

// The values are read by byte offset, not by member, so a moved or resized field fails here even
// when its default is right. Doubles at offsets such as 1350 are not on multiples of eight, so the
// layout also depends on the record being packed.
TEST(CurveDefaults, StoredBytesOfANewCurve) {
    CurvePtr c(Curve::ConstructEmpty(2));
    const CurveRecord* r = c.get();
    EXPECT_EQ(ValueAt<int16_t>(r, 0), 0);
    EXPECT_EQ(ValueAt<int16_t>(r, 2), -1111);
    EXPECT_EQ(ValueAt<int16_t>(r, 4), 30);
    EXPECT_EQ(ValueAt<int16_t>(r, 6), 0);
    EXPECT_EQ(ValueAt<int16_t>(r, 8), 1);
    EXPECT_EQ(ValueAt<int16_t>(r, 10), 100);
    EXPECT_EQ(ValueAt<uint16_t>(r, 12), 1);
    EXPECT_EQ(ValueAt<int16_t>(r, 14), 1);
    EXPECT_EQ(ValueAt<int16_t>(r, 16), 3);
    // The three blocks start at byte 20 and lie 272 bytes apart, so the third begins at 20 + 2 *
    // 272 = 564.
    for (int32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(ValueAt<double>(r, 20 + 272 * slot), 0.05);
        EXPECT_EQ(ValueAt<double>(r, 28 + 272 * slot), 0.05);
        EXPECT_EQ(ValueAt<char>(r, 36 + 272 * slot), 0);
    }
    EXPECT_EQ(ValueAt<double>(r, 1350), 0.5);
    EXPECT_EQ(ValueAt<int32_t>(r, 1358), -2);
    EXPECT_EQ(ValueAt<int16_t>(r, 1362), 0);
    EXPECT_EQ(ValueAt<int32_t>(r, 1364), 0xA00000);
    EXPECT_EQ(ValueAt<int32_t>(r, 1368), -5);
    EXPECT_EQ(ValueAt<int32_t>(r, 1372), 0x0000C0);
    EXPECT_EQ(ValueAt<int32_t>(r, 1376), 0);
    // Fourteen bytes from 1380 reach exactly up to the field at 1394, so the gap between the two
    // checked fields is covered completely.
    EXPECT_TRUE(AllZero(r, 1380, 14));
    EXPECT_EQ(ValueAt<int16_t>(r, 1394), 9000);
    EXPECT_EQ(ValueAt<int16_t>(r, 1460), -1);
    EXPECT_EQ(ValueAt<int16_t>(r, 1462), 0);
    EXPECT_EQ(ValueAt<int16_t>(r, 1584), -1);
    EXPECT_EQ(ValueAt<int16_t>(r, 1586), -1111);
    EXPECT_EQ(ValueAt<int16_t>(r, 1588), -20);
    EXPECT_EQ(ValueAt<double>(r, 1594), 0.01);
    EXPECT_EQ(ValueAt<int16_t>(r, 1612), 100);
    EXPECT_EQ(ValueAt<int16_t>(r, 1620), -1);
    EXPECT_EQ(ValueAt<double>(r, 1622), 1.1);
    EXPECT_EQ(ValueAt<double>(r, 1630), 1.0);
    EXPECT_EQ(ValueAt<int16_t>(r, 1638), 100);
    EXPECT_EQ(ValueAt<int16_t>(r, 1640), 1);
    EXPECT_EQ(ValueAt<int16_t>(r, 1642), 100);
    EXPECT_EQ(ValueAt<int16_t>(r, 1644), -128);
    EXPECT_EQ(ValueAt<int32_t>(r, 1648), 0xFF0080);
    EXPECT_EQ(ValueAt<int32_t>(r, 1652), 0xFF00C0);
    EXPECT_EQ(ValueAt<uint16_t>(r, 1656), 12);
    EXPECT_EQ(ValueAt<int16_t>(r, 1658), 100);
    EXPECT_EQ(ValueAt<int16_t>(r, 1662), 70);
    EXPECT_TRUE(AllZero(r, 1664, 54));
    EXPECT_EQ(c->extras[0].mode, kExtraOtherSide);
    EXPECT_EQ(c->extras[1].mode, kExtraNone);
    EXPECT_EQ(c->extras[4].mode, kExtraOtherSide);
}

// The argument of ConstructEmpty is the diagram kind, and the default depends on it: kind 3 starts
// at 1.0, while kind 4 gets the 1.1 that kind 2 has in the test above.
TEST(CurveDefaults, ColourReferenceXOutsideSpatialDiagrams) {
    CurvePtr spatial(Curve::ConstructEmpty(3));
    CurvePtr contour(Curve::ConstructEmpty(4));
    EXPECT_EQ(spatial->colorRefX, 1.0);
    EXPECT_EQ(contour->colorRefX, 1.1);
}

TEST(CurveStyle, SymbolCodesAreFolded) {
    struct Case {
        int32_t type, size, storedType, storedSize, result;
    };
    // Types 2 and 12 store a third of the size and types 3 and 13 two thirds, so 90 becomes 30 or
    // 60. Types 1 and 11 store size 1, and size 0 on type 5 becomes 100. The result is the stored
    // size for types 2, 3, 12 and 13, and the given type minus one in the other rows.
    const Case cases[] = {
        {2, 90, 4, 30, 30},   {3, 90, 4, 60, 60},  {1, 0, 4, 1, 0},   {12, 90, 14, 30, 30},
        {13, 90, 14, 60, 60}, {11, 50, 14, 1, 10}, {5, 0, 5, 100, 4}, {-6, 40, -6, 40, -7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        CurvePtr c(Curve::ConstructEmpty(2));
        EXPECT_EQ(c->SetSymbol(k.type, k.size), k.result);
        EXPECT_EQ(c->symbolType, k.storedType);
        EXPECT_EQ(c->symbolSize, k.storedSize);
    }
}

TEST(CurveStyle, NextSymbol) {
    struct Case {
        int16_t from;
        bool chars;
        int16_t to;
        bool wrapped;
    };
    // Codes that SetSymbol folds are stepped over: 10 goes to 14 and 1 goes to 4. After 24 the
    // walk either returns to 4 or, with characters allowed, goes on at 33. Going from 255 back to
    // 4 is not reported as a wrap, and zero or negative types stay as they are.
    const Case cases[] = {
        {24, false, 4, true},   {24, true, 33, false},  {9, false, 10, false},
        {10, false, 14, false}, {12, false, 14, false}, {1, false, 4, false},
        {255, true, 4, false},  {40, true, 41, false},  {0, false, 0, false},
        {-5, false, -5, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.from);
        CurvePtr c(Curve::ConstructEmpty(2));
        // The field is set directly because SetSymbol would fold types such as 1 and 12 before
        // NextSymbol could see them.
        c->symbolType = k.from;
        EXPECT_EQ(c->NextSymbol(k.chars), k.wrapped);
        EXPECT_EQ(c->symbolType, k.to);
    }
}

TEST(CurveStyle, NextColorLineWidthAndDensity) {
    CurvePtr c(Curve::ConstructEmpty(2));
    // The result tells the caller that the cycle has started again: 16 is still an ordinary step
    // from 15, and only the return to 1 gives true.
    c->colorIndex = 15;
    EXPECT_FALSE(c->NextColor(1));
    EXPECT_EQ(c->colorIndex, 16);
    EXPECT_TRUE(c->NextColor(1));
    EXPECT_EQ(c->colorIndex, 1);

    EXPECT_FALSE(c->NextLineWidth()); // pattern code -1111: line widths do not cycle
    // With a pattern code of 29 the width does cycle: 200 steps to 250, and the next step returns
    // to 100 and reports the wrap.
    c->patternCode = 29;
    c->lineWidth = 200;
    EXPECT_FALSE(c->NextLineWidth());
    EXPECT_EQ(c->lineWidth, 250);
    EXPECT_TRUE(c->NextLineWidth());
    EXPECT_EQ(c->lineWidth, 100);

    c->patternDensity = 30;
    EXPECT_FALSE(c->NextPatternDensity());
    EXPECT_EQ(c->patternDensity, 45);
    EXPECT_TRUE(c->NextPatternDensity());
    EXPECT_EQ(c->patternDensity, 5);
    // A negative density marks a hidden line, as ShowLine stores it, so stepping must leave it
    // alone; otherwise a hidden line would lose its magnitude or appear.
    c->patternDensity = -5;
    EXPECT_FALSE(c->NextPatternDensity());
    EXPECT_EQ(c->patternDensity, -5);
}

TEST(CurveStyle, NextPatternCodeWalksCodesWhoseDigitsAddUpToEleven) {
    CurvePtr c(Curve::ConstructEmpty(2));
    c->patternCode = 29;
    // Each step adds 9, which moves one unit from the last digit to the first and so keeps the
    // digit sum. After 92 the walk returns to 29 and reports the end.
    const int16_t expected[] = {38, 47, 56, 65, 74, 83, 92};
    for (int16_t code : expected) {
        EXPECT_FALSE(c->NextPatternCode());
        EXPECT_EQ(c->patternCode, code);
    }
    EXPECT_TRUE(c->NextPatternCode());
    EXPECT_EQ(c->patternCode, 29);
    // A two-part code: the low part wraps and the hundreds part steps.
    c->patternCode = 2992;
    // The low part 92 wraps to 29 and carries into the upper part, which steps from 29 to 38. That
    // is not yet the end of the cycle, so the result is false; 9292 below wraps in both parts and
    // gives true.
    EXPECT_FALSE(c->NextPatternCode());
    EXPECT_EQ(c->patternCode, 3829);
    c->patternCode = 9292;
    EXPECT_TRUE(c->NextPatternCode());
    EXPECT_EQ(c->patternCode, 2929);
    // Digits adding up to 0 have no step of their own: the part counts as ended.
    c->patternCode = 100;
    EXPECT_FALSE(c->NextPatternCode());
    EXPECT_EQ(c->patternCode, 2029);
    c->patternCode = -1111;
    EXPECT_FALSE(c->NextPatternCode());
}

TEST(CurveStyle, ShowLineKeepsTheDensityAsMagnitude) {
    CurvePtr c(Curve::ConstructEmpty(2));
    // Zero cannot carry a sign, so showing the line has to put a positive density in its place,
    // here 1.
    c->patternDensity = 0;
    c->ShowLine(true);
    EXPECT_EQ(c->patternDensity, 1);
    c->patternDensity = 30;
    c->ShowLine(false);
    EXPECT_EQ(c->patternDensity, -30);
    // Hiding sets the sign and does not flip it, so a second call changes nothing and the 30 can
    // still be recovered.
    c->ShowLine(false);
    EXPECT_EQ(c->patternDensity, -30);
    c->ShowLine(true);
    EXPECT_EQ(c->patternDensity, 30);
}

TEST(CurveStyle, SwapXYModes) {
    CurvePtr c(Curve::ConstructEmpty(2));
    // The result is the state before the call. Mode 2 only asks, -1 changes 0 to 1 here, and 0 and
    // 1 set the state, so SwapXY(0) returns true although it switches the exchange off.
    EXPECT_FALSE(c->SwapXY(2));
    EXPECT_EQ(c->swapXY, 0);
    EXPECT_FALSE(c->SwapXY(-1));
    EXPECT_TRUE(c->SwapXY(2));
    EXPECT_TRUE(c->SwapXY(0));
    EXPECT_FALSE(c->SwapXY(1));
    EXPECT_EQ(c->swapXY, 1);
}

TEST(CurveStyle, ScaleSymbolSizeIsLimited) {
    CurvePtr c(Curve::ConstructEmpty(2));
    c->ScaleSymbolSize(150);
    EXPECT_EQ(c->symbolSize, 150);
    // The size is held within 1 to 32767, the largest signed 16-bit value, so a huge factor cannot
    // overflow the stored field and a zero factor cannot leave a size of 0.
    c->ScaleSymbolSize(1e9);
    EXPECT_EQ(c->symbolSize, 32767);
    c->ScaleSymbolSize(0);
    EXPECT_EQ(c->symbolSize, 1);
}

TEST(CurveColours, CodingTargetsTravelThroughTheStoredTable) {
    struct Case {
        uint16_t dialog, stored;
    };
    // Only the lower two bits are translated: 1 to 3, 2 to 1 and 3 to 2. The bits 0x4 and 0x8 pass
    // unchanged, so 7 is stored as 6 and 9 as 11. GetColors has to undo this exactly, or each trip
    // through the dialog would change the targets.
    const Case cases[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {0x4 | 3, 0x4 | 2}, {0x8 | 1, 0x8 | 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dialog);
        CurvePtr c(Curve::ConstructEmpty(2));
        CurveColors colours = DefaultCurveColors;
        colours.targets = k.dialog;
        c->SetColors(colours);
        EXPECT_EQ(c->colorCodeTargets, k.stored);
        EXPECT_EQ(c->GetColors().targets, k.dialog);
    }
}

TEST(CurveColours, SelectorAndKeepValues) {
    CurvePtr c(Curve::ConstructEmpty(2));
    CurveColors colours = DefaultCurveColors;
    colours.colorIndex = 7;
    // With selector 0 the curve gets index 2 although colorIndex says 7; selector -1 makes
    // colorIndex itself count.
    colours.indexSelector = 0;
    c->SetColors(colours);
    EXPECT_EQ(c->colorIndex, 2);
    colours.indexSelector = -1;
    c->SetColors(colours);
    EXPECT_EQ(c->colorIndex, 7);

    // The arguments -1, 8, -2, INT_MAX and 101 stand for "keep" in their places, so those fields
    // hold what they had. The second colour is passed as -1 instead of -2, and the field reads -5
    // afterwards.
    c->SetColorCoding(-1, 8, -2, -1, INT_MAX, 101);
    EXPECT_EQ(c->colorCodeTargets, 0);
    EXPECT_EQ(c->colorSource, 0);
    EXPECT_EQ(c->lowerLimitColor, 0xFF0080);
    EXPECT_EQ(c->upperLimitColor, -5);
    EXPECT_EQ(c->colorPathExtension, -1);
    EXPECT_EQ(c->colorEmphasis, 70);
    // Bit 0x10 lies above the four target bits and is dropped. Of the remaining 0xF the lower pair
    // 3 goes through the table to 2, which gives 0xE.
    c->SetColorCoding(0x1F, 3, 0x10, 0x20, 5, 40);
    EXPECT_EQ(c->colorCodeTargets, 0xC | 2); // lines and areas stored as 2
    EXPECT_EQ(c->colorSource, 3);
    EXPECT_EQ(c->lowerLimitColor, 0x10);
    EXPECT_EQ(c->upperLimitColor, 0x20);
    EXPECT_EQ(c->colorPathExtension, 5);
    EXPECT_EQ(c->colorEmphasis, 40);
    c->SetRGBColor(3, 0x99);
    EXPECT_EQ(c->borderColor, 0x99);
}

TEST(CurveColours, IsColorCodedNeedsAnApplyingTarget) {
    CurvePtr c(Curve::ConstructEmpty(2));
    EXPECT_FALSE(c->IsColorCoded());
    // From here one condition is broken at a time and repaired before the next, so each false
    // result has a single cause: no symbols, another source, a hidden reference, and last a colour
    // path without extent.
    c->SetColorCoding(kCodeSymbols, 8, -2, -2, INT_MAX, 101);
    EXPECT_FALSE(c->IsColorCoded()); // no symbols drawn
    c->SetSymbol(5, 100);
    EXPECT_TRUE(c->IsColorCoded());
    EXPECT_TRUE(c->ColorCodes(kCodeSymbols));
    EXPECT_FALSE(c->ColorCodes(kCodeBars));
    c->colorSource = 1;
    EXPECT_FALSE(c->IsColorCoded());
    c->colorSource = 0;
    c->ShowColorReference(false);
    EXPECT_FALSE(c->IsColorCoded());
    c->ShowColorReference(true);
    c->lowerLimitColor = c->upperLimitColor;
    c->colorPathExtension = 0;
    EXPECT_FALSE(c->IsColorCoded());
}

// Colours from an extra field code the ticked symbols and bars that are shown,
// without a colour path or a reference bar; lines and areas stay uncoded.
TEST(CurveColours, AnExtraFieldCodesShownSymbolsAndBarsWithoutABar) {
    CurvePtr c(Curve::ConstructEmpty(2));
    c->SetColorCoding(kCodeSymbols | kCodeBars | kCodeLines, 8, -2, -2, INT_MAX, 101);
    c->colorSource = 9;
    // This and the next two lines set up the states that end the coding in the test above; with an
    // extra field as source they must have no effect.
    c->ShowColorReference(false);
    c->lowerLimitColor = c->upperLimitColor;
    c->colorPathExtension = 0;
    EXPECT_FALSE(c->ColorCodes(kCodeSymbols)); // no symbols drawn
    c->SetSymbol(5, 100);
    EXPECT_TRUE(c->ColorCodes(kCodeSymbols));
    EXPECT_FALSE(c->ColorCodes(kCodeBars));
    c->barsShown = 1;
    EXPECT_TRUE(c->ColorCodes(kCodeBars));
    EXPECT_FALSE(c->ColorCodes(kCodeLines));
    // IsColorCoded stays false while ColorCodes is true for symbols and bars, so the one cannot
    // stand in for the other when an extra field is the source.
    EXPECT_FALSE(c->IsColorCoded());
}

TEST(CurveColours, AreasAreCodedOnlyOnAGridSurface) {
    CurvePtr c(Curve::ConstructFromArrays(Ramp(3), Ramp(4), Grid(3, 4), true, 3));
    ASSERT_TRUE(c->HasZMatrix());
    c->SetColorCoding(kCodeAreas, 8, -2, -2, INT_MAX, 101);
    EXPECT_TRUE(c->IsColorCoded());
    // The matrix is still there, but this draw mode ends the coding of areas, so the answer
    // depends on more than the data.
    c->SetDrawMode(1, true);
    EXPECT_FALSE(c->IsColorCoded());
}

TEST(CurveOptions, BlockSignsAndRoundTrip) {
    CurvePtr c(Curve::ConstructEmpty(3));
    CurveOptionBlock b = {0.5, 0.25, 0.75, 80, 90, 33, 10, kOptionFramed};
    c->SetOptionBlock(b);
    // The sign of the stored width tells whether the reference is shown. The block's flags hold
    // only the frame, so 80 is stored as -80; ShowColorReference(true) returns that old value and
    // makes it positive.
    EXPECT_EQ(c->colorRefWidth, -80);
    EXPECT_EQ(c->colorRefFields, -10);
    EXPECT_EQ(c->colorRefLabelled, 0);
    EXPECT_EQ(c->colorRefZ, 0.75);
    // Reading back gives magnitudes and puts what the signs meant into flags. The depth of 33 does
    // not come back: it is 0 here, as the labelled field is.
    const CurveOptionBlock back = c->GetOptionBlock();
    EXPECT_EQ(back.width, 80);
    EXPECT_EQ(back.fields, 10);
    EXPECT_EQ(back.depth, 0);
    EXPECT_EQ(back.flags, kOptionFramed);
    EXPECT_EQ(back.height, 90);
    EXPECT_EQ(c->ShowColorReference(true), -80);
    EXPECT_EQ(c->colorRefWidth, 80);
    // Mask 0x2 selects only the x position. The nines and the empty flags in the other members
    // must be ignored, so the signs of width and fields survive too.
    CurveOptionBlock onlyX = {9, 9, 9, 9, 9, 9, 9, 0};
    c->SetOptionFields(0x2, onlyX);
    EXPECT_EQ(c->colorRefX, 9);
    EXPECT_EQ(c->colorRefY, 0.25);
    EXPECT_EQ(c->colorRefWidth, 80);
    EXPECT_EQ(c->colorRefFields, -10);
}

TEST(CurveLabels, EnableCreatesTheDefaultBlockOnlyWhenSwitchingOn) {
    CurvePtr c(Curve::ConstructEmpty(2));
    // Switching labels off on a curve that has none must not allocate a block just to mark it as
    // off.
    c->EnableDataLabels(false);
    EXPECT_EQ(c->DataLabels(), nullptr);
    c->EnableDataLabels(true);
    ASSERT_NE(c->DataLabels(), nullptr);
    EXPECT_EQ(c->DataLabels()->interval, 1);
    EXPECT_EQ(c->DataLabels()->angle, 30);
    EXPECT_STREQ(c->DataLabels()->format, " %!");
    // The sign of the interval is the on/off switch and its magnitude is kept. A block with -5
    // differs from the default and survives DropDefaultDataLabels; one with -1 is the default
    // switched off and is removed.
    c->DataLabels()->interval = 5;
    c->EnableDataLabels(false);
    EXPECT_EQ(c->DataLabels()->interval, -5);
    c->DropDefaultDataLabels();
    EXPECT_NE(c->DataLabels(), nullptr);
    c->DataLabels()->interval = -1;
    c->DropDefaultDataLabels();
    EXPECT_EQ(c->DataLabels(), nullptr);
}

TEST(CurveContours, InitNeedsAZMatrix) {
    CurvePtr flat(Curve::ConstructFromArrays(Ramp(3), Ramp(3), nullptr, true, 2));
    // Without a z matrix the call fails and leaves no half-made block behind.
    EXPECT_FALSE(flat->InitContourParams(1));
    EXPECT_EQ(flat->Contour(), nullptr);

    CurvePtr c(Curve::ConstructFromArrays(Ramp(3), Ramp(4), Grid(3, 4), true, 4));
    ASSERT_TRUE(c->InitContourParams(1 | 2 | 4));
    EXPECT_EQ(c->Contour()->OptionWord(), 0x2021);
    EXPECT_EQ(c->opaque, 1);
    EXPECT_EQ(c->surfaceLines, 3);
    EXPECT_EQ(c->Contour()->ColorAt(kContourColorOffset), 0x00FF8080);
    // A second call starts afresh and does not add to the first: the bits 0x0021, the opaque flag
    // and the surface lines set above are gone again.
    ASSERT_TRUE(c->InitContourParams(8));
    EXPECT_EQ(c->Contour()->OptionWord(), 0x2C00);
    EXPECT_EQ(c->Contour()->ColorAt(kContourColor2Offset), -5);
    EXPECT_EQ(c->opaque, 0);
    EXPECT_EQ(c->surfaceLines, 0);
    // Bits 1 and 8 together are a case of their own: compared with 8 alone, 0x0800 is missing from
    // the word.
    ASSERT_TRUE(c->InitContourParams(1 | 8));
    EXPECT_EQ(c->Contour()->OptionWord(), 0x2400);
}

TEST(CurveContours, DefaultBlockAndHelpers) {
    // The default block is also checked by byte offset. Its format text begins inside the block at
    // byte 4 and must be terminated there to compare equal.
    const ContourParams& p = DefaultContourParams;
    EXPECT_EQ(ValueAt<uint16_t>(&p, 0), 0x2001);
    EXPECT_EQ(ValueAt<int16_t>(&p, 2), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(&p) + 4, " %!");
    EXPECT_EQ(ValueAt<int16_t>(&p, 76), 2);
    EXPECT_EQ(ValueAt<int16_t>(&p, 82), 100);
    EXPECT_EQ(ValueAt<int32_t>(&p, 86), 0x00FF8080);
    EXPECT_EQ(ValueAt<double>(&p, 158), 1.0);
    EXPECT_EQ(ValueAt<double>(&p, 150), 0.0);
}

TEST(CurveCopies, CopyStyleTakesStyleButNotNamesOrData) {
    CurvePtr src(Curve::ConstructEmpty(2));
    src->SetSymbol(7, 150);
    src->colorIndex = 5;
    src->axisGroupMask = 6;
    src->lineWidth = 300;
    src->maxSlope = 4500;
    src->polyKind = 3;
    src->SetName("quelle");
    src->EnableDataLabels(true);
    src->extras[2].mode = kExtraAbsolute;
    src->extras[2].constant = 0.5;
    CurvePtr dst(Curve::ConstructFromArrays(Ramp(3), Ramp(3), nullptr, true, 2));
    // Source and target get different values, so the 0 expected below shows that polyKind is
    // neither copied nor kept but reset.
    dst->polyKind = 4;
    EXPECT_FALSE(Curve::CopyStyle(dst.get(), nullptr));
    EXPECT_TRUE(Curve::CopyStyle(dst.get(), src.get()));
    EXPECT_EQ(dst->symbolType, 7);
    EXPECT_EQ(dst->symbolSize, 150);
    EXPECT_EQ(dst->colorIndex, 5);
    EXPECT_EQ(dst->axisGroupMask, 6);
    EXPECT_EQ(dst->lineWidth, 300);
    EXPECT_EQ(dst->maxSlope, 4500);
    EXPECT_EQ(dst->polyKind, 0);
    EXPECT_STREQ(dst->name, "");
    ASSERT_NE(dst->DataLabels(), nullptr);
    // The label block is duplicated; with a shared pointer a change to one curve's labels would
    // show up in the other.
    EXPECT_NE(dst->DataLabels(), src->DataLabels());
    EXPECT_EQ(dst->extras[2].mode, kExtraAbsolute);
    EXPECT_EQ(dst->extras[2].constant, 0.5);
    EXPECT_EQ(dst->dataKind, 2);
    EXPECT_NE(dst->Data(), nullptr);
    // Missing labels are part of the style as well, so copying again removes the block the target
    // received before.
    src->DropDataLabels();
    Curve::CopyStyle(dst.get(), src.get());
    EXPECT_EQ(dst->DataLabels(), nullptr);
}

TEST(CurveCopies, LayoutRoundTripThroughADataSetStyle) {
    CurvePtr c(Curve::ConstructEmpty(2));
    c->SetSymbol(15, 80);
    c->SetColorCoding(kCodeLines | kCodeAreas, 8, -2, -2, INT_MAX, 101);
    c->barsShown = 1;
    CurveLayout layout(*c);
    EXPECT_EQ(layout.record.layoutVersion, kCurveLayoutVersion);
    // The layout holds the targets in the dialog's form, while the curve holds the table's form,
    // so ApplyLayout has to translate them back for the comparison below to hold.
    EXPECT_EQ(layout.record.colors.targets, kCodeLines | kCodeAreas);
    CurvePtr d(Curve::ConstructEmpty(2));
    d->ApplyLayout(layout);
    EXPECT_EQ(d->symbolType, 15);
    EXPECT_EQ(d->symbolSize, 80);
    EXPECT_EQ(d->colorCodeTargets, c->colorCodeTargets);
    EXPECT_EQ(d->barsShown, 1);
    EXPECT_EQ(d->colorRefFields, -128);

    CurveLayout fresh;
    // A fresh layout keeps its symbol type but hides it by the negative sign; showing it turns -4
    // into 4.
    EXPECT_EQ(fresh.record.symbolType, -4);
    fresh.ShowSymbol(true);
    EXPECT_EQ(fresh.record.symbolType, 4);
    // A layout with density 0 falls back to 30 when its line is shown, unlike Curve::ShowLine,
    // which falls back to 1.
    fresh.record.line.patternDensity = 0;
    fresh.ShowLineOfLayout(true);
    EXPECT_EQ(fresh.record.line.patternDensity, 30);
    EXPECT_FALSE(fresh.HasDataLabels());
    fresh.EnableDataLabels(true);
    EXPECT_TRUE(fresh.HasDataLabels());
    CurveLayout copy(fresh);
    ASSERT_NE(copy.dataLabels, nullptr);
    EXPECT_NE(copy.dataLabels, fresh.dataLabels);
}

TEST(CurveCopies, RecordCopiesShareOrCopyData) {
    CurvePtr c(Curve::ConstructFromArrays(Ramp(4), Ramp(4, 10), nullptr, true, 2));
    c->SetName("k");
    c->SetContourParams(DefaultContourParams);
    c->SetExtraArray(3, Ramp(4), true);
    CurvePtr shared(Curve::ConstructFromRecord(*c, true));
    // Sharing covers only the data object, which counts its two users. The contour block and the
    // extra arrays are duplicated even here, so each curve can change them alone.
    EXPECT_EQ(shared->Data(), c->Data());
    EXPECT_EQ(c->Data()->refcount, 2);
    EXPECT_STREQ(shared->name, "k");
    EXPECT_NE(shared->Contour(), c->Contour());
    ASSERT_NE(shared->extras[3].array, nullptr);
    EXPECT_NE(shared->extras[3].array, c->extras[3].array);
    EXPECT_EQ(shared->extras[3].mode, kExtraArray);
    CurvePtr own(Curve::ConstructFromRecord(*c, false));
    ASSERT_NE(own->Data(), nullptr);
    EXPECT_NE(own->Data(), c->Data());
    EXPECT_EQ(own->Data()->Y->Value1D(2), 12);
    EXPECT_EQ(own->dataKind, 2);
    // The count drops to 1 and not to 2, which also shows that the curve with its own data holds
    // no reference to the shared object.
    shared.reset();
    EXPECT_EQ(c->Data()->refcount, 1);
    // ConstructCopy leaves the data behind and therefore has to set dataKind to 0, or the copy
    // would claim arrays it does not have.
    CurvePtr bare(Curve::ConstructCopy(*c));
    EXPECT_EQ(bare->Data(), nullptr);
    EXPECT_EQ(bare->dataKind, 0);
}

TEST(CurveData, FromADataSetTakesTheArrays) {
    d2DSet set;
    set.SetSize(5, 0);
    CurvePtr c(Curve::ConstructFromDataSet(set, 2));
    EXPECT_EQ(c->dataKind, 2);
    ASSERT_NE(c->Data(), nullptr);
    EXPECT_EQ(c->Data()->X->Length(), 5);
    EXPECT_EQ(c->Data()->refcount, 1);

    // A second size above zero gives the set a grid, so the curve must report a z matrix.
    d2DSet grid;
    grid.SetSize(3, 4);
    CurvePtr g(Curve::ConstructFromDataSet(grid, 3));
    EXPECT_EQ(g->dataKind, 3);
    EXPECT_TRUE(g->HasZMatrix());

    d2DSet empty;
    CurvePtr e(Curve::ConstructFromDataSet(empty, 2));
    // An empty set still yields a curve, but its kind is 0 instead of the requested 2, in step
    // with the null data pointer.
    EXPECT_EQ(e->dataKind, 0);
    EXPECT_EQ(e->Data(), nullptr);
}

TEST(CurveData, AdoptedArraysWithoutDimensionsAreFreed) {
    // Arrays the data refuse must not leak; the test passes under the leak checker.
    CurvePtr c(Curve::ConstructFromArrays(new Arry, Ramp(2), nullptr, true, 2));
    // Arrays are refused one by one: the X without dimensions is dropped while Y is still taken.
    EXPECT_EQ(c->Data()->X, nullptr);
    EXPECT_NE(c->Data()->Y, nullptr);
}

TEST(CurveNames, PathsAreEscapedInModeTwo) {
    CurvePtr c(Curve::ConstructEmpty(2));
    c->SetName("C:\\daten\\messung.xdf", 2);
    EXPECT_STREQ(c->name, "C:\\\\daten\\\\messung.xdf");
    // Mode 2 doubles backslashes only in text that looks like a path, so this short text passes
    // unchanged; mode 1 doubles them here too. Mode 3 writes a tab as a backslash and the letter
    // t.
    c->SetName("a\\b", 2);
    EXPECT_STREQ(c->name, "a\\b");
    c->SetName("a\\b", 1);
    EXPECT_STREQ(c->name, "a\\\\b");
    c->SetName("x\ty", 3);
    EXPECT_STREQ(c->name, "x\\ty");
    const std::string longName(300, 'n');
    // The result is the number of characters cut off: 300 given, 255 kept, 45 lost.
    EXPECT_EQ(c->SetName2(longName.c_str()), 45);
    EXPECT_EQ(std::strlen(c->name2), 255u);
}

TEST(CurveUpgrade, OldRecordsAreBroughtToTheCurrentLayout) {
    CurvePtr c(Curve::ConstructEmpty(2));
    c->recordVersion = 0;
    c->symbolType = 2;
    c->symbolSize = 90;
    c->swapXY = 1;
    c->lockFlags = 1;
    c->topColor = 0x123;
    c->maxSlope = 77;
    c->colorRefFields = 0;
    c->EnableDataLabels(true);
    c->DataLabels()->angle = -20;
    c->UpgradeRecord();
    // The upgrade stops at 5 because the remaining step needs a palette, which
    // ResolvePaletteColors receives; see the next test.
    EXPECT_EQ(c->recordVersion, 5);
    EXPECT_EQ(c->symbolType, 4);
    // SetSymbol would store 30 for type 2 and size 90; the upgrade of this old record ends a tenth
    // higher.
    EXPECT_EQ(c->symbolSize, 33);
    EXPECT_EQ(c->swapXY, 0);
    EXPECT_EQ(c->lockFlags, 0);
    EXPECT_EQ(c->topColor, 0);
    EXPECT_EQ(c->maxSlope, 9000);
    EXPECT_EQ(c->colorRefFields, 64);
    EXPECT_EQ(c->DataLabels()->angle, -360);

    CurvePtr v11(Curve::ConstructEmpty(2));
    v11->recordVersion = 11;
    v11->maxSlope = 4000;
    v11->UpgradeRecord();
    EXPECT_EQ(v11->recordVersion, 12);
    EXPECT_EQ(v11->maxSlope, 4000);
    // The same curve is set back to an older version while maxSlope is still 4000. Version 9
    // resets it to 9000, whereas version 11 above kept it.
    v11->recordVersion = 9;
    v11->UpgradeRecord();
    EXPECT_EQ(v11->maxSlope, 9000);
}

TEST(CurveUpgrade, PaletteIndicesOfVersionFive) {
    ColorTable palette;
    palette.InitDefault();
    CurvePtr c(Curve::ConstructEmpty(2));
    c->recordVersion = 5;
    c->oldBottomColorIndex = 1;
    c->oldTopColorIndex = 2;
    c->oldBorderColorIndex = 3;
    c->oldUnderSideColorIndex = 4;
    c->symbolSize = 100;
    // Each old index can fill two colours: the bottom index sets lowerLimitColor and bottomColor,
    // the top index upperLimitColor and topColor. The factor 0.5 also halves the symbol size from
    // 100 to 50, but only for version 5; the version 6 record below keeps 100.
    c->ResolvePaletteColors(palette, 0.5);
    EXPECT_EQ(c->recordVersion, 12);
    // Indexes count from 1, as the output's palette colours do.
    EXPECT_EQ(c->lowerLimitColor, 0x000000);
    EXPECT_EQ(c->upperLimitColor, 0x0000FF);
    EXPECT_EQ(c->bottomColor, 0x000000);
    EXPECT_EQ(c->topColor, 0x0000FF);
    EXPECT_EQ(c->borderColor, 0x00FF00);
    EXPECT_EQ(c->underSideLineColor, 0xFF0000);
    EXPECT_EQ(c->symbolSize, 50);
    CurvePtr v6(Curve::ConstructEmpty(2));
    v6->recordVersion = 6;
    v6->oldBottomColorIndex = 0;
    v6->ResolvePaletteColors(palette, 0.5);
    EXPECT_EQ(v6->symbolSize, 100);
    // Index 0 selects no palette entry: the limit colour keeps the value of a new curve.
    EXPECT_EQ(v6->lowerLimitColor, 0xFF0080);
    EXPECT_EQ(v6->bottomColor, kDefaultColor); // index 0: the default colour
}

} // namespace
