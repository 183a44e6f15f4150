// The drag lists: moving entries with a log of the steps, checks, tags, removal,
// and telling the owner.
#include "uikit/controls/drag_list.h"

#include "platform/qt/keys.h"
#include "platform/base/win_constants.h"

#include <algorithm>

// The lists hold the visible entries, while the owner holds the real data and learns of changes in
// two ways. Moves and removals go through MoveEntry and RemoveLogged, which change the list box,
// append a step to the owner's log and set `changed`. Check and tag changes set `changed` without
// a step. NotifyIfChanged then hands the list to the owner's Apply if the owner applies at once;
// otherwise `changed` stays set. A mouse drag runs BeginDrag, Dragging, Dropped in that order,
// sharing `dragSource` and `insertLine`.
intptr_t DragListData::Request(HDragList*, int32_t, intptr_t) {
    return 0;
}

// Undoes the steps from the newest back to the oldest, because each logged position refers to the
// list as it stood at that step. Example: A B C D with steps {1,3} and {0,-1} becomes C D B. For
// position 1 (D), undoing the removal gives 2 and undoing the move gives 3, where D began.
int32_t DragListData::MapIndex(int32_t position) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->to < 0) { // a removal: every later position was one higher
            if (position >= it->from) ++position;
            continue;
        }
        if (position == it->to) {
            position = it->from;
            continue;
        }
        // Undoing a move takes the entry out at `to` and puts it back at `from`, so the two shifts
        // must run in this order. After {1,3}, position 2 is not above 3 but is at least 1, and so
        // becomes 3.
        if (position > it->to) --position;
        if (position >= it->from) ++position;
    }
    return position;
}

// ---------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(HDragList, win::ListBox,
                         win::OnKey<&HDragList::EvKeyDown>(win::WM_KEYDOWN),
                         win::OnMessage<&HDragList::EvKillFocus>(win::WM_KILLFOCUS),
                         win::OnMessage<&HDragList::EvContextMenu>(win::WM_CONTEXTMENU))

void HDragList::EvKeyDown(win::UINT key, win::UINT, win::UINT) {
    // Escape is not consumed here: after the insertion line is gone the key still reaches the
    // default processing.
    if (key == win::VK_ESCAPE && insertLine >= 0) {
        insertLine = -1;
        UpdateBand();
    }
    if (key == win::VK_SPACE && SpaceKey(GetSelIndex())) return;
    if (key == win::VK_DELETE) {
        uint32_t modifiers = 0;
        // GetKeyState sets the high bit while a key is down, which makes its result negative.
        if (win::GetKeyState(win::VK_CONTROL) < 0) modifiers |= win::MK_CONTROL;
        if (win::GetKeyState(win::VK_SHIFT) < 0) modifiers |= win::MK_SHIFT;
        DeleteEntry(modifiers, GetSelIndex());
        return;
    }
    DefaultProcessing();
}

win::LRESULT HDragList::EvKillFocus(win::WPARAM, win::LPARAM) {
    if (insertLine >= 0) {
        insertLine = -1;
        UpdateBand();
    }
    return DefaultProcessing();
}

HDragList::HDragList(win::Window* parent, int id, DragListData* o)
    : win::ListBox(parent, id), owner(o) {
    if (owner) options |= kDragEnabled;
}

bool HDragList::BeginDrag(int32_t entry, bool inCheckColumn) {
    if (!(options & kDragEnabled)) {
        // Without dragging, a press in the check column still starts a "drag", so
        // that its release can toggle the check.
        if (!inCheckColumn || entry < 0 || entry >= GetCount()) return false;
        dragSource = entry;
        return true;
    }
    // Set before the range check, so it may hold an invalid index after a refused start; Dropped
    // checks it again.
    dragSource = entry;
    options &= ~kDragCursorShown;
    if (entry < 0 || entry >= GetCount()) return false;
    if (!inCheckColumn) options |= kDragCursorShown;
    return true;
}

// Returns a line between entries, not an entry index. At or below the source the line lies under
// the hovered entry, above the source it lies over it: with source 1, hovering 3 gives 4 and
// hovering 0 gives 0.
int32_t HDragList::Dragging(int32_t entry, bool overList, bool aboveFirst) {
    if (!overList) {
        insertLine = -1;
        return -1;
    }
    const int32_t count = GetCount();
    int32_t position = 0;
    if (entry < 0)
        position = aboveFirst ? 0 : count;
    else
        position = std::min(entry >= dragSource ? entry + 1 : entry, count);
    insertLine = position;
    return position;
}

bool HDragList::Dropped(int32_t entry, bool overList, bool aboveFirst, bool) {
    insertLine = -1;
    if (!overList) return false;
    const int32_t count = GetCount();
    if (count <= 0 || dragSource < 0 || dragSource >= count) return false;
    int32_t target = aboveFirst ? 0 : entry;
    if (target < 0 || target > count - 1) target = count - 1;
    if (target == dragSource) return false;
    MoveEntry(dragSource, target);
    NotifyIfChanged();
    return true;
}

void HDragList::MoveEntry(int32_t from, int32_t to) {
    // Text and data must be read before the deletion, which discards both. The delete and insert
    // pair is logged as one step, so MapIndex can follow the entry.
    const std::string text = GetString(from);
    const intptr_t data = GetItemData(from);
    DeleteString(from);
    InsertWithData(text.c_str(), to, data);
    SetSelIndex(to);
    if (owner) owner->LogStep(from, to);
    changed = true;
}

int HDragList::AddWithData(const char* text, intptr_t data) {
    const int at = win::ListBox::InsertString(text ? text : "", -1);
    if (at >= 0) SetItemData(at, data);
    return at;
}

int HDragList::InsertWithData(const char* text, int position, intptr_t data) {
    const int at = win::ListBox::InsertString(text ? text : "", position);
    if (at >= 0) SetItemData(at, data);
    return at;
}

bool HDragList::ReplaceEntry(const char* text, int position, intptr_t data) {
    if (position < 0 || position >= GetCount()) return false;
    if (!text) {
        SetItemData(position, data);
        return true;
    }
    // -1 is a marker only when a text is given; without a text it is stored as ordinary data
    // above.
    if (data == -1) data = GetItemData(position) ^ kEntryChecked;
    const bool selected = GetSelIndex() == position;
    // The entry keeps its position, so no step is logged. The deletion drops the selection, which
    // is why it was noted beforehand.
    DeleteString(position);
    InsertWithData(text, position, data);
    if (selected) SetSelIndex(position);
    return true;
}

// An entry is locked only when both options of its kind are set: exclusive and sticky together
// mean the one checked or tagged entry cannot simply be switched off, and deleting it would do
// just that.
bool HDragList::CanDelete(int32_t entry) const {
    if (entry < 0 || entry >= GetCount()) return false;
    const intptr_t data = GetItemData(entry);
    const int32_t checkedLocked = kDragCheckExclusive | kDragCheckSticky;
    const int32_t taggedLocked = kDragTagExclusive | kDragTagSticky;
    if ((data & kEntryChecked) && (options & checkedLocked) == checkedLocked) return false;
    if ((data & kEntryTagged) && (options & taggedLocked) == taggedLocked) return false;
    return true;
}

// Does not consult CanDelete or check the range; callers decide that first.
void HDragList::RemoveLogged(int32_t entry) {
    DeleteString(entry);
    if (owner) owner->LogStep(entry, -1);
    changed = true;
}

int HDragList::RemoveEntries(int32_t entry) {
    int removed = 0;
    if (entry >= 0) {
        if (!CanDelete(entry)) return 0;
        RemoveLogged(entry);
        return 1;
    }
    const bool keepTagged =
        (options & (kDragTagExclusive | kDragTagSticky)) == (kDragTagExclusive | kDragTagSticky);
    // Going backwards keeps the indexes still to be visited valid after each removal. With -1 even
    // locked entries go. Apply is not run here, so `changed` remains set for a later
    // NotifyIfChanged.
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        const intptr_t data = GetItemData(i);
        if (entry == -2 && ((data & kEntryChecked) || (keepTagged && (data & kEntryTagged))))
            continue;
        RemoveLogged(i);
        ++removed;
    }
    return removed;
}

void HDragList::DeleteEntry(uint32_t modifiers, int32_t entry) {
    if (!(options & kDragDeletable) || entry < 0 || entry >= GetCount()) return;
    int32_t selection = GetSelIndex();
    if (!(modifiers & (win::MK_CONTROL | win::MK_SHIFT))) {
        if (!CanDelete(entry)) return;
        RemoveLogged(entry);
        if (entry == selection) {
            // The following entry moves up into the selection; after the last entry its
            // predecessor is taken, and an emptied list gives -1.
            SetSelIndex(std::min(entry, GetCount() - 1));
            NotifySelection(DragListData::kReqSelectAfterDelete);
        }
        NotifyIfChanged();
        return;
    }
    if (!owner) return;
    const int32_t code =
        (modifiers & win::MK_SHIFT) ? DragListData::kReqMatchAll : DragListData::kReqMatch;
    // The answer picks the extent: 0 deletes nothing, 1 just this entry, and any other value is
    // handed back to the owner as the criterion for testing every entry.
    const intptr_t answer = owner->Request(this, code, entry);
    if (answer == 0) return;
    if (answer == 1) {
        if (!CanDelete(entry)) return;
        RemoveLogged(entry);
        if (selection > entry || selection >= GetCount()) --selection;
    } else {
        for (int32_t i = GetCount() - 1; i >= 0; --i) {
            // The high bit marks the code as a test of entry i, keeping it apart from the small
            // request codes: entry 2 is sent as 0x80000002.
            const intptr_t matches = owner->Request(
                this, static_cast<int32_t>(static_cast<uint32_t>(i) | 0x80000000u), answer);
            if (!matches || !CanDelete(i)) continue;
            RemoveLogged(i);
            // Keeps the selection on the same entry when one above it goes: selection 3 becomes 2
            // after removing 1. The second condition covers a selected last entry being removed.
            if (selection > i || selection >= GetCount()) --selection;
        }
    }
    SetSelIndex(selection >= 0 ? selection : (GetCount() > 0 ? 0 : -1));
    NotifySelection(DragListData::kReqSelectAfterDelete);
    NotifyIfChanged();
}

void HDragList::Refill() {
    ClearList();
    if (owner) owner->Fill(this);
}

void HDragList::NotifyIfChanged() {
    if (!changed || !owner || !(owner->options & DragListData::kApplyAtOnce)) return;
    owner->Apply(this);
    changed = false;
}

void HDragList::NotifySelection(int32_t kind) {
    if (!owner || (options & kDragNoPreview)) return;
    int32_t selection = GetSelIndex();
    // The owner gets the address of a local variable, valid only during the call. An insertion
    // line of -2 is ignored by the Escape and focus handlers, which test for 0 or more.
    if (owner->Request(this, kind, reinterpret_cast<intptr_t>(&selection))) insertLine = -2;
}

// ---------------------------------------------------------------------------

ChkDragList::ChkDragList(win::Window* parent, int id, int32_t o, DragListData* owner_)
    : HDragList(parent, id, owner_) {
    // The caller's options; dragging needs an owner to tell.
    options = owner_ ? o : (o & ~kDragEnabled);
}

// A press and release on the same entry in the check column counts as a click. It returns false
// because nothing moved.
bool ChkDragList::Dropped(int32_t entry, bool overList, bool aboveFirst, bool inCheckColumn) {
    if (overList && !aboveFirst && inCheckColumn && entry >= 0 && entry == dragSource) {
        insertLine = -1;
        ToggleCheck(entry);
        return false;
    }
    return HDragList::Dropped(entry, overList, aboveFirst, inCheckColumn);
}

bool ChkDragList::SpaceKey(int32_t entry) {
    if (entry < 0 || entry >= GetCount()) return false;
    ToggleCheck(entry);
    return true;
}

void ChkDragList::ToggleCheck(int32_t entry) {
    if (entry < 0 || entry >= GetCount()) return;
    const intptr_t data = GetItemData(entry);
    // Sticky blocks only unchecking by the user; the exclusive loop below still clears the other
    // entries, sticky or not.
    if ((data & kEntryChecked) && (options & kDragCheckSticky)) return;
    if (!(data & kEntryChecked) && (options & kDragCheckExclusive)) {
        for (int32_t i = 0; i < GetCount(); ++i)
            if (i != entry) SetItemData(i, GetItemData(i) & ~kEntryChecked);
    }
    SetItemData(entry, data ^ kEntryChecked);
    changed = true;
    NotifyIfChanged();
}

// Sets the bits directly, without regard to the exclusive and sticky options. An entry beyond the
// end changes nothing: entry 5 of 3 gives first 5 and last 2, so the loop does not run.
void ChkDragList::SetChecks(int32_t entry, int32_t mode) {
    const int32_t first = entry < 0 ? 0 : entry;
    const int32_t last = entry < 0 ? GetCount() - 1 : std::min(entry, GetCount() - 1);
    for (int32_t i = first; i <= last; ++i) {
        const intptr_t data = GetItemData(i);
        const intptr_t next = mode == 0   ? (data & ~kEntryChecked)
                              : mode == 1 ? (data | kEntryChecked)
                                          : (data ^ kEntryChecked);
        SetItemData(i, next);
        changed = true;
    }
    NotifyIfChanged();
}

int32_t ChkDragList::ToggleTag(int32_t entry) {
    if (entry < 0 || entry >= GetCount()) return -1;
    const intptr_t data = GetItemData(entry);
    const bool tagged = (data & kEntryTagged) != 0;
    // An unchecked entry cannot gain a tag under this option, but one that already has a tag may
    // still lose it.
    if ((options & kDragTagCheckedOnly) && !(data & kEntryChecked) && !tagged) return -2;
    if ((options & kDragTagSticky) && tagged) return -2;
    if (options & kDragTagExclusive) {
        // Only the other entries lose their tag, so that the entry itself can still
        // be untagged where the sticky option does not forbid it.
        for (int32_t i = 0; i < GetCount(); ++i)
            if (i != entry) SetItemData(i, GetItemData(i) & ~kEntryTagged);
    }
    SetItemData(entry, data ^ kEntryTagged);
    changed = true;
    const bool atOnce = owner && (owner->options & DragListData::kApplyAtOnce);
    NotifyIfChanged();
    // Refilling must follow Apply, so that the owner fills the list from data that already include
    // the new tag. Clearing the list loses the selection, so it is set again by position
    // afterwards.
    if (atOnce) Refill();
    SetSelIndex(entry);
    return entry;
}
