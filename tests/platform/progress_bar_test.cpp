// The progress-bar control: range and position by calls and by messages, the
// position kept inside the range, values kept from before creation, and the
// template class name.
#include "platform/qt/progress_bar.h"

#include "platform/qt/dialog.h"

#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

using namespace win;

TEST(ProgressBar, RangeAndPositionReachTheWidget) {
    Window parent;
    parent.Attr().style = 0;
    auto* bar = new ProgressBar(&parent, 5);
    bar->SetRange(0, 50000); // before the widget exists
    bar->SetPosition(25000);
    ASSERT_TRUE(parent.Create());
    ASSERT_NE(bar->Bar(), nullptr);
    EXPECT_EQ(bar->Bar()->maximum(), 50000);
    EXPECT_EQ(bar->Bar()->value(), 25000);
    EXPECT_EQ(bar->SetPosition(60000), 25000); // clamped to the maximum
    EXPECT_EQ(bar->GetPosition(), 50000);
    bar->SetRange(10, 20);
    EXPECT_EQ(bar->GetPosition(), 20);
    EXPECT_EQ(bar->Send(PBM_SETPOS, 15), 20);
    EXPECT_EQ(bar->Send(PBM_DELTAPOS, 3), 15);
    EXPECT_EQ(bar->Send(PBM_GETPOS), 18);
    bar->Send(PBM_SETRANGE32, 0, 100000);
    EXPECT_EQ(bar->Bar()->minimum(), 0);
    EXPECT_EQ(bar->Bar()->maximum(), 100000);
    bar->Send(PBM_SETRANGE, 0, MAKELPARAM(5, 9));
    EXPECT_EQ(bar->Bar()->minimum(), 5);
    EXPECT_EQ(bar->Bar()->maximum(), 9);
    EXPECT_EQ(bar->Bar()->value(), 9);
    parent.Destroy();
}

TEST(ProgressBar, TemplatesNameItByClass) {
    RegisterProgressBarClass();
    DialogTemplate t;
    t.id = 9501;
    t.cx = 100;
    t.cy = 40;
    t.controls = {{77, ControlKind::Custom, "", 5, 5, 90, 10, 0, kProgressBarClass}};
    RegisterDialogTemplate(t);
    Dialog dlg(nullptr, 9501);
    ASSERT_TRUE(dlg.Create());
    EXPECT_NE(dlg.DlgItem<ProgressBar>(77), nullptr);
    dlg.Destroy(0);
}

} // namespace
