// The axis-group dialogs: NewAxisDialog creates and deletes the axes of a
// diagram's groups (and so creates and removes groups); ZuordnDialog assigns
// curves to axis groups and can carry a curve's colour over to the titles and
// tick labels of those groups' axes.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <string>

class AxGrpList;
class Check16;
class CrvXList;

inline constexpr int kNewAxisDialogTemplate = 1550;
inline constexpr int32_t kNewAxisDialogHelp = 4495;
inline constexpr int kAssignDialogTemplate = 1530;
inline constexpr int32_t kAssignDialogHelp = 4415;

// Change codes of the axis dialogs.
enum : int32_t {
    kChangeErrorBars = 1,
    kChangeAssignment = 10,
    kChangeAxes = 11,
    kChangeAxisLayout = 521,
};

// The text that makes `old` appear in colour `colour`: the colour escape "\c"
// and the number, then the old text without a leading colour escape of its own
// (and the "\ " after it); "\ " separates a text that starts with "%" or a digit.
// An empty old text gives the escape alone.
std::string ColourPrefixedText(int32_t colour, const char* old);

class NewAxisDialog : public DiagramDialog {
public:
    NewAxisDialog(win::Window* parent, Diagram* diagram, const char* title);

    // Refills the group list (with the entry for a new group), takes its value
    // as the current group and updates the buttons.
    void LoadValues() override;
    // Every button acts at once: nothing is left to store.
    bool StoreValues() override { return true; }
    // Buttons 0 .. 2 delete the axis of that kind, 3 .. 5 create one of kind
    // k - 3, in the current group.
    void AxisButton(int32_t k);
    void UpdateButtons();
    int32_t CurrentGroup() const { return group_; }
    AxGrpList* Groups() const { return groups_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    std::string title_;
    AxGrpList* groups_;
    int32_t group_ = 0;
};

class ZuordnDialog : public DiagramDialog {
public:
    ZuordnDialog(win::Window* parent, Diagram* diagram, int32_t group, const char* title);

    void LoadValues() override;
    // The assignment is made by its button; closing only reports it.
    bool StoreValues() override;
    // Selects the groups any selected curve belongs to.
    void ShowGroups();
    // The selected curves get the selected groups; the colour goes to the axes
    // as the check boxes say.
    void Assign();
    CrvXList* Curves() const { return curves_; }
    AxGrpList* Groups() const { return groups_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void CarryColour(int32_t colour, int32_t group);

    std::string title_;
    CrvXList* curves_;
    AxGrpList* groups_;
    Check16* labels_;
    Check16* titles_;
    Check16* ordinatesOnly_;
};

// The launchers of the plot window (one undo step each).
int32_t ManageAxes(PlotWindow& window);
int32_t AssignCurvesToAxes(PlotWindow& window);
