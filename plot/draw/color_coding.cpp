// Colour coding: the colour path through the hues, external colour arrays, and
// the colour reference bar with its axis beside the plot.
#include "plot/draw/color_coding.h"

#include "core/datasets/color_table.h"
#include "plot/device/output_device.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/plot_styles.h"

#include <algorithm>
#include <cmath>

namespace {

// Channels of a colour 0x00BBGGRR.
struct Rgb {
    int32_t r;
    int32_t g;
    int32_t b;
};

Rgb Channels(uint32_t c) {
    return {int32_t(c & 0xFF), int32_t((c >> 8) & 0xFF), int32_t((c >> 16) & 0xFF)};
}

// Only the low eight bits of each channel are kept, so a value above 255 wraps around and is not
// limited.
int32_t Pack(int32_t r, int32_t g, int32_t b) {
    return int32_t(uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16);
}

// The hue sector of a colour: which channel is largest and which smallest. Ties
// go to the sector whose position lies in 0 .. 767 (pure red is sector 0).
//   sector: 0 red>blue (green rising), 1 green>blue (red falling),
//           2 green>red (blue rising), 3 blue>red (green falling),
//           4 blue>green (red rising), 5 red>green (blue falling).
int32_t Sector(const Rgb& c) {
    // Order matters for ties: yellow (255, 255, 0) falls into sector 0, magenta (255, 0, 255) into
    // 5 and cyan (0, 255, 255) into 2.
    if (c.r >= c.g && c.r >= c.b) return c.b <= c.g ? 0 : 5;
    if (c.g >= c.b) return c.b <= c.r ? 1 : 2;
    return c.r <= c.g ? 3 : 4;
}

// Brings a hue into 0 .. 767.
int32_t WrapHue(int64_t h) {
    // The remainder keeps the sign of h, so a negative one is moved up by a full turn: -100
    // becomes 668.
    h %= kHueTurn;
    if (h < 0) h += kHueTurn;
    return int32_t(h);
}

// An index from a value truncated toward zero; a negative, too large or not
// finite value is `last`, as is anything not below `count`.
int32_t IndexOf(double value, int32_t count, int32_t last) {
    // The conditions are negated so that NaN, which fails every comparison, also ends at last.
    // Values between -1 and 0 truncate to index 0.
    if (!(value > -1.0) || !(value < double(count))) return last;
    return int32_t(value);
}

// The axis that carries the coded values: y in a 2-D diagram, z otherwise.
int32_t CodedKind(const DiagramLayout& d) {
    return d.diagramType == kDiagram2D ? kAxisY : kAxisZ;
}

} // namespace

// Returns the sector number plus the progress within the sector, scaled to hue units. Orange (255,
// 128, 0) lies in sector 0 with progress 128/255, which gives 64. A grey has no hue and returns 0,
// which also avoids a division by zero.
int32_t HuePosition(uint32_t colour) {
    const Rgb c = Channels(colour);
    const int32_t mx = std::max({c.r, c.g, c.b});
    const int32_t mn = std::min({c.r, c.g, c.b});
    if (mx == mn) return 0;
    const int32_t s = Sector(c);
    const int32_t mid = c.r + c.g + c.b - mx - mn;
    // The middle channel rises in even sectors and falls in odd ones, so progress is measured from
    // opposite ends.
    const double f = s % 2 == 0 ? double(mid - mn) / (mx - mn) : double(mx - mid) / (mx - mn);
    return int32_t(std::floor(kHueSector * (s + f)));
}

void ColourSource::SetPath(uint32_t lower, uint32_t upper, int32_t extensions,
                           int32_t emphasisPercent) {
    // ColourAt prefers a colour array over the path, so any earlier array must go before the path
    // can take effect.
    colours.Destroy();
    emphasis = emphasisPercent / 100.0;
    const Rgb a = Channels(lower), b = Channels(upper);
    const int32_t minA = std::min({a.r, a.g, a.b}), maxA = std::max({a.r, a.g, a.b});
    const int32_t minB = std::min({b.r, b.g, b.b}), maxB = std::max({b.r, b.g, b.b});
    // Smallest and largest channel run linearly from the lower colour to the upper one, separately
    // from the hue.
    m0 = minA;
    M0 = maxA;
    dm = minB - m0;
    dM = maxB - M0;
    const int32_t turns = kHueTurn * extensions;
    // A grey upper colour has no hue to aim for, so the path keeps the hue of the lower colour
    // apart from the extra turns. A grey lower colour likewise borrows the hue of the upper one.
    if (maxB == minB) {
        dh = turns;
        h0 = HuePosition(lower);
        return;
    }
    if (maxA == minA) {
        h0 = HuePosition(upper);
        dh = 0;
    } else {
        h0 = HuePosition(lower);
        dh = HuePosition(upper) - h0;
    }
    // Extra turns are added in the direction the path already takes. From red (0) to blue (512)
    // with one extension, dh is 1280. The direction follows the hue numbers, not the shorter way
    // around.
    dh += dh >= 0 ? turns : -turns;
}

// The value is used as an index, not as a share of a range. In a two-dimensional array it selects
// the column while the member row selects the row; an index out of range takes the last element.
int32_t ColourSource::ArrayColour(double value) const {
    double c = 0;
    if (colours.NumDims() == 2) {
        const int32_t cols = colours.DimSize(0), rows = colours.DimSize(1);
        if (cols <= 0 || rows <= 0) return kNoColor;
        const int32_t col = IndexOf(value, cols, cols - 1);
        const int32_t r = IndexOf(double(row), rows, rows - 1);
        c = colours.Array2DElement(col, r);
    } else {
        const int32_t n = colours.Count();
        if (n <= 0) return kNoColor;
        c = colours.Value1D(IndexOf(value, n, n - 1));
    }
    // A code outside the int32 range or not finite names no colour.
    if (!(std::fabs(c) < 2147483647.0) || c == 0) return kNoColor;
    const int32_t code = int32_t(c);
    // A positive code is a one-based palette index, so code 3 reads entry 2, and without a palette
    // it names no colour. A negative code is a colour with its sign changed: -255 is pure red.
    // Fractions below one truncate to 0 and name no colour.
    if (code > 0) return palette ? int32_t(palette->Get(code - 1)) : kNoColor;
    if (code == 0) return kNoColor;
    return -code;
}

// Turns a value from 0 to 1 into a colour along the path. It rebuilds the channels from the hue
// sector and the interpolated extremes, the reverse of HuePosition. Halfway from red to blue the
// hue is 256, the start of sector 2, which gives pure green.
int32_t ColourSource::ColourAt(double value, const double* shading) const {
    if (colours.NumDims() > 0) return ArrayColour(value);
    // Values outside 0 to 1 take the colour at the nearer end, and NaN fails both comparisons and
    // becomes 0.
    const double d = value > 1 ? 1 : value > 0 ? value : 0;
    const int32_t f = WrapHue(int64_t(std::floor(dh * d)) + h0);
    const int32_t s = f / kHueSector, p = f % kHueSector;
    int32_t mn = m0 + int32_t(std::floor(dm * d));
    int32_t mx = M0 + int32_t(std::floor(dM * d));
    double v = (s % 2 == 0 ? p : kHueSector - p) / double(kHueSector);
    const double t = emphasis;
    // Emphasis bends the course of the middle channel but leaves 0, t and 1 where they are. With t
    // = 0.5 and v = 0.125, w is 0.25 and v becomes about 0.219. At t = 1 the first branch applies
    // to every v, so 1 - t is not used as a divisor.
    if (t > 0) {
        const double w =
            v <= t ? std::sqrt(v / t) * t : (v - t) / (1 - t) * ((v - t) / (1 - t)) * (1 - t) + t;
        v = v * (1 - 1.5 * t) + 1.5 * t * w;
    }
    int32_t md = mn + int32_t(std::floor((mx - mn) * v));
    // Where each of largest, middle and smallest goes, by sector: red, green, blue.
    int32_t rgb[3];
    static constexpr int8_t kLargest[6] = {0, 1, 1, 2, 2, 0};
    static constexpr int8_t kSmallest[6] = {2, 2, 0, 0, 1, 1};
    rgb[kLargest[s]] = mx;
    rgb[kSmallest[s]] = mn;
    // The channel numbers 0, 1 and 2 add up to 3, so subtracting the two known ones leaves the
    // middle channel.
    rgb[3 - kLargest[s] - kSmallest[s]] = md;
    if (shading) {
        for (int32_t i = 0; i < 3; ++i)
            rgb[i] = int32_t(rgb[i] * shading[i]);
    }
    return Pack(rgb[0], rgb[1], rgb[2]);
}

// Colour sources and coding ----------------------------------------------------------

void SetupLevelColours(const DiagramLayout& d, const Curve& curve, ColourSource& source) {
    // With an external colour source the first call fetches an array, and SetPath then replaces it
    // with the path between the limit colours. Levels are therefore coloured by position on the
    // path even if the curve's points use an array.
    d.SetupColourSource(source, curve);
    if (curve.colorSource >= kColourSourceExternal)
        source.SetPath(uint32_t(curve.lowerLimitColor), uint32_t(curve.upperLimitColor),
                       curve.colorPathExtension, curve.colorEmphasis);
}

void DiagramLayout::SetupColourSource(ColourSource& source, const Curve& curve) const {
    source.palette = OutputPalette();
    source.row = 0;
    if (curve.colorSource >= kColourSourceExternal) {
        // Without a usable array the flags are cleared, so ApplyCodedColour leaves pen and fill
        // alone. Callers must set the flags before this call, as setting them afterwards would
        // undo that.
        if (!curve.ColourCodeArray(source.colours, diagramType == kDiagram2D ? 2 : 3))
            source.flags = 0;
        return;
    }
    uint32_t a = uint32_t(curve.lowerLimitColor), b = uint32_t(curve.upperLimitColor);
    if (curve.colorSource != 0) {
        const Axis* axis = AxesOf(Self()).CurveAxis(CodedKind(*this), &curve);
        // On a reversed axis the limit colours change places.
        if (axis && axis->reversed) std::swap(a, b);
    }
    source.SetPath(a, b, curve.colorPathExtension, curve.colorEmphasis);
}

void DiagramLayout::SetupColourCoding(ColourSource& source, const Curve& curve,
                                      int32_t kind) const {
    // Zero flags mean that the curve is not coded for this kind, and both early returns rely on
    // it.
    source.flags = 0;
    if (curve.colorSource == 6 && curve.HasZMatrix() && diagramType != kDiagram2D) return;
    if (!curve.ColorCodes(uint32_t(kind))) return;
    if (kind == kCodeKindSymbols) {
        const bool filled = IsFilledSymbol(curve.symbolType);
        // Open symbols have only an outline to colour. Filled ones take the coded colour as fill,
        // and for the outline too if no border colour is set; a border colour of its own is kept.
        if (!filled || curve.borderColor == kNoColor) source.flags = kCodePen;
        if (filled) source.flags |= kCodeFill;
    } else {
        source.flags = curve.borderColor == kNoColor ? kCodeFill | kCodePen : kCodeFill;
    }
    SetupColourSource(source, curve);
}

int32_t DiagramLayout::ApplyCodedColour(double value, const ColourSource& source,
                                        const double* shading) {
    const int32_t c = source.ColourAt(value, shading);
    if (source.flags & kCodeFill) SetFillColor(c);
    if (source.flags & kCodePen) SetPenColor(c);
    return c;
}

// The colour reference bar ------------------------------------------------------------

void DiagramLayout::ColourBarRect(const Curve& curve, DblRect& out) const {
    // The bar's height is a percentage of the reference height if there is one, else of the
    // diagram height. Its width does not depend on the diagram: a setting of 100 gives 0.03.
    const double box = refHeight > 0 ? refHeight : relHeight;
    out.x0 = curve.colorRefX * relWidth + originX;
    out.y0 = curve.colorRefZ * relHeight + originY;
    if (diagramType == kDiagram3D) {
        out.x0 += curve.colorRefY * depthDx;
        out.y0 += curve.colorRefY * depthDy;
    }
    out.x1 = out.x0 + curve.colorRefWidth * 0.0003;
    out.y1 = out.y0 + curve.colorRefHeight / 100.0 * box;
}

// Returns whether the curve is colour coded, not whether an axis was drawn. DrawColourBar
// therefore still fills the bar when the labels are off or no axis is found.
bool DiagramLayout::DrawColourBarAxis(Curve& curve) {
    if (!curve.IsColorCoded()) return false;
    Axis* coded = AxesOf(Self()).CurveAxis(CodedKind(*this), &curve);
    if (!curve.colorRefLabelled || !coded) return true;
    DblRect bar;
    ColourBarRect(curve, bar);

    Axis axis;
    // All changes below go to a local copy, so the diagram's own axis keeps its scale, range and
    // title.
    axis.CopyAll(*coded);
    axis.owner = &Self();
    axis.axisId = coded->axisId;
    axis.diagramType = diagramType;
    axis.position = curve.colorRefX;
    // A bar in the right half gets its axis on its right edge, a bar in the left half on its left
    // edge.
    if (curve.colorRefX >= 0.5 && relWidth > 0) axis.position += (bar.x1 - bar.x0) / relWidth;
    axis.position2 = diagramType == kDiagram3D ? curve.colorRefY : 0;
    // A negative length draws ticks, labels and title along the bar, no line.
    axis.axisLength = bar.y0 - bar.y1;

    const Arry* second = curve.DataArray(1);
    // With this source the scale counts the points from 0 to one less than their number.
    if (curve.colorSource == 6) {
        axis.SetScaleType(2, -1);
        axis.SetRange(0, curve.PointCount() - 1, 0);
    } else if (diagramType == kDiagram2D && curve.dataKind == 3 && !curve.HasZMatrix() && second &&
               second->Count() > 0) {
        axis.SetScaleType(2, -1);
        double lo = 0, hi = 0;
        bool any = false;
        for (int32_t i = 0; i < second->Count(); ++i) {
            const double v = second->Value1D(i);
            // One NaN or infinite entry would spoil the range, so such values are left out.
            if (!std::isfinite(v)) continue;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        // Unrounded, so that the ends of the bar meet the smallest and the
        // largest value, as the painters code them.
        axis.FitRange(lo, hi, false);
        axis.RefreshTicks();
        const DiagramAxes& axes = AxesOf(Self());
        // The title comes from the first axis group of the curve that has a Y axis. The limit of
        // 16 also bounds the shift of the mask.
        for (int32_t g = 0; g < 16 && axes.axisGroups.IsValidGroup(g); ++g) {
            if (!(curve.axisGroupMask & (1u << g))) continue;
            if (const Axis* y = axes.AxisAt(kAxisY, g)) {
                axis.SetTitle(y->title);
                break;
            }
        }
    } else if (axis.scaleType < 2) {
        axis.SetScaleType(2, -1);
    }

    const uint16_t labelBits = diagramType == kDiagram3D ? 0x30 : 0x10;
    if (!(axis.tickFlags & labelBits)) axis.SetOptionBits(1, 0);
    axis.PlaceOrigin(curve.colorRefZ * relHeight);
    // The labels may widen the measured bounds sideways, never in height.
    const double y0 = frameRect.y0, y1 = frameRect.y1;
    axis.Draw(0, 0);
    frameRect.y0 = y0;
    frameRect.y1 = y1;

    // If the coded axis shows no line, or in a contour diagram, the bar's axis stands in for it
    // and passes its bounds on.
    if ((coded->scaleType < 2 && (coded->lineFlags & kAxisNoLine)) ||
        diagramType == kDiagramContour) {
        coded->axisRect = axis.axisRect;
        coded->labelRect = axis.labelRect;
    }
    return true;
}

void DiagramLayout::DrawColourBar(Curve& curve) {
    if (!DrawColourBarAxis(curve)) return;
    ColourSource source;
    source.flags = kCodeFill;
    SetupLevelColours(*this, curve, source);
    DblRect bar;
    ColourBarRect(curve, bar);
    // The magnitude is the number of fields, and a negative sign asks for an outline around the
    // bar.
    const int32_t n = curve.colorRefFields < 0 ? -curve.colorRefFields : curve.colorRefFields;
    const double h = bar.y1 - bar.y0;
    for (int32_t i = 0; i < n; ++i) {
        // Each field takes the colour at its middle: with four fields these are 0.125, 0.375,
        // 0.625 and 0.875. The field edges are computed from i each time, so rounding does not add
        // up and neighbours share an edge.
        ApplyCodedColour((i + 0.5) / n, source, nullptr);
        FillRect(DblRect{bar.x0, bar.y0 + h * i / n, bar.x1, bar.y0 + h * (i + 1) / n});
    }
    if (curve.colorRefFields >= 0) return;
    SetPenColor(axisColor);
    SetPenWidth(axisLineWidth);
    DrawRect(bar);
}

void DiagramLayout::MeasureColourBars() {
    // Runs the axis part of each bar without filling any fields. Uncoded curves return at once.
    for (Curve* c = CurvesOf(Self()).firstCurve; c; c = c->next)
        DrawColourBarAxis(*c);
}
