// One drawing on every back-end of the device context: the bitmap's pixels, the
// PDF rendered back by pdftoppm, the metafile parsed record by record and opened
// by LibreOffice, and a widget painting itself.
#include "platform/qt/dc.h"

#include "platform/qt/emf_dc.h"
#include "platform/qt/fonts.h"
#include "platform/qt/printer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace win;

// The scene, in pixels of a 297 x 210 mm page at 100 dpi (1169 x 827).
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
// With 160 the green stays further than the tolerance of Near from black, and from white by its
// red and blue.
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kCyan = RGB(0, 255, 255);
// That page in its logical units.
constexpr int32_t kA4Width = 1169, kA4Height = 827;

// The bitmap, widget, PDF and metafile tests draw this same scene, so one table of expected boxes
// can serve them. Moving a shape or adding an object also changes the boxes in SceneBoxes and the
// record counts expected of the metafile.
void DrawScene(DC& dc) {
    // A filled rectangle.
    const HGDIOBJ blue = dc.CreateSolidBrush(kBlue);
    // The right and bottom edges are exclusive: the pixels filled are 100 to 299 across and 100 to
    // 199 down, a box of 200 x 100.
    dc.FillRect(RECT{100, 100, 300, 200}, blue);
    // Lines with a thick red pen, a green polyline.
    const HGDIOBJ red = dc.CreatePen(PS_SOLID, 3, kRed);
    const HGDIOBJ oldPen = dc.SelectObject(red);
    // LineTo moves the current position along, so the second line starts at the corner (500, 400).
    // The pen is 3 wide and covers one pixel on either side of the path.
    dc.MoveToEx(50, 400);
    dc.LineTo(500, 400);
    dc.LineTo(500, 700);
    const HGDIOBJ green = dc.CreatePen(PS_SOLID, 2, kGreen);
    dc.SelectObject(green);
    const POINT zigzag[] = {{600, 600}, {650, 700}, {700, 600}, {750, 700}};
    dc.Polyline(zigzag, 4);
    // A filled triangle (black outline) and a filled ellipse.
    dc.SelectObject(DC::GetStockObject(BLACK_PEN));
    const HGDIOBJ yellow = dc.CreateSolidBrush(kYellow);
    const HGDIOBJ oldBrush = dc.SelectObject(yellow);
    const POINT triangle[] = {{600, 100}, {800, 100}, {700, 300}};
    dc.Polygon(triangle, 3);
    const HGDIOBJ magenta = dc.CreateSolidBrush(kMagenta);
    dc.SelectObject(magenta);
    dc.Ellipse(850, 100, 1050, 300);
    // Text turned by 90 degrees, reading upwards from (200, 760).
    LOGFONTA lf;
    // A negative height asks for an em of 40 pixels rather than a character cell of that height.
    lf.lfHeight = -40;
    // Angles are in tenths of a degree, so 900 is a quarter turn anticlockwise.
    lf.lfEscapement = lf.lfOrientation = 900;
    std::strcpy(lf.lfFaceName, "Arial");
    const HGDIOBJ font = dc.CreateFontIndirect(lf);
    const HGDIOBJ oldFont = dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_BASELINE);
    dc.SetTextColor(0);
    dc.ExtTextOut(200, 760, "Velquo", nullptr);
    // A clipped fill: only its middle square survives.
    dc.SaveDC();
    dc.IntersectClipRect(600, 400, 700, 500);
    const HGDIOBJ cyan = dc.CreateSolidBrush(kCyan);
    // The fill would cover 550 to 749 across and 350 to 549 down; the clip leaves 600 to 699 and
    // 400 to 499.
    dc.FillRect(RECT{550, 350, 750, 550}, cyan);
    // -1 stands for the state saved last.
    dc.RestoreDC(-1);
    // Everything back, then gone.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldFont);
    // Deleting works only for objects that are no longer selected, which is why the old pen, brush
    // and font go back in first.
    for (HGDIOBJ h : {blue, red, green, yellow, magenta, font, cyan})
        EXPECT_TRUE(dc.DeleteObject(h));
}

// Colour tests that tolerate the soft edges of other renderers.
bool Near(QRgb p, COLORREF c, int tolerance = 60) {
    // The channels are compared one by one through accessors, because COLORREF keeps red in its
    // lowest byte and QRgb keeps blue there.
    return std::abs(qRed(p) - int(GetRValue(c))) <= tolerance &&
           std::abs(qGreen(p) - int(GetGValue(c))) <= tolerance &&
           std::abs(qBlue(p) - int(GetBValue(c))) <= tolerance;
}

// Saturated colours count as dark too: pure red has a grey value of 87 and pure blue 39. Callers
// therefore search windows that hold no coloured shape.
bool Dark(QRgb p) {
    return qGray(p) < 128;
}

// Bounding box of the pixels that pass the test inside a window of the image.
QRect Box(const QImage& img, const std::function<bool(QRgb)>& test, QRect window = QRect()) {
    // A default rectangle means the whole image. The clipping after it keeps pixel() from being
    // asked for points outside the image.
    if (window.isNull()) window = img.rect();
    window = window.intersected(img.rect());
    // Starts as a null rectangle, and united() with a null one yields the other, so the first
    // matching pixel becomes the box. No match leaves it null, which callers test for.
    QRect box;
    for (int y = window.top(); y <= window.bottom(); ++y)
        for (int x = window.left(); x <= window.right(); ++x)
            if (test(img.pixel(x, y))) box = box.united(QRect(x, y, 1, 1));
    return box;
}

QImage Blank() {
    // A new QImage has undefined contents, so it must be filled before anything is drawn or
    // searched.
    QImage img(1169, 827, QImage::Format_RGB32);
    img.fill(Qt::white);
    // 3937 dots per metre are 100 dpi (3937 * 0.0254 = 99.9998), the resolution the bitmap test
    // expects from the device context.
    img.setDotsPerMeterX(3937);
    img.setDotsPerMeterY(3937);
    return img;
}

// Where the scene's shapes lie, and where nothing may be.
struct Expectation {
    const char* what;
    std::function<bool(QRgb)> test;
    // The search stays in this part of the page. It is larger than the shape, so a displaced shape
    // shows up as a wrong box.
    QRect window;
    QRect box; // expected bounding box (inclusive pixels)
};

// The boxes follow from the drawing calls. The black outline covers the rim of the triangle and
// the ellipse, so their colour begins one pixel further in, at 601 and 851. The red line runs from
// 50 to 500 with a 3-pixel pen, which gives 49 to 501, a width of 453, and downwards 399 to 700, a
// height of 302.
std::vector<Expectation> SceneBoxes() {
    return {
        {"rectangle", [](QRgb p) { return Near(p, kBlue); }, QRect(0, 0, 400, 300),
         QRect(100, 100, 200, 100)},
        {"ellipse", [](QRgb p) { return Near(p, kMagenta); }, QRect(800, 50, 300, 300),
         QRect(851, 101, 198, 198)},
        {"triangle", [](QRgb p) { return Near(p, kYellow); }, QRect(550, 50, 300, 300),
         QRect(601, 101, 199, 197)},
        {"clipped fill", [](QRgb p) { return Near(p, kCyan); }, QRect(500, 300, 300, 300),
         QRect(600, 400, 100, 100)},
        {"red line", [](QRgb p) { return Near(p, kRed); }, QRect(0, 350, 560, 400),
         QRect(49, 399, 453, 302)},
    };
}

// The tolerance applies to the edges of the coloured shapes; the text has fixed limits of its own,
// wide enough for the renderers used here.
void CheckScene(const QImage& img, int tolerance) {
    for (const Expectation& e : SceneBoxes()) {
        const QRect got = Box(img, e.test, e.window);
        // A failed ASSERT leaves this function but not the calling test, so the remaining shapes
        // and the text go unchecked after the first missing shape.
        ASSERT_FALSE(got.isNull()) << e.what;
        EXPECT_NEAR(got.left(), e.box.left(), tolerance) << e.what;
        EXPECT_NEAR(got.top(), e.box.top(), tolerance) << e.what;
        EXPECT_NEAR(got.right(), e.box.right(), tolerance) << e.what;
        EXPECT_NEAR(got.bottom(), e.box.bottom(), tolerance) << e.what;
    }
    // The turned text stands left of x = 200 and above its start.
    const QRect text = Box(img, Dark, QRect(140, 450, 80, 330));
    ASSERT_FALSE(text.isNull());
    // Capitals reach about 29 px left of the baseline, the descender of "q" a few
    // pixels right of it.
    EXPECT_LE(text.right(), 212);
    EXPECT_GE(text.left(), 160);
    EXPECT_LE(text.left(), 180);
    // The baseline starts at y = 760 and the text runs upwards, so its lowest ink has to lie close
    // to that point.
    EXPECT_GE(text.bottom(), 740);
    EXPECT_LE(text.bottom(), 762);
    EXPECT_GT(text.height(), 80); // "Velquo" at 40 px is far longer than high
}

TEST(DeviceContext, BitmapShowsTheScene) {
    QImage img = Blank();
    {
        // The context ends with this block, before the image is searched.
        BitmapDC dc(img);
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 100);
        DrawScene(dc);
    }
    CheckScene(img, 1);
    // Outside the clip rectangle the clipped fill left nothing.
    EXPECT_EQ(img.pixel(575, 450), qRgb(255, 255, 255));
    // Both points lie inside the unclipped fill, but x = 575 is left of the clip edge at 600 and y
    // = 375 is above the one at 400.
    EXPECT_EQ(img.pixel(650, 375), qRgb(255, 255, 255));
    // The triangle has its black outline.
    EXPECT_TRUE(Dark(img.pixel(700, 100)));
    // The green polyline.
    EXPECT_FALSE(Box(
                     img, [](QRgb p) { return Near(p, kGreen); }, QRect(580, 580, 200, 140))
                     .isNull());
}

TEST(DeviceContext, ObjectsAndStates) {
    QImage img = Blank();
    BitmapDC dc(img);
    const HGDIOBJ pen = dc.CreatePen(PS_SOLID, 1, kRed);
    const HGDIOBJ old = dc.SelectObject(pen);
    // SelectObject hands back the object it replaces; in a fresh context that is the stock black
    // pen.
    EXPECT_EQ(old, DC::GetStockObject(BLACK_PEN));
    EXPECT_FALSE(dc.DeleteObject(pen)); // still selected
    // A number that belongs to no object is refused with 0.
    EXPECT_EQ(dc.SelectObject(12345), 0u);
    const int level = dc.SaveDC();
    dc.SelectObject(DC::GetStockObject(NULL_PEN));
    dc.SetTextAlign(TA_BASELINE | TA_UPDATECP);
    EXPECT_TRUE(dc.RestoreDC(level));
    // The alignment set after SaveDC is undone, back to the default TA_TOP.
    EXPECT_EQ(dc.GetTextAlign(), TA_TOP);
    // Restoring used up the one saved state, so a further attempt has to fail.
    EXPECT_FALSE(dc.RestoreDC(-1)); // nothing saved any more
    // Takes the pen out of the context, after which it can be deleted once; the second attempt
    // finds no such object.
    dc.SelectObject(old);
    EXPECT_TRUE(dc.DeleteObject(pen));
    EXPECT_FALSE(dc.DeleteObject(pen));
}

TEST(DeviceContext, TextMovesTheCurrentPosition) {
    QImage img = Blank();
    BitmapDC dc(img);
    LOGFONTA lf;
    lf.lfHeight = -20;
    std::strcpy(lf.lfFaceName, "Arial");
    dc.SelectObject(dc.CreateFontIndirect(lf));
    // With TA_UPDATECP the text starts at the current position and moves it on. The coordinates 0,
    // 0 given to ExtTextOut are therefore ignored.
    dc.SetTextAlign(TA_BASELINE | TA_UPDATECP);
    dc.MoveToEx(10, 50);
    SIZE size;
    ASSERT_TRUE(dc.GetTextExtentPoint32("Achse", size));
    dc.ExtTextOut(0, 0, "Achse", nullptr);
    POINT p;
    ASSERT_TRUE(dc.GetCurrentPositionEx(p));
    // The position advances by exactly the measured width, so texts written one after another join
    // without a gap. The baseline stays at 50.
    EXPECT_EQ(p.x, 10 + size.cx);
    EXPECT_EQ(p.y, 50);
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(tm));
    // Liberation Sans at a 20-pixel em: ascent 0.905 em, descent 0.212 em.
    EXPECT_EQ(tm.tmAscent, 19);
    // Both values are rounded up: 18.1 becomes 19 and 4.24 becomes 5. Together they make 24, and
    // the 20 of the em leave an internal leading of 4.
    EXPECT_EQ(tm.tmDescent, 5);
    EXPECT_EQ(tm.tmInternalLeading, 4);
}

TEST(DeviceContext, WidgetPaintsTheScene) {
    class Canvas : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            WidgetDC dc(this);
            // The widget needs the same white ground that Blank gives the bitmap, before the scene
            // goes on top.
            dc.FillRect(RECT{0, 0, width(), height()}, DC::GetStockObject(WHITE_BRUSH));
            DrawScene(dc);
        }
    } canvas;
    canvas.resize(1169, 827);
    // grab() makes the widget paint itself into a pixmap, so it need not be shown on a screen.
    const QImage img = canvas.grab().toImage();
    CheckScene(img, 1);
}

// The fonts the program's Windows names stand for keep their widths: digits are
// 1139, 1024 and 1229 font units of 2048 in Arial, Times New Roman and Courier New.
TEST(Fonts, MetricTwinsOfTheWindowsFonts) {
    int count = 0;
    FontMapTable(&count);
    EXPECT_GE(count, 4);
    const struct {
        const char* face;
        const char* family;
        // Advance width of one digit, in font units.
        double digit;
    } cases[] = {
        {"Arial", "Liberation Sans", 1139},
        {"times new roman", "Liberation Serif", 1024},
        {"Courier New", "Liberation Mono", 1229},
    };
    // The metrics are taken for this image as paint device, not for the screen.
    QImage device(10, 10, QImage::Format_RGB32);
    for (const auto& c : cases) {
        EXPECT_EQ(FreeFontFamily(c.face), QString::fromLatin1(c.family));
        LOGFONTA lf;
        // An em of 2048 pixels makes one font unit one pixel. Ten Arial digits must then measure
        // 11390, and a substitute of another width would miss that by far more than the 2 allowed.
        lf.lfHeight = -2048;
        std::strcpy(lf.lfFaceName, c.face);
        const QFont f = FontFromLogFont(lf);
        // QFontInfo names the font really used, so this fails when the Liberation fonts are not
        // installed.
        EXPECT_EQ(QFontInfo(f).family(), QString::fromLatin1(c.family));
        const QFontMetricsF m(f, &device);
        EXPECT_NEAR(m.horizontalAdvance(QStringLiteral("0123456789")), 10 * c.digit, 2) << c.face;
    }
    // A name without an entry in the table is passed on unchanged.
    EXPECT_EQ(FreeFontFamily("Unbekannt"), QStringLiteral("Unbekannt"));
}

TEST(Fonts, CharacterSetsGiveGreekLetters) {
    // In the symbol character set Latin letters stand for Greek ones: a, b, g give alpha, beta,
    // gamma. The next two lines decode bytes by code page: E1 and C4 as alpha and capital delta,
    // E4 and 80 as ä and €.
    EXPECT_EQ(TextForCharset("abg", SYMBOL_CHARSET), QString::fromUtf8("\xCE\xB1\xCE\xB2\xCE\xB3"));
    EXPECT_EQ(TextForCharset("\xE1\xC4", GREEK_CHARSET), QString::fromUtf8("\xCE\xB1\xCE\x94"));
    EXPECT_EQ(TextForCharset("\xE4\x80", ANSI_CHARSET), QString::fromUtf8("\xC3\xA4\xE2\x82\xAC"));
}

// The PDF of the same scene, rendered with pdftoppm at 100 dpi.
TEST(DeviceContext, PdfShowsTheSceneAtTheSamePlaces) {
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("scene.pdf");
    {
        Printer printer;
        printer.SetPdfOutputForTesting(pdf, 297, 210, 100);
        {
            // The context must be finished before Commit, hence the inner block.
            PrinterDC dc(printer);
            EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
            // 297 mm at 100 dpi are 297 / 25.4 * 100 = 1169.3 dots; the margin of 1 allows for
            // rounding.
            EXPECT_NEAR(dc.GetDeviceCaps(PHYSICALWIDTH), 1169, 1);
            // Without an offset the drawing's origin is the corner of the page, so the scene's
            // coordinates hold on the rendered page as well.
            EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), 0);
            DrawScene(dc);
        }
        EXPECT_FALSE(QFile::exists(pdf)); // not in place before it is complete
        ASSERT_TRUE(printer.Commit());
    }
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess p;
    // Rendering at the resolution the scene was drawn for maps one logical unit to one pixel. With
    // -singlefile the output is named scene.png, without a page number.
    p.start(pdftoppm, {"-r", "100", "-png", "-singlefile", pdf, dir.filePath("scene")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage img(dir.filePath("scene.png"));
    ASSERT_FALSE(img.isNull());
    EXPECT_NEAR(img.width(), 1169, 1);
    EXPECT_NEAR(img.height(), 827, 1);
    // One pixel more tolerance than for the bitmap, because the page passes through another
    // renderer. The conversion gives the image the format of the bitmap test.
    CheckScene(img.convertToFormat(QImage::Format_RGB32), 2);
}

// A reader of the written metafile.
struct EmfRecord {
    uint32_t type = 0;
    uint32_t size = 0;
    // Position of the record in the whole file; the field offsets used in the tests are added to
    // it.
    size_t offset = 0;
};

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The file is
// little-endian and nothing is swapped, so this reads correctly on a little-endian machine.
uint32_t U32At(const std::vector<uint8_t>& b, size_t off) {
    uint32_t v = 0;
    std::memcpy(&v, &b[off], 4);
    return v;
}

int32_t I32At(const std::vector<uint8_t>& b, size_t off) {
    return int32_t(U32At(b, off));
}

uint16_t U16At(const std::vector<uint8_t>& b, size_t off) {
    uint16_t v = 0;
    std::memcpy(&v, &b[off], 2);
    return v;
}

// Walks from record to record by the size stored in each, and reports a failure if the chain
// breaks or does not end exactly at the last byte.
std::vector<EmfRecord> ParseRecords(const std::vector<uint8_t>& b) {
    std::vector<EmfRecord> out;
    size_t off = 0;
    // Type and size take 8 bytes, so fewer than that cannot begin a record.
    while (off + 8 <= b.size()) {
        EmfRecord r{U32At(b, off), U32At(b, off + 4), off};
        // A size below 8 could not even hold its own type and size, and a size of 0 would keep the
        // loop on the same spot for ever. Records are also padded to multiples of four bytes.
        if (r.size < 8 || r.size % 4 != 0 || off + r.size > b.size()) {
            ADD_FAILURE() << "bad record size " << r.size << " at " << off;
            break;
        }
        out.push_back(r);
        off += r.size;
    }
    EXPECT_EQ(off, b.size());
    return out;
}

TEST(EnhancedMetafile, RecordsOfTheScene) {
    EmfDC dc(297, 210, kA4Width, kA4Height);
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_METAFILE);
    POINT p;
    // A metafile context has no current position to report, unlike the bitmap above.
    EXPECT_FALSE(dc.GetCurrentPositionEx(p));
    DrawScene(dc);
    const std::vector<uint8_t> b = dc.Finish();
    const std::vector<EmfRecord> records = ParseRecords(b);
    ASSERT_GE(records.size(), 2u);

    // Header.
    ASSERT_EQ(records[0].type, EMR_HEADER);
    EXPECT_EQ(U32At(b, 40), kEmfSignature);
    EXPECT_EQ(U32At(b, 44), 0x10000u);
    EXPECT_EQ(I32At(b, 24), 0);
    EXPECT_EQ(I32At(b, 28), 0);
    // The frame is in hundredths of a millimetre: 297 mm become 29700.
    EXPECT_EQ(I32At(b, 32), 29700);
    EXPECT_EQ(I32At(b, 36), 21000);
    // The header states the length of the file in bytes and the number of its records. Both are
    // known only at the end, so they must agree with what was really written.
    EXPECT_EQ(U32At(b, 48), b.size());
    EXPECT_EQ(U32At(b, 52), records.size());
    // The reference device follows, first in pixels and then in millimetres; readers derive the
    // scale from the two pairs.
    EXPECT_EQ(I32At(b, 72), 1169);
    EXPECT_EQ(I32At(b, 76), 827);
    EXPECT_EQ(I32At(b, 80), 297);
    EXPECT_EQ(I32At(b, 84), 210);
    const uint32_t nDesc = U32At(b, 60), offDesc = U32At(b, 64);
    // Six characters and two closing zeros. At two bytes a character the zeros stand at offsets 12
    // and 14.
    ASSERT_EQ(nDesc, 8u);
    std::u16string desc;
    for (uint32_t i = 0; i < 6; ++i)
        desc.push_back(char16_t(U16At(b, offDesc + 2 * i)));
    EXPECT_EQ(desc, u"Velquo");
    EXPECT_EQ(U16At(b, offDesc + 12), 0);
    EXPECT_EQ(U16At(b, offDesc + 14), 0);
    // Bounds: the whole page in device pixels, inclusive, the same rectangle as
    // the frame, so every reader places the drawing alike.
    EXPECT_EQ(I32At(b, 8), 0);
    EXPECT_EQ(I32At(b, 12), 0);
    // The bounds include their last pixel, so a width of 1169 ends at 1168.
    EXPECT_EQ(I32At(b, 16), 1168);
    EXPECT_EQ(I32At(b, 20), 826);

    // End.
    const EmfRecord& last = records.back();
    EXPECT_EQ(last.type, EMR_EOF);
    EXPECT_EQ(last.size, 20u);
    // The end record repeats its own size in its last four bytes, which lets a reader find its
    // start from the end of the file.
    EXPECT_EQ(U32At(b, last.offset + 16), 20u);

    std::map<uint32_t, int> count;
    uint32_t maxIndex = 0;
    for (const EmfRecord& r : records) {
        ++count[r.type];
        switch (r.type) {
        case EMR_POLYLINE16:
        case EMR_POLYGON16: {
            // Type and size take 8 bytes and the bounds 16, so the point count stands at 24 and
            // the points begin at 28. A point of two 16-bit values takes 4 bytes; the four zigzag
            // points make 28 + 16 = 44.
            const uint32_t n = U32At(b, r.offset + 24);
            EXPECT_EQ(r.size, 28 + 4 * n);
            break;
        }
        case EMR_CREATEPEN:
            // Records that create an object carry its index in the handle table right after type
            // and size. The highest one is kept for the check of the table's size.
            maxIndex = std::max(maxIndex, U32At(b, r.offset + 8));
            EXPECT_EQ(r.size, 28u);
            break;
        case EMR_CREATEBRUSHINDIRECT:
            maxIndex = std::max(maxIndex, U32At(b, r.offset + 8));
            EXPECT_EQ(r.size, 24u);
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            maxIndex = std::max(maxIndex, U32At(b, r.offset + 8));
            EXPECT_EQ(r.size, 104u);
            // The font description starts at 12, so height is at 12, escapement at 20 and the face
            // name at 40.
            EXPECT_EQ(I32At(b, r.offset + 12), -40);
            EXPECT_EQ(I32At(b, r.offset + 20), 900);
            EXPECT_EQ(U16At(b, r.offset + 40), u'A');
            break;
        case EMR_EXTTEXTOUTW: {
            // The offsets to the string and to the advances count from the start of the record,
            // not of the file.
            const uint32_t n = U32At(b, r.offset + 44), offString = U32At(b, r.offset + 48);
            const uint32_t offDx = U32At(b, r.offset + 72);
            ASSERT_EQ(n, 6u);
            std::u16string text;
            for (uint32_t i = 0; i < n; ++i)
                text.push_back(char16_t(U16At(b, r.offset + offString + 2 * i)));
            EXPECT_EQ(text, u"Velquo");
            EXPECT_EQ(I32At(b, r.offset + 36), 200);
            EXPECT_EQ(I32At(b, r.offset + 40), 760);
            // The advances, four bytes for a character, close the record.
            EXPECT_EQ(r.size, offDx + 4 * n);
            EXPECT_GT(I32At(b, r.offset + offDx), 10); // the advance of "V"
            break;
        }
        case EMR_INTERSECTCLIPRECT:
            // Left stands at 8 and bottom at 20; these are the 600 and 500 of the clip rectangle.
            EXPECT_EQ(I32At(b, r.offset + 8), 600);
            EXPECT_EQ(I32At(b, r.offset + 20), 500);
            break;
        default:
            break;
        }
    }
    for (uint32_t type :
         {EMR_MOVETOEX, EMR_LINETO, EMR_POLYLINE16, EMR_POLYGON16, EMR_ELLIPSE, EMR_EXTTEXTOUTW,
          EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_EXTCREATEFONTINDIRECTW, EMR_SELECTOBJECT,
          EMR_DELETEOBJECT, EMR_SAVEDC, EMR_RESTOREDC, EMR_INTERSECTCLIPRECT, EMR_EOF})
        EXPECT_GE(count[type], 1) << "record type " << type;
    // The scene creates a red and a green pen; the black one is a stock object and needs no
    // record. With four brushes and one font that makes seven objects, matching the seven
    // deletions.
    EXPECT_EQ(count[EMR_CREATEPEN], 2);
    EXPECT_EQ(count[EMR_CREATEBRUSHINDIRECT], 4);
    EXPECT_EQ(count[EMR_DELETEOBJECT], 7);
    EXPECT_EQ(count[EMR_LINETO], 2);
    EXPECT_EQ(count[EMR_HEADER], 1);
    EXPECT_EQ(count[EMR_EOF], 1);
    // Handle table: every index used, plus the reserved 0.
    EXPECT_EQ(U16At(b, 56), maxIndex + 1);
}

TEST(EnhancedMetafile, LargeCoordinatesUseThirtyTwoBitPoints) {
    EmfDC dc(297, 210, kA4Width, kA4Height);
    // 40000 does not fit into a signed 16-bit value, whose limit is 32767, so the compact record
    // of the scene's polyline cannot be used.
    const POINT far[] = {{0, 0}, {40000, 10}};
    dc.Polyline(far, 2);
    const std::vector<uint8_t> b = dc.Finish();
    const std::vector<EmfRecord> records = ParseRecords(b);
    // The header, the polyline and the end record.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].type, EMR_POLYLINE);
    // Two points of 8 bytes follow the 28 bytes before them. The second point's x is therefore at
    // 28 + 8 = 36.
    EXPECT_EQ(records[1].size, 28u + 16);
    EXPECT_EQ(I32At(b, records[1].offset + 36), 40000);
}

TEST(EnhancedMetafile, SaveReplacesAFileOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString name = dir.filePath("plot.emf");
    {
        // An existing file of three bytes stands in the way, so Save must replace it rather than
        // find the name free. The block closes it first.
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    EmfDC dc(297, 210, kA4Width, kA4Height);
    DrawScene(dc);
    ASSERT_TRUE(dc.Save(name));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Finish can be called again after Save and gives the same length, which the three old bytes
    // could not match.
    EXPECT_EQ(size_t(f.size()), dc.Finish().size());
    // A folder that cannot be written leaves nothing behind and reports it.
    EXPECT_FALSE(dc.Save(dir.filePath("missing/plot.emf")));
}

// LibreOffice opens the metafile: converted headless to PNG it shows the scene.
TEST(EnhancedMetafile, LibreOfficeRendersIt) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (libreoffice-draw-nogui) is not installed; metafile not opened";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EmfDC dc(297, 210, kA4Width, kA4Height);
    DrawScene(dc);
    ASSERT_TRUE(dc.Save(dir.filePath("scene.emf")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path()); // a profile of its own
    p.setProcessEnvironment(env);
    p.start(soffice,
            {"--headless", "--norestore", "-env:UserInstallation=file://" + dir.filePath("profile"),
             "--convert-to", "png", "--outdir", dir.path(), dir.filePath("scene.emf")});
    // Starting the office program with a new profile takes long, hence three minutes instead of
    // the one allowed to pdftoppm.
    ASSERT_TRUE(p.waitForFinished(180000));
    const QImage raw(dir.filePath("scene.png"));
    ASSERT_FALSE(raw.isNull()) << p.readAllStandardError().toStdString();
    const QImage img = raw.convertToFormat(QImage::Format_RGB32);
    // LibreOffice puts the picture on a page of its own; the drawn parts are found
    // there and related to the same scene drawn into a bitmap.
    QImage reference = Blank();
    {
        BitmapDC ref(reference);
        DrawScene(ref);
    }
    // The limit lies close to white so that yellow, with a grey value of about 215, still counts
    // as ink. Both boxes then span the whole scene.
    auto inked = [](QRgb p) { return qGray(p) < 240; };
    const QRect want = Box(reference, inked), got = Box(img, inked);
    ASSERT_FALSE(got.isNull()) << "the converted picture is blank";
    // Comparing the two ink boxes gives the scale in either direction. Their ratio may be off by 3
    // percent, so a distorted picture fails even if every shape is there.
    const double sx = double(got.width()) / want.width(), sy = double(got.height()) / want.height();
    EXPECT_NEAR(sx / sy, 1, 0.03);
    // Converts a point of the scene into a pixel of the converted picture: its distance from the
    // corner of the reference ink, scaled, is added to the corner of the ink found. The upper left
    // corner (50, 100) of that ink thus maps to about the corner of the other.
    auto at = [&](int x, int y) {
        return img.pixel(got.left() + int((x - want.left()) * sx),
                         got.top() + int((y - want.top()) * sy));
    };
    EXPECT_TRUE(Near(at(200, 150), kBlue));
    EXPECT_TRUE(Near(at(950, 200), kMagenta));
    EXPECT_TRUE(Near(at(700, 150), kYellow));
    EXPECT_TRUE(Near(at(650, 450), kCyan));
    EXPECT_FALSE(Near(at(575, 450), kCyan)); // clipped away
    // A thin line may be shifted or blurred by the scaling, so red is searched in 9 x 9 pixels
    // around the point (300, 400) and with a wider colour tolerance.
    const QRect lineWindow(got.left() + int((300 - want.left()) * sx) - 4,
                           got.top() + int((400 - want.top()) * sy) - 4, 9, 9);
    EXPECT_FALSE(Box(
                     img, [](QRgb p) { return Near(p, kRed, 100); }, lineWindow)
                     .isNull())
        << "no line";
    // Covers 140 to 215 across and 600 to 765 down in the scene, where the turned text begins and
    // no coloured shape could count as dark.
    const QRect text(got.left() + int((140 - want.left()) * sx),
                     got.top() + int((600 - want.top()) * sy), int(75 * sx), int(165 * sy));
    EXPECT_FALSE(Box(img, Dark, text).isNull()) << "no text";
}

} // namespace
