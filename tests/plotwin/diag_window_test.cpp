// The diagram window as output device: symbols, texts and diagrams drawn into
// bitmaps and metafiles, fonts, settings and change notices.
#include "plotwin/diag_window.h"

#include "notice_frame.h"

#include "platform/qt/dc.h"
#include "platform/qt/emf_dc.h"
#include "plot/draw/symbol_shapes.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using win::RECT;

// Drawings the tests make are kept beside the test binary for a look by eye.
QString OutputPath(const char* name) {
    return QDir::current().filePath(QString::fromLatin1(name));
}

QImage Page(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

int InkDiagWindow(const QImage& img, QRect r) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

// The 14 rows of the symbol table, outlined in the upper line and filled in the
// lower one, on a 1400 x 300 pixel page.
TEST(DiagWindowSymbols, AllRowsRenderToAPicture) {
    DiagWindow w(nullptr, "Symbole");
    QImage img = Page(1400, 300);
    {
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        ASSERT_TRUE(w.SetOutputRect(RECT{0, 0, 1400, 300}));
        w.SetPenColor(0x000000);
        w.SetFillColor(0xFF0000); // blue
        for (int32_t row = 0; row < kSymbolShapeCount; ++row) {
            const double cx = (row + 0.5) / 14, r = 30.0 / 1400;
            w.DrawSymbol(kSymbolShapes[row], r, 30.0 / 300, cx, 0.75, false);
            w.DrawSymbol(kSymbolShapes[row], r, 30.0 / 300, cx, 0.25, true);
        }
        w.DetachOutput();
    }
    ASSERT_TRUE(img.save(OutputPath("diag_window_symbols.png")));
    for (int32_t row = 0; row < kSymbolShapeCount; ++row) {
        const int cx = 100 * row + 50;
        EXPECT_GT(InkDiagWindow(img, QRect(cx - 35, 40, 70, 70)), 20) << "outlined row " << row + 1;
        EXPECT_GT(InkDiagWindow(img, QRect(cx - 35, 190, 70, 70)), 20) << "filled row " << row + 1;
        const QRgb centre = img.pixel(cx, 225);
        if (kSymbolShapes[row].count >= 0) {
            EXPECT_EQ(centre, qRgb(0, 0, 255)) << "filled row " << row + 1;
            // Outlined shapes keep their inside white (crosses excepted).
            EXPECT_EQ(img.pixel(cx, 75 + 5), qRgb(255, 255, 255)) << "outlined row " << row + 1;
        }
    }
}

TEST(DiagWindowSymbols, TinyEllipseIsAHexagonOnTheBitmap) {
    DiagWindow w(nullptr, "");
    QImage img = Page(100, 100);
    {
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(RECT{0, 0, 100, 100});
        w.SetPenColor(0x0000FF);
        w.SetFillColor(0x0000FF);
        w.DrawSymbol(kSymbolShapes[3], 0.025, 0.025, 0.5, 0.5, true); // 2.5 -> 3 px: ellipse
        w.DrawSymbol(kSymbolShapes[3], 0.02, 0.02, 0.2, 0.2, true);   // 2 px: hexagon
        w.DetachOutput();
    }
    // The hexagon reaches 0.7 x 2 = 1.4 px from its centre (20, 80): nothing at 3 px.
    EXPECT_GT(InkDiagWindow(img, QRect(18, 78, 5, 5)), 0);
    EXPECT_EQ(InkDiagWindow(img, QRect(23, 77, 2, 7)), 0);
    EXPECT_GT(InkDiagWindow(img, QRect(47, 47, 7, 7)), 20);
}

// A parser of the few metafile records these tests look at.
struct MetafileRecords {
    std::vector<uint8_t> b;
    template <class T> T At(size_t off) const {
        T v{};
        std::memcpy(&v, &b[off], sizeof v);
        return v;
    }
    std::vector<size_t> Find(uint32_t type) const {
        std::vector<size_t> out;
        for (size_t off = 0; off + 8 <= b.size(); off += At<uint32_t>(off + 4)) {
            if (At<uint32_t>(off + 4) == 0) break;
            if (At<uint32_t>(off) == type) out.push_back(off);
        }
        return out;
    }
};

TEST(DiagWindowText, AngleOfTenthsOfADegreeReachesTheMetafileFont) {
    DiagWindow w(nullptr, "");
    win::EmfDC dc(297, 210, 1169, 827); // A4 landscape at 100 dpi
    w.AttachOutput(&dc);
    ASSERT_TRUE(w.SetOutputRect(RECT{0, 0, 1169, 827}));
    EXPECT_EQ(w.DeviceQuery(0), 1);
    EXPECT_DOUBLE_EQ(w.SetTextAngle(0.1234), 0.1239183768915974);
    w.SetFontSize(1, 0, nullptr);
    w.PlaceText(0.1, 0.5);
    w.DrawText("Achse");
    w.ShiftBaseline(0.5);
    w.DetachOutput();
    MetafileRecords r{dc.Finish()};
    const auto fonts = r.Find(win::EMR_EXTCREATEFONTINDIRECTW);
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(r.At<int32_t>(fonts[0] + 20), 71); // escapement 7.1 degrees
    EXPECT_EQ(r.At<int32_t>(fonts[0] + 24), 71);
    // The baseline shift: a blank written at 97.1 degrees with an explicit advance.
    EXPECT_EQ(r.At<int32_t>(fonts[1] + 20), 971);
    const auto texts = r.Find(win::EMR_EXTTEXTOUTW);
    ASSERT_EQ(texts.size(), 2u);
    const size_t blank = texts[1];
    EXPECT_EQ(r.At<uint32_t>(blank + 44), 1u);
    EXPECT_EQ(r.At<uint16_t>(blank + r.At<uint32_t>(blank + 48)), u' ');
    const int32_t advance = r.At<int32_t>(blank + r.At<uint32_t>(blank + 72));
    // Half an em across text turned by 7.1 degrees on a page of A4 aspect.
    const double d = 0.5 * w.emHeight, th = 0.1239183768915974;
    const double across =
        std::hypot(std::sin(th) * d / (297.0 / 210) * 1169, std::cos(th) * d * 827);
    EXPECT_EQ(advance, int32_t(std::floor(across + 0.5)));
    EXPECT_GT(advance, 5);
    // Everything the window made was deleted again; the context has its own back.
    EXPECT_EQ(r.Find(win::EMR_DELETEOBJECT).size(),
              r.Find(win::EMR_CREATEPEN).size() + r.Find(win::EMR_EXTCREATEFONTINDIRECTW).size() +
                  r.Find(win::EMR_CREATEBRUSHINDIRECT).size());
}

TEST(DiagWindowText, TextWidthsFromTheMappedFont) {
    DiagWindow w(nullptr, "");
    QImage img = Page(1000, 1000);
    win::BitmapDC dc(img);
    w.AttachOutput(&dc);
    w.SetOutputRect(RECT{0, 0, 1000, 1000});
    FontMetrics m;
    ASSERT_TRUE(w.SetFontSize(1, 0, &m));
    // 12 pt on a 210 mm page of 1000 pixels: 20.16 -> 20 pixels; Liberation Sans
    // digits are 0.556 em wide.
    EXPECT_EQ(w.fontHeight, 20);
    EXPECT_NEAR(m.digitWidth * 1000, 11, 1);
    EXPECT_NEAR(m.em * 1000, 20, 1);
    EXPECT_NEAR(w.TextExtent("0000000000"), 0.111, 0.002);
    w.SetPenColor(kNoColor);
    EXPECT_EQ(w.TextExtent("0000"), 0);
    w.DetachOutput();
}

TEST(DiagWindowSettings, FontsInPixelsPointsAndTenths) {
    DiagWindow w(nullptr, "");
    win::LOGFONTA f;
    w.GetFont(f, 1);
    EXPECT_EQ(f.lfHeight, 12);
    EXPECT_EQ(std::string(f.lfFaceName), "Arial");
    w.GetFont(f, 2);
    EXPECT_EQ(f.lfHeight, 120);
    w.GetFont(f, 0);
    EXPECT_EQ(f.lfHeight, -16); // 12 pt at 96 dpi
    f.lfHeight = 20;            // a cell height of 20 screen pixels
    w.SetFont(f, 0);
    EXPECT_EQ(w.baseFont.lfHeight, 113); // 20 x 540 / 96
    f.lfHeight = -16;
    w.SetFont(f, 0);
    EXPECT_EQ(w.baseFont.lfHeight, 120);
    f.lfHeight = 9;
    w.SetFont(f, 1);
    EXPECT_EQ(w.baseFont.lfHeight, 90);
    w.InitSettings();
    EXPECT_EQ(w.baseFont.lfHeight, 120);
}

TEST(DiagWindowSettings, PaletteAndNotices) {
    NoticeFrame parent;
    parent.Create();
    auto* w = new DiagWindow(&parent, "Plot");
    w->Create();
    w->NotifyChanged();
    EXPECT_EQ(parent.notices, 1);
    EXPECT_EQ(w->modified, 1);
    w->redrawSuspended = 1;
    w->OnDiagramChanged(nullptr);
    EXPECT_EQ(parent.notices, 2);
    ColorTable t = w->palette;
    EXPECT_FALSE(w->SetPalette(&t));
    EXPECT_FALSE(w->SetPalette(nullptr));
    t.entries[3] = 0x123456;
    EXPECT_TRUE(w->SetPalette(&t));
    EXPECT_EQ(w->PaletteColor(4), 0x123456);
    EXPECT_STREQ(DiagWindow(nullptr, "Eigener Titel").CaptionText(), "Eigener Titel");
}

TEST(DiagWindowScaling, OutputScaleOfADiagram) {
    DiagWindow w(nullptr, "");
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    w.ScaleForOutput(d, 0, 0);
    const double a = 297.0 / 210.0;
    const double my = 20 / (300 / a) + 0.05, mx = 20.0 / 300 + 0.07;
    EXPECT_DOUBLE_EQ(SettingsOf(d).originX, mx);
    EXPECT_DOUBLE_EQ(SettingsOf(d).originY, my);
    EXPECT_DOUBLE_EQ(SettingsOf(d).relWidth, 0.95 - mx - 0.04);
    EXPECT_DOUBLE_EQ(SettingsOf(d).relHeight, 0.95 - my - 0.03);
    EXPECT_EQ(w.baseFont.lfHeight, int32_t(std::lround(50000 / (300 / a))) + 50);
    DiagramPtr cOwned = MakeDiagram(kDiagramContour);
    Diagram& c = *cOwned;
    w.ScaleForOutput(c, 10, 1 | 2 | 4 | 8);
    EXPECT_EQ(w.baseFont.lfHeight, 100);
    EXPECT_DOUBLE_EQ(SettingsOf(c).relDepth, 0.39);
    EXPECT_DOUBLE_EQ(SettingsOf(c).relWidth, 0.7 - (20.0 / 300 + 0.04));
}

// Empty diagrams of the default sizes: frame, plot area and axes through the
// drawing interface, on an A4 page of 1169 x 827 pixels.
QImage DrawEmptyDiagram(Diagram& d, DiagWindow& w) {
    QImage img = Page(1169, 827);
    win::BitmapDC dc(img);
    w.AttachOutput(&dc);
    w.SetOutputRect(RECT{0, 0, 1169, 827});
    DrawFrameAndAxisLines(d);
    w.DetachOutput();
    return img;
}

TEST(DiagWindowDiagrams, EmptyTwoDimensionalDiagram) {
    DiagWindow w(nullptr, "");
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    LayoutOf(d).output = &w;
    const QImage img = DrawEmptyDiagram(d, w);
    ASSERT_TRUE(img.save(OutputPath("diag_window_empty_2d.png")));
    // Frame from (0.15, 0.15) to (0.9, 0.9): pixels 175 .. 1052 across,
    // 703 .. 83 down; the plot area grey inside, red axes on its left and bottom.
    EXPECT_EQ(img.pixel(600, 400), qRgb(224, 224, 224));
    EXPECT_EQ(img.pixel(1052, 400), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(600, 83), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(600, 703), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(175, 400), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(100, 400), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(600, 760), qRgb(255, 255, 255));
}

TEST(DiagWindowDiagrams, EmptyThreeDimensionalDiagram) {
    DiagWindow w(nullptr, "");
    DiagramPtr owned = MakeDiagram(kDiagram3D);
    Diagram& d = *owned;
    LayoutOf(d).output = &w;
    const QImage img = DrawEmptyDiagram(d, w);
    ASSERT_TRUE(img.save(OutputPath("diag_window_empty_3d.png")));
    DblRect f;
    LayoutOf(d).FrameRect(f);
    const win::POINT lo = w.Map(f.x0, f.y0), hi = w.Map(f.x1, f.y1);
    EXPECT_EQ(lo.x, 152);
    EXPECT_EQ(lo.y, 827 - 91);
    EXPECT_EQ(img.pixel((lo.x + hi.x) / 2, (lo.y + hi.y) / 2), qRgb(224, 224, 224));
    EXPECT_EQ(img.pixel(lo.x + 5, lo.y), qRgb(255, 0, 0)); // the X axis along the bottom
    EXPECT_EQ(img.pixel(hi.x, (lo.y + hi.y) / 2), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(hi.x + 10, (lo.y + hi.y) / 2), qRgb(255, 255, 255));
    // The depth axis runs up and right at the projected angle.
    const Axis* y = AxesOf(d).AxisAt(kAxisY, 0);
    ASSERT_TRUE(y);
    const win::POINT mid =
        w.Map(y->geometry.x + 0.5 * y->axisLength * std::cos(y->geometry.screenAngle),
              y->geometry.y + 0.5 * y->axisLength * std::sin(y->geometry.screenAngle));
    int red = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixel(mid.x + dx, mid.y + dy) == qRgb(255, 0, 0)) ++red;
    EXPECT_GT(red, 0);
}

} // namespace
