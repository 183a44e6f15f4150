// An output device that draws nothing and records every call of the pixel core as
// one line of text, for tests of the drawing code. Text is measured with a fixed
// model: each character is half the font's pixel height wide. Header only:
// the test programs of every library that draws include it.
#pragma once

#include "plot/device/output_device.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Turns the device calls that reach its overrides into text lines, appended to one list in call
// order, so a test can compare drawing as strings. Moves, lines and text also update the stored
// position, which the position query hands back. Selecting a font stores it, and both measuring
// methods work from its height, so the font must be set before text is measured or written.
// Queries for capabilities, position and text size add no line, so asking them doesn't disturb the
// recorded sequence.
class RecordingDevice : public OutputDevice {
public:
    // A device of `width` x `height` pixels, attached (as while drawing) unless
    // `attached` is false.
    RecordingDevice(int32_t width = 1000, int32_t height = 1000, bool attached = true);

    // Lines such as "LineTo 10 20", "Pen 255 1", "Polygon 1 3: 0 0, 5 0, 5 5".
    std::vector<std::string> calls;
    // The lines that start with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    // On: a curve run is recorded as the move to its first point and a line to
    // each further one, as the segment by segment drawing records it.
    bool curveRunsAsSegments = false;
    // Open to tests: besides being reported as the TECHNOLOGY capability, DT_METAFILE here makes
    // DevPosition fail.
    int32_t technology = win::DT_RASDISPLAY;
    bool attached = true;
    win::POINT position;
    win::LOGFONTA font;
    int32_t width = 0;
    int32_t height = 0;

protected:
    bool HasContext() const override { return attached; }
    int32_t DeviceTechnology() const override { return technology; }
    int32_t DeviceCaps(int32_t index) const override;
    void DevPrepare() override;
    void DevMoveTo(win::POINT p) override;
    void DevLineTo(win::POINT p) override;
    bool DevPosition(win::POINT& p) override;
    void DevPolyline(const win::POINT* points, int32_t n) override;
    void DevCurveRun(const win::POINT* points, int32_t n) override;
    void DevPolygon(const win::POINT* points, int32_t n, int32_t fillMode) override;
    void DevEllipse(const win::RECT& box, bool filled) override;
    void DevFillRect(const win::RECT& rect) override;
    void DevPen(win::COLORREF colour, int32_t width, bool null) override;
    void DevBrush(win::COLORREF colour) override;
    void DevFont(const win::LOGFONTA& font) override;
    bool DevTextMetrics(win::TEXTMETRIC& tm) override;
    bool DevTextExtent(std::string_view text, win::SIZE& size) override;
    void DevText(std::string_view text, win::COLORREF colour, const int32_t* advance) override;
    void DevClip(const win::RECT* rect) override;
    void DevRelease() override;

private:
    void Add(std::string line) { calls.push_back(std::move(line)); }
    static std::string Points(const win::POINT* points, int32_t n);
};

inline RecordingDevice::RecordingDevice(int32_t w, int32_t h, bool isAttached)
    : attached(isAttached), width(w), height(h) {}

// Returns copies in recording order. The match is on plain characters, so "Pen" also finds "Pen
// null", and an empty prefix returns the whole list.
inline std::vector<std::string>
RecordingDevice::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// Joins the points as "x y" pairs with ", " between them, so (0, 0) and (5, 0) give "0 0, 5 0"; n
// of 0 gives an empty string.
inline std::string RecordingDevice::Points(const win::POINT* points, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += std::to_string(points[i].x) + " " + std::to_string(points[i].y);
    }
    return s;
}

inline int32_t RecordingDevice::DeviceCaps(int32_t index) const {
    switch (index) {
    case win::TECHNOLOGY:
        return technology;
    case win::HORZRES:
        return width;
    case win::VERTRES:
        return height;
    // The size in millimetres is fixed and doesn't follow width and height. At the default 1000 x
    // 1000 pixels that is about 3.37 pixels per millimetre across but 4.76 down, so scaling
    // derived from it differs by axis.
    case win::HORZSIZE:
        return 297;
    case win::VERTSIZE:
        return 210;
    case win::LOGPIXELSX:
    case win::LOGPIXELSY:
        return 96;
    default:
        return 0;
    }
}

inline void RecordingDevice::DevPrepare() {
    Add("Prepare");
}

inline void RecordingDevice::DevMoveTo(win::POINT p) {
    position = p;
    Add("MoveTo " + Points(&p, 1));
}

inline void RecordingDevice::DevLineTo(win::POINT p) {
    position = p;
    Add("LineTo " + Points(&p, 1));
}

inline bool RecordingDevice::DevPosition(win::POINT& p) {
    // A metafile device reports no current position; p is then left untouched and the caller has
    // to act on the false result.
    if (technology == win::DT_METAFILE) return false;
    p = position;
    return true;
}

// Leaves position as it was, unlike DevLineTo, so a later DevPosition still reports the point from
// before the polyline.
inline void RecordingDevice::DevPolyline(const win::POINT* points, int32_t n) {
    Add("Polyline " + std::to_string(n) + ": " + Points(points, n));
}

inline void RecordingDevice::DevCurveRun(const win::POINT* points, int32_t n) {
    if (!curveRunsAsSegments) {
        OutputDevice::DevCurveRun(points, n);
        return;
    }
    // The first point is read before the loop, so a run needs n of at least 1. Three points give
    // one MoveTo and two LineTo lines, and position ends on the last point.
    DevMoveTo(points[0]);
    for (int32_t i = 1; i < n; ++i)
        DevLineTo(points[i]);
}

inline void RecordingDevice::DevPolygon(const win::POINT* points, int32_t n, int32_t fillMode) {
    // The fill mode is written before the point count, the reverse of the parameter order.
    Add("Polygon " + std::to_string(fillMode) + " " + std::to_string(n) + ": " + Points(points, n));
}

inline void RecordingDevice::DevEllipse(const win::RECT& b, bool filled) {
    Add(std::string(filled ? "Ellipse " : "Arc ") + std::to_string(b.left) + " " +
        std::to_string(b.top) + " " + std::to_string(b.right) + " " + std::to_string(b.bottom));
}

inline void RecordingDevice::DevFillRect(const win::RECT& b) {
    Add("FillRect " + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
        std::to_string(b.right) + " " + std::to_string(b.bottom));
}

inline void RecordingDevice::DevPen(win::COLORREF colour, int32_t w, bool null) {
    // A null pen drops its colour and width from the line, so tests can't tell two null pens
    // apart.
    Add(null ? std::string("Pen null") : "Pen " + std::to_string(colour) + " " + std::to_string(w));
}

inline void RecordingDevice::DevBrush(win::COLORREF colour) {
    Add("Brush " + std::to_string(colour));
}

inline void RecordingDevice::DevFont(const win::LOGFONTA& f) {
    font = f;
    Add("Font " + std::to_string(f.lfHeight) + " " + std::to_string(f.lfEscapement) + " " +
        std::to_string(f.lfWeight) + " " + std::to_string(f.lfItalic) + " " +
        std::to_string(f.lfCharSet) + " " + f.lfFaceName);
}

inline bool RecordingDevice::DevTextMetrics(win::TEXTMETRIC& tm) {
    // lfHeight may be negative, so its magnitude is used. A height of -20 gives leading 3, height
    // 23, descent 4, ascent 19, external leading 1 and average width 10.
    const int32_t em = std::abs(font.lfHeight);
    tm.tmInternalLeading = int32_t(std::lround(em * 0.15));
    tm.tmHeight = em + tm.tmInternalLeading;
    tm.tmDescent = int32_t(std::lround(em * 0.2));
    tm.tmAscent = tm.tmHeight - tm.tmDescent;
    tm.tmExternalLeading = int32_t(std::lround(em * 0.05));
    tm.tmAveCharWidth = em / 2;
    return true;
}

inline bool RecordingDevice::DevTextExtent(std::string_view text, win::SIZE& size) {
    const int32_t em = std::abs(font.lfHeight);
    // Multiplies before halving so an odd height loses at most half a pixel over the whole text: 3
    // characters at 15 give 22, where 3 times the average width of 7 would give 21.
    size.cx = int32_t(text.size()) * em / 2;
    size.cy = em;
    return true;
}

inline void RecordingDevice::DevText(std::string_view text, win::COLORREF colour,
                                     const int32_t* advance) {
    std::string line = "Text \"" + std::string(text) + "\" " + std::to_string(colour);
    if (advance) line += " advance " + std::to_string(*advance);
    Add(line);
    win::SIZE size;
    DevTextExtent(text, size);
    // The value behind advance replaces the measured width for the whole text, not per character.
    // Without it, "abc" at height 20 and no escapement moves position 30 pixels right, with no
    // MoveTo recorded.
    const int32_t a = advance ? *advance : size.cx;
    const double angle = font.lfEscapement * 0.0017453292519943296;
    position.x += int32_t(std::lround(a * std::cos(angle)));
    position.y -= int32_t(std::lround(a * std::sin(angle)));
}

inline void RecordingDevice::DevClip(const win::RECT* r) {
    // A null rectangle means clipping is off, and gets its own line because there are no edges to
    // print.
    if (!r) {
        Add("Clip none");
        return;
    }
    Add("Clip " + std::to_string(r->left) + " " + std::to_string(r->top) + " " +
        std::to_string(r->right) + " " + std::to_string(r->bottom));
}

inline void RecordingDevice::DevRelease() {
    Add("Release");
}
