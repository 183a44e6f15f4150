// The data-set manager's dialog: its controls and pages, selecting a data set,
// the layout page with dimensioning, page switching and collapsing, arranging
// the controls and the coalesced refresh after the client's change reports.
#include "docwin/dset_manager.h"

#include "core/arrays/arry.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "docwin/docwin_resources.h"
#include "docwin/dset_list.h"
#include "docwin/dset_manager_p.h"
#include "platform/qt/menu.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/diagram_control.h"
#include "shell/app/app_services.h"
#include "shell/client/client_commands.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/tab_control.h"
#include "uikit/dialogs/menu_button.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/dset_grid.h"
#include "uikit/grid/grid_parts.h"

#include <QApplication>
#include <QPalette>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using namespace win;

namespace {

constexpr int kTabs = 11568;
constexpr int kMainList = 11542;
constexpr int kEditList = 11541;
constexpr int kCollapseButton = 11574;
constexpr int kComment = 11566;
constexpr int kSourceText = 11557;
constexpr int kUnsavedSign = 11558;
constexpr int kElementLabel = 11567;
// The order matches enum Form: Form() returns the index of the checked button, and SelectDataSet
// checks the button whose index equals the form it derived.
constexpr int kFormButtons[4] = {11561, 11562, 11563, 11564}; // 2D, 3D line, 3D grid, free
// The constructor creates dims_ in this order, and filling, colouring and Dimension rely on it:
// indexes 0 and 1 stand for one array each, while 2 and 3 both belong to Z.
constexpr int kDimIds[4] = {11556, 11555, 11554, 11553};      // X, Y, Z first, Z second
using manager::kFixDiagram;
using manager::kInputGridButton;
using manager::kReduceGrid;
using manager::kSectionButton;
using manager::kSortButton;
// Must stay different from 0, because WindowProc takes a WM_TIMER with wParam 0 as the refresh
// that ScheduleRefresh posts.
constexpr int kTimerActivate = 1;

// kFormFree doubles as the fallback: for a set without any of the three classification bits, and
// in Form() when no button is checked.
enum Form : int32_t { kForm2D = 0, kForm3DLine = 1, kForm3DGrid = 2, kFormFree = 3 };

// The page tables serve twice: the tab control receives them as the contents of its pages, and
// Arrange walks through them to move the controls right when the window gets wider. A page control
// missing here would stay behind in both respects.
const uint16_t kLayoutIds[] = {11560, 11561, 11562, 11563, 11564, 11567, 11582, 11556,
                               11583, 11555, 11584, 11554, 11553, 11552, 11581, 11580,
                               11565, 11540, 11585, 11566, 11586, 11557, 11558};
const uint16_t kEditIds[] = {11541, 11543, 11544, 11545, 11514, 11515, 11547, 11607,
                             11608, 11609, 11610, 11548, 11549, 11601, 11602, 11603,
                             11551, 11604, 11605, 11606, 11550, 11592};
const uint16_t kGraphicsIds[] = {11569, 11576, 11575, 11577, 11579, 11578};
// The count of this table is written as a literal 1 in kPages, so a second id here needs that
// number changed too.
const uint16_t kInputIds[] = {11570};

constexpr int32_t Count(const uint16_t* begin, const uint16_t* end) {
    return int32_t(end - begin);
}

// The index of an entry is the page number that SwitchPage, TabChanged and the low three bits of a
// start value use. The last two entries own no controls: choosing them collapses the window
// instead of showing a page, to the main column (4) or to the top row (5).
const TabPageDef kPages[kPageCount] = {
    {kLayoutIds, Count(std::begin(kLayoutIds), std::end(kLayoutIds)), "&Layout"},
    {kEditIds, Count(std::begin(kEditIds), std::end(kEditIds)), " &Bearbeiten"},
    {kGraphicsIds, Count(std::begin(kGraphicsIds), std::end(kGraphicsIds)), " &Grafik"},
    {kInputIds, 1, " &Eingabe"},
    {nullptr, 0, " &<<"},
    {nullptr, 0, " &^"},
};

// The manager's control-help table: each control its own topic.
const int32_t kManagerCtrlHelp[] = {11573, 7611, 11546, 7612, 11510, 7612, 11537, 7613, 11538, 7613,
                                    11539, 7613, 11542, 7614, 11621, 7615, 11627, 7615, 11628, 7615,
                                    11568, 7616, 11560, 7617, 11552, 7617, 11566, 7618, 11541, 7619,
                                    11548, 7620, 11569, 7621, 11570, 7622, 0,     0};

const HDialogDef kManagerDef = {kManagerHelpContext, kManagerTemplate, nullptr, kManagerCtrlHelp};

// A dimension's description in a field: its count when one-dimensional, the
// dimension count in brackets otherwise, 0 when absent.
std::string DimText(const Arry& a) {
    if (a.NumDims() == 0) return "0";
    if (a.NumDims() == 1) return std::to_string(a.DimSize(0));
    char text[16];
    // A three-dimensional array gives "(3D)"; a one-dimensional one of 250 elements has already
    // returned "250".
    std::snprintf(text, sizeof text, "(%dD)", int(a.NumDims()));
    return text;
}

bool AnySubRange(const Arry& a) {
    for (int32_t i = 0; i < a.NumDims(); ++i)
        if (a.IsSubRange(i)) return true;
    return false;
}

// Selects the entry of the list that shows set n (none when it is not listed).
void SelectInList(DListBox& list, int32_t n) {
    // Positions in the list and set numbers are different things, since a list may show just some
    // kinds of sets; the entry is therefore searched by the number it shows.
    for (int p = 0; p < list.GetCount(); ++p)
        if (list.SetAt(p) == n) {
            list.SetSelIndex(p);
            return;
        }
    list.SetSelIndex(-1);
}

// Puts x into the upper and y into the lower 16 bits. The casts through uint16_t keep a negative y
// from spilling its sign bits into x: (-8, 40) becomes 0xFFF80028, and MoveToPosition gets -8 and
// 40 back through int16_t.
int32_t PackPosition(QPoint at) {
    return int32_t((uint32_t(uint16_t(at.x())) << 16) | uint16_t(at.y()));
}

// Sets an array to n elements: a one-dimensional array of exactly n stays, any
// other becomes n zeros; n = 0 empties it.
void SetElements(Arry& a, uint32_t n) {
    if (n == 0) {
        a.Destroy();
        return;
    }
    // Keeps existing values when the count does not change. Applying the 2D form with 100 to a set
    // that has 100 X values and no Y leaves X as it is and makes Y 100 zeros.
    if (a.NumDims() == 1 && uint32_t(a.DimSize(0)) == n) return;
    const int32_t size = int32_t(n);
    a.ConstructN(kArryDouble, 1, &size);
    a.Zero();
}

// The window's maximize and minimize: maximize expands a collapsed manager and
// otherwise gives it its template size back; minimize collapses it to the top
// row. The window itself never stays maximized or minimized.
class WindowStateFilter : public QObject {
public:
    WindowStateFilter(ZuwsDialog* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The result is false on every path, so the event still reaches the widget; the filter
        // reacts to it but does not swallow it.
        if (event->type() != QEvent::WindowStateChange) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Setting the window state below raises another state change for the same widget; busy_
        // keeps that one from being handled again.
        if (!w || busy_) return false;
        const Qt::WindowStates state = w->windowState();
        if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized))) return false;
        busy_ = true;
        // The state is reset before SystemSize runs, because the resizing there is meant for a
        // normal window. The wanted action survives in the local copy taken above; if both flags
        // are set, maximize wins.
        w->setWindowState(Qt::WindowNoState);
        dialog_->SystemSize(state & Qt::WindowMaximized);
        busy_ = false;
        return false;
    }

private:
    ZuwsDialog* dialog_;
    bool busy_ = false;
};

} // namespace

void ZuwsDialog::SystemSize(bool maximize) {
    // Minimizing goes through the ordinary page switch, so it can be refused by CanLeavePage like
    // any other change of page.
    if (!maximize) {
        SwitchPage(kPageCollapseTop);
        return;
    }
    if (IsCollapsed()) {
        // A remembered page outside the four real pages would not expand the window, so page 0 is
        // taken instead.
        SwitchPage(state_.lastPage >= 0 && state_.lastPage < kPageCollapseColumn ? state_.lastPage
                                                                                 : 0);
        return;
    }
    // With no extra size put aside, RestoreSize yields exactly the template size and Arrange moves
    // the controls back by the growth they had.
    state_.savedWidth = state_.savedHeight = 0;
    RestoreSize();
}

// ---------------------------------------------------------------------------------
// Construction and set-up.

VQ_DEFINE_RESPONSE_TABLE(ZuwsDialog, HDialog, OnSize<&ZuwsDialog::EvSize>())

ZuwsDialog::ZuwsDialog(Velquo* client, ZuwsState& state, int32_t start)
    : HDialog(client, kManagerDef), client_(client), state_(state),
      startPage_(start < 0 ? -1 : start & 7) {
    // A start value holds the set number above the lowest three bits and the page in them: 19
    // means set 2, page 3. A negative value leaves the remembered set alone and asks for no page.
    if (start >= 0) state_.current = start >> 3;
    palette_ = client->Palette();
    mainList_ = new DListBox(this, kMainList, client);
    editList_ = new DListBox(this, kEditList, client);
    tabs_ = new HTabControl(this, kTabs, kPages, kPageCount);
    for (int i = 0; i < 4; ++i)
        dims_[i] = new ASTEdit(this, kDimIds[i], nullptr, 0, kMaxArrayElements);
    comment_ = new Edit(this, kComment);
    pasteMenu_ = new MenuButton(this, 11510);
    pasteMenu_->SetMenu(Menu::Load(11503));
    setsMenu_ = new MenuButton(this, 11621);
    setsMenu_->SetMenu(Menu::Load(11620));
    filterMenu_ = new MenuButton(this, 11514);
    filterMenu_->SetMenu(Menu::Load(11508));
    mathMenu_ = new MenuButton(this, 11515);
    mathMenu_->SetMenu(Menu::Load(11509));
    preview_ = new DiagControl(this, 11569);
    colour_ = new ColorIndexPicker(this, 11578, 0, &palette_);
    grid_ = new DSetGrid(this, 11570, 0);
    SetQuickSelectList(mainList_, true);
}

ZuwsDialog::~ZuwsDialog() = default;

void ZuwsDialog::SetupWindow() {
    HDialog::SetupWindow();
    // Collapsing makes the window smaller than its template; the controls keep
    // their template places all the same.
    SetMinimumTrackSize(0, 0);
    // Must precede the first Arrange: initialWidth_ and initialHeight_, taken below, are the
    // template size that all growth is measured against, and growthX_ and growthY_ say how far the
    // controls have already been moved.
    pendingRefresh_ = 0;
    growthX_ = growthY_ = 0;
    const RECT r = GetClientRect();
    initialWidth_ = r.right - r.left;
    initialHeight_ = r.bottom - r.top;
    if (state_.position != kNoPosition) {
        MoveToPosition();
        // Here the saved values are a full window size, as Destroy leaves them. While the dialog
        // is collapsed the same fields hold just the growth beyond the template.
        if (state_.savedWidth > 0 && state_.savedHeight > 0)
            Widget()->resize(state_.savedWidth, state_.savedHeight);
    }
    comment_->LimitText(VelquoData::kNameSize - 1);
    preview_->SetPointLimit(client_->PreviewLimit());
    // Fill reads -1 as the client's active set, so a missing current set is raised to 0 here. Fill
    // may also settle on a later set than the one asked for; the number is read back so that
    // state_.current agrees with the list.
    mainList_->Fill(1, std::max(state_.current, 0), true, true, 95);
    state_.current = mainList_->CurrentSet();
    // The manager's two lists are where data sets are dragged onto other windows.
    mainList_->EnableDrag(true);
    editList_->EnableDrag(true);
    DragAcceptFiles(true);
    SetQuickSelectLabel(this, IDC_QUICKSELECT_LABEL);
    ClearModified();
    // A manager closed while collapsed comes back collapsed to the column. The flag is used up at
    // once, so it counts for a single opening.
    const int32_t page = state_.reopenCollapsed ? kPageCollapseColumn : state_.lastPage;
    state_.reopenCollapsed = false;
    tabs_->SetSel(page);
    tabs_->ShowPage(-1);
    if (auto* bar = qobject_cast<QTabBar*>(tabs_->Widget())) {
        bar->setUsesScrollButtons(false);
        // Connected after the first SetSel, so that choosing the opening page is not treated as a
        // click on a tab.
        QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int k) { TabChanged(k); });
    }
    // The grid's cell editor shows only while a cell is edited.
    if (Window* editor = GetDlgItem(11571)) editor->ShowWindow(SW_HIDE);
    CheckDlgButton(11608 + std::clamp<int>(state_.transferMode, 0, 2), BST_CHECKED);
    // The widget is the filter's parent, so the filter goes away together with the window it
    // watches.
    Widget()->installEventFilter(new WindowStateFilter(this, Widget()));
    // Sets shownPage_ without filling anything; SelectDataSet right after it fills that page once
    // the current set is settled.
    ShowCurrentPage(false);
    SelectDataSet(state_.current, false);
    // The requested page is reached by a regular switch from the remembered one, which also
    // expands a manager that was reopened collapsed.
    if (startPage_ >= 0 && startPage_ != page && startPage_ < kPageCollapseColumn)
        SwitchPage(startPage_);
    EnableWindow(true);
    // The list of data sets is what a person works in first, not the copy
    // button that leads the tab order.
    mainList_->SetFocus();
}

void ZuwsDialog::MoveToPosition() {
    // Also called by OpenAtPosition for a dialog that is already open, hence the test for a
    // position and a window.
    if (state_.position == kNoPosition || !Widget()) return;
    // Kept on the screen: a position left of or above it comes back to its edge.
    const int32_t x = int16_t(uint32_t(state_.position) >> 16);
    const int32_t y = int16_t(uint32_t(state_.position) & 0xFFFF);
    Widget()->move(std::max(x, 0), std::max(y, 0));
}

int32_t ZuwsDialog::ShownPage() const {
    // Before the first ShowCurrentPage the tab control is asked. Later shownPage_ counts, since
    // after a collapse to the top row the tab control stands on the column tab.
    return shownPage_ < 0 ? tabs_->GetSel() : shownPage_;
}

int32_t ZuwsDialog::MainSelection() const {
    return mainList_->IsCreated() ? mainList_->CurrentSet() : -1;
}

int32_t ZuwsDialog::EditSelection() const {
    return editList_->IsCreated() ? editList_->CurrentSet() : -1;
}

VelquoData* ZuwsDialog::CurrentSet() const {
    return state_.current >= 0 ? client_->At(state_.current) : nullptr;
}

// ---------------------------------------------------------------------------------
// The client's reports.

void ZuwsDialog::OpenAt(int32_t start) {
    // The page comes first, so that selecting the set then fills the page that is to be seen.
    SwitchPage(start & 7);
    SelectDataSet(start >> 3, false);
}

void ZuwsDialog::RefreshLists() {
    mainList_->Fill(1, std::max(state_.current, 0), true, true, 95);
    if (ShownPage() == kPageEdit) {
        // The transfer buttons are updated after the list, whose selection the refill may have
        // changed.
        FillEditList();
        UpdateTransferButtons();
    }
}

void ZuwsDialog::ClientChanged(uint32_t mask) {
    // Reports with none of these three bits do not touch what the manager shows.
    if (!(mask & 0x70)) return;
    palette_ = client_->Palette();
    // Both lists are refreshed for any accepted report; the details of the current set are added
    // below when the report concerns them, because refilling them costs more and passes through
    // CanLeavePage.
    int32_t bits = kRefreshEditList | kRefreshMainList;
    const VelquoData* set = CurrentSet();
    if ((mask & 0x10) && (!set || (set->flags & kSetModified))) bits |= kRefreshCurrent;
    // Deleting or moving sets can put another set under the current number: its
    // details are shown instead of the ones of the set that went.
    if ((mask & 0x10) && set != shownSet_) bits |= kRefreshCurrent;
    if ((mask & 0x20) && set && (set->flags & (8 | kSetRenamed))) bits |= kRefreshCurrent;
    ScheduleRefresh(bits);
}

void ZuwsDialog::CurveStyleChanged(int32_t n) {
    // A negative n stands for no particular set and passes; a number passes when it is the current
    // set.
    if (n >= 0 && n != state_.current) return;
    const int32_t sel = MainSelection();
    if (sel < 0 || !client_->At(sel)) return;
    if (!preview_->IsCreated() || !preview_->Widget()->isVisible()) return;
    ScheduleRefresh(kRefreshCurrent);
}

void ZuwsDialog::ScheduleRefresh(int32_t bits) {
    // Collects the wishes of several reports into one refresh. The first one posts the message,
    // later ones just add their bits until Refresh runs, so ten changes in a row refill the lists
    // once. The bits must not be 0, or the next call would post a second message.
    const bool idle = pendingRefresh_ == 0;
    pendingRefresh_ |= bits;
    if (idle) Post(WM_TIMER, 0, 0);
}

void ZuwsDialog::Refresh() {
    const int32_t bits = pendingRefresh_;
    // Cleared before the work starts: a change reported while the lists are being filled then
    // posts a new message instead of being lost.
    pendingRefresh_ = 0;
    ++refreshes_;
    if ((bits & kRefreshEditList) && ShownPage() == kPageEdit) {
        FillEditList();
        UpdateTransferButtons();
    }
    // SelectDataSet with refill rebuilds the main list itself, so a separate Fill is needed just
    // in the other case. A list whose selection has drifted from state_.current takes the full way
    // too.
    if ((bits & kRefreshCurrent) || MainSelection() != state_.current) {
        SelectDataSet(state_.current, true);
    } else if (bits & kRefreshMainList) {
        mainList_->Fill(1, std::max(state_.current, 0), true, true, 95);
    }
}

// ---------------------------------------------------------------------------------
// Selecting a data set.

void ZuwsDialog::SelectDataSet(int32_t n, bool refill) {
    // The order here matters: the page being left is asked, the list is set, the selection the
    // list really has becomes state_.current, and from that the caption, the page and the fields
    // are filled.
    const bool hadFocus = Widget() && Widget()->isAncestorOf(QApplication::focusWidget());
    const int top = mainList_->GetTopIndex();
    // A negative number means that the list already has the new selection, which is now to be
    // taken over.
    if (n < 0) n = MainSelection();
    // CanLeavePage may rename or redimension the set being left, and it does so through
    // state_.current. It must therefore run before that number changes.
    const bool refused = !CanLeavePage();
    if (refused) n = state_.current;
    if (refill) {
        mainList_->Fill(1, std::max(n, 0), true, true, 95);
    } else {
        SelectInList(*mainList_, n);
    }
    // Refilling or selecting can scroll the list; the old top entry is put back so that the view
    // does not jump.
    mainList_->SetTopIndex(top);
    // If the focus was inside the dialog and got lost during the refill, the list takes it, so
    // that the keyboard keeps working here.
    if (hadFocus && !Widget()->isAncestorOf(QApplication::focusWidget())) mainList_->SetFocus();
    int32_t e = MainSelection();
    // A list left without a selection (a drag that ended elsewhere) keeps the
    // data set shown.
    if (e < 0 && client_->At(state_.current)) {
        SelectInList(*mainList_, state_.current);
        e = MainSelection();
    }
    // After a refusal the typed dimensions are still waiting in the fields. Going on would
    // overwrite them with the stored counts and clear their marks.
    if (refused && e == state_.current) return;
    state_.current = e;
    const VelquoData* set = CurrentSet();
    // Kept for ClientChanged, which compares the pointer without following it; it may therefore
    // outlast the set it points to.
    shownSet_ = set;
    char caption[128];
    std::snprintf(caption, sizeof caption, "Datensatz %d: %s", e + 1, set ? set->Name() : "");
    SetWindowText(caption);
    comment_->SetText(set ? set->Name() : "");
    comment_->SetModified(false);
    SetDlgItemText(kSourceText, set ? set->Source() : std::string());
    // On the layout page this applies the rules of the form still checked for the previous set;
    // ApplyFormRules is called again below, once the buttons fit the new one.
    FillPage(ShownPage());
    if (auto* menu = const_cast<Menu*>(setsMenu_->GetMenu()))
        menu->EnableItem(11623, set && set->HoldsArrays());
    // The bits are tested in the order grid, point list, curve. A set that carries both the grid
    // and the curve bit is shown as a 3D grid.
    const int32_t bits = manager::ClassifySet(set);
    const int form = (bits & kXyzGrid)        ? kForm3DGrid
                     : (bits & kXyzPointList) ? kForm3DLine
                     : (bits & kXyzCurve)     ? kForm2D
                                              : kFormFree;
    for (int i = 0; i < 4; ++i)
        CheckDlgButton(kFormButtons[i], i == form ? BST_CHECKED : BST_UNCHECKED);
    FillDimensionFields();
    ApplyFormRules();
    // The fields now show the stored counts, so nothing is waiting to be applied. Marks left over
    // here would make CanLeavePage ask about numbers nobody typed.
    ClearModified();
    formChanged_ = false;
}

void ZuwsDialog::FillDimensionFields() {
    const VelquoData* set = CurrentSet();
    std::string texts[4] = {"0", "0", "0", "0"};
    std::string label = "Elemente";
    if (set) {
        texts[0] = DimText(set->X);
        texts[1] = DimText(set->Y);
        const Arry& z = set->Z;
        // One-dimensional and empty Z arrays show "0" as their second count, the notation
        // Dimension also accepts for them. Beyond two dimensions two fields cannot hold the
        // counts, so the first shows "(3D)" or the like and the second stays empty.
        if (z.NumDims() == 1 || z.NumDims() == 2) {
            texts[2] = std::to_string(z.DimSize(0));
            texts[3] = z.NumDims() == 2 ? std::to_string(z.DimSize(1)) : "0";
        } else if (z.NumDims() > 2) {
            texts[2] = DimText(z);
            texts[3].clear();
        }
        const Arry* arrays[3] = {&set->X, &set->Y, &set->Z};
        bool sub = false, cut = false, shared = false;
        for (const Arry* a : arrays) {
            sub = sub || AnySubRange(*a);
            cut = cut || a->CollapsedCount() > 0;
            shared = shared || a->IsShared();
        }
        // open tells whether the bracket has been started, and so which separator comes next. A
        // sub-range that is also shared gives "Elemente (Ausschnitt, Referenz)", a cut alone
        // "Elemente (Schnitt)".
        bool open = false;
        if (sub) {
            label += " (Ausschnitt";
            open = true;
        }
        if (cut) {
            label += open ? " + " : " (";
            label += "Schnitt";
            open = true;
        }
        if (shared) {
            label += open ? ", " : " (";
            label += "Referenz)";
        } else if (open) {
            label += ")";
        }
    }
    for (int i = 0; i < 4; ++i)
        dims_[i]->SetText(texts[i]);
    SetDlgItemText(kElementLabel, label);
    ColourDimensionFields();
}

// An empty array shows its counts in red, one that shares its data block with
// another in blue.
void ZuwsDialog::ColourDimensionFields() {
    const VelquoData* set = CurrentSet();
    for (int i = 0; i < 4; ++i) {
        if (!dims_[i]->IsCreated()) continue;
        QWidget* w = dims_[i]->Widget();
        QPalette p = w->palette();
        // Starts from the application's text colour rather than the field's own, which may still
        // be the red or blue of the previous set.
        QColor colour = QApplication::palette(w).color(QPalette::Text);
        if (set) {
            const Arry& a = i == 0 ? set->X : i == 1 ? set->Y : set->Z;
            if (a.NumDims() == 0) {
                colour = QColor(255, 0, 0);
            } else if (a.IsShared()) {
                colour = QColor(0, 0, 255);
            }
        }
        p.setColor(QPalette::Text, colour);
        w->setPalette(p);
    }
}

int32_t ZuwsDialog::Form() const {
    for (int i = 0; i < 4; ++i)
        if (IsDlgButtonChecked(kFormButtons[i]) == BST_CHECKED) return i;
    // No button checked counts as the free form, the one that prescribes no relation between the
    // arrays.
    return kFormFree;
}

void ZuwsDialog::ApplyFormRules() {
    const int32_t form = Form();
    // The free form allows 0, which empties an array; the other forms need at least one element.
    const uint32_t minimum = form == kFormFree ? 0 : 1;
    dims_[0]->SetRange(minimum, kMaxArrayElements);
    dims_[1]->SetRange(minimum, kMaxArrayElements);
    // The ranges above are set whatever page is shown, but enabling is left to the layout page,
    // whose FillPage calls this method again.
    if (ShownPage() != kPageLayout) return;
    dims_[0]->EnableWindow(true);
    // A curve or a 3D line takes the count of Y from X, and a grid takes both counts of Z from X
    // and Y. Fields whose value follows from others are locked.
    dims_[1]->EnableWindow(form == kForm3DGrid || form == kFormFree);
    dims_[2]->EnableWindow(form == kFormFree);
    dims_[3]->EnableWindow(form == kFormFree);
}

void ZuwsDialog::ClearModified() {
    for (ASTEdit* d : dims_)
        d->SetModified(false);
}

bool ZuwsDialog::DimensionFieldModified() const {
    for (ASTEdit* d : dims_)
        if (d->IsModified()) return true;
    return false;
}

void ZuwsDialog::FillLayoutButtons() {
    const VelquoData* set = CurrentSet();
    ShowDlgItem(this, kUnsavedSign, set && (set->flags & kSetUnsaved));
    // A grid with a single row or column, such as 1 x 50 or 50 x 1, is what ReduceGridToCurve can
    // turn into a curve.
    const bool reducible =
        set && set->Z.NumDims() == 2 && (set->Z.DimSize(0) == 1 || set->Z.DimSize(1) == 1);
    EnableDlgItem(this, kReduceGrid, reducible);
    EnableDlgItem(this, kSortButton, set && set->X.NumDims() > 0);
    EnableDlgItem(this, kSectionButton, set && DimensionKind(*set) != 0);
}

// ---------------------------------------------------------------------------------
// Dimensioning.

bool ZuwsDialog::Dimension() {
    // Runs in two stages: the fields the chosen form uses are checked before anything is touched,
    // then the arrays are set. False means that the dimensions were not fully applied, and
    // CanLeavePage then keeps the page.
    const int32_t form = Form();
    auto valid = [](ASTEdit* e) { return e->IsValid(false); };
    bool setZ = false;
    switch (form) {
    case kForm2D:
    case kForm3DLine:
        if (!valid(dims_[0])) return false;
        break;
    case kForm3DGrid:
        if (!valid(dims_[1]) || !valid(dims_[0])) return false;
        break;
    default:
        // In the free form just the edited arrays change. The two Z fields belong together:
        // editing one requires both to be valid, because Z is built from the pair.
        if (dims_[2]->IsModified() || dims_[3]->IsModified()) {
            if (!valid(dims_[2]) || !valid(dims_[3])) return false;
            setZ = true;
        }
        if (dims_[0]->IsModified() && !valid(dims_[0])) return false;
        if (dims_[1]->IsModified() && !valid(dims_[1])) return false;
        break;
    }
    VelquoData* set = CurrentSet();
    if (!set) return false;
    const int32_t n = state_.current;
    client_->Windows().RefreshDataSetViews(n);
    try {
        // In the free form this field may not have been checked above; x is then used solely where
        // the field is marked as modified.
        const uint32_t x = dims_[0]->ParseValue();
        switch (form) {
        case kForm2D:
            SetElements(set->X, x);
            SetElements(set->Y, x);
            set->Z.Destroy();
            break;
        case kForm3DLine:
            SetElements(set->X, x);
            SetElements(set->Y, x);
            SetElements(set->Z, x);
            set->noZ = x ? 0 : 1;
            break;
        default:
            break;
        }
        if (form == kForm3DGrid || setZ) {
            const uint32_t a = form == kForm3DGrid ? x : dims_[2]->ParseValue();
            const uint32_t b =
                form == kForm3DGrid ? dims_[1]->ParseValue() : dims_[3]->ParseValue();
            // A 0 in one Z field asks for a one-dimensional Z with the other count: 0 and 7 give 7
            // elements, 5 and 0 give 5. Two zeros pass 0 on to SetElements, which empties Z.
            if (a == 0 || b == 0) {
                SetElements(set->Z, a == 0 ? b : a);
            } else if (double(b) > double(kMaxArrayElements) / double(a)) {
                // The limit is tested by a division in double, since the product could wrap in 32
                // bits: 70000 x 70000 is 4.9e9. At this point no array has been changed yet,
                // because X and Y are set after Z.
                char text[200];
                std::snprintf(text, sizeof text,
                              "Die maximale Zahl von Elementen eines Arrays beträgt %u:\n   z.B. "
                              "%u x %u  oder  %u x %u.",
                              kMaxArrayElements, a, kMaxArrayElements / a, kMaxArrayElements / b,
                              b);
                ErrorBoxTitled(this, text, "Fehler in der Datensatzverwaltung:");
                dims_[2]->SetFocus();
                client_->Windows().PropagateDataSet(1, n);
                return false;
            } else {
                const int32_t sizes[2] = {int32_t(a), int32_t(b)};
                // Unlike SetElements, this builds Z anew even when the counts are the old ones, so
                // its former values are replaced by zeros.
                set->Z.ConstructN(kArryDouble, 2, sizes);
                set->Z.Zero();
            }
            set->noZ = set->Z.NumDims() > 0 ? 0 : 1;
            if (form == kForm3DGrid) {
                SetElements(set->X, a);
                SetElements(set->Y, b);
            } else {
                if (dims_[0]->IsModified()) SetElements(set->X, x);
                if (dims_[1]->IsModified()) SetElements(set->Y, dims_[1]->ParseValue());
            }
        } else if (form == kFormFree) {
            if (dims_[0]->IsModified()) SetElements(set->X, x);
            if (dims_[1]->IsModified()) SetElements(set->Y, dims_[1]->ParseValue());
        }
    } catch (const AnyError& error) {
        DataSetCreationError(this, error.Message());
        return false;
    } catch (const std::bad_alloc&) {
        DataSetCreationError(this, nullptr);
        return false;
    }
    // The marks go before the client is told, so that a refresh caused by the change does not find
    // the dimensions still waiting and ask about them.
    ClearModified();
    formChanged_ = false;
    client_->MarkDataSet(n, false);
    client_->DataSetChangedKeepMark(n, true);
    return true;
}

// ---------------------------------------------------------------------------------
// Leaving a page, the name and the reduction of a grid.

bool ZuwsDialog::CanLeavePage() {
    // If sets were deleted, the current number can lie past the end; there is then nothing left to
    // apply the edits to.
    if (state_.current >= client_->Count()) return true;
    switch (ShownPage()) {
    case kPageLayout: {
        if (state_.current < 0) return true;
        // More than a question: on the layout page a yes here dimensions the set and a changed
        // name is committed, so callers must ask before they change the page or the current set.
        if (formChanged_ || DimensionFieldModified()) {
            const int answer = TitledMessageBox(
                this, "Eingegebene Dimensionsdaten auf den ausgewählten Datensatz anwenden?",
                "Datensatzverwaltung:", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL) return false;
            if (answer == IDYES) {
                if (!Dimension()) return false;
            } else {
                // After a no the marks are dropped, or the same question would come again at the
                // next change.
                ClearModified();
                formChanged_ = false;
            }
        }
        CommitName();
        return true;
    }
    case kPageInput:
        return grid_->CanClose();
    default:
        return true;
    }
}

void ZuwsDialog::CommitName() {
    if (!comment_->IsCreated() || !comment_->IsModified()) return;
    std::string text = comment_->GetText();
    if (text.size() > 79) text.resize(79);
    // Unmarked before the client is called, so that a call coming back from the renaming finds
    // nothing left to commit.
    comment_->SetModified(false);
    const VelquoData* set = CurrentSet();
    // Typing and then restoring the old name leaves the field marked but the text equal; the set
    // is not marked or renamed for that.
    if (!set || text == set->Name()) return;
    client_->MarkDataSet(state_.current, true);
    client_->RenameDataSet(state_.current, text.c_str());
}

void ZuwsDialog::ReduceGridToCurve() {
    VelquoData* set = CurrentSet();
    if (!set || set->Z.NumDims() != 2) return;
    const int32_t n = state_.current;
    char axis = 0;
    double v = 0;
    // The one coordinate value is read now, because the steps below overwrite the array it comes
    // from. Without that coordinate array the method leaves the set unchanged. A 1 x 1 grid with a
    // Y value takes this first branch.
    if (set->Z.DimSize(1) == 1 && set->Y.NumDims() > 0) {
        axis = 'X';
        v = set->Y.Value1D(0);
    } else if (set->Z.DimSize(0) == 1 && set->X.NumDims() > 0) {
        axis = 'Y';
        v = set->X.Value1D(0);
    } else {
        return;
    }
    client_->Windows().RefreshDataSetViews(n);
    try {
        // With a single X value the exchange (which transposes Z) puts the one
        // column along the first dimension, as a single Y value has it.
        if (axis == 'Y') set->SwapXY();
        set->Z.FixDim(0, 1);
        // Y takes over the remaining line of Z, so the copy must come before Z is destroyed.
        set->Y.Copy(set->Z, 0);
        set->Z.Destroy();
        set->noZ = 1;
    } catch (const AnyError& error) {
        DataSetCreationError(this, error.Message());
        return;
    } catch (const std::bad_alloc&) {
        DataSetCreationError(this, nullptr);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%c=%g", axis, v);
    client_->AppendDataSetName(n, text);
    ClearModified();
    client_->DataSetChanged(n, false);
}

// ---------------------------------------------------------------------------------
// Pages.

void ZuwsDialog::SwitchPage(int32_t k) {
    // A start value can carry 6 or 7 in its page bits; such numbers end here.
    if (k < 0 || k >= kPageCount) return;
    const int32_t shown = ShownPage();
    if (k == shown) {
        // Choosing the column again while collapsed to it works as a toggle and brings back the
        // last real page.
        if (k == kPageCollapseColumn && IsCollapsed()) SwitchPage(state_.lastPage);
        return;
    }
    if (!CanLeavePage()) return;
    if (IsCollapsed()) {
        // Expands before the new page is shown. Between the two collapsed states no size is
        // restored, and lastPage keeps the real page seen before the collapse.
        if (k < kPageCollapseColumn) RestoreSize();
    } else {
        state_.lastPage = shown;
    }
    // Without the blocker SetSel would call TabChanged while shownPage_ is still the old page, and
    // the whole switch would run a second time.
    const QSignalBlocker quiet(tabs_->Widget());
    tabs_->SetSel(k);
    tabs_->ShowPage(-1);
    ShowCurrentPage(true);
}

void ZuwsDialog::TabChanged(int32_t k) {
    // Reacts to a click, when the tab bar has already moved on: shownPage_ still names the page
    // being left. A negative value means that set-up has not shown a page yet.
    const int32_t shown = shownPage_;
    if (k == shown || shown < 0) return;
    if (!CanLeavePage()) {
        // The page refused to be left, so the tab bar is put back, silently, to avoid another call
        // of this method.
        const QSignalBlocker quiet(tabs_->Widget());
        tabs_->SetSel(shown);
        tabs_->ShowPage(-1);
        return;
    }
    if (shown >= kPageCollapseColumn) {
        if (k < kPageCollapseColumn) RestoreSize();
    } else {
        state_.lastPage = shown;
    }
    ShowCurrentPage(true);
}

void ZuwsDialog::ShowCurrentPage(bool refill) {
    const int32_t page = tabs_->GetSel();
    shownPage_ = page;
    // The grid's frame and bars are windows of the dialog: they follow the grid.
    grid_->Relayout(false);
    if (page != kPageInput && grid_->Frame()) grid_->Frame()->ShowWindow(SW_HIDE);
    if (refill) {
        // The grid edits the set's own arrays, so it is detached as soon as its page is left and
        // does not hold on to a set that may be changed or deleted elsewhere.
        if (page != kPageInput) grid_->SetDataSet(nullptr, false, true);
        Diagram* kept = preview_->CurrentDiagram();
        // With the box checked the diagram itself stays for the next preview and just its curves
        // are removed; otherwise the preview starts empty.
        if (IsDlgButtonChecked(kFixDiagram) == BST_CHECKED && kept) {
            CurvesOf(*kept).DeleteCurve(-1);
        } else {
            preview_->RemoveAllDiagrams();
        }
    }
    SetDlgItemText(kCollapseButton, page >= kPageCollapseColumn ? ">>" : "&^");
    if (page >= kPageCollapseColumn) {
        Collapse(page);
        return;
    }
    if (refill) FillPage(page);
}

void ZuwsDialog::FillPage(int32_t page) {
    switch (page) {
    case kPageLayout:
        ApplyFormRules();
        FillLayoutButtons();
        break;
    case kPageEdit:
        FillEditList();
        UpdateTransferButtons();
        break;
    case kPageGraphics:
        ShowPreview();
        break;
    case kPageInput:
        AttachGrid();
        break;
    default:
        break;
    }
}

// Collapses the window to the main column (page 4) or the top row (page 5)
// without moving it; the growth is put aside for the restore.
void ZuwsDialog::Collapse(int32_t page) {
    if (!Widget()) return;
    const int32_t gx = growthX_, gy = growthY_;
    Window* tabs = GetDlgItem(kTabs);
    Window* list = GetDlgItem(kMainList);
    // The tab control has moved right by the growth, so its template position is the width of the
    // main column: standing at 200 after a growth of 80, it gives 120.
    const int32_t width = tabs->Widget()->x() - gx;
    const int32_t height = page == kPageCollapseTop ? list->Widget()->y() : Widget()->height();
    // Keeps EvSize from arranging for this resize. Arrange would read the small window as a growth
    // of 0 and pull the controls back, while they are meant to stay where they are until the
    // window is expanded.
    arranging_ = true;
    SetMinimumTrackSize(0, 0);
    Widget()->resize(std::max(width, 1), std::max(height, 1));
    arranging_ = false;
    // Until the restore these fields hold the growth, not the full size; RestoreSize and Destroy
    // both add the template size to them.
    state_.savedWidth = gx;
    state_.savedHeight = gy;
    const QSignalBlocker quiet(tabs_->Widget());
    // Both kinds of collapse leave the tab control on the column tab; which one is in force stands
    // in shownPage_ alone.
    tabs_->SetSel(kPageCollapseColumn);
    shownPage_ = page;
}

void ZuwsDialog::RestoreSize() {
    // With a template width of 640 and 80 put aside the window becomes 720 wide. Arrange then
    // finds the controls already moved by 80 and changes nothing; if the saved size was reset to
    // 0, it moves them back by 80.
    const int32_t w = initialWidth_ + state_.savedWidth;
    const int32_t h = initialHeight_ + state_.savedHeight;
    arranging_ = true;
    Widget()->resize(w, h);
    arranging_ = false;
    Arrange();
}

// Moves the controls after a size change: the tab control and the pages to the
// right, the lists taller; never smaller than the template layout.
void ZuwsDialog::Arrange() {
    if (!Widget() || initialWidth_ == 0) return;
    // The size put aside is used up at this point; RestoreSize has read it before calling.
    state_.savedWidth = state_.savedHeight = 0;
    const int32_t wantX = std::max(0, Widget()->width() - initialWidth_);
    const int32_t wantY = std::max(0, Widget()->height() - initialHeight_);
    // The controls are moved by the difference from the last arrangement, so repeated calls do not
    // add up: 80 wanted after 50 already given moves them by 30.
    const int32_t dw = wantX - growthX_, dh = wantY - growthY_;
    if (dw == 0 && dh == 0) return;
    auto shift = [this](int id, int dx, int dy, int gx, int gy) {
        Window* c = GetDlgItem(id);
        if (!c || !c->Widget()) return;
        QWidget* w = c->Widget();
        w->setGeometry(w->x() + dx, w->y() + dy, w->width() + gx, w->height() + gy);
    };
    shift(kTabs, dw, 0, 0, dh);
    // The edit list is left out because it gets its shift to the right below, together with its
    // growth in height. The grid (11570) is moved right by this loop and just made taller further
    // down.
    if (dw)
        for (const TabPageDef& page : kPages)
            for (int32_t i = 0; i < page.count; ++i)
                if (page.ids[i] != kEditList) shift(page.ids[i], dw, 0, 0, 0);
    if (dh)
        for (int id : {11621, 11628, 11627, 1113, 11593})
            shift(id, 0, dh, 0, 0);
    shift(kEditList, dw, 0, 0, dh);
    shift(kMainList, 0, 0, dw, dh);
    shift(11590, dw, dh, 0, 0);
    shift(11591, dw, dh, 0, 0);
    shift(11570, 0, 0, 0, dh);
    Invalidate();
    growthX_ += dw;
    growthY_ += dh;
}

void ZuwsDialog::EvSize(UINT sizeType, const SIZE& size) {
    HDialog::EvSize(sizeType, size);
    // While collapsed the window's size says nothing about the layout, so the controls stay in
    // place.
    if (!arranging_ && !IsCollapsed()) Arrange();
}

void ZuwsDialog::ClientGrown(int dy) {
    HDialog::ClientGrown(dy);
    // The template height follows the height the base class added; otherwise Arrange would take dy
    // for growth and stretch the lists by it.
    initialHeight_ += dy;
}

void ZuwsDialog::FillEditList() {
    // The edit list has a selection of its own, which survives the refill; the current set is used
    // when there is none.
    const int32_t keep = EditSelection();
    editList_->Fill(2, keep >= 0 ? keep : std::max(state_.current, 0), true, false, 50);
}

void ZuwsDialog::AttachGrid() {
    const int32_t sel = MainSelection();
    VelquoData* set = sel >= 0 ? client_->At(sel) : nullptr;
    // A set the grid cannot edit leaves it empty rather than showing the previous set.
    if (set && DSetGrid::CanEdit(manager::ClassifySet(set))) {
        grid_->SetDataSet(set, false, true);
    } else {
        grid_->SetDataSet(nullptr, false, true);
    }
    grid_->Relayout(true);
}

// ---------------------------------------------------------------------------------
// Window life.

bool ZuwsDialog::CanClose() {
    return CanLeavePage();
}

void ZuwsDialog::Destroy(int retValue) {
    if (Widget()) {
        // Must run before the base class destroys the window whose size and position are read
        // here. Collapsed, the saved fields hold the growth, say 80, and adding the template's 640
        // turns it into the full width of 720 that SetupWindow expects.
        if (!IsCollapsed()) {
            state_.lastPage = ShownPage();
            state_.savedWidth = Widget()->width();
            state_.savedHeight = Widget()->height();
        } else {
            state_.savedWidth += initialWidth_;
            state_.savedHeight += initialHeight_;
            state_.reopenCollapsed = true;
        }
        state_.position = PackPosition(Widget()->pos());
        client_->Post(WM_LAYERFOCUS, 2, 0);
    }
    HDialog::Destroy(retValue);
}

bool ZuwsDialog::PreProcessMsg(MSG& msg) {
    // The manager's own shortcuts are tried first; a key they take does not reach the general
    // dialog handling.
    if (const AccelTable* keys = FindAccelTable(kManagerAccelerators))
        if (keys->Translate(*this, msg)) return true;
    return HDialog::PreProcessMsg(msg);
}

LRESULT ZuwsDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (wParam == 0) {
            Refresh();
            return 0;
        }
        if (wParam == kTimerActivate) {
            // The timer is stopped on its first tick, so the client is told once.
            KillTimer(kTimerActivate);
            client_->Post(WM_LAYERFOCUS, 1, 0);
            return 0;
        }
        break;
    case WM_DROPDATASETS:
        return ListRequest(wParam, lParam);
    case WM_DROPFILES:
        // Files dropped from the desktop are imported by the client.
        EnableWindow(false);
        client_->Send(shell::WM_FILESDROPPED, wParam, 1);
        EnableWindow(true);
        return 0;
    case WM_DSETGRIDMENU:
        // lParam carries the address of a point that is read during this call, so the message has
        // to be sent, not posted with a local variable.
        if (lParam) grid_->ShowContextMenu(*reinterpret_cast<const POINT*>(lParam), this);
        return 0;
    case WM_DSETGRIDMODIFIED:
        // The grid edits the set's own arrays: the other windows are told.
        if (wParam && lParam && CurrentSet()) client_->DataSetChanged(state_.current, true);
        return 0;
    default:
        break;
    }
    return HDialog::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------
// The client's manager.

DataSetManager::~DataSetManager() {
    // Calls the base class version on purpose of the qualified name: it skips ZuwsDialog::Destroy,
    // so no state is saved and no message is posted to the client.
    if (dialog_ && dialog_->IsCreated()) dialog_->HDialog::Destroy(0);
    dialog_.reset();
}

ZuwsDialog* DataSetManager::Dialog() const {
    // The object can outlive its window after a close; such a dialog counts as not open, and Open
    // replaces it with a new one.
    return dialog_ && dialog_->IsCreated() ? dialog_.get() : nullptr;
}

ZuwsDialog* DataSetManager::Open(int32_t start) {
    if (ZuwsDialog* open = Dialog()) {
        if (start >= 0) open->OpenAt(start);
        open->ShowWindow(SW_SHOWNORMAL);
        open->BringWindowToTop();
        return open;
    }
    dialog_ = std::make_unique<ZuwsDialog>(&client_, state_, start);
    if (!dialog_->CreateWithIcon(kManagerTemplate)) {
        // A dialog whose window could not be created is dropped, and the caller gets a null
        // pointer.
        dialog_.reset();
        return nullptr;
    }
    dialog_->ShowWindow(SW_SHOWNORMAL);
    return dialog_.get();
}

void DataSetManager::Close() {
    if (ZuwsDialog* open = Dialog()) open->CloseWindow(IDCANCEL);
}

void DataSetManager::UpdateDataSetDialogs(uint32_t flagWord) {
    if (ZuwsDialog* open = Dialog()) open->ClientChanged(flagWord);
}

void DataSetManager::RefreshLists() {
    if (ZuwsDialog* open = Dialog()) open->RefreshLists();
}

void DataSetManager::CurveStyleChanged(int32_t n) {
    if (ZuwsDialog* open = Dialog()) open->CurveStyleChanged(n);
}

int32_t DataSetManager::ProjectPosition() const {
    ZuwsDialog* open = Dialog();
    if (!open || !open->Widget()) return kNoPosition;
    // Same packing as ZuwsState::position, so the value can be handed back to OpenAtPosition.
    return PackPosition(open->Widget()->pos());
}

void DataSetManager::OpenAtPosition(int32_t position) {
    // Stored first, because both ways below read it: MoveToPosition for an open dialog,
    // SetupWindow for a new one.
    state_.position = position;
    if (ZuwsDialog* open = Dialog()) {
        open->MoveToPosition();
        return;
    }
    Open();
}

void DataSetManager::CloseForProject() {
    // The qualified call bypasses ZuwsDialog::Destroy, so neither CanLeavePage nor the saving of
    // the state runs. The dialog was given state_ by reference and must be gone before it is
    // reset.
    if (ZuwsDialog* open = Dialog()) open->HDialog::Destroy(IDCANCEL);
    dialog_.reset();
    state_ = ZuwsState{};
}

DataSetManager& DataSetManager::Of(Velquo& client) {
    if (auto* manager = dynamic_cast<DataSetManager*>(client.ManagerDialogs())) return *manager;
    auto made = std::make_unique<DataSetManager>(client);
    // The reference is taken before the move, after which made is empty; from then on the client
    // owns the manager.
    DataSetManager& manager = *made;
    client.SetManagerDialogs(std::move(made));
    return manager;
}

void ToggleDataSetManager(Velquo& client) {
    DataSetManager& manager = DataSetManager::Of(client);
    if (manager.Dialog()) {
        manager.Close();
    } else {
        manager.Open();
    }
}

void RegisterDataSetManager() {
    RegisterDocwinResources();
    Velquo::SetDefaultManagerOpener(&ToggleDataSetManager);
}
