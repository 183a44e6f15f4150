// Drag lists on the screen: a drag with the mouse reorders the list and shows the
// insertion band, checks and tags are drawn, and the context menu's commands act.
#include "uikit/controls/drag_list.h"

#include "platform/qt/dialog.h"
#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/drag_list_dialog.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

constexpr int kTemplateDragListView = 9342;
constexpr int kListDragListView = 1305;

struct ListHost : Dialog {
    // The base class takes just the template id; the template itself is registered in this body,
    // once per process, before a test calls Create(). HelpHost below goes through the same
    // constructor.
    ListHost() : Dialog(nullptr, kTemplateDragListView) {
        static bool done = false;
        if (!done) {
            done = true;
            DialogTemplate t;
            t.id = kTemplateDragListView;
            t.caption = "Liste";
            t.cx = 200;
            t.cy = 160;
            t.controls = {
                {kListDragListView, ControlKind::ListBox, "", 5, 5, 150, 120, LBS_NOTIFY, {}}};
            RegisterDialogTemplate(t);
        }
    }
};

class OwnerDragListView : public DragListData {
public:
    std::vector<std::string> items = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    std::vector<UINT> commands;
    void Fill(HDragList* list) override {
        for (const std::string& s : items)
            list->AddWithData(s.c_str(), kEntryChecked);
    }
    bool Apply(HDragList*) override { return false; }
    // Answers two kinds of request. For kReqMenu, data is the address of a Menu that the owner
    // fills in, and 1 reports that it did so. For kReqCommand, data is the command id, which is
    // recorded in the order of arrival; the 0 returned leaves the action to the list.
    intptr_t Request(HDragList*, int32_t code, intptr_t data) override {
        if (code == kReqMenu) {
            // The resources have to be registered before Menu::Load can find the menu by its id.
            RegisterUikitResources();
            if (auto m = Menu::Load(kDragListMenuId)) *reinterpret_cast<Menu*>(data) = *m;
            return 1;
        }
        if (code == kReqCommand) commands.push_back(static_cast<UINT>(data));
        return 0;
    }
};

std::vector<std::string> TextsDragListView(const HDragList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetString(i));
    return out;
}

// Mouse events to the list's viewport, as the window system delivers them.
void ViewportMouse(QWidget* vp, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // Qt separates the button that caused an event from the buttons held during it. A move has no
    // causing button even while the left one is down, and a release names the left button while
    // held is already empty.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so the list has handled the event on return and the tests
    // can check its state at once.
    QApplication::sendEvent(vp, &e);
}

QPoint RowCentre(QListWidget* l, int row) {
    // visualItemRect gives viewport coordinates, so the result can go to ViewportMouse unchanged.
    // The row must exist, because item() returns null otherwise.
    return l->visualItemRect(l->item(row)).center();
}

class DragViewTest : public ::testing::Test {
protected:
    // Also runs after the tests that use a dialog of their own and never create host, so Destroy()
    // has to accept a dialog that has no window.
    void TearDown() override { host.Destroy(IDCANCEL); }
    // Shows the host with the list filled by the owner.
    template <class L> L* Open(L* list) {
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(host.Create());
        host.ShowWindow(SW_SHOW);
        list->Refill();
        return list;
    }
    ListHost host;
    OwnerDragListView owner;
};

TEST_F(DragViewTest, MouseDragReordersAndShowsTheBand) {
    auto* list = Open(new HDragList(&host, kListDragListView, &owner));
    QListWidget* l = list->List();
    QWidget* vp = l->viewport();
    ViewportMouse(vp, QEvent::MouseButtonPress, RowCentre(l, 0), Qt::LeftButton);
    ViewportMouse(vp, QEvent::MouseMove, RowCentre(l, 1), Qt::LeftButton);
    ViewportMouse(vp, QEvent::MouseMove, RowCentre(l, 2), Qt::LeftButton);
    EXPECT_EQ(list->InsertLine(), 3); // below entry 2
    const RECT band = list->BandRect();
    EXPECT_EQ(band.top, 3 * list->ItemHeight());
    // The band's thickness follows the row height in integer arithmetic: a height of 16 gives 20 /
    // 8 = 2, plus 1, so 3 pixels.
    EXPECT_EQ(band.Height(), (list->ItemHeight() + 4) / 8 + 1);
    // The band is drawn in the text colour across the list.
    const QImage image = vp->grab().toImage();
    // Reads the image with widget coordinates, which agree as long as the device pixel ratio is 1.
    // The picture has to be taken before the release, because that removes the insert line.
    EXPECT_EQ(QColor(image.pixel(5, band.top)), l->palette().color(QPalette::WindowText));
    ViewportMouse(vp, QEvent::MouseButtonRelease, RowCentre(l, 2), Qt::NoButton);
    EXPECT_EQ(list->InsertLine(), -1);
    EXPECT_EQ(TextsDragListView(*list),
              (std::vector<std::string>{"Beta", "Gamma", "Alpha", "Delta", "Epsilon"}));
    ASSERT_EQ(owner.Log().size(), 1u);
    EXPECT_EQ(owner.MapIndex(2), 0);
    EXPECT_EQ(owner.MapIndex(0), 1);
}

TEST_F(DragViewTest, ReleaseOutsideTheListChangesNothing) {
    auto* list = Open(new HDragList(&host, kListDragListView, &owner));
    QListWidget* l = list->List();
    QWidget* vp = l->viewport();
    ViewportMouse(vp, QEvent::MouseButtonPress, RowCentre(l, 1), Qt::LeftButton);
    ViewportMouse(vp, QEvent::MouseMove, RowCentre(l, 3), Qt::LeftButton);
    // Outside only to the right: y = 10 is still at the height of the rows, so the horizontal
    // position alone must end the drop.
    const QPoint outside(vp->width() + 30, 10);
    ViewportMouse(vp, QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_EQ(list->InsertLine(), -1);
    ViewportMouse(vp, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_EQ(TextsDragListView(*list), owner.items);
    EXPECT_TRUE(owner.Log().empty());
}

TEST_F(DragViewTest, CheckBoxAndTagAreDrawn) {
    auto* list =
        Open(new ChkDragList(&host, kListDragListView, kDragEnabled | kDragCheckBoxes, &owner));
    // The owner fills the entries as checked, so one toggle leaves entry 1 with an empty box.
    list->ToggleCheck(1); // entry 1 unchecked
    list->ToggleTag(2);   // entry 2 tagged (and selected)
    // Moves the selection away from entry 2, which tagging had selected, so that its tag
    // background is not hidden by the selection colour.
    list->SetSelIndex(4);
    QListWidget* l = list->List();
    const QImage image = l->viewport()->grab().toImage();
    const int cw = list->CheckWidth();
    // The loops below cover cw - 4 pixels in each direction. With 4 or less they would visit none,
    // and the test for the empty box would pass without looking at anything.
    ASSERT_GT(cw, 4);
    // Counts the pixels of colour c inside a row's check box, leaving out the frame. The box
    // starts 2 pixels from the left and is centred vertically; for cw = 13 the loops visit offsets
    // 2 to 10, a field of 9 by 9.
    auto boxPixels = [&](int row, QColor c) {
        const QRect r = l->visualItemRect(l->item(row));
        const QRect box(r.left() + 2, r.top() + (r.height() - cw) / 2, cw, cw);
        int n = 0;
        for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
            for (int x = box.left() + 2; x < box.right() - 1; ++x)
                n += QColor(image.pixel(x, y)) == c;
        return n;
    };
    const QColor text = l->palette().color(QPalette::Text);
    EXPECT_GT(boxPixels(0, text), 3); // the tick of a checked entry
    EXPECT_EQ(boxPixels(1, text), 0); // an empty box
    // The tagged entry has the light grey background of tags.
    const QRect tag = l->visualItemRect(l->item(2));
    // Samples close to the right edge, well away from the check box and a short text on the left,
    // so that the bare background is read.
    EXPECT_EQ(QColor(image.pixel(tag.right() - 3, tag.center().y())), QColor(0xC0, 0xC0, 0xC0));
    // A click in the check column toggles the check.
    QWidget* vp = l->viewport();
    // The middle of the box, since the box begins 2 pixels from the row's left edge. Press and
    // release at the same point make this a click and not a drag.
    const QPoint inBox(2 + cw / 2, l->visualItemRect(l->item(1)).center().y());
    ViewportMouse(vp, QEvent::MouseButtonPress, inBox, Qt::LeftButton);
    ViewportMouse(vp, QEvent::MouseButtonRelease, inBox, Qt::NoButton);
    EXPECT_TRUE(list->IsChecked(1));
}

TEST_F(DragViewTest, ContextMenuCommandsActOnTheEntryUnderTheMouse) {
    auto* list = Open(
        new ChkDragList(&host, kListDragListView,
                        kDragEnabled | kDragCheckBoxes | kDragDeletable | kDragMenuDelete, &owner));
    QListWidget* l = list->List();
    TestDriver driver;
    // The choice is set before the menu opens, so that the driver can answer while ContextMenuAt()
    // is still running.
    driver.ChooseNextMenuItem(1362); // check toggles
    // The row centre is in viewport coordinates, while ClientToScreen() works from the list
    // widget, so the viewport's offset inside it has to be added first.
    const QPoint at = l->viewport()->mapTo(l, RowCentre(l, 3));
    list->ContextMenuAt(list->ClientToScreen(POINT{at.x(), at.y()}));
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_EQ(list->CurrentEntry(), 3);
    // Opening the menu over entry 3 makes it both the current and the selected entry, although
    // nothing was selected before.
    EXPECT_EQ(list->GetSelIndex(), 3);
    EXPECT_FALSE(list->IsChecked(3));
    // The enablers ran: deleting is enabled, the preview is ticked.
    const auto& items = driver.Menus()[0].items;
    for (const MenuItem& it : items) {
        if (it.id == 1366) {
            EXPECT_TRUE(it.IsEnabled());
        }
        if (it.id == 1372) {
            EXPECT_TRUE(it.IsChecked());
        }
    }
    // A right click on the list opens the menu too.
    driver.ChooseNextMenuItem(1366);
    const QPoint vpAt = RowCentre(l, 3);
    QContextMenuEvent right(QContextMenuEvent::Mouse, vpAt, l->viewport()->mapToGlobal(vpAt));
    QApplication::sendEvent(l->viewport(), &right);
    ASSERT_EQ(driver.Menus().size(), 2u);
    EXPECT_EQ(TextsDragListView(*list),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Epsilon"}));
    // Both commands also reached the owner, in the order they were chosen, besides being carried
    // out by the list.
    EXPECT_EQ(owner.commands, (std::vector<UINT>{1362, 1366}));
}

TEST_F(DragViewTest, HelpOnTheActiveWindowAsksTheDialogForTheList) {
    struct HelpHost : ListHost {
        // Notes the control id and then passes the message on, so the dialog behaves as usual. lp
        // is read as a HELPINFO only for WM_HELP.
        LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_HELP) askedFor = reinterpret_cast<const HELPINFO*>(lp)->iCtrlId;
            return ListHost::WindowProc(msg, wp, lp);
        }
        int askedFor = 0;
    } helpHost;
    auto* list = new HDragList(&helpHost, kListDragListView, &owner);
    ASSERT_TRUE(helpHost.Create());
    // The command goes to the list, which turns it into a WM_HELP for its dialog, with the list's
    // own id as the control asked for.
    list->Send(WM_COMMAND, 11702, 0);
    EXPECT_EQ(helpHost.askedFor, kListDragListView);
    helpHost.Destroy();
}

TEST_F(DragViewTest, DialogKeepsTheGripInTheCorner) {
    DragListDialog dlg(nullptr, &owner, "Sortieren", 0, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    Window* grip = dlg.GetDlgItem(kDragGripRight);
    ASSERT_NE(grip, nullptr);
    const RECT c0 = dlg.GetClientRect();
    const RECT g0 = grip->GetWindowRect();
    // GetWindowRect() gives screen coordinates, so the corner is converted to the client area
    // before it is compared with the client rectangle.
    const POINT p0 = dlg.ScreenToClient(POINT{g0.left, g0.top});
    const RECT w = dlg.GetWindowRect();
    // SWP_NOMOVE makes the two zeros irrelevant; only the size changes, by 60 and 40.
    dlg.SetWindowPos(0, 0, w.Width() + 60, w.Height() + 40, SWP_NOMOVE | SWP_NOZORDER);
    // Lets pending resize events arrive, so that the grip has been moved before it is measured
    // again.
    QApplication::processEvents();
    const RECT c1 = dlg.GetClientRect();
    const RECT g1 = grip->GetWindowRect();
    const POINT p1 = dlg.ScreenToClient(POINT{g1.left, g1.top});
    // Compares distances to the edge, not positions. If the client width grows from 300 to 360, a
    // grip at 288 must move to 348 to stay 12 from the right.
    EXPECT_EQ(c1.right - p1.x, c0.right - p0.x);
    EXPECT_EQ(c1.bottom - p1.y, c0.bottom - p0.y);
    dlg.Destroy();
}

} // namespace
