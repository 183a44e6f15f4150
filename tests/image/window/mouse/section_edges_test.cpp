// Section and region frames under the mouse: a drag that starts on a frame's
// edge moves that edge; a Ctrl-click on an edge without a tool removes the
// section or region; with the image list on, "Ausschnitt wählen:" decides which
// section a drag defines; and the pixel information names the masters' values
// at the pixel.
#include "image_window_fixture.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/geometry/image_rect.h"
#include "image/geometry/region_list.h"
#include "image/calib/masters/master_frame.h"
#include "platform/testing/test_driver.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/section_operations.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t kW = 64, kH = 48;

Arry GreySectionEdges(uint16_t base) {
    Arry a;
    MakePixelArray(a, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const auto v = uint16_t(base + 16 * x + y);
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

ImageRect Rect(uint32_t x, uint32_t w, uint32_t y, uint32_t h) {
    ImageRect r;
    r.x = AxisRange{x, w, 1};
    r.y = AxisRange{y, h, 1};
    return r;
}

class SectionEdgesTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        view->SetLocalImage(GreySectionEdges(1000));
        view->AsWindow().Widget()->grab();
        Settle();
    }
    void TearDown() override {
        WindowMouse::PixelInfoMode() = 0;
        ImageWindowTest::TearDown();
    }
    // Screen points: x as the image's, y counted from the image's top.
    void DragScreen(QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QWidget* w = view->AsWindow().Widget();
        QTest::mouseMove(w, from);
        QTest::mousePress(w, Qt::LeftButton, keys, from);
        for (const QPoint at : {from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)),
                             Qt::NoButton, Qt::LeftButton, keys);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, keys, to);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    void CtrlClick(QPoint at) {
        QTest::mouseClick(view->AsWindow().Widget(), Qt::LeftButton, Qt::ControlModifier, at);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // The screen row of the top edge of a rectangle (rows from the bottom).
    static int Top(const ImageRect& r) { return kH - 1 - int(r.y.start + r.y.count); }
    static int Bottom(const ImageRect& r) { return kH - 1 - int(r.y.start); }

    win::TestDriver driver;
};

// Dragging the right edge of section 1 widens it, the other edges stay; the
// bottom-left corner moves both of its edges.
TEST_F(SectionEdgesTest, ADragFromAnEdgeMovesThatEdge) {
    *view->SectionOps().GetSection(0) = Rect(10, 20, 8, 16);
    Settle();
    DragScreen(QPoint(30, 30), QPoint(41, 33));
    EXPECT_EQ(*view->SectionOps().GetSection(0), Rect(10, 31, 8, 16));
    EXPECT_EQ(view->SectionOps().GetActiveSection(), nullptr) << "an edge drag activates nothing";
    const ImageRect moved = *view->SectionOps().GetSection(0);
    DragScreen(QPoint(10, Bottom(moved)), QPoint(4, Bottom(moved) + 5));
    EXPECT_EQ(*view->SectionOps().GetSection(0), Rect(4, 37, 3, 21));
    // Away from every edge a drag defines section 3 as before.
    DragScreen(QPoint(50, 5), QPoint(60, 12));
    EXPECT_EQ(view->SectionOps().ActiveSectionIndex(), 2);
}

// A region's edge dragged replaces that region; Ctrl-clicks on edges remove
// the region and the section; a Ctrl-click elsewhere removes nothing.
TEST_F(SectionEdgesTest, CtrlClickOnAnEdgeRemovesTheSectionOrRegion) {
    *view->SectionOps().GetSection(1) = Rect(5, 10, 5, 10);
    RegionList::Append(view->SectionOps().Regions(), Rect(40, 10, 20, 10));
    RegionList::Append(view->SectionOps().Regions(), Rect(30, 5, 35, 5));
    Settle();
    const ImageRect region = Rect(40, 10, 20, 10);
    DragScreen(QPoint(40, Top(region) + 4), QPoint(36, Top(region) + 6));
    ImageRect r;
    ASSERT_TRUE(RegionList::GetRect(view->SectionOps().Regions(), 0, r));
    EXPECT_EQ(r, Rect(36, 14, 20, 10));
    EXPECT_EQ(RegionList::Count(view->SectionOps().Regions()), 2);

    CtrlClick(QPoint(58, 2)); // no edge near
    EXPECT_EQ(RegionList::Count(view->SectionOps().Regions()), 2);
    EXPECT_FALSE(view->SectionOps().GetSection(1)->IsWhole());
    CtrlClick(QPoint(50, Bottom(r)));
    ASSERT_EQ(RegionList::Count(view->SectionOps().Regions()), 1);
    ASSERT_TRUE(RegionList::GetRect(view->SectionOps().Regions(), 0, r));
    EXPECT_EQ(r, Rect(30, 5, 35, 5));
    CtrlClick(QPoint(15, 40));
    EXPECT_TRUE(view->SectionOps().GetSection(1)->IsWhole());
    EXPECT_TRUE(driver.Boxes().empty());
}

// With the list on and section 1 set, a drag asks which section it defines:
// "&2. Ausschnitt" takes it as section 2; with the delete box ticked the chosen
// section is cleared instead; Cancel changes nothing.
TEST_F(SectionEdgesTest, WithTheListOnTheDialogChoosesTheSection) {
    const std::string path = MakeFolder("section_choice").string() + "/a.fits";
    ASSERT_EQ(WriteFitsImage(path, GreySectionEdges(1000), false, 0, nullptr, FitsWriteOptions{}),
              nullptr);
    view->List().AddFromBuffer(path.c_str(), 1);
    view->List().active = true;
    *view->SectionOps().GetSection(0) = Rect(2, 4, 2, 4);
    std::string caption;
    driver.OnNextModal([&](win::Window& dialog) {
        caption = dialog.GetWindowText();
        win::TestDriver::Click(dialog, 19277);
    });
    DragScreen(QPoint(30, 10), QPoint(50, 30));
    EXPECT_EQ(caption, "Ausschnitt wählen:");
    EXPECT_EQ(*view->SectionOps().GetSection(1), Rect(30, 20, 17, 20));

    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::Click(dialog, 19279);
        win::TestDriver::Click(dialog, 19276);
    });
    DragScreen(QPoint(20, 5), QPoint(26, 9));
    EXPECT_TRUE(view->SectionOps().GetSection(0)->IsWhole());
    EXPECT_EQ(*view->SectionOps().GetSection(1), Rect(30, 20, 17, 20));

    // Section 1 free again and a small rectangle: it is taken without a question.
    DragScreen(QPoint(20, 20), QPoint(25, 28));
    EXPECT_EQ(*view->SectionOps().GetSection(0), Rect(20, 5, 19, 8));
    driver.OnNextModal(
        [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Escape); });
    DragScreen(QPoint(52, 40), QPoint(60, 44));
    EXPECT_EQ(*view->SectionOps().GetSection(0), Rect(20, 5, 19, 8));
    EXPECT_EQ(*view->SectionOps().GetSection(1), Rect(30, 20, 17, 20));
}

// The pixel information of an image with a dark and a flat in use: the flat's
// factor, the dark's value and the calibrated value at the pixel.
TEST_F(SectionEdgesTest, ThePixelInformationNamesTheMastersValues) {
    Arry dark = GreySectionEdges(0);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            *PixelAt(dark, x, y) = MakeRGB16(0x100, 0x100, 0x100);
    Arry flat;
    MakePixelArray(flat, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            *PixelAt(flat, x, y) = MakeRGB16(30000, 30000, 30000);
    view->Master(kMasterDark)->image.Copy(dark, 0);
    view->Master(kMasterFlat)->image.Copy(flat, 0);
    view->Settings().procFlags |= kProcDarkSubtraction | kProcFlatField;
    view->Redraw(true);
    view->AsWindow().Widget()->grab();
    Settle();
    QTest::mouseMove(view->AsWindow().Widget(), QPoint(7, kH - 1 - 3));
    Settle();
    const std::string text = view->Mouse().PixelInfoText();
    EXPECT_NE(text.find("\r\n Flat: 1.000"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n Dark: 0x100"), std::string::npos) << text;
    // 1000 + 16·7 + 3 = 1115 = 0x45b, less 0x100.
    EXPECT_NE(text.find("\r\n cal.Raw: 0x35b, 0x35b, 0x35b"), std::string::npos) << text;
    QTest::mouseMove(view->AsWindow().Widget(), QPoint(8, kH - 1 - 3));
    Settle();
    EXPECT_NE(view->Mouse().PixelInfoText().find("cal.Raw: 0x36b, 0x36b, 0x36b"), std::string::npos)
        << view->Mouse().PixelInfoText();
}

} // namespace
