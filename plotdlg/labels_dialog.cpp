// The labels dialog and its launcher in the plot window.
#include "plotdlg/labels_dialog.h"

#include "plotdlg/diagram_lists.h"
#include "plotdlg/labels_install.h"
#include "plotdlg/legend_dialog.h"
#include "plotdlg/plotdlg_install.h"

#include "plot/model/diagram_edits.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_page.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"

namespace {

// Labels dialog.
enum : int {
    kTitle = 1501,
    kCaption = 1502,
    kCentred = 1503,
    kFontSize = 1505,
    kLineSpacing = 1506,
    kTitleGap = 1507,
    kCaptionGap = 1508,
    kSubSupSize = 1509,
    kSubSupShift = 1510,
    kLabelsBox = 1511,
    kQuickLabel = 1136,
};

// Sets the range together with the creation, so that the constructor can state the limits of each
// metric in one line.
DblEdit* NewDblEdit(win::Window* parent, int id, double min, double max) {
    auto* edit = new DblEdit(parent, id);
    edit->SetRange(min, max);
    return edit;
}

// The box switches diagrams only when the page holds several.
void ShowBoxState(HDialog& dialog, DiagBox& box, const PlotPage* page) {
    // Without a page the box is disabled as well.
    box.EnableWindow(page && page->Count() > 1);
    SetQuickSelectLabel(&dialog, kQuickLabel);
}

} // namespace

// BeschrDialog -------------------------------------------------------------------------

BeschrDialog::BeschrDialog(win::Window* parent, PlotPage* page, int32_t current, int32_t focus,
                           const char* title)
    : PageDiagramDialog(parent,
                        HDialogDef{kLabelsDialogHelp, kLabelsDialogTemplate, nullptr, nullptr},
                        page, current, kLabelsBox),
      windowTitle_(title ? title : ""), focus_(focus) {
    // The edits get no text here. LoadValues binds them to the buffers of the current diagram and
    // passes the real buffer size.
    title_ = new TxtEdit(this, kTitle, 256);
    caption_ = new TxtEdit(this, kCaption, 256);
    centred_ = new Check16(this, kCentred);
    // The lower limit lies just above zero, so a relative font size of 0 cannot be entered, while
    // line spacing below may be 0.
    fontSize_ = NewDblEdit(this, kFontSize, 1e-12, 1e12);
    lineSpacing_ = NewDblEdit(this, kLineSpacing, 0, 100);
    subSupSize_ = NewDblEdit(this, kSubSupSize, 0.1, 1);
    subSupShift_ = NewDblEdit(this, kSubSupShift, 0.1, 1);
    // The two gaps get no range in this constructor, unlike the four metrics above.
    titleGap_ = new DblEdit(this, kTitleGap);
    captionGap_ = new DblEdit(this, kCaptionGap);
    SetQuickSelectList(box_, true);
}

// The box state is set after the base class has set up the window, since it acts on the created
// controls.
void BeschrDialog::SetupWindow() {
    PageDiagramDialog::SetupWindow();
    if (!windowTitle_.empty()) SetWindowText(windowTitle_);
    ShowBoxState(*this, *box_, page_);
}

// Shows the settings of diagram_ and can run again for another diagram. Binding the title and
// caption anew is essential then: StoreValues writes them through the binding, and an old one
// would still point to the previous diagram.
void BeschrDialog::LoadValues() {
    if (!diagram_) return;
    DiagramSettings& s = SettingsOf(*diagram_);
    title_->Bind(s.title, sizeof s.title);
    caption_->Bind(s.caption, sizeof s.caption);
    centred_->SetCheck(s.titleCentered);
    fontSize_->SetValue(s.relFontSize);
    lineSpacing_->SetValue(s.lineSpacing);
    subSupSize_->SetValue(s.subSupSize);
    subSupShift_->SetValue(s.subSupShift);
    titleGap_->SetValue(s.titleGap);
    captionGap_->SetValue(s.captionGap);
    // The field the user double-clicked gets the cursor, once: a later switch of
    // the diagram leaves the focus where it is.
    if (focus_ == 0) title_->SetFocus();
    if (focus_ == 1) caption_->SetFocus();
    // Cleared even if neither field was asked for, so that the focus request counts for the first
    // load only.
    focus_ = -1;
}

// Writes all controls back to the current diagram. False means that a number was refused and
// nothing was stored; without a diagram there is nothing to store and the result is true.
bool BeschrDialog::StoreValues() {
    if (!diagram_) return true;
    // Each number is committed before the first write. If the caption gap is bad, the title and
    // the font size stay unstored too, so no half of the edits ends up in the diagram.
    for (DblEdit* edit :
         {fontSize_, lineSpacing_, subSupSize_, subSupShift_, titleGap_, captionGap_})
        if (!edit->Commit()) return false;
    Diagram& d = *diagram_;
    DiagramSettings& s = SettingsOf(d);
    // The backup must precede title_->Store(), which already writes into the settings.
    BackupIfNone(d);
    title_->Store();
    caption_->Store();
    s.titleCentered = int16_t(centred_->GetState());
    s.relFontSize = fontSize_->Current();
    s.lineSpacing = lineSpacing_->Current();
    s.subSupSize = subSupSize_->Current();
    s.subSupShift = subSupShift_->Current();
    s.titleGap = titleGap_->Current();
    s.captionGap = captionGap_->Current();
    // The layout is marked before the change is reported, so whoever reacts to the report finds
    // the diagram already due for a new layout.
    MarkLayoutDirty(d);
    ReportDiagramChange(d, kChangeLabels);
    return true;
}

// Launchers ----------------------------------------------------------------------------

int32_t EditLabels(PlotWindow& window, int32_t focus) {
    // RunPageDialog supplies the page, the index of the current diagram and the finished title.
    // The lambda refers to focus and window by reference, and the dialog lives only for the modal
    // run.
    return RunPageDialog(window, "Beschriftung - ",
                         [&](PlotPage& page, int32_t current, const char* title) {
                             BeschrDialog dialog(&window, &page, current, focus, title);
                             return dialog.RunModal();
                         });
}

namespace {

// Adapts the launcher to the form the registry of element dialogs expects. The request's a is
// passed on as the focus: 0 starts in the title, 1 in the caption. It returns true whatever the
// result of the dialog.
bool OpenLabels(PlotWindow& window, const ElementDialogRequest& request) {
    EditLabels(window, request.a);
    return true;
}

} // namespace

// Must run before a plot window can open the labels dialog through its element number, since the
// handler is entered here. The resources are registered first, ahead of the dialogs, and the
// legend dialog is installed along with this one.
void InstallLabelDialogs() {
    RegisterPlotdlgResources();
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Labels), &OpenLabels);
    InstallLegendDialog();
}
