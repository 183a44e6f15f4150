// The docking harbor of the main frame: the general bar "Anwendungen" with the
// user buttons, the window-specific bar that follows the kind of the active
// document window, the number field of the active data set, the bars' style
// commands and their layout in the settings.
#pragma once

#include "platform/qt/window.h"

#include <QPointer>
#include <QToolBar>

#include <cstdint>
#include <string>
#include <vector>

class DecMDIFrame;
class QMainWindow;
class QWidgetAction;
class UserTools;

// One entry of a group: a button (command and bitmap), a separator (command 0)
// or the number field of the active data set (bitmap kNumberField, with its width).
struct ToolBarEntry {
    int32_t command = 0;
    int32_t bitmap = 0;
    int32_t width = 0;
};
inline constexpr int32_t kNumberField = -1;

struct ToolBarGroup {
    const char* name;
    int32_t firstId; // the window ids the group serves (0 to 0: the general bar)
    int32_t lastId;
    std::vector<ToolBarEntry> entries;
};

// The nine groups: 0 the general bar, 1 to 8 the kinds of document windows.
const std::vector<ToolBarGroup>& ToolBarGroupTable();
// The group whose window ids hold `windowId`; -1 when none does.
int32_t ToolBarGroupOfId(int32_t windowId);

inline constexpr int CM_GENERALBAR = 7481;
inline constexpr int CM_WINDOWBAR = 7482;
inline constexpr int CM_FLATBARS = 7483;
inline constexpr int CM_STATUSHINTS = 7484;
inline constexpr int CM_TOOLTIPS = 7485;
inline constexpr int CM_FIXBARS = 7486;
inline constexpr int kActiveSetField = 7197;
inline constexpr int kToolBarMenu = 7101;

// The number field of the active data set: read-only, with arrows that move the
// active set by one (by ten with Shift held). It never keeps the focus.
class TBScroll : public win::Window {
public:
    TBScroll(win::Window* frame, int width);
    void SetWindowText(std::string_view text) override;
    std::string GetWindowText() const override;
    // An arrow: +1 up, -1 down; ten times that with Shift held.
    void Step(int direction, bool shift);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;

private:
    int width_;
};

class GroupHarbor {
public:
    // Makes the two bars on the frame's main window, docked at the top; the
    // frame must be created.
    explicit GroupHarbor(DecMDIFrame& frame);
    ~GroupHarbor();
    GroupHarbor(const GroupHarbor&) = delete;
    GroupHarbor& operator=(const GroupHarbor&) = delete;

    // Bar 0 the general bar, bar 1 the window-specific bar.
    QToolBar* Bar(int index) const;
    // The group shown in the window-specific bar; -1 while none.
    int32_t ShownGroup() const { return shownGroup_; }
    TBScroll* ActiveSetField() const { return field_; }

    // The window-specific bar follows a window id: mode -2 asks the frame for the
    // active window's id, -1 stands for the data view (the last window closed),
    // 1 only fills a bar that shows no group yet.
    void SwitchGroup(int32_t windowId, int32_t mode);
    // The general bar's buttons: group 0, then the user buttons in slot order.
    // False without the general bar.
    bool SetUserButtons(const UserTools* tools);

    // The style commands of the bars; false for other ids.
    bool Command(int id);
    // Whether Command answers the id (the bar switches of the "Symbolleisten" menu).
    static bool HasCommand(int id) { return id >= CM_GENERALBAR && id <= CM_FIXBARS; }
    bool CommandEnable(win::CommandEnabler& ce);
    bool Flat() const { return flat_; }
    int32_t HintMode() const { return hintMode_; }
    bool Tooltips() const { return tooltips_; }
    bool Grips() const { return grips_; }

    // Runs the enablers of the bars' buttons from the active window on (done
    // while the program is idle, as menus run theirs before they open).
    void UpdateButtons();

    // The layout (docking, visibility, style) in the settings section "ToolBars".
    void LoadLayout();
    void SaveLayout() const;

private:
    void Fill(QToolBar* bar, const std::vector<ToolBarEntry>& entries, const UserTools* tools);
    void ApplyStyle();
    void ShowContextMenu(const QPoint& global);
    bool InDockArea(const QPoint& framePoint) const;
    friend class HarborEvents;

    DecMDIFrame& frame_;
    // The bars and the idle timer belong to the main window, which may go first.
    QPointer<QToolBar> bars_[2];
    TBScroll* field_ = nullptr;
    QWidgetAction* fieldAction_ = nullptr;
    QObject* events_ = nullptr;
    QPointer<QObject> idle_;
    int32_t shownGroup_ = -1;
    bool flat_ = true;
    int32_t hintMode_ = 2;
    bool tooltips_ = true;
    bool grips_ = true;
};
