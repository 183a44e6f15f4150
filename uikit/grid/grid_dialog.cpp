// GridDialog: the requests to the owner, the synchronisation state and caption,
// closing with its questions, the context menu and the layout of grid and buttons.
#include "uikit/grid/grid_dialog.h"

#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "platform/qt/accel.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/uikit_resources.h"
#include "uikit/grid/dset_grid.h"

#include <QWidget>

#include <algorithm>

using namespace win;

namespace {

const int32_t kGridDialogHelpIds[] = {15406, 5141, 15407, 5141, 15408, 5142, 15409, 5143, 0, 0};

// Runs twice per construction, once for the HDialog base and once for def_. A null and an empty
// title both count as untitled, the same test Init uses for hasTitle_, so the chosen template and
// the later choices in MakeWidget and LayoutControls agree.
HDialogDef DefFor(const char* title) {
    // The templates are the kit's own: a grid opened before any other dialog of
    // the kit still finds them.
    RegisterUikitResources();
    const bool titled = title && *title;
    return HDialogDef{7715, titled ? 15400 : 15401, nullptr, kGridDialogHelpIds};
}

// Status 0 stands for "no connection" because TransferToOwner passes 0 when there is no owner
// message or the request was not handled. Status -4 does not arrive here; TransferToOwner returns
// before asking for a text.
const char* TransferErrorText(int32_t status) {
    switch (status) {
    case 0:
        return "Keine Verbindung zum Besitzer der Daten!";
    case -1:
        return "Besitzer kann die Daten nicht übernehmen!";
    case -2:
        return "Die Zieldaten existieren nicht mehr!";
    case -3:
        return "Besitzer akzeptiert das Datenformat nicht!";
    default:
        return "(Unbekannte Fehlerursache)";
    }
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(GridDialog, HDialog,
                         win::OnCommand<&GridDialog::CmApply>(IDC_GRIDDLG_APPLY),
                         win::OnCommand<&GridDialog::CmRestoreData>(IDC_GRIDDLG_RESTORE),
                         win::OnCommand<&GridDialog::CmGridHelp>(CM_GRIDDLG_HELP),
                         win::OnMessage<&GridDialog::EvGridModified>(WM_DSETGRIDMODIFIED),
                         win::OnMessage<&GridDialog::EvGridMenu>(WM_DSETGRIDMENU),
                         win::OnMessage<&GridDialog::EvSourceChanged>(WM_GRIDREQUEST),
                         win::OnWindowPosChanged<&GridDialog::EvPositionChanged>())

GridDialog::GridDialog(Window* parent, const char* title, uint32_t ownerMessage, Arry* x, Arry* y,
                       Arry* z)
    : HDialog(parent, DefFor(title)), def_(DefFor(title)) {
    Init(title, ownerMessage);
    grid_ = new DSetGrid(this, IDC_GRIDDLG_GRID, x, y, z, ownerMessage != 0);
}

GridDialog::GridDialog(Window* parent, const char* title, uint32_t ownerMessage, d2DSet* dataSet)
    : HDialog(parent, DefFor(title)), def_(DefFor(title)) {
    Init(title, ownerMessage);
    grid_ = new DSetGrid(this, IDC_GRIDDLG_GRID, dataSet, ownerMessage != 0);
}

GridDialog::~GridDialog() = default;

// Rebuilds shown_ from the arrays last exchanged with the owner or set as a data set. It is
// created on the first call, so it stays null until then.
void GridDialog::NoteShown(const Arry* x, const Arry* y, const Arry* z) {
    if (!shown_) shown_ = std::make_unique<d2DSet>();
    Arry* kept[3] = {&shown_->X, &shown_->Y, &shown_->Z};
    const Arry* given[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        // A null array or one without dimensions clears its kept counterpart; otherwise a Z from
        // earlier data would survive a change to data that has only X and Y.
        if (given[i] && given[i]->NumDims() > 0)
            kept[i]->CopyConstruct(*given[i], given[i]->Type(), 0);
        else
            kept[i]->Destroy();
    }
}

void GridDialog::Init(const char* title, uint32_t ownerMessage) {
    ownerMessage_ = ownerMessage;
    hasTitle_ = title && *title;
    // title_ is never built from a null pointer, and UpdateCaption can append it even for an
    // untitled dialog.
    title_ = title ? title : "";
    if (hasTitle_) Attr().text = title_;
}

QWidget* GridDialog::MakeWidget(QWidget* parentWidget) {
    if (hasTitle_ || !parentWidget) return HDialog::MakeWidget(parentWidget);
    // Without a title the dialog is a child that fills its owner window.
    auto* w = new QWidget(parentWidget);
    w->setFont(DialogFont());
    w->setGeometry(QRect(QPoint(0, 0), parentWidget->size()));
    // Attr repeats the geometry just given to the widget, so both describe the same rectangle at
    // (0, 0) with the parent's current size.
    Attr().x = Attr().y = 0;
    Attr().w = parentWidget->width();
    Attr().h = parentWidget->height();
    return w;
}

void GridDialog::SetupWindow() {
    HDialog::SetupWindow();
    ShowDlgItem(this, IDC_GRIDDLG_APPLY, ownerMessage_ != 0);
    ShowDlgItem(this, IDC_GRIDDLG_RESTORE, ownerMessage_ != 0);
    if (hasTitle_) SetWindowText(title_);
    // The layout comes last because LayoutControls returns at once while the dialog or its grid
    // has no window.
    LayoutControls();
}

// ---------------------------------------------------------------------------
// Requests.

bool GridDialog::Request(int32_t code, GridDialogRequest* record) {
    // Default record for callers that need no answer, such as kGridHelp: it carries the grid's
    // arrays, and whatever status the owner writes is dropped with it. The return value only tells
    // whether the owner handled the code; success or failure of the operation is in the status of
    // a record the caller passes.
    GridDialogRequest own{this, 0, grid_->X, grid_->Y, grid_->Z};
    GridDialogRequest& r = record ? *record : own;
    if (!ownerMessage_ || !Parent()) return false;
    return Parent()->Send(ownerMessage_, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(&r)) ==
           kGridRequestHandled;
}

void GridDialog::PostState() {
    // Posted, not sent: the owner gets the notice from its message queue after the current
    // handler, and not in the middle of a state change here.
    if (ownerMessage_ && Parent())
        Parent()->Post(ownerMessage_, kGridStateChanged, reinterpret_cast<LPARAM>(this));
}

int GridDialog::AskUser(const char* text, uint32_t type) {
    std::string caption = IsCreated() ? GetWindowText() : std::string();
    if (caption.empty() && Parent()) caption = Parent()->GetWindowText();
    if (caption.empty()) caption = "Dateneingabe";
    const int32_t saved = sync_;
    // While the box is open sync_ is 1, so a source notice arriving meanwhile finds a value other
    // than -9 and OnSourceChanged opens no second question. The caller's state returns afterwards,
    // which also drops any change made to sync_ during the box.
    sync_ = 1;
    const int answer = TitledMessageBox(this, text, caption.c_str(), type);
    sync_ = saved;
    return answer;
}

bool GridDialog::CommitGrid() {
    // The qualified call runs the base grid's check and bypasses an override in DSetGrid. A grid
    // without a window has no open edit and counts as committed.
    return !grid_->IsCreated() || grid_->TGrid::CanClose();
}

// Stores the open cell first, so that the arrays handed over include it, then asks the owner to
// take them. A handled request with status 0 or more is a success; anything else ends in false,
// with an error box except for status -4.
bool GridDialog::TransferToOwner() {
    if (!CommitGrid()) return false;
    GridDialogRequest r{this, 0, grid_->X, grid_->Y, grid_->Z};
    const bool handled = Request(kGridTakeOver, &r);
    if (ownerMessage_ && handled && r.status >= 0) {
        grid_->SetModified(false);
        if (r.status == kGridTransferMerged) {
            // The owner's data hold the person's cells and its own changes
            // besides: the grid shows them now.
            Reload(false);
            return true;
        }
        NoteShown(grid_->X, grid_->Y, grid_->Z);
        // The owner is told only when the state really leaves a non-zero value; a transfer from an
        // already synchronous dialog posts nothing.
        if (sync_ != 0) {
            sync_ = 0;
            PostState();
        }
        // Bit 2 is added after sync_ was cleared, so the state ends as exactly 2. UpdateCaption
        // masks this bit, and the caption shows no bracket for it.
        if (r.status == 2) sync_ |= 2;
        UpdateCaption();
        return true;
    }
    const int32_t status = (ownerMessage_ && handled) ? r.status : 0;
    if (status == -4) return false;
    const std::string text =
        std::string("Fehler bei der Datenübergabe: ") + TransferErrorText(status);
    AskUser(text.c_str(), MB_OK | MB_ICONERROR);
    return false;
}

// Fetches the owner's data into the grid. The result tells whether the data can be edited, not
// whether they were loaded: when the person declines to discard changes, the grid keeps its cells
// and the result is still true.
bool GridDialog::Reload(bool ask) {
    GridDialogRequest r{this, 0, grid_->X, grid_->Y, grid_->Z};
    const bool handled = Request(kGridGiveData, &r);
    if (!ownerMessage_ || !handled || r.status < 0) {
        AskUser("Fehler: Die Datenübergabe ist fehlgeschlagen!", MB_OK | MB_ICONERROR);
        SetSyncState(3);
        UpdateCaption();
        return false;
    }
    Arry *x = r.X, *y = r.Y, *z = r.Z;
    // Unless the status is kGridArraysGiven, the X field holds the address of a whole d2DSet, not
    // of an array, and must be cast before use. A null set gives three null arrays, which go
    // through the same classification.
    if (r.status != kGridArraysGiven) {
        auto* set = reinterpret_cast<d2DSet*>(r.X);
        x = set ? &set->X : nullptr;
        y = set ? &set->Y : nullptr;
        z = set && set->HasZ() ? &set->Z : nullptr;
    }
    const bool editable = DSetGrid::CanEdit(ClassifyXYZ(x, y, z));
    if (!editable) {
        AskUser(DSetGrid::LayoutErrorText, MB_OK | MB_ICONERROR);
    } else if (!(ask && grid_->HasChanges() &&
                 AskUser("Änderungen verwerfen?", MB_YESNO | MB_ICONQUESTION) != IDYES)) {
        grid_->SetArrays(x, y, z, true, true);
        NoteShown(x, y, z);
    }
    // Data the grid cannot take leave the dialog out of step with its owner.
    SetSyncState(editable ? 0 : 3);
    UpdateCaption();
    return editable;
}

void GridDialog::Restore() {
    // An unchanged grid with sync_ 0 already shows the owner's data, so no request is sent.
    if (grid_->HasChanges() || sync_ != 0) Reload(true);
}

bool GridDialog::TransferToDataSet(d2DSet* dataSet, bool ask) {
    if (ask && grid_->HasChanges()) {
        const int answer = AskUser("Geänderte Daten in den aktuellen Datensatz übertragen?",
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return false;
        // The comma expression ignores the transfer's result and judges by the grid: changes still
        // pending after the attempt stop the switch. Answering No goes on and gives the changes
        // up.
        if (answer == IDYES && (TransferToOwner(), grid_->HasChanges())) return false;
    }
    // The release must precede SetDataSet, because the default record names the grid's current
    // arrays; afterwards it would name those of the new set.
    Request(kGridRelease);
    grid_->SetDataSet(dataSet, ownerMessage_ != 0, true);
    if (dataSet) NoteShown(&dataSet->X, &dataSet->Y, dataSet->HasZ() ? &dataSet->Z : nullptr);
    UpdateCaption();
    return true;
}

// False means the caller should stop: the person cancelled, or chose Yes and changes are still
// pending. No returns true and leaves the grid marked as modified.
bool GridDialog::ApplyIfConfirmed(const char* text) {
    if (!grid_->HasChanges()) return true;
    const int answer = AskUser(text, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        TransferToOwner();
        return !grid_->HasChanges();
    }
    return true;
}

void GridDialog::ClearModified() {
    grid_->SetModified(false);
}

void GridDialog::Cancel() {
    // Cleared before Destroy, so the grid no longer counts as modified when the owner receives the
    // release request.
    ClearModified();
    Destroy(IDCANCEL);
}

// ---------------------------------------------------------------------------
// State and caption.

void GridDialog::SetSyncState(int32_t mode) {
    const int32_t previous = sync_;
    switch (mode) {
    case 2:
        sync_ ^= 2;
        return;
    case 1:
        sync_ &= 1;
        break;
    case 3:
        sync_ = 1;
        break;
    default:
        sync_ = mode;
        break;
    }
    if (mode != previous) PostState();
}

void GridDialog::UpdateCaption(Window* window) {
    const bool changes = grid_->HasChanges();
    // Bit 2 alone does not count as out of step. With title T, changes give "* [T - nicht
    // synchronisiert]", sync_ 1 without changes gives the bracket without the star, and sync_ 2
    // without changes gives plain T. The two flags form the cached state, so the window text is
    // rewritten only when one of them changes or a window is passed.
    const bool bracket = changes || (sync_ & ~2) != 0;
    const int32_t state = (changes ? 1 : 0) | (bracket ? 2 : 0);
    Window* target = window ? window : this;
    if (state == captionState_ && !window) return;
    captionState_ = state;
    std::string caption = changes ? "* " : "";
    if (bracket) caption += "[";
    caption += title_;
    if (bracket) caption += " - nicht synchronisiert]";
    target->SetWindowText(caption);
}

void GridDialog::OnSourceChanged() {
    // Only state -9 leads to the question; notices in other states are ignored.
    if (sync_ != -9) return;
    if (AskUser("Der bearbeitete Datensatz wurde geändert!\nNeue Daten in das Eingabefenster "
                "übernehmen?",
                MB_YESNO | MB_ICONQUESTION) == IDYES) {
        Reload(false);
        return;
    }
    // After a refusal the state leaves -9, so further notices do not repeat the question, and the
    // caption shows the dialog as out of step.
    sync_ = 1;
    PostState();
    UpdateCaption();
}

LRESULT GridDialog::EvSourceChanged(WPARAM wParam, LPARAM) {
    if (wParam == 0) OnSourceChanged();
    return 0;
}

LRESULT GridDialog::EvGridModified(WPARAM wParam, LPARAM lParam) {
    if (lParam) {
        if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
        // Odd values stay as they are, including -1, 1 and -9, so a pending source change is not
        // overwritten by an edit. From 0 or 2 the state becomes -1, and later edits leave it
        // there.
        if (!(sync_ & 1)) sync_ = -1;
    }
    if (wParam) PostState();
    if (hasTitle_) UpdateCaption();
    return 0;
}

void GridDialog::SetEditorFlag(bool on) {
    grid_->SetEditorFlag(on);
}
bool GridDialog::IsGridLayout() const {
    return grid_->IsGridLayout();
}
bool GridDialog::IsRowWise() const {
    return grid_->IsRowWise();
}

bool GridDialog::IsFocused() const {
    Window* focus = GetFocusWindow();
    return grid_->IsFocused() || focus == this;
}

// ---------------------------------------------------------------------------
// Commands and closing.

LRESULT GridDialog::EvGridMenu(WPARAM wParam, LPARAM lParam) {
    const auto* point = reinterpret_cast<const POINT*>(lParam);
    if (!point) return 0;
    // The menu position travels in the X field as a disguised POINT address; an owner handling
    // kGridContextMenu must not read it as an array. The status starts with the message's wParam.
    GridDialogRequest r{this, static_cast<int32_t>(wParam),
                        reinterpret_cast<Arry*>(const_cast<POINT*>(point)), nullptr, nullptr};
    const bool handled = Request(kGridContextMenu, &r);
    // The grid's own menu is the fallback, shown when the owner does not handle the request or
    // answers -1.
    if (!handled || r.status == -1) grid_->ShowContextMenu(*point, nullptr);
    return 0;
}

void GridDialog::CmGridHelp() {
    if (hasTitle_ || !Parent())
        ShowHelpOnId(this, 7715);
    else
        Request(kGridHelp);
}

bool GridDialog::CanClose() {
    // Committing comes before the test for changes, so text still in the cell editor is counted.
    // Without an owner message there is nobody to take the data, and the dialog closes without a
    // question.
    if (!CommitGrid()) return false;
    if (!grid_->HasChanges() || !ownerMessage_) return true;
    const int answer = AskUser("Geänderte Daten übernehmen ?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        TransferToOwner();
        // A transfer that leaves changes pending keeps the dialog open, so the entered data are
        // not lost.
        return !grid_->HasChanges();
    }
    return true;
}

void GridDialog::CmOk() {
    if (!CommitGrid()) return;
    if (ownerMessage_ && grid_->HasChanges()) TransferToOwner();
    CloseWindow(IDOK);
}

void GridDialog::CmCancel() {
    // Unlike CmOk, this does not store the open cell first. Any answer but OK leaves the dialog
    // and its data as they are.
    if (grid_->HasChanges() &&
        AskUser("Geänderte Daten verwerfen ?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    Cancel();
}

bool GridDialog::PreProcessMsg(MSG& msg) {
    // The dialog's accelerators are tried before the base class sees the message, so a matching
    // key does not reach its normal handling. Without a registered table only the base class acts.
    if (const AccelTable* keys = FindAccelTable(kGridDialogAccelerators);
        keys && keys->Translate(*this, msg))
        return true;
    return HDialog::PreProcessMsg(msg);
}

void GridDialog::Destroy(int retValue) {
    // The owner is asked to release its data while the grid and its arrays still exist, hence
    // before the base Destroy. The status tells it whether the dialog was cancelled. A dialog that
    // has no window sends nothing.
    if (IsCreated()) {
        GridDialogRequest r{this, retValue == IDCANCEL ? kGridCancelled : 0, grid_->X, grid_->Y,
                            grid_->Z};
        Request(kGridRelease, &r);
    }
    HDialog::Destroy(retValue);
}

// ---------------------------------------------------------------------------
// Layout.

void GridDialog::EvPositionChanged(const WINDOWPOS& pos) {
    EvWindowPosChanged(pos);
    // A pure move keeps the client size, so the controls need no new layout.
    if (!(pos.flags & SWP_NOSIZE)) LayoutControls();
}

void GridDialog::LayoutControls() {
    if (!IsCreated() || !grid_->IsCreated()) return;
    const RECT client = GetClientRect();
    const int c = DialogUnitsX(4), a = DialogUnitsY(8);
    const int cx = client.Width(), cy = client.Height();
    Window* ok = GetDlgItem(IDOK);
    const int buttonHeight = ok ? ok->Attr().h : DialogUnitsY(14);
    if (hasTitle_) {
        const int x = grid_->GetX(), y = grid_->GetY();
        // Example: with a client of 400 x 300, grid at (8, 8), c = 8, a = 16 and buttons 23 high,
        // w is 388 and h is 261. The button row starts at 273 and ends at 296, leaving 4 pixels
        // below.
        const int w = cx - x - c / 2, h = cy - y - buttonHeight - a / 2;
        grid_->SetGridPos(x, y, std::max(w, 80), std::max(h, 70), SWP_NOZORDER);
        const int row = y + h + a / 4;
        int k = 0;
        for (int id : {IDOK, IDC_GRIDDLG_APPLY, IDC_GRIDDLG_RESTORE, IDCANCEL, CM_DLGHELP}) {
            // Multiplying before dividing keeps rounding from adding up: for w = 388 the last slot
            // starts 310 pixels from x, where 4 * (388 / 5) would give 308. The counter also
            // advances for a missing button, so the others keep their slots.
            if (Window* b = GetDlgItem(id))
                b->SetWindowPos(x + k * w / 5, row, (w - c) / 5, buttonHeight, SWP_NOZORDER);
            ++k;
        }
        return;
    }
    const int row = cy - buttonHeight - a / 4;
    int x = c;
    for (int id : {IDOK, IDC_GRIDDLG_APPLY, IDC_GRIDDLG_RESTORE, IDCANCEL}) {
        // Hidden buttons are skipped before x advances, so Cancel follows OK without a gap. Here
        // each button keeps its own width, in contrast to the five equal slots of the titled
        // layout.
        if ((id == IDC_GRIDDLG_APPLY || id == IDC_GRIDDLG_RESTORE) && !ownerMessage_) continue;
        Window* b = GetDlgItem(id);
        if (!b) continue;
        b->SetWindowPos(x, row, b->Attr().w, buttonHeight, SWP_NOZORDER);
        x += b->Attr().w + c;
    }
    grid_->SetGridPos(0, 0, cx, row - a / 8, SWP_NOZORDER);
}
