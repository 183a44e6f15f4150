// Dialogs assembled from descriptions of choices, options and input rows.
#include "uikit/dialogs/auto_dialogs.h"

#include "uikit/dialogs/uikit_resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace win;

namespace {

// Builds dialogs from caller-owned descriptions and writes the answers back into them. AutoDialog
// handles the choice buttons, flag boxes and radio group of a spec; AutoInputDialog adds a control
// per AutoItem, loads it in SetupWindow and stores it in CanClose; AutoNEditDialog first numbers
// the items to fit a common template. A choice click runs CanClose, then records the result and
// closes. Spec, items and variables must outlive the dialog, and all N-edit dialogs share one
// spec.
constexpr int kRowLabel = 1211, kRowEdit = 1221, kRowCheck = 1231;

// The shared description of all N-edit dialogs: OK is the only choice.
AutoDlgSpec g_nEditSpec{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Pairs of control id and help id, closed by a zero pair: the ten edits from kRowEdit share one
// topic, the ten check boxes from kRowCheck another.
const int32_t kNEditHelpIds[] = {1221, 6550, 1222, 6550, 1223, 6550, 1224, 6550, 1225, 6550, 1226,
                                 6550, 1227, 6550, 1228, 6550, 1229, 6550, 1230, 6550, 1231, 6551,
                                 1232, 6551, 1233, 6551, 1234, 6551, 1235, 6551, 1236, 6551, 1237,
                                 6551, 1238, 6551, 1239, 6551, 1240, 6551, 0,    0};

// Collects pointers up to the null end or the limit, whichever comes first; a null list gives an
// empty vector.
std::vector<AutoItem*> ListOf(AutoItem* const* items, size_t limit) {
    std::vector<AutoItem*> v;
    for (size_t k = 0; items && items[k] && v.size() < limit; ++k)
        v.push_back(items[k]);
    return v;
}

size_t CountItems(AutoItem* const* items) {
    return ListOf(items, AutoNEditDialog::kMaxRows).size();
}

// Fills only the fields the caller left empty. The default help id is used only when there is no
// hint either.
HDialogDef NEditDef(const HDialogDef& def, AutoItem* const* items) {
    RegisterUikitResources();
    HDialogDef d = def;
    const bool noHint = !def.hint || !*def.hint;
    if (d.helpId == 0 && noHint) d.helpId = 7699;
    // The template follows the row count: 3 items give 1203, an empty list still gives 1201, and
    // CountItems stops at ten rows, so 1210 is the highest.
    if (d.templateId == 0)
        d.templateId = 1200 + static_cast<int>(std::max<size_t>(CountItems(items), 1));
    if (!d.ctrlHelpIds) d.ctrlHelpIds = kNEditHelpIds;
    return d;
}

int32_t* IntVar(const AutoItem& item) {
    return static_cast<int32_t*>(item.variable);
}
double* DblVar(const AutoItem& item) {
    return static_cast<double*>(item.variable);
}

} // namespace

void AutoItem::InitInt(AutoItem& item, int32_t* variable, int32_t min, int32_t max,
                       int32_t editId) {
    // The reset also clears enableBoxId and checkIdOrDigits, so SetCheckBoxId and any digits have
    // to be set after this call.
    item = AutoItem{};
    item.type = kAutoIntEdit;
    item.editId = editId;
    item.variable = variable;
    item.limits.i.min = min;
    item.limits.i.max = max;
}

void AutoItem::InitDouble(AutoItem& item, double* variable, double min, double max,
                          int32_t editId) {
    item = AutoItem{};
    // The type decides which member of the limits union is read and how the variable pointer is
    // cast, so the three must be set together.
    item.type = kAutoDblEdit;
    item.editId = editId;
    item.variable = variable;
    item.limits.d.min = min;
    item.limits.d.max = max;
}

// ---------------------------------------------------------------------------
// AutoDialog

AutoDialog::AutoDialog(Window* parent, const HDialogDef& def, AutoDlgSpec* spec,
                       const AutoText* texts)
    : HDialog(parent, def), spec_(spec), texts_(texts) {
    // Both helpers work directly on fields of the spec: the boxes on flagWord, the group on
    // radioValue. A zero mask or count leaves the pointer null, which the other methods test.
    if (spec_->checkMask != 0) {
        // Signed and unsigned forms of a type may alias.
        bits_ = new BitCheck(this, spec_->checkId, static_cast<int32_t>(spec_->checkMask),
                             reinterpret_cast<int32_t*>(&spec_->flagWord));
        bits_->SetOptions(bits_->Options() | kBitCheckShowsBits);
    }
    if (spec_->radioCount != 0)
        group_ = new RadioGroup(this, spec_->groupId, spec_->radioCount, 0, &spec_->radioValue);
}

bool AutoDialog::IsChoice(UINT id) const {
    const int32_t first = spec_->firstChoiceId;
    if (first == 0) return id == IDOK;
    // At most ten ids count as choices, cut short where option boxes or the radio group begin:
    // first 100 with checkId 104 leaves 100 to 103. The 64-bit end cannot overflow for a large
    // first id.
    int64_t end = static_cast<int64_t>(first) + 10;
    if (spec_->checkId > first && spec_->checkId < end) end = spec_->checkId;
    if (group_ && spec_->groupId > first && spec_->groupId < end) end = spec_->groupId;
    return static_cast<int64_t>(id) >= first && static_cast<int64_t>(id) < end;
}

void AutoDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (bits_) bits_->EnableBits(static_cast<int32_t>(spec_->checkEnableMask));
    if (group_) group_->EnableMask(spec_->radioEnableMask);
    if (spec_->result < 0) {
        // The sign bit only marks the value as a mask; bits 0 to 9 name the buttons. 0x8003
        // (-32765) disables the first two.
        const auto mask = static_cast<uint16_t>(spec_->result);
        for (int i = 0; i < 10; ++i)
            if (mask & (1u << i))
                if (Window* w = GetDlgItem(spec_->firstChoiceId + i)) w->EnableWindow(false);
    }
    // The mask has to be read before this reset. From here on 0 means that no choice was made.
    spec_->result = 0;
    for (const AutoText* t = texts_; t && t->text; ++t) {
        if (t->id == 0)
            SetWindowText(t->text);
        else
            SetDlgItemText(t->id, t->text);
    }
}

bool AutoDialog::EvCommand(UINT id, HWND control, UINT notifyCode) {
    if (control != HWND::Null && notifyCode == BN_CLICKED && IsChoice(id)) {
        // A refused check counts as handled: the dialog stays open, the result stays 0 and neither
        // boxes nor radio group are stored.
        if (!CanClose()) return true;
        // Choices count from 1: with firstChoiceId 100, button 102 gives 3. A plain OK dialog
        // gives 1.
        spec_->result = static_cast<int16_t>(
            spec_->firstChoiceId == 0 ? 1 : static_cast<int>(id) - spec_->firstChoiceId + 1);
        if (bits_) bits_->Store();
        if (group_) group_->StoreValue();
        Post(WM_CLOSE);
        return true;
    }
    return HDialog::EvCommand(id, control, notifyCode);
}

// ---------------------------------------------------------------------------
// AutoInputDialog

AutoInputDialog::AutoInputDialog(Window* parent, const HDialogDef& def, AutoDlgSpec* spec,
                                 AutoItem* const* items, const AutoText* texts)
    : AutoDialog(parent, def, spec, texts), items_(ListOf(items, SIZE_MAX)) {
    MakeControls();
}

AutoInputDialog::AutoInputDialog(Window* parent, const HDialogDef& def, AutoDlgSpec* spec,
                                 AutoItem* item, const AutoText* texts)
    : AutoDialog(parent, def, spec, texts) {
    // A null item leaves the list empty, so MakeControls does nothing. AutoNEditDialog starts this
    // way and calls MakeControls itself once its rows have ids.
    if (item) items_.push_back(item);
    MakeControls();
}

void AutoInputDialog::MakeControls() {
    for (AutoItem* item : items_) {
        // The control pointers are written into the caller's item, so an item can serve only one
        // open dialog at a time.
        item->control = nullptr;
        item->enableBox = nullptr;
        if (item->IsCheckRow()) {
            item->control = new Check16(this, -item->checkIdOrDigits);
            continue;
        }
        // The signs of enableBoxId and editId carry meaning (which box state is negative, whether
        // the row is enabled), so the absolute value is the control id.
        if (item->enableBoxId != 0)
            item->enableBox = new CheckBox(this, std::abs(item->enableBoxId));
        const int id = std::abs(item->editId);
        // With an enable box the field keeps its own value (the absolute one).
        const bool own = item->enableBox != nullptr;
        switch (item->type) {
        case kAutoDblEdit: {
            // With an enable box the edit gets no variable, so committing it cannot overwrite the
            // signed value with the absolute one; CanClose puts the sign back.
            auto* e = new DblEdit(this, id, own ? nullptr : DblVar(*item), &item->limits.d.min,
                                  &item->limits.d.max);
            if (item->checkIdOrDigits > 0)
                e->SetDigits(static_cast<int16_t>(std::min(item->checkIdOrDigits, 40)));
            item->control = e;
            break;
        }
        case kAutoS32Edit:
            item->control = new S32Edit(this, id, own ? nullptr : IntVar(*item), item->limits.i.min,
                                        item->limits.i.max);
            break;
        default:
            item->control = new IntEdit(this, id, own ? nullptr : IntVar(*item), item->limits.i.min,
                                        item->limits.i.max);
            break;
        }
    }
}

// Loads the rows after the base class has set up the window. Plain edits are bound to their
// variables; check rows and rows with an enable box are filled by hand here.
void AutoInputDialog::SetupWindow() {
    AutoDialog::SetupWindow();
    for (AutoItem* item : items_) {
        const bool enabled = item->editId > 0;
        if (item->IsCheckRow()) {
            const bool on = item->type == kAutoDblEdit ? *DblVar(*item) != 0 : *IntVar(*item) != 0;
            static_cast<Check16*>(item->control)->SetCheck(static_cast<int16_t>(on));
            // A check row can share its place with an edit, which is hidden in favour of the box.
            if (Window* edit = GetDlgItem(std::abs(item->editId))) edit->ShowWindow(SW_HIDE);
            item->control->ShowWindow(SW_SHOW);
        } else if (item->enableBox) {
            bool negative;
            if (item->type == kAutoDblEdit) {
                const double v = *DblVar(*item);
                // signbit also sees the sign of -0.0, so the box state survives for a double of
                // zero.
                negative = std::signbit(v);
                static_cast<DblEdit*>(item->control)->SetValue(std::fabs(v));
            } else {
                const int32_t v = *IntVar(*item);
                negative = v < 0;
                // The most negative value shows as the most positive one.
                const int32_t a = v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
                static_cast<NumberEdit<int32_t>*>(item->control)->SetValue(a);
            }
            // With a positive enableBoxId, -5 shows as 5 with the box checked; with a negative
            // one, -5 shows as 5 with the box unchecked.
            item->enableBox->SetCheck((item->enableBoxId > 0) == negative ? BST_CHECKED
                                                                          : BST_UNCHECKED);
        }
        item->control->EnableWindow(enabled);
        if (item->enableBox) item->enableBox->EnableWindow(enabled);
    }
}

// Stores the rows in list order. The first edit that does not commit stops the loop and keeps the
// dialog open.
bool AutoInputDialog::CanClose() {
    if (!HDialog::CanClose()) return false;
    for (AutoItem* item : items_) {
        if (item->IsCheckRow()) {
            const bool on = static_cast<Check16*>(item->control)->IsChecked();
            if (item->type == kAutoDblEdit)
                *DblVar(*item) = on ? 1 : 0;
            else
                *IntVar(*item) = on ? 1 : 0;
            continue;
        }
        if (item->type == kAutoDblEdit) {
            auto* e = static_cast<DblEdit*>(item->control);
            if (!e->Commit()) return false;
            if (item->enableBox) {
                // Reverses the rule of SetupWindow: true means that the stored value gets a minus
                // sign. Positive id, box checked and 5 in the field store -5.
                const bool off =
                    (item->enableBox->GetCheck() == BST_CHECKED) == (item->enableBoxId > 0);
                *DblVar(*item) = off ? -e->Current() : e->Current();
            }
        } else {
            auto* e = static_cast<NumberEdit<int32_t>*>(item->control);
            if (!e->Commit()) return false;
            if (item->enableBox) {
                const bool off =
                    (item->enableBox->GetCheck() == BST_CHECKED) == (item->enableBoxId > 0);
                // INT32_MIN has no positive counterpart, so it is replaced before the negation
                // could overflow.
                const int32_t v = e->Current();
                *IntVar(*item) = off ? (v == INT32_MIN ? INT32_MAX : -v) : v;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// AutoNEditDialog

AutoNEditDialog::AutoNEditDialog(Window* parent, const HDialogDef& def, AutoItem* const* items,
                                 const AutoText* texts)
    : AutoInputDialog(parent, NEditDef(def, items), &g_nEditSpec, static_cast<AutoItem*>(nullptr),
                      nullptr),
      hasHelp_(NEditDef(def, items).helpId != 0 || (def.hint && *def.hint)) {
    // The rows are laid out on the common template: row k has the label
    // 1211 + k, the edit 1221 + k and the check box 1231 + k.
    items_ = ListOf(items, kMaxRows);
    // Rewrites the caller's items: their own edit ids are lost and only the sign, the disabled
    // mark, is kept. A disabled third row becomes -1223.
    for (size_t k = 0; k < items_.size(); ++k) {
        AutoItem* item = items_[k];
        const int row = static_cast<int>(k);
        item->editId = item->editId < 0 ? -(kRowEdit + row) : kRowEdit + row;
        // texts is read by row index, not up to an end mark, so it needs an entry for every row; a
        // null text keeps the template's wording. Id 1 turns the row into a check box, any other
        // id makes the text a label.
        if (texts && texts[k].text) {
            if (texts[k].id == 1) {
                item->checkIdOrDigits = -(kRowCheck + row);
                rowTexts_.push_back({texts[k].text, kRowCheck + row});
            } else {
                rowTexts_.push_back({texts[k].text, kRowLabel + row});
            }
        }
    }
    // AutoDialog::SetupWindow reads the list up to this null text.
    rowTexts_.push_back({nullptr, 0});
    // Taken only after the last push_back, since a growing vector moves its data and would leave
    // the pointer dangling.
    texts_ = rowTexts_.data();
    // Must follow the loop, because the controls are created with the ids and row kinds set there.
    MakeControls();
}

bool AutoNEditDialog::Confirmed() {
    // Each N-edit dialog sets the shared result to 0 in SetupWindow and to 1 on OK, so ask before
    // the next one opens.
    return g_nEditSpec.result == 1;
}

void AutoNEditDialog::SetupWindow() {
    AutoInputDialog::SetupWindow();
    for (size_t k = 0; k < items_.size(); ++k) {
        const int row = static_cast<int>(k);
        const bool check = items_[k]->IsCheckRow();
        // The template has both a label and a check box per row; the one not needed is hidden. Row
        // 0 as an edit hides 1231, as a check row 1211.
        if (Window* w = GetDlgItem(check ? kRowLabel + row : kRowCheck + row))
            w->ShowWindow(SW_HIDE);
    }
    // The callers' check texts are longer than the template's boxes, some of
    // two lines.
    for (size_t k = 0; k < items_.size(); ++k)
        if (auto* box = dynamic_cast<Button*>(GetDlgItem(kRowCheck + static_cast<int>(k))))
            if (items_[k]->IsCheckRow()) FitCheckBox(*box);
    if (Window* help = GetDlgItem(CM_DLGHELP)) help->ShowWindow(hasHelp_ ? SW_SHOW : SW_HIDE);
}
