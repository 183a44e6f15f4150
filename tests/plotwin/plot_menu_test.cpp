// The plot menu and its keys: every command of the plot window is in the menu,
// and the keys of the plot window reach their commands.
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"

#include "notice_frame.h"

#include "platform/qt/command_route.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/menu.h"
#include "platform/testing/test_driver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// A plot window that keeps the commands it receives.
class RecordingPlot : public PlotWindow {
public:
    using PlotWindow::PlotWindow;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT code) override {
        commands.push_back(int(id));
        return PlotWindow::EvCommand(id, control, code);
    }
    std::vector<int> commands;
};

void CollectIds(const std::vector<win::MenuItem>& items, std::set<int>& ids) {
    for (const win::MenuItem& item : items) {
        if (item.IsPopup())
            CollectIds(item.items, ids);
        else if (!item.IsSeparator())
            ids.insert(item.id);
    }
}

TEST(PlotMenu, HoldsEveryCommandOfThePlotWindow) {
    RegisterPlotwinResources();
    const win::MenuTemplate* menu = win::FindMenuTemplate(kPlotMenu);
    ASSERT_NE(menu, nullptr);
    std::set<int> ids;
    CollectIds(menu->items, ids);
    const int expected[] = {
        6811,  6812, 6813, 6814, 6819, 6823, 6824,  6825,  6826,  6827, 6845, 6846, 11714,
        24310, 6830, 6831, 6672, 6832, 6673, 6675,  6671,  6674,  6836, 6837, 6838, 6921,
        6678,  6679, 6833, 6912, 6913, 6914, 6915,  6917,  6918,  6919, 6920, 6922, 6923,
        6891,  6893, 6897, 6898, 6900, 6901, 6902,  6903,  6904,  6941, 6942, 6944, 6945,
        6946,  6949, 6950, 6951, 6952, 6954, 6955,  6956,  6957,  6958, 6960, 6959, 6711,
        6713,  6714, 6715, 6716, 6717, 6718, 6719,  6720,  6721,  6722, 6723, 6742, 6743,
        6744,  6746, 6747, 6748, 6749, 6770, 6771,  6772,  6773,  6775, 6776, 6777, 6778,
        6779,  6780, 6785, 6786, 6788, 6789, 6790,  6791,  6792,  6793, 6782, 6881, 6882,
        6884,  6885, 6886, 6887, 6888, 6889, 11701, 11703, 11705,
    };
    for (int id : expected)
        EXPECT_TRUE(ids.count(id)) << "command " << id << " missing from the plot menu";
}

// Every command of the plot menu has its handler in the plot window, apart from
// those the program's frame and client answer for every window.
TEST(PlotMenu, EveryCommandReachesAHandler) {
    RegisterPlotwinResources();
    const win::MenuTemplate* menu = win::FindMenuTemplate(kPlotMenu);
    ASSERT_NE(menu, nullptr);
    std::set<int> ids;
    CollectIds(menu->items, ids);
    const std::set<int> elsewhere = {24310, 11701, 11703, 11705, 11714};
    NoticeFrame frame;
    frame.Create();
    auto* w = new PlotWindow(&frame, "Plot");
    w->Create();
    for (int id : ids) {
        if (elsewhere.count(id)) continue;
        EXPECT_TRUE(w->HandlesCommand(win::UINT(id))) << "command " << id << " has no handler";
    }
}

TEST(PlotMenu, KeysReachTheirCommands) {
    struct Case {
        int key;
        Qt::KeyboardModifiers held;
        int command;
    };
    const Case cases[] = {
        {Qt::Key_N, Qt::ControlModifier, 6893}, // a new diagram, not the legend
        {Qt::Key_L, Qt::ControlModifier, 6903},
        {Qt::Key_C, Qt::ControlModifier, 6672},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, 6832},
        {Qt::Key_Z, Qt::ControlModifier, 6830},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 6831},
        {Qt::Key_O, Qt::ControlModifier, 6812},
        {Qt::Key_V, Qt::ControlModifier, 6675},
        {Qt::Key_E, Qt::ControlModifier, 6881},
        {Qt::Key_Escape, Qt::ControlModifier, 11701},
    };
    // Ctrl+O opens the load dialog, which the user cancels; commands that cannot
    // act (paste with nothing suitable on the clipboard) report it in a box,
    // which the driver answers.
    win::TestDriver driver;
    win::SetFileDialogHookForTesting([](const win::FileDialogRequest&) {
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    NoticeFrame frame;
    frame.Create();
    auto* plot = new RecordingPlot(&frame, "Plot");
    plot->Create();
    plot->Widget()->show();
    plot->Widget()->setFocus();
    for (const Case& c : cases) {
        plot->commands.clear();
        // A key of a command its enabler greys (copying with nothing marked in
        // the empty plot) is taken and runs nothing, as its menu item cannot be
        // chosen.
        const bool enabled = win::CommandEnabled(plot, win::UINT(c.command));
        win::TestDriver::PressKey(*plot, c.key, c.held);
        if (!enabled) {
            EXPECT_TRUE(plot->commands.empty()) << "greyed key " << c.key << " ran";
            continue;
        }
        ASSERT_FALSE(plot->commands.empty()) << "key " << c.key << " gave no command";
        EXPECT_EQ(plot->commands.front(), c.command) << "key " << c.key;
    }
    // Ctrl+E, pressed once above, ran its handler: draft mode is on.
    EXPECT_EQ(plot->draftMode, 1);
    win::SetFileDialogHookForTesting({});
}

} // namespace
