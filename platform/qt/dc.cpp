// The device context: object table and state, text conversion and measuring, and
// the QPainter back-ends.
#include "platform/qt/dc.h"

#include "platform/qt/fonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && !defined(__AVX__)
#include <immintrin.h>
#endif

namespace win {

namespace {

// A COLORREF keeps red in its low byte; the three-argument QColor is fully opaque.
QColor ToQColor(COLORREF c) {
    return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
}

// Fields not passed in keep the defaults of GdiObject, so a stock pen has width 1.
GdiObject MakeStock(GdiObject::Kind kind, int32_t style, COLORREF color) {
    GdiObject o;
    o.kind = kind;
    o.style = style;
    o.color = color;
    return o;
}

// RECT edges on the right and bottom are exclusive and QRect takes a width and a height, so {2, 3,
// 10, 8} becomes 8 wide and 5 high with no correction by one.
QRect BoxOf(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

#if defined(__x86_64__) && !defined(__AVX__)
// The target attribute allows an AVX instruction in this one function while the rest is built
// without AVX. It must run only after the processor check, since a processor without AVX faults on
// the instruction.
__attribute__((target("avx"))) void ZeroUpperHalves() {
    _mm256_zeroupper();
}
#endif

// Qt's raster engine returns from filling and line drawing with the upper halves
// of the AVX registers in use. Processors that then make every SSE instruction
// wait for the old value of its register (our code is built for SSE) run the
// number loops that follow several times slower (a curve's normalising and
// clipping over 10^7 points: 3 to 4 times) until the state is cleared. Each
// painting call of the back-end therefore clears it before it returns. Code built
// for AVX itself clears it where it needs to.
void ClearUpperVectorState() {
#if defined(__x86_64__) && !defined(__AVX__)
    // The processor is asked once and the answer kept, because this runs after each painting call.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) ZeroUpperHalves();
#endif
}

} // namespace

DC::DC() = default;
DC::~DC() = default;

// The objects are function statics shared by all contexts, so their addresses stay valid for the
// life of the program and nothing may change them. An index not in the switch gives null.
const GdiObject* DC::StockObject(HGDIOBJ h) {
    static const GdiObject kWhiteBrush = MakeStock(GdiObject::Kind::Brush, BS_SOLID, 0xFFFFFF);
    static const GdiObject kBlackBrush = MakeStock(GdiObject::Kind::Brush, BS_SOLID, 0);
    static const GdiObject kNullBrush = MakeStock(GdiObject::Kind::Brush, BS_NULL, 0);
    static const GdiObject kWhitePen = MakeStock(GdiObject::Kind::Pen, PS_SOLID, 0xFFFFFF);
    static const GdiObject kBlackPen = MakeStock(GdiObject::Kind::Pen, PS_SOLID, 0);
    static const GdiObject kNullPen = MakeStock(GdiObject::Kind::Pen, PS_NULL, 0);
    static const GdiObject kSystemFont = [] {
        GdiObject o = MakeStock(GdiObject::Kind::Font, 0, 0);
        // In a LOGFONT a negative height means the height of the characters, not that of the whole
        // cell.
        o.font.lfHeight = -13;
        std::strcpy(o.font.lfFaceName, "Arial");
        return o;
    }();
    switch (h & ~kStockObject) {
    case WHITE_BRUSH:
        return &kWhiteBrush;
    case BLACK_BRUSH:
        return &kBlackBrush;
    case NULL_BRUSH:
        return &kNullBrush;
    case WHITE_PEN:
        return &kWhitePen;
    case BLACK_PEN:
        return &kBlackPen;
    case NULL_PEN:
        return &kNullPen;
    case SYSTEM_FONT:
        return &kSystemFont;
    default:
        return nullptr;
    }
}

HGDIOBJ DC::GetStockObject(int32_t index) {
    // An index that StockObject does not know gives 0, so a caller never holds a stock handle that
    // resolves to nothing.
    return StockObject(kStockObject | uint32_t(index)) ? kStockObject | uint32_t(index) : 0;
}

// The top bit decides between the shared stock objects and this context's own table. Handle 0
// resolves to null because own handles start at 1. A pointer into the table stays valid while
// other objects come and go, as std::map does not move its nodes, but ends with DeleteObject of
// that handle.
const GdiObject* DC::Object(HGDIOBJ h) const {
    if (h & kStockObject) return StockObject(h);
    const auto it = objects_.find(h);
    return it == objects_.end() ? nullptr : &it->second;
}

HGDIOBJ DC::CreatePen(int32_t style, int32_t width, COLORREF color) {
    GdiObject o;
    o.kind = GdiObject::Kind::Pen;
    // Every style other than PS_NULL is stored as solid, so a dashed pen draws an unbroken line.
    o.style = style == PS_NULL ? PS_NULL : PS_SOLID;
    // A negative width becomes 0, and ApplyPen draws width 0 one pixel wide.
    o.width = std::max(0, width);
    o.color = color & 0xFFFFFF;
    const HGDIOBJ h = nextHandle_++;
    objects_[h] = o;
    // The hook comes after the object has entered the table, so a back-end can already resolve the
    // handle in it.
    OnCreate(h, o);
    return h;
}

HGDIOBJ DC::CreateSolidBrush(COLORREF color) {
    GdiObject o;
    o.kind = GdiObject::Kind::Brush;
    o.style = BS_SOLID;
    o.color = color & 0xFFFFFF;
    const HGDIOBJ h = nextHandle_++;
    objects_[h] = o;
    OnCreate(h, o);
    return h;
}

HGDIOBJ DC::CreateFontIndirect(const LOGFONTA& font) {
    GdiObject o;
    o.kind = GdiObject::Kind::Font;
    o.font = font;
    // A face name that fills the whole array would have no terminator; the last byte is forced to
    // zero so that it can be read as a C string.
    o.font.lfFaceName[sizeof o.font.lfFaceName - 1] = 0;
    const HGDIOBJ h = nextHandle_++;
    objects_[h] = o;
    OnCreate(h, o);
    return h;
}

// The kind of the object picks the slot to replace, so selecting a pen leaves brush and font
// alone. An unknown handle changes nothing and calls no hook.
HGDIOBJ DC::SelectObject(HGDIOBJ h) {
    const GdiObject* o = Object(h);
    if (!o) return 0;
    HGDIOBJ* slot = o->kind == GdiObject::Kind::Pen     ? &state_.pen
                    : o->kind == GdiObject::Kind::Brush ? &state_.brush
                                                        : &state_.font;
    const HGDIOBJ old = *slot;
    *slot = h;
    OnSelect(h);
    return old;
}

// Deleting a stock object reports success and removes nothing.
bool DC::DeleteObject(HGDIOBJ h) {
    if (h & kStockObject) return StockObject(h) != nullptr;
    const auto it = objects_.find(h);
    if (it == objects_.end()) return false;
    auto selected = [h](const State& s) { return s.pen == h || s.brush == h || s.font == h; };
    // Saved states count as well as the current one: RestoreDC could otherwise bring back a handle
    // whose object is gone, and PenObject, BrushObject and FontObject would dereference null.
    if (selected(state_) || std::any_of(saved_.begin(), saved_.end(), selected)) return false;
    objects_.erase(it);
    OnDelete(h);
    return true;
}

// The lookup is not checked for null here or in the next two. That holds because the state starts
// with stock handles, SelectObject takes only handles that resolve, and DeleteObject refuses
// selected ones.
const GdiObject& DC::PenObject() const {
    return *Object(state_.pen);
}
const GdiObject& DC::BrushObject() const {
    return *Object(state_.brush);
}
const GdiObject& DC::FontObject() const {
    return *Object(state_.font);
}

// Returns the new depth of the stack, so the first save gives 1; RestoreDC accepts that number as
// a positive level.
int32_t DC::SaveDC() {
    saved_.push_back(state_);
    OnSave();
    return int32_t(saved_.size());
}

bool DC::RestoreDC(int32_t level) {
    const int32_t n = int32_t(saved_.size());
    // With three saved states, level -1 gives index 3 and takes the last one, while level 1 takes
    // the first and drops all three. Level -4 gives index 0 and is refused.
    const int32_t index = level > 0 ? level : n + 1 + level;
    if (level == 0 || index < 1 || index > n) return false;
    state_ = saved_[size_t(index - 1)];
    // The restored state leaves the stack together with all saved after it, so a level can be
    // restored only once.
    saved_.resize(size_t(index - 1));
    // The hook runs after the state is back, since a back-end reads the restored values from
    // CurrentState.
    OnRestore(level);
    return true;
}

COLORREF DC::SetTextColor(COLORREF c) {
    const COLORREF old = state_.textColor;
    state_.textColor = c & 0xFFFFFF;
    OnSetTextColor();
    return old;
}

int32_t DC::SetBkMode(int32_t mode) {
    const int32_t old = state_.bkMode;
    state_.bkMode = mode;
    OnSetBkMode();
    return old;
}

uint32_t DC::SetTextAlign(uint32_t align) {
    const uint32_t old = state_.textAlign;
    state_.textAlign = align;
    OnSetTextAlign();
    return old;
}

int32_t DC::SetPolyFillMode(int32_t mode) {
    const int32_t old = state_.fillMode;
    // Any value but WINDING counts as ALTERNATE, so back-ends have just two cases to handle.
    state_.fillMode = mode == WINDING ? WINDING : ALTERNATE;
    OnSetPolyFillMode();
    return old;
}

bool DC::MoveToEx(int32_t x, int32_t y, POINT* old) {
    if (old) *old = state_.position;
    state_.position = POINT{x, y};
    OnMoveTo(state_.position);
    return true;
}

bool DC::LineTo(int32_t x, int32_t y) {
    // The start is copied first because the position already holds the end point when the hook
    // runs.
    const POINT from = state_.position;
    state_.position = POINT{x, y};
    OnLineTo(from, state_.position);
    return true;
}

bool DC::GetCurrentPositionEx(POINT& p) const {
    p = state_.position;
    return true;
}

bool DC::Polyline(const POINT* points, int32_t n) {
    // Unlike PolylineTo, this neither reads nor moves the current position, so it needs two points
    // of its own.
    if (!points || n < 2) return false;
    OnPolyline(points, n);
    return true;
}

bool DC::PolylineTo(const POINT* points, int32_t n) {
    // One point is enough, as the current position supplies the start.
    if (!points || n < 1) return false;
    const POINT from = state_.position;
    state_.position = points[n - 1];
    OnPolylineTo(from, points, n);
    return true;
}

void DC::OnPolylineTo(POINT from, const POINT* points, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        OnLineTo(from, points[i]);
        from = points[i];
    }
}

bool DC::Polygon(const POINT* points, int32_t n) {
    if (!points || n < 2) return false;
    OnPolygon(points, n);
    return true;
}

bool DC::Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
    OnEllipse(RECT{l, t, r, b});
    return true;
}

bool DC::Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe,
             int32_t ye) {
    OnArc(RECT{l, t, r, b}, POINT{xs, ys}, POINT{xe, ye});
    return true;
}

bool DC::Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
    OnRectangle(RECT{l, t, r, b});
    return true;
}

// The brush is used directly and need not be selected; the selected brush stays as it is. A pen or
// font handle is refused.
bool DC::FillRect(const RECT& rect, HGDIOBJ brush) {
    const GdiObject* o = Object(brush);
    if (!o || o->kind != GdiObject::Kind::Brush) return false;
    OnFillRect(rect, *o, brush);
    return true;
}

QFont DC::CurrentQFont() const {
    return FontFromLogFont(FontObject().font);
}

// A given `dx` must hold one entry for each character of the converted text; it is copied without
// any measuring.
std::vector<int32_t> DC::Advances(const QString& text, const int32_t* dx) const {
    std::vector<int32_t> out(size_t(text.size()));
    if (dx) {
        std::copy(dx, dx + text.size(), out.begin());
        return out;
    }
    // Cumulative widths rounded once each, so a long text does not drift.
    const QFontMetricsF m(CurrentQFont(), MeasureDevice());
    double x = 0;
    int32_t placed = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        x += m.horizontalAdvance(text.at(i));
        // Three characters 5.4 wide end at 5.4, 10.8 and 16.2, rounded 5, 11 and 16, which gives
        // advances of 5, 6 and 5. Rounding each width alone would give 15 in total.
        const int32_t next = int32_t(std::lround(x));
        out[size_t(i)] = next - placed;
        placed = next;
    }
    return out;
}

bool DC::ExtTextOut(int32_t x, int32_t y, std::string_view text, const int32_t* dx) {
    const QString u = TextForCharset(text, FontObject().font.lfCharSet);
    const std::vector<int32_t> advances = Advances(u, dx);
    const bool update = (state_.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the x and y arguments are ignored.
    const POINT at = update ? state_.position : POINT{x, y};
    OnText(at, text, u, advances);
    if (update) {
        int64_t total = 0;
        for (int32_t a : advances)
            total += a;
        // The position moves along the slanted baseline. An escapement of 900 is 90 degrees, so a
        // total of 50 leaves x alone and takes 50 from y, as y grows downwards.
        const double angle = FontObject().font.lfEscapement * kTenthDegToRad;
        state_.position.x += int32_t(std::lround(double(total) * std::cos(angle)));
        state_.position.y -= int32_t(std::lround(double(total) * std::sin(angle)));
    }
    return true;
}

bool DC::GetTextExtentPoint32(std::string_view text, SIZE& size) const {
    const QFont f = CurrentQFont();
    const QFontMetricsF m(f, MeasureDevice());
    const QString u = TextForCharset(text, FontObject().font.lfCharSet);
    // The string is measured as a whole, so kerning can make this differ from the sum of the
    // advances that ExtTextOut uses.
    size.cx = int32_t(std::lround(m.horizontalAdvance(u)));
    // Ascent and descent are rounded up separately, as in GetTextMetrics, so both report the same
    // height: 10.2 and 3.1 give 11 + 4 = 15.
    size.cy = int32_t(std::ceil(m.ascent()) + std::ceil(m.descent()));
    return true;
}

bool DC::GetTextMetrics(TEXTMETRIC& tm) const {
    const QFont f = CurrentQFont();
    const QFontMetricsF m(f, MeasureDevice());
    tm.tmAscent = int32_t(std::ceil(m.ascent()));
    tm.tmDescent = int32_t(std::ceil(m.descent()));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The part of the height beyond the font's pixel size: a height of 15 for a 13 pixel font
    // gives 2.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - f.pixelSize());
    tm.tmExternalLeading = std::max(0, int32_t(std::lround(m.leading())));
    tm.tmAveCharWidth = int32_t(std::lround(m.averageCharWidth()));
    return true;
}

bool DC::IntersectClipRect(int32_t l, int32_t t, int32_t r, int32_t b) {
    // A box with its edges the wrong way round becomes empty instead of getting a negative size.
    const QRect box(l, t, std::max(0, r - l), std::max(0, b - t));
    // Without a clip the box is taken as it is; after that each call can only narrow it, until
    // ResetClip or RestoreDC.
    state_.clip = state_.clip ? state_.clip->intersected(box) : box;
    const RECT rect{l, t, r, b};
    OnClip(&rect);
    return true;
}

void DC::ResetClip() {
    state_.clip.reset();
    // A null rectangle tells the back-end that there is no clip any more.
    OnClip(nullptr);
}

// Without a measuring device the sizes are 0 and the resolution is 96; an unknown index gives 0.
int32_t DC::GetDeviceCaps(int32_t index) const {
    const QPaintDevice* d = MeasureDevice();
    switch (index) {
    case TECHNOLOGY:
        return Technology();
    case HORZRES:
    case PHYSICALWIDTH:
        return d ? d->width() : 0;
    case VERTRES:
    case PHYSICALHEIGHT:
        return d ? d->height() : 0;
    case HORZSIZE:
        return d ? d->widthMM() : 0;
    case VERTSIZE:
        return d ? d->heightMM() : 0;
    case LOGPIXELSX:
        return d ? d->logicalDpiX() : 96;
    case LOGPIXELSY:
        return d ? d->logicalDpiY() : 96;
    default:
        return 0;
    }
}

// PainterDC -------------------------------------------------------------------------

PainterDC::PainterDC(QPaintDevice* device)
    : device_(device), painter_(std::make_unique<QPainter>(device)) {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

PainterDC::~PainterDC() {
    // The painter is reachable through Painter() and may have been ended already; Qt warns when an
    // inactive one is ended.
    if (painter_->isActive()) painter_->end();
}

// Pen and brush are set from the selected objects before each shape, so this back-end needs no
// OnSelect. Open lines pass false, which keeps Qt from using a brush.
void PainterDC::ApplyPen(bool withBrush) {
    const GdiObject& pen = PenObject();
    if (pen.style == PS_NULL) {
        painter_->setPen(Qt::NoPen);
    } else {
        QPen p(ToQColor(pen.color));
        // Qt treats width 0 as a cosmetic pen that ignores scaling, so the least width here is 1.
        p.setWidth(std::max(1, pen.width));
        p.setCapStyle(pen.width > 1 ? Qt::RoundCap : Qt::FlatCap);
        p.setJoinStyle(pen.width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
        painter_->setPen(p);
    }
    const GdiObject& brush = BrushObject();
    if (!withBrush || brush.style == BS_NULL)
        painter_->setBrush(Qt::NoBrush);
    else
        painter_->setBrush(ToQColor(brush.color));
}

void PainterDC::OnLineTo(POINT from, POINT to) {
    ApplyPen(false);
    painter_->drawLine(from.x, from.y, to.x, to.y);
    ClearUpperVectorState();
}

void PainterDC::OnPolyline(const POINT* points, int32_t n) {
    ApplyPen(false);
    // Qt's polyline of QPointF is several times faster than its integer one and
    // inks the same pixels for whole-pixel points.
    std::vector<QPointF> poly(static_cast<size_t>(std::max(0, n)));
    for (int32_t i = 0; i < n; ++i)
        poly[size_t(i)] = QPointF(points[i].x, points[i].y);
    painter_->drawPolyline(poly.data(), n);
    ClearUpperVectorState();
}

void PainterDC::OnPolylineTo(POINT from, const POINT* points, int32_t n) {
    // The pen once, then each line as LineTo draws it: Qt's batched drawLines and
    // its joined polyline ink a few pixels differently at sharp turns.
    ApplyPen(false);
    for (int32_t i = 0; i < n; ++i) {
        painter_->drawLine(from.x, from.y, points[i].x, points[i].y);
        from = points[i];
    }
    ClearUpperVectorState();
}

// Qt joins the last point to the first itself, so the points need not repeat the start.
void PainterDC::OnPolygon(const POINT* points, int32_t n) {
    ApplyPen(true);
    QPolygon poly(n);
    for (int32_t i = 0; i < n; ++i)
        poly.setPoint(i, points[i].x, points[i].y);
    painter_->drawPolygon(poly,
                          CurrentState().fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    ClearUpperVectorState();
}

void PainterDC::OnEllipse(const RECT& b) {
    ApplyPen(true);
    // Qt's outline with a one pixel pen covers one pixel more than the width of the rectangle. A
    // box from 0 to 10 is passed as width 9 and inks columns 0 to 9, which keeps the right and
    // bottom edges exclusive.
    painter_->drawEllipse(QRect(b.left, b.top, b.right - b.left - 1, b.bottom - b.top - 1));
    ClearUpperVectorState();
}

void PainterDC::OnArc(const RECT& b, POINT s, POINT e) {
    ApplyPen(false);
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    // The y difference is reversed because y grows downwards, while Qt counts angles
    // counter-clockwise from three o'clock.
    const double a0 = std::atan2(cy - s.y, s.x - cx) * 180 / M_PI;
    const double a1 = std::atan2(cy - e.y, e.x - cx) * 180 / M_PI;
    double span = a1 - a0;
    // In the box 0, 0, 100, 100 a start at (50, 0) is 90 degrees and an end at (100, 50) is 0; the
    // span of -90 becomes 270. Equal rays give 0, which becomes the full 360.
    while (span <= 0)
        span += 360;
    const QRect box(b.left, b.top, b.right - b.left - 1, b.bottom - b.top - 1);
    // Qt takes angles in sixteenths of a degree, so 270 degrees are passed as 4320.
    painter_->drawArc(box, int(std::lround(a0 * 16)), int(std::lround(span * 16)));
    ClearUpperVectorState();
}

void PainterDC::OnRectangle(const RECT& b) {
    ApplyPen(true);
    painter_->drawRect(QRect(b.left, b.top, b.right - b.left - 1, b.bottom - b.top - 1));
    ClearUpperVectorState();
}

// No pen is involved, so the whole box is filled without the one pixel taken off for outlined
// shapes.
void PainterDC::OnFillRect(const RECT& r, const GdiObject& brush, HGDIOBJ) {
    if (brush.style == BS_NULL) return;
    painter_->fillRect(BoxOf(r), ToQColor(brush.color));
    ClearUpperVectorState();
}

void PainterDC::OnText(POINT at, std::string_view, const QString& text,
                       const std::vector<int32_t>& advances) {
    const GdiObject& font = FontObject();
    const QFont f = FontFromLogFont(font.font);
    const QFontMetricsF m(f, device_);
    // Font, pen and transformation are changed below; both ways out must restore them, or later
    // shapes would be drawn shifted and turned.
    painter_->save();
    painter_->setFont(f);
    painter_->setPen(ToQColor(CurrentState().textColor));
    painter_->translate(at.x, at.y);
    // Escapement counts counter-clockwise in tenths of a degree and Qt turns clockwise, so 900
    // becomes -90.
    if (font.font.lfEscapement != 0) painter_->rotate(-font.font.lfEscapement / 10.0);
    const uint32_t valign = CurrentState().textAlign & TA_BASELINE;
    // drawText wants the baseline, measured from the reference point at the origin. The value 8
    // raises it by the descent, so the text ends at the point; otherwise it drops by the ascent,
    // so the text starts there.
    const double y = valign == TA_BASELINE ? 0 : valign == 8 ? -m.descent() : m.ascent();
    const QPaintEngine* engine = painter_->paintEngine();
    if (engine && engine->type() == QPaintEngine::SVG && text.size() > 1) {
        // An SVG document keeps the run as one text element, which a drawing
        // program edits as words; its letters are spaced so that it ends where
        // the advances end.
        double total = 0;
        for (const int32_t advance : advances)
            total += advance;
        // The difference is spread evenly: advances adding up to 60 for six characters that
        // measure 57 give 0.5 more after each.
        QFont spaced = f;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing,
                                (total - m.horizontalAdvance(text)) / double(text.size()));
        painter_->setFont(spaced);
        painter_->drawText(QPointF(0, y), text);
        painter_->restore();
        ClearUpperVectorState();
        return;
    }
    // Characters at their advances, so every back-end places them alike.
    double x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        painter_->drawText(QPointF(x, y), QString(text.at(i)));
        x += advances[size_t(i)];
    }
    painter_->restore();
    ClearUpperVectorState();
}

void PainterDC::OnClip(const RECT*) {
    // The argument is ignored: the state already holds the intersection with earlier clips, and
    // setClipRect replaces the painter's old clip.
    const auto& clip = CurrentState().clip;
    if (clip)
        painter_->setClipRect(*clip);
    else
        painter_->setClipping(false);
}

void PainterDC::OnRestore(int32_t) {
    // Only the clip lives on in the painter between calls; pen, brush, font and text colour are
    // read from the restored state at the next drawing.
    OnClip(nullptr);
}

// WidgetDC and BitmapDC ------------------------------------------------------------

WidgetDC::WidgetDC(QWidget* widget) : PainterDC(widget) {}

int32_t WidgetDC::GetDeviceCaps(int32_t index) const {
    return DC::GetDeviceCaps(index);
}

// The image is held by reference and painted on until the context is destroyed, so it must outlive
// it.
BitmapDC::BitmapDC(QImage& image) : PainterDC(&image), image_(image) {}

// Resolution and size come from the dots per metre stored in the image: 3780 gives 96 per inch,
// and 378 pixels are then 100 mm.
int32_t BitmapDC::GetDeviceCaps(int32_t index) const {
    switch (index) {
    case LOGPIXELSX:
        return int32_t(std::lround(image_.dotsPerMeterX() * 0.0254));
    case LOGPIXELSY:
        return int32_t(std::lround(image_.dotsPerMeterY() * 0.0254));
    case HORZSIZE:
        // The lower bound of 1 avoids a division by zero for an image without a resolution.
        return int32_t(std::lround(image_.width() * 1000.0 / std::max(1, image_.dotsPerMeterX())));
    case VERTSIZE:
        return int32_t(std::lround(image_.height() * 1000.0 / std::max(1, image_.dotsPerMeterY())));
    default:
        return DC::GetDeviceCaps(index);
    }
}

} // namespace win
