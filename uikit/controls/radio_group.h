// RadioGroup: the radio buttons of a group box bound to a 16-bit variable, with
// dependent controls that are shown or enabled according to the selection.
#pragma once

#include "platform/qt/controls.h"

#include <cstdint>
#include <vector>

// Flags of a dependent control.
inline constexpr uint32_t kDepShow = 1;     // show and hide instead of enable and disable
inline constexpr uint32_t kDepBitSet = 2;   // the value is a bit set of selections
inline constexpr uint32_t kDepInverted = 4; // on and off swapped
inline constexpr uint32_t kDepById = 8;     // the control is given by its dialog item id

class RadioGroup : public win::GroupBox {
public:
    // The buttons have the ids groupId + 1 ... groupId + count. With a non-zero
    // low byte of flags the group makes the button objects itself (so that their
    // clicks reach it) and the initial selection notifies.
    RadioGroup(win::Window* parent, int groupId, int count, uint32_t flags, int16_t* boundValue);
    RadioGroup(win::Window* parent, int groupId, int count, uint32_t flags)
        : RadioGroup(parent, groupId, count, flags, nullptr) {}

    // The index of the first checked button; -1 when none is checked.
    int GetSelection() const;
    // Checks button index alone; with notify runs SelectionChanged, otherwise only
    // updates the dependents.
    void Select(int index, bool notify);
    // Writes the selection into the bound value, when there is one.
    void StoreValue();
    // Binds the variable and, when it is not null, selects its value silently.
    void Bind(int16_t* boundValue);
    // Mode 0 shows, mode 1 enables the buttons whose bit is set in mask (others
    // hidden or disabled). When the checked button is no longer permitted, the
    // check moves to the nearest permitted button below it, else above it.
    void ApplyMask(int mode, uint32_t mask);
    void EnableMask(uint32_t mask);
    // One button for 0 <= index < count, none beyond, all for a negative index,
    // and for -2 the group box too; then the dependents.
    void EnableButton(int index, bool enable);
    void AddDependent(win::Window* control, int32_t value, uint32_t flags);
    void AddDependentId(int controlId, int32_t value, uint32_t flags);
    // A negative index means the present selection.
    void UpdateDependents(int index = -1);

    // The whole group: the buttons (by ApplyMask), the dependents and the box.
    // These hide the window layer's non-virtual forms; call them on a RadioGroup.
    bool EnableWindow(bool enable);
    bool ShowWindow(int cmd);

    // The selection changed: the parent hears WM_COMMAND with the group id and
    // the id of the checked button as notification code (0 when none), then the
    // dependents follow.
    virtual void SelectionChanged();

    int Count() const { return count_; }
    uint32_t Flags() const { return flags_; }
    win::CheckBox* Button(int index) const;

protected:
    void SetupWindow() override;

private:
    struct Dependent {
        win::Window* control;
        int controlId;
        uint32_t flags;
        int32_t value;
    };
    void SetButtonsState(int mode, int index, bool on);
    void CheckAlone(int index);

    uint32_t flags_;
    int count_;
    int16_t* bound_;
    std::vector<Dependent> dependents_;
};
