// The output device through which the plot model draws: page coordinates (fractions
// of the page, y upwards) become device pixels, and lines, polygons, symbols, boxes,
// texts, pens, brushes, fonts and clipping reach a back-end that implements a small
// core of pixel primitives. The diagram windows implement the core over a device
// context; tests use the recording device. No Qt here.
#pragma once

#include "core/datasets/color_table.h"
#include "plot/device/page_mapping.h"
#include "platform/base/win_gdi.h"
#include "plot/model/dbl_rect.h"

#include <cstdint>
#include <string_view>
#include <vector>

// A colour value meaning "none" (pens) or "the background" (fills).
inline constexpr int32_t kNoColor = -5;

// Result of OutputDevice::SetFontSize, in page units.
struct FontMetrics {
    double em = 0;         // cell height minus internal leading
    double line = 0;       // cell height plus external leading
    double digitWidth = 0; // width of "0" in x units
    double descent = 0;
    double internalLeading = 0;
};

struct DblPoint {
    double x = 0;
    double y = 0;
};

// One row of the symbol shape table: corner count (negative: lines through the
// centre, 0: ellipse), start angle and angle step in degrees.
struct SymbolShape {
    int32_t count = 0;
    int32_t start = 0;
    int32_t step = 0;
};

// A column of a 3-D bar: centre x, base y0, half width w, depth offsets dy and dx,
// top y1.
struct Box3D {
    double x = 0;
    double y0 = 0;
    double w = 0;
    double dy = 0;
    double dx = 0;
    double y1 = 0;
};

class OutputDevice {
public:
    OutputDevice();
    virtual ~OutputDevice() = default;
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    // --- Scaling -------------------------------------------------------------
    // Scale and origin for a device rectangle (and the part of it that is the
    // page); true when the output is at least 3 x 3 pixels.
    bool SetOutputRect(const win::RECT& rect, const win::RECT* part = nullptr);
    // Shrinks one scale so that the page keeps its aspect, anchored top left.
    void FitPageAspect();
    void ZoomView(double fx, double fy);
    // Page point (x, y) comes to the bottom left corner.
    void SetViewOrigin(double x, double y);
    void PixelToDiagram(int32_t px, int32_t py, double& x, double& y) const;
    // The pixel of a page point: origin + floor(scale x value + 0.49999971).
    win::POINT Map(double x, double y) const;
    // Puts the context's objects back after an output.
    void ReleaseOutput();

    // --- Lines, areas, symbols -----------------------------------------------
    void MoveTo(double x, double y, bool relative);
    void LineTo(double x, double y, bool relative);
    // Moves only the device position (text runs); the current point stays.
    void PlaceText(double x, double y);
    void Polygon(const DblPoint* points, int32_t n, bool filled);
    // An open line through the points with the current pen; nothing while output
    // is disabled.
    void Polyline(const DblPoint* points, int32_t n);
    // A curve's connected line, point by point, as one polyline: a run starts
    // (ending the one before), grows, ends; the current point is then its last
    // point. On a raster device with a pen of one pixel, points that share a pixel
    // column are thinned to at most seven of them, in their order (see RunColumn):
    // the segments between them are vertical within that column, so the inked
    // pixels stay the same while a curve far denser than the pixels costs little
    // more than its width.
    void CurveRunStart(double x, double y);
    void CurveRunTo(double x, double y);
    void CurveRunEnd();
    // CurveRunTo for each of the n points placed on the page by `mapping`, in one
    // loop (the long stretches of a curve's line that lie inside the plot).
    void CurveRunThrough(const double* x, const double* y, int32_t n, const PageMapping& mapping);
    // Off: curve runs keep every point (for comparison).
    bool thinDenseLines = true;
    // On: the runs that start from now are drawn as their segments one by one
    // would be, each line ending where the next begins (spline lines keep the
    // pixels of their segments); such runs are never thinned.
    bool runsAsSegments = false;
    void DrawBox3D(const Box3D& box, int32_t colour, bool filled);
    void DrawSymbol(const SymbolShape& shape, double rx, double ry, double cx, double cy,
                    bool filled);
    void FillRect(const DblRect& rect);

    // --- Colours and pens ----------------------------------------------------
    void SetPenColor(int32_t colour);
    // Width in page units.
    void SetPenWidth(double width);
    void SetFillColor(int32_t colour);
    // Red, green and blue times their factors (none: the colour unchanged).
    void SetShadedFill(int32_t colour, const double* factors);
    // 1-based palette entry (low four bits); -5 for an index of 0 or below.
    int32_t PaletteColor(int32_t index) const;

    // --- Fonts and text ------------------------------------------------------
    bool SetFontSize(double scale, double minimumPoints, FontMetrics* out);
    double ScaleFont(double factor);
    double SetTextAngle(double radians);
    // Operation 0 clears, 1 sets, 2 toggles the bits; returns their old state.
    int32_t TextStyle(int32_t bits, int32_t operation);
    // 1 ANSI, 2 Greek, 3 Symbol; returns the previous code (0 for another set).
    int32_t SetCharset(int32_t code);
    void DrawText(std::string_view text);
    double TextExtent(std::string_view text);
    double ShiftBaseline(double f);
    const char* DecimalChar() const { return decimalChar ? "," : "."; }
    char MultiplySign() const { return multiplChar ? char(0xB7) : char(0xD7); }

    // --- Queries ---------------------------------------------------------------
    virtual int32_t DeviceQuery(int32_t code);
    void EnableOutput(bool on) { outputEnabled = on ? 1 : 0; }
    double Aspect() const { return aspect; }
    const ColorTable& Palette() const { return palette; }
    // The change notice of the device's owner; 0 when nobody listens.
    virtual int32_t OnDiagramChanged(const void* change) {
        (void)change;
        return 0;
    }
    virtual int32_t HitTolerance() const { return 10; }
    virtual int32_t CaptureRange() const { return 10; }

    // --- State (the window's drawing fields) ----------------------------------
    ColorTable palette;
    win::LOGFONTA baseFont;
    double paperWidth = 297;
    double paperHeight = 210;
    int16_t decimalChar = 0;
    int16_t multiplChar = 0;
    int16_t sizeMode = 2;
    int32_t backgroundColor = kNoColor;
    uint8_t scaled = 0;
    double scaleX = 0;
    double scaleY = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    double aspect = 1;
    double curX = 0;
    double curY = 0;
    int32_t penColor = 0;
    int32_t fillColor = 0xFFFFFF;
    int32_t defaultBackground = 0xFFFFFF;
    int32_t penWidth = 1;
    int32_t fontHeight = 5;
    int32_t realisedFontHeight = 0;
    double emHeight = 0.01;
    double devicePaperHeight = 210;
    double textAngle = 0;
    double realisedAngle = 0;
    int32_t realisedStyle = 0;
    int32_t textStyle = 0;
    int32_t realisedCharset = 0;
    int32_t charset = 0;
    int32_t outputEnabled = 1;

    // The default base font: 12 pt Arial.
    static win::LOGFONTA DefaultBaseFont();

protected:
    // --- The core a back-end implements, in device pixels ------------------------
    virtual bool HasContext() const = 0;
    virtual int32_t DeviceTechnology() const = 0;
    virtual int32_t DeviceCaps(int32_t index) const = 0;
    // Transparent background, baseline text that moves the device position.
    virtual void DevPrepare() = 0;
    virtual void DevMoveTo(win::POINT p) = 0;
    virtual void DevLineTo(win::POINT p) = 0;
    // False where the device cannot report its position (metafiles).
    virtual bool DevPosition(win::POINT& p) = 0;
    virtual void DevPolyline(const win::POINT* points, int32_t n) = 0;
    // A curve run of at least two points: the polyline, then the position at its end.
    virtual void DevCurveRun(const win::POINT* points, int32_t n);
    // A run of runsAsSegments: the move to its first point and a line to each
    // further one, however the device batches them.
    virtual void DevSegmentRun(const win::POINT* points, int32_t n);
    virtual void DevPolygon(const win::POINT* points, int32_t n, int32_t fillMode) = 0;
    // Filled: pen outline, brush inside; else a full arc from the rightmost point.
    virtual void DevEllipse(const win::RECT& box, bool filled) = 0;
    // The brush without outline.
    virtual void DevFillRect(const win::RECT& rect) = 0;
    // A new pen (or brush, or font) is selected at once; the one it replaces is
    // deselected and deleted.
    virtual void DevPen(win::COLORREF colour, int32_t width, bool null) = 0;
    virtual void DevBrush(win::COLORREF colour) = 0;
    virtual void DevFont(const win::LOGFONTA& font) = 0;
    virtual bool DevTextMetrics(win::TEXTMETRIC& tm) = 0;
    // Measured on the reference context when there is one.
    virtual bool DevTextExtent(std::string_view text, win::SIZE& size) = 0;
    // Text at the device position on its baseline; the position moves to its end.
    // `advance`, when given, is the one advance of a single-character text.
    virtual void DevText(std::string_view text, win::COLORREF colour, const int32_t* advance) = 0;
    // Intersects the clip region with the rectangle; null lifts clipping.
    virtual void DevClip(const win::RECT* rect) = 0;
    // The context gets back the objects it had before the output.
    virtual void DevRelease() = 0;

    // Pen of the current colour and width made anew.
    void MakePen();
    // The drawing font made when its parameters changed.
    void RealiseFont();

    bool penMade = false;
    bool brushMade = false;
    bool fontMade = false;

private:
    // The points of the pixel column a curve run is in that decide its pixels. A
    // one-pixel line inks every pixel between the lowest and the highest point of
    // the column except, perhaps, the highest (the largest y): a stroke upwards
    // leaves out the pixel it starts from unless it turns back there from a stroke
    // downwards. So the column keeps its first point, its first lowest, the first
    // place where it turns at the highest (reached from below, with the points
    // before and after it), the point before its last stretch at one height, and
    // its last: the line enters, turns and leaves the column as through all of
    // its points.
    struct RunColumn {
        win::POINT first{}, lo{}, hi{}, hiFrom{}, hiTo{}, before{}, last{};
        int32_t loAt = 0, hiAt = 0, hiFromAt = -1, hiToAt = -1, beforeAt = -1, count = 0;
        bool hiRising = false;
        static RunColumn Open(win::POINT p) {
            RunColumn c;
            c.first = c.lo = c.hi = c.last = p;
            c.count = 1;
            return c;
        }
        // Takes the pixel into the column; false when it lies in another column.
        bool Grow(win::POINT p) {
            if (count == 0 || p.x != first.x) return false;
            if (p.y != last.y) {
                before = last;
                beforeAt = count - 1;
            }
            const bool rising = beforeAt >= 0 && before.y < p.y;
            if (p.y < lo.y) {
                lo = p;
                loAt = count;
            }
            if (p.y > hi.y || (p.y == hi.y && rising && !hiRising)) {
                hi = p;
                hiAt = count;
                hiRising = rising;
                hiFrom = before;
                hiFromAt = rising ? beforeAt : -1;
                hiToAt = -1;
            } else if (hiRising && hiToAt < 0 && p.y != hi.y) {
                hiTo = p;
                hiToAt = count;
            }
            last = p;
            ++count;
            return true;
        }
    };
    // The pixel into the thinned run: into its column, or ending the column and
    // opening the next.
    void ThinnedRunTo(win::POINT p) {
        if (column.Grow(p)) return;
        EmitColumn();
        column = RunColumn::Open(p);
    }
    void EmitColumn();

    bool runOpen = false;
    bool runThinned = false;
    RunColumn column;
    std::vector<win::POINT> runPixels;

    void PolygonPixels(const win::POINT* points, int32_t n, bool filled, int32_t fillMode);
    int32_t ScreenPixels(int32_t code) const;
};
