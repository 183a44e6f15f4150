// The data-set list and combo boxes and the drag of data sets between windows.
#include "docwin/dset_list.h"

#include "core/datasets/dset_classify.h"
#include "platform/qt/keys.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/message_boxes.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kNoRoomText =
    "Wegen Speichermangel können nicht alle Datensätze aufgeführt werden!";

// Number of entries still accepted before refusal starts; negative means no limit. The list and
// the combo box draw on the same count.
int32_t g_refuseAfter = -1;
// Otherwise the answer 0 to 6 whose shape is shown, which also means that one Qt override cursor
// is in force.
int32_t g_cursor = -1; // -1 the arrow

// An entry the list takes, unless the test seam makes it refuse.
bool ListTakes() {
    // Once the count has reached 0 it stays there, and further entries are refused until a new
    // value is set. With 2, two entries are taken and the third is not.
    if (g_refuseAfter < 0) return true;
    if (g_refuseAfter == 0) return false;
    --g_refuseAfter;
    return true;
}

win::UINT KeyState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    win::UINT keys = 0;
    if (buttons & Qt::LeftButton) keys |= win::MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= win::MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= win::MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= win::MK_CONTROL;
    return keys;
}

// The content code of a set in a list: "2D", "2D,3D", "2D,z", "3D" or the
// arrays present ("x,y", "---").
std::string ContentCode(int32_t bits) {
    // A curve decides first, then a grid. A point list adds "3D" only beside a curve; alone it
    // falls through to the letters of its arrays.
    if (bits & kXyzCurve) {
        if (bits & (kXyzGrid | kXyzPointList)) return "2D,3D";
        return (bits & kXyzHasZ) ? "2D,z" : "2D";
    }
    if (bits & kXyzGrid) return "3D";
    std::string code;
    for (auto [bit, name] : {std::pair{kXyzHasX, "x"}, {kXyzHasY, "y"}, {kXyzHasZ, "z"}}) {
        if (!(bits & bit)) continue;
        if (!code.empty()) code += ",";
        code += name;
    }
    return code.empty() ? "---" : code;
}

int32_t SetBits(const VelquoData& set) {
    return ClassifyXYZ(&set.X, &set.Y, set.HasZ() ? &set.Z : nullptr);
}

// Kind 1 takes everything, even a set without data, and kind 4 looks at one bit alone. The other
// kinds need a curve, grid or point list first; 2 then asks for at least one array, 3 for both x
// and y, and the rest ask nothing more.
bool KindTakes(int32_t kind, int32_t bits) {
    if (kind == 1) return true;
    if (kind == 4) return (bits & kXyzZ2D) != 0;
    if (!(bits & (kXyzCurve | kXyzGrid | kXyzPointList))) return false;
    if (kind == 2) return (bits & (kXyzHasX | kXyzHasY | kXyzHasZ)) != 0;
    if (kind == 3) return (bits & kXyzHasX) && (bits & kXyzHasY);
    return true;
}

// Turns the viewport's mouse events into the list's drag handlers.
class DragFilter : public QObject {
public:
    DragFilter(DListBox* list, QObject* parent) : QObject(parent), list_(list) {}
    // Returning true keeps the event from the Qt list. Presses and releases of other buttons, and
    // moves without a drag, go through unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
            t != QEvent::MouseMove)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = me->position().toPoint();
        const win::POINT at{p.x(), p.y()};
        win::UINT keys = KeyState(me->modifiers(), me->buttons());
        if (t == QEvent::MouseButtonPress) {
            if (me->button() != Qt::LeftButton) return false;
            list_->EvLButtonDown(keys, at);
            // Qt would reduce a multiple selection to the pressed entry here. If no drag follows,
            // EvLButtonUp makes up for the swallowed click.
            return list_->DragState() == 2; // keeps the selection to be dragged
        }
        if (t == QEvent::MouseMove) {
            if (list_->DragState() <= 0) return false;
            list_->EvMouseMove(keys, at);
            // Swallowed from the press onwards, so that Qt does not extend the selection while the
            // mouse is dragged.
            return true;
        }
        if (me->button() != Qt::LeftButton) return false;
        list_->EvLButtonUp(keys, at);
        return false;
    }

private:
    DListBox* list_;
};

} // namespace

// One record serves every list, and its address travels in the drop messages. Its fields change
// meaning: x and y hold the press point in the viewport until the drag starts, then screen
// coordinates; keys holds key flags for the query and the target's answer afterwards.
DropRecord& TheDropRecord() {
    static DropRecord record;
    return record;
}

int32_t DragCursorShownForTesting() {
    return g_cursor;
}

void SetDataSetListRefusalForTesting(int32_t n) {
    g_refuseAfter = n;
}

// DListBox -----------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(DListBox, HListBox, win::OnKey<&DListBox::EvKeyDown>(win::WM_KEYDOWN),
                         win::OnMessage<&DListBox::EvGetDlgCode>(win::WM_GETDLGCODE))

win::LRESULT DListBox::EvGetDlgCode(win::WPARAM key, win::LPARAM) {
    // Esc during a drag ends the drag, not the dialog.
    if (dragState_ > 0 && key == win::VK_ESCAPE) return win::DLGC_WANTALLKEYS;
    return DefaultProcessing();
}

DListBox::DListBox(win::Window* parent, int id, Velquo* client)
    : HListBox(parent, id), client_(client), iterator_(client) {}

// Above state 2 an application-wide override cursor is set, which would outlive the list if it
// were not taken back here.
DListBox::~DListBox() {
    if (dragState_ > 2) SetDragCursor(-1);
}

// Qt delivers a list's mouse events to its viewport, so the filter goes there. The list widget is
// the filter's parent and deletes it.
void DListBox::SetupWindow() {
    HListBox::SetupWindow();
    if (QListWidget* list = List())
        filter_ = new DragFilter(this, list), list->viewport()->installEventFilter(filter_);
}

// States: -1 dragging disabled, 0 idle, 1 button pressed, 2 pressed on an entry of a multiple
// selection, 3 dragging, 4 dragging where nothing takes the sets. The cursor is tested against the
// old state, so this must come before the new one is stored.
void DListBox::EndDrag(int32_t next) {
    if (dragState_ > 2) SetDragCursor(-1);
    captured_ = false;
    dragState_ = next;
}

// State -1 makes the mouse handlers return at once and lasts until dragging is enabled again,
// since CancelDrag and the handlers reset positive states only.
void DListBox::EnableDrag(bool on) {
    EndDrag(on ? 0 : -1);
}

void DListBox::CancelDrag() {
    if (dragState_ > 0) EndDrag(0);
}

int32_t DListBox::SetAt(int32_t position) const {
    return position >= 0 && size_t(position) < numbers_.size() ? numbers_[size_t(position)] : -1;
}

// Lists the sets that kind admits and notes each one's number in numbers_, which ties list
// positions to sets from then on. Then the entry of set n, or of the next listed one, is selected;
// n = -1 stands for the active set. Without clear, the entries are added behind those present.
void DListBox::Fill(int32_t kind, int32_t n, bool clear, bool unsavedSigns, int32_t width) {
    if (!client_) return;
    if (n == -1) n = client_->ActiveDataSet();
    if (clear) ClearList();
    if (int32_t(numbers_.size()) < client_->Count()) numbers_.assign(size_t(client_->Count()), -1);
    const int32_t active = client_->ActiveDataSet();
    int32_t position = GetCount();
    // At least 4, so that the limit of width - 3 below stays positive.
    width = std::max(width, 4);
    for (VelquoData* set = iterator_.GoTo(0); set && size_t(position) < numbers_.size();
         set = iterator_.Next()) {
        const int32_t i = iterator_.Index();
        const int32_t bits = SetBits(*set);
        if (!KindTakes(kind, bits)) continue;
        const bool isActive = i == active;
        // Braces mark the active set, parentheses the others: "3:{2D} " against "3 (2D) ".
        std::string text = std::to_string(i + 1) + (isActive ? ":{" : " (");
        text += ContentCode(bits);
        if (unsavedSigns && (set->flags & kSetUnsaved)) text += " *";
        text += isActive ? "} " : ") ";
        const size_t limit = size_t(width) - 3; // characters of the whole text
        const std::string name = set->Name();
        if (text.size() + name.size() <= limit) {
            text += name;
        } else {
            // The dots count towards the limit. Width 20 allows 17 characters, so "3 (2D) " with
            // the name "Messung lang 1" is cut to "3 (2D) Messung la" and ends as "3 (2D)
            // Messung...".
            text = (text + name).substr(0, limit);
            if (text.size() >= 3) text.replace(text.size() - 3, 3, "...");
        }
        // The first refusal ends the filling with one message; entries already listed stay, and
        // the selection below still takes place.
        if (!ListTakes() || InsertString(text, -1) < 0) {
            ErrorBox(Parent() ? Parent() : this, kNoRoomText);
            break;
        }
        numbers_[size_t(position++)] = i;
    }
    const int32_t count = GetCount();
    if (count <= 0) return;
    // The last entry serves when no listed set reaches n. With sets 0, 2 and 5 listed, n = 3
    // selects set 5 at position 2, and n = 7 selects it as well.
    int32_t select = count - 1;
    for (int32_t p = 0; p < count; ++p)
        if (SetAt(p) >= n) {
            select = p;
            break;
        }
    SelectIndex(select);
}

// A multiple-selection list has no single current set and answers -1 even when just one entry is
// selected.
int32_t DListBox::CurrentSet() const {
    if (IsMultipleSel()) return -1;
    return SetAt(GetSelIndex());
}

// Gives set numbers, not list positions. In a single-selection list with nothing chosen, no number
// is appended.
int32_t DListBox::GetSelectedSets(IndexList& list) const {
    list.Prepare(0);
    if (!IsMultipleSel()) {
        if (const int32_t n = CurrentSet(); n >= 0) list.Append(n);
        return list.Count();
    }
    for (int p : GetSelIndexes())
        list.Append(SetAt(p));
    return list.Count();
}

// A code from 0 up is a list position, -1 selects nothing, -2 everything (multiple selection
// only), -3 the unsaved sets, and any other negative code the active set.
void DListBox::SelectSpecial(int32_t code) {
    const int32_t count = GetCount();
    if (count <= 0) return;
    if (code >= 0) {
        SelectIndex(code);
        return;
    }
    if (code == -1 || code == -2) {
        if (IsMultipleSel())
            SetSel(-1, code == -2);
        else if (code == -1)
            SetSelIndex(-1);
        return;
    }
    // Runs backwards so that in a single-selection list, where each match replaces the one before,
    // the topmost match remains. With multiple selection every entry is switched on or off.
    for (int32_t p = count - 1; p >= 0; --p) {
        const int32_t n = SetAt(p);
        const VelquoData* set = client_ ? client_->At(n) : nullptr;
        const bool on = code == -3 ? set && (set->flags & kSetUnsaved)
                                   : client_ && n == client_->ActiveDataSet();
        if (IsMultipleSel())
            SetSel(p, on);
        else if (on)
            SetSelIndex(p);
    }
}

void DListBox::SelectItems(const IndexList& list, bool on) {
    for (int32_t k = 0; k < list.Count(); ++k) {
        // Only the first GetCount() numbers belong to entries; the slots behind them may hold -1
        // or leftovers of a longer list. Sets that are not listed are passed over, and other
        // entries keep their selection.
        const auto it = std::find(numbers_.begin(), numbers_.begin() + GetCount(), list.At(k));
        if (it == numbers_.begin() + GetCount()) continue;
        const int p = int(it - numbers_.begin());
        if (IsMultipleSel())
            SetSel(p, on);
        else if (on)
            SetSelIndex(p);
    }
}

// An entry must have all the given bits, whereas CountFlagged is content with one. The matches are
// added to the present selection, and the iterator of the passed table ends behind the last set.
void DListBox::SelectFlagged(PlotSelection& selection, uint16_t bits) {
    IndexList list;
    for (VelquoData* set = selection.GoTo(0); set; set = selection.Next())
        if ((PlotSelection::Flags(*selection.CurrentEntry()) & bits) == bits)
            list.Append(selection.Index());
    SelectItems(list, true);
}

int32_t DListBox::EntryAt(const win::POINT& point) const {
    QListWidget* list = List();
    if (!list || list->count() == 0) return -1;
    const int h = list->sizeHintForRow(0);
    if (h <= 0) return -1;
    // Takes every row to be as high as the first. With 16-pixel rows, y = 40 and top entry 3 this
    // gives 2 + 3 = 5. The test of y below is needed because a small negative y also divides to 0
    // and would hit the top entry.
    const int p = point.y / h + GetTopIndex();
    return point.y >= 0 && p < list->count() ? p : -1;
}

// Only prepares a drag: it starts once the mouse has moved far enough. Presses with Shift or Ctrl
// are left to the list for changing the selection, as are those beside the entries.
void DListBox::EvLButtonDown(win::UINT keys, const win::POINT& point) {
    if (dragState_ > 0) EndDrag(0);
    if (dragState_ < 0) return;
    if (keys & (win::MK_SHIFT | win::MK_CONTROL)) return;
    const int32_t p = EntryAt(point);
    if (p < 0) return;
    dragState_ = 1;
    // Pressing one of several selected entries may mean dragging them all, so the selection has to
    // survive until the release.
    if (IsMultipleSel() && GetSelCount() > 1 && GetSel(p)) dragState_ = 2;
    TheDropRecord().x = point.x;
    TheDropRecord().y = point.y;
    captured_ = true;
}

void DListBox::EvMouseMove(win::UINT keys, const win::POINT& point) {
    if (dragState_ <= 0) return;
    DropRecord& r = TheDropRecord();
    if (dragState_ <= 2) {
        // Up to 2 pixels in each direction still count as a click: from (10, 10), a move to (12,
        // 8) does nothing and one to (13, 10) starts the drag.
        if (std::abs(point.x - r.x) <= 2 && std::abs(point.y - r.y) <= 2) return;
        if (!captured_) return;
        // Collected now rather than at the press, because in state 1 the list processes the press
        // only after EvLButtonDown has returned. It must also precede the first query, which hands
        // this record to the windows.
        GetSelectedSets(r.sets);
        SetDragCursor(1);
        dragState_ = 3;
        return;
    }
    if (FindDropTarget(keys, point)) {
        // FindDropTarget has replaced the key flags with the target's answer, which picks the
        // cursor.
        SetDragCursor(r.keys);
        dragState_ = 3;
    } else if (dragState_ != 4) {
        SetDragCursor(0);
        dragState_ = 4;
    }
}

void DListBox::EvLButtonUp(win::UINT keys, const win::POINT& point) {
    if (dragState_ <= 0) return;
    // The button came up without a drag: do what the swallowed press would have done and select
    // just the entry under the mouse.
    if (dragState_ == 2) {
        const int32_t p = EntryAt(point);
        SetSel(-1, false);
        if (p >= 0) SetSel(p, true);
    }
    if (dragState_ > 2) {
        // The target is asked again at the point of release; without one nothing is dropped. The
        // query left its answer in keys, so the key flags are put back before the sets are handed
        // over.
        if (win::Window* target = FindDropTarget(keys, point)) {
            TheDropRecord().keys = int32_t(keys);
            target->Send(WM_DROPDATASETS, kDropTake,
                         reinterpret_cast<win::LPARAM>(&TheDropRecord()));
        }
    }
    EndDrag(0);
}

// Esc is used up here even when no drag is running. Ctrl+C and Ctrl+V go to the parent with the
// current set's number, -1 in a multiple-selection list; other keys take the default way.
void DListBox::EvKeyDown(win::UINT key, win::UINT, win::UINT) {
    if (key == win::VK_ESCAPE) {
        CancelDrag();
        return;
    }
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    const bool shift = win::GetKeyState(win::VK_SHIFT) < 0;
    if ((key == 'C' || key == 'V') && ctrl && !shift) {
        if (Parent())
            Parent()->Send(WM_DROPDATASETS, key == 'C' ? kDropCopy : kDropPaste,
                           win::LPARAM(CurrentSet()));
        return;
    }
    DefaultProcessing();
}

// Asks the window under the mouse and then its parents in turn. An answer from 1 to 6 accepts and
// is stored in keys, kDropRefused ends the search, and any other answer passes the question on to
// the parent.
win::Window* DListBox::FindDropTarget(win::UINT keys, const win::POINT& point) {
    DropRecord& r = TheDropRecord();
    r.keys = int32_t(keys);
    QListWidget* list = List();
    if (!list) return nullptr;
    const QPoint global = list->viewport()->mapToGlobal(QPoint(point.x, point.y));
    r.x = global.x();
    r.y = global.y();
    QWidget* under = QApplication::widgetAt(global);
    if (!under) return nullptr;
    for (win::Window* w = win::Window::FromWidget(under); w; w = w->Parent()) {
        const win::LRESULT answer =
            w->Send(WM_DROPDATASETS, kDropQuery, reinterpret_cast<win::LPARAM>(&r));
        if (answer >= 1 && answer <= 6) {
            r.keys = int32_t(answer);
            return w;
        }
        if (answer == kDropRefused) return nullptr;
    }
    return nullptr;
}

// Qt stacks override cursors, so the first shape is set, later ones only change it, and a negative
// answer restores once; g_cursor tells which case applies. Answers above 6 show the forbidden
// sign, like 0.
void DListBox::SetDragCursor(int32_t answer) {
    static const Qt::CursorShape shapes[7] = {
        Qt::ForbiddenCursor, Qt::DragMoveCursor, Qt::DragCopyCursor, Qt::DragLinkCursor,
        Qt::DragMoveCursor,  Qt::DragCopyCursor, Qt::DragCopyCursor};
    const int32_t shown = answer < 0 ? -1 : (answer >= 1 && answer <= 6 ? answer : 0);
    if (shown < 0) {
        if (g_cursor >= 0) QApplication::restoreOverrideCursor();
    } else if (g_cursor < 0) {
        QApplication::setOverrideCursor(QCursor(shapes[shown]));
    } else {
        QApplication::changeOverrideCursor(QCursor(shapes[shown]));
    }
    g_cursor = shown;
}

// SetBox -------------------------------------------------------------------------

SetBox::SetBox(win::Window* parent, int id, Velquo* client, int32_t capacity)
    : IdxComboBox(parent, id, capacity, 0), selection_(client) {}

// 1 when the set was added, 0 when it cannot be drawn, -1 when there is no such set or the box
// refused it. The text counts from 1 while the stored value is the set's number from 0: n = 4
// reads "5. Datensatz".
int SetBox::AddEntry(int n) {
    const int32_t keep = selection_.Index();
    int result = -1;
    if (VelquoData* set = selection_.GoTo(n)) {
        result = 0;
        if (DimensionKind(*set) != 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%d. Datensatz", n + 1);
            if (ListTakes() && AddItem(text, n)) {
                result = 1;
            } else {
                ErrorBox(Parent() ? Parent() : this, kNoRoomText);
                result = -1;
            }
        }
    }
    selection_.GoTo(keep);
    return result;
}

bool SetBox::CurrentIsDrawable() {
    const VelquoData* set = selection_.client ? selection_.client->At(GetCurValue()) : nullptr;
    return set && DimensionKind(*set) != 0;
}

// Works on its own copy, so later steps do not move the caller's iterator. When no set is shown,
// the box keeps its choice.
void SetBox::UseSelection(const PlotSelection& selection) {
    selection_.AssignFrom(selection);
    for (VelquoData* set = selection_.GoTo(0); set; set = selection_.Next())
        if (*selection_.CurrentEntry() & kSelShown) {
            SelectValue(selection_.Index());
            return;
        }
}

void SetBox::SelectSet(int32_t n) {
    IdxSel::Fill(0, n);
    if (n >= 0) SelectValue(n);
}

int32_t SetBox::NextFlagged(bool restart) {
    // The chain may have changed since the last step.
    selection_.DropCache();
    // Continues from the value shown in the box, not from the iterator, so a choice made in
    // between counts. With sets 1 and 4 shown and 1 chosen, the search starts at 2 and finds 4;
    // the next call returns -1 and leaves 4 chosen.
    const int32_t start = restart ? 0 : GetCurValue() + 1;
    for (VelquoData* set = selection_.GoTo(std::max(start, 0)); set; set = selection_.Next())
        if (*selection_.CurrentEntry() & kSelShown) {
            SelectValue(selection_.Index());
            return selection_.Index();
        }
    return -1;
}
