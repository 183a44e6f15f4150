// A Gaussian surface drawn by the surface painter into bitmaps: lit faces and a
// mesh with hidden lines. The pictures are kept beside the test binary.
#include "plotwin/diag_window.h"

#include "support/plot/surface_fixture.h"
#include "platform/qt/dc.h"
#include "plot/draw/surface.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_layout.h"
#include "support/plot/diagram_builder.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

QString OutputPath(const char* name) {
    return QDir::current().filePath(QString::fromLatin1(name));
}

double Gaussian(double x, double y) {
    return std::exp(-((x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5)) / 0.045);
}

// A 20 x 20 Gaussian in a 3-D diagram on an A4 page of 1169 x 827 pixels; the
// z axis runs from -1, so the surface floats in the middle of the box, clear of
// the axis lines.
struct RenderedSurface {
    DiagWindow w{nullptr, ""};
    SurfaceFixture f{kDiagram3D, 20, 20, Gaussian, Range()};
    QImage img{1169, 827, QImage::Format_RGB32};
    int32_t status = 0;

    static const double* Range() {
        static const double r[6] = {0, 1, 0, 1, -1, 1};
        return r;
    }
    explicit RenderedSurface(void (*setUp)(Curve&)) {
        InstallSurfacePainter();
        img.fill(Qt::white);
        setUp(*f.curve);
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, 1169, 827});
        status = DrawDiagram(f.d, &w, 0, 0).Severity();
        w.DetachOutput();
    }
    // The pixel of a point of the surface at normalised x and y and height z.
    QPoint At(double x, double y, double z) const {
        Diagram& d = f.d;
        z = (z + 1) / 2;
        const win::POINT p =
            w.Map(x * SettingsOf(d).relWidth + SettingsOf(d).originX + y * LayoutOf(d).depthDx,
                  z * LayoutOf(d).verticalLength + y * LayoutOf(d).depthDy + SettingsOf(d).originY);
        return QPoint(p.x, p.y);
    }
    bool InkNear(QPoint p, int r) const {
        for (int y = p.y() - r; y <= p.y() + r; ++y)
            for (int x = p.x() - r; x <= p.x() + r; ++x)
                if (img.valid(x, y) && img.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    }
};

TEST(SurfaceRender, LitGaussianShowsShadesOfItsTopColour) {
    RenderedSurface r([](Curve& c) {
        c.surfaceLines = 3;
        c.opaque = 1;
        c.directionalLight = 70;
        c.topColor = 0x00C000; // green
        c.colorIndex = 1;
    });
    ASSERT_TRUE(r.img.save(OutputPath("surface_gaussian_lit.png")));
    EXPECT_EQ(r.status, 0) << LayoutOf(r.f.d).drawStatus.Text();
    // The peak and the flat foot are covered by faces in shades of green: no
    // red or blue beyond what the white default lamp adds, and many shades.
    std::set<QRgb> greens;
    const QPoint foot = r.At(0.1, 0.1, 0), peak = r.At(0.5, 0.5, 0.95);
    for (const QPoint& p : {foot, peak}) {
        bool found = false;
        for (int dy = -3; dy <= 3 && !found; ++dy)
            for (int dx = -3; dx <= 3 && !found; ++dx) {
                const QRgb c = r.img.pixel(p.x() + dx, p.y() + dy);
                found = qGreen(c) > qRed(c) && qGreen(c) > qBlue(c);
            }
        EXPECT_TRUE(found) << p.x() << " " << p.y();
    }
    const QPoint lo = r.At(0, 0, -1), hi = r.At(1, 1, 1);
    for (int y = hi.y(); y <= lo.y(); ++y)
        for (int x = lo.x(); x <= hi.x(); ++x) {
            const QRgb c = r.img.pixel(x, y);
            if (qGreen(c) > qRed(c) + 20 && qGreen(c) > qBlue(c) + 20) greens.insert(c);
        }
    EXPECT_GT(greens.size(), 8u);
    // The slopes facing the lights differ in brightness from those facing away.
    const QRgb left = r.img.pixel(r.At(0.3, 0.5, Gaussian(0.3, 0.5)));
    const QRgb right = r.img.pixel(r.At(0.7, 0.5, Gaussian(0.7, 0.5)));
    EXPECT_NE(qGreen(left), qGreen(right));
}

TEST(SurfaceRender, HiddenLineMeshHidesTheRowsBehindThePeak) {
    // The last row lies behind the peak: a line through it at the middle of
    // the surface is hidden in the opaque mesh and drawn in the transparent one.
    auto behindPeak = [](const RenderedSurface& r) {
        return r.InkNear(r.At(0.5, 1, Gaussian(0.5, 1)), 1);
    };
    RenderedSurface hidden([](Curve& c) {
        c.surfaceLines = 1;
        c.opaque = 1;
    });
    ASSERT_TRUE(hidden.img.save(OutputPath("surface_gaussian_mesh.png")));
    EXPECT_EQ(hidden.status, 0) << LayoutOf(hidden.f.d).drawStatus.Text();
    // The peak rises above the last row on the page.
    ASSERT_LT(hidden.At(0.5, 0.5, 1).y(), hidden.At(0.5, 1, 0).y() - 10);
    RenderedSurface seeThrough([](Curve& c) {
        c.surfaceLines = 1;
        c.opaque = 0;
    });
    ASSERT_TRUE(seeThrough.img.save(OutputPath("surface_gaussian_wire.png")));
    EXPECT_TRUE(behindPeak(seeThrough));
    EXPECT_FALSE(behindPeak(hidden));
    // The first row and the top of the peak are visible in both.
    for (const RenderedSurface* r : {&hidden, &seeThrough}) {
        EXPECT_TRUE(r->InkNear(r->At(0.5, 0, Gaussian(0.5, 0)), 1));
        EXPECT_TRUE(r->InkNear(r->At(10.0 / 19, 10.0 / 19, Gaussian(10.0 / 19, 10.0 / 19)), 2));
    }
}

} // namespace

namespace {

double Saddle(double x, double y) {
    return x * x - y * y;
}

TEST(SurfaceRender, SaddleContourMapCrossesTheGridEdgesWhereItShould) {
    InstallSurfacePainter();
    constexpr int32_t n = 21;
    const double range[6] = {-1, 1, -1, 1, -1, 1};
    SurfaceFixture f(kDiagramContour, n, n, Saddle, range);
    const double levels[4] = {-0.555, -0.205, 0.125, 0.333};
    f.SetContours(1, 2, levels, 4);
    ContourParams& p = *f.curve->Contour();
    SurfaceFixture::Put16(p, 2, 0);  // straight lines between the crossings
    SurfaceFixture::Put16(p, 68, 2); // own colour
    p.SetColorAt(86, 0x0000FF);      // red
    f.curve->surfaceLines = 0;
    DiagWindow w{nullptr, ""};
    QImage img(1169, 827, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        win::BitmapDC dc(img);
        w.AttachOutput(&dc);
        w.SetOutputRect(win::RECT{0, 0, 1169, 827});
        EXPECT_EQ(DrawDiagram(f.d, &w, 0, 0).Severity(), 0) << LayoutOf(f.d).drawStatus.Text();
        w.DetachOutput();
    }
    ASSERT_TRUE(img.save(OutputPath("contour_saddle.png")));
    Diagram& d = f.d;
    auto pixel = [&](double x, double y) {
        const win::POINT q = w.Map((x + 1) / 2 * SettingsOf(d).relWidth + SettingsOf(d).originX,
                                   (y + 1) / 2 * LayoutOf(d).refHeight + SettingsOf(d).originY);
        return QPoint(q.x, q.y);
    };
    auto redNear = [&](QPoint q) {
        for (int yy = q.y() - 1; yy <= q.y() + 1; ++yy)
            for (int xx = q.x() - 1; xx <= q.x() + 1; ++xx)
                if (img.valid(xx, yy) && img.pixel(xx, yy) == qRgb(255, 0, 0)) return true;
        return false;
    };
    // Every crossing of a level along a grid edge, computed here, carries the
    // red contour line.
    int crossings = 0;
    for (double level : levels) {
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < n; ++k) {
                const double x = -1 + 2.0 * i / (n - 1), y = -1 + 2.0 * k / (n - 1);
                const double step = 2.0 / (n - 1);
                const double z = Saddle(x, y);
                for (int dir = 0; dir < 2; ++dir) {
                    if ((dir == 0 ? i : k) + 1 >= n) continue;
                    const double x2 = dir == 0 ? x + step : x, y2 = dir == 0 ? y : y + step;
                    const double z2 = Saddle(x2, y2);
                    if ((z >= level) == (z2 >= level)) continue;
                    const double t = (level - z) / (z2 - z);
                    ++crossings;
                    EXPECT_TRUE(redNear(pixel(x + t * (x2 - x), y + t * (y2 - y))))
                        << level << " " << x << " " << y << " " << dir;
                }
            }
        }
    }
    EXPECT_GT(crossings, 100);
    // Between the levels, on the line y = 0 where z = x^2 lies between 0.125
    // and 0.333 at x = 0.5, no line passes.
    EXPECT_FALSE(redNear(pixel(0.5, 0)));
}

} // namespace

namespace {

TEST(SurfaceRender, ContourMapOnTheFloorAndLinesInSpace) {
    RenderedSurface r([](Curve& c) {
        c.surfaceLines = 1;
        c.opaque = 0;
        c.lowerLimitColor = 0xFF0000; // blue
        c.upperLimitColor = 0x0000FF; // red
        c.colorPathExtension = 0;
        c.colorEmphasis = 0;
        ContourParams p = DefaultContourParams;
        // In space as lines, and on the first sheet (at the floor) as areas.
        p.SetOptionWord(uint16_t(kContourShown | (kContourShown | kContourAreas) << 5));
        SurfaceFixture::Put16(p, 2, 0);
        SurfaceFixture::Put16(p, 68, 1); // colour coding
        SurfaceFixture::Put16(p, 74, 1); // every tick of the z axis
        const double floor = 0;
        std::memcpy(p.bytes + kContourLevelOffsetA, &floor, sizeof floor);
        c.SetContourParams(p);
    });
    ASSERT_TRUE(r.img.save(OutputPath("surface_gaussian_contours.png")));
    EXPECT_EQ(r.status, 0) << LayoutOf(r.f.d).drawStatus.Text();
    // The colour path runs from blue down the hues through cyan, green and
    // yellow to red: the floor under the front of the surface (z = 0, half way)
    // is green, under the peak red, and nowhere a blend of blue and red.
    const QRgb front = r.img.pixel(r.At(0.5, 0.05, -1));
    EXPECT_GT(qGreen(front), 200) << std::hex << front;
    EXPECT_LT(qRed(front), 60) << std::hex << front;
    EXPECT_LT(qBlue(front), 60) << std::hex << front;
    const QRgb centre = r.img.pixel(r.At(0.5, 0.5, -1));
    EXPECT_GT(qRed(centre), 200) << std::hex << centre;
    EXPECT_LT(qBlue(centre), 60) << std::hex << centre;
}

} // namespace

namespace {

QRgb RgbOf(int32_t colour) {
    const uint32_t c = uint32_t(colour);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool ColourNear(const QImage& img, QPoint p, QRgb want) {
    for (int y = p.y() - 1; y <= p.y() + 1; ++y)
        for (int x = p.x() - 1; x <= p.x() + 1; ++x)
            if (img.valid(x, y) && img.pixel(x, y) == want) return true;
    return false;
}

TEST(SurfaceRender, PolynomialSurfaceUnderErrorBarsOfThePoints) {
    RenderedSurface r([](Curve& c) {
        c.surfaceLines = 0;
        c.opaque = 0;
        c.colorIndex = 4;
        // Z errors of 0.3 upwards only.
        c.extraKind = 0;
        c.ExtraSlotAt(5).mode = int16_t(kExtraAbsolute);
        c.ExtraSlotAt(5).constant = 0.3;
        c.ExtraSlotAt(4).mode = int16_t(kExtraNone);
        // The plane z = -0.5, filled in palette colour 6, drawn first.
        c.polyKind = 1;
        c.polyDegree = 0;
        c.polyCoefficients[0] = -0.5;
        c.polyRanges[0] = 0;
        c.polyRanges[1] = 1;
        c.polyRanges[2] = 0;
        c.polyRanges[3] = 1;
        c.polyStyle[0] = 6;
        c.polyStyle[1] = -1;
        c.polyStyle[2] = 1;
    });
    ASSERT_TRUE(r.img.save(OutputPath("surface_polynomial_error_bars.png")));
    EXPECT_EQ(r.status, 0) << LayoutOf(r.f.d).drawStatus.Text();
    Diagram& d = r.f.d;
    // The plane's face near the front, in its own colour.
    const QRgb plane = r.img.pixel(r.At(0.45, 0.1, -0.5));
    EXPECT_EQ(plane, RgbOf(LayoutOf(d).PaletteColor(6))) << std::hex << plane;
    // The error bar of the front point at x = 5/19 runs from its height 0.3
    // upwards in the curve's colour, over the plane; above its end is paper.
    const double x = 5.0 / 19, z = Gaussian(x, 0);
    const QRgb curve = RgbOf(LayoutOf(d).PaletteColor(4));
    EXPECT_TRUE(ColourNear(r.img, r.At(x, 0, z + 0.15), curve));
    EXPECT_TRUE(ColourNear(r.img, r.At(x, 0, z + 0.25), curve));
    EXPECT_FALSE(r.InkNear(r.At(x, 0, z + 0.4), 1));
}

} // namespace
