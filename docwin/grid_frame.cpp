// GridFrame: the grid dialog inside the document window, the dialog's requests
// (transfer into the set, reload, release, context menu, caption, help), the
// client's notices, the window's commands and its closing.
#include "docwin/grid_frame.h"
#include "docwin/grid_frame_p.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_element.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/end_signals.h"
#include "platform/qt/menu.h"
#include "shell/app/app_services.h"
#include "shell/client/projects.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/grid/dset_grid.h"
#include "uikit/grid/grid_dialog.h"

#include <QVBoxLayout>
#include <QWidget>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using namespace win;
using namespace shell;

namespace {

// The grid dialog of a grid window: it fills the window's view area.
class FrameGridDialog : public GridDialog {
public:
    FrameGridDialog(GridFrame* frame, d2DSet* shown)
        : GridDialog(frame, nullptr, WM_GRIDOWNERREQUEST, shown) {}

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override {
        auto* frame = static_cast<DMDIChild*>(Parent());
        QWidget* host = frame->ViewArea() ? frame->ViewArea() : parentWidget;
        QWidget* w = GridDialog::MakeWidget(host);
        if (host && host == frame->ViewArea()) {
            auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(w);
        }
        return w;
    }

public:
    // The dialog's own OK and Cancel end it: the window has nothing left to
    // show and goes with it.
    void Destroy(int retValue) override {
        GridDialog::Destroy(retValue);
        static_cast<GridFrame*>(Parent())->DialogEnded();
    }
};

// A GridDialog built on `shown` with a Z of more than two dimensions hidden.
GridDialog* MakeDialog(GridFrame* frame, d2DSet* shown) {
    const uint8_t noZ = shown->noZ;
    if (HidesZ(*shown)) shown->noZ = 1;
    GridDialog* dialog = new FrameGridDialog(frame, shown);
    shown->noZ = noZ;
    dialog->SetEditorFlag(true);
    // The window is a sheet: typing replaces a cell, Enter goes down, Escape
    // ends an edit, and Escape with nothing edited cancels as "Abbrechen" does.
    if (dialog->Grid()) dialog->Grid()->SetSheetKeys(true);
    return dialog;
}

// The window's own project record: the pending input as a data-set record.
constexpr uint16_t kGridRecordType = kXdfDataSet;

constexpr const char* kChangedMeanwhileText =
    "Der Datensatz wurde geändert, seit das Eingabefenster ihn zeigt, und die Änderungen "
    "lassen sich nicht mit den Eingaben zusammenführen.\r\n\r\nDie Eingaben trotzdem "
    "übertragen und die neuen Werte des Datensatzes ersetzen?";

// Whether two arrays of one or two dimensions have one element type and shape.
bool Alike(const Arry& a, const Arry& b) {
    return a.Type() == b.Type() && a.NumDims() == b.NumDims() &&
           (a.NumDims() == 1 || a.NumDims() == 2) && a.SameShape(b);
}

// Calls f with the position (i, and j for a matrix, else -1) and the addresses
// of each element in three alike arrays.
template <class F> void ForEachElement(const Arry& a, const Arry& b, const Arry& c, F f) {
    if (a.NumDims() == 1) {
        for (int32_t i = 0, n = a.DimSize(0); i < n; ++i)
            f(i, -1, a.Ptr1D(i), b.Ptr1D(i), c.Ptr1D(i));
        return;
    }
    for (int32_t j = 0, m = a.DimSize(1); j < m; ++j)
        for (int32_t i = 0, n = a.DimSize(0); i < n; ++i)
            f(i, j, a.Array2DElementPtr(i, j), b.Array2DElementPtr(i, j),
              c.Array2DElementPtr(i, j));
}

// Whether a field of the set still holds what the grid showed of it.
bool AsShown(const Arry& field, const Arry& shown) {
    if (field.NumDims() == 0 || shown.NumDims() == 0)
        return field.NumDims() == 0 && shown.NumDims() == 0;
    if (!Alike(field, shown)) return false;
    const size_t size = size_t(field.ElemSize());
    bool same = true;
    ForEachElement(field, shown, shown,
                   [&](int32_t, int32_t, const void* f, const void* s, const void*) {
                       same = same && std::memcmp(f, s, size) == 0;
                   });
    return same;
}

// The set's fields, the grid's arrays (null: not shown) and what the grid
// showed of the fields.
struct GridTransfer {
    Arry* fields[3];
    Arry* edited[3];
    const Arry* shown[3];

    bool SetChangedSinceShown() const {
        for (int i = 0; i < 3; ++i)
            if (edited[i] && !AsShown(*fields[i], *shown[i])) return true;
        return false;
    }

    // Whether the cells the person changed can go into the set's fields as they
    // are now: not when a field, its input or what was shown differ in type or
    // shape, or a field shares its data with another one.
    bool CanMerge() const {
        for (int i = 0; i < 3; ++i)
            if (edited[i] && (!Alike(*fields[i], *shown[i]) || !Alike(*edited[i], *shown[i]) ||
                              fields[i]->IsShared()))
                return false;
        return true;
    }

    // The cells that both the person and the set changed since the grid showed
    // them, each to a value of its own; the first of them described.
    struct Clash {
        int32_t count = 0;
        int field = 0;
        int32_t i = 0, j = -1;
        double typed = 0, now = 0;
    };
    Clash Clashes() const {
        Clash clash;
        for (int k = 0; k < 3; ++k) {
            if (!edited[k]) continue;
            const size_t size = size_t(fields[k]->ElemSize());
            const int32_t type = fields[k]->Type();
            ForEachElement(
                *fields[k], *edited[k], *shown[k],
                [&](int32_t i, int32_t j, const void* field, const void* typed, const void* seen) {
                    if (std::memcmp(typed, seen, size) == 0 ||
                        std::memcmp(field, seen, size) == 0 || std::memcmp(field, typed, size) == 0)
                        return;
                    if (clash.count++ == 0) {
                        clash.field = k;
                        clash.i = i;
                        clash.j = j;
                        clash.typed = ArryElementAsDouble(type, typed);
                        clash.now = ArryElementAsDouble(type, field);
                    }
                });
        }
        return clash;
    }

    // Writes the cells the person changed into the set's fields as they are
    // now, leaving every other value there; a cell the set changed too keeps
    // the set's value unless `inputWins`. CanMerge must hold.
    void MergeIntoSet(bool inputWins) const {
        for (int k = 0; k < 3; ++k) {
            if (!edited[k]) continue;
            const size_t size = size_t(fields[k]->ElemSize());
            ForEachElement(*fields[k], *edited[k], *shown[k],
                           [&](int32_t, int32_t, void* field, const void* typed, const void* seen) {
                               if (std::memcmp(typed, seen, size) == 0) return;
                               if (!inputWins && std::memcmp(field, seen, size) != 0) return;
                               std::memcpy(field, typed, size);
                           });
        }
    }
};

// The question when the person and the set changed the same cells.
std::string ClashQuestion(const GridTransfer::Clash& clash) {
    // Named by its indices as the grid's titles and the command language count.
    char cell[64];
    const char name = "XYZ"[clash.field];
    if (clash.j < 0)
        std::snprintf(cell, sizeof cell, "%c[%d]", name, clash.i);
    else
        std::snprintf(cell, sizeof cell, "%c[%d,%d]", name, clash.i, clash.j);
    char values[160];
    std::snprintf(values, sizeof values, "Eingabe %.15g, Datensatz %.15g", clash.typed, clash.now);
    const bool one = clash.count == 1;
    std::string text =
        one ? std::string("Die Zelle ") + cell +
                  " wurde im Eingabefenster und im Datensatz geändert"
            : std::to_string(clash.count) +
                  " Zellen wurden im Eingabefenster und im Datensatz geändert, zuerst " + cell;
    text += std::string(" (") + values + ").\r\n\r\n";
    text += one ? "Soll die Eingabe den neuen Wert des Datensatzes ersetzen?\r\n"
                  "Ja: die Eingabe bleibt. Nein: der Wert des Datensatzes bleibt."
                : "Sollen die Eingaben die neuen Werte des Datensatzes ersetzen?\r\n"
                  "Ja: die Eingaben bleiben. Nein: die Werte des Datensatzes bleiben.";
    text += " Die übrigen Eingaben werden in beiden Fällen übertragen.";
    return text;
}

} // namespace

bool HidesZ(const d2DSet& set) {
    return set.HasZ() && set.Z.NumDims() > 2;
}

int32_t GridClasses(const d2DSet& set) {
    const bool z = set.HasZ() && !HidesZ(set);
    return ClassifyXYZ(&set.X, &set.Y, z ? &set.Z : nullptr);
}

bool CanShowInGrid(const d2DSet& set) {
    return DSetGrid::CanEdit(GridClasses(set));
}

int32_t AskSetToEdit(Velquo& client, Window* parent, int32_t current) {
    // F1 in the question opens the page of the grid it opens.
    InputDlgSpec spec{};
    spec.Init("Dateneingabe", "Welcher Datensatz soll bearbeitet werden?", kGridFrameHelp, nullptr,
              false);
    return InputIndexSpec(parent, current, client.Count(), &spec);
}

VQ_DEFINE_RESPONSE_TABLE(
    GridFrame, DMDIChild, OnMessage<&GridFrame::EvGridRequest>(WM_GRIDOWNERREQUEST),
    OnMessage<&GridFrame::EvClientNotice>(WM_GRIDREQUEST),
    OnMessage<&GridFrame::EvDropDataSets>(WM_DROPDATASETS),
    OnMessage<&GridFrame::EvDropFiles>(WM_DROPFILES),
    OnCommandRange<&GridFrame::CmGridCommand>(CM_GF_INSERTROW, CM_GF_LOWERLIMIT),
    OnCommandEnable<&GridFrame::CeRowCommand>(CM_GF_INSERTROW),
    OnCommandEnable<&GridFrame::CeRowCommand>(CM_GF_DELETEROW),
    OnCommandEnable<&GridFrame::CeColumnCommand>(CM_GF_INSERTCOLUMN),
    OnCommandEnable<&GridFrame::CeColumnCommand>(CM_GF_DELETECOLUMN),
    OnCommandEnable<&GridFrame::CeRowWise>(CM_GF_ROWWISE),
    OnCommandEnable<&GridFrame::CeFont>(CM_GF_FONT),
    OnCommand<&GridFrame::CmDataSet>(CM_GF_DATASET), OnCommand<&GridFrame::CmHelp>(CM_GF_HELP))

GridFrame::GridFrame(Velquo* client, VelquoData* edited, d2DSet* shown)
    : DMDIChild(client, "", client->Windows().Counter(kCntInputGrid)), client_(client) {
    Init(edited, shown);
}

GridFrame::GridFrame(Velquo* client, VelquoData* edited, d2DSet* shown, int32_t windowId)
    : DMDIChild(client, "", windowId), client_(client) {
    Init(edited, shown);
}

void GridFrame::Init(VelquoData* edited, d2DSet* shown) {
    dialog_ = MakeDialog(this, shown ? shown : edited);
    // Input read from a project was made on the set as it is now.
    const bool z = edited->HasZ() && !HidesZ(*edited);
    dialog_->NoteShown(&edited->X, &edited->Y, z ? &edited->Z : nullptr);
    edited->gridWindow = this;
}

GridFrame::~GridFrame() {
    // A window that went without Destroy leaves no set pointing at it.
    if (Velquo::Global() == client_ && client_)
        for (VelquoData* set = client_->Chain().First(); set; set = set->Next())
            if (set->gridWindow == this) set->gridWindow = nullptr;
}

VelquoData* GridFrame::DataSet(int32_t* n) const {
    int32_t i = 0;
    for (VelquoData* set = client_->Chain().First(); set; set = set->Next(), ++i)
        if (set->gridWindow == this) {
            if (n) *n = i;
            return set;
        }
    if (n) *n = -1;
    return nullptr;
}

void GridFrame::SetupWindow() {
    DMDIChild::SetupWindow();
    if (dialog_ && !dialog_->Create()) dialog_ = nullptr;
    UpdateCaption();
    DragAcceptFiles(true);
}

LRESULT GridFrame::EvDropFiles(WPARAM drop, LPARAM) {
    // The files are imported as new sets; the window keeps its own set.
    DragAcceptFiles(false);
    if (client_) client_->Send(WM_FILESDROPPED, drop, 1);
    DragAcceptFiles(true);
    return 0;
}

void GridFrame::UpdateCaption() {
    int32_t n = -1;
    const VelquoData* set = DataSet(&n);
    std::string text;
    if (!set) {
        text = "Datensatz (?)";
    } else if (set->Name()[0]) {
        text = "DS" + std::to_string(n + 1) + ": ";
        for (const char* p = set->Name(); *p; ++p)
            if (*p != '\r' && *p != '\n') text += *p;
    } else {
        text = "Datensatz " + std::to_string(n + 1);
    }
    if (!dialog_) {
        SetWindowText(text);
        return;
    }
    dialog_->SetCaptionText(text);
    dialog_->UpdateCaption(this);
}

// ---------------------------------------------------------------------------
// Changing the set.

const char* GridFrame::ChangeDataSet(int32_t n) {
    VelquoData* target = client_->At(n);
    if (!target) return "Übergebenen Datensatz nicht gefunden!";
    if (target->gridWindow) {
        if (target->gridWindow != this) {
            auto* other = static_cast<GridFrame*>(target->gridWindow);
            if (other->IsIconic()) other->ShowWindow(SW_RESTORE);
            other->BringWindowToTop();
            return "Der ausgewählte Datensatz wird schon bearbeitet!";
        }
        if (dialog_) dialog_->Reload(true);
        return nullptr;
    }
    if (!CanShowInGrid(*target)) {
        ErrorBox(this, DSetGrid::LayoutErrorText);
        return nullptr;
    }
    if (!dialog_) return nullptr;
    const uint8_t noZ = target->noZ;
    if (HidesZ(*target)) target->noZ = 1;
    const bool changed = dialog_->TransferToDataSet(target, true);
    target->noZ = noZ;
    if (!changed) return nullptr;
    target->gridWindow = this;
    UpdateCaption();
    return nullptr;
}

void GridFrame::CmDataSet() {
    int32_t n = -1;
    DataSet(&n);
    const int32_t chosen = AskSetToEdit(*client_, this, n >= 0 ? n : client_->ActiveDataSet());
    if (chosen < 0) return;
    ErrorBox(this, ChangeDataSet(chosen));
}

LRESULT GridFrame::EvDropDataSets(WPARAM code, LPARAM lParam) {
    if (code == kDropQuery) return 1;
    if (code != kDropTake) return kDropRefused;
    auto* record = reinterpret_cast<DropRecord*>(lParam);
    if (!record || record->sets.Count() == 0) return 1;
    const char* error = ChangeDataSet(record->sets.At(0));
    if (!error && record->sets.Count() > 1)
        error = "Dateneingaben können nur einen Datensatz aufnehmen!";
    ErrorBox(this, error);
    return 1;
}

// ---------------------------------------------------------------------------
// The grid dialog's requests.

LRESULT GridFrame::EvGridRequest(WPARAM code, LPARAM lParam) {
    // Code 4 is posted with the dialog itself in lParam, every other with a record.
    auto* r = code == kGridStateChanged ? nullptr : reinterpret_cast<GridDialogRequest*>(lParam);
    VelquoData* set = DataSet();
    switch (int32_t(code)) {
    case kGridTakeOver:
        if (r) TransferIn(*r);
        break;
    case kGridGiveData:
        if (!r) break;
        if (!set) {
            r->status = -2;
            break;
        }
        // Without kGridArraysGiven the dialog takes X as the set itself.
        r->X = reinterpret_cast<Arry*>(static_cast<d2DSet*>(set));
        r->status = 0;
        break;
    case kGridRelease:
        if (set) set->gridWindow = nullptr;
        if (r) r->status = 0;
        break;
    case kGridContextMenu: {
        const auto* at = r ? reinterpret_cast<const POINT*>(r->X) : nullptr;
        const std::unique_ptr<Menu> menu = Menu::Load(kGridFrameMenu);
        if (!at || !menu || menu->Items().empty()) {
            if (r) r->status = -1;
            break;
        }
        const Menu popup(menu->Items().front().items);
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, at->x, at->y, this);
        break;
    }
    case kGridStateChanged:
        UpdateCaption();
        break;
    case kGridHelp:
        CmHelp();
        break;
    default:
        if (r) r->status = -1;
        break;
    }
    return kGridRequestHandled;
}

void GridFrame::TransferIn(GridDialogRequest& r) {
    int32_t n = -1;
    VelquoData* set = DataSet(&n);
    if (!set) {
        r.status = -2;
        return;
    }
    Arry* edited[3] = {r.X, r.Y, r.Z};
    Arry* fields[3] = {&set->X, &set->Y, &set->Z};
    // A command file, or another window, may have changed the set since the
    // grid showed it: the input then goes in cell by cell, and values the
    // grid never showed are replaced only when the person says so.
    if (const d2DSet* shown = r.dialog ? r.dialog->Shown() : nullptr) {
        const GridTransfer transfer{{fields[0], fields[1], fields[2]},
                                    {edited[0], edited[1], edited[2]},
                                    {&shown->X, &shown->Y, &shown->Z}};
        if (transfer.SetChangedSinceShown()) {
            if (transfer.CanMerge()) {
                bool inputWins = true;
                if (const GridTransfer::Clash clash = transfer.Clashes(); clash.count > 0) {
                    const int answer = TitledMessageBox(
                        this, ClashQuestion(clash).c_str(),
                        "Daten an Datensatz übertragen:", MB_YESNOCANCEL | MB_ICONQUESTION);
                    if (answer == IDCANCEL) {
                        r.status = -4;
                        return;
                    }
                    inputWins = answer == IDYES;
                }
                transfer.MergeIntoSet(inputWins);
                r.status = kGridTransferMerged;
                client_->Send(WM_DATASETOFFER, 22, LPARAM(n));
                return;
            }
            if (TitledMessageBox(this, kChangedMeanwhileText, "Daten an Datensatz übertragen:",
                                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
                r.status = -4;
                return;
            }
        }
    }
    auto sharedAlike = [&](int i) {
        return edited[i] && fields[i]->NumDims() > 0 && fields[i]->IsShared() &&
               fields[i]->SameShape(*edited[i]);
    };
    int shared = 0;
    for (int i = 0; i < 3; ++i)
        shared += sharedAlike(i) ? 1 : 0;
    bool overwrite = false;
    if (shared > 0) {
        std::string text = shared == 1 ? "Ein Feld" : shared == 2 ? "Zwei Felder" : "Die Felder";
        text += " des bearbeiteten Datensatzes ";
        text += shared == 1 ? "hat gemeinsame Daten mit einem anderen Feld"
                            : "haben gemeinsame Daten mit anderen Feldern";
        text += "\r\n\r\nSollen die referenzierten Daten überschrieben werden anstatt neue "
                "Felder zu erzeugen?";
        const int answer = TitledMessageBox(
            this, text.c_str(), "Daten an Datensatz übertragen:", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) {
            r.status = -4;
            return;
        }
        overwrite = answer == IDYES;
    }
    bool failed = false;
    for (int i = 0; i < 3 && !failed; ++i) {
        if (!edited[i]) continue;
        try {
            if (overwrite && sharedAlike(i)) {
                // Every owner of the block sees the new values.
                fields[i]->CopyElements(*edited[i]);
            } else {
                Arry own;
                own.CopyConstruct(*edited[i], edited[i]->Type(), 0);
                fields[i]->Swap(own);
            }
        } catch (const AnyError& e) {
            DataSetCreationError(this, e.Message());
            failed = true;
        } catch (const std::bad_alloc&) {
            DataSetCreationError(this, nullptr);
            failed = true;
        }
    }
    set->noZ = 0;
    // A failed field keeps the grid's input: the box above said why, so the
    // dialog is answered as after a cancel.
    r.status = failed ? -4 : 0;
    client_->Send(WM_DATASETOFFER, 22, LPARAM(n));
}

// ---------------------------------------------------------------------------
// The client's notices.

LRESULT GridFrame::EvClientNotice(WPARAM code, LPARAM lParam) {
    if (code == kGridNoticeRenamed) {
        UpdateCaption();
        return kRequestDone;
    }
    if (code == kGridNoticeNamesFlagged) {
        for (VelquoData* set = client_->Chain().First(); set; set = set->Next())
            if ((set->flags & kSetRenamed) && set->gridWindow == this) UpdateCaption();
        return kRequestDone;
    }
    if (reinterpret_cast<Window*>(lParam) != this) return kRequestDone;
    switch (int32_t(code)) {
    case kGridNoticeChanged:
        if (!dialog_) return kRequestDone;
        // A change the grid has already taken in (its own transfer) asks nothing.
        if (ShowsSetAsItIs()) return kRequestDone;
        if (!dialog_->Grid()->HasChanges()) dialog_->SetSyncState(-9);
        // Asked now when the user works in the grid, else when the window gets
        // the focus.
        if (dialog_->IsFocused()) dialog_->OnSourceChanged();
        UpdateCaption();
        return kRequestDone;
    case kGridNoticeDeleted:
        if (!closing_) {
            if (dialog_) dialog_->ClearModified();
            closing_ = true;
            CloseWindow(0);
        }
        return kRequestDone;
    case kGridNoticeBeforeSave:
        if (dialog_ && !dialog_->ApplyIfConfirmed(
                           "Dateneingaben vor dem Speichern in den Datensatz übertragen?"))
            return kInputGridRefused;
        return kRequestDone;
    default:
        return 0;
    }
}

bool GridFrame::ShowsSetAsItIs() const {
    const VelquoData* set = DataSet();
    const d2DSet* shown = dialog_ ? dialog_->Shown() : nullptr;
    if (!set || !shown) return false;
    const bool z = set->HasZ() && !HidesZ(*set);
    return AsShown(set->X, shown->X) && AsShown(set->Y, shown->Y) &&
           (z ? AsShown(set->Z, shown->Z) : shown->Z.NumDims() == 0);
}

void GridFrame::FocusChanged(bool gained) {
    if (!gained || !dialog_) return;
    dialog_->OnSourceChanged();
    if (dialog_->Grid()->IsCreated()) dialog_->Grid()->SetFocus();
}

// ---------------------------------------------------------------------------
// Commands.

void GridFrame::CmGridCommand(UINT id) {
    static constexpr int kGridCommands[] = {
        CM_GRIDINSERTROW,    CM_GRIDINSERTCOLUMN, CM_GRIDDELETEROW,
        CM_GRIDDELETECOLUMN, CM_GRIDROWWISE,      CM_GRIDFONT,
        CM_GRIDDIGITS,       CM_GRIDUPPERLIMIT,   CM_GRIDLOWERLIMIT};
    if (!dialog_ || id < UINT(CM_GF_INSERTROW) || id > UINT(CM_GF_LOWERLIMIT)) return;
    dialog_->Grid()->Send(WM_COMMAND, WPARAM(kGridCommands[id - CM_GF_INSERTROW]), 0);
}

void GridFrame::CeRowCommand(CommandEnabler& ce) {
    ce.Enable(dialog_ && (dialog_->IsGridLayout() || !dialog_->IsRowWise()));
}

void GridFrame::CeColumnCommand(CommandEnabler& ce) {
    ce.Enable(dialog_ && (dialog_->IsGridLayout() || dialog_->IsRowWise()));
}

void GridFrame::CeRowWise(CommandEnabler& ce) {
    ce.Enable(dialog_ && !dialog_->IsGridLayout());
    ce.SetCheck(dialog_ && dialog_->IsRowWise() ? 1 : 0);
}

void GridFrame::CeFont(CommandEnabler& ce) {
    // The grid has no font choice of its own yet.
    ce.Enable(false);
}

void GridFrame::CmHelp() {
    ShowHelpOnId(this, kGridFrameHelp);
}

// ---------------------------------------------------------------------------
// Change state, closing and projects.

bool GridFrame::ModifiedState(int32_t code) {
    if (code == -2) return true;
    if (code == -3 && !closing_ && dialog_) {
        // An ending program asks nothing: input not taken over is a change of
        // the work, and the grid's record keeps it in the crash save.
        if (win::AskingNobody())
            return dialog_->Grid()->HasChanges() || DMDIChild::ModifiedState(code);
        if (!dialog_->CanClose()) return false;
    }
    return DMDIChild::ModifiedState(code);
}

bool GridFrame::CanClose() {
    return closing_ || !dialog_ || dialog_->CanClose();
}

void GridFrame::CloseWindow(int retValue) {
    if (!closing_) {
        if (!CanClose()) return;
        if (dialog_) dialog_->ClearModified();
        closing_ = true;
    }
    Destroy(retValue);
}

void GridFrame::DialogEnded() {
    dialog_ = nullptr;
    if (closing_) return;
    closing_ = true;
    // Not at once: the dialog is still inside its own button's handler.
    Post(WM_CLOSE);
}

void GridFrame::Destroy(int retValue) {
    closing_ = true;
    if (VelquoData* set = DataSet()) set->gridWindow = nullptr;
    DMDIChild::Destroy(retValue);
}

void GridFrame::ProjectInfo(ProjectWindowRecord& record) {
    if (!dialog_) return;
    GridViewState state{};
    dialog_->Grid()->GetViewState(state);
    int32_t n = -1;
    DataSet(&n);
    state.owner = n;
    const int32_t sync = dialog_->GetSyncState();
    if (sync == 1 || sync == 3 || sync == -9) state.flags |= kGridStateNotInStep;
    if (state.flags & (kGridStatePending | kGridStateNotInStep))
        record.recordType = kGridRecordType;
    static_assert(sizeof state <= sizeof record.values);
    std::memcpy(record.values, &state, sizeof state);
}

const char* GridFrame::WriteProjectRecord(xdfile& file) {
    if (!dialog_) return nullptr;
    DSetGrid* grid = dialog_->Grid();
    const Arry* arrays[3] = {grid->X, grid->Y, grid->Z};
    const bool withZ = grid->Z && grid->Z->NumDims() > 0;
    const int32_t classes = ClassifyXYZ(grid->X, grid->Y, grid->Z);
    const int32_t kind = !withZ ? 2 : (classes & (kXyzGrid | kXyzPointList)) ? kXdfGridKind : 3;
    int32_t n = -1;
    const VelquoData* set = DataSet(&n);
    return file.WriteDataSetArrays(arrays, kind, 0, set ? set->Name() : "",
                                   uint16_t(n < 0 ? 0 : n));
}
