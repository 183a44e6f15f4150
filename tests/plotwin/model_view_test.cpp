// The model view: the six slots drawn over the cached picture of the data slots,
// the reuse of the picture while only model slots change, its renewal on new
// data or another size, the list positions and styles of the slots, the two
// error captions, the refused paste and the Delete key on the marked slots.
#include "plotwin/model_view.h"

#include "datafiles/clip_formats.h"
#include "platform/qt/dc.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_painters.h"
#include "support/plot/diagram_builder.h"
#include "plotwin/plot_clipboard.h"
#include "support/core/test_arrays.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_layout.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An owner that keeps slot 0 (its measured data) in the diagram.
class KeepingView : public DiagFitWin {
public:
    using DiagFitWin::DiagFitWin;

protected:
    bool AllowSlotChange(int32_t kind, int32_t slot) override { return kind != 1 || slot != 0; }
};

// Each slot shows a horizontal line at y = slot + 1 in the palette colour
// slot + 2, so that every slot has its own place and colour.
template <class Window> struct ViewOf {
    std::vector<std::unique_ptr<Arry>> arrays;
    Window w{"Modell"};
    win::RECT client{0, 0, 400, 300};

    ViewOf() {
        InstallCurvePainter2D();
        w.Create();
        w.MoveWindow(0, 0, 400, 300);
        w.SetDrawingStopped(false);
    }
    ~ViewOf() { SetDiagramCurvePainter(kDiagram2D, nullptr); }

    Arry* Keep(Arry* a) {
        arrays.emplace_back(a);
        return a;
    }
    Curve* Line(int32_t slot, double y, bool show = true) {
        Arry* xs = Keep(Values({0, 10}));
        Arry* ys = Keep(Values({y, y}));
        Curve* c = w.SetSlotData(slot, xs, ys, slot + 2);
        if (show) w.SetCurveSlot(slot, true);
        return c;
    }
    void FixRanges() {
        AxesOf(w.Dgm()).AxisAt(kAxisX, 0)->FitRange(0, 10, false);
        AxesOf(w.Dgm()).AxisAt(kAxisY, 0)->FitRange(0, 8, false);
    }
    QImage Render(bool useCache = true, bool* answer = nullptr) {
        QImage img(client.Width(), client.Height(), QImage::Format_RGB32);
        img.fill(Qt::white);
        win::BitmapDC dc(img);
        const bool ok = w.Paint(dc, true, client, useCache);
        if (answer) *answer = ok;
        return img;
    }
    // Whether a pixel within two of the point (x = 5, y) has the palette colour.
    bool Shows(const QImage& img, double y, int32_t palette) const {
        const Diagram& d = w.Dgm();
        const OutputDevice& device = w;
        const double fx = ScalingOf(d).ValueToFraction(kAxisX, nullptr, 5, -1);
        const double fy = ScalingOf(d).ValueToFraction(kAxisY, nullptr, y, -1);
        const win::POINT p = device.Map(SettingsOf(d).originX + fx * SettingsOf(d).relWidth,
                                        SettingsOf(d).originY + fy * SettingsOf(d).relHeight);
        const win::COLORREF c = win::COLORREF(device.PaletteColor(palette));
        const QRgb want = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint at(p.x + dx, p.y + dy);
                if (img.valid(at) && img.pixel(at) == want) return true;
            }
        }
        return false;
    }
};

using View = ViewOf<DiagFitWin>;

TEST(ModelView, SixSlotsAreDrawnOverTheCachedDataPicture) {
    View v;
    for (int32_t slot = 0; slot < kModelSlotCount; ++slot)
        v.Line(slot, slot + 1);
    v.FixRanges();
    const QImage img = v.Render();
    for (int32_t slot = 0; slot < kModelSlotCount; ++slot)
        EXPECT_TRUE(v.Shows(img, slot + 1, slot + 2)) << "slot " << slot;
    EXPECT_EQ(v.w.BackBufferDraws(), 1);
    EXPECT_FALSE(v.w.DataInvalid());
}

TEST(ModelView, OnlyModelSlotsAreDrawnAgainWhileTheDataStay) {
    View v;
    v.Line(0, 1);
    v.Line(1, 2);
    v.Line(3, 4);
    v.FixRanges();
    v.Render();
    ASSERT_EQ(v.w.BackBufferDraws(), 1);

    // The data array changes behind the window's back: the picture still shows
    // the old line, which proves that the data were not drawn again.
    Arry* y0 = v.arrays[1].get();
    y0->At1D<double>(0) = y0->At1D<double>(1) = 6.5;
    v.Line(1, 5.5); // a new model curve
    QImage img = v.Render();
    EXPECT_EQ(v.w.BackBufferDraws(), 1);
    EXPECT_TRUE(v.Shows(img, 1, 2));
    EXPECT_FALSE(v.Shows(img, 6.5, 2));
    EXPECT_TRUE(v.Shows(img, 5.5, 3));
    EXPECT_FALSE(v.Shows(img, 2, 3));
    EXPECT_TRUE(v.Shows(img, 4, 5));

    // Told that the data changed, the window draws them anew.
    v.w.Redraw(true);
    img = v.Render();
    EXPECT_EQ(v.w.BackBufferDraws(), 2);
    EXPECT_TRUE(v.Shows(img, 6.5, 2));
    EXPECT_FALSE(v.Shows(img, 1, 2));
}

TEST(ModelView, APictureOfAnotherSizeIsDrawnAnew) {
    View v;
    v.Line(0, 2);
    v.FixRanges();
    v.Render();
    v.w.MoveWindow(0, 0, 500, 320);
    v.client = win::RECT{0, 0, 500, 320};
    const QImage img = v.Render();
    EXPECT_EQ(v.w.BackBufferDraws(), 2);
    EXPECT_TRUE(v.Shows(img, 2, 2));
}

TEST(ModelView, WithoutCacheAValidPictureServesOnlyWhenNoModelIsShown) {
    View v;
    v.Line(0, 2);
    v.FixRanges();
    v.Render();
    // No model slot: the picture is copied, nothing drawn.
    QImage img = v.Render(false);
    EXPECT_EQ(v.w.BackBufferDraws(), 1);
    EXPECT_TRUE(v.Shows(img, 2, 2));
    // With a model slot everything is drawn directly, the picture left alone.
    v.Line(2, 5);
    img = v.Render(false);
    EXPECT_EQ(v.w.BackBufferDraws(), 1);
    EXPECT_TRUE(v.Shows(img, 2, 2));
    EXPECT_TRUE(v.Shows(img, 5, 4));
}

TEST(ModelView, SetUpAndLayoutEditsOfTheUser) {
    View v;
    const Diagram& d = v.w.Dgm();
    EXPECT_EQ(SettingsOf(d).axisTitlesCentered, 1);
    EXPECT_EQ(SettingsOf(d).titleGap, 0.1);
    ASSERT_NE(AxesOf(d).AxisAt(kAxisX, 0), nullptr);
    ASSERT_NE(AxesOf(d).AxisAt(kAxisY, 0), nullptr);
    EXPECT_EQ(AxesOf(d).AxisAt(kAxisY, 0)->labelTitleGap, 0.3);
    // A layout edited by the user stays (code 14); ranges set by the user too.
    v.Render();
    EXPECT_FALSE(v.w.DataInvalid());
    EXPECT_EQ(v.w.OnDiagramChanged(DiagramChangeRecord(0x10E)), 1);
    EXPECT_TRUE(v.w.Flags() & kPrnFixedLayout);
    EXPECT_FALSE(v.w.Flags() & kPrnAxesFixed);
    EXPECT_TRUE(v.w.DataInvalid());
    v.w.OnDiagramChanged(DiagramChangeRecord(0x209));
    EXPECT_TRUE(v.w.Flags() & kPrnAxesFixed);
    // With the fixed layout the paint keeps the diagram where the user put it.
    SetDiagramOrigin(v.w.Dgm(), 0.3, 0.4);
    v.Render();
    EXPECT_EQ(SettingsOf(v.w.Dgm()).originX, 0.3);
    EXPECT_EQ(SettingsOf(v.w.Dgm()).originY, 0.4);
}

TEST(ModelView, CutCopiesTheMarkedSlotsCurveAndHidesIt) {
    win::TestDriver driver;
    View v;
    v.Line(0, 1);
    v.Line(2, 3);
    v.FixRanges();
    v.Render();
    DiagElement e;
    e.Init(kElemCurve, 1, 0); // slot 2 stands at list position 1
    ASSERT_TRUE(v.w.MarkElement(e, false));
    v.w.Send(win::WM_COMMAND, kCmModelCut, 0);
    EXPECT_EQ(FindClipboardFormat(), kClipCurve);
    EXPECT_EQ(v.w.SlotState(2), kSlotHidden);
    EXPECT_EQ(v.w.SlotState(0), kSlotShown);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(ModelView, ShownSlotsStandInTheCurveListInSlotOrder) {
    View v;
    Curve* c0 = v.Line(0, 1);
    Curve* c1 = v.Line(1, 2, false);
    Curve* c2 = v.Line(2, 3, false);
    EXPECT_EQ(v.w.SlotState(1), kSlotHidden);
    v.w.SetCurveSlot(2, true);
    EXPECT_EQ(CurvesOf(v.w.Dgm()).CurveAt(1), c2);
    v.w.SetCurveSlot(1, true);
    EXPECT_EQ(CurvesOf(v.w.Dgm()).CurveAt(0), c0);
    EXPECT_EQ(CurvesOf(v.w.Dgm()).CurveAt(1), c1);
    EXPECT_EQ(CurvesOf(v.w.Dgm()).CurveAt(2), c2);
    EXPECT_EQ(v.w.CurveOfSlot(2), c2);
    // Hidden again, the curve stays with its slot; a slot past 5 has none.
    EXPECT_EQ(v.w.SetCurveSlot(1, false), c1);
    EXPECT_EQ(CurvesOf(v.w.Dgm()).curveCount, 2);
    EXPECT_EQ(CurvesOf(v.w.Dgm()).CurveAt(1), c2);
    EXPECT_EQ(v.w.SetCurveSlot(6, true), nullptr);
    EXPECT_EQ(v.w.SetSlotData(6, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(v.w.CurveOfSlot(4), nullptr);
    // New data replace the shown curve of a slot and leave it hidden.
    Curve* again = v.Line(0, 1.5, false);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(v.w.SlotState(0), kSlotHidden);
    EXPECT_EQ(CurvesOf(v.w.Dgm()).curveCount, 1);
}

TEST(ModelView, SlotStylesAnswerThePreviousStyle) {
    View v;
    Curve* c = v.Line(1, 2);
    c->SetSymbol(21, 50);
    EXPECT_EQ(v.w.SetSlotStyle(1, 1), 2);
    EXPECT_EQ(c->symbolType, 14);
    EXPECT_EQ(c->symbolSize, 30);
    EXPECT_EQ(v.w.SetSlotStyle(7, 1), 1); // only asked
    EXPECT_EQ(c->symbolType, 14);
    EXPECT_EQ(v.w.SetSlotStyle(0, 1), 1);
    EXPECT_EQ(v.w.SetSlotStyle(2, 1), 0);
    EXPECT_EQ(c->symbolType, 21);
    EXPECT_TRUE(v.w.DataInvalid());
    EXPECT_EQ(v.w.SetSlotStyle(1, 4), -1);
    EXPECT_EQ(v.w.SetSlotStyle(1, 6), -1);
}

// Fail the curves of palette colour 3 (model slot 1) or 2 (data slot 0).
void FailingModelPainter(Diagram& d, Curve& c, int32_t) {
    if (c.colorIndex == 3) LayoutOf(d).drawStatus.Set(610, 3, "Modell kaputt", 0);
}
void FailingDataPainter(Diagram& d, Curve& c, int32_t) {
    if (c.colorIndex == 2) LayoutOf(d).drawStatus.Set(610, 3, "Daten kaputt", 0);
}

TEST(ModelView, DrawingProblemsNameTheirPhaseOnce) {
    struct Case {
        DiagramCurvePainter painter;
        const char* caption;
        const char* text;
        bool stops; // data problems stop the drawing, model problems do not
    };
    for (const Case& k : {Case{&FailingModelPainter, kModelErrorCaption, "Modell kaputt", false},
                          Case{&FailingDataPainter, kDataStoppedCaption, "Daten kaputt", true}}) {
        win::TestDriver driver;
        View v;
        SetDiagramCurvePainter(kDiagram2D, k.painter);
        v.Line(0, 1);
        v.Line(1, 2);
        v.FixRanges();
        bool answer = true;
        v.Render(true, &answer);
        EXPECT_EQ(answer, k.stops) << k.text; // false when the model failed
        ASSERT_EQ(driver.Boxes().size(), 1u) << k.text;
        EXPECT_EQ(driver.Boxes()[0].caption, k.caption);
        EXPECT_NE(driver.Boxes()[0].text.find(k.text), std::string::npos);
        EXPECT_EQ(v.w.DrawingStopped(), k.stops) << k.text;
        EXPECT_EQ(v.w.DataInvalid(), k.stops) << k.text;
        // The next paint shows no second box; a stopped window is light grey.
        const QImage img = v.Render(true, &answer);
        EXPECT_EQ(driver.Boxes().size(), 1u) << k.text;
        const QRgb grey = qRgb(0xC0, 0xC0, 0xC0);
        EXPECT_EQ(img.pixel(3, 3) == grey, k.stops) << k.text;
        if (k.stops) {
            EXPECT_EQ(img.pixel(200, 150), grey);
        }
    }
}

TEST(ModelView, CurvesAndDiagramsAreNotPasted) {
    win::TestDriver driver;
    View v;
    v.Line(0, 1);
    // A curve of another diagram goes to the clipboard in its own format.
    DiagramPtr otherOwned = MakeDiagram(kDiagram2D);
    Diagram& other = *otherOwned;
    AddCurveFromArrays(other, Values({0, 1}), Values({1, 2}), nullptr, 1, true, false);
    DiagElement curve;
    curve.Init(kElemCurve, 0, 0);
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, &other, &curve), nullptr);
    ASSERT_EQ(FindClipboardFormat(), kClipCurve);
    EXPECT_FALSE(v.w.Paste(false));
    EXPECT_TRUE(driver.Boxes().empty());
    v.w.Send(win::WM_COMMAND, kCmModelPaste, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Diagramme und Kurven können nicht in Modellansichten eingefügt werden!");
    EXPECT_EQ(CurvesOf(v.w.Dgm()).curveCount, 1);
}

TEST(ModelView, DeleteHidesTheMarkedSlotsTheOwnerAllows) {
    ViewOf<KeepingView> v;
    KeepingView& w = v.w;
    for (int32_t slot : {0, 1, 2}) {
        w.SetSlotData(slot, v.Keep(Values({0, 10})), v.Keep(Values({1, 2.0 + slot})), 2);
        w.SetCurveSlot(slot, true);
    }
    ScalingOf(w.Dgm()).AutoScaleAll(true);
    const double highBefore = AxesOf(w.Dgm()).AxisAt(kAxisY, 0)->rangeMax;
    w.Widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Widget()));
    w.Widget()->repaint();
    QCoreApplication::processEvents();

    // A marked curve: only its slot goes.
    DiagElement e;
    e.Init(kElemCurve, 1, 0);
    ASSERT_TRUE(w.MarkElement(e, false));
    QTest::keyClick(w.Widget(), Qt::Key_Delete);
    EXPECT_EQ(w.SlotState(1), kSlotHidden);
    EXPECT_EQ(w.SlotState(2), kSlotShown);
    EXPECT_EQ(CurvesOf(w.Dgm()).curveCount, 2);

    // The marked diagram body: every slot the owner allows.
    e.Init(kElemDataArea, 0, 0);
    ASSERT_TRUE(w.MarkElement(e, false));
    QTest::keyClick(w.Widget(), Qt::Key_Delete);
    EXPECT_EQ(w.SlotState(0), kSlotShown);
    EXPECT_EQ(w.SlotState(2), kSlotHidden);
    EXPECT_EQ(CurvesOf(w.Dgm()).curveCount, 1);
    // The axes follow what is left (y up to 2 instead of 4).
    EXPECT_LT(AxesOf(w.Dgm()).AxisAt(kAxisY, 0)->rangeMax, highBefore);
    EXPECT_TRUE(w.DataInvalid());
}

} // namespace
