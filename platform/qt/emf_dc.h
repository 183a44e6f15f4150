// The Enhanced Metafile back-end of win::DC: every call becomes a record of the
// documented EMF format (header, object creation, selection and deletion, lines,
// polylines, polygons, ellipses, arcs, rectangles, Unicode text, clipping, saved
// states, end), so one drawing code also exports. Logical units are the pixels of
// a page-sized reference device of the given resolution.
#pragma once

#include "platform/qt/dc.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace win {

// Record types written here.
enum : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_EOF = 14,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_MOVETOEX = 27,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ARC = 45,
    EMR_LINETO = 54,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
};
inline constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
inline constexpr uint32_t kEmfHeaderSize = 108;

class EmfDC : public DC {
public:
    // A page of widthMm x heightMm drawn in widthUnits x heightUnits logical units.
    EmfDC(double widthMm, double heightMm, int32_t widthUnits, int32_t heightUnits,
          std::string_view description = "Velquo");

    // The complete file: the end record is written on the first call, and drawing
    // after it is not recorded.
    const std::vector<uint8_t>& Finish();
    // Finishes and writes the file; an existing file is replaced only once the new
    // one is complete.
    bool Save(const QString& fileName);

    // A metafile cannot report its drawing position.
    bool GetCurrentPositionEx(POINT& p) const override;
    int32_t GetDeviceCaps(int32_t index) const override;

protected:
    QPaintDevice* MeasureDevice() const override;
    int32_t Technology() const override { return DT_METAFILE; }

    void OnCreate(HGDIOBJ h, const GdiObject& o) override;
    void OnSelect(HGDIOBJ h) override;
    void OnDelete(HGDIOBJ h) override;
    void OnSave() override;
    void OnRestore(int32_t level) override;
    void OnSetTextColor() override;
    void OnSetBkMode() override;
    void OnSetTextAlign() override;
    void OnSetPolyFillMode() override;
    void OnMoveTo(POINT to) override;
    void OnLineTo(POINT from, POINT to) override;
    void OnPolyline(const POINT* points, int32_t n) override;
    void OnPolygon(const POINT* points, int32_t n) override;
    void OnEllipse(const RECT& box) override;
    void OnArc(const RECT& box, POINT start, POINT end) override;
    void OnRectangle(const RECT& box) override;
    void OnFillRect(const RECT& rect, const GdiObject& brush, HGDIOBJ handle) override;
    void OnText(POINT at, std::string_view programText, const QString& text,
                const std::vector<int32_t>& advances) override;
    void OnClip(const RECT* intersected) override;

private:
    // The reference device and the header, once the page and its units are known.
    void Start(std::string_view description, double dotsPerMeterX, double dotsPerMeterY);
    // Starts a record; its size is set by End.
    size_t Begin(uint32_t type);
    void End(size_t start);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U16(uint16_t v);
    void Rect(const RECT& r);
    void Simple(uint32_t type, std::initializer_list<int32_t> values);
    void Points(uint32_t type16, uint32_t type32, const POINT* points, int32_t n);
    uint32_t IndexOf(HGDIOBJ h) const;

    std::vector<uint8_t> bytes_;
    uint32_t records_ = 0;
    bool finished_ = false;
    double widthMm_ = 0;
    double heightMm_ = 0;
    int32_t dpi_ = 96;
    int32_t widthPx_ = 0;
    int32_t heightPx_ = 0;
    std::map<HGDIOBJ, uint32_t> indices_;
    std::vector<bool> used_; // handle table slots; 0 is reserved
    mutable QImage reference_;
};

} // namespace win
