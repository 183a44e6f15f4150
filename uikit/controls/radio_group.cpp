// RadioGroup.
#include "uikit/controls/radio_group.h"

#include <QAbstractButton>

using namespace win;

namespace {

// A radio button whose clicks also reach its group.
class GroupRadioButton : public RadioButton {
public:
    GroupRadioButton(Window* parent, int id, RadioGroup* group)
        : RadioButton(parent, id), group_(group) {}

protected:
    // The connection's context is the widget b, so it ends with the widget. Qt emits clicked for a
    // user's click but not for setChecked().
    QWidget* MakeWidget(QWidget* parentWidget) override {
        QWidget* w = RadioButton::MakeWidget(parentWidget);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QObject::connect(b, &QAbstractButton::clicked, b,
                             [this] { group_->SelectionChanged(); });
        }
        return w;
    }

private:
    // Not owned; the group must outlive every click on the button.
    RadioGroup* group_;
};

// The range test comes first because shifting a 32-bit value by a negative count or by 32 and more
// is undefined. An index of -1 (no selection) therefore belongs to no mask.
bool BitSet(uint32_t mask, int bit) {
    return bit >= 0 && bit < 32 && ((mask >> bit) & 1u) != 0;
}

} // namespace

RadioGroup::RadioGroup(Window* parent, int groupId, int count, uint32_t flags, int16_t* boundValue)
    : GroupBox(parent, groupId), flags_(flags), count_(count < 0 ? 0 : count), bound_(boundValue) {
    // With groupId 100 and count 3 the buttons get the ids 101, 102 and 103, which Button() relies
    // on.
    if ((flags_ & 0xFF) != 0 && parent)
        for (int i = 0; i < count_; ++i)
            new GroupRadioButton(parent, groupId + 1 + i, this);
}

// Looks the button up afresh on each call and gives null for a bad index, a missing parent or an
// item that is no CheckBox, so callers must test the result.
CheckBox* RadioGroup::Button(int index) const {
    if (index < 0 || index >= count_ || !Parent()) return nullptr;
    return dynamic_cast<CheckBox*>(Parent()->ChildWithId(GetId() + 1 + index));
}

int RadioGroup::GetSelection() const {
    for (int i = 0; i < count_; ++i)
        if (CheckBox* b = Button(i); b && b->GetCheck() == BST_CHECKED) return i;
    return -1;
}

// An index that matches no button, such as -1, clears them all.
void RadioGroup::CheckAlone(int index) {
    for (int i = 0; i < count_; ++i)
        if (CheckBox* b = Button(i)) b->SetCheck(i == index ? BST_CHECKED : BST_UNCHECKED);
}

void RadioGroup::Select(int index, bool notify) {
    // Must come first: SelectionChanged reads the selection back from the buttons.
    CheckAlone(index);
    if (notify)
        SelectionChanged();
    else
        UpdateDependents(index);
}

void RadioGroup::StoreValue() {
    // Stores -1 when no button is checked.
    if (bound_) *bound_ = static_cast<int16_t>(GetSelection());
}

void RadioGroup::Bind(int16_t* boundValue) {
    bound_ = boundValue;
    if (bound_) Select(*bound_, false);
}

void RadioGroup::SetButtonsState(int mode, int index, bool on) {
    if (CheckBox* b = Button(index)) {
        if (mode == 0)
            b->Window::ShowWindow(on ? SW_SHOW : SW_HIDE);
        else if (mode == 1)
            b->Window::EnableWindow(on);
    }
}

void RadioGroup::ApplyMask(int mode, uint32_t mask) {
    if (mode != 0 && mode != 1) return;
    for (int i = 0; i < count_; ++i)
        SetButtonsState(mode, i, BitSet(mask, i));
    // An empty mask keeps the check, so a group that is disabled or hidden as a whole gets its
    // selection back later.
    if (mask == 0) return;
    const int n = GetSelection();
    // With nothing checked, bit 31 decides: a mask of all ones leaves the group unselected, while
    // a mask such as 6 goes on to check a button.
    if (BitSet(mask, n < 0 ? 31 : n)) return;
    int found = -1;
    // Lower buttons win even when a higher one is closer: with button 3 checked and mask 0x12
    // (bits 1 and 4) the check moves to 1.
    for (int i = n - 1; i >= 0 && found < 0; --i)
        if (BitSet(mask, i)) found = i;
    // With no selection n is -1, so this search starts at button 0.
    for (int i = n + 1; i < count_ && found < 0; ++i)
        if (BitSet(mask, i)) found = i;
    if (found < 0) return;
    CheckAlone(found);
    SelectionChanged();
}

void RadioGroup::EnableMask(uint32_t mask) {
    ApplyMask(1, mask);
    // ApplyMask updates the dependents only when the check moves, but they also depend on whether
    // the selected button is enabled.
    UpdateDependents(-1);
}

// Unlike ApplyMask, this leaves the check on a button that becomes disabled.
void RadioGroup::EnableButton(int index, bool enable) {
    if (index >= 0 && index < count_)
        SetButtonsState(1, index, enable);
    else if (index < 0)
        for (int i = 0; i < count_; ++i)
            SetButtonsState(1, i, enable);
    if (index == -2) Window::EnableWindow(enable);
    UpdateDependents(-1);
}

void RadioGroup::AddDependent(Window* control, int32_t value, uint32_t flags) {
    // The pointer is kept, not owned, and is used at each update, so the control must outlive its
    // entry.
    dependents_.push_back({control, 0, flags & ~kDepById, value});
}

void RadioGroup::AddDependentId(int controlId, int32_t value, uint32_t flags) {
    // The id is resolved at each update, so the control may be created later.
    dependents_.push_back({nullptr, controlId, flags | kDepById, value});
}

void RadioGroup::UpdateDependents(int index) {
    if (index < 0) index = GetSelection();
    CheckBox* selected = Button(index);
    for (const Dependent& d : dependents_) {
        Window* control = d.control;
        if (d.flags & kDepById) control = Parent() ? Parent()->ChildWithId(d.controlId) : nullptr;
        if (!control) continue;
        // With kDepBitSet a value of 5 means selections 0 and 2; without it, a value of -1 matches
        // an empty selection.
        bool on = (d.flags & kDepBitSet) ? BitSet(static_cast<uint32_t>(d.value), index)
                                         : index == d.value;
        // An inverted dependent ignores whether the selected button is usable.
        if (d.flags & kDepInverted)
            on = !on;
        else if (selected) {
            // The button's own state: hidden by its own style bit, disabled as it shows.
            const bool usable = (d.flags & kDepShow) ? (selected->GetStyle() & WS_VISIBLE) != 0
                                                     : selected->IsWindowEnabled();
            if (!usable) on = false;
        }
        if (d.flags & kDepShow)
            control->ShowWindow(on ? SW_SHOW : SW_HIDE);
        else
            control->EnableWindow(on);
    }
}

bool RadioGroup::EnableWindow(bool enable) {
    // The buttons change before the dependents, which read the selected button's state.
    ApplyMask(1, enable ? 0xFFFFFFFFu : 0u);
    UpdateDependents(-1);
    return Window::EnableWindow(enable);
}

bool RadioGroup::ShowWindow(int cmd) {
    const bool show = cmd != SW_HIDE;
    ApplyMask(0, show ? 0xFFFFFFFFu : 0u);
    UpdateDependents(-1);
    return Window::ShowWindow(cmd);
}

void RadioGroup::SelectionChanged() {
    const int sel = GetSelection();
    // For group 100 with its second button checked, the low word is 100 and the high word 102.
    if (Parent())
        Parent()->Send(WM_COMMAND,
                       MAKEWPARAM(static_cast<UINT>(GetId()),
                                  sel < 0 ? 0u : static_cast<UINT>(GetId() + 1 + sel)),
                       HandleToLParam(GetHandle()));
    UpdateDependents(sel);
}

void RadioGroup::SetupWindow() {
    GroupBox::SetupWindow();
    // Done before Select, because kDepShow dependents read the selected button's visible style.
    for (int i = 0; i < count_; ++i)
        if (CheckBox* b = Button(i)) b->Window::ShowWindow(SW_SHOW);
    if (bound_) Select(*bound_, (flags_ & 0xFF) != 0);
}
