// The Enhanced Metafile writer.
#include "platform/qt/emf_dc.h"

#include "platform/qt/qtext.h"

#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace win {

namespace {

constexpr uint32_t kRgnCopy = 5;
constexpr uint32_t kGmCompatible = 1;

// One coordinate outside -32768 to 32767 is enough to refuse the short form, since a record holds
// all its points in one width.
bool Fits16(const POINT* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (p[i].x < SHRT_MIN || p[i].x > SHRT_MAX || p[i].y < SHRT_MIN || p[i].y > SHRT_MAX)
            return false;
    return true;
}

// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

} // namespace

EmfDC::EmfDC(double widthMm, double heightMm, int32_t widthUnits, int32_t heightUnits,
             std::string_view description)
    : widthMm_(widthMm), heightMm_(heightMm), used_(1, true),
      reference_(1, 1, QImage::Format_RGB32) {
    // Sizes below one unit are raised to 1, and a page size that is not positive counts as 1 mm in
    // the divisions below. A page 254 mm wide with 1000 units gives 1000 * 25.4 / 254 = 100 dpi.
    // These members must be set before Start, which writes them into the header.
    widthPx_ = std::max(1, widthUnits);
    heightPx_ = std::max(1, heightUnits);
    const double mmX = widthMm > 0 ? widthMm : 1, mmY = heightMm > 0 ? heightMm : 1;
    dpi_ = std::max(1, int32_t(std::lround(widthPx_ * 25.4 / mmX)));
    Start(description, widthPx_ * 1000.0 / mmX, heightPx_ * 1000.0 / mmY);
}

void EmfDC::Start(std::string_view description, double dotsPerMeterX, double dotsPerMeterY) {
    reference_.setDotsPerMeterX(int(std::lround(dotsPerMeterX)));
    reference_.setDotsPerMeterY(int(std::lround(dotsPerMeterY)));
    // The header, completed by Finish; the description is the program's name and
    // an empty picture name, each ending in a null.
    const QString text = ToQString(description);
    // Counts UTF-16 units plus the two nulls: a description of 6 letters gives 8, or 16 bytes. The
    // text begins at kEmfHeaderSize, so the fields written before it must add up to exactly 108
    // bytes.
    const uint32_t chars = uint32_t(text.size()) + 2;
    const size_t start = Begin(EMR_HEADER);
    for (int i = 0; i < 8; ++i)
        I32(0); // bounds and frame, set by Finish
    U32(kEmfSignature);
    U32(0x00010000);
    U32(0); // bytes
    U32(0); // records
    U16(0); // handles
    U16(0);
    U32(chars);
    U32(kEmfHeaderSize);
    U32(0); // palette entries
    I32(widthPx_);
    I32(heightPx_);
    I32(int32_t(std::lround(widthMm_)));
    I32(int32_t(std::lround(heightMm_)));
    U32(0); // pixel format size
    U32(0); // pixel format offset
    U32(0); // no OpenGL
    I32(int32_t(std::lround(widthMm_ * 1000)));
    I32(int32_t(std::lround(heightMm_ * 1000)));
    for (QChar c : text)
        U16(c.unicode());
    U16(0);
    U16(0);
    End(start);
}

// Returns an index rather than a pointer, because bytes_ may reallocate while the record grows.
// The second word is a placeholder for the size.
size_t EmfDC::Begin(uint32_t type) {
    const size_t start = bytes_.size();
    U32(type);
    U32(0);
    return start;
}

void EmfDC::End(size_t start) {
    // Record sizes must be multiples of 4. Every record starts on such a boundary, so padding the
    // whole buffer also pads this record. The size includes the padding and the 8 bytes of type
    // and size.
    while (bytes_.size() % 4)
        bytes_.push_back(0);
    const uint32_t size = uint32_t(bytes_.size() - start);
    std::memcpy(&bytes_[start + 4], &size, 4);
    ++records_;
}

void EmfDC::U32(uint32_t v) {
    // The low byte goes first, so kEmfSignature is stored as 20 45 4D 46.
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(uint8_t(v >> (8 * i)));
}

void EmfDC::U16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
}

void EmfDC::Rect(const RECT& r) {
    I32(r.left);
    I32(r.top);
    I32(r.right);
    I32(r.bottom);
}

void EmfDC::Simple(uint32_t type, std::initializer_list<int32_t> values) {
    if (finished_) return;
    const size_t start = Begin(type);
    for (int32_t v : values)
        I32(v);
    End(start);
}

uint32_t EmfDC::IndexOf(HGDIOBJ h) const {
    // A stock handle goes into the file unchanged and needs no creation record. An unknown handle
    // gives 0, the slot reserved in the table.
    if (h & kStockObject) return h;
    const auto it = indices_.find(h);
    return it == indices_.end() ? 0 : it->second;
}

void EmfDC::OnCreate(HGDIOBJ h, const GdiObject& o) {
    if (finished_) return;
    // Takes the lowest free slot, so the table grows only to the largest number of objects alive
    // at once. With 1, 2 and 3 in use, deleting 2 makes the next object 2 again, and used_ stays
    // at four entries.
    uint32_t index = 1;
    while (index < used_.size() && used_[index])
        ++index;
    if (index == used_.size()) used_.push_back(true);
    used_[index] = true;
    indices_[h] = index;
    if (o.kind == GdiObject::Kind::Pen) {
        Simple(EMR_CREATEPEN, {int32_t(index), o.style, o.width, 0, int32_t(o.color)});
        return;
    }
    if (o.kind == GdiObject::Kind::Brush) {
        Simple(EMR_CREATEBRUSHINDIRECT, {int32_t(index), o.style, int32_t(o.color), 0});
        return;
    }
    const LOGFONTA& f = o.font;
    const size_t start = Begin(EMR_EXTCREATEFONTINDIRECTW);
    U32(index);
    I32(f.lfHeight);
    I32(f.lfWidth);
    I32(f.lfEscapement);
    I32(f.lfOrientation);
    I32(f.lfWeight);
    for (uint8_t b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                      f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
        bytes_.push_back(b);
    // The name may fill all 32 bytes without a null, hence the bounded length. The record takes
    // exactly 32 UTF-16 units, the last of them always zero.
    const QString face = ToQString(std::string_view(f.lfFaceName, strnlen(f.lfFaceName, 32)));
    for (int i = 0; i < 32; ++i)
        U16(i < face.size() && i < 31 ? face.at(i).unicode() : 0);
    End(start);
}

void EmfDC::OnSelect(HGDIOBJ h) {
    Simple(EMR_SELECTOBJECT, {int32_t(IndexOf(h))});
}

void EmfDC::OnDelete(HGDIOBJ h) {
    const uint32_t index = IndexOf(h);
    Simple(EMR_DELETEOBJECT, {int32_t(index)});
    // The slot becomes free only after the delete record has named it. The range test keeps slot 0
    // reserved when the handle was unknown.
    if (index > 0 && index < used_.size()) used_[index] = false;
    indices_.erase(h);
}

void EmfDC::OnSave() {
    Simple(EMR_SAVEDC, {});
}
void EmfDC::OnRestore(int32_t level) {
    Simple(EMR_RESTOREDC, {level});
}
void EmfDC::OnSetTextColor() {
    Simple(EMR_SETTEXTCOLOR, {int32_t(CurrentState().textColor)});
}
void EmfDC::OnSetBkMode() {
    Simple(EMR_SETBKMODE, {CurrentState().bkMode});
}

void EmfDC::OnSetTextAlign() {
    // Texts carry their start point explicitly (and a move follows each), so a
    // reader need not track the position a text leaves behind.
    Simple(EMR_SETTEXTALIGN, {int32_t(CurrentState().textAlign & ~TA_UPDATECP)});
}

void EmfDC::OnSetPolyFillMode() {
    Simple(EMR_SETPOLYFILLMODE, {CurrentState().fillMode});
}

void EmfDC::OnMoveTo(POINT to) {
    Simple(EMR_MOVETOEX, {to.x, to.y});
}

void EmfDC::OnLineTo(POINT /*from*/, POINT to) {
    Simple(EMR_LINETO, {to.x, to.y});
}

void EmfDC::Points(uint32_t type16, uint32_t type32, const POINT* p, int32_t n) {
    if (finished_) return;
    // Reads the first point before looking at n, so callers must pass at least one. The box covers
    // the points alone, without the pen's width.
    RECT box{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int32_t i = 0; i < n; ++i) {
        box.left = std::min(box.left, p[i].x);
        box.top = std::min(box.top, p[i].y);
        box.right = std::max(box.right, p[i].x);
        box.bottom = std::max(box.bottom, p[i].y);
    }
    // The short form takes 4 bytes a point instead of 8. The points (0,0) and (100,40000) need the
    // long one, as 40000 exceeds 32767.
    const bool small = Fits16(p, n);
    const size_t start = Begin(small ? type16 : type32);
    Rect(box);
    U32(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        if (small) {
            U16(uint16_t(int16_t(p[i].x)));
            U16(uint16_t(int16_t(p[i].y)));
        } else {
            I32(p[i].x);
            I32(p[i].y);
        }
    }
    End(start);
}

void EmfDC::OnPolyline(const POINT* p, int32_t n) {
    Points(EMR_POLYLINE16, EMR_POLYLINE, p, n);
}
void EmfDC::OnPolygon(const POINT* p, int32_t n) {
    Points(EMR_POLYGON16, EMR_POLYGON, p, n);
}

void EmfDC::OnEllipse(const RECT& b) {
    Simple(EMR_ELLIPSE, {b.left, b.top, b.right, b.bottom});
}

void EmfDC::OnArc(const RECT& b, POINT s, POINT e) {
    Simple(EMR_ARC, {b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y});
}

void EmfDC::OnRectangle(const RECT& b) {
    Simple(EMR_RECTANGLE, {b.left, b.top, b.right, b.bottom});
}

void EmfDC::OnFillRect(const RECT& r, const GdiObject&, HGDIOBJ brush) {
    // A rectangle without outline: with the null pen a rectangle leaves out its
    // right and bottom edge, hence one more pixel each way.
    const uint32_t oldBrush = IndexOf(CurrentState().brush), oldPen = IndexOf(CurrentState().pen);
    Simple(EMR_SELECTOBJECT, {int32_t(IndexOf(brush))});
    Simple(EMR_SELECTOBJECT, {int32_t(kStockObject | NULL_PEN)});
    OnRectangle(RECT{r.left, r.top, r.right + 1, r.bottom + 1});
    // The selections above went straight into the records and left CurrentState alone, so the old
    // objects are selected again to bring the reader back in step with it.
    Simple(EMR_SELECTOBJECT, {int32_t(oldPen)});
    Simple(EMR_SELECTOBJECT, {int32_t(oldBrush)});
}

void EmfDC::OnText(POINT at, std::string_view programText, const QString& text,
                   const std::vector<int32_t>& advances) {
    if (finished_) return;
    const LOGFONTA& f = FontObject().font;
    int64_t total = 0;
    for (int32_t a : advances)
        total += a;
    // The escapement is in tenths of a degree, counterclockwise, while y grows downward, hence the
    // minus for ey. Advances totalling 100 at escapement 900 end at the same x and 100 units
    // higher.
    const double angle = f.lfEscapement * kTenthDegToRad;
    const int32_t ex = at.x + int32_t(std::lround(double(total) * std::cos(angle)));
    const int32_t ey = at.y - int32_t(std::lround(double(total) * std::sin(angle)));
    // The height may be negative in a LOGFONT, so its absolute value widens the box on every side,
    // a generous bound at any angle.
    const int32_t h = std::abs(f.lfHeight);
    const RECT box{std::min(at.x, ex) - h, std::min(at.y, ey) - h, std::max(at.x, ex) + h,
                   std::max(at.y, ey) + h};
    const uint32_t n = uint32_t(text.size());
    // The fixed part of the record takes 76 bytes, and the advances follow the string at the next
    // multiple of 4. Three characters take 6 bytes, rounded up to 8, so offDx is 84. The padding
    // loop below must arrive at the same offset.
    const uint32_t offString = 76;
    const uint32_t offDx = offString + ((n * 2 + 3) / 4) * 4;
    const size_t start = Begin(EMR_EXTTEXTOUTW);
    Rect(box);
    U32(kGmCompatible);
    // Hundredths of a millimetre per pixel, which readers use in the compatible mode: 25.4 at 100
    // dpi.
    const float scale = float(2540.0 / dpi_);
    U32(FloatBits(scale));
    U32(FloatBits(scale));
    I32(at.x);
    I32(at.y);
    U32(n);
    U32(offString);
    U32(0); // options
    Rect(RECT{0, 0, -1, -1});
    U32(offDx);
    // The Symbol font's letters are its private-use code points, as Windows
    // records them; other sets are plain Unicode.
    for (uint32_t i = 0; i < n; ++i) {
        // Reads programText by the index of the Unicode text, so for a symbol font each character
        // must come from one byte. The byte 0x61 becomes 0xF061; the unsigned cast keeps 0xB0 at
        // 0xF0B0 instead of extending its sign.
        const uint16_t c = f.lfCharSet == SYMBOL_CHARSET
                               ? uint16_t(0xF000 | static_cast<unsigned char>(programText[i]))
                               : text.at(qsizetype(i)).unicode();
        U16(c);
    }
    while ((bytes_.size() - start) % 4)
        bytes_.push_back(0);
    // A reader expects one advance for each of the n characters, so the vector must have as many
    // entries as the text.
    for (int32_t a : advances)
        I32(a);
    End(start);
    if (CurrentState().textAlign & TA_UPDATECP) Simple(EMR_MOVETOEX, {ex, ey});
}

void EmfDC::OnClip(const RECT* r) {
    if (r) {
        Simple(EMR_INTERSECTCLIPRECT, {r->left, r->top, r->right, r->bottom});
        return;
    }
    // Copy mode with no region data removes the clip. Intersecting can only narrow it, so a wider
    // clip needs this record first.
    Simple(EMR_EXTSELECTCLIPRGN, {0, int32_t(kRgnCopy)});
}

bool EmfDC::GetCurrentPositionEx(POINT& p) const {
    p = POINT{};
    return false;
}

int32_t EmfDC::GetDeviceCaps(int32_t index) const {
    switch (index) {
    case TECHNOLOGY:
        return DT_METAFILE;
    case HORZRES:
    case PHYSICALWIDTH:
        return widthPx_;
    case VERTRES:
    case PHYSICALHEIGHT:
        return heightPx_;
    case HORZSIZE:
        return int32_t(std::lround(widthMm_));
    case VERTSIZE:
        return int32_t(std::lround(heightMm_));
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dpi_;
    default:
        return 0;
    }
}

QPaintDevice* EmfDC::MeasureDevice() const {
    return &reference_;
}

const std::vector<uint8_t>& EmfDC::Finish() {
    if (finished_) return bytes_;
    // Must precede the flag, because Simple drops records once finished_ is set. The record has no
    // palette entries, and its last value repeats its own size: 8 + 12 = 20 bytes.
    Simple(EMR_EOF, {0, 16, 20});
    finished_ = true;
    // The offsets count from the start of the file, where Start placed the header as the first
    // record.
    auto put = [this](size_t offset, uint32_t v) { std::memcpy(&bytes_[offset], &v, 4); };
    // Bounds and frame are the whole page, in device pixels (inclusive) and in
    // 0.01 mm: readers that place the picture by either show the same page as the
    // screen, its margins included.
    put(8, 0);
    put(12, 0);
    put(16, uint32_t(widthPx_ - 1));
    put(20, uint32_t(heightPx_ - 1));
    put(24, 0);
    put(28, 0);
    put(32, uint32_t(std::lround(widthMm_ * 100)));
    put(36, uint32_t(std::lround(heightMm_ * 100)));
    // Taken after the end record, so both the byte and the record totals include it.
    put(48, uint32_t(bytes_.size()));
    put(52, records_);
    // Counts the reserved slot 0 too: three objects alive at once give 4.
    const uint16_t handles = uint16_t(std::min<size_t>(used_.size(), 0xFFFF));
    std::memcpy(&bytes_[56], &handles, 2);
    return bytes_;
}

bool EmfDC::Save(const QString& fileName) {
    const std::vector<uint8_t>& data = Finish();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A short write counts as a failure, and cancelling leaves an existing file as it was.
    if (file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) !=
        qint64(data.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace win
