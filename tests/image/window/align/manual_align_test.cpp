// Manual alignment from the image window: synthetic star fields on disk shifted
// by known fractions of a pixel (and one pair turned), in the list of a window
// that shows the master with its sections as the regions. Ctrl+M opens the
// dialog; each frame is searched as it loads, Enter takes it over and loads the
// next; the entries' shifts (and the angle with two regions) must be the truth.
// Also the arrow keys and a click on a picture, and the section messages.
#include "image/window/align/manual_align.h"
#include "image/stack/align/star_list.h"

#include "image/window/align/auto_align.h"

#include "support/shell/shell_fixture.h"
#include "grey_star_frame.h"
#include "support/image/stack/star_field.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/stack/align/align_region.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/geometry/region_list.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/dialog.h"
#include "platform/qt/help.h"
#include "platform/qt/keys.h"
#include "platform/testing/test_driver.h"
#include "uikit/controls/drag_list.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWManualAlign = 200;
constexpr int32_t kHManualAlign = 160;

struct Shift {
    double dx, dy;
    double angle = 0.0; // radians, about the image centre
};

class ManualAlignTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        master_.AddRandom(40, 4711, 8000.0, 40000.0, 14.0, 12);
        for (TrueStar& s : master_.stars)
            s.width = 2.5;
        StarField rebuilt(kWManualAlign, kHManualAlign);
        for (const TrueStar& s : master_.stars)
            rebuilt.Add(s);
        master_ = rebuilt;
        paths_.push_back(Write("master.fits", GreyStarFrame(master_, 20.0, 1)));
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    std::string Write(const std::string& name, const Arry& a) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_EQ(WriteFitsImage(path, a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    // A frame whose master pixel (x, y) lies at (x + dx, y + dy), turned first.
    void AddFrame(const Shift& s) {
        StarField image(kWManualAlign, kHManualAlign);
        const double cx = kWManualAlign / 2.0, cy = kHManualAlign / 2.0;
        for (TrueStar star : master_.stars) {
            const double px = star.x - cx, py = star.y - cy;
            star.x = cx + s.dx + std::cos(s.angle) * px - std::sin(s.angle) * py;
            star.y = cy + s.dy + std::sin(s.angle) * px + std::cos(s.angle) * py;
            image.Add(star);
        }
        paths_.push_back(Write("frame" + std::to_string(paths_.size()) + ".fits",
                               GreyStarFrame(image, 20.0, uint32_t(10 + paths_.size()))));
        shifts_.push_back(s);
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    ImageWindow* OpenWindow() {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Settle();
        if (!f || !f->View()) return nullptr;
        ImageWindow* view = f->View();
        ImageFileIter reader(nullptr, nullptr);
        if (!reader.Load(paths_[0].c_str(), 0, true, 1) || !reader.GetArray()) return nullptr;
        Arry first;
        first.Copy(*reader.GetArray(), 0);
        // Whether the reader gives the rows in the written order.
        const std::vector<uint16_t> written = master_.Pixels(20.0, 1);
        int32_t same = 0;
        for (int32_t x = 0; x < kWManualAlign; ++x)
            same += PixelAt(first, x, 0)->g == written[size_t(x)];
        flipped_ = same < kWManualAlign / 2;
        view->SetLocalImage(first);
        std::string names;
        for (const std::string& p : paths_)
            names += p + '\0';
        names += '\0';
        ImageList& list = view->List();
        list.AddFromBuffer(names.data(), uint32_t(paths_.size()));
        list.master = 0;
        list.active = true;
        return view;
    }
    static void SetSection(ImageList& list, int k, uint32_t x, uint32_t w, uint32_t y, uint32_t h) {
        list.sections[k].x = AxisRange{x, w, 1};
        list.sections[k].y = AxisRange{y, h, 1};
    }
    void PressCtrlM(ImageWindow& view) {
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key_M, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // Master and frames become one grey level everywhere.
    void WriteUniformGrey() {
        Arry grey;
        MakePixelArray(grey, kWManualAlign, kHManualAlign);
        for (int32_t y = 0; y < kHManualAlign; ++y)
            for (int32_t x = 0; x < kWManualAlign; ++x)
                *PixelAt(grey, x, y) = MakeRGB16(20000, 20000, 20000);
        for (const std::string& path : paths_)
            ASSERT_EQ(WriteFitsImage(path, grey, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    }
    // The truth of frame k in the reader's rows, in 1/256 pixel.
    double TrueX(size_t k) const { return shifts_[k].dx * 256.0; }
    double TrueY(size_t k) const { return (flipped_ ? -shifts_[k].dy : shifts_[k].dy) * 256.0; }

    QTemporaryDir dir_;
    StarField master_{kWManualAlign, kHManualAlign};
    std::vector<std::string> paths_;
    std::vector<Shift> shifts_;
    bool flipped_ = false;
    win::TestDriver driver_;
};

TEST_F(ManualAlignTest, EnterTakesOverEveryFrameAtItsSubPixelShift) {
    const Shift truths[] = {{1.25, -0.5}, {-2.625, 1.75}, {3.0, 2.375}, {-0.875, -3.125}};
    for (const Shift& s : truths)
        AddFrame(s);
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    std::string caption;
    std::vector<std::string> captions;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        captions.push_back(dialog.GetWindowText());
        for (size_t k = 0; k < std::size(truths); ++k) {
            win::TestDriver::Focus(dialog, kManualAlignList);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
            captions.push_back(dialog.GetWindowText());
        }
        win::TestDriver::Click(dialog, 19490); // "Schließen"
    });
    PressCtrlM(*view);
    EXPECT_EQ(driver_.ModalRuns(), 1);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions[0], "Ausrichten (2/5) - frame1.fits");
    EXPECT_EQ(captions[1], "Ausrichten (3/5) - frame2.fits");
    const ImageList& list = view->List();
    for (size_t k = 0; k < std::size(truths); ++k) {
        SCOPED_TRACE(k);
        const ImageListEntry& e = *list.Entry(uint32_t(k + 1));
        EXPECT_TRUE(e.IsMarked());
        EXPECT_NEAR(e.shiftX, TrueX(k), 0.15 * 256);
        EXPECT_NEAR(e.shiftY, TrueY(k), 0.15 * 256);
        EXPECT_EQ(e.angle, 0.0f);
        EXPECT_EQ(e.scaling, 1.0f);
        EXPECT_GT(e.deviation, 0);
        const TRANS t = e.trans;
        EXPECT_EQ(t.order, 1);
        EXPECT_NEAR(t.cx[0] * 256.0, e.shiftX, 1e-3);
    }
    EXPECT_TRUE(view->IsModified());
    // The list remembers where the dialog stopped.
    EXPECT_EQ(list.resumePosition, 3);
}

TEST_F(ManualAlignTest, TwoRegionsGiveTheAngleOfATurnedFrame) {
    AddFrame({0.5, -1.0, 1.5 * M_PI / 180.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 10, 70, 20, 60);
    SetSection(view->List(), 1, 120, 70, 80, 60);
    std::string second;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        second = dialog.GetDlgItemText(19468);
        // Six pictures of 210 x 180 (zoom 3) push the controls aside.
        const QRect last = dialog.GetDlgItem(19499)->Widget()->geometry();
        const QRect pad = dialog.GetDlgItem(19414)->Widget()->geometry();
        const QRect levels = dialog.GetDlgItem(19430)->Widget()->geometry();
        EXPECT_EQ(last.width(), 210);
        EXPECT_LT(last.right(), pad.left());
        EXPECT_LT(last.bottom(), levels.top());
        EXPECT_LE(dialog.GetDlgItem(19490)->Widget()->geometry().bottom(), w.Widget()->height());
        win::TestDriver::Click(dialog, 19491); // "&Übernehmen"
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    const ImageListEntry& e = *view->List().Entry(1);
    const double truth = flipped_ ? -1.5 : 1.5;
    EXPECT_NEAR(e.angle * 180.0 / M_PI, truth, 0.1) << second;
    EXPECT_NEAR(e.scaling, 1.0, 0.003);
    EXPECT_NE(second.find("°"), std::string::npos) << second;
    // The shift is where the master's centre lies in the frame.
    double x = 0.0, y = 0.0;
    const TRANS t = e.trans;
    t.Apply(x, y, 1);
    EXPECT_NEAR(x, 0.5, 0.2);
    EXPECT_NEAR(y, flipped_ ? 1.0 : -1.0, 0.2);
}

TEST_F(ManualAlignTest, ArrowKeysAndAClickMoveTheRegion) {
    AddFrame({0.0, 0.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 50, 100, 40, 80);
    // Without "Auto-Justage" the frame loads unsearched at its stored place.
    view->ManualAlignSettings()[kManualWordOptions] &= uint16_t(~kManualAutoAdjust);
    std::vector<std::string> offsets;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        offsets.push_back(dialog.GetDlgItemText(19404));
        win::TestDriver::Focus(dialog, kManualAlignList);
        win::TestDriver::PressKey(dialog, Qt::Key_Right); // x - one eighth
        offsets.push_back(dialog.GetDlgItemText(19404));
        win::TestDriver::PressKey(dialog, Qt::Key_Up); // y - one eighth
        offsets.push_back(dialog.GetDlgItemText(19404));
        win::TestDriver::PressKey(dialog, Qt::Key_Home); // x + the region's width
        offsets.push_back(dialog.GetDlgItemText(19404));
        // A click 10 screen pixels left of the frame picture's centre brings that
        // point to the centre: the frame moves right by 10 / zoom pixels.
        QWidget* picture = dialog.GetDlgItem(19496)->Widget();
        ASSERT_NE(picture, nullptr);
        const QPoint centre(picture->width() / 2, picture->height() / 2);
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, centre - QPoint(10, 0));
        offsets.push_back(dialog.GetDlgItemText(19404));
        // A drag of 20 screen pixels to the right moves the frame by 10 pixels.
        QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseMove(picture, centre + QPoint(12, 0));
        QTest::mouseMove(picture, centre + QPoint(20, 0));
        QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, centre + QPoint(20, 0));
        offsets.push_back(dialog.GetDlgItemText(19404));
        win::TestDriver::Click(dialog, 19402); // "&Verwerfen": taken over unmarked
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    ASSERT_EQ(offsets.size(), 6u);
    EXPECT_EQ(offsets[0], "0 0");
    EXPECT_EQ(offsets[1], "0'1 0");
    EXPECT_EQ(offsets[2], "0'1 0'1");
    // Home snaps both axes to whole pixels on the way.
    EXPECT_EQ(offsets[3], "-100 0");
    // Zoom 2 for a 100 x 80 region: 10 screen pixels are 5 image pixels.
    EXPECT_EQ(offsets[4], "-95 0");
    EXPECT_EQ(offsets[5], "-85 0");
    const ImageListEntry& e = *view->List().Entry(1);
    EXPECT_FALSE(e.IsMarked());
    EXPECT_EQ(e.shiftX, 85 * 256);
    EXPECT_EQ(e.shiftY, 0);
}

TEST_F(ManualAlignTest, RunToTheLimitStopsAtAFrameThatDoesNotMatch) {
    AddFrame({1.5, 0.5});
    AddFrame({-1.0, 2.0});
    // A frame without the master's stars.
    StarField other(kWManualAlign, kHManualAlign);
    other.AddRandom(40, 99, 8000.0, 40000.0, 14.0, 12);
    paths_.push_back(Write("other.fits", GreyStarFrame(other, 20.0, 5)));
    AddFrame({0.5, 0.5});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    std::string caption, button, limitText;
    int sounds = 0;
    ManualAlignRunEndSound() = [&] { ++sounds; };
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        win::TestDriver::TypeText(dialog, 19437, "20");
        win::TestDriver::Click(dialog, 19406); // "     ... bis &Limit:"
        for (int i = 0; i < 200 && dialog.GetDlgItemText(19406) != "     ... bis &Limit:"; ++i)
            QTest::qWait(5);
        caption = dialog.GetWindowText();
        button = dialog.GetDlgItemText(19405);
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    ManualAlignRunEndSound() = nullptr;
    // The run stopped by itself: the user is called back once.
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(caption, "Ausrichten (4/5) - other.fits");
    EXPECT_EQ(button.rfind("&Auto-Limit ", 0), 0u) << button;
    const ImageList& list = view->List();
    EXPECT_TRUE(list.Entry(1)->IsMarked());
    EXPECT_TRUE(list.Entry(2)->IsMarked());
    EXPECT_FALSE(list.Entry(3)->IsMarked());
    EXPECT_NEAR(list.Entry(2)->shiftX, -256.0, 0.15 * 256);
    EXPECT_EQ(list.Entry(3)->deviation, 0);
    // The limit is kept in the settings; the unmatched frame, above it, was closed
    // without the question.
    double limit = 0.0;
    std::memcpy(&limit, view->ManualAlignSettings() + 13, sizeof limit);
    EXPECT_EQ(limit, 20.0);
    EXPECT_TRUE(driver_.Boxes().empty());
}

// "&Stop" during a run ends it at the next tick, without the sound.
TEST_F(ManualAlignTest, AStopRequestEndsARunWithoutTheSound) {
    for (int k = 0; k < 5; ++k)
        AddFrame({0.5 * k, -0.25 * k});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    int sounds = 0;
    ManualAlignRunEndSound() = [&] { ++sounds; };
    std::string during;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        win::TestDriver::Click(dialog, 19405); // "&Auto-Limit"
        during = dialog.GetDlgItemText(19406);
        win::TestDriver::Click(dialog, 19406); // now "&Stop"
        for (int i = 0; i < 200 && dialog.GetDlgItemText(19406) != "     ... bis &Limit:"; ++i)
            QTest::qWait(5);
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    ManualAlignRunEndSound() = nullptr;
    EXPECT_EQ(during, "&Stop");
    EXPECT_EQ(sounds, 0);
    EXPECT_TRUE(view->List().Entry(1)->IsMarked());
    EXPECT_FALSE(view->List().Entry(5)->IsMarked());
}

TEST_F(ManualAlignTest, ClosingAfterAMoveAsksWhetherToTakeTheFrameOver) {
    AddFrame({2.0, 1.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    driver_.OnNextModal([&](win::Window& w) {
        win::TestDriver::TypeText(w, 19437, "50");
        win::TestDriver::Click(w, 19403); // "&o": searched again
        win::TestDriver::Click(w, 19490);
    });
    driver_.AnswerNextBox(win::IDYES);
    PressCtrlM(*view);
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].caption, "Bildausrichtung beenden");
    EXPECT_EQ(driver_.Boxes()[0].text,
              "Anpassung des aktuellen Bildes übernehmen und Bild markieren?");
    const ImageListEntry& e = *view->List().Entry(1);
    EXPECT_TRUE(e.IsMarked());
    EXPECT_NEAR(e.shiftX, 512.0, 0.15 * 256);
}

// The list box: a check box per entry for its mark (Space or a click in the check
// column marks or unmarks the entry and makes it the current frame), the master
// tagged; the menu button offers taking the frame over unmarked or leaving its
// alignment as it was.
TEST_F(ManualAlignTest, TheListBoxMarksEntriesAndTheMenuButtonSkipsFrames) {
    AddFrame({1.0, -1.0});
    AddFrame({-2.0, 1.5});
    AddFrame({0.5, 2.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    view->List().Entry(3)->SetMarked(true);
    std::vector<std::string> captions;
    std::vector<int> checked, tagged;
    int32_t stateOfEntry2 = -1;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        auto* box = dynamic_cast<ChkDragList*>(dialog.GetDlgItem(kManualAlignList));
        if (!box || box->GetCount() != 4) {
            ADD_FAILURE() << "the list box does not show the four entries";
            win::TestDriver::Click(dialog, 19490);
            return;
        }
        for (int i = 0; i < box->GetCount(); ++i) {
            checked.push_back(box->IsChecked(i));
            tagged.push_back(box->IsTagged(i));
        }
        captions.push_back(dialog.GetWindowText());
        // Space on line 2 (the list has the focus) marks entry 2 and loads it.
        win::TestDriver::Focus(dialog, kManualAlignList);
        box->SetSelIndex(2);
        win::TestDriver::PressKey(*box, Qt::Key_Space);
        stateOfEntry2 = view->List().Entry(2)->IsMarked();
        captions.push_back(dialog.GetWindowText());
        // A click in line 3's check column unmarks entry 3 and loads it.
        QListWidget* l = box->List();
        const QPoint inBox(2 + box->CheckWidth() / 2, l->visualItemRect(l->item(3)).center().y());
        QTest::mousePress(l->viewport(), Qt::LeftButton, Qt::NoModifier, inBox);
        QTest::mouseRelease(l->viewport(), Qt::LeftButton, Qt::NoModifier, inBox);
        captions.push_back(dialog.GetWindowText());
        // Back to entry 1: left unchanged, then entry 2 taken over unmarked.
        const QPoint onLine1 = l->visualItemRect(l->item(1)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, onLine1);
        captions.push_back(dialog.GetWindowText());
        driver_.ChooseNextMenuItem(19436); // ".., Ausrichtungsdaten unverändert lassen"
        win::TestDriver::Click(dialog, 19436);
        Settle();
        captions.push_back(dialog.GetWindowText());
        driver_.ChooseNextMenuItem(19402); // ".., Ausrichtungsdaten übernehmen"
        win::TestDriver::Click(dialog, 19436);
        Settle();
        captions.push_back(dialog.GetWindowText());
        checked.push_back(box->IsChecked(2));
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    EXPECT_EQ(checked, (std::vector<int>{0, 0, 0, 1, 0}));
    EXPECT_EQ(tagged, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(stateOfEntry2, 1);
    ASSERT_EQ(driver_.Menus().size(), 2u);
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Ausrichten (2/4) - frame1.fits", "Ausrichten (3/4) - frame2.fits",
                            "Ausrichten (4/4) - frame3.fits", "Ausrichten (2/4) - frame1.fits",
                            "Ausrichten (3/4) - frame2.fits", "Ausrichten (4/4) - frame3.fits"}));
    const ImageList& list = view->List();
    // Entry 1 was left as it was; entry 2 was taken over at its shift, unmarked.
    EXPECT_EQ(list.Entry(1)->shiftX, 0);
    EXPECT_EQ(list.Entry(1)->deviation, 0);
    EXPECT_FALSE(list.Entry(1)->IsMarked());
    EXPECT_FALSE(list.Entry(2)->IsMarked());
    EXPECT_NEAR(list.Entry(2)->shiftX, TrueX(1), 0.15 * 256);
    EXPECT_GT(list.Entry(2)->deviation, 0);
    EXPECT_FALSE(list.Entry(3)->IsMarked());
    EXPECT_TRUE(view->IsModified());
}

// Lines of the dialog's list box dragged with the mouse to a new place: the
// entries take the new order, the window's list counts as changed, the frame
// cycle goes on in the new order, and the dropped entry becomes the current
// frame. A drop outside the list changes nothing.
TEST_F(ManualAlignTest, DraggingLinesReordersTheEntries) {
    AddFrame({1.0, -1.0});
    AddFrame({-2.0, 1.5});
    AddFrame({0.5, 2.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    std::vector<std::string> before, afterFirst, afterSecond, afterOutside, captions;
    std::vector<int32_t> positions;
    bool modifiedAfterFirst = false;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        auto* box = dynamic_cast<ChkDragList*>(dialog.GetDlgItem(kManualAlignList));
        if (!box || box->GetCount() != 4) {
            ADD_FAILURE() << "the list box does not show the four entries";
            win::TestDriver::Click(dialog, 19490);
            return;
        }
        QListWidget* l = box->List();
        const auto lines = [&] {
            std::vector<std::string> v;
            for (int i = 0; i < box->GetCount(); ++i)
                v.push_back(box->GetString(i));
            return v;
        };
        // Away from the check column, so that the press starts a drag.
        const auto at = [&](int line) {
            return l->visualItemRect(l->item(line)).center() + QPoint(20, 0);
        };
        const auto drag = [&](int from, QPoint to) {
            QTest::mousePress(l->viewport(), Qt::LeftButton, Qt::NoModifier, at(from));
            QTest::mouseMove(l->viewport(), at(from) + QPoint(0, 3));
            QTest::mouseMove(l->viewport(), to);
            QTest::mouseRelease(l->viewport(), Qt::LeftButton, Qt::NoModifier, to);
            Settle();
        };
        before = lines();
        captions.push_back(dialog.GetWindowText());
        // Frame 1 (the current one) dragged from line 1 onto the last line.
        drag(1, at(3));
        afterFirst = lines();
        modifiedAfterFirst = view->IsModified();
        captions.push_back(dialog.GetWindowText());
        // Frame 3 (now on line 2) dragged onto the master's line 0.
        drag(2, at(0));
        afterSecond = lines();
        captions.push_back(dialog.GetWindowText());
        // Skipping goes on in the new order: the master is passed over.
        driver_.ChooseNextMenuItem(19436);
        win::TestDriver::Click(dialog, 19436);
        Settle();
        captions.push_back(dialog.GetWindowText());
        // Released below the list: nothing moves.
        drag(3, QPoint(at(3).x(), l->viewport()->height() + 30));
        afterOutside = lines();
        for (uint32_t s = 0; s < view->List().Count(); ++s)
            positions.push_back(view->List().Entry(s)->position);
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(afterFirst, (std::vector<std::string>{before[0], before[2], before[3], before[1]}));
    EXPECT_TRUE(modifiedAfterFirst);
    EXPECT_EQ(afterSecond, (std::vector<std::string>{before[3], before[0], before[2], before[1]}));
    EXPECT_EQ(afterOutside, afterSecond);
    // Slots: master, frame1, frame2, frame3.
    EXPECT_EQ(positions, (std::vector<int32_t>{1, 3, 2, 0}));
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Ausrichten (2/4) - frame1.fits", "Ausrichten (4/4) - frame1.fits",
                            "Ausrichten (1/4) - frame3.fits", "Ausrichten (3/4) - frame2.fits"}));
    EXPECT_EQ(view->List().master, 0);
}

// The dialog has a sizing border: the list box grows with the dialog, the
// pictures stay where they are.
TEST_F(ManualAlignTest, TheListBoxFollowsTheDialogsSize) {
    AddFrame({1.0, 1.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    QRect listBefore, listAfter, pictureBefore, pictureAfter;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        QWidget* list = dialog.GetDlgItem(kManualAlignList)->Widget();
        QWidget* picture = dialog.GetDlgItem(19494)->Widget();
        listBefore = list->geometry();
        pictureBefore = picture->geometry();
        const win::RECT r = dialog.GetWindowRect();
        dialog.SetWindowPos(0, 0, r.Width() + 80, r.Height() + 40,
                            win::SWP_NOMOVE | win::SWP_NOZORDER);
        Settle();
        listAfter = list->geometry();
        pictureAfter = picture->geometry();
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    EXPECT_EQ(listAfter.topLeft(), listBefore.topLeft());
    EXPECT_EQ(listAfter.width(), listBefore.width() + 80);
    EXPECT_EQ(listAfter.height(), listBefore.height() + 40);
    EXPECT_EQ(pictureAfter, pictureBefore);
}

// Pictures wider than the template widen the dialog; it may then narrow again
// as far as the list box keeps 100 pixels. It opens on the image window's
// left edge, below the window.
TEST_F(ManualAlignTest, TheWidenedDialogNarrowsToTheListsMinimumAndOpensBesideTheWindow) {
    AddFrame({1.0, 1.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 20, 160, 20, 120);
    // A low image window at the top leaves room below it.
    view->Parent()->MoveWindow(0, 0, 300, 100);
    Settle();
    win::RECT frame{}, placed{}, narrowed{}, tooNarrow{};
    QRect listBefore, listAfter;
    int32_t listLeft = 0;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        QWidget* list = dialog.GetDlgItem(kManualAlignList)->Widget();
        frame = view->Parent()->GetWindowRect();
        placed = dialog.GetWindowRect();
        listBefore = list->geometry();
        listLeft = list->geometry().left();
        dialog.SetWindowPos(0, 0, listLeft + 100, placed.Height(),
                            win::SWP_NOMOVE | win::SWP_NOZORDER);
        Settle();
        narrowed = dialog.GetWindowRect();
        listAfter = list->geometry();
        dialog.SetWindowPos(0, 0, listLeft + 40, placed.Height(),
                            win::SWP_NOMOVE | win::SWP_NOZORDER);
        Settle();
        tooNarrow = dialog.GetWindowRect();
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    EXPECT_EQ(narrowed.Width(), listLeft + 100);
    EXPECT_EQ(listAfter.width(), listBefore.width() - (placed.Width() - narrowed.Width()));
    EXPECT_EQ(tooNarrow.Width(), listLeft + 100);
    // The test screen is narrower than the dialog, which therefore keeps to
    // the screen's left edge.
    EXPECT_EQ(placed.top, frame.bottom);
}

// Ctrl+F1 on a control shows the help of that control.
TEST_F(ManualAlignTest, CtrlF1ShowsTheHelpOfTheFocusedControl) {
    AddFrame({1.0, 1.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    struct Recorder : win::HelpLauncher {
        std::vector<uintptr_t> topics;
        void ShowHelp(win::Window*, uint32_t, uintptr_t data) override { topics.push_back(data); }
    } help;
    win::HelpLauncher* const before = win::GetHelpLauncher();
    win::SetHelpLauncher(&help);
    driver_.OnNextModal([&](win::Window& dialog) {
        for (int id : {19471, 19491, 19455}) { // gain, "&Übernehmen", only marked frames
            win::TestDriver::Focus(dialog, id);
            win::SetSimulatedModifiersForTesting(Qt::ControlModifier);
            win::TestDriver::PressKey(dialog, Qt::Key_F1, Qt::ControlModifier);
            win::SetSimulatedModifiersForTesting(std::nullopt);
        }
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    win::SetHelpLauncher(before);
    EXPECT_EQ(help.topics, (std::vector<uintptr_t>{6346, 6338, 6341}));
}

// "Bilder addieren" ends the dialog and goes on to the stacking options.
TEST_F(ManualAlignTest, AddingFramesOpensTheStackingOptions) {
    AddFrame({1.0, -1.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    std::string next;
    driver_.OnNextModal([&](win::Window& w) {
        win::TestDriver::Click(w, 19491);
        win::TestDriver::Click(w, 19489); // "Bilder add&ieren"
    });
    driver_.OnNextModal([&](win::Window& w) {
        next = w.GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    PressCtrlM(*view);
    Settle();
    EXPECT_EQ(driver_.ModalRuns(), 2);
    EXPECT_FALSE(next.empty());
    EXPECT_TRUE(view->List().Entry(1)->IsMarked());
}

// "Stern&feld-Match": the frame's stars matched to the master's (whose stars the
// settings dialog analyses first) put the region where the frame lies.
TEST_F(ManualAlignTest, TheStarFieldMatchPlacesTheRegion) {
    AddFrame({2.5, -1.5});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 40, 120, 30, 100);
    view->ManualAlignSettings()[kManualWordOptions] &= uint16_t(~kManualAutoAdjust);
    std::string before, after, settings;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        before = dialog.GetDlgItemText(19404);
        driver_.OnNextModal([&](win::Window& s) {
            settings = s.GetWindowText();
            win::TestDriver::PressKey(s, Qt::Key_Return);
        });
        win::TestDriver::Click(dialog, 19476);
        after = dialog.GetDlgItemText(19404);
        win::TestDriver::Click(dialog, 19491);
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    EXPECT_EQ(before, "0 0");
    EXPECT_EQ(settings, "Bilder automatisch ausrichten:");
    for (const win::RecordedBox& box : driver_.Boxes())
        ADD_FAILURE() << box.caption << ": " << box.text;
    const ImageListEntry& e = *view->List().Entry(1);
    EXPECT_NEAR(e.shiftX, TrueX(0), 0.15 * 256) << after;
    EXPECT_NEAR(e.shiftY, TrueY(0), 0.15 * 256) << after;
    EXPECT_GT(e.stars, 5);
    EXPECT_GT(view->MasterStars().Count(), 5);
}

// A stacking run hands its alignment to the window (message 1241, kind 1): an
// entry without rating and geometry takes it, an aligned one keeps its own.
TEST_F(ManualAlignTest, AStackingRunsAlignmentGoesOnlyIntoUnalignedEntries) {
    AddFrame({1.0, 1.0});
    AddFrame({2.0, 2.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    ImageList& list = view->List();
    list.Entry(2)->shiftX = 128.0f;
    list.Entry(2)->DeriveLinearTrans();
    for (int32_t position : {1, 2}) {
        ImageListEntry record = *list.Entry(uint32_t(position));
        record.shiftX = 700.0f;
        record.shiftY = -300.0f;
        record.SetAngle(0.01);
        record.DeriveLinearTrans();
        EXPECT_EQ(view->Send(WM_BV_ALIGNONE, 1, reinterpret_cast<win::LPARAM>(&record)),
                  kAlignGoOn);
    }
    EXPECT_EQ(list.Entry(1)->shiftX, 700.0f);
    EXPECT_FLOAT_EQ(list.Entry(1)->angle, 0.01f);
    EXPECT_NEAR(TRANS(list.Entry(1)->trans).cy[0], -300.0 / 256.0, 1e-6);
    EXPECT_EQ(list.Entry(2)->shiftX, 128.0f);
    EXPECT_TRUE(view->IsModified());
}

// The messages of the sections before the dialog opens.
TEST_F(ManualAlignTest, SectionsOutsideTheMasterAreReported) {
    AddFrame({1.0, 1.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    struct Case {
        uint32_t x, w, y, h;
        const char* text;
        uint32_t type;
    };
    const Case cases[] = {
        {10, 50, kHManualAlign - 20, 40,
         "Achtung: Ausschnitt 1 liegt teilweise außerhalb des Masters!", win::MB_OKCANCEL},
        {10, 50, kHManualAlign, 40, "Achtung: Ausschnitt 1 liegt teilweise außerhalb des Masters!",
         win::MB_OKCANCEL},
        {kWManualAlign, 50, 10, 40, "Achtung: Ausschnitt 1 liegt außerhalb des Masters!",
         win::MB_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetSection(view->List(), 0, c.x, c.w, c.y, c.h);
        driver_.ClearBoxes();
        driver_.AnswerNextBox(c.type == win::MB_OKCANCEL ? win::IDCANCEL : win::IDOK);
        PressCtrlM(*view);
        ASSERT_EQ(driver_.Boxes().size(), 1u);
        EXPECT_EQ(driver_.Boxes()[0].caption, "Bilder ausrichten:");
        EXPECT_EQ(driver_.Boxes()[0].text, c.text);
        EXPECT_EQ(driver_.Boxes()[0].type & 0xF, c.type);
    }
    // Section 1 undefined: the question; No ends the command without a dialog.
    view->List().sections[0] = ImageRect{};
    driver_.ClearBoxes();
    driver_.AnswerNextBox(win::IDNO);
    PressCtrlM(*view);
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text,
              "Achtung: Ausschnitt 1 ist nicht definiert!\nAusrichtung mit dem gesamten Bild "
              "durchführen?");
    EXPECT_EQ(driver_.ModalRuns(), 0);
}

// The arithmetic the dialog's texts and searches rest on.
TEST(AlignRegionTest, RoundingsAndOffsetTexts) {
    EXPECT_EQ(RoundWholePixel(128), 0);
    EXPECT_EQ(RoundWholePixel(129), 256);
    EXPECT_EQ(RoundWholePixel(-129), -256);
    EXPECT_EQ(RoundResolution(16, 3), 0);
    EXPECT_EQ(RoundResolution(17, 3), 32);
    std::string text;
    FormatOffset(text, -(3 * 256 + 96));
    EXPECT_EQ(text, "-3'3");
    text.clear();
    FormatOffset(text, 512 + 20);
    EXPECT_EQ(text, "2");
    // A picture too small for the reduction has no sharpness.
    RegionPicture small;
    small.Create(5, 5);
    EXPECT_EQ(RegionSharpness(small, 0, 0, 5, 5), -1.0);
}

} // namespace

namespace {

// Frames shown as undecoded Bayer mosaics: the resolution buttons are off, an
// arrow moves the region by a whole cell of two pixels, and each pixel of the
// master and frame pictures keeps only the colour of its place in the pattern:
// a uniform grey field, shown shrunk by 2, averages each cell to half its grey
// in green and a quarter in red and blue (unmasked it would stay grey).
TEST_F(ManualAlignTest, UndecodedBayerFramesMoveByCellsAndShowOneColourPerPixel) {
    AddFrame({0.0, 0.0});
    WriteUniformGrey();
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    // 180 x 140 pixels are shown shrunk by 2.
    SetSection(view->List(), 0, 10, 180, 10, 140);
    uint16_t* settings = view->ManualAlignSettings();
    settings[11] &= uint16_t(~kManualAutoAdjust);
    for (int c = 1; c <= 3; ++c)
        settings[c] = 1; // every colour compared
    view->Settings().format |= kFormatBayer;
    view->Settings().procFlags &= uint16_t(~kProcDebayer);
    std::vector<std::string> offsets;
    bool resolutionEnabled = true;
    QColor centres[2];
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        resolutionEnabled = dialog.GetDlgItem(19480)->IsWindowEnabled() ||
                            dialog.GetDlgItem(19483)->IsWindowEnabled();
        offsets.push_back(dialog.GetDlgItemText(19404));
        win::TestDriver::Focus(dialog, kManualAlignList);
        win::TestDriver::PressKey(dialog, Qt::Key_Right);
        offsets.push_back(dialog.GetDlgItemText(19404));
        win::TestDriver::PressKey(dialog, Qt::Key_Right);
        offsets.push_back(dialog.GetDlgItemText(19404));
        // Master (19494) and frame (19496) pictures as drawn.
        const int ids[2] = {19494, 19496};
        for (int k = 0; k < 2; ++k) {
            const QImage image = dialog.GetDlgItem(ids[k])->Widget()->grab().toImage();
            centres[k] = image.pixelColor(image.width() / 2, image.height() / 2);
        }
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    EXPECT_FALSE(resolutionEnabled);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0], "0 0");
    EXPECT_EQ(offsets[1], "2 0");
    EXPECT_EQ(offsets[2], "4 0");
    for (const QColor& c : centres) {
        EXPECT_GT(c.red(), 0);
        EXPECT_GT(c.blue(), 0);
        EXPECT_NEAR(c.green(), 2 * c.red(), 2) << c.red() << " " << c.green() << " " << c.blue();
        EXPECT_NEAR(c.green(), 2 * c.blue(), 2);
    }
}

// A region moved half beyond the frame (Home moves it by its width): the
// frame picture is black where the frame does not reach and the difference
// picture shows the master there; where the frame covers the region the two
// grey images agree, so the difference is black.
TEST_F(ManualAlignTest, ARegionHalfBeyondTheFrameShowsTheMasterInTheDifference) {
    AddFrame({0.0, 0.0});
    WriteUniformGrey();
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 50, 100, 40, 80);
    view->ManualAlignSettings()[kManualWordOptions] &= uint16_t(~kManualAutoAdjust);
    std::string offset;
    // Master, difference and frame pictures, left and right of the middle.
    QColor left[3], right[3];
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        win::TestDriver::Focus(dialog, kManualAlignList);
        win::TestDriver::PressKey(dialog, Qt::Key_Home);
        offset = dialog.GetDlgItemText(19404);
        for (int k = 0; k < 3; ++k) {
            const QImage image = dialog.GetDlgItem(19494 + k)->Widget()->grab().toImage();
            left[k] = image.pixelColor(image.width() / 4, image.height() / 2);
            right[k] = image.pixelColor(3 * image.width() / 4, image.height() / 2);
        }
        win::TestDriver::Click(dialog, 19402); // "&Verwerfen"
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    // Columns 150 … 249 of the 200 columns of the frame.
    EXPECT_EQ(offset, "-100 0");
    ASSERT_GT(left[0].green(), 0);
    EXPECT_EQ(right[0], left[0]);
    EXPECT_EQ(left[2], left[0]);            // the frame where it reaches
    EXPECT_EQ(right[2], QColor(Qt::black)); // nothing beyond it
    EXPECT_EQ(left[1], QColor(Qt::black));  // equal grey, no difference
    EXPECT_EQ(right[1], left[0]);           // the master where the frame is not
}

// Frames of a Bayer format shown decoded: the master and frame pictures are
// demosaiced, so a mosaic with red, green and blue sites of three levels shows
// one colour everywhere (undecoded it would be a grey pattern). The region
// starts at an odd column and row, so its picture's phase differs from the
// image's.
TEST_F(ManualAlignTest, DecodedBayerFramesShowTheDemosaicedColours) {
    AddFrame({0.0, 0.0});
    const int32_t matrix = 2; // "RG/GB"
    const BayerPhase phase = BayerPhase::FromCode(matrix);
    const uint16_t level[3] = {24000, 12000, 6000}; // red, green, blue sites
    Arry mosaic;
    MakePixelArray(mosaic, kWManualAlign, kHManualAlign);
    for (int32_t y = 0; y < kHManualAlign; ++y)
        for (int32_t x = 0; x < kWManualAlign; ++x) {
            const uint16_t v = level[phase.ColourAt(x, y)];
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    for (const std::string& path : paths_)
        ASSERT_EQ(WriteFitsImage(path, mosaic, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    const bool rowsSwapped = PixelAt(view->LocalImage(), 0, 0)->r != level[phase.ColourAt(0, 0)];
    SetSection(view->List(), 0, 11, 180, 11, 140);
    uint16_t* settings = view->ManualAlignSettings();
    settings[11] &= uint16_t(~kManualAutoAdjust);
    for (int c = 1; c <= 3; ++c)
        settings[c] = 1;
    view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                       kFormatBayer | (matrix << kFormatMatrixShift));
    view->Settings().procFlags |= kProcDebayer;
    view->Settings().procFlags &= uint16_t(~kProcDebayerBalance);
    QColor centres[2];
    QColor corners[2];
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        const int ids[2] = {19494, 19496};
        for (int k = 0; k < 2; ++k) {
            const QImage image = dialog.GetDlgItem(ids[k])->Widget()->grab().toImage();
            centres[k] = image.pixelColor(image.width() / 2, image.height() / 2);
            corners[k] = image.pixelColor(1, 1);
        }
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    // Rows read in the other order would swap the red and the blue rows.
    const bool swapped = rowsSwapped;
    const int red = (swapped ? level[2] : level[0]) >> 8;
    const int blue = (swapped ? level[0] : level[2]) >> 8;
    for (const QColor& c : {centres[0], centres[1], corners[0], corners[1]}) {
        EXPECT_NEAR(c.red(), red, 1) << c.red() << " " << c.green() << " " << c.blue();
        EXPECT_NEAR(c.green(), level[1] >> 8, 1);
        EXPECT_NEAR(c.blue(), blue, 1);
    }
}

} // namespace

namespace {

// A double click on the frame picture shows the whole frame there; a click on it
// then puts the region's centre on the clicked point of the frame, and a second
// double click goes back to the region's own picture.
TEST_F(ManualAlignTest, AClickOnTheWholeFrameViewPlacesTheRegionThere) {
    AddFrame({0.0, 0.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 50, 100, 40, 80);
    view->ManualAlignSettings()[kManualWordOptions] &= uint16_t(~kManualAutoAdjust);
    std::vector<std::string> offsets;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        QWidget* picture = dialog.GetDlgItem(19496)->Widget();
        ASSERT_NE(picture, nullptr);
        // The 200 x 160 frame fills the 200 x 160 picture of the 100 x 80 region.
        ASSERT_EQ(picture->width(), 200);
        ASSERT_EQ(picture->height(), 160);
        // Clicks far enough apart in time not to count as double clicks.
        const int gap = QApplication::doubleClickInterval() + 100;
        QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80), gap);
        // Frame column 60 in the middle row: the region's left edge at 10.
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(60, 80), gap);
        offsets.push_back(dialog.GetDlgItemText(19404));
        // The middle column 40 pixels up: the region centred, 40 frame rows up.
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40), gap);
        offsets.push_back(dialog.GetDlgItemText(19404));
        // Back to the region's picture: a click moves by screen pixels / zoom.
        QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80), gap);
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(90, 80), gap);
        offsets.push_back(dialog.GetDlgItemText(19404));
        win::TestDriver::Click(dialog, 19402); // "&Verwerfen"
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0], "40 0");
    EXPECT_EQ(offsets[1], "0 -40");
    EXPECT_EQ(offsets[2], "5 -40");
}

} // namespace

namespace {

// "&Entzerren" with eight further regions in the window's region list: taking a
// shifted frame over also searches them and fits the polynomial transformation
// from the master's region centres to the frame's, which must be the plain
// shift (constant terms the entry's shift, linear terms 1 and 0, higher ones 0).
TEST_F(ManualAlignTest, UnwarpingFitsATransformationOverTheFurtherRegions) {
    AddFrame({3.0, 2.0});
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetSection(view->List(), 0, 50, 100, 40, 80);
    for (uint32_t y : {10u, 100u})
        for (uint32_t x : {5u, 55u, 105u, 155u}) {
            ImageRect rect;
            rect.x = AxisRange{x, 40, 1};
            rect.y = AxisRange{y, 40, 1};
            RegionList::Append(view->SectionOps().Regions(), rect);
        }
    view->ManualAlignSettings()[kManualWordOptions] |= kManualDistortion;
    bool enabled = false;
    driver_.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        enabled = dialog.GetDlgItem(19457)->IsWindowEnabled();
        win::TestDriver::Focus(dialog, kManualAlignList);
        win::TestDriver::PressKey(dialog, Qt::Key_Return); // take over with mark
        win::TestDriver::Click(dialog, 19490);
    });
    PressCtrlM(*view);
    EXPECT_TRUE(enabled);
    const ImageListEntry& e = *view->List().Entry(1);
    EXPECT_NEAR(e.shiftX, TrueX(0), 40.0);
    ASSERT_GE(e.trans.order, 2);
    ASSERT_LE(e.trans.order, 3);
    EXPECT_GE(e.trans.N_match, 8);
    EXPECT_NEAR(e.trans.cx[0], e.shiftX / 256.0, 0.25);
    EXPECT_NEAR(e.trans.cy[0], e.shiftY / 256.0, 0.25);
    EXPECT_NEAR(e.trans.cx[1], 1.0, 0.01);
    EXPECT_NEAR(e.trans.cx[2], 0.0, 0.01);
    EXPECT_NEAR(e.trans.cy[1], 0.0, 0.01);
    EXPECT_NEAR(e.trans.cy[2], 1.0, 0.01);
    for (int i = 3; i < 6; ++i) {
        EXPECT_NEAR(e.trans.cx[i], 0.0, 1e-3) << i;
        EXPECT_NEAR(e.trans.cy[i], 0.0, 1e-3) << i;
    }
}

} // namespace
