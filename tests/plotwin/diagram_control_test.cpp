// The diagram control: all diagrams drawn, a click that picks the other diagram
// (the next paint draws only it), a dragged range that zooms (Ctrl with one axis
// group zooms group 0), the double-click that fits the axes again, the context
// menu with its copy and help commands, Ctrl+C, the point limit, the preview of
// data sets and the caption of a drawing that broke off.
#include "plotwin/diagram_control.h"

#include "notice_frame.h"

#include "core/datasets/dset.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_mem_file.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialog.h"
#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_painters.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/plot_records.h"
#include "plot/model/diagram_layout.h"
#include "plotwin/plot_clipboard.h"
#include "support/core/test_arrays.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A parent dialog that keeps the help requests of its controls.
class HelpFrame : public NoticeFrame {
public:
    using NoticeFrame::NoticeFrame;
    // The declaration here and the definition after the class belong together: the table routes
    // WM_HELP to EvHelp, and without an entry the request would not be counted.
    VQ_DECLARE_RESPONSE_TABLE(HelpFrame);
    // The message parameter carries the address of the structure. The contents are copied, so the
    // tests can read them after the message has been handled.
    win::LRESULT EvHelp(win::WPARAM, win::LPARAM lp) {
        help = *reinterpret_cast<const win::HELPINFO*>(lp);
        ++helpRequests;
        return 1;
    }
    win::HELPINFO help;
    int helpRequests = 0;
};

VQ_DEFINE_RESPONSE_TABLE(HelpFrame, NoticeFrame, win::OnMessage<&HelpFrame::EvHelp>(win::WM_HELP));

// A diagram at x0 with a horizontal line at y = 5 over 0..10 in the colour.
Diagram* ColouredLineDiagram(double x0, int16_t colour) {
    Diagram* d = NewLineDiagram(x0, 0.2, 0.3, 0.6, 0, 5, 5);
    Curve* c = CurvesOf(*d).CurveAt(0);
    // The colour index also identifies a diagram in the tests: 2 is the left one, 4 the right one.
    // The pixel counts and the painter that reports an error both depend on it.
    c->colorIndex = colour;
    c->symbolType = 0;
    c->lineWidth = 300;
    return d;
}

// The colour value keeps red in its lowest byte: 0x123456 gives red 0x56, green 0x34 and blue
// 0x12.
QRgb RgbDiagramControl(int32_t colour) {
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Pixels of the colour in the columns [x0, x1).
int CountColour(const QImage& img, QRgb colour, int x0, int x1) {
    // Only exact matches count, so blended edge pixels are left out. Because x1 is excluded, the
    // ranges 0..200 and 200..400 share no column. The columns are not clipped; x1 must not exceed
    // the image width.
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = x0; x < x1; ++x)
            n += img.pixel(x, y) == colour;
    }
    return n;
}

// Sets up a control with two line diagrams, index 0 on the left and index 1 on the right. With
// show = false it stays hidden, which is enough for tests that paint into an image; mouse and key
// input needs the shown form.
struct Control {
    HelpFrame frame;
    DiagControl* c = nullptr;
    QWidget* widget = nullptr;

    explicit Control(bool show = true) {
        // The curve painter is registered per diagram type and not per control, so it is installed
        // before anything draws and taken out again in the destructor.
        InstallCurvePainter2D();
        frame.Create();
        c = new DiagControl(&frame, 101);
        c->Create();
        c->SetSizeMode(1);
        c->AddDiagram(ColouredLineDiagram(0.1, 2), 1, "links", -1);
        c->AddDiagram(ColouredLineDiagram(0.6, 4), 1, "rechts", -1);
        widget = c->Widget();
        frame.Widget()->resize(400, 300);
        // The same 400 x 300 as the image in Render, so pixel positions agree between the widget
        // and the picture.
        c->MoveWindow(0, 0, 400, 300);
        if (!show) return;
        frame.Widget()->show();
        c->ShowWindow(win::SW_SHOW);
        // Input is sent only once the window is exposed and has painted, so that the clicks meet a
        // finished layout.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.Widget()->window()));
        widget->repaint();
        QCoreApplication::processEvents();
        // A window that just got the focus ignores its first press.
        QTest::mouseMove(widget, QPoint(1, 1));
    }
    ~Control() {
        // Modifier keys are released here too, so that a Ctrl pressed in one test does not reach
        // the next one.
        win::TestDriver::ReleaseModifiers();
        // This also removes a painter that a test put in place of the usual one.
        SetDiagramCurvePainter(kDiagram2D, nullptr);
    }
    // The fill colour makes untouched areas visible: an erasing paint covers it with the button
    // face, while a paint that skips erasing leaves it standing.
    QImage Render(QRgb fill = qRgb(255, 255, 255)) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(fill);
        win::BitmapDC dc(img);
        c->Paint(dc, true);
        return img;
    }
    // The pixel of a value pair of diagram i.
    QPoint At(int32_t i, double x, double y) const {
        const Diagram* d = c->diagrams.DiagramAt(i);
        // The value becomes a fraction of the axis, is scaled by the plot width and moved by the
        // origin. With origin 0.1 and width 0.3, a value at 0.3 of the axis lies at 0.1 + 0.3 x
        // 0.3 = 0.19 of the page. The current axis range counts, so the same value has another
        // pixel after a zoom.
        const double px =
            SettingsOf(*d).originX +
            ScalingOf(*d).ValueToFraction(kAxisX, nullptr, x, -1) * SettingsOf(*d).relWidth;
        const double py =
            SettingsOf(*d).originY +
            ScalingOf(*d).ValueToFraction(kAxisY, nullptr, y, -1) * SettingsOf(*d).relHeight;
        const win::POINT p = c->PagePixel(px, py);
        return {p.x, p.y};
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseMove(widget, from);
        QTest::mousePress(widget, Qt::LeftButton, keys, from);
        // The way is covered in quarters, so the control sees moves with the button down before
        // the release. From x = 40 to 80 the stops are 50, 60, 70 and 80, the last one being the
        // end point.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(widget, from + (to - from) * i / 4);
        QTest::mouseRelease(widget, Qt::LeftButton, keys, to);
    }
    void Click(QPoint at) {
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }
};

TEST(DiagramControl, TakesThePlaceOfItsTemplateControl) {
    std::string error;
    ASSERT_EQ(win::RegisterDialogTemplates("DIALOG 9301 0 0 200 150 \"Vorschau\"\n"
                                           "  CUSTOM 120 10 10 180 100 \"Bild\" 0 Diagramm\n"
                                           "  BUTTON 1 10 120 40 14 \"OK\"\n"
                                           "END\n",
                                           &error),
              1)
        << error;
    win::Dialog dialog(nullptr, 9301);
    // The control is made before the dialog is created, and with id 120 as in the CUSTOM line; by
    // that id the template's place is matched to it.
    auto* c = new DiagControl(&dialog, 120);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetDlgItem(120), c);
    ASSERT_TRUE(c->IsCreated());
    const win::RECT r = c->GetClientRect();
    // The expected size goes through the dialog's own unit conversion, so the test does not depend
    // on the pixel size of a dialog unit.
    EXPECT_EQ(r.Width(), dialog.DialogUnitsX(180));
    EXPECT_EQ(r.Height(), dialog.DialogUnitsY(100));
    EXPECT_EQ(c->GetId(), 120);
    // Scaled from its set-up on, before any paint.
    EXPECT_TRUE(c->scaled);
}

TEST(DiagramControl, AllDiagramsAreDrawnOnTheButtonFace) {
    Control t(false);
    const QImage img = t.Render();
    const OutputDevice& device = *t.c;
    EXPECT_GT(CountColour(img, RgbDiagramControl(device.PaletteColor(2)), 0, 200), 50);
    // No pixel of the left line in the right half: the two drawings stay apart, which the later
    // tests rely on when they tell the diagrams by colour and column.
    EXPECT_EQ(CountColour(img, RgbDiagramControl(device.PaletteColor(2)), 200, 400), 0);
    EXPECT_GT(CountColour(img, RgbDiagramControl(device.PaletteColor(4)), 200, 400), 50);
    // The expected background comes from the current palette, as the button colour depends on the
    // desktop style. Pixel (2, 2) lies outside both diagrams.
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    EXPECT_EQ(img.pixel(2, 2), face.rgb());
    EXPECT_EQ(t.c->baseFont.lfHeight, 180);
}

TEST(DiagramControl, ClickingTheOtherDiagramMarksItAndDrawsOnlyIt) {
    Control t;
    ASSERT_EQ(t.c->diagrams.CurrentIndex(), 0);
    // The point (3, 2) is well away from the line at y = 5, so the click marks the diagram as a
    // whole and not its curve.
    t.Click(t.At(1, 3, 2));
    EXPECT_EQ(t.c->diagrams.CurrentIndex(), 1);
    ASSERT_NE(t.c->MarkedObject(), nullptr);
    EXPECT_EQ(t.c->MarkedObject()->type, kElemDiagram);
    EXPECT_EQ(t.c->currentDiagram, t.c->diagrams.DiagramAt(1));
    // This flag makes the next paint a partial one, and that paint uses it up. The widget must not
    // paint between the click and Render, or the picture below would be a full one.
    ASSERT_EQ(t.c->skipErase, 1);
    // The next paint neither erases nor draws the other diagram.
    const QRgb old = qRgb(1, 2, 3);
    QImage img = t.Render(old);
    const OutputDevice& device = *t.c;
    EXPECT_EQ(CountColour(img, RgbDiagramControl(device.PaletteColor(2)), 0, 400), 0);
    EXPECT_GT(CountColour(img, RgbDiagramControl(device.PaletteColor(4)), 200, 400), 50);
    // The fill is still there, so the background was not erased.
    EXPECT_EQ(img.pixel(2, 2), old);
    // Only once.
    img = t.Render(old);
    EXPECT_GT(CountColour(img, RgbDiagramControl(device.PaletteColor(2)), 0, 200), 50);
}

TEST(DiagramControl, ADraggedRangeZoomsAndADoubleClickFitsAgain) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers keys;
    };
    // With one axis group, Ctrl (group 1) falls back to group 0.
    for (const Case& k : {Case{"none", {}}, Case{"Ctrl", Qt::ControlModifier}}) {
        // Each case gets a new control, since a zoomed axis from the first case would spoil the
        // second.
        Control t;
        // The new limits may be rounded outwards from the dragged ones. The bounds below leave
        // room for that and 0.05 for the pixel grid: an X range of 2..4 passes for a drag from 2.2
        // to 3.8.
        t.Drag(t.At(0, 2.2, 2.2), t.At(0, 3.8, 6.8), k.keys);
        win::TestDriver::ReleaseModifiers();
        const Axis* x = AxesOf(*t.c->diagrams.DiagramAt(0)).AxisAt(kAxisX, 0);
        const Axis* y = AxesOf(*t.c->diagrams.DiagramAt(0)).AxisAt(kAxisY, 0);
        EXPECT_LE(x->rangeMin, 2.25) << k.name;
        EXPECT_GE(x->rangeMin, 1.5) << k.name;
        EXPECT_GE(x->rangeMax, 3.75) << k.name;
        EXPECT_LE(x->rangeMax, 4.5) << k.name;
        EXPECT_LE(y->rangeMin, 2.25) << k.name;
        EXPECT_GE(y->rangeMax, 6.75) << k.name;
        // Shows that Y was really narrowed: 2..7 spans 5 and passes, a range left at 0..10 would
        // not.
        EXPECT_LT(y->rangeMax - y->rangeMin, 7) << k.name;
        // The whole drag sends one notice, not one for each move or each axis.
        EXPECT_EQ(t.frame.notices, 1) << k.name;
        // The other diagram is untouched.
        EXPECT_EQ(AxesOf(*t.c->diagrams.DiagramAt(1)).AxisAt(kAxisX, 0)->rangeMax, 10) << k.name;

        // A double-click in the plot fits the axes to the data again.
        t.widget->repaint();
        // Worked out only after the zoom, because the pixel follows from the new axis ranges; (3,
        // 3) lies inside them.
        const QPoint inside = t.At(0, 3, 3);
        QTest::mouseMove(t.widget, inside);
        QTest::mouseDClick(t.widget, Qt::LeftButton, {}, inside);
        // The axis pointers fetched before the double-click are read again, so the fit has to
        // change the axes in place and not replace them.
        EXPECT_LE(x->rangeMin, 0) << k.name;
        EXPECT_GE(x->rangeMax, 10) << k.name;
    }
}

TEST(DiagramControl, ContextMenuCopiesTheMarkedDiagramOrAsksForHelp) {
    // Created before the control, so that menus and boxes are caught from the start.
    win::TestDriver driver;
    Control t;
    // Nothing marked: only the help.
    driver.ChooseNextMenuItem(kCmControlHelp);
    t.c->Send(win::WM_CONTEXTMENU, 0, win::MAKELPARAM(10, 10));
    // Lets anything that the choice has posted arrive before the results are checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(driver.Menus().size(), 1u);
    ASSERT_EQ(driver.Menus()[0].items.size(), 1u);
    EXPECT_EQ(driver.Menus()[0].items[0].text, "Direkt&hilfe");
    ASSERT_EQ(t.frame.helpRequests, 1);
    // The size of HELPINFO with 64-bit handles: three 4-byte numbers and 4 bytes of padding, then
    // handle, context id and mouse position with 8 bytes each, 16 + 24 = 40.
    EXPECT_EQ(t.frame.help.cbSize, 40u);
    // Type 1 says that the help is wanted for a window and not for a menu item; the id 101 is the
    // one the fixture gave the control.
    EXPECT_EQ(t.frame.help.iContextType, 1);
    EXPECT_EQ(t.frame.help.iCtrlId, 101);
    EXPECT_EQ(t.frame.help.hItemHandle, t.c->GetHandle());

    t.Click(t.At(1, 3, 2));
    ASSERT_NE(t.c->MarkedObject(), nullptr);
    // The choice is set before the message is sent, because the menu is answered while the message
    // is being handled.
    driver.ChooseNextMenuItem(kCmControlCopy);
    t.c->Send(win::WM_CONTEXTMENU, 0, win::MAKELPARAM(10, 10));
    QCoreApplication::processEvents();
    // The driver keeps adding to its list, so the second menu is at index 1.
    ASSERT_EQ(driver.Menus().size(), 2u);
    const auto& items = driver.Menus()[1].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, kCmControlCopy);
    EXPECT_NE(items[0].text.find(" &kopieren"), std::string::npos);
    EXPECT_TRUE(items[1].IsSeparator());
    EXPECT_EQ(items[2].id, kCmControlHelp);
    EXPECT_EQ(FindClipboardFormat(), kClipDiagram);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(DiagramControl, CtrlCCopiesTheMarkedElement) {
    Control t;
    win::TestDriver::ReleaseModifiers();
    t.Click(t.At(1, 3, 2));
    ASSERT_NE(t.c->MarkedObject(), nullptr);
    // A curve in the clipboard first, so that the copy shows.
    DiagElement curve;
    curve.Init(kElemCurve, 0, 0);
    // A null result means that the copy worked; the format check after it confirms this.
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, t.c->diagrams.DiagramAt(0), &curve), nullptr);
    ASSERT_EQ(FindClipboardFormat(), kClipCurve);
    // With Shift held as well the key is not the copy command, so the curve stays in the
    // clipboard.
    QTest::keyClick(t.widget, Qt::Key_C, Qt::ShiftModifier | Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    EXPECT_EQ(FindClipboardFormat(), kClipCurve);
    QTest::keyClick(t.widget, Qt::Key_C, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    EXPECT_EQ(FindClipboardFormat(), kClipDiagram);
}

TEST(DiagramControl, PointLimitReachesEveryDiagram) {
    Control t(false);
    t.c->SetPointLimit(5000);
    // Added after the limit was set: the control must hand the limit to later diagrams as well as
    // to the two it already holds.
    t.c->AddDiagram(ColouredLineDiagram(0.3, 3), 1, nullptr, -1);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(SettingsOf(*t.c->diagrams.DiagramAt(i)).pointLimit, 5000u) << i;
    t.c->RemoveAllDiagrams();
    EXPECT_EQ(t.c->diagrams.Count(), 0);
    // The pointer to the current diagram is cleared together with the list, so it does not outlive
    // the diagrams.
    EXPECT_EQ(t.c->currentDiagram, nullptr);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // The filter only looks on: answering false lets the event go on to the widget, which
        // still paints.
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(DiagramControl, OnlyARaisedLimitRedraws) {
    struct Case {
        int32_t from, to;
        bool redraws;
    };
    // The step from 0 to 5000 does not count as raising the limit, although the number grows; only
    // 5000 to 10000 does.
    for (const Case& k :
         {Case{0, 5000, false}, Case{5000, 10000, true}, Case{10000, 5000, false}}) {
        Control t;
        PaintCounter counter;
        t.widget->installEventFilter(&counter);
        t.c->SetPointLimit(k.from);
        // Paints from showing the window and from the first limit are worked off before the
        // counter is cleared, so that only the second change is measured.
        QCoreApplication::processEvents();
        counter.paints = 0;
        t.c->SetPointLimit(k.to);
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, k.redraws) << k.from << " -> " << k.to;
        // The counter is destroyed before the control, as it was declared later, so it is taken
        // off while both exist.
        t.widget->removeEventFilter(&counter);
    }
}

TEST(DiagramControl, PreviewOfDataSets) {
    Control t(false);
    // Starts from an empty list, so that the final count of 4 covers the previews alone.
    t.c->RemoveAllDiagrams();
    d2DSet empty;
    // A set without data gives null and adds no entry.
    EXPECT_EQ(t.c->PreviewDataSet(empty, nullptr, "leer"), nullptr);

    // X and Y: a 2-D curve; the set keeps its arrays.
    d2DSet curve;
    // Four points and no columns for Z, which makes the preview two-dimensional.
    curve.SetSize(4, 0);
    for (int32_t i = 0; i < 4; ++i) {
        curve.X.At1D<double>(i) = i;
        // The values are 0, 1, 4 and 9, so the fitted Y axis has to reach at least 9.
        curve.Y.At1D<double>(i) = i * i;
    }
    Diagram* d = t.c->PreviewDataSet(curve, nullptr, "Parabel");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SettingsOf(*d).diagramType, kDiagram2D);
    EXPECT_EQ(CurvesOf(*d).curveCount, 1);
    EXPECT_EQ(curve.X.Count(), 4);
    EXPECT_NEAR(SettingsOf(*d).relWidth, 0.88, 1e-9);
    EXPECT_GE(AxesOf(*d).AxisAt(kAxisY, 0)->rangeMax, 9);

    // Only an X array: still a 2-D preview.
    d2DSet lone;
    lone.X.Construct1D(kArryDouble, 3);
    for (int32_t i = 0; i < 3; ++i)
        lone.X.At1D<double>(i) = 2 * i;
    Diagram* l = t.c->PreviewDataSet(lone, nullptr, "X");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(SettingsOf(*l).diagramType, kDiagram2D);

    // A grid of a single column: 3-D, widened.
    d2DSet grid;
    grid.SetSize(5, 1);
    for (int32_t i = 0; i < 5; ++i) {
        grid.X.At1D<double>(i) = i;
        *static_cast<double*>(grid.Z.Array2DElementPtr(i, 0)) = i;
    }
    grid.Y.At1D<double>(0) = 0;
    Diagram* g = t.c->PreviewDataSet(grid, nullptr, "Spalte");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(SettingsOf(*g).diagramType, kDiagram3D);
    // Against a grid of two columns: widened by 1.4 x 1.3 instead of 1.1 x 1.1.
    d2DSet wide;
    wide.SetSize(5, 2);
    for (int32_t i = 0; i < 5; ++i) {
        wide.X.At1D<double>(i) = i;
        for (int32_t j = 0; j < 2; ++j)
            *static_cast<double*>(wide.Z.Array2DElementPtr(i, j)) = i + j;
    }
    wide.Y.At1D<double>(0) = 0;
    wide.Y.At1D<double>(1) = 1;
    Diagram* w = t.c->PreviewDataSet(wide, nullptr, "Gitter");
    ASSERT_NE(w, nullptr);
    // Comparing two previews cancels the size they share and leaves only the factors: 1.4 / 1.1 is
    // about 1.27 in width, 1.3 / 1.1 about 1.18 in height.
    EXPECT_NEAR(SettingsOf(*g).relWidth / SettingsOf(*w).relWidth, 1.4 / 1.1, 1e-9);
    EXPECT_NEAR(SettingsOf(*g).relHeight / SettingsOf(*w).relHeight, 1.3 / 1.1, 1e-9);
    // The first preview stays at index 0 and each later one goes in at index 1, pushing the older
    // ones back. So the rest reads in reverse order of creation: wide, grid, lone.
    EXPECT_EQ(t.c->diagrams.Count(), 4);
    EXPECT_EQ(t.c->diagrams.DiagramAt(1), w); // always the second entry
    EXPECT_EQ(t.c->diagrams.DiagramAt(2), g);
    EXPECT_EQ(t.c->diagrams.DiagramAt(3), l);
}

TEST(DiagramControl, ABrokenDrawingNamesTheDiagram) {
    win::TestDriver driver;
    Control t(false);
    // Replaces the painter that the fixture installed, so it must come after the fixture. It draws
    // nothing and reports an error only for colour 4, the right diagram.
    SetDiagramCurvePainter(kDiagram2D, [](Diagram& d, Curve& c, int32_t) {
        if (c.colorIndex == 4) LayoutOf(d).drawStatus.Set(610, 3, "Kaputt", 0);
    });
    t.Render();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    // The caption counts from 1, so the diagram at index 1 is named as number 2.
    EXPECT_EQ(driver.Boxes()[0].caption, "Abbruch nach Fehler beim Zeichnen von Diagramm 2!");
    // The same problem is not shown again with every paint.
    t.Render();
    EXPECT_EQ(driver.Boxes().size(), 1u);
}

} // namespace
