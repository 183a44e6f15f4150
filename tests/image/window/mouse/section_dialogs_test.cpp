// Sections and regions given by numbers, reached through the image window's
// menu: "Bereichsliste bearbeiten" shows the regions as edge distances in a
// grid and takes the edited table back; "Ausschnitt manuell definieren" asks
// which section (with list entries) and its distances and size, refusing a
// size beyond the image unless the box limits it.
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "support/uikit/grid_test_util.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/geometry/region_list.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "uikit/grid/grid_input_dialog.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/image_window_codes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

using win::TestDriver;

class SectionDialogsTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        CmImageWindow(*client);
        Settle();
        auto* image = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
        ASSERT_NE(image, nullptr);
        view = image->View();
        Arry picture;
        MakePixelArray(picture, 100, 50);
        view->SetLocalImage(picture);
        Settle();
    }
    void TearDown() override {
        TestDriver::ReleaseModifiers();
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    bool Choose(int id) {
        if (!menucheck::Choose(*frame, id)) return false;
        Settle();
        return true;
    }
    ImageRect Region(int32_t i) {
        ImageRect r;
        EXPECT_TRUE(RegionList::GetRect(view->SectionOps().Regions(), i, r));
        return r;
    }

    ImageWindow* view = nullptr;
    TestDriver driver;
};

TEST_F(SectionDialogsTest, TheRegionTableShowsEdgeDistancesAndTakesTheEditBack) {
    // Region {x 10, width 20, y 5, height 30} of a 100 x 50 image: its top lies
    // 15 rows below the image's top edge.
    view->Sections().AddRegion(ImageRect{{10, 20, 1}, {5, 30, 1}});
    std::string caption, prompt;
    double shown[4] = {};
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        prompt = static_cast<win::Dialog&>(w).GetDlgItemText(IDC_GRIDINPUT_PROMPT);
        auto* grid = dynamic_cast<TGrid*>(w.ChildWithId(IDC_GRIDINPUT_GRID));
        ASSERT_NE(grid, nullptr);
        if (grid->NotYetPainted() && grid->Widget()) grid->Widget()->repaint();
        QApplication::processEvents();
        ASSERT_EQ(grid->Rows(), 4);
        ASSERT_EQ(grid->Columns(), 1);
        for (int32_t row = 0; row < 4; ++row)
            shown[row] = *static_cast<const double*>(grid->GetCell(row, 1));
        // The top edge moved up to the image's top.
        grid->MoveCursor(1, true);
        grid->ActivateColumn(1);
        gridtest::Type(*grid, "0");
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(Choose(CM_BV_EDITREGIONS));
    ASSERT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(caption, "Bereichsliste bearbeiten");
    EXPECT_EQ(prompt, "\r\n           Abstand zu:\r\n         linkem Rand  Oberkante        Breite "
                      "    Höhe");
    EXPECT_EQ(shown[0], 10);
    EXPECT_EQ(shown[1], 15);
    EXPECT_EQ(shown[2], 20);
    EXPECT_EQ(shown[3], 30);
    ASSERT_EQ(RegionList::Count(view->SectionOps().Regions()), 1);
    EXPECT_EQ(Region(0).x, (AxisRange{10, 20, 1}));
    EXPECT_EQ(Region(0).y, (AxisRange{20, 30, 1}));
    EXPECT_TRUE(view->IsModified());

    // Cancel keeps the list.
    driver.OnNextModal([&](win::Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    ASSERT_TRUE(Choose(CM_BV_EDITREGIONS));
    EXPECT_EQ(Region(0).y, (AxisRange{20, 30, 1}));
}

TEST_F(SectionDialogsTest, ASectionByNumbersIsRefusedBeyondTheImageAndThenShown) {
    *view->SectionOps().GetSection(2) = ImageRect{{90, 40, 1}, {0, 10, 1}};
    std::string caption[2], left, width, top;
    int runs = 0;
    const auto fill = [&](win::Window& w, const char* right) {
        caption[runs++] = w.GetWindowText();
        TestDriver::TypeText(w, 1221, "30");
        TestDriver::TypeText(w, 1222, right);
        TestDriver::TypeText(w, 1223, "5");
        TestDriver::TypeText(w, 1224, "20");
        TestDriver::Click(w, win::IDOK);
    };
    // The shown values are clamped into the image, the top counted from the
    // top edge; the box that limits the size is switched off.
    driver.OnNextModal([&](win::Window& w) {
        auto& d = static_cast<win::Dialog&>(w);
        left = d.GetDlgItemText(1221);
        width = d.GetDlgItemText(1222);
        top = d.GetDlgItemText(1223);
        if (d.IsDlgButtonChecked(1235)) TestDriver::Click(w, 1235);
        fill(w, "80");
    });
    driver.OnNextModal([&](win::Window& w) { fill(w, "60"); });
    ASSERT_TRUE(Choose(CM_BV_SECTIONNUMBERS));
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_EQ(caption[0], "Bildausschnitt 3 definieren");
    EXPECT_EQ(caption[1], "Bildausschnitt 3 definieren");
    EXPECT_EQ(left, "90");
    EXPECT_EQ(width, "10");
    EXPECT_EQ(top, "40");
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Die Breite ist zu groß gewählt!");
    EXPECT_EQ(driver.Boxes()[0].caption, "Bildausschnitt definieren:");
    // Rows of the section count from the bottom: 50 - 5 - 20 = 25.
    EXPECT_EQ(view->SectionOps().GetSection(2)->x, (AxisRange{30, 60, 1}));
    EXPECT_EQ(view->SectionOps().GetSection(2)->y, (AxisRange{25, 20, 1}));
    EXPECT_EQ(view->SectionOps().Active(), view->SectionOps().GetSection(2));
}

TEST_F(SectionDialogsTest, WithListEntriesTheSectionIsAskedAndTheLimitCutsTheSize) {
    view->List().SetEntry(0, "a.fits");
    int32_t asked = 0;
    driver.OnNextModal([&](win::Window& w) {
        asked = 1;
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        TestDriver::Click(w, win::IDOK);
    });
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        // The box keeps its state from the last run: switched on here.
        if (!static_cast<win::Dialog&>(w).IsDlgButtonChecked(1235)) TestDriver::Click(w, 1235);
        TestDriver::TypeText(w, 1221, "70");
        TestDriver::TypeText(w, 1222, "100");
        TestDriver::TypeText(w, 1223, "0");
        TestDriver::TypeText(w, 1224, "50");
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(Choose(CM_BV_SECTIONNUMBERS));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(caption, "Bildausschnitt 2 definieren");
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(view->SectionOps().GetSection(1)->x, (AxisRange{70, 30, 1}));
    EXPECT_EQ(view->SectionOps().GetSection(1)->y, (AxisRange{0, 50, 1}));
    // Section 2 was not active: it is only framed.
    EXPECT_EQ(view->SectionOps().Active(), nullptr);
}

} // namespace
