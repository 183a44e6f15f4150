// The drag-list dialog and its template.
#include "uikit/dialogs/drag_list_dialog.h"

#include "uikit/dialogs/uikit_resources.h"

#include "platform/qt/dialog_template.h"

using namespace win;

namespace {

// Pairs of control id and help id; the lookup stops at the first control id of 0, so the last
// entry needs no partner.
const int32_t kDragListHelpIds[] = {kDragListCtrl, 5207, 0};

// The minimum client size; the list grows with the dialog, the buttons follow the
// bottom edge.
const DlgAnchor kDragListAnchors[] = {
    DlgMinSize(100, 100),         {kDragListCtrl, kAnchorGrowX | kAnchorGrowY},
    {IDOK, kAnchorMoveY},         {CM_APPLY, kAnchorMoveY},
    {CM_APPLYMENU, kAnchorMoveY}, {IDCANCEL, kAnchorMoveY},
    {CM_DLGHELP, kAnchorMoveY},   {0, 0},
};

// Runs while the base class argument is built, so the resources are registered before HDialog is
// given the template id.
HDialogDef MakeDef(int templateId, int32_t help, const int32_t* ctrlHelpIds) {
    RegisterUikitResources();
    return HDialogDef{help != 0 ? help : kDragListHelpId, templateId, nullptr,
                      ctrlHelpIds ? ctrlHelpIds : kDragListHelpIds};
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(DragListDialog, HDialog,
                         OnCommand<&DragListDialog::CmAutoApply>(CM_AUTOAPPLY),
                         OnNotify<&DragListDialog::ListSelChange>(kDragListCtrl, LBN_SELCHANGE),
                         OnNotify<&DragListDialog::ListDblClk>(kDragListCtrl, LBN_DBLCLK))

DragListDialog::DragListDialog(Window* parent, DragListData* owner, const char* caption,
                               int32_t help, const int32_t* ctrlHelpIds)
    : HDialog(parent, MakeDef(kDragListTemplate, help, ctrlHelpIds), kDragListAnchors),
      list_(new HDragList(this, kDragListCtrl, owner)), owner_(owner), caption_(caption) {
    KeepCornerControls();
}

// Called from the constructors, where SetCtrlLayout can still make the grip objects from the
// template. With no rule for the far edges, the grips keep their size.
void DragListDialog::KeepCornerControls() {
    // The size grip keeps its distance to the right and bottom edges.
    for (int id : {kDragGripRight, kDragGripBottom})
        SetCtrlLayout(id, kLayoutKeepDistance, kLayoutKeepDistance, kLayoutNone, kLayoutNone);
}

DragListDialog::DragListDialog(Window* parent, int templateId, int32_t options, DragListData* owner,
                               const char* caption, int32_t help, const int32_t* ctrlHelpIds)
    : HDialog(parent, MakeDef(templateId, help, ctrlHelpIds), kDragListAnchors),
      list_(new ChkDragList(this, kDragListCtrl, options, owner)), owner_(owner),
      caption_(caption) {
    KeepCornerControls();
}

// The base set-up comes first because the list must exist before Refill. The caption pointer is
// kept, not copied, so the caller's string must live until here; null keeps the template's title.
void DragListDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (caption_) SetWindowText(caption_);
    list_->Refill();
}

// Replaces HDialog::Apply completely: no CanClose check and no change of focus.
void DragListDialog::Apply() {
    if (!owner_) return;
    if (owner_->Apply(list_)) list_->Refill();
}

// AutoApply() still gives the state before the switch, so the option bit is set to the coming
// state. Switching on then reaches Apply() through ToggleAutoApply, with the list; switching off
// does not.
void DragListDialog::CmAutoApply() {
    if (owner_) {
        if (!AutoApply())
            owner_->options |= DragListData::kApplyAtOnce;
        else
            owner_->options &= ~DragListData::kApplyAtOnce;
        // The owner must accept a null list here.
        owner_->Apply(nullptr);
    }
    ToggleAutoApply();
}

void DragListDialog::ListSelChange() {
    list_->NotifySelection(DragListData::kReqSelect);
}

// A plain HDragList has no tags, so a double click does nothing there.
void DragListDialog::ListDblClk() {
    if (auto* chk = dynamic_cast<ChkDragList*>(list_)) chk->ToggleTag(chk->GetSelIndex());
}
