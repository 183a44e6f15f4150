// The data-set manager's commands: buttons, drop-down menus, check boxes and
// list notifications, the field transfers of the edit page, the filter and
// math menus whose transforms the client carries out, the preview and plotting.
#include "docwin/dset_manager.h"

#include "core/arrays/arry.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_edits.h"
#include "shell/client/dset_files.h"
#include "core/datasets/dset_classify.h"
#include "docwin/data_view.h"
#include "docwin/dset_iter.h"
#include "docwin/dset_list.h"
#include "docwin/dset_manager_p.h"
#include "docwin/dset_section.h"
#include "docwin/grid_frame.h"
#include "plot/model/curve.h"
#include "plot/model/dataset_curves.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/plot_styles.h"
#include "plotwin/diagram_control.h"
#include "plotwin/plot_window.h"
#include "platform/qt/keys.h"
#include "shell/client/client_commands.h"
#include "shell/client/velquo_data.h"
#include "shell/docwin/dmdi_child.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/tab_control.h"
#include "uikit/dialogs/menu_button.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/dset_grid.h"

#include <QApplication>

#include <cstdint>

using namespace win;

namespace {

// Turns the commands of the manager's controls into work on the client's data sets. EvCommand
// tries the tab control's ids first, then ManagerCommand, and leaves the rest to HDialog. Three
// set numbers steer the work: the main list's selection, the edit page list's selection and
// state_.current, and each command picks the one it acts on. Larger edits and clipboard work go to
// the client's Edits() and Files(), while curve flags, colour and the X/Y swap are written to the
// set here and then announced to the client.
constexpr int kCopySet = 11573;
constexpr int kPasteSet = 11546;
constexpr int kPasteWithSettings = 11512;
constexpr int kPasteDataOnly = 11511;
constexpr int kPasteSection = 11513;
constexpr int kSectionKey = 15065;
constexpr int kEscape = 11517;
constexpr int kShowInView = 11537;
constexpr int kPlot = 11538;
constexpr int kInsertSet = 11627;
constexpr int kDeleteSet = 11628;
constexpr int kNewSets = 11622;
constexpr int kRemoveSets = 11624;
constexpr int kClearSet = 11623;
constexpr int kMoveSets = 11625;
constexpr int kChooseActive = 11626;
constexpr int kDimension = 11552;
constexpr int kSwapXY = 11581;
constexpr int kCollapse = 11574;
constexpr int kExchange = 11547;
constexpr int kTransferAll = 11548;
constexpr int kEditCopy = 11543;
constexpr int kEditPaste = 11544;
constexpr int kEditClear = 11545;
constexpr int kShowLine = 11576;
constexpr int kShowSymbols = 11575;
constexpr int kShowLabels = 11577;
using manager::kFixDiagram;
using manager::kReduceGrid;
using manager::kSectionButton;
using manager::kSortButton;
constexpr int kColour = 11578;

// The field transfers: (button, source field, target field).
struct TransferButton {
    int id;
    int32_t source;
    int32_t target;
};
// The nine entries pair each source with each target. The ids follow no arithmetic rule (0 to 0 is
// 11549, 0 to 1 is 11601), so both the dispatch in ManagerCommand and the enabling in
// UpdateTransferButtons walk this table; a new button needs an entry here to work in both.
constexpr TransferButton kTransfers[] = {
    {11549, 0, 0}, {11601, 0, 1}, {11602, 0, 2}, {11603, 1, 0}, {11551, 1, 1},
    {11604, 1, 2}, {11605, 2, 0}, {11606, 2, 1}, {11550, 2, 2},
};

using manager::ClassifySet;

// One matching shape is enough. The 0 that ClassifySet returns for a missing set gives false, so
// callers need no null test of their own.
bool Displayable(int32_t bits) {
    return (bits & (kXyzCurve | kXyzGrid | kXyzPointList)) != 0;
}

// The copy flag of a transfer mode: all = the whole block with the view, sub =
// only the viewed section, ref = share the block.
int32_t CopyFlag(int16_t mode) {
    // Mode 1, the initial value in ZuwsState, shares the default branch with unexpected values, so
    // an odd mode copies just the section.
    switch (mode) {
    case 0:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

} // namespace

bool ZuwsDialog::EvCommand(UINT id, HWND control, UINT notifyCode) {
    const int32_t first = tabs_->FirstCommand();
    // A null control means the command did not come from a child control, so a control whose id
    // happens to fall into the tab range is not mistaken for a page change. The page is the offset
    // from the first id: first + 2 switches to page 2, the graphics page.
    if (control == HWND::Null && int32_t(id) >= first && int32_t(id) < first + kPageCount) {
        SwitchPage(int32_t(id) - first);
        return true;
    }
    if (ManagerCommand(id, notifyCode)) return true;
    return HDialog::EvCommand(id, control, notifyCode);
}

// Returns true for an id that belongs to the manager even if nothing could be done, for instance
// because no set is selected; false passes the command on to HDialog. The three set numbers are
// read once at the start, before a command can change the lists.
bool ZuwsDialog::ManagerCommand(UINT id, UINT notifyCode) {
    const int32_t sel = MainSelection();
    const int32_t sel1 = EditSelection();
    const int32_t cur = state_.current;
    for (const TransferButton& t : kTransfers)
        if (int(id) == t.id) {
            Transfer(t.source, t.target);
            return true;
        }
    // Both id ranges include their ends and are the same ones EvCommandEnable tests, so a change
    // to one place must be made in the other. They act on the edit page's selection, not on the
    // current set.
    if (id >= 7131 && id <= 7157) {
        if (sel1 >= 0) client_->Edits().GridTransform(int32_t(id), sel1);
        return true;
    }
    if (id >= 7302 && id <= 7399) {
        if (sel1 >= 0) client_->Edits().AxisArithmetic(int32_t(id), sel1);
        return true;
    }
    switch (id) {
    case kCollapse:
        // The button toggles. Expanding goes back to the last real page, so lastPage 2 reopens the
        // graphics page; a value outside 0 to 3 falls back to page 0, since a collapsed page here
        // would leave the window collapsed.
        if (IsCollapsed()) {
            SwitchPage(state_.lastPage >= 0 && state_.lastPage < kPageCollapseColumn
                           ? state_.lastPage
                           : 0);
        } else {
            SwitchPage(kPageCollapseTop);
        }
        return true;
    case kCopySet:
        if (sel >= 0) client_->Files().CopyDataSetsToClipboard(sel);
        return true;
    case kPasteSet:
    case kPasteDataOnly:
        client_->Files().PasteIntoDataSet(cur, 1);
        return true;
    case kPasteWithSettings:
        client_->Files().PasteIntoDataSet(cur, 0);
        return true;
    case kPasteSection:
        client_->Files().PasteIntoDataSet(cur, 5);
        return true;
    case kSectionKey:
    case kSectionButton:
        // Field 0 and mode 1 start with the X data and leave the user free to choose another set
        // in the section dialog.
        if (sel >= 0) OpenSectionDialog(*client_, sel, 0, 1, nullptr, nullptr);
        return true;
    case kEscape:
        // Escape first ends a drag that is under way in the focused list and keeps the window
        // open. Only without such a drag does it close the manager.
        if (Window* focus = GetFocusWindow())
            if (auto* list = dynamic_cast<DListBox*>(focus); list && list->DragState() >= 0) {
                list->CancelDrag();
                return true;
            }
        CloseWindow(IDCANCEL);
        return true;
    case kShowInView:
        ShowInView();
        return true;
    case manager::kInputGridButton:
        if (cur < 0 || !OpenInputGrid(*client_, cur)) QApplication::beep();
        return true;
    case kPlot:
        // GetKeyState is negative while the key is down, so holding Ctrl asks for a plot that
        // refers to the data.
        PlotSelected(GetKeyState(VK_CONTROL) < 0);
        return true;
    case kInsertSet:
        if (cur < 0) return true;
        if (!client_->InsertDataSets(cur, 1))
            ErrorBoxTitled(this, "Nicht genug Speicher für einen neuen Datensatz vorhanden!",
                           "Fehler in der Datensatzverwaltung:");
        return true;
    case kDeleteSet:
        if (cur >= 0) client_->Edits().CmDeleteDataSets(cur, 0);
        SetFocus();
        return true;
    case kNewSets:
        // Set numbers start at 0, so Count() is the first number after the existing sets.
        client_->Edits().CmNewDataSets(client_->Count(), client_->Count());
        SetFocus();
        return true;
    case kRemoveSets:
        if (cur >= 0) client_->Edits().CmDeleteDataSets(cur, 1);
        SetFocus();
        return true;
    case kClearSet:
        if (cur >= 0) client_->Edits().ClearDataSet(cur);
        return true;
    case kMoveSets:
        if (cur >= 0) client_->Edits().CmMoveDataSets(cur, 1);
        SetFocus();
        return true;
    case kChooseActive:
        client_->Edits().AskActiveDataSet(cur);
        SetFocus();
        return true;
    case 11561:
    case 11562:
    case 11563:
    case 11564:
        // A click on one of the form buttons only records that the form was touched and applies
        // the form rules again; no call to the client is made here.
        formChanged_ = true;
        ApplyFormRules();
        return true;
    case kDimension:
        Dimension();
        return true;
    case kSwapXY:
        SwapXY();
        return true;
    case kReduceGrid:
        ReduceGridToCurve();
        return true;
    case kSortButton:
        if (cur >= 0) client_->Edits().SortDataSet(cur, 0, true);
        return true;
    case 11566:
        // The name is committed when the field loses the focus, not at each keystroke. Other
        // notifications return false and so still reach HDialog.
        if (notifyCode == EN_KILLFOCUS) CommitName();
        return notifyCode == EN_KILLFOCUS;
    case 11608:
    case 11609:
    case 11610:
        // The three ids are consecutive and in the order of the modes: 11608 gives 0 (all), 11609
        // gives 1 (section), 11610 gives 2 (reference). Transfer reads the mode later.
        state_.transferMode = int16_t(id - 11608);
        return true;
    case kExchange:
        // An exchange needs two different sets, one from the edit list and the current one.
        if (sel1 >= 0 && cur >= 0 && sel1 != cur) client_->Edits().ExchangeDataSets(sel1, cur);
        return true;
    case kTransferAll:
        // A negative source field tells Transfer to copy the whole set instead of a single field.
        Transfer(-1, -1);
        return true;
    case 11541:
        if (notifyCode == LBN_SELCHANGE) UpdateTransferButtons();
        if (notifyCode == LBN_DBLCLK && sel1 >= 0) client_->SetActiveDataSet(sel1);
        return true;
    case 11542:
        if (notifyCode == LBN_SELCHANGE) SelectDataSet(-1, false);
        if (notifyCode == LBN_DBLCLK && sel >= 0) client_->SetActiveDataSet(sel);
        return true;
    case kEditCopy:
        if (sel1 >= 0) client_->Files().CopyDataSetsToClipboard(sel1);
        return true;
    case kEditPaste:
        if (sel1 >= 0) client_->Files().PasteIntoDataSet(sel1, 1);
        return true;
    case kEditClear:
        if (sel1 >= 0) client_->Edits().ClearDataSet(sel1);
        return true;
    case kShowLine:
    case kShowSymbols:
    case kShowLabels:
        SetCurveFlag(int(id));
        return true;
    case kFixDiagram:
        // Nothing happens at the click itself; ShowPreview reads the box the next time it runs.
        return true;
    case kColour:
        if (notifyCode == kColorChanged) ColourChosen(colour_->Index());
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------
// The edit page.

void ZuwsDialog::Transfer(int32_t sourceField, int32_t targetField) {
    const int32_t source = EditSelection();
    const int32_t target = state_.current;
    // The source is the set selected in the edit list and the target is the current set. Both must
    // exist before anything is copied.
    if (source < 0 || target < 0 || !client_->At(source) || !client_->At(target)) return;
    const int32_t flag = CopyFlag(state_.transferMode);
    if (sourceField < 0) {
        client_->Edits().CopyDataSetArrays(target, source, 7, -1, flag);
    } else {
        client_->Edits().CopyDataSetArrays(target, source, sourceField, targetField, flag);
    }
}

void ZuwsDialog::UpdateTransferButtons() {
    // These buttons are updated only while the edit page is shown.
    if (ShownPage() != kPageEdit) return;
    const int32_t b = ClassifySet(client_->At(EditSelection()));
    EnableDlgItem(this, 11545, b != 0);
    EnableDlgItem(this, 11547, b != 0);
    EnableDlgItem(this, 11548, b != 0);
    // Bit n of the classification stands for source field n: a button with source 2 tests 1 << 2 =
    // 4. The target plays no part in the enabling. With no set selected the bits are 0 and the
    // buttons go grey.
    for (const TransferButton& t : kTransfers)
        EnableDlgItem(this, t.id, (b & (1 << t.source)) != 0);
}

void ZuwsDialog::SwapXY() {
    VelquoData* set = CurrentSet();
    if (!set) return;
    // The views are dealt with while the arrays are still in their old places. ClearModified then
    // runs before DataSetChanged, so entries made for the old arrangement no longer count as edits
    // when the notice goes out.
    client_->Windows().RefreshDataSetViews(state_.current);
    set->SwapXY();
    ClearModified();
    client_->DataSetChanged(state_.current, false);
}

// The filter menu's enabling rules for the edit page's data set.
void ZuwsDialog::FilterEnable(CommandEnabler& ce) const {
    const VelquoData* set = client_->At(EditSelection());
    const int32_t b = ClassifySet(set);
    // Decides whether the set has data the smoothing commands can work on. A grid qualifies unless
    // the savitzky variant is asked for. Otherwise the values must form a one-dimensional array,
    // taken from Z for a point list and from Y for the rest: a Y of 100 x 3 has two dimensions and
    // is refused.
    auto smoothable = [&](bool savitzky) {
        if (!set || !set->HoldsArrays()) return false;
        if (b & kXyzGrid) return !savitzky;
        const Arry& a = (b & kXyzPointList) ? set->Z : set->Y;
        return a.NumDims() == 1;
    };
    switch (ce.id) {
    case 7131:
    case 7132:
        ce.Enable(smoothable(false));
        return;
    case 7133:
        ce.Enable(smoothable(true));
        return;
    case 7141:
        // Resampling in Z needs the curve and its Z list together.
        ce.Enable((b & kXyzCurve) && (b & kXyzPointList));
        return;
    default: {
        // A need of 0 means the transform asks for no particular shape. Otherwise one common bit
        // is enough, not all of them.
        const uint32_t need = TransformShape(int(ce.id));
        ce.Enable(need == 0 || (uint32_t(b) & need) != 0);
        return;
    }
    }
}

bool ZuwsDialog::EvCommandEnable(CommandEnabler& ce) {
    if (ce.id >= 7131 && ce.id <= 7157) {
        FilterEnable(ce);
        return true;
    }
    if (ce.id >= 7302 && ce.id <= 7399) {
        // The axis commands stay enabled even without a selection; ManagerCommand then takes the
        // command and does nothing.
        ce.Enable(true);
        return true;
    }
    if (ce.id == kClearSet) {
        const VelquoData* set = CurrentSet();
        ce.Enable(set && set->HoldsArrays());
        return true;
    }
    return HDialog::EvCommandEnable(ce);
}

// Copy and paste requests of the lists answer 1; every drag-and-drop query and
// drop is refused, so nothing can be dropped on the manager.
LRESULT ZuwsDialog::ListRequest(WPARAM request, LPARAM set) {
    const int32_t n = int32_t(set);
    if (request == WPARAM(kDropCopy) || request == WPARAM(kDropPaste)) {
        // A request without a set answers 0 before the clipboard is used.
        if (n < 0) return 0;
        if (request == WPARAM(kDropCopy)) {
            client_->Files().CopyDataSetsToClipboard(n);
        } else {
            client_->Files().PasteIntoDataSet(n, 1);
        }
        return 1;
    }
    return kDropRefused;
}

// ---------------------------------------------------------------------------------
// The graphics page.

void ZuwsDialog::SetCurveFlag(int id) {
    const int32_t sel = MainSelection();
    VelquoData* set = sel >= 0 ? client_->At(sel) : nullptr;
    if (!set) return;
    // The state of the box is copied into the layout as it is, not toggled, so box and layout
    // agree afterwards.
    const bool on = IsDlgButtonChecked(id) == BST_CHECKED;
    switch (id) {
    case kShowLine:
        set->layout.ShowLineOfLayout(on);
        break;
    case kShowSymbols:
        set->layout.ShowSymbol(on);
        break;
    default:
        set->layout.EnableDataLabels(on);
        break;
    }
    client_->CurveStyleChanged(sel);
}

void ZuwsDialog::ColourChosen(int32_t index) {
    const int32_t sel = MainSelection();
    VelquoData* set = sel >= 0 ? client_->At(sel) : nullptr;
    if (!set) return;
    // The layout counts colours from 1 and the picker from 0: picker index 0 is stored as 1.
    // ShowPreview subtracts the 1 again, so the two places must change together.
    set->layout.record.colors.colorIndex = int16_t(index + 1);
    // The client gets the palette before the style notice, so that whoever redraws on the notice
    // already finds the new colours.
    client_->SetPalette(&palette_);
    client_->CurveStyleChanged(sel);
}

void ZuwsDialog::ShowPreview() {
    const int32_t sel = MainSelection();
    VelquoData* set = sel >= 0 ? client_->At(sel) : nullptr;
    Diagram* kept = preview_->CurrentDiagram();
    // Keeping the diagram needs both the checked box and an existing diagram; the very first
    // preview therefore takes the normal path below.
    if (IsDlgButtonChecked(kFixDiagram) == BST_CHECKED && kept) {
        // The diagram keeps its axes and settings; only its curve is the new set's.
        CurvesOf(*kept).DeleteCurve(-1);
        // Without a set the old curve is still removed, which leaves the kept axes empty.
        if (set) AddDataSetCurve(*kept, *set, &set->layout, set->Name());
        preview_->Redraw(true);
        return;
    }
    // Clearing comes before the test for a set, so a missing selection empties the preview instead
    // of leaving the previous set's picture.
    preview_->RemoveAllDiagrams();
    if (!set) return;
    preview_->PreviewDataSet(*set, &set->layout, set->Name());
    const CurveLayoutRecord& style = set->layout.record;
    // The controls are set from the layout of the newly shown set; SetCurveFlag and ColourChosen
    // write the same settings in the other direction.
    CheckDlgButton(kShowLabels, set->layout.HasDataLabels() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kShowLine, IsLineShown(style.line.patternDensity) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kShowSymbols, style.symbolType > 0 ? BST_CHECKED : BST_UNCHECKED);
    colour_->SetIndex(int16_t(style.colors.colorIndex - 1));
}

// ---------------------------------------------------------------------------------
// Showing and plotting.

void ZuwsDialog::ShowInView() {
    const int32_t sel = MainSelection();
    // A set without a displayable shape gets a beep, and so does a missing selection.
    if (sel < 0 || !Displayable(ClassifySet(client_->At(sel)))) {
        QApplication::beep();
        return;
    }
    ShowDataSetInView(*client_, sel, true);
}

void ZuwsDialog::PlotSelected(bool refer) {
    const int32_t sel = MainSelection();
    VelquoData* set = sel >= 0 ? client_->At(sel) : nullptr;
    if (!set || !Displayable(ClassifySet(set))) {
        QApplication::beep();
        return;
    }
    PlotSelection selection(client_);
    // All flags are cleared first, so that the selected set's entry is the only one marked for the
    // plot.
    selection.SetAllFlags(0);
    if (!selection.GoTo(sel)) return;
    // The entry packs three things: bit 0 marks the set, bit 2 (value 4) asks for a reference, and
    // the upper 16 bits hold the colour index. Colour index 3 with a reference gives 0x00030005.
    if (uint32_t* entry = selection.CurrentEntry())
        *entry =
            1u | (refer ? 4u : 0u) | uint32_t(uint16_t(set->layout.record.colors.colorIndex)) << 16;
    int32_t target[2] = {0, 0};
    PlotWindow* plot = selection.CreatePlot(target, this, &client_->Palette(), false);
    if (!plot) return;
    // Timer 1 is stopped only once a plot exists; the failure path above returns with the timer
    // untouched.
    KillTimer(1);
    if (auto* frame = dynamic_cast<DMDIChild*>(plot->Parent()))
        client_->Windows().ActivateWindow(frame);
}
