// The selection dialogs and helpers.
#include "uikit/dialogs/selection_dialogs.h"

#include "core/datasets/dptr_set.h"
#include "core/strings/new_str.h"
#include "uikit/dialogs/client_services.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"

#include <algorithm>

using namespace win;

namespace {

// F1 in the choice between a data set and the clipboard.
constexpr int32_t kDataSourceHelp = 7801;

// Null until SetClientServicesForTesting sets it. The dialogs test it before each use, so without
// a client their lists keep only their fixed entries, and ChooseDataSource treats a transfer as
// refused.
ClientServices* g_client = nullptr;

// Pairs of control id and help topic, closed by the pair 0, 0.
const int32_t kListSelHelpIds[] = {IDC_SEL_LIST, 5205,           IDC_SEL_ALL, 5205, IDC_SEL_NONE,
                                   5205,         IDC_SEL_FORALL, 5206,        0,    0};

// The size grip statics of the templates keep their distance to the corner.
constexpr int kGripRight = 65534, kGripBottom = 65533;

// The list takes up all growth in both directions. The controls below it only move down and those
// beside it only move right, so nothing overlaps when the dialog is resized. The entry 0, 0 ends
// the table.
const DlgAnchor kListSelAnchors[] = {
    DlgMinSize(400, 150),
    {IDC_SEL_LIST, kAnchorGrowX | kAnchorGrowY},
    {IDC_SEL_OPTION, kAnchorMoveY},
    {IDC_SEL_FORALL, kAnchorMoveY},
    {IDOK, kAnchorMoveY},
    {IDCANCEL, kAnchorMoveY},
    {CM_DLGHELP, kAnchorMoveY},
    {IDC_SEL_ALL, kAnchorMoveX},
    {IDC_SEL_NONE, kAnchorMoveX},
    {IDC_SEL_MARK, kAnchorMoveX},
    {kGripRight, kAnchorMoveX | kAnchorMoveY},
    {kGripBottom, kAnchorMoveX | kAnchorMoveY},
    {0, 0},
};

// Evaluated as an argument of the HDialog constructor, so the templates are registered before the
// base class sees the template id. A help id of 0 falls back to the general topic of the list
// selection.
HDialogDef ListSelDef(int32_t flags, bool optionText, int32_t helpId) {
    RegisterUikitResources();
    return HDialogDef{helpId != 0 ? helpId : kListSelHelpId, ListSelTemplateId(flags, optionText),
                      nullptr, kListSelHelpIds};
}

// Passes the definition through unchanged. It exists so that the registration happens inside the
// base-class initializer, ahead of HDialog's constructor.
HDialogDef SelectionWithResources(const HDialogDef& def) {
    RegisterUikitResources();
    return def;
}

int32_t SpecFlags(const InputDlgSpec* spec) {
    return spec ? spec->flags : 0;
}

} // namespace

void SetClientServicesForTesting(ClientServices* client) {
    g_client = client;
}
ClientServices* GetClientServices() {
    return g_client;
}

// ---------------------------------------------------------------------------
// Generators

IdxListBox* EnumListGenerator::Create(Window* dialog, int id) {
    // The generator's fields are read here and not earlier, so a caller may still change them
    // until the dialog is constructed.
    return new EnumList<IdxListBox>(dialog, id, format ? format : "%d", count, initialValue);
}

IdxListBox* StringListGenerator::Create(Window* dialog, int id) {
    return new StringList<IdxListBox>(dialog, id, items ? items : "", separator, initialValue);
}

// ---------------------------------------------------------------------------
// ListSelDialog

int ListSelTemplateId(int32_t flags, bool optionText) {
    // The tests are ordered by precedence: single selection beats the option form, and so does the
    // large form. Flags 0x12 give kSelSingleLargeTemplate, 0x80 with an option text gives
    // kSelOptionTemplate, but 0x90 gives kSelMultiLargeTemplate even with an option text.
    if (flags & kSelSingle)
        return (flags & kSelLarge) ? kSelSingleLargeTemplate : kSelSingleTemplate;
    if (flags & kSelLarge) return kSelMultiLargeTemplate;
    if ((flags & kSelOptionForm) && optionText) return kSelOptionTemplate;
    return kSelMultiTemplate;
}

VQ_DEFINE_RESPONSE_TABLE(ListSelDialog, HDialog,
                         OnCommand<&ListSelDialog::CmForAll>(IDC_SEL_FORALL),
                         OnCommand<&ListSelDialog::CmAll>(IDC_SEL_ALL),
                         OnCommand<&ListSelDialog::CmNone>(IDC_SEL_NONE),
                         OnNotify<&ListSelDialog::ListDblClk>(IDC_SEL_LIST, LBN_DBLCLK))

ListSelDialog::ListSelDialog(Window* parent, IndexList* result, ListGenerator* generator,
                             const char* caption, const char* prompt, int32_t helpId, int32_t flags)
    : HDialog(parent, ListSelDef(flags & ~(kSelOptionForm | kSelRadioForm), false, helpId),
              kListSelAnchors),
      result_(result), caption_(caption), prompt_(prompt),
      flags_(flags & ~(kSelOptionForm | kSelRadioForm)) {
    MakeList(generator);
}

// The spec may be null; then only the option-form flag is set and there is no caption, prompt or
// option. Otherwise its help id counts only if kInputHelpId is set. The pointer is kept and
// CanClose writes the option state back through it, so the spec must outlive the dialog.
ListSelDialog::ListSelDialog(Window* parent, IndexList* result, ListGenerator* generator,
                             InputDlgSpec* spec)
    : HDialog(parent,
              ListSelDef(SpecFlags(spec) | kSelOptionForm, spec && spec->optionText,
                         spec && (spec->flags & kInputHelpId) ? spec->help.helpId : 0),
              kListSelAnchors),
      result_(result), optionSpec_(spec), caption_(spec ? spec->caption : nullptr),
      prompt_(spec ? spec->prompt : nullptr), flags_(SpecFlags(spec) | kSelOptionForm) {
    MakeList(generator);
}

// Without a generator the dialog still gets a plain list on the same control id, so the other
// methods can use list_ without a null test.
void ListSelDialog::MakeList(ListGenerator* generator) {
    list_ = generator ? generator->Create(this, IDC_SEL_LIST) : new IdxListBox(this, IDC_SEL_LIST);
    SetQuickSelectList(list_, true);
    if (caption_) SetWindowText(caption_);
}

void ListSelDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (caption_) SetWindowText(caption_);
    list_->Fill(0, -1);
    // Prepared before anything is appended, because the single entry may go into the result a few
    // lines below.
    if (result_) result_->Prepare(0);
    int n = list_->GetCount();
    // With kSelTakeSingle a list of exactly one entry needs no question: its value goes straight
    // into the result, and n = 0 leads to the close below. An empty list also arrives there with n
    // = 0, but appends nothing.
    if ((flags_ & kSelTakeSingle) && n == 1) {
        if (result_) result_->Append(list_->ValueAt(0));
        n = 0;
    }
    if (optionSpec_ && optionSpec_->optionText) {
        SetDlgItemText(IDC_SEL_OPTION, optionSpec_->optionText);
        CheckDlgButton(IDC_SEL_OPTION,
                       (optionSpec_->flags & kInputOptionChecked) ? BST_CHECKED : BST_UNCHECKED);
        n = list_->GetCount(); // the single entry is shown with its option
    }
    if (n == 0) {
        // Nothing to choose, or the single entry was taken.
        Post(WM_CLOSE);
    }
    SetQuickSelectLabel(this, IDC_QUICKSELECT_LABEL);
    if (prompt_) SetDlgItemText(IDC_SEL_PROMPT, prompt_);
    // The "for all" button is enabled only if the caller asked for it in the result's flags.
    // kSelOpen then stays set in those flags until CanClose removes it.
    if (result_ && (result_->flags & kSelOfferForAll)) {
        EnableDlgItem(this, IDC_SEL_FORALL, true);
        result_->flags |= kSelOpen;
    }
}

bool ListSelDialog::CanClose() {
    // The selection is written to the caller's result here, and the option state to the spec.
    // Nothing is refused, so an empty selection is accepted as well.
    if (result_) list_->GetSelValues(*result_);
    if (optionSpec_ && optionSpec_->optionText)
        optionSpec_->SetOption(kInputOptionChecked,
                               IsDlgButtonChecked(IDC_SEL_OPTION) == BST_CHECKED);
    if (result_ && (result_->flags & kSelOfferForAll)) result_->flags &= ~kSelOpen;
    return true;
}

void ListSelDialog::CmForAll() {
    // The flag is set before closing so that the caller finds it in the result together with the
    // IDOK.
    if (result_) result_->flags |= kSelChoseForAll;
    CloseWindow(IDOK);
}

void ListSelDialog::CmAll() {
    const int n = list_->GetCount();
    // LB_SELITEMRANGE takes the first index in the low word and the last in the high word: 5
    // entries give the range 0 to 4. The test for n > 0 matters because n - 1 of an empty list
    // would wrap to 65535 in the high word.
    if (n > 0) list_->Send(LB_SELITEMRANGE, 1, MAKELPARAM(0, static_cast<uint32_t>(n - 1)));
}

void ListSelDialog::CmNone() {
    const int n = list_->GetCount();
    // The same range as in CmAll, with wParam 0 to deselect.
    if (n > 0) list_->Send(LB_SELITEMRANGE, 0, MAKELPARAM(0, static_cast<uint32_t>(n - 1)));
}

void ListSelDialog::ListDblClk() {
    // A double click confirms only where one entry is chosen. In a multiple selection it must not
    // end the dialog while the user is still picking entries.
    if (flags_ & kSelSingle) CloseWindow(IDOK);
}

// ---------------------------------------------------------------------------
// ChildSelDialog

ChildSelDialog::ChildSelDialog(Window* parent, const HDialogDef& def, int32_t* result, int32_t kind,
                               int32_t parameter, const char* caption)
    : HDialog(parent, SelectionWithResources(def)), list_(new IdxListBox(this, IDC_CHILD_LIST)),
      result_(result), kind_(kind), parameter_(parameter), caption_(caption) {
    SetQuickSelectList(list_, true);
}

void ChildSelDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (caption_) SetWindowText(caption_);
    list_->Fill(-10, 0);
    // The top bit is added to the kind, so kind 2 is passed as 0x80000002. The detour through
    // uint32_t keeps the bit operation unsigned.
    if (ClientServices* client = GetClientServices())
        client->AddWindows(*list_, static_cast<int32_t>(static_cast<uint32_t>(kind_) | 0x80000000u),
                           parameter_);
    // Value 0 is only the default; the caller's value is selected afterwards and so has the last
    // word.
    list_->SelectValue(0);
    if (result_) list_->SelectValue(*result_);
    SetQuickSelectLabel(this, IDC_QUICKSELECT_LABEL);
}

bool ChildSelDialog::CanClose() {
    if (result_) *result_ = list_->GetCurValue();
    return true;
}

// ---------------------------------------------------------------------------
// PlotSelDialog

VQ_DEFINE_RESPONSE_TABLE(PlotSelDialog, HDialog,
                         OnNotify<&PlotSelDialog::FillDiagrams>(IDC_CHILD_LIST, LBN_SELCHANGE))

PlotSelDialog::PlotSelDialog(Window* parent, const HDialogDef& def, int32_t* result,
                             const DlgAnchor* anchors)
    : HDialog(parent, SelectionWithResources(def), anchors),
      plots_(new IdxListBox(this, IDC_CHILD_LIST)),
      diagrams_(new IdxListBox(this, IDC_DIAGRAM_LIST)), result_(result) {}

void PlotSelDialog::SetupWindow() {
    HDialog::SetupWindow();
    FillLists();
}

void PlotSelDialog::FillLists() {
    plots_->Fill(-10, 0);
    // Value 0 stands for a new plot, which FillDiagrams relies on when it asks the client for
    // diagrams only if the value is above 0.
    plots_->AddItem("<Neuen Plot erzeugen>", 0);
    if (ClientServices* client = GetClientServices()) client->AddWindows(*plots_, 2, 0);
    plots_->SelectValue(0);
    if (result_) plots_->SelectValue(result_[0]);
    // The plot must be selected before this call, since FillDiagrams reads the current plot. The
    // caller's diagram can only be selected after it, since the list is rebuilt there and set to
    // 0.
    FillDiagrams();
    diagrams_->SelectValue(0);
    if (result_) diagrams_->SelectValue(result_[1]);
}

// Runs from FillLists and again whenever the selection in the plot list changes. A change of plot
// therefore drops the earlier diagram choice and returns to the entry for a new diagram.
void PlotSelDialog::FillDiagrams() {
    diagrams_->Fill(-10, 0);
    diagrams_->AddItem("<Neues Diagramm>", 0);
    const int32_t plot = plots_->GetCurValue();
    // A new plot has no diagrams yet.
    if (plot > 0)
        if (ClientServices* client = GetClientServices()) client->AddDiagrams(*diagrams_, plot);
    diagrams_->SelectValue(0);
}

bool PlotSelDialog::CanClose() {
    // The result may be null; otherwise it must have room for two values, the plot and then the
    // diagram.
    if (result_) {
        result_[0] = plots_->GetCurValue();
        result_[1] = diagrams_->GetCurValue();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Asks for one of three fields, with a check box beside them. The field and option pointers belong
// to the caller and must stay valid while the dialog runs; CanClose writes to them, and
// ChooseDataField decides whether the values count.
class DataFieldDialog : public HDialog {
public:
    DataFieldDialog(Window* parent, int16_t* field, uint32_t allowed, bool offerOption,
                    int16_t* option)
        : HDialog(parent,
                  SelectionWithResources(HDialogDef{5230, kDataFieldTemplate, nullptr, nullptr})),
          group_(new RadioGroup(this, IDC_FIELD_GROUP, 3, 1, field)), allowed_(allowed),
          offer_(offerOption), option_(option) {}

protected:
    void SetupWindow() override {
        HDialog::SetupWindow();
        group_->EnableMask(allowed_);
        // If the option is not offered, the box is shown unchecked and disabled, so CanClose
        // stores 0 for it.
        CheckDlgButton(IDC_FIELD_OPTION, offer_ && *option_ ? BST_CHECKED : BST_UNCHECKED);
        EnableDlgItem(this, IDC_FIELD_OPTION, offer_);
    }
    bool CanClose() override {
        group_->StoreValue();
        *option_ = IsDlgButtonChecked(IDC_FIELD_OPTION) == BST_CHECKED ? 1 : 0;
        return true;
    }

private:
    RadioGroup* group_;
    uint32_t allowed_;
    bool offer_;
    int16_t* option_;
};

// The checked state of the reference option is kept between runs.
int16_t g_referenceField = 0;

} // namespace

// Bits 0 to 2 of the mask allow the three fields, and bit 0x100 offers the option. The result is
// -1 if no field is allowed or the dialog is not confirmed.
int32_t ChooseDataField(Window* parent, uint32_t mask, int32_t preferred) {
    const uint32_t allowed = mask & 7;
    if (allowed == 0) return -1;
    // A single allowed field with no further bits needs no question; allowed & (allowed - 1) is 0
    // only for a single bit. Mask 4 returns 2 at once, while mask 0x104 still opens the dialog
    // because the option has to be asked.
    if ((mask & ~7u) == 0 && (allowed & (allowed - 1)) == 0)
        return allowed == 1 ? 0 : allowed == 2 ? 1 : 2;
    int16_t field = -1;
    // Starts at the preferred field and goes round until an allowed one is found. With preferred 1
    // and allowed 5, field 1 is skipped and field 2 is preselected. A negative preference starts
    // at 0.
    for (int k = 0; k < 3; ++k) {
        const int f = ((preferred < 0 ? 0 : preferred) + k) % 3;
        if (allowed & (1u << f)) {
            field = static_cast<int16_t>(f);
            break;
        }
    }
    const bool offer = (mask & 0x100) != 0;
    // A question without the option also clears the remembered state. The early returns above
    // leave it as it was.
    if (!offer) g_referenceField = 0;
    int16_t option = g_referenceField;
    DataFieldDialog dlg(parent, &field, allowed, offer, &option);
    if (dlg.RunModal() != IDOK) return -1;
    if (field < 0 || field > 2 || !(allowed & (1u << field))) return -1;
    // The option is remembered only after a confirmed and valid choice. Field 2 with the option
    // checked returns 0x102.
    if (offer) g_referenceField = option;
    return field + ((offer && option) ? 0x100 : 0);
}

const char* ChooseDataSource(Window* window, d3DPtrSet* data, NewStr* name, int32_t* kind,
                             const char* prompt) {
    ClientServices* client = GetClientServices();
    // The question and the transfer may take the focus away; it goes back to the
    // control of the window that had it (a dialog's field or button), else to the
    // window itself.
    Window* const focused = Window::GetFocusWindow();
    // Gives the focus back to the earlier control only if it is still a created, direct child of
    // the window. Every path after the question or the transfer must call this before returning.
    const auto giveFocusBack = [window, focused] {
        if (!window) return;
        if (focused && focused != window && focused->Parent() == window && focused->IsCreated())
            focused->SetFocus();
        else
            window->SetFocus();
    };
    const char* result = nullptr;
    // Kind 3 asks the user, 1 reads the clipboard, other positive kinds ask the client for a
    // transfer, and a missing kind counts as 2.
    int32_t k = kind ? *kind : 2;
    if (k == 3) {
        ButtonDlgSpec spec{};
        spec.caption = "Datenquelle";
        spec.helpId = kDataSourceHelp;
        spec.prompt = prompt ? prompt : "Quelle für ein Datenfeld oder einen Datensatz auswählen:";
        spec.buttonText[0] = "&Datensatz";
        spec.buttonText[1] = client && client->ClipboardHasData() ? "&Zwischenablage" : nullptr;
        ButtonDialog dlg(window, &spec);
        dlg.RunModal();
        // The first button becomes kind 2, the second kind 1, and anything else 0 for a cancelled
        // question. The answer replaces the caller's 3, so a caller who wants the question again
        // must set 3 again.
        k = spec.result == 1 ? 2 : spec.result == 2 ? 1 : 0;
        if (kind) *kind = k;
        if (k == 0) {
            giveFocusBack();
            return "";
        }
    }
    DataTransferRequest request;
    // A kind of -5 requests data set 5, while each positive kind sends -2, which names no
    // particular set.
    request.source = k > 0 ? -2 : -k; // a kind of -n names data set n
    request.second = -1;
    int32_t answer = kClientRefused;
    if (client) answer = k == 1 ? client->ClipboardData(request) : client->TransferData(request);
    if (answer != kClientDone)
        result = "Datentransfer nicht möglich!";
    else if (request.source < 0 && k != 1)
        result = "";
    else {
        if (data) data->SetArrays(request.x, request.y, request.z, kPtrSetBorrow);
        if (name) name->Assign(request.name.c_str());
    }
    giveFocusBack();
    return result;
}

int32_t InputIndex(Window* parent, int32_t current, int32_t count, const char* caption,
                   const char* prompt, int32_t helpId) {
    InputDlgSpec spec{};
    spec.Init(caption, prompt, helpId, nullptr, false);
    return InputIndexSpec(parent, current, count, &spec);
}

// The index is 0-based outside and 1-based in the question: index 4 of 10 is shown as 5 and
// returned as 4. An index beyond the end is cut to the last entry, so 12 of 10 is shown as 10.
int32_t InputIndexSpec(Window* parent, int32_t current, int32_t count, InputDlgSpec* spec) {
    int32_t value = std::min(current + 1, count);
    // With fewer than two entries there is nothing to ask. Index 0 of one entry returns 0; a count
    // of 0 returns -1, the same as a cancelled question.
    if (count < 2) return value - 1;
    IntInputDialog dlg(parent, spec, &value, 1, count);
    if (dlg.RunModal() != IDOK) return -1;
    return value - 1;
}
