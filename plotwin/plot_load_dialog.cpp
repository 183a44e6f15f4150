// The element-load dialog: which content of a file goes into which diagram and
// curve of the plot, with the choice remembered for the following files of a drop.
#include "plotwin/plot_files.h"

#include "datafiles/dialogs/file_info_dialog.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/controls/radio_group.h"
#include "uikit/settings/profile_key.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace win;

namespace {

// Bit i of a parts mask belongs to the check box IDC_LOAD_PART_FIRST + i, so the six boxes need
// consecutive ids.
constexpr int kPartCount = 6;

// The parts the dialog offers: those the file has; "&nur Daten" reads a file's
// data into curves as the curve commands' data loading does.
uint16_t OfferedParts(const PlotLoadChoices& choices) {
    return choices.AvailableParts();
}

// Replacing axes is no content of its own: a mask that holds nothing but kPartReplaceAxes becomes
// 0 here, and the parts choice is refused.
bool Offered(const PlotLoadChoices& choices, int16_t content) {
    if (content == kLoadParts && !(OfferedParts(choices) & ~kPartReplaceAxes)) return false;
    return choices.ContentAvailable(content);
}

// "Diagramm %d" and what names the diagram, at most 99 characters.
std::string DiagramItem(const Diagram& d, int32_t number) {
    std::string text = "Diagramm " + std::to_string(number);
    const DiagramSettings& s = SettingsOf(d);
    // The first non-empty text wins: title, then caption, then the legend title, which counts only
    // while the legend is shown. With none of them the item is just "Diagramm 3".
    const char* name = s.title[0]                          ? s.title
                       : s.caption[0]                      ? s.caption
                       : s.legendShown && s.legendTitle[0] ? s.legendTitle
                                                           : nullptr;
    if (name) text += std::string(" (") + name + ")";
    return text.substr(0, 99);
}

std::string CurveItem(const Curve& c, int32_t number) {
    std::string text = "Kurve " + std::to_string(number);
    if (c.name[0]) text += std::string(": ") + c.name;
    return text.substr(0, 99);
}

} // namespace

// Boxes 3 and 4 refill the curve list because the checked parts decide whether it offers a new
// curve; box 0 switches the replace-axes box.
VQ_DEFINE_RESPONSE_TABLE(PlotLoadDialog, HDialog,
                         OnNotify<&PlotLoadDialog::ContentChanged>(IDC_LOAD_CONTENT, 2502),
                         OnNotify<&PlotLoadDialog::ContentChanged>(IDC_LOAD_CONTENT, 2503),
                         OnNotify<&PlotLoadDialog::ContentChanged>(IDC_LOAD_CONTENT, 2504),
                         OnNotify<&PlotLoadDialog::ContentChanged>(IDC_LOAD_CONTENT, 2505),
                         OnNotify<&PlotLoadDialog::FillCurves>(IDC_LOAD_DIAGRAMS, LBN_SELCHANGE),
                         OnCommand<&PlotLoadDialog::UpdateReplaceAxes>(IDC_LOAD_PART_FIRST),
                         OnCommand<&PlotLoadDialog::FillCurves>(IDC_LOAD_PART_FIRST + 3),
                         OnCommand<&PlotLoadDialog::FillCurves>(IDC_LOAD_PART_FIRST + 4),
                         OnCommand<&PlotLoadDialog::CmSkip>(IDC_LOAD_SKIP),
                         OnCommand<&PlotLoadDialog::CmInfo>(IDC_LOAD_INFO))

PlotLoadDialog::PlotLoadDialog(PlotWindow* window, PlotLoadChoices& choices, const char* fileName)
    : HDialog(window, HDialogDef{kPlotLoadHelp, kPlotLoadTemplate, nullptr, nullptr}),
      window_(window), choices_(choices), fileName_(fileName),
      content_(new RadioGroup(this, IDC_LOAD_CONTENT, 4, 1)),
      diagrams_(new IdxListBox(this, IDC_LOAD_DIAGRAMS)),
      curves_(new IdxListBox(this, IDC_LOAD_CURVES)) {}

// The part boxes must be set before ContentChanged runs, as FillCurves and UpdateReplaceAxes read
// them back from the controls.
void PlotLoadDialog::SetupWindow() {
    HDialog::SetupWindow();
    char caption[128];
    std::snprintf(caption, sizeof caption, "Plotelemente laden in %s", window_->title);
    SetWindowText(caption);
    SetDlgItemText(IDC_LOAD_SOURCE, fileName_ ? fileName_ : "");
    uint32_t mask = 0;
    for (int16_t c = 0; c < 4; ++c)
        if (Offered(choices_, c)) mask |= 1u << c;
    content_->ApplyMask(1, mask);
    // The remembered parts, as far as this file offers them.
    const uint16_t parts = uint16_t(choices_.parts & OfferedParts(choices_));
    for (int i = 0; i < kPartCount; ++i)
        CheckDlgButton(IDC_LOAD_PART_FIRST + i, parts & (1u << i) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_LOAD_FOLLOWING, choices_.applyToFollowing ? BST_CHECKED : BST_UNCHECKED);
    if (Window* skip = GetDlgItem(IDC_LOAD_SKIP))
        skip->EnableWindow(choices_.multiFileState != kOneFile);
    // Counts as cancelled until CanClose or CmSkip clears it, so leaving the dialog any other way
    // reads as a cancel.
    choices_.cancelled = 1;
    int16_t content = choices_.content;
    // A remembered content that this file lacks gives way to the first one offered; the loop stops
    // at 4 when there is none, and kLoadDiagrams is then taken.
    if (!Offered(choices_, content))
        for (content = 0; content < 4 && !Offered(choices_, content); ++content) {
        }
    contentValue_ = content < 4 ? content : int16_t(kLoadDiagrams);
    content_->Select(contentValue_, false);
    ContentChanged();
}

// A negative selection means that no button is chosen; the content picked in SetupWindow then
// stands in.
int16_t PlotLoadDialog::SelectedContent() const {
    const int selection = content_->GetSelection();
    return int16_t(selection < 0 ? contentValue_ : selection);
}

// Reads the check marks without asking whether the boxes are enabled, so FillCurves tests the
// content as well. Boxes 0 and 3 checked give 1 + 8 = 9.
uint16_t PlotLoadDialog::CheckedParts() const {
    uint16_t parts = 0;
    for (int i = 0; i < kPartCount; ++i)
        if (IsDlgButtonChecked(IDC_LOAD_PART_FIRST + i) == BST_CHECKED) parts |= uint16_t(1u << i);
    return parts;
}

void PlotLoadDialog::ContentChanged() {
    const int16_t content = SelectedContent();
    const bool targets = content == kLoadDiagrams || content == kLoadParts;
    diagrams_->EnableWindow(targets);
    const uint16_t available = OfferedParts(choices_);
    for (int i = 0; i < kPartCount; ++i)
        if (Window* box = GetDlgItem(IDC_LOAD_PART_FIRST + i))
            box->EnableWindow(content == kLoadParts && (available & (1u << i)));
    if (Window* following = GetDlgItem(IDC_LOAD_FOLLOWING))
        following->EnableWindow(targets && (choices_.multiFileState == kFilesBeforeDialog ||
                                            choices_.multiFileState == kFilesAfterDialog));
    // Has to come after the loop over the boxes: it goes on to UpdateReplaceAxes, which narrows
    // the state the loop gave box 5.
    FillDiagrams();
}

void PlotLoadDialog::FillDiagrams() {
    const int16_t content = SelectedContent();
    diagrams_->ClearList();
    diagrams_->Values().Replace(0, true);
    const PlotPage& page = window_->page;
    // Items carry the one-based diagram number as their value, which leaves 0 free for the new
    // diagram.
    for (int32_t i = 0; i < page.Count(); ++i)
        diagrams_->AddItem(DiagramItem(*page.DiagramAt(i), i + 1).c_str(), i + 1);
    if (content == kLoadDiagrams || content == kLoadParts)
        diagrams_->AddItem("<Neues Diagramm erzeugen>", 0);
    // Each refill goes back to the diagram in choices_, or to the first item if that one is not in
    // the list. FillCurves reads the selection, so it has to be made first.
    if (diagrams_->SelectValue(choices_.targetDiagram) < 0 && diagrams_->GetCount() > 0)
        diagrams_->SetSel(0);
    UpdateReplaceAxes();
    FillCurves();
}

void PlotLoadDialog::FillCurves() {
    curves_->ClearList();
    curves_->Values().Replace(0, true);
    const int32_t diagram = diagrams_->GetCurValue();
    if (const Diagram* d = window_->page.DiagramAt(diagram - 1)) {
        int32_t number = 1;
        for (const Curve* c = CurvesOf(*d).firstCurve; c; c = c->next, ++number)
            curves_->AddItem(CurveItem(*c, number).c_str(), number);
    }
    const uint16_t parts = CheckedParts();
    // The condition that adds the new-curve item also enables the list; otherwise it merely shows
    // the curves of the chosen diagram.
    const bool newCurve =
        SelectedContent() == kLoadParts && (parts & (kPartCurves | kPartDataOnly)) != 0;
    if (newCurve) curves_->AddItem("<Neue Kurve>", 0);
    curves_->EnableWindow(newCurve);
    // The remembered curve number means something only in the remembered diagram. With diagram 2
    // and curve 3 remembered, choosing diagram 1 asks for 0, the new curve, or takes the first
    // item where that is not offered.
    const int32_t wanted = diagram == choices_.targetDiagram
                               ? (choices_.targetCurve > 0 ? choices_.targetCurve : 0)
                               : 0;
    if (curves_->SelectValue(wanted) < 0 && curves_->GetCount() > 0) curves_->SetSel(0);
}

// Replacing needs the parts content, a checked box 0 and a file that offers it. It is worked out
// again when the content or box 0 changes.
void PlotLoadDialog::UpdateReplaceAxes() {
    if (Window* replace = GetDlgItem(IDC_LOAD_PART_FIRST + 5))
        replace->EnableWindow(SelectedContent() == kLoadParts &&
                              IsDlgButtonChecked(IDC_LOAD_PART_FIRST) == BST_CHECKED &&
                              (OfferedParts(choices_) & kPartReplaceAxes));
}

// Ends with IDCANCEL but clears cancelled, which sets skipping a file apart from cancelling. A
// skip is not carried over, so applyToFollowing is cleared too.
void PlotLoadDialog::CmSkip() {
    choices_.cancelled = 0;
    choices_.applyToFollowing = 0;
    Destroy(IDCANCEL);
}

void PlotLoadDialog::CmInfo() {
    std::unique_ptr<ProfileKey> key{window_->SettingsSection("PlotWin", "InfoFName%d")};
    ShowFileInfoDialogFor(this, fileName_, key.get(), 0, kPlotLoadableTypes);
}

// Copies the controls into choices_ and lets the dialog close in every case. A negative list
// value, as without a selection, is stored as 0, the same as a new diagram or curve.
bool PlotLoadDialog::CanClose() {
    choices_.content = SelectedContent();
    const int32_t diagram = diagrams_->GetCurValue();
    choices_.targetDiagram = diagram < 0 ? 0 : diagram;
    const int32_t curve = curves_->GetCurValue();
    choices_.targetCurve = curve < 0 ? 0 : curve;
    choices_.parts = CheckedParts();
    choices_.applyToFollowing =
        IsDlgButtonChecked(IDC_LOAD_FOLLOWING) == BST_CHECKED && choices_.multiFileState != kOneFile
            ? 1
            : 0;
    if (choices_.multiFileState == kFilesBeforeDialog) choices_.multiFileState = kFilesAfterDialog;
    choices_.cancelled = 0;
    return true;
}
