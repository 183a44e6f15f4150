// win::DC, the device context of all drawing: pens, brushes and fonts as objects
// that are created, selected into the context and deleted; lines, polylines,
// polygons, ellipses, arcs, rectangles and texts in device pixels; clipping; saved
// states. One interface, several back-ends: a widget while it paints, a memory
// bitmap (QImage), a printer page (QPrinter, also PDF) and an Enhanced Metafile
// (EmfDC, emf_dc.h).
#pragma once

#include "platform/base/win_gdi.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QImage;
class QPainter;
class QPaintDevice;
class QWidget;

namespace win {

// A handle of a pen, brush or font. Stock objects carry the bit kStockObject with
// their stock index; 0 is no object.
using HGDIOBJ = uint32_t;
inline constexpr HGDIOBJ kStockObject = 0x80000000u;

// Angles of fonts and arcs are given in tenths of a degree.
inline constexpr double kTenthDegToRad = 0.0017453292519943296;

struct GdiObject {
    enum class Kind : uint8_t { Pen, Brush, Font };
    Kind kind = Kind::Pen;
    int32_t style = 0; // PS_* or BS_*
    int32_t width = 1;
    COLORREF color = 0;
    LOGFONTA font;
};

class DC {
public:
    virtual ~DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    // Objects. A selected object cannot be deleted (false), as on Windows.
    HGDIOBJ CreatePen(int32_t style, int32_t width, COLORREF color);
    HGDIOBJ CreateSolidBrush(COLORREF color);
    HGDIOBJ CreateFontIndirect(const LOGFONTA& font);
    static HGDIOBJ GetStockObject(int32_t index);
    // Returns the object of the same kind that was selected before; 0 for a bad
    // handle.
    HGDIOBJ SelectObject(HGDIOBJ object);
    bool DeleteObject(HGDIOBJ object);
    const GdiObject* Object(HGDIOBJ object) const;

    // State.
    int32_t SaveDC();
    // A negative level counts back from the last save (-1: the last one).
    bool RestoreDC(int32_t level);
    COLORREF SetTextColor(COLORREF color);
    int32_t SetBkMode(int32_t mode);
    uint32_t SetTextAlign(uint32_t align);
    int32_t SetPolyFillMode(int32_t mode);
    uint32_t GetTextAlign() const { return state_.textAlign; }

    // Lines and shapes; right and bottom edges of boxes are exclusive.
    bool MoveToEx(int32_t x, int32_t y, POINT* old = nullptr);
    bool LineTo(int32_t x, int32_t y);
    // False on a device that cannot tell its position (a metafile).
    virtual bool GetCurrentPositionEx(POINT& p) const;
    bool Polyline(const POINT* points, int32_t n);
    // Lines from the current position through the points, inking what a LineTo to
    // each in turn inks; the position ends at the last point.
    bool PolylineTo(const POINT* points, int32_t n);
    bool Polygon(const POINT* points, int32_t n);
    bool Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The arc of the ellipse in the box counter-clockwise from the ray through
    // (xs, ys) to the ray through (xe, ye); equal rays give the full ellipse.
    bool Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys,
             int32_t xe, int32_t ye);
    bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool FillRect(const RECT& rect, HGDIOBJ brush);

    // Text in program text (Windows-1252; the font's character set decides the
    // letters). With TA_UPDATECP the current position is the start and moves to
    // the end. `dx`, when given, holds the advance of every character.
    bool ExtTextOut(int32_t x, int32_t y, std::string_view text, const int32_t* dx);
    bool GetTextExtentPoint32(std::string_view text, SIZE& size) const;
    bool GetTextMetrics(TEXTMETRIC& tm) const;

    // Clipping to rectangles.
    bool IntersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ResetClip();

    virtual int32_t GetDeviceCaps(int32_t index) const;

    // The selected font as a Qt font, and the text measured with it.
    QFont CurrentQFont() const;

protected:
    DC();

    struct State {
        HGDIOBJ pen = kStockObject | BLACK_PEN;
        HGDIOBJ brush = kStockObject | WHITE_BRUSH;
        HGDIOBJ font = kStockObject | SYSTEM_FONT;
        COLORREF textColor = 0;
        int32_t bkMode = OPAQUE;
        uint32_t textAlign = TA_TOP | TA_LEFT;
        int32_t fillMode = ALTERNATE;
        POINT position;
        std::optional<QRect> clip;
    };
    const State& CurrentState() const { return state_; }
    const GdiObject& PenObject() const;
    const GdiObject& BrushObject() const;
    const GdiObject& FontObject() const;

    // The device that text is measured on; logical units are its pixels.
    virtual QPaintDevice* MeasureDevice() const = 0;
    virtual int32_t Technology() const = 0;

    // Back-end hooks, called after the state has changed.
    virtual void OnCreate(HGDIOBJ, const GdiObject&) {}
    virtual void OnSelect(HGDIOBJ) {}
    virtual void OnDelete(HGDIOBJ) {}
    virtual void OnSave() {}
    virtual void OnRestore(int32_t level) { (void)level; }
    virtual void OnSetTextColor() {}
    virtual void OnSetBkMode() {}
    virtual void OnSetTextAlign() {}
    virtual void OnSetPolyFillMode() {}
    virtual void OnMoveTo(POINT to) { (void)to; }
    virtual void OnLineTo(POINT from, POINT to) = 0;
    virtual void OnPolyline(const POINT* points, int32_t n) = 0;
    // By default one OnLineTo per point.
    virtual void OnPolylineTo(POINT from, const POINT* points, int32_t n);
    virtual void OnPolygon(const POINT* points, int32_t n) = 0;
    virtual void OnEllipse(const RECT& box) = 0;
    virtual void OnArc(const RECT& box, POINT start, POINT end) = 0;
    virtual void OnRectangle(const RECT& box) = 0;
    virtual void OnFillRect(const RECT& rect, const GdiObject& brush, HGDIOBJ handle) = 0;
    // Text at its reference point; `advances` has one entry per character.
    virtual void OnText(POINT at, std::string_view programText, const QString& text,
                        const std::vector<int32_t>& advances) = 0;
    virtual void OnClip(const RECT* intersected) = 0;

private:
    static const GdiObject* StockObject(HGDIOBJ handle);
    std::vector<int32_t> Advances(const QString& text, const int32_t* dx) const;

    std::map<HGDIOBJ, GdiObject> objects_;
    HGDIOBJ nextHandle_ = 1;
    State state_;
    std::vector<State> saved_;
};

// The QPainter back-ends: a widget while it paints, a QImage, a printer page.
class PainterDC : public DC {
public:
    ~PainterDC() override;
    QPainter& Painter() { return *painter_; }

protected:
    // Starts painting on the device (which must outlive the context).
    explicit PainterDC(QPaintDevice* device);
    QPaintDevice* MeasureDevice() const override { return device_; }

    void OnLineTo(POINT from, POINT to) override;
    void OnPolyline(const POINT* points, int32_t n) override;
    void OnPolylineTo(POINT from, const POINT* points, int32_t n) override;
    void OnPolygon(const POINT* points, int32_t n) override;
    void OnEllipse(const RECT& box) override;
    void OnArc(const RECT& box, POINT start, POINT end) override;
    void OnRectangle(const RECT& box) override;
    void OnFillRect(const RECT& rect, const GdiObject& brush, HGDIOBJ handle) override;
    void OnText(POINT at, std::string_view programText, const QString& text,
                const std::vector<int32_t>& advances) override;
    void OnClip(const RECT* intersected) override;
    void OnRestore(int32_t level) override;

private:
    void ApplyPen(bool withBrush);

    QPaintDevice* device_ = nullptr;
    std::unique_ptr<QPainter> painter_;
};

// Paints a widget; made inside its paint event.
class WidgetDC : public PainterDC {
public:
    explicit WidgetDC(QWidget* widget);
    int32_t GetDeviceCaps(int32_t index) const override;

protected:
    int32_t Technology() const override { return DT_RASDISPLAY; }
};

// A memory bitmap: draws into the caller's image.
class BitmapDC : public PainterDC {
public:
    explicit BitmapDC(QImage& image);
    int32_t GetDeviceCaps(int32_t index) const override;

protected:
    int32_t Technology() const override { return DT_RASDISPLAY; }

private:
    QImage& image_;
};

} // namespace win
