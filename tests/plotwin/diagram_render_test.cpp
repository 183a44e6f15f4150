// Whole diagrams drawn by the drawing driver into bitmaps: title, axes with
// ticks, labels and titles, and a legend. The pictures are kept beside the test
// binary for a look by eye.
#include "plotwin/diag_window.h"

#include "core/arrays/arry.h"
#include "platform/qt/dc.h"
#include "plot/model/axis.h"
#include "plot/draw/rich_text.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_painters.h"
#include "support/plot/diagram_builder.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QString OutputPathDiagramRender(const char* name) {
    return QDir::current().filePath(QString::fromLatin1(name));
}

Arry* Ramp(int32_t n) {
    auto* a = new Arry;
    a->Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        a->At1D<double>(i) = i;
    return a;
}

bool IsWhite(QRgb c) {
    return c == qRgb(255, 255, 255);
}

int InkDiagramRender(const QImage& img, QRect r) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!IsWhite(img.pixel(x, y))) ++n;
    return n;
}

// Columns of a horizontal strip that hold ink, grouped into runs.
std::vector<std::pair<int, int>> InkRuns(const QImage& img, int top, int bottom) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y)
            ink = !IsWhite(img.pixel(x, y));
        if (ink && start < 0) start = x;
        if (!ink && start >= 0) {
            runs.emplace_back(start, x - 1);
            start = -1;
        }
    }
    if (start >= 0) runs.emplace_back(start, img.width() - 1);
    return runs;
}

// The runs of ink of a strip merged where less than `gap` blank columns lie
// between them: the labels of an axis, which overlap when they merge.
std::vector<std::pair<int, int>> Labels(const QImage& img, int top, int bottom, int gap = 8) {
    std::vector<std::pair<int, int>> out;
    for (const auto& r : InkRuns(img, top, bottom)) {
        if (!out.empty() && r.first - out.back().second <= gap)
            out.back().second = r.second;
        else
            out.push_back(r);
    }
    return out;
}

// Draws the diagram through the window onto the image (filled white first) as
// onto an A4 page; returns the severity of the draw status.
int32_t Render(DiagWindow& w, Diagram& d, QImage& img) {
    img.fill(Qt::white);
    win::BitmapDC dc(img);
    w.AttachOutput(&dc);
    w.SetOutputRect(win::RECT{0, 0, img.width(), img.height()});
    const int32_t severity = DrawDiagram(d, &w, 0, 0).Severity();
    w.DetachOutput();
    return severity;
}

// A 2-D diagram with axes of the given X scale, two curves and a legend, drawn
// on an A4 page of 1169 x 827 pixels.
struct Rendered {
    DiagWindow w{nullptr, ""};
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    QImage img{1169, 827, QImage::Format_RGB32};

    explicit Rendered(void (*setUp)(Diagram&)) {
        AddGroupZeroAxes(d);
        std::strcpy(SettingsOf(d).title, "Messung \\ga");
        AxesOf(d).AxisAt(kAxisX, 0)->SetTitle("Zeit");
        AxesOf(d).AxisAt(kAxisY, 0)->SetTitle("Spannung");
        for (int32_t k = 0; k < 2; ++k) {
            Curve* c = AddCurveFromArrays(d, Ramp(3), Ramp(3), nullptr, 1, true, false);
            c->colorIndex = int16_t(2 + k);
            c->patternCode = -1111; // solid
            c->patternDensity = 30;
            c->lineWidth = 100;
            std::strcpy(c->name, k == 0 ? "Kurve A" : "Kurve B");
        }
        SettingsOf(d).legendShown = 1;
        SetLegendPosition(d, 0.05, 0.95, 0);
        setUp(d);
        status = Render(w, d, img);
    }
    int32_t status = 0;
    win::POINT Map(double x, double y) const { return w.Map(x, y); }
};

TEST(DiagramRender, LinearAxesTitleAndLegend) {
    Rendered r([](Diagram& d) {
        AxesOf(d).AxisAt(kAxisX, 0)->SetRange(0, 10, 0);
        AxesOf(d).AxisAt(kAxisY, 0)->SetRange(-1, 1, 0);
    });
    ASSERT_TRUE(r.img.save(OutputPathDiagramRender("diagram_2d_linear.png")));
    EXPECT_EQ(r.status, 0) << LayoutOf(r.d).drawStatus.Text();
    const win::POINT lo = r.Map(SettingsOf(r.d).originX, SettingsOf(r.d).originY);
    const win::POINT hi = r.Map(SettingsOf(r.d).originX + SettingsOf(r.d).relWidth,
                                SettingsOf(r.d).originY + SettingsOf(r.d).relHeight);
    // The axis lines in the axis colour (black) along the left and bottom.
    EXPECT_EQ(r.img.pixel((lo.x + hi.x) / 2, lo.y), qRgb(0, 0, 0));
    EXPECT_EQ(r.img.pixel(lo.x, (lo.y + hi.y) / 2), qRgb(0, 0, 0));
    // Tick labels below the X axis, separate from each other and in order.
    const auto labels = Labels(r.img, lo.y + 8, lo.y + 30);
    ASSERT_EQ(labels.size(), 6u); // 0, 2, ..., 10 apart from each other
    EXPECT_LE(labels[0].first, lo.x);
    EXPECT_GE(labels[0].second, lo.x);
    EXPECT_LE(labels[5].first, hi.x);
    EXPECT_GE(labels[5].second, hi.x);
    // Labels left of the Y axis, the axis titles and the diagram title above.
    EXPECT_GT(InkDiagramRender(r.img, QRect(lo.x - 60, hi.y, 55, lo.y - hi.y)), 50);
    EXPECT_GT(InkDiagramRender(r.img, QRect((lo.x + hi.x) / 2 - 100, lo.y + 30, 200, 40)), 20);
    EXPECT_GT(InkDiagramRender(r.img, QRect((lo.x + hi.x) / 2 - 150, hi.y - 40, 300, 38)), 50);
    // The legend: two sample lines in the curve colours (palette 2 and 3).
    const win::POINT leg = r.Map(SettingsOf(r.d).originX + 0.05 * SettingsOf(r.d).relWidth,
                                 SettingsOf(r.d).originY + 0.95 * SettingsOf(r.d).relHeight);
    int red = 0, green = 0;
    for (int y = leg.y; y < leg.y + 60; ++y)
        for (int x = leg.x; x < leg.x + 120; ++x) {
            const QRgb c = r.img.pixel(x, y);
            if (c == qRgb(255, 0, 0)) ++red;
            if (c == qRgb(0, 255, 0)) ++green;
        }
    EXPECT_GT(red + green, 10);
}

TEST(DiagramRender, TenDecadeLogAxisHasATickAtEveryDecade) {
    Rendered r([](Diagram& d) {
        Axis* y = AxesOf(d).AxisAt(kAxisY, 0);
        y->SetScaleType(3, -1);
        y->FitRange(0, 10, true);
        AxesOf(d).AxisAt(kAxisX, 0)->SetRange(0, 1, 0);
    });
    ASSERT_TRUE(r.img.save(OutputPathDiagramRender("diagram_2d_log.png")));
    EXPECT_EQ(r.status, 0) << LayoutOf(r.d).drawStatus.Text();
    const Axis* y = AxesOf(r.d).AxisAt(kAxisY, 0);
    // Eleven decade labels left of the axis: ink beside each decade.
    for (int32_t k = 0; k <= 10; ++k) {
        const double f = (k - y->rangeMin) / (y->rangeMax - y->rangeMin);
        if (f < -1e-9 || f > 1 + 1e-9) continue;
        const win::POINT p =
            r.Map(SettingsOf(r.d).originX, SettingsOf(r.d).originY + f * SettingsOf(r.d).relHeight);
        EXPECT_GT(InkDiagramRender(r.img, QRect(p.x - 70, p.y - 14, 62, 16)), 5) << "decade " << k;
    }
}

TEST(DiagramRender, DateAxisFromAFreeLabelFormat) {
    Rendered r([](Diagram& d) {
        Axis* x = AxesOf(d).AxisAt(kAxisX, 0);
        x->SetRange(45000, 45004, 0);
        x->SetLabelFormat("%x[dd.MM.]");
    });
    ASSERT_TRUE(r.img.save(OutputPathDiagramRender("diagram_2d_dates.png")));
    EXPECT_EQ(r.status, 0) << LayoutOf(r.d).drawStatus.Text();
    const win::POINT lo = r.Map(SettingsOf(r.d).originX, SettingsOf(r.d).originY);
    // Five day labels ("16.03." ...), centred at their ticks, apart.
    const auto labels = Labels(r.img, lo.y + 8, lo.y + 30);
    ASSERT_EQ(labels.size(), 5u);
    const win::POINT hi =
        r.Map(SettingsOf(r.d).originX + SettingsOf(r.d).relWidth, SettingsOf(r.d).originY);
    for (size_t k = 0; k < labels.size(); ++k) {
        const int tick = lo.x + int((hi.x - lo.x) * k / 4);
        EXPECT_NEAR((labels[k].first + labels[k].second) / 2, tick, 3) << k;
    }
}

} // namespace

namespace {

// Rich texts drawn one per row of a bitmap; the ink of each row is returned.
struct TextRows {
    DiagWindow w{nullptr, ""};
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    QImage img{600, 400, QImage::Format_RGB32};
    explicit TextRows(const std::vector<const char*>& texts) {
        img.fill(Qt::white);
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, 600, 400});
        PrepareOutput(d, &w);
        for (size_t k = 0; k < texts.size(); ++k) {
            TextParams p;
            p.Init(&LayoutOf(d));
            p.SetAbsolute(0.05, 1 - (k + 0.7) / double(texts.size()));
            LayoutOf(d).DrawRichText(texts[k], p, false, nullptr);
        }
        w.DetachOutput();
    }
    QRect Row(size_t k, size_t n) const {
        const int h = img.height() / int(n);
        return QRect(0, int(k) * h, img.width(), h);
    }
    // The bounding box of the ink in a row.
    QRect InkBox(size_t k, size_t n) const {
        QRect box;
        const QRect r = Row(k, n);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (!IsWhite(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
        return box;
    }
};

TEST(RichTextRender, EscapesChangeWhatIsDrawn) {
    const std::vector<const char*> texts = {"a",       "\\ga",  "+",     "\\m+",   "X",
                                            "\\+\\+X", "X\\^2", "\\c2X", "\\bWWW", "WWW"};
    TextRows t(texts);
    ASSERT_TRUE(t.img.save(OutputPathDiagramRender("rich_text_escapes.png")));
    const size_t n = texts.size();
    auto ink = [&](size_t k) { return InkDiagramRender(t.img, t.Row(k, n)); };
    // The Greek alpha and the plus-minus sign differ from the plain characters.
    EXPECT_NE(ink(0), ink(1));
    EXPECT_GT(ink(3), ink(2));
    // Two size steps up make a taller letter; a superscript reaches higher.
    EXPECT_GE(t.InkBox(5, n).height() * 10, t.InkBox(4, n).height() * 14);
    EXPECT_LT(t.InkBox(6, n).top() - t.Row(6, n).top(), t.InkBox(4, n).top() - t.Row(4, n).top());
    // Palette colour 2 is red.
    int red = 0;
    const QRect r7 = t.Row(7, n);
    for (int y = r7.top(); y <= r7.bottom(); ++y)
        for (int x = 0; x < 100; ++x)
            if (qRed(t.img.pixel(x, y)) > 200 && qGreen(t.img.pixel(x, y)) < 120) ++red;
    EXPECT_GT(red, 3);
    // Bold puts more ink on the page.
    EXPECT_GT(ink(8), ink(9) * 11 / 10);
}

} // namespace

namespace {

// A painter that covers the front face of the box in grey: what the axis pass
// draws before the curves disappears under it, what it draws after stays.
void FrontFacePainter(Diagram& d, Curve&, int32_t) {
    LayoutOf(d).SetFillColor(0xC0C0C0);
    LayoutOf(d).FillRect(DblRect{SettingsOf(d).originX, SettingsOf(d).originY,
                                 SettingsOf(d).originX + SettingsOf(d).relWidth,
                                 SettingsOf(d).originY + SettingsOf(d).relHeight});
}

constexpr QRgb kGridRgb = qRgb(0, 0x90, 0); // COLORREF 0x009000

// The colour that most of the pixels around a point carry.
bool NearColour(const QImage& img, win::POINT p, QRgb colour) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixel(p.x + dx, p.y + dy) == colour) return true;
    return false;
}

TEST(DiagramRender, SpatialGridsBehindAndInFrontOfTheCurves) {
    DiagWindow w{nullptr, ""};
    DiagramPtr owned = MakeDiagram(kDiagram3D);
    Diagram& d = *owned;
    QImage img{1169, 827, QImage::Format_RGB32};
    AddGroupZeroAxes(d);
    SettingsOf(d).gridColor = 0x009000;
    SettingsOf(d).gridLineWidth = 150;
    Axis* x = AxesOf(d).AxisAt(kAxisX, 0);
    x->SetRange(0, 1, 5);
    x->gridSegment = 1;  // on the floor: behind the curves
    x->gridSegment2 = 1; // on the front face: in front of them
    AddCurveFromArrays(d, Ramp(3), Ramp(3), Ramp(3), 1, true, false);
    SetDiagramCurvePainter(kDiagram3D, &FrontFacePainter);
    EXPECT_EQ(Render(w, d, img), 0) << LayoutOf(d).drawStatus.Text();
    SetDiagramCurvePainter(kDiagram3D, nullptr);
    ASSERT_TRUE(img.save(OutputPathDiagramRender("diagram_3d_grids.png")));
    ASSERT_GT(LayoutOf(d).depthDx, 0);
    ASSERT_GT(LayoutOf(d).depthDy, 0);
    ASSERT_LT(LayoutOf(d).depthDy, SettingsOf(d).relHeight / 2);
    const double at = SettingsOf(d).originX + 0.4 * SettingsOf(d).relWidth;
    // The front-face grid line at 0.4 runs up over the grey.
    EXPECT_TRUE(NearColour(img, w.Map(at, SettingsOf(d).originY + 0.6 * SettingsOf(d).relHeight),
                           kGridRgb));
    // The floor line from the same tick lies under the grey where the front face
    // covers it, and shows beside the box where the floor reaches out to the right.
    EXPECT_FALSE(NearColour(
        img, w.Map(at + LayoutOf(d).depthDx / 2, SettingsOf(d).originY + LayoutOf(d).depthDy / 2),
        kGridRgb));
    const double last = SettingsOf(d).originX + SettingsOf(d).relWidth;
    EXPECT_TRUE(NearColour(
        img,
        w.Map(last + LayoutOf(d).depthDx * 0.7, SettingsOf(d).originY + LayoutOf(d).depthDy * 0.7),
        kGridRgb));
}

TEST(DiagramRender, ContourDiagramAxesAndLegendSamples) {
    DiagWindow w{nullptr, ""};
    DiagramPtr owned = MakeDiagram(kDiagramContour);
    Diagram& d = *owned;
    QImage img{1169, 827, QImage::Format_RGB32};
    AddGroupZeroAxes(d);
    std::strcpy(SettingsOf(d).title, "Konturen");
    // Three curves: error bars in red, vectors in green, columns in blue.
    for (int32_t k = 0; k < 3; ++k) {
        Curve* c = AddCurveFromArrays(d, Ramp(3), Ramp(3), Ramp(3), 1, true, false);
        c->colorIndex = int16_t(2 + k);
        c->patternDensity = -30;
        c->symbolType = -1;
        std::strcpy(c->name, k == 0 ? "Fehler" : k == 1 ? "Vektoren" : "Säulen");
        if (k < 2) {
            c->extraKind = int16_t(k);
            c->ExtraSlotAt(1).mode = int16_t(kExtraAbsolute);
            c->ExtraSlotAt(3).mode = int16_t(kExtraAbsolute);
        } else {
            c->barsShown = 1;
            c->barWidth = 0.05;
        }
    }
    SettingsOf(d).legendShown = 1;
    SettingsOf(d).legendSymbolWidth = 4;
    SetLegendPosition(d, 1.05, 1, 0);
    EXPECT_EQ(Render(w, d, img), 0) << LayoutOf(d).drawStatus.Text();
    ASSERT_TRUE(img.save(OutputPathDiagramRender("diagram_contour.png")));
    DblRect r;
    ASSERT_EQ(LayoutOf(d).LegendRect(r), 1);
    const win::POINT a = w.Map(r.x0, r.y1), b = w.Map(r.x1, r.y0);
    // Each sample in its curve's colour inside the legend, one below the other.
    const QRgb colours[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    int lastRow = -1;
    for (const QRgb colour : colours) {
        int n = 0, top = 1 << 30;
        for (int y = a.y; y <= b.y; ++y)
            for (int x = a.x; x <= b.x; ++x)
                if (img.pixel(x, y) == colour) {
                    ++n;
                    top = std::min(top, y);
                }
        EXPECT_GT(n, 5) << std::hex << colour;
        EXPECT_GT(top, lastRow);
        lastRow = top;
    }
}

} // namespace
