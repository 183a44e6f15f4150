// DragListDialog, the dialog "Einträge neu anordnen:" that shows a drag list of
// an owner with OK, Apply, Cancel and Help.
#pragma once

#include "uikit/controls/drag_list.h"
#include "uikit/dialogs/hdialog.h"

inline constexpr int kDragListTemplate = 1360;
inline constexpr int kDragListCtrl = 1305;
inline constexpr int32_t kDragListHelpId = 7730;
inline constexpr int kDragGripRight = 65534, kDragGripBottom = 65533;
// The drag lists' context menu resource.
inline constexpr int kDragListMenuId = 1360;

class DragListDialog : public HDialog {
public:
    // An HDragList on template 1360. help 0 takes 7730, a null table 1305 -> 5207.
    DragListDialog(win::Window* parent, DragListData* owner, const char* caption, int32_t help,
                   const int32_t* ctrlHelpIds);
    // A ChkDragList with the options on the caller's template.
    DragListDialog(win::Window* parent, int templateId, int32_t options, DragListData* owner,
                   const char* caption, int32_t help, const int32_t* ctrlHelpIds);

    HDragList* List() const { return list_; }
    // The owner takes over the list; when it asks for it, the list is filled again.
    void Apply() override;

    VQ_DECLARE_RESPONSE_TABLE(DragListDialog);

protected:
    void SetupWindow() override;
    void CmAutoApply();
    // A changed selection goes to the owner (preview); a double click tags.
    void ListSelChange();
    void ListDblClk();

private:
    void KeepCornerControls();
    HDragList* list_;
    DragListData* owner_;
    const char* caption_;
};
