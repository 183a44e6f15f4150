// The data-set selection dialogs, the plot-selection dialog and the data view's
// selection dialog.
#include "docwin/dset_dialogs.h"

#include "docwin/data_view.h"
#include "docwin/docwin_resources.h"
#include "docwin/dset_list.h"
#include "docwin/dset_section.h"
#include "plot/model/curve.h"
#include "plotwin/diagram_control.h"
#include "plotwin/plot_window.h"
#include "shell/app/app_services.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/plotframe/plot_frame.h"
#include "uikit/controls/color_controls.h"
#include "uikit/dialogs/client_services.h"
#include "uikit/dialogs/color_dialog.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <cstdint>
#include <string>

using namespace win;

namespace {

// F1 in the dialogs of these commands: the part on choosing data sets.
constexpr int32_t kChooseSetHelp = 7640;

constexpr int32_t kDSetSelHelpId = 7640;
constexpr int32_t kPlotSelHelpId = 7620;
constexpr int32_t kViewSelHelpId = 7625;
constexpr int32_t kViewColourHelpId = 7630;
// Characters of a list entry.
constexpr int32_t kListWidth = 80;
// The placement bit of a dialog's mode word that the data view's dialog adds.
constexpr uint32_t kPlaceBesideOwner = 0x800;

constexpr const char* kSelCaption = "Datensatzauswahl:";

// The template of a dialog of this folder, with the folder's resources there.
HDialogDef Docwin(HDialogDef def) {
    // Every template passes through here in a constructor's base initialiser, so the resources are
    // registered before HDialog receives the definition. It runs again for each dialog built, so
    // the registration has to tolerate repeats.
    RegisterDocwinResources();
    return def;
}

// 0 clears the box and 1 ticks it; other values, such as the 2 that Merge stores for differing
// entries, show the mixed state.
uint32_t CheckState(int32_t merged) {
    return merged == 0 ? BST_UNCHECKED : merged == 1 ? BST_CHECKED : BST_INDETERMINATE;
}

// A click on a three-state box that the dialog toggles itself: a mixed or
// cleared box becomes checked, a checked one cleared. The new state.
bool ToggleBox(Dialog& dialog, int id) {
    // Testing for "not checked" rather than "unchecked" is what sends a mixed box to checked on
    // the first click.
    const bool on = dialog.IsDlgButtonChecked(id) != BST_CHECKED;
    dialog.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED);
    return on;
}

// The list's selection turned round.
void InvertSelection(DListBox& list) {
    // p is a line position in the list, not a data-set number, so the result must be read back
    // through GetSelectedSets.
    for (int p = 0; p < list.GetCount(); ++p)
        list.SetSel(p, !list.GetSel(p));
}

// The preview of the one selected set on white; anything else empties it.
void ShowPreview(DiagControl& preview, Velquo* client, const IndexList& sets) {
    // The old diagram goes first in both cases, so that moving from one selected set to two leaves
    // the area empty. A null client, or a set number the client has no set for, ends in the empty
    // branch too.
    preview.RemoveAllDiagrams();
    VelquoData* set = sets.Count() == 1 && client ? client->At(sets.At(0)) : nullptr;
    if (set) {
        preview.backgroundColor = 0xFFFFFF;
        // The set is drawn as its own curve style says.
        preview.PreviewDataSet(*set, &set->layout, set->Name());
    } else {
        preview.backgroundColor = kNoColor;
    }
    preview.Redraw(true);
}

// The limit caps the points drawn in the small area. The plot dialog passes a quarter of the
// client's preview limit and the view dialog half: a limit of 1000 gives 250 and 500.
void SetupPreview(DiagControl& preview, const ColorTable& palette, int32_t limit) {
    // The diagram fits the control's area; the control keeps its template place.
    preview.SetSizeMode(1);
    preview.SetPalette(&palette);
    preview.backgroundColor = kNoColor;
    preview.SetPointLimit(limit);
}

// Whether set n may be flagged: always with mixed kinds allowed, else only when
// it has the kind of the sets flagged already.
bool FlagAllowed(PlotSelection& selection, Velquo* client, int32_t n, bool allowMixed) {
    // With mixed kinds allowed the set is not even looked up. Otherwise a missing set is refused,
    // and a negative kind means nothing is flagged yet, so the first set flagged decides which
    // kind the later ones must have.
    if (allowMixed) return true;
    const VelquoData* set = client ? client->At(n) : nullptr;
    const int32_t kind = selection.FirstSelectedKind();
    return set && (kind < 0 || DimensionKind(*set) == kind);
}

// This moves the selection's current position to n, so it must not be called inside a GoTo/Next
// walk over the same selection. The pointer is dereferenced at once, so n must be a set that has
// an entry.
uint32_t& EntryAt(PlotSelection& selection, int32_t n) {
    selection.GoTo(n);
    return *selection.CurrentEntry();
}

// Sets or clears bits in the entries of the listed sets.
void ChangeEntries(PlotSelection& selection, const IndexList& sets, uint32_t bits, bool on) {
    for (int32_t k = 0; k < sets.Count(); ++k) {
        uint32_t& e = EntryAt(selection, sets.At(k));
        // The other bits and the colour in the upper half stay as they were, because only the
        // given bits are joined in or masked out.
        e = on ? e | bits : e & ~bits;
    }
}

// The colour field's index into the entries of the listed sets.
void ColourEntries(PlotSelection& selection, const IndexList& sets, const ColorEdit& colour) {
    // An entry holds its flags in the low 16 bits and its colour index in the high 16. Index 5
    // becomes 0x00050000, so an entry 0x00020003 turns into 0x00050003 with its flags untouched.
    const uint32_t value = uint32_t(uint16_t(colour.Current())) << 16;
    for (int32_t k = 0; k < sets.Count(); ++k) {
        uint32_t& e = EntryAt(selection, sets.At(k));
        e = (e & 0xFFFF) | value;
    }
}

// Whether the list's selection may change: the colour must be right before it
// can act on other entries, else the list goes back to the sets it showed.
bool ListMayChange(ColorEdit& colour, DListBox& list, const IndexList& shown) {
    // The colour being typed belongs to the sets in shown. If the list moved on with a bad value
    // pending, that value would end up against other sets.
    if (colour.Commit() > 0) return true;
    // Clearing first drops the lines just clicked; selecting the shown sets alone would leave
    // those lines selected beside them.
    list.SelectSpecial(-1);
    list.SelectItems(shown, true);
    return false;
}

// Flags (on) or unflags the sets selected in the list; a set is flagged only
// where FlagAllowed lets it and, with drawableOnly, when it can be drawn.
void FlagListed(PlotSelection& selection, Velquo* client, const DListBox& list, bool on,
                bool allowMixed, bool drawableOnly) {
    // The sets are read from the list itself, not from a dialog's listSets_, so the flagging
    // follows what is highlighted at this moment.
    IndexList sets;
    list.GetSelectedSets(sets);
    for (int32_t k = 0; k < sets.Count(); ++k) {
        const int32_t n = sets.At(k);
        const VelquoData* set = client ? client->At(n) : nullptr;
        // Kind 0 counts as not drawable, as does a number without a set. Both tests apply to
        // flagging alone, so a flag can be removed whatever the set's kind.
        if (on && drawableOnly && (!set || DimensionKind(*set) == 0)) continue;
        // Tested inside the loop because each flag set here affects the next test. With mixed
        // kinds not allowed, nothing flagged and kinds 1, 2, 1 selected, the first and third sets
        // are flagged and the second is passed over.
        if (on && !FlagAllowed(selection, client, n, allowMixed)) continue;
        uint32_t& e = EntryAt(selection, n);
        e = on ? e | kSelShown : e & ~uint32_t(kSelShown);
    }
}

// The colour of the entries: the last one's, mixed when two differ, 2 for none.
void ShowColour(ColorEdit& edit, bool mixed, int32_t colour) {
    // A negative colour comes from a refresh with no listed sets, where the starting -1 is still
    // in place; the field then shows index 2 and is not blank.
    edit.SetBlank(mixed);
    edit.SetValue(int16_t(colour < 0 ? 2 : colour));
}

} // namespace

// Folds one flag of several entries into a box state. The value 2 in first means nothing merged
// yet, 0 or 1 is the state shared so far, and kLocked means two entries differed. Merging true,
// true, false gives value 1, 1, then 2, after which further calls change nothing.
void MergeCheckState::Merge(bool on) {
    if (first == kLocked) return;
    if (first == 2) {
        first = value = on ? 1 : 0;
    } else if (first != (on ? 1 : 0)) {
        value = 2;
        first = kLocked;
    }
}

// DSetSelDialog --------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(DSetSelDialog, HDialog, OnCommand<&DSetSelDialog::CmAll>(IDC_DSET_ALL),
                         OnCommand<&DSetSelDialog::CmNone>(IDC_DSET_NONE),
                         OnCommand<&DSetSelDialog::CmUnsaved>(IDC_DSET_UNSAVED))

DSetSelDialog::DSetSelDialog(Window* parent, Velquo* client, IndexList* result, int32_t listKind)
    : HDialog(parent, Docwin({kDSetSelHelpId, kDSetSelTemplate, nullptr, nullptr})),
      list_(new DListBox(this, IDC_DSET_LIST, client)), result_(result), listKind_(listKind) {}

void DSetSelDialog::SetupWindow() {
    // The base set-up comes first because the list needs its window before it can be filled and
    // its selection changed.
    HDialog::SetupWindow();
    SetWindowText("Datensätze speichern");
    list_->Fill(listKind_, 0, true, true, kListWidth);
    // The dialog opens with no line selected, whatever Fill left highlighted, so pressing OK
    // straight away adds nothing to the result.
    list_->SelectSpecial(-1);
    SetQuickSelectList(list_, true);
    SetQuickSelectLabel(this, IDC_QUICKSELECT_LABEL);
}

// Adds the selected sets to the caller's list without clearing it, so entries already there are
// kept and a caller wanting just this choice must pass an empty list. A null result lets the
// dialog close without reporting.
bool DSetSelDialog::CanClose() {
    if (!result_) return true;
    IndexList chosen;
    list_->GetSelectedSets(chosen);
    for (int32_t k = 0; k < chosen.Count(); ++k)
        result_->Append(chosen.At(k));
    return true;
}

// The three buttons differ in the code given to SelectSpecial: -2 here, -1 for none and -3 for the
// unsaved sets. They change the highlighting only; the caller's list is written in CanClose.
void DSetSelDialog::CmAll() {
    list_->SelectSpecial(-2);
}

void DSetSelDialog::CmNone() {
    list_->SelectSpecial(-1);
}

void DSetSelDialog::CmUnsaved() {
    list_->SelectSpecial(-3);
}

// DSetSmplSelDialog ----------------------------------------------------------------

DSetSmplSelDialog::DSetSmplSelDialog(Window* parent, Velquo* client, int32_t* result,
                                     int32_t listKind, const char* caption, int32_t start)
    : HDialog(parent, Docwin({kChooseSetHelp, kDSetSmplSelTemplate, nullptr, nullptr})),
      list_(new DListBox(this, IDC_DSET_LIST, client)), result_(result), listKind_(listKind),
      caption_(caption), start_(start) {
    // Preset so that the caller reads "no choice" if the dialog ends before CanClose has stored
    // one.
    if (result_) *result_ = -1;
}

void DSetSmplSelDialog::SetupWindow() {
    HDialog::SetupWindow();
    // Without a caption, or with an empty one, the title from the template stays.
    if (caption_ && *caption_) SetWindowText(caption_);
    list_->Fill(listKind_, start_, true, true, kListWidth);
    SetQuickSelectList(list_, true);
    SetQuickSelectLabel(this, IDC_QUICKSELECT_LABEL);
}

bool DSetSmplSelDialog::CanClose() {
    // This stores a line position, not a set number, and folds every negative answer of the list
    // into -1. The caller has to translate it, as ChooseDataSet does with SetAt.
    if (result_) *result_ = list_->GetSelIndex() >= 0 ? list_->GetSelIndex() : -1;
    return true;
}

// Returns the set's number, or -1 when the dialog is not ended with OK. The dialog object must
// outlive the modal run, because its list is what maps the chosen line to a set.
int32_t ChooseDataSet(Velquo& client, int32_t start, const char* caption) {
    int32_t chosen = -1;
    DSetSmplSelDialog dialog(&client, &client, &chosen, 1, caption, start);
    if (dialog.RunModal() != IDOK) return -1;
    return dialog.List()->SetAt(chosen);
}

// PAuswahlDialog -------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(PAuswahlDialog, PlotSelDialog,
                         OnNotify<&PAuswahlDialog::ListSelChanged>(IDC_PSEL_LIST, LBN_SELCHANGE),
                         OnNotify<&PAuswahlDialog::ListDblClk>(IDC_PSEL_LIST, LBN_DBLCLK),
                         OnCommand<&PAuswahlDialog::FlagClicked>(IDC_PSEL_FLAG),
                         OnCommand<&PAuswahlDialog::CopyClicked>(IDC_PSEL_COPY),
                         OnCommand<&PAuswahlDialog::LeftClicked>(IDC_PSEL_LEFT),
                         OnCommand<&PAuswahlDialog::NewAxisClicked>(IDC_PSEL_NEWAXIS),
                         OnNotify<&PAuswahlDialog::ColourChanged>(IDC_PSEL_COLOUR, kColorChanged),
                         OnCommand<&PAuswahlDialog::CmAll>(IDC_PSEL_ALL),
                         OnCommand<&PAuswahlDialog::CmFlagged>(IDC_PSEL_FLAGGED),
                         OnCommand<&PAuswahlDialog::CmInvert>(IDC_PSEL_INVERT),
                         OnCommand<&PAuswahlDialog::CmFromFile>(IDC_PSEL_FROMFILE))

PAuswahlDialog::PAuswahlDialog(Window* parent, Velquo* client, bool allowMixed)
    : PlotSelDialog(parent, Docwin({kPlotSelHelpId, kPlotSelTemplate, nullptr, nullptr}), target_,
                    nullptr),
      client_(client), selection_(client), allowMixed_(allowMixed),
      list_(new DListBox(this, IDC_PSEL_LIST, client)),
      colour_(new ColorEdit(this, IDC_PSEL_COLOUR, nullptr, 0)),
      preview_(new DiagControl(this, IDC_PSEL_PREVIEW)) {
    // The curves take the colours of the sets' own curves unless changed here.
    for (VelquoData* set = selection_.GoTo(0); set; set = selection_.Next()) {
        // The low half keeps the flags the selection started with and the high half is taken from
        // the set's style: entry 0x00000011 and style 0x00030007 give 0x00030011.
        uint32_t& e = *selection_.CurrentEntry();
        e = (e & 0xFFFF) | (EntryFromStyle(*set) & 0xFFFF0000);
    }
    // The defaults must go in before the settings are read; the other way round they would
    // overwrite the colours just loaded.
    palette_.InitDefault();
    ProfileKey key(SettingsRoot(), "Plot", true);
    // New plots take the colours the plot window keeps in its settings.
    ReadPackedColors(palette_, key, "RGB%d", 0);
}

PAuswahlDialog::~PAuswahlDialog() = default;

void PAuswahlDialog::SetupWindow() {
    PlotSelDialog::SetupWindow();
    FillPlots();
    if (client_) SetupPreview(*preview_, client_->Palette(), client_->PreviewLimit() / 4);
    list_->Fill(1, -1, true, false, kListWidth);
    if (list_->GetCount() <= 0) {
        ErrorBox(this, kNoDrawableSet);
        selection_.CreatePlot(target_, this, &palette_, false);
        // Cancel is posted rather than carried out here, so it is handled after the set-up has
        // returned. Leaving now also skips the steps below, which expect a filled list.
        Post(WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SetQuickSelectList(list_, true);
    SetQuickSelectLabel(this, IDC_QUICKSELECT_LABEL);
    colour_->SetPalette(&palette_);
    Refresh(true);
    // Valid only after Refresh, which fills listSets_. The flag tells Apply that the highlight is
    // still the one from opening; changing the list, flagging or Restore ends it.
    openingHighlight_ = listSets_.Count() > 0;
}

void PAuswahlDialog::FillPlots() {
    FillLists();
    // With client services present the lists filled by the base class stand as they are, and
    // without a client there are no plots to add.
    if (GetClientServices() || !client_) return;
    // The client's plots by their numbers, which the plot making takes.
    ListClientPlots(*client_, *this, target_);
}

// Rebuilds the boxes and the colour from the entries of the highlighted sets, so handlers write to
// the entries first and call this afterwards. It also renews listSets_, which the box and colour
// handlers work on.
void PAuswahlDialog::Refresh(bool preview) {
    list_->GetSelectedSets(listSets_);
    MergeCheckState flagged, copy, newAxis;
    int32_t colour = -1;
    bool mixed = false;
    for (int32_t k = 0; k < listSets_.Count(); ++k) {
        const uint32_t e = EntryAt(selection_, listSets_.At(k));
        flagged.Merge(e & kSelShown);
        // The copy and new-axis boxes show the absence of a bit, hence the negations; CopyClicked
        // and AxisClicked write with the same reversal.
        copy.Merge(!(e & kSelReference));
        newAxis.Merge(!(e & kSelLeftAxis));
        const int32_t value = PlotSelection::Value(e);
        // The test on colour skips the first set, which has nothing to be compared with. Colours
        // 3, 5, 3 set mixed at the second set, and it stays set although the third matches the
        // first.
        if (colour >= 0 && value != colour) mixed = true;
        colour = value;
    }
    if (preview) ShowPreview(*preview_, client_, listSets_);
    CheckDlgButton(IDC_PSEL_FLAG, CheckState(flagged.value));
    CheckDlgButton(IDC_PSEL_COPY, CheckState(copy.value));
    // The two axis buttons exclude each other. If one set is on the left axis and another is not,
    // the merged value is 2 and neither button is marked.
    CheckDlgButton(IDC_PSEL_LEFT, newAxis.value == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_PSEL_NEWAXIS, newAxis.value == 1 ? BST_CHECKED : BST_UNCHECKED);
    ShowColour(*colour_, mixed, colour);
    // The flag box takes the keys after a choice in the list (or the set-up),
    // not from the person who just ticked another box or typed a colour.
    const bool fromList = preview || Window::GetFocusWindow() == list_;
    if (Window* box = GetDlgItem(IDC_PSEL_FLAG); box && fromList) box->SetFocus();
}

// Acts on the state the flag box has now, so callers toggle or tick it first. The refresh
// afterwards reads the entries again, so the box shows what was really flagged, even where
// FlagAllowed refused a set.
void PAuswahlDialog::FlagSelected() {
    listChanged_ = 0;
    openingHighlight_ = false;
    FlagListed(selection_, client_, *list_, IsDlgButtonChecked(IDC_PSEL_FLAG) == BST_CHECKED,
               allowMixed_, false);
    Refresh(false);
}

void PAuswahlDialog::ListSelChanged() {
    // When the colour is not accepted the list is already back on its old sets, so neither the
    // state nor the preview may be touched.
    if (!ListMayChange(*colour_, *list_, listSets_)) return;
    // Marks a highlight that has not been acted on yet; Apply uses it to decide whether to ask
    // about sets chosen but not flagged.
    listChanged_ = 1;
    openingHighlight_ = false;
    Refresh(true);
}

void PAuswahlDialog::ListDblClk() {
    ToggleBox(*this, IDC_PSEL_FLAG);
    FlagSelected();
}

void PAuswahlDialog::FlagClicked() {
    ToggleBox(*this, IDC_PSEL_FLAG);
    FlagSelected();
}

void PAuswahlDialog::CopyClicked() {
    const bool copy = ToggleBox(*this, IDC_PSEL_COPY);
    // The stored bit means reference, the opposite of the box, so ticking copy clears it.
    ChangeEntries(selection_, listSets_, kSelReference, !copy);
    Refresh(false);
}

void PAuswahlDialog::AxisClicked(int32_t index) {
    // Index 0 sets the left-axis bit and every other index clears it, which Refresh shows as the
    // new-axis button.
    ChangeEntries(selection_, listSets_, kSelLeftAxis, index == 0);
    Refresh(false);
}

void PAuswahlDialog::ColourChanged() {
    // Afterwards the listed sets share one colour, so the refresh also ends the blank display of a
    // mixed one.
    ColourEntries(selection_, listSets_, *colour_);
    Refresh(false);
}

void PAuswahlDialog::CmAll() {
    list_->SelectSpecial(-2);
    // A list box sends no selection message when the program changes its selection, so the handler
    // is called by hand. It can still put the old selection back if the typed colour is not
    // accepted.
    ListSelChanged();
}

void PAuswahlDialog::CmFlagged() {
    // Cleared first so that the result is exactly the flagged sets and not those added to the
    // present highlight.
    list_->SelectSpecial(-1);
    list_->SelectFlagged(selection_, kSelShown);
    ListSelChanged();
}

void PAuswahlDialog::CmInvert() {
    InvertSelection(*list_);
    ListSelChanged();
}

void PAuswahlDialog::CmFromFile() {
    // The plot and colour fields are settled before the question, so nobody confirms losing a
    // selection and is then stopped by a bad field.
    if (!PlotSelDialog::CanClose() || colour_->Commit() <= 0) return;
    if (selection_.CountFlagged(kSelShown) > 0 &&
        TitledMessageBox(this, "Aktuelle Auswahl ignorieren und Plot aus einer Datei laden?",
                         kSelCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    selection_.CreatePlot(target_, this, &palette_, true);
}

void PAuswahlDialog::FillDiagrams() {
    PlotSelDialog::FillDiagrams();
    PlotWindow* plot = client_ ? FindPlotWindow(client_, Plots()->GetCurValue()) : nullptr;
    if (plot && !GetClientServices()) {
        // Text and value both count from 1 while the page counts from 0: the first diagram is
        // added as "Diagramm 1" with value 1. The value 0 selected afterwards is therefore not one
        // of these entries.
        for (int32_t i = 0; i < plot->page.Count(); ++i)
            Diagrams()->AddItem(("Diagramm " + std::to_string(i + 1)).c_str(), i + 1);
        Diagrams()->SelectValue(0);
    }
    // The lists can be filled before the colour field has its window, and then there is nothing to
    // give a palette to.
    if (!colour_ || !colour_->IsCreated()) return;
    // New curves of an existing plot take that plot's colours.
    if (plot) plotPalette_ = plot->Palette();
    // The field is given the dialog's copy of the plot's palette, so it does not depend on the
    // plot window staying open.
    colour_->SetPalette(plot ? &plotPalette_ : &palette_);
}

// Serves both OK (mode 1) and the Apply button (mode 0); false keeps the dialog open with nothing
// plotted. Flags are settled first, by the opening highlight or by a question, and CreatePlot then
// works from the entries.
bool PAuswahlDialog::Apply(int32_t mode) {
    if (!PlotSelDialog::CanClose() || colour_->Commit() <= 0) return false;
    // The set highlighted as the dialog opened, taken as it was, is the
    // person's choice: it is plotted as if its line had been clicked and
    // flagged, with no question.
    if (openingHighlight_ && selection_.CountFlagged(kSelShown) == 0 &&
        IsDlgButtonChecked(IDC_PSEL_FLAG) != BST_CHECKED) {
        CheckDlgButton(IDC_PSEL_FLAG, BST_CHECKED);
        FlagSelected();
    }
    // Taken after the step above, which may just have flagged the opening highlight; an earlier
    // count would bring up a needless question.
    const bool nothingFlagged = selection_.CountFlagged(kSelShown) == 0;
    // Both non-zero values count: 1 after a change in the list and -1 after an earlier Apply.
    // Pressing OK straight after Apply therefore asks about the sets still highlighted.
    if (listChanged_ != 0 && listSets_.Count() > 0 &&
        IsDlgButtonChecked(IDC_PSEL_FLAG) != BST_CHECKED && nothingFlagged) {
        const int answer = TitledMessageBox(
            this, "Es sind keine Datensätze markiert - ausgewählte Datensätze plotten?",
            kSelCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
        // Cancel returns to the dialog unchanged. No carries on with nothing flagged, and the
        // second question is not asked because it sits in the other branch.
        if (answer == IDCANCEL) return false;
        if (answer == IDYES) {
            CheckDlgButton(IDC_PSEL_FLAG, BST_CHECKED);
            FlagSelected();
        }
        listChanged_ = 0;
    } else if (mode == 1 && listChanged_ != 0 && nothingFlagged &&
               TitledMessageBox(
                   this,
                   "Es ist kein Datensatz zum Plotten ausgewählt - Auswahl trotzdem abschließen?",
                   kSelCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    selection_.CreatePlot(target_, this, &palette_, false);
    SetFocus();
    // The dialog stays open after Apply, so the plot list is filled again to take in a plot just
    // made.
    if (mode == 0) FillPlots();
    return true;
}

bool PAuswahlDialog::CanClose() {
    return Apply(1);
}

void PAuswahlDialog::Apply() {
    if (!Apply(0)) return;
    // The next apply starts with nothing flagged.
    selection_.ChangeAllFlags(kSelShown, false);
    // Refresh is not called here, so the box is cleared by hand to agree with the entries. The
    // highlight in the list stays.
    CheckDlgButton(IDC_PSEL_FLAG, BST_UNCHECKED);
    listChanged_ = -1;
}

void PAuswahlDialog::Restore() {
    // Puts the entries back on the left axis. With both state fields reset as well, an Apply that
    // finds nothing flagged goes to CreatePlot without a question.
    selection_.SetAllFlags(kSelLeftAxis);
    listChanged_ = 0;
    openingHighlight_ = false;
    Refresh(true);
}

// The result of the modal run is not needed, because the plot is made inside Apply while the
// dialog is still open.
void RunPAuswahlDialog(Velquo* client) {
    if (!client) return;
    PAuswahlDialog dialog(client, client, true);
    dialog.RunModal();
}

// DiagrDialog ----------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(DiagrDialog, HDialog,
                         OnNotify<&DiagrDialog::ListSelChanged>(IDC_VSEL_LIST, LBN_SELCHANGE),
                         OnNotify<&DiagrDialog::ListDblClk>(IDC_VSEL_LIST, LBN_DBLCLK),
                         OnCommand<&DiagrDialog::FlagClicked>(IDC_VSEL_FLAG),
                         OnCommand<&DiagrDialog::LineClicked>(IDC_VSEL_LINE),
                         OnCommand<&DiagrDialog::SymbolClicked>(IDC_VSEL_SYMBOL),
                         OnCommand<&DiagrDialog::LabelsClicked>(IDC_VSEL_LABELS),
                         OnNotify<&DiagrDialog::ColourChanged>(IDC_VSEL_COLOUR, kColorChanged),
                         OnCommand<&DiagrDialog::OwnClicked>(IDC_VSEL_OWN),
                         OnCommand<&DiagrDialog::CmAll>(IDC_VSEL_ALL),
                         OnCommand<&DiagrDialog::CmShown>(IDC_VSEL_SHOWN),
                         OnCommand<&DiagrDialog::CmFlagged>(IDC_VSEL_FLAGGED),
                         OnCommand<&DiagrDialog::CmInvert>(IDC_VSEL_INVERT))

DiagrDialog::DiagrDialog(DataWindow* view, Velquo* client, bool allowMixed)
    : HDialog(view, Docwin({kViewSelHelpId, kViewSelTemplate, nullptr, nullptr})), view_(view),
      client_(client), selection_(view->Selection()), palette_(view->Palette()),
      allowMixed_(allowMixed), list_(new DListBox(this, IDC_VSEL_LIST, client)),
      colour_(new ColorEdit(this, IDC_VSEL_COLOUR, &palette_, kViewColourHelpId)),
      preview_(new DiagControl(this, IDC_VSEL_PREVIEW)) {}

DiagrDialog::~DiagrDialog() = default;

void DiagrDialog::SetupWindow() {
    HDialog::SetupWindow();
    // Without a client the limit is 0 and the preview stays empty, since ShowPreview then finds no
    // set.
    SetupPreview(*preview_, palette_, client_ ? client_->PreviewLimit() / 2 : 0);
    ownSettings_ = (view_->StateFlags() & kViewOwnSettings) != 0;
    CheckDlgButton(IDC_VSEL_OWN, ownSettings_ ? BST_CHECKED : BST_UNCHECKED);
    list_->Fill(1, -1, true, false, kListWidth);
    if (list_->GetCount() <= 0) {
        ErrorBox(this, kNoDrawableSet);
        Post(WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SetQuickSelectList(list_, true);
    SetQuickSelectLabel(this, IDC_QUICKSELECT_LABEL);
    Refresh(false, true);
}

// The plot dialog's refresh with the style boxes added. keepFlagBox leaves the flag box as the
// user sees it, which OwnClicked needs when it exchanges styles and colours only on request.
void DiagrDialog::Refresh(bool keepFlagBox, bool preview) {
    list_->GetSelectedSets(listSets_);
    MergeCheckState flagged, line, symbol, labels;
    int32_t colour = -1;
    bool mixed = false;
    for (int32_t k = 0; k < listSets_.Count(); ++k) {
        const uint32_t e = EntryAt(selection_, listSets_.At(k));
        flagged.Merge(e & kSelShown);
        line.Merge(e & kSelLine);
        symbol.Merge(e & kSelSymbols);
        labels.Merge(e & kSelLabels);
        const int32_t value = PlotSelection::Value(e);
        if (colour >= 0 && value != colour) mixed = true;
        colour = value;
    }
    if (preview) ShowPreview(*preview_, client_, listSets_);
    if (!keepFlagBox) CheckDlgButton(IDC_VSEL_FLAG, CheckState(flagged.value));
    CheckDlgButton(IDC_VSEL_LINE, CheckState(line.value));
    CheckDlgButton(IDC_VSEL_SYMBOL, CheckState(symbol.value));
    CheckDlgButton(IDC_VSEL_LABELS, CheckState(labels.value));
    ShowColour(*colour_, mixed, colour);
}

void DiagrDialog::FlagSelected() {
    listChanged_ = 0;
    // A set that cannot be drawn is never shown.
    FlagListed(selection_, client_, *list_, IsDlgButtonChecked(IDC_VSEL_FLAG) == BST_CHECKED,
               allowMixed_, true);
    // If an undrawable set was refused, its entry is still unflagged and this clears the box that
    // was just ticked.
    Refresh(false, false);
}

void DiagrDialog::ListSelChanged() {
    if (!ListMayChange(*colour_, *list_, listSets_)) return;
    listChanged_ = 1;
    Refresh(false, true);
}

void DiagrDialog::ListDblClk() {
    ToggleBox(*this, IDC_VSEL_FLAG);
    FlagSelected();
}

void DiagrDialog::FlagClicked() {
    ToggleBox(*this, IDC_VSEL_FLAG);
    FlagSelected();
}

// Shared by the style boxes: id names the box and bit the flag it stands for. If one of two sets
// has the bit the box is mixed, and a click sets it in both.
void DiagrDialog::StyleClicked(int id, uint32_t bit) {
    ChangeEntries(selection_, listSets_, bit, ToggleBox(*this, id));
    Refresh(false, false);
}

void DiagrDialog::ColourChanged() {
    ColourEntries(selection_, listSets_, *colour_);
    Refresh(false, false);
}

void DiagrDialog::OwnClicked() {
    // The box is read, not toggled as the three-state boxes are, so it must already show its new
    // state when this runs.
    if (IsDlgButtonChecked(IDC_VSEL_OWN) != BST_CHECKED) {
        // Back to the styles kept with the data sets.
        selection_.RefreshAll(false);
        if (client_) palette_ = client_->Palette();
    } else if (view_->StateFlags() & kViewOwnSettings) {
        // Takes back the view's whole selection, so flags and styles changed in the dialog since
        // the last apply are replaced. If the view has no settings of its own, the present entries
        // stay as the starting point.
        selection_ = view_->Selection();
        palette_ = view_->Palette();
    }
    // palette_ may have been replaced above, so it is handed over again for the field to show the
    // new colours.
    colour_->SetPalette(&palette_);
    Refresh(true, false);
}

void DiagrDialog::CmAll() {
    list_->SelectSpecial(-2);
    ListSelChanged();
}

void DiagrDialog::CmShown() {
    // Taken from the view, so this selects what is on display now, while CmFlagged selects what is
    // marked in the dialog and may not be applied yet.
    PlotSelection shown(view_->Selection());
    list_->SelectSpecial(-1);
    list_->SelectFlagged(shown, kSelShown);
    ListSelChanged();
}

void DiagrDialog::CmFlagged() {
    list_->SelectSpecial(-1);
    list_->SelectFlagged(selection_, kSelShown);
    ListSelChanged();
}

void DiagrDialog::CmInvert() {
    InvertSelection(*list_);
    ListSelChanged();
}

// Mode 1 is OK and mode 0 the Apply button. Nothing reaches the view until ApplySelection near the
// end, so each return of false leaves it as it was.
bool DiagrDialog::Apply(int32_t mode) {
    if (colour_->Commit() <= 0) return false;
    bool ask = true; // the question of an empty choice on OK
    if (listSets_.Count() > 0 && IsDlgButtonChecked(IDC_VSEL_FLAG) != BST_CHECKED &&
        selection_.CountFlagged(kSelShown) == 0) {
        PlotSelection shown(view_->Selection());
        // Yes is the preset answer: if the view shows nothing so far, the highlighted sets are
        // flagged without a question.
        int answer = IDYES;
        if (shown.CountFlagged(kSelShown) > 0) {
            // IDIGNORE matches none of the branches below, so ask stays true. This is the case of
            // a user who has just unflagged the last set: OK then asks whether to finish with an
            // empty choice, and Apply empties the view directly.
            answer = listChanged_ == 0
                         ? IDIGNORE
                         : TitledMessageBox(this,
                                            "Es sind keine Datensätze markiert - ausgewählte "
                                            "Datensätze anzeigen?",
                                            kSelCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
        }
        if (answer == IDCANCEL) return false;
        if (answer == IDNO) {
            listChanged_ = 0;
            // The user has already accepted an empty choice, so the second question would only
            // repeat the first.
            ask = false;
        } else if (answer == IDYES) {
            // Ticked before the call because FlagSelected takes its direction from the box.
            CheckDlgButton(IDC_VSEL_FLAG, BST_CHECKED);
            FlagSelected();
            listChanged_ = 0;
            ask = false;
        }
    }
    if (ask && mode == 1 && selection_.CountFlagged(kSelShown) == 0 &&
        TitledMessageBox(
            this, "Es ist kein Datensatz zur Anzeige markiert - Auswahl trotzdem abschließen?",
            kSelCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    ownSettings_ = IsDlgButtonChecked(IDC_VSEL_OWN) == BST_CHECKED;
    view_->ApplySelection(selection_, palette_, ownSettings_);
    return true;
}

bool DiagrDialog::CanClose() {
    return Apply(1);
}

void DiagrDialog::Apply() {
    Apply(0);
}

void DiagrDialog::Restore() {
    // Drops the unapplied entries for those of the view. The palette and the own-settings box are
    // not reset here.
    selection_ = view_->Selection();
    listChanged_ = 0;
    Refresh(false, true);
}

// The client may be null, though then no set can be flagged; the view may not, as the dialog's
// constructor reads from it. The mode word is taken from the finished dialog and extended, so its
// own bits are kept.
void RunDataViewDialog(DataWindow* view, Velquo* client) {
    if (!view) return;
    DiagrDialog dialog(view, client, true);
    dialog.RunModalEx(int(dialog.ModeWord() | kDefaultModeWord | kPlaceBesideOwner));
}

// Start-up registration ------------------------------------------------------------

void RegisterDataSetDialogs() {
    // These handlers let the client open the dialogs without knowing their classes, so they have
    // to be set before the command or a choice is first used.
    SetClientCommand(CM_CREATEPLOT, CM_CREATEPLOT,
                     [](Velquo& client, int) { RunPAuswahlDialog(&client); });
    SetDataSetChoiceHandler(&ChooseDataSet);
    SetDataSetsChooser([](Velquo& client, int32_t kind, IndexList& chosen) {
        DSetSelDialog dialog(&client, &client, &chosen, kind);
        // CanClose has filled chosen by the time OK is returned; true tells the caller that the
        // list may be used, even if it is empty.
        return dialog.RunModal() == IDOK;
    });
    RegisterSectionDialog();
}
