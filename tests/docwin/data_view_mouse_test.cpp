// A rectangle dragged over a data view: it zooms the view's axes, with Shift to
// the exact values, and with Ctrl it opens the section dialog for the shown sets.
#include "docwin/data_view.h"

#include "data_view_fixture.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "docwin/dset_section.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_layout.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace win;

class DataViewMouseTest : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        RegisterSectionDialog();
        MakeCurves(2);
        view = View({0});
        ASSERT_NE(view, nullptr);
        frame->Widget()->show();
        view->Parent()->Widget()->resize(600, 450);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->Widget()));
        view->Widget()->repaint();
        QApplication::processEvents();
        // A window that just got the focus ignores its first press.
        QTest::mouseMove(view->Widget(), QPoint(1, 1));
    }
    void TearDown() override {
        TestDriver::ReleaseModifiers();
        client->SetSectionDialog(nullptr);
        SetSectionRequestHandler(nullptr);
        DataViewTest::TearDown();
    }
    // The pixel of a point of the plot box (0 to 1 across it).
    QPoint BoxPoint(double nx, double ny) const {
        const double norm[3] = {nx, ny, 0};
        double page[2];
        LayoutOf(view->Diag()).NormToPage(norm, page);
        const POINT p = view->PagePixel(page[0], page[1]);
        return {p.x, p.y};
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys) {
        QWidget* w = view->Widget();
        QTest::mouseMove(w, from);
        QTest::mousePress(w, Qt::LeftButton, keys, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(w, from + (to - from) * i / 4);
        QTest::mouseRelease(w, Qt::LeftButton, keys, to);
        QApplication::processEvents();
    }
    // The value of a fraction of an axis before the drag changes it.
    double ValueAt(int32_t kind, double fraction) const {
        return AxesOf(view->Diag()).AxisAt(kind, 0)->FractionToValue(fraction);
    }
    // One pixel in values of axis kind, the tolerance of a dragged position.
    double PixelTolerance(int32_t kind) const {
        const QPoint a = BoxPoint(0, 0), b = BoxPoint(1, 1);
        const int pixels = kind == kAxisX ? std::abs(b.x() - a.x()) : std::abs(b.y() - a.y());
        const Axis* axis = AxesOf(view->Diag()).AxisAt(kind, 0);
        return 2.0 * (axis->rangeMax - axis->rangeMin) / std::max(pixels, 1);
    }

    DataWindow* view = nullptr;
    TestDriver driver;
};

TEST_F(DataViewMouseTest, ShiftDragZoomsBothAxesToTheRectangleExactly) {
    const double x0 = ValueAt(kAxisX, 0.2), x1 = ValueAt(kAxisX, 0.6);
    const double y0 = ValueAt(kAxisY, 0.3), y1 = ValueAt(kAxisY, 0.7);
    const double tx = PixelTolerance(kAxisX), ty = PixelTolerance(kAxisY);
    Drag(BoxPoint(0.2, 0.3), BoxPoint(0.6, 0.7), Qt::ShiftModifier);
    const Axis* x = AxesOf(view->Diag()).AxisAt(kAxisX, 0);
    const Axis* y = AxesOf(view->Diag()).AxisAt(kAxisY, 0);
    EXPECT_NEAR(x->rangeMin, x0, tx);
    EXPECT_NEAR(x->rangeMax, x1, tx);
    EXPECT_NEAR(y->rangeMin, y0, ty);
    EXPECT_NEAR(y->rangeMax, y1, ty);
    // The zoom stays when the sets change.
    EXPECT_TRUE(view->StateFlags() & kViewLimitsFixed);
    EXPECT_TRUE(static_cast<DMDIChild*>(view->Parent())->ModifiedState(-3));
}

TEST_F(DataViewMouseTest, PlainDragFitsTheAxesAroundTheRectangle) {
    const double x0 = ValueAt(kAxisX, 0.25), x1 = ValueAt(kAxisX, 0.55);
    Drag(BoxPoint(0.25, 0.3), BoxPoint(0.55, 0.7), Qt::NoModifier);
    const Axis* x = AxesOf(view->Diag()).AxisAt(kAxisX, 0);
    const double tx = PixelTolerance(kAxisX);
    EXPECT_LE(x->rangeMin, x0 + tx);
    EXPECT_GE(x->rangeMax, x1 - tx);
    EXPECT_LT(x->rangeMax - x->rangeMin, 9.0); // narrower than the whole curve
}

TEST_F(DataViewMouseTest, CtrlDragOpensTheSectionDialogForTheShownSet) {
    const double x0 = ValueAt(kAxisX, 0.2), x1 = ValueAt(kAxisX, 0.7);
    Drag(BoxPoint(0.2, 0.3), BoxPoint(0.7, 0.7), Qt::ControlModifier);
    auto* holder = dynamic_cast<SectionDialogHolder*>(client->SectionDialog());
    ASSERT_NE(holder, nullptr);
    VelquoSubDialog* d = holder->Dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Current(), 0);
    EXPECT_EQ(d->Mode(), 1); // one curve: the user may choose another set
    EXPECT_EQ(d->GetWindowText().rfind("Ausschnitt in ", 0), 0u);
    // The axes stay as they were.
    EXPECT_NEAR(AxesOf(view->Diag()).AxisAt(kAxisX, 0)->FractionToValue(0.2), x0, 1e-9);
    TestDriver::Click(*d, IDOK);
    QApplication::processEvents();
    // x = 0 .. 9: the section holds the points inside the dragged X range.
    uint32_t desc[4];
    client->At(0)->X.GetDimDesc(0, desc);
    const uint32_t first = uint32_t(std::ceil(x0)), last = uint32_t(std::floor(x1));
    EXPECT_EQ(desc[0], first);
    EXPECT_EQ(desc[1], last - first + 1);
}

} // namespace
