// The section dialog of the client.
#include "docwin/dset_section.h"

#include "core/datasets/dset_classify.h"
#include "shell/client/velquo.h"
#include "docwin/docwin_resources.h"
#include "docwin/dset_list.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>

using namespace win;

namespace {

// Lets the user restrict a data set's arrays to a section of start, count and step, and carries
// that section over to the arrays that belong to the edited one. Restart loads a request, and
// SelectField points the base dialog at the array to edit and notes its companions. TakeOver
// stores the inputs, makes the companions follow and tells the client. With a negative mode the
// dialog walks through several sets, NextSet moving on after each one. SectionDialogHolder keeps
// one such dialog per client and reuses it while it is open.
constexpr int kSectionIcon = 225;
constexpr int kSectionHelpContext = 7605;
constexpr int CM_DEFINESECTIONS = 7186;

// Pairs of control id and help context, ended by a pair of zeros. The lower and upper bound share
// one context.
const int32_t kSubHelpIds[] = {
    IDC_SEC_ALL, 5180,         IDC_SEC_LOWER, 5181,         IDC_SEC_UPPER, 5181, IDC_SEC_FIRST,
    5182,        IDC_SEC_LAST, 5183,          IDC_SEC_STEP, 5184,          0,    0};

HDialogDef SubDialogDef() {
    // The resources are registered before the definition that names their template is returned.
    RegisterDocwinResources();
    return HDialogDef{kSectionHelpContext, kSubDialogTemplate, nullptr, kSubHelpIds};
}

const char kNoSetText[] = "Kein Datensatz ist für die Ausschnittverwaltung geeignet!";
const char kFollowCaption[] = "Datensatzausschnitt ändern:";
const char kSecondTooSmall[] =
    "Die maximale Größe des zweiten Feldes ist kleiner als Zielgröße!\n\nSoll der Ausschnitt "
    "für das erste Feld auf diese geringere Größe reduziert werden?\n\n (Andernfalls kann der "
    "Datensatz nicht mehr als 2D/3D behandelt werden!)";
const char kThirdTooSmall[] =
    "Die maximale Größe des 3. Feldes ist kleiner als Zielgröße!\n\nSoll der Ausschnitt für "
    "die ersten beiden Felder auf diese geringere Größe reduziert werden?\n\n (Andernfalls "
    "kann der Datensatz nicht mehr als 3D-Linie behandelt werden!)";

// Only the first three values, start, count and step, decide; the fourth is not compared.
bool SameSection(const Arry& a, int32_t d, const uint32_t before[4]) {
    uint32_t now[4];
    a.GetDimDesc(d, now);
    return now[0] == before[0] && now[1] == before[1] && now[2] == before[2];
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(VelquoSubDialog, AusschnittDialog,
                         OnCommand<&VelquoSubDialog::CmSwapField>(IDC_SUB_SWAP),
                         OnCommand<&VelquoSubDialog::CmKeepSection>(IDC_SUB_KEEP),
                         OnCommand<&VelquoSubDialog::CmApplySub>(CM_APPLY))

VelquoSubDialog::VelquoSubDialog(Velquo* client, const Request& request)
    : AusschnittDialog(client, SubDialogDef(), nullptr, nullptr), client_(client),
      request_(request) {
    setBox_ = new SetBox(this, IDC_SUB_SETS, client, 0);
}

void VelquoSubDialog::SetupWindow() {
    AusschnittDialog::SetupWindow();
    // Restart fills the controls, so it has to wait until the base class has set them up.
    Restart(request_);
}

// Serves both a new window and one that is already open, so it resets all the state a former
// request left behind.
void VelquoSubDialog::Restart(const Request& request) {
    request_ = request;
    mode_ = request.mode;
    field_ = request.field;
    std::copy(request.range, request.range + 2, range_);
    std::copy(request.secondRange, request.secondRange + 2, secondRange_);
    busy_ = false;
    if (!request.caption.empty()) SetWindowText(request.caption);
    if (request.selection) {
        Quietly([&] { setBox_->SelectSet(0); });
        Quietly([&] { setBox_->UseSelection(*request.selection); });
        // The pointer refers to the caller's object, which the kept request must not hold on to.
        // It is cleared only after use, because SetupWindow passes request_ itself as the
        // argument.
        request_.selection = nullptr;
    } else {
        Quietly([&] { setBox_->SelectSet(request.set); });
    }
    Start();
}

void VelquoSubDialog::Start() {
    current_ = setBox_->GetCount() > 0 ? setBox_->GetCurValue() : -1;
    if (current_ < 0 || !client_->At(current_)) {
        current_ = -1;
        ErrorBox(this, kNoSetText);
        // Cancel is posted, not carried out here, because Start can run inside SetupWindow, while
        // the window is still being set up.
        Post(WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The mode comes first because SelectField asks Walking() when it enables the swap button. The
    // bounds come last, since SelectField loads the array's own section and would overwrite them.
    SetMode(mode_);
    SelectField(field_);
    if (HasRange()) SetBounds(range_[0], range_[1]);
}

// A positive mode lets the user choose the set, 0 fixes it, and a negative one walks through
// several sets. Only a walk shows the button that keeps a section, and its OK button then says
// that it applies to all.
void VelquoSubDialog::SetMode(int32_t m) {
    mode_ = m;
    EnableDlgItem(this, IDC_SUB_SETS, m > 0);
    SetDlgItemText(IDOK, m < 0 ? "Alle übernehmen" : "OK");
    SetDlgItemText(CM_APPLY, "&Übernehmen");
    ShowDlgItem(this, IDC_SUB_KEEP, m < 0);
}

void VelquoSubDialog::SelectField(int32_t f) {
    VelquoData* set = current_ >= 0 ? client_->At(current_) : nullptr;
    if (!set) return;
    const int32_t kind = ClassifyXYZ(&set->X, &set->Y, set->noZ ? nullptr : &set->Z);
    const bool grid = (kind & kXyzGrid) != 0;
    // Only a grid can have its Y section edited on its own; for other shapes the request falls
    // back to X.
    if (!grid) f = 0;
    field_ = f;
    Arry* edited = f == 0 ? &set->X : &set->Y;
    EnableDlgItem(this, IDC_SUB_SWAP, grid && !Walking());
    SetDlgItemText(IDC_SUB_FIELD, f == 0 ? "X-Daten" : "Y-Daten");
    // In a grid, dimension field_ of Z must match the edited axis. Otherwise Y runs along with X,
    // and for a point list Z does so too.
    other_ = grid ? &set->Z : &set->Y;
    third_ = (kind & kXyzPointList) ? &set->Z : nullptr;
    AnalyseArray(edited, nullptr);
    ShowSection(nullptr);
}

// Sets the section on a companion array and returns the smaller count the edited array should
// shrink to, or 0 if it may stay. For count 100 and room for 80, Yes returns 80 and No returns 0.
// The companion has its shorter section in both cases, because SetRangeN runs before the question.
uint32_t VelquoSubDialog::Follow(Arry& array, int32_t d, uint32_t start, uint32_t count,
                                 uint32_t step, const char* question) {
    const uint32_t possible = array.SetRangeN(start, count, step, d);
    if (possible >= count) return 0;
    if (TitledMessageBox(this, question, kFollowCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    return possible;
}

bool VelquoSubDialog::TakeOver() {
    if (!setBox_->CurrentIsDrawable() || !Data()) return false;
    VelquoData* set = client_->At(current_);
    if (!set) return false;
    Arry& edited = *Data();
    uint32_t before[4], otherBefore[4] = {}, thirdBefore[4] = {};
    // The old section has to be read before the base class takes over the inputs; it is compared
    // at the end to see whether anything changed.
    edited.GetDimDesc(0, before);
    if (!AusschnittDialog::CanClose()) return false;
    uint32_t now[4];
    edited.GetDimDesc(0, now);
    const uint32_t start = now[0], step = now[2];
    uint32_t count = now[1];
    bool changed = false;
    // The companion must have a dimension with this index: editing Y of a grid (field_ 1) needs a
    // Z with at least two dimensions.
    if (other_ && other_->NumDims() > field_) {
        other_->GetDimDesc(field_, otherBefore);
        // An accepted reduction is written back to the edited array, so that both have the same
        // count again.
        if (uint32_t reduced = Follow(*other_, field_, start, count, step, kSecondTooSmall)) {
            count = reduced;
            edited.SetRangeN(start, count, step, 0);
        }
        changed = !SameSection(*other_, field_, otherBefore);
    }
    if (third_ && third_->NumDims() > 0) {
        third_->GetDimDesc(0, thirdBefore);
        // The third array starts from the count already reduced above, and a further cut goes back
        // to both others. With 100 asked for, room for 80 in the second and 60 in the third, two
        // Yes answers leave all three at 60.
        if (uint32_t reduced = Follow(*third_, 0, start, count, step, kThirdTooSmall)) {
            count = reduced;
            edited.SetRangeN(start, count, step, 0);
            if (other_ && other_->NumDims() > field_) other_->SetRangeN(start, count, step, field_);
        }
        changed = changed || !SameSection(*third_, 0, thirdBefore);
    }
    // The client is told only if a section really differs, so pressing OK without a change causes
    // no update. The result is true all the same.
    if (changed || !SameSection(edited, 0, before)) client_->DataSetChangedKeepMark(current_, true);
    return true;
}

bool VelquoSubDialog::NextSet() {
    int32_t next = -1;
    Quietly([&] { next = setBox_->NextFlagged(false); });
    // Mode -2 goes through the sets twice. For flagged grids 2 and 5 the order is X of 2, X of 5,
    // Y of 2, Y of 5.
    if (next < 0 && mode_ == -2 && field_ == 0) {
        // The X pass is done: the same sets again for Y with the second range.
        Quietly([&] { next = setBox_->NextFlagged(true); });
        if (next >= 0) {
            field_ = 1;
            std::copy(secondRange_, secondRange_ + 2, range_);
        }
    }
    // At the end of the walk the dialog turns into an ordinary one on the last set, with a free
    // choice of sets.
    if (next < 0) {
        Quietly([&] { setBox_->SelectSet(current_); });
        SetMode(1);
        SelectField(field_);
        return false;
    }
    // current_ has to be set before SelectField, which fetches the set through it.
    current_ = next;
    SelectField(field_);
    if (HasRange()) SetBounds(range_[0], range_[1]);
    return true;
}

bool VelquoSubDialog::CanClose() {
    if (!Walking()) return TakeOver();
    // The same inputs go to every remaining set; a set that refuses them stops
    // the walk there, so the user sees which one.
    do {
        // Sets handled before a refusal keep their new sections; the walk is not undone.
        if (!TakeOver()) return false;
    } while (NextSet());
    return true;
}

void VelquoSubDialog::CmSwapField() {
    // The inputs for the shown field are stored before the other one is loaded. If they are
    // refused, the field stays.
    if (TakeOver()) SelectField(field_ == 0 ? 1 : 0);
}

void VelquoSubDialog::CmKeepSection() {
    // Skips the shown set without storing the inputs and moves to the next one.
    if (Walking()) NextSet();
}

void VelquoSubDialog::CmApplySub() {
    if (Walking()) {
        // In a walk, Apply handles just one set and steps on. After a refusal the array's actual
        // section is shown again.
        if (TakeOver())
            NextSet();
        else
            ShowSection(nullptr);
        return;
    }
    TakeOver();
    ShowSection(nullptr);
}

void VelquoSubDialog::SetChosen() {
    // While busy_ is set, ClientChanged ignores notices, including the one TakeOver causes for the
    // set being left.
    busy_ = true;
    const int32_t chosen = setBox_->GetCurValue();
    if (chosen != current_) {
        // The old set's inputs are stored before the change, unless that set no longer exists. If
        // they are refused, the box returns to the old set.
        if (current_ < 0 || !client_->At(current_) || TakeOver()) {
            current_ = chosen;
            SelectField(0);
        } else {
            Quietly([&] { setBox_->SelectValue(current_); });
        }
    }
    busy_ = false;
}

bool VelquoSubDialog::EvCommand(UINT id, HWND control, UINT notifyCode) {
    if (int(id) == IDC_SUB_SETS && (notifyCode == CBN_SELCHANGE || notifyCode == CBN_SELENDOK)) {
        // Changes the dialog makes to the box itself are not treated as a choice by the user.
        if (!filling_) SetChosen();
        return true;
    }
    return AusschnittDialog::EvCommand(id, control, notifyCode);
}

void VelquoSubDialog::ClientChanged(uint32_t flagWord) {
    if (!(flagWord & 0x10) || busy_) return;
    bool shown = false;
    if (setBox_->CurrentIsDrawable()) {
        // Selecting the same number again brings the box up to date. If the current set is still
        // there and not marked as modified, the display is left alone.
        Quietly([&] { setBox_->SelectSet(setBox_->GetCurValue()); });
        if (setBox_->GetCurValue() == current_) {
            const VelquoData* set = client_->At(current_);
            if (!set || !(set->flags & kSetModified)) return;
            SelectField(field_);
            shown = true;
        }
    }
    if (!shown) {
        // The shown set is no longer available, so the box picks another one. A walk keeps its
        // field and range for it; otherwise editing starts again at X.
        Quietly([&] { setBox_->SelectSet(-1); });
        current_ = setBox_->GetCount() > 0 ? setBox_->GetCurValue() : -1;
        if (Walking()) {
            SelectField(field_);
            if (HasRange()) SetBounds(range_[0], range_[1]);
        } else {
            SelectField(0);
        }
    }
    if (setBox_->GetCount() == 0) Post(WM_COMMAND, IDCANCEL, 0);
}

// ---------------------------------------------------------------------------------
// The client's holder.

SectionDialogHolder::~SectionDialogHolder() {
    if (VelquoSubDialog* open = Dialog()) open->HDialog::Destroy(IDCANCEL);
}

VelquoSubDialog* SectionDialogHolder::Dialog() const {
    // The object can outlive its window, so a dialog counts as open only while the window exists.
    return dialog_ && dialog_->IsCreated() ? dialog_.get() : nullptr;
}

VelquoSubDialog* SectionDialogHolder::Open(const VelquoSubDialog::Request& request) {
    if (VelquoSubDialog* open = Dialog()) {
        open->Restart(request);
        // Restart may find no suitable set and end the dialog, so the window is tested again and
        // Dialog() is asked afresh for the result.
        if (open->IsCreated()) {
            open->ShowWindow(SW_SHOWNORMAL);
            open->SetFocus();
        }
        return Dialog();
    }
    // This also replaces the object of a dialog that was closed earlier.
    dialog_ = std::make_unique<VelquoSubDialog>(&client_, request);
    if (!dialog_->CreateWithIcon(kSectionIcon)) {
        dialog_.reset();
        return nullptr;
    }
    if (!dialog_->IsCreated()) return nullptr; // no set to edit: it closed at once
    dialog_->ShowWindow(SW_SHOWNORMAL);
    return dialog_.get();
}

void SectionDialogHolder::Close() {
    // Closing from the menu takes nothing over, as Cancel does.
    if (VelquoSubDialog* open = Dialog()) open->HDialog::Destroy(IDCANCEL);
}

void SectionDialogHolder::UpdateDataSetDialogs(uint32_t flagWord) {
    if (VelquoSubDialog* open = Dialog()) open->ClientChanged(flagWord);
}

void SectionDialogHolder::CloseForProject() {
    if (VelquoSubDialog* open = Dialog()) open->HDialog::Destroy(IDCANCEL);
    // Unlike Close, this frees the dialog object as well as the window.
    dialog_.reset();
}

SectionDialogHolder& SectionDialogHolder::Of(Velquo& client) {
    if (auto* holder = dynamic_cast<SectionDialogHolder*>(client.SectionDialog())) return *holder;
    auto made = std::make_unique<SectionDialogHolder>(client);
    // The reference is taken before the pointer moves to the client, which owns the holder from
    // then on.
    SectionDialogHolder& holder = *made;
    client.SetSectionDialog(std::move(made));
    return holder;
}

VelquoSubDialog* OpenSectionDialog(Velquo& client, int32_t set, int32_t field, int32_t mode,
                                   const char* caption, const double* bounds) {
    VelquoSubDialog::Request request;
    request.set = set;
    request.field = field;
    request.mode = mode;
    if (caption) request.caption = caption;
    // bounds, if given, must point to two values, lower index first; null leaves the request's
    // default range.
    if (bounds) {
        request.range[0] = bounds[0];
        request.range[1] = bounds[1];
    }
    return SectionDialogHolder::Of(client).Open(request);
}

VelquoSubDialog* OpenSectionsForSelection(Velquo& client, const PlotSelection& selection,
                                          int32_t kind, const char* caption, const double* bounds) {
    VelquoSubDialog::Request request;
    // Kind 3 walks the sets for X and then Y, kind 2 walks them once, and other kinds open the
    // ordinary mode.
    request.mode = kind == 3 ? -2 : kind == 2 ? -1 : 1;
    request.field = 0;
    if (caption) request.caption = caption;
    if (bounds) {
        request.range[0] = bounds[0];
        request.range[1] = bounds[1];
        // bounds needs four values here: the first pair for the first pass, the second pair for
        // the Y pass of mode -2.
        request.secondRange[0] = bounds[2];
        request.secondRange[1] = bounds[3];
    }
    request.selection = &selection;
    return SectionDialogHolder::Of(client).Open(request);
}

void ToggleSectionDialog(Velquo& client) {
    SectionDialogHolder& holder = SectionDialogHolder::Of(client);
    if (holder.Dialog()) {
        holder.Close();
        return;
    }
    OpenSectionDialog(client, client.ActiveDataSet(), 0, 1,
                      "Ausschnitte von Datensätzen definieren", nullptr);
}

void RegisterSectionDialog() {
    RegisterDocwinResources();
    SetClientCommand(CM_DEFINESECTIONS, CM_DEFINESECTIONS,
                     [](Velquo& client, int) { ToggleSectionDialog(client); });
    SetClientCommandCheck(CM_DEFINESECTIONS, [](Velquo& client, int) -> int {
        // The holder is looked up without Of, so that asking for the menu's check mark does not
        // create one.
        auto* holder = dynamic_cast<SectionDialogHolder*>(client.SectionDialog());
        return holder && holder->Dialog() != nullptr ? 1 : 0;
    });
    SetSectionRequestHandler([](Velquo& client, int32_t number, int32_t field, const char* caption,
                                const double* bounds) {
        // A complemented number fixes the set.
        const bool fixed = number < 0;
        // The complement also works for set 0, which a minus sign could not mark: ~0 is -1. A
        // number of -4 means set 3 with mode 0, where the set cannot be changed.
        return OpenSectionDialog(client, fixed ? ~number : number, field, fixed ? 0 : 1, caption,
                                 bounds) != nullptr;
    });
}
