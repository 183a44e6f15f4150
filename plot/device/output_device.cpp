// The page-unit drawing operations of the output device, built on its pixel core.
#include "plot/device/output_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

using win::POINT;
using win::RECT;

namespace {

// Values exactly half-way between two pixels round down.
constexpr double kHalfDown = 0.49999971;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToTenthDeg = 572.9577951308232;
constexpr double kTenthDegToRad = 0.0017453292519943296;
// A tenth of a point in millimetres, 25.4 / 720.
constexpr double kMmPerTenthPoint = 0.03527778;
constexpr double kHalfPi = 1.5707963267948966;

// Device coordinates: far outside any output, yet still drawable; what a page
// position beyond them (or not a number) would become is left out of range.
constexpr double kDeviceLimit = 1 << 30;

// Converting a double outside the range of int32_t is undefined, so large values are clamped
// before the cast. The negated comparison also catches NaN, which becomes 0.
int32_t Floor(double v) {
    if (!(v > -kDeviceLimit)) return v != v ? 0 : -int32_t(kDeviceLimit);
    if (v > kDeviceLimit) return int32_t(kDeviceLimit);
    // floor without the library call (every point of a curve comes here): the
    // truncation, one less where it rounded a negative fraction up.
    const auto t = int32_t(v);
    // For -2.5 the cast gives -2, which is above the value, so the result is -3; -2.0 stays -2.
    return t - (double(t) > v ? 1 : 0);
}

// The pixel of the page point (x, y) on a device of that scale and origin: what
// Map gives, inlined into the loop over a curve's points.
POINT PixelOf(double x, double y, double scaleX, double scaleY, int32_t originX, int32_t originY) {
    // Page y grows upwards and pixel rows grow downwards, hence the subtraction. With scaleY 100
    // and originY 100, y = 0.25 gives 25 after rounding and lands on row 75.
    return POINT{originX + Floor(scaleX * x + kHalfDown), originY - Floor(scaleY * y + kHalfDown)};
}

} // namespace

win::LOGFONTA OutputDevice::DefaultBaseFont() {
    win::LOGFONTA f;
    // Tenths of a point here, so 12 points. SetFontSize reads it in that unit, and RealiseFont
    // replaces it with a pixel height before the device sees the font.
    f.lfHeight = 120;
    f.lfWeight = win::FW_NORMAL;
    f.lfQuality = 2;
    f.lfPitchAndFamily = 0x22;
    std::strcpy(f.lfFaceName, "Arial");
    return f;
}

OutputDevice::OutputDevice() : baseFont(DefaultBaseFont()) {
    // The palette must be filled before its first colour can become the pen colour.
    palette.InitDefault();
    penColor = int32_t(palette.Get(0));
    devicePaperHeight = paperHeight;
}

POINT OutputDevice::Map(double x, double y) const {
    return PixelOf(x, y, scaleX, scaleY, originX, originY);
}

// Maps the page's unit square onto `r`: the scales are pixels per page unit, and the origin is the
// pixel of page point (0, 0), the bottom left corner. Printer margins and `part` then adjust both.
// The result is false when the output is two pixels or less in width or height.
bool OutputDevice::SetOutputRect(const RECT& r, const RECT* part) {
    outputWidth = r.right - r.left;
    outputHeight = r.bottom - r.top;
    scaleX = outputWidth;
    scaleY = outputHeight;
    originX = r.left;
    originY = r.bottom;
    const bool context = HasContext();
    if (context) DevPrepare();
    // DT_PLOTTER has the value 0, so a missing context needs -1 to stay out of the printer branch.
    const int32_t tech = context ? DeviceTechnology() : -1;
    double ox = 0, oy = 0;
    devicePaperHeight = paperHeight;
    if (tech == win::DT_PLOTTER || tech == win::DT_RASPRINTER) {
        const int32_t pw = DeviceCaps(win::PHYSICALWIDTH), ph = DeviceCaps(win::PHYSICALHEIGHT);
        ox = pw > 0 ? double(DeviceCaps(win::PHYSICALOFFSETX)) / pw : 0;
        oy = ph > 0 ? double(DeviceCaps(win::PHYSICALOFFSETY)) / ph : 0;
        // A margin of half the sheet or more is no printable area at all.
        if (ox >= 0.5) ox = 0;
        if (oy >= 0.5) oy = 0;
        devicePaperHeight = DeviceCaps(win::VERTSIZE) * (1 + 2 * oy);
        // Widens the scale from the printable area to the whole sheet, taking equal margins on
        // both sides. With a sheet 5000 pixels wide, an offset of 100 and a printable width of
        // 4800, ox is 0.02, scaleX becomes 4800 / 0.96 = 5000 and originX moves left by 100. The
        // origin lines use the widened scale, so they must follow.
        scaleX /= 1 - 2 * ox;
        scaleY /= 1 - 2 * oy;
        originY += int32_t(oy * scaleY);
        originX -= int32_t(ox * scaleX);
    }
    // An empty `r` would divide by zero below, so `part` is ignored for it. A part 500 pixels wide
    // in a rectangle of 1000 halves scaleX.
    if (part && r.right > r.left && r.bottom > r.top) {
        const double rw = r.right - r.left, rh = r.bottom - r.top;
        scaleX *= (part->right - part->left) / rw;
        scaleY *= (part->bottom - part->top) / rh;
        originX += int32_t((part->left - r.left) / (1 - 2 * ox));
        originY -= int32_t((part->top - r.top) / (1 - 2 * oy));
        // SetFontSize divides by this height and multiplies by scaleY. Shrinking both by the same
        // ratio keeps the font's pixel height unchanged.
        devicePaperHeight *= (part->bottom - part->top) / rh;
    }
    // The negated test catches zero, negative values and NaN, so the division in SetFontSize keeps
    // a usable height.
    if (!(devicePaperHeight > 0)) devicePaperHeight = paperHeight;
    scaled = 1;
    aspect = sizeMode < 2 ? (scaleY != 0 ? scaleX / scaleY : 1) : paperWidth / paperHeight;
    // With these flags cleared, the next SetFillColor and RealiseFont make their objects again
    // even if the values have not changed.
    brushMade = false;
    fontMade = false;
    penColor = 0;
    penMade = false;
    if (context) MakePen();
    return outputWidth > 2 && outputHeight > 2;
}

// Shrinks one axis until scaleX / scaleY equals `aspect`. With both scales at 1000, an aspect of 2
// gives c = 2 and halves scaleY and the output height; an aspect of 0.5 gives c = 0.5 and halves
// scaleX. Values of c very near 1 are left alone, so rounding does not disturb the scale.
void OutputDevice::FitPageAspect() {
    if (scaleX == 0) return;
    const double c = scaleY * aspect / scaleX;
    if (c > 1.0001) {
        scaleY /= c;
        outputHeight = int32_t(std::lround(outputHeight / c));
    }
    originX = 0;
    originY = outputHeight;
    if (c < 0.999) scaleX *= c;
}

// The factors multiply the current scale, so repeated calls accumulate until SetOutputRect sets it
// afresh. The origin returns to the bottom left corner, so SetViewOrigin has to come after this.
void OutputDevice::ZoomView(double fx, double fy) {
    originX = 0;
    originY = outputHeight;
    scaleX *= fx;
    scaleY *= fy;
}

// Puts page point (x, y) at the bottom left of the output. With scaleX 2000, x = 0.25 gives
// originX = -500, and that point lands on pixel 0. The origin is in pixels of the current scale,
// so the scale must be final by now.
void OutputDevice::SetViewOrigin(double x, double y) {
    originX = -Floor(x * scaleX + 0.5);
    originY = Floor(y * scaleY + 0.5) + outputHeight;
}

// The inverse of Map, apart from its rounding. A scale of zero gives 0 instead of a division by
// zero.
void OutputDevice::PixelToDiagram(int32_t px, int32_t py, double& x, double& y) const {
    x = scaleX != 0 ? (px - originX) / scaleX : 0;
    y = scaleY != 0 ? (originY - py) / scaleY : 0;
}

void OutputDevice::ReleaseOutput() {
    if (HasContext()) DevRelease();
    penMade = brushMade = fontMade = false;
}

void OutputDevice::MakePen() {
    if (!HasContext()) return;
    if (penColor == kNoColor)
        DevPen(0, 1, true);
    else
        DevPen(win::COLORREF(penColor), penWidth, false);
    penMade = true;
}

void OutputDevice::MoveTo(double x, double y, bool relative) {
    if (relative) {
        x += curX;
        y += curY;
    }
    curX = x;
    curY = y;
    if (HasContext()) DevMoveTo(Map(x, y));
}

void OutputDevice::LineTo(double x, double y, bool relative) {
    // With output off the current position stays where it was too, so a later relative call still
    // starts from the old point. MoveTo, in contrast, updates the position regardless.
    if (!outputEnabled || !HasContext()) return;
    if (relative) {
        x += curX;
        y += curY;
    }
    curX = x;
    curY = y;
    DevLineTo(Map(x, y));
}

// Moves just the device's position. curX and curY stay, so relative lines go on from the last
// drawing point and not from the text.
void OutputDevice::PlaceText(double x, double y) {
    if (HasContext()) DevMoveTo(Map(x, y));
}

void OutputDevice::PolygonPixels(const POINT* points, int32_t n, bool filled, int32_t fillMode) {
    if (n <= 0) return;
    if (filled) {
        DevPolygon(points, n, fillMode);
        return;
    }
    // A polyline does not close itself, so the first point is repeated at the end; a triangle goes
    // out as four points.
    std::vector<POINT> closed(points, points + n);
    closed.push_back(points[0]);
    DevPolyline(closed.data(), n + 1);
}

void OutputDevice::Polygon(const DblPoint* points, int32_t n, bool filled) {
    if (!HasContext() || n <= 0) return;
    std::vector<POINT> px(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        px[size_t(i)] = Map(points[i].x, points[i].y);
    PolygonPixels(px.data(), n, filled, win::ALTERNATE);
}

void OutputDevice::Polyline(const DblPoint* points, int32_t n) {
    if (!outputEnabled || !HasContext() || n < 2) return;
    std::vector<POINT> px(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        px[size_t(i)] = Map(points[i].x, points[i].y);
    DevPolyline(px.data(), n);
}

void OutputDevice::CurveRunStart(double x, double y) {
    // Ends a run that is still open first, so its collected points are drawn before the buffer is
    // cleared.
    CurveRunEnd();
    curX = x;
    curY = y;
    runOpen = true;
    // Decided once for the whole run: thinning applies to raster displays with a pen of one pixel,
    // where points that share a pixel column largely cover one another. Other devices get the full
    // list of points.
    runThinned = !runsAsSegments && thinDenseLines && penWidth <= 1 && HasContext() &&
                 DeviceTechnology() == win::DT_RASDISPLAY;
    runPixels.clear();
    column.count = 0;
    // runOpen must be set by now: CurveRunTo calls back into this method when no run is open, and
    // the two would recurse without end.
    CurveRunTo(x, y);
}

void OutputDevice::CurveRunTo(double x, double y) {
    if (!runOpen) {
        CurveRunStart(curX, curY);
    }
    curX = x;
    curY = y;
    const POINT p = Map(x, y);
    if (!runThinned) {
        runPixels.push_back(p);
        return;
    }
    ThinnedRunTo(p);
}

void OutputDevice::CurveRunThrough(const double* x, const double* y, int32_t n,
                                   const PageMapping& mapping) {
    double px = 0, py = 0;
    // The plain path, point by point. If no run is open, the first CurveRunTo opens one at the
    // current position.
    if (!runOpen || !runThinned) {
        for (int32_t i = 0; i < n; ++i) {
            mapping.Apply(x[i], y[i], px, py);
            CurveRunTo(px, py);
        }
        return;
    }
    // Without points px and py would still be 0, and the lines after the loop would move the
    // current position there.
    if (n <= 0) return;
    // The scale, the origin and the open column in locals: the loop keeps them in
    // registers, and the column goes back to the device only to be emitted.
    const PageMapping m = mapping;
    const double sx = scaleX, sy = scaleY;
    const int32_t ox = originX, oy = originY;
    RunColumn c = column;
    for (int32_t i = 0; i < n; ++i) {
        m.Apply(x[i], y[i], px, py);
        const POINT p = PixelOf(px, py, sx, sy, ox, oy);
        // While Grow accepts the pixel nothing is written. When it refuses, the finished column is
        // emitted and a new one opens with this pixel.
        if (c.Grow(p)) continue;
        column = c;
        EmitColumn();
        c = RunColumn::Open(p);
    }
    column = c;
    curX = px;
    curY = py;
}

// Writes the open column's kept points to runPixels in the order in which they arrived, at most
// seven of them. The indexes count points within the column.
void OutputDevice::EmitColumn() {
    const RunColumn& c = column;
    if (c.count == 0) return;
    struct Kept {
        int32_t at;
        POINT p;
    };
    Kept kept[] = {{0, c.first},         {c.loAt, c.lo},     {c.hiFromAt, c.hiFrom},
                   {c.hiAt, c.hi},       {c.hiToAt, c.hiTo}, {c.beforeAt, c.before},
                   {c.count - 1, c.last}};
    std::sort(std::begin(kept), std::end(kept),
              [](const Kept& a, const Kept& b) { return a.at < b.at; });
    int32_t previous = -1;
    for (const Kept& k : kept) {
        // One point can fill several roles, and equal indexes are neighbours after sorting.
        // Indexes 0, 3, 3, 5, 5, 2, 7 write the points 0, 2, 3, 5 and 7. A negative index is
        // skipped as well.
        if (k.at <= previous) continue;
        runPixels.push_back(k.p);
        previous = k.at;
    }
    // Marks the column as empty, so emitting again adds nothing.
    column.count = 0;
}

void OutputDevice::CurveRunEnd() {
    if (!runOpen) return;
    runOpen = false;
    // The last column is still waiting here. In a run without thinning the column count is 0 and
    // this does nothing.
    EmitColumn();
    if (!HasContext()) return;
    // A run needs two pixels to make a line. With fewer, or with output off, the device is still
    // moved to the end of the run, so that later drawing starts there.
    if (outputEnabled && runPixels.size() >= 2 && runsAsSegments)
        DevSegmentRun(runPixels.data(), int32_t(runPixels.size()));
    else if (outputEnabled && runPixels.size() >= 2)
        DevCurveRun(runPixels.data(), int32_t(runPixels.size()));
    else
        DevMoveTo(Map(curX, curY));
}

void OutputDevice::DevCurveRun(const POINT* points, int32_t n) {
    DevPolyline(points, n);
    // The device stands where a line to every point would leave it.
    DevMoveTo(points[n - 1]);
}

void OutputDevice::DevSegmentRun(const POINT* points, int32_t n) {
    DevMoveTo(points[0]);
    for (int32_t i = 1; i < n; ++i)
        DevLineTo(points[i]);
}

void OutputDevice::FillRect(const DblRect& r) {
    // Nothing is filled until SetFillColor has made a brush for this output.
    if (!HasContext() || !brushMade) return;
    const POINT a = Map(r.x0, r.y0), b = Map(r.x1, r.y1);
    // The corners may come in either order, and the upward page axis swaps top and bottom, so they
    // are sorted into a proper rectangle.
    DevFillRect(
        RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

// The sign of shape.count picks the form: negative draws that many strokes through the centre,
// zero an ellipse, positive a polygon with that many corners. Angles are start + k * step in
// degrees; count -2 with start 45 and step 90 draws an X.
void OutputDevice::DrawSymbol(const SymbolShape& shape, double rx, double ry, double cx, double cy,
                              bool filled) {
    if (!HasContext()) return;
    int32_t n = shape.count, s = shape.start, t = shape.step;
    const POINT c = Map(cx, cy);
    if (n < 0) {
        for (int32_t k = 0; k < -n; ++k) {
            const double g = (s + k * t) * kDegToRad;
            // The offset is rounded once and used on both sides, so the stroke is symmetrical
            // about the centre pixel.
            const int32_t w = Floor(rx * scaleX * std::cos(g) + kHalfDown);
            const int32_t v = Floor(ry * scaleY * std::sin(g) + kHalfDown);
            DevMoveTo(POINT{c.x - w, c.y + v});
            DevLineTo(POINT{c.x + w, c.y - v});
        }
        return;
    }
    if (n == 0) {
        const int32_t u = Floor(scaleX * rx + 0.5), v = Floor(scaleY * ry + 0.5);
        if (u >= 3 && v >= 3) {
            DevEllipse(RECT{c.x - u, c.y - v, c.x + u, c.y + v}, filled);
            return;
        }
        // Too small to look round: a hexagon of 0.7 times the radii.
        n = 6;
        // Corners at 30, 90, 150 degrees and so on, so one of them points straight up.
        s = 30;
        t = 60;
        rx *= 0.7;
        ry *= 0.7;
    }
    std::vector<POINT> px(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const double g = (s + k * t) * kDegToRad;
        px[size_t(k)] = Map(cx + rx * std::cos(g), cy + ry * std::sin(g));
    }
    if (!filled) {
        PolygonPixels(px.data(), n, false, win::ALTERNATE);
        return;
    }
    // Five corners mean the star. Its outline may cross itself, as with a step of 144 degrees, and
    // ALTERNATE would then leave the middle empty, so it is filled with WINDING.
    if (n != 5) {
        PolygonPixels(px.data(), n, true, win::ALTERNATE);
        return;
    }
    // The star: its outline at twice the width first, so that the fill covers the
    // inner half of it and the points keep their full size.
    if (penColor != kNoColor && penColor != fillColor) {
        // The pens made here bypass penColor and penWidth, which is why MakePen can restore the
        // regular pen from them at the end.
        DevPen(win::COLORREF(penColor), penWidth * 2, false);
        PolygonPixels(px.data(), n, false, win::WINDING);
        DevPen(0, 1, true);
        PolygonPixels(px.data(), n, true, win::WINDING);
        MakePen();
        return;
    }
    PolygonPixels(px.data(), n, true, win::WINDING);
}

void OutputDevice::DrawBox3D(const Box3D& b, int32_t c, bool filled) {
    if (!HasContext()) return;
    if (c == kNoColor && !filled) return;
    // Corners 0 to 3 lie at y0 and 4 to 7 at y1, in the same order around. w, dx and dy count to
    // both sides of the centre, so the box is 2 * w wide.
    const DblPoint k[8] = {
        {b.x - b.w - b.dx, b.y0 - b.dy}, {b.x + b.w - b.dx, b.y0 - b.dy},
        {b.x + b.w + b.dx, b.y0 + b.dy}, {b.x - b.w + b.dx, b.y0 + b.dy},
        {b.x - b.w - b.dx, b.y1 - b.dy}, {b.x + b.w - b.dx, b.y1 - b.dy},
        {b.x + b.w + b.dx, b.y1 + b.dy}, {b.x - b.w + b.dx, b.y1 + b.dy},
    };
    // Which corner becomes which point P0 .. P6 (-1: hidden), by the signs of the
    // depth offsets; P0 .. P5 are the outline, P6 the visible inner corner.
    static const int8_t kTable[4][8] = {
        {0, 1, 2, -1, 5, 6, 3, 4},
        {1, 2, -1, 0, 6, 3, 4, 5},
        {5, 6, 1, 0, 4, 3, 2, -1},
        {6, 1, 0, 5, 3, 2, -1, 4},
    };
    // dy picks the pair of rows and dx the row within it; an offset of zero counts as negative.
    // The four rows each name P0 to P6 exactly once, so all of p is filled.
    const int row = (b.dy > 0 ? 0 : 2) + (b.dx > 0 ? 0 : 1);
    POINT p[7] = {};
    for (int i = 0; i < 8; ++i)
        if (kTable[row][i] >= 0) p[kTable[row][i]] = Map(k[i].x, k[i].y);
    bool temporary = false;
    // Edges in no colour or in the fill's own are not drawn at all: a metafile
    // reader may fill the open path of lines with a null pen.
    const bool edges = c != kNoColor && !(filled && c == fillColor);
    if (!edges) {
        DevPen(0, 1, true);
        temporary = true;
    } else if (c != penColor) {
        DevPen(win::COLORREF(c), penWidth, false);
        temporary = true;
    }
    auto line = [this](POINT a, POINT b2) {
        DevMoveTo(a);
        DevLineTo(b2);
    };
    if (filled) DevPolygon(p, 6, win::ALTERNATE);
    if (!edges) {
        // The filled outline alone.
    } else if (filled) {
        // The three inner edges meet in P6. The first stroke runs P1, P6, P3 without a break,
        // since the device still stands at P6; the second joins P5.
        line(p[1], p[6]);
        DevLineTo(p[3]);
        line(p[5], p[6]);
    } else {
        // Six points leave the outline open between P5 and P0. The stroke from P0 over P5 to P6
        // below closes it and draws the third inner edge.
        DevPolyline(p, 6);
        line(p[1], p[6]);
        DevLineTo(p[3]);
        line(p[0], p[5]);
        DevLineTo(p[6]);
    }
    if (temporary) MakePen();
}

void OutputDevice::SetPenColor(int32_t colour) {
    if (colour == penColor && penMade) return;
    penColor = colour;
    MakePen();
}

void OutputDevice::SetPenWidth(double w) {
    // When aspect is scaleX / scaleY, its root times scaleY is the geometric mean of both scales.
    // With 2000 and 1000 that is about 1414, so w = 0.002 gives 3 pixels. The width is at least 1.
    const int32_t px = std::max(1, std::abs(Floor(std::sqrt(aspect) * w * scaleY + 0.5)));
    if (px == penWidth) return;
    penWidth = px;
    MakePen();
}

void OutputDevice::SetFillColor(int32_t colour) {
    // A fill without a colour takes the background's, or the default background if that has none
    // either.
    if (colour == kNoColor)
        colour = backgroundColor == kNoColor ? defaultBackground : backgroundColor;
    if (colour == fillColor && brushMade) return;
    fillColor = colour;
    if (!HasContext()) return;
    DevBrush(win::COLORREF(colour));
    brushMade = true;
}

void OutputDevice::SetShadedFill(int32_t colour, const double* f) {
    if (f && colour != kNoColor) {
        auto shade = [](uint32_t v, double factor) {
            // Factors apply per channel and the result is cut to 0..255: 200 * 0.75 gives 150, 200
            // * 1.5 gives 255. `f` must hold three values; with a null `f` the colour is used as
            // it is.
            const double r = std::trunc(v * factor);
            return uint32_t(std::clamp(r, 0.0, 255.0));
        };
        const uint32_t c = uint32_t(colour);
        colour = int32_t(win::RGB(shade(win::GetRValue(c), f[0]), shade(win::GetGValue(c), f[1]),
                                  shade(win::GetBValue(c), f[2])));
    }
    SetFillColor(colour);
}

int32_t OutputDevice::PaletteColor(int32_t index) const {
    if (index <= 0) return kNoColor;
    // Indexes start at 1 and repeat after 16, so 1 and 17 give the same colour; zero and below
    // mean no colour.
    return int32_t(palette.Get((index - 1) & 15));
}

void OutputDevice::RealiseFont() {
    if (!HasContext()) return;
    if (fontMade && (realisedFontHeight != fontHeight || realisedAngle != textAngle ||
                     realisedStyle != textStyle || realisedCharset != charset))
        fontMade = false;
    if (fontMade) return;
    win::LOGFONTA f = baseFont;
    // A negative height asks for the character height without the internal leading; a positive one
    // would mean the whole cell.
    f.lfHeight = -fontHeight;
    f.lfWidth = 0;
    f.lfEscapement = f.lfOrientation = int32_t(std::lround(textAngle * kRadToTenthDeg));
    f.lfWeight = (textStyle & 1) ? win::FW_BOLD : win::FW_NORMAL;
    f.lfItalic = (textStyle & 2) ? 1 : 0;
    f.lfStrikeOut = (textStyle & 4) ? 1 : 0;
    f.lfUnderline = (textStyle & 8) ? 1 : 0;
    f.lfCharSet = uint8_t(charset);
    DevFont(f);
    fontMade = true;
    realisedFontHeight = fontHeight;
    realisedAngle = textAngle;
    realisedStyle = textStyle;
    realisedCharset = charset;
}

bool OutputDevice::SetFontSize(double s, double m, FontMetrics* out) {
    // `m` is a minimum in points. A 12 point base font with s = 1 on a page 297 mm high gives an
    // em of about 0.01425 page units, which is 29 pixels at scaleY 2000.
    const double t = std::max(double(baseFont.lfHeight), 10 * m);
    emHeight = t * s * kMmPerTenthPoint / devicePaperHeight;
    fontHeight = std::max(1, Floor(std::abs(emHeight * scaleY) + 0.5));
    FontMetrics local;
    FontMetrics& m2 = out ? *out : local;
    win::TEXTMETRIC tm;
    // The comma makes the font current before it is measured, and just when a context and both
    // scales exist. Otherwise the metrics are estimated from the em height and the result is
    // false.
    if (!HasContext() || scaleX == 0 || scaleY == 0 || (RealiseFont(), !DevTextMetrics(tm))) {
        const double e = emHeight;
        m2.em = e;
        m2.line = 1.25 * e;
        m2.digitWidth = 0.6 * e / (aspect != 0 ? aspect : 1);
        m2.descent = 0.15 * e;
        m2.internalLeading = 0.1 * e;
        return false;
    }
    m2.em = (tm.tmHeight - tm.tmInternalLeading) / scaleY;
    // Replaces the requested size with the one the device really chose, so ScaleFont and
    // ShiftBaseline work from that.
    emHeight = m2.em;
    m2.line = (tm.tmHeight + tm.tmExternalLeading) / scaleY;
    m2.descent = tm.tmDescent / scaleY;
    m2.internalLeading = tm.tmInternalLeading / scaleY;
    m2.digitWidth = 0;
    if (penColor != kNoColor) {
        win::SIZE size;
        m2.digitWidth = DevTextExtent("0", size) ? size.cx / scaleX : fontHeight * 0.45 / scaleX;
    }
    return true;
}

double OutputDevice::ScaleFont(double f) {
    const double base = std::abs(emHeight * scaleY);
    fontHeight = std::max(1, Floor(base * f + 0.5));
    // Returns the factor reached with whole pixels: a base of 10 pixels and f = 0.72 give 7 pixels
    // and 0.7. emHeight stays, so successive calls do not accumulate.
    return emHeight == 0 || base == 0 ? f : fontHeight / base;
}

double OutputDevice::SetTextAngle(double a) {
    // Rounds to the tenths of a degree that a font's escapement can express: 0.5 radians becomes
    // 28.6 degrees, about 0.49916.
    if (a != textAngle) textAngle = double(std::lround(a * kRadToTenthDeg)) * kTenthDegToRad;
    return textAngle;
}

// Operation 0 clears the bits, 1 sets them and 2 toggles them; other values just query. The result
// is the earlier state of these bits.
int32_t OutputDevice::TextStyle(int32_t bits, int32_t operation) {
    const int32_t old = textStyle & bits;
    if (operation == 0)
        textStyle &= ~bits;
    else if (operation == 1)
        textStyle |= bits;
    else if (operation == 2)
        textStyle ^= bits;
    return old;
}

int32_t OutputDevice::SetCharset(int32_t code) {
    // The old charset comes back as a code to restore it with. 0 stands for a charset outside the
    // three, and passing 0 changes nothing.
    const int32_t old = charset == win::ANSI_CHARSET     ? 1
                        : charset == win::GREEK_CHARSET  ? 2
                        : charset == win::SYMBOL_CHARSET ? 3
                                                         : 0;
    if (code == 1)
        charset = win::ANSI_CHARSET;
    else if (code == 2)
        charset = win::GREEK_CHARSET;
    else if (code == 3)
        charset = win::SYMBOL_CHARSET;
    return old;
}

void OutputDevice::DrawText(std::string_view text) {
    if (!outputEnabled || !HasContext() || penColor == kNoColor) return;
    RealiseFont();
    DevText(text, win::COLORREF(penColor), nullptr);
}

double OutputDevice::TextExtent(std::string_view text) {
    if (penColor == kNoColor || scaleX == 0) return 0;
    if (HasContext()) {
        RealiseFont();
        win::SIZE size;
        if (DevTextExtent(text, size)) return size.cx / scaleX;
    }
    // Without a measurement a character counts as 0.45 of the font height: ten characters at 20
    // pixels make 90 pixels.
    return double(text.size()) * fontHeight * 0.45 / scaleX;
}

double OutputDevice::ShiftBaseline(double f) {
    if (!HasContext()) return f;
    const double d = f * emHeight, th = textAngle;
    // The shift runs across the text direction: upwards at angle 0, to the left at 90 degrees.
    // Dividing by aspect turns a page height into the matching page width.
    const double sx = std::sin(th) * d / aspect * scaleX, sy = std::cos(th) * d * scaleY;
    if (DeviceTechnology() != win::DT_METAFILE) {
        POINT p;
        if (!DevPosition(p)) return f;
        p.x -= Floor(sx + 0.5);
        p.y -= Floor(sy + 0.5);
        DevMoveTo(p);
        return f;
    }
    // A metafile cannot tell its position: one blank written across the text
    // direction moves it by the same distance.
    const int32_t dist = Floor(std::sqrt(sx * sx + sy * sy) + 0.5);
    SetTextAngle(th + (f > 0 ? kHalfPi : -kHalfPi));
    // The turned font has to be made before the blank is written. The next RealiseFont sees the
    // changed angle and makes the upright one again.
    RealiseFont();
    DevText(" ", win::COLORREF(penColor == kNoColor ? 0 : penColor), &dist);
    SetTextAngle(th);
    // SetTextAngle rounds to a tenth of a degree, so the exact earlier value is put back here.
    textAngle = th;
    return f;
}

int32_t OutputDevice::ScreenPixels(int32_t code) const {
    const double s = code == 2 ? scaleX : scaleY;
    // At least 1, because DeviceQuery divides by it.
    return std::max(1, int32_t(s));
}

int32_t OutputDevice::DeviceQuery(int32_t code) {
    switch (code) {
    case 0:
        return HasContext() && DeviceTechnology() == win::DT_METAFILE ? 1 : 0;
    case 1:
        return HitTolerance();
    case 2:
    case 3:
        return ScreenPixels(code);
    case 4:
    case 5:
        // Converts pixels to thousandths of a page unit. Subtracting 2 turns codes 4 and 5 into
        // ScreenPixels' 2 (width) and 3 (height); a range of 5 pixels on 500 gives 10.
        return CaptureRange() * 1000 / ScreenPixels(code - 2);
    case 6:
    case 7:
        return HitTolerance() * 1000 / ScreenPixels(code - 4);
    case 8:
    case 9:
        return 3;
    default:
        return 0;
    }
}
