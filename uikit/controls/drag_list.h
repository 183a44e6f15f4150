// Drag lists: list boxes whose entries the user reorders, checks, tags and removes
// while an owner (DragListData) keeps the real data and a log of the steps, from
// which it later rebuilds its own order.
#pragma once

#include "platform/qt/controls.h"
#include "platform/qt/response_table.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class QMouseEvent;

// One logged step: the position before it and after it (-1: the entry was removed).
struct dragresult {
    int32_t from;
    int32_t to;
};
static_assert(sizeof(dragresult) == 8, "dragresult is two 32-bit positions");

class HDragList;

// The owner of a drag list's entries.
class DragListData {
public:
    static constexpr int32_t kApplyAtOnce = 0x01;
    // Request codes of the list.
    enum : int32_t {
        kReqSelect = 0,
        kReqMenu = 1,
        kReqCommand = 2,
        kReqMatch = 3,
        kReqMatchAll = 4,
        kReqSelectAfterDelete = 5,
        kReqEdit = 6
    };

    virtual ~DragListData() = default;
    // Puts the entries into the (cleared) list.
    virtual void Fill(HDragList* list) = 0;
    // Takes over the current order, checks and tags (list may be null); true when
    // the list is to be filled again.
    virtual bool Apply(HDragList* list) = 0;
    // A request of the list (codes above); 0 when the owner does not answer.
    virtual intptr_t Request(HDragList* list, int32_t code, intptr_t data);

    void LogStep(int32_t from, int32_t to) { log.push_back({from, to}); }
    void ClearLog() { log.clear(); }
    const std::vector<dragresult>& Log() const { return log; }
    // The position that the entry now at `position` had before all logged steps.
    int32_t MapIndex(int32_t position) const;

    int32_t options = 0;

private:
    std::vector<dragresult> log;
};

// Options of the drag lists.
enum : int32_t {
    kDragTagExclusive = 0x02,
    kDragTagSticky = 0x04,
    kDragTagCheckedOnly = 0x08,
    kDragCheckBoxes = 0x10,
    kDragCheckExclusive = 0x20,
    kDragCheckSticky = 0x40,
    kDragMenuAtMouse = 0x80,
    kDragEnabled = 0x400,
    kDragMenuDelete = 0x800,
    kDragDeletable = 0x1000,
    kDragNoPreview = 0x2000,
    kDragCursorShown = 0x4000,
};
// Entry data bits.
enum : intptr_t { kEntryChecked = 1, kEntryTagged = 2 };

class HDragList : public win::ListBox {
public:
    HDragList(win::Window* parent, int id, DragListData* owner);

    // Drag steps with the entry the mouse is over; `inCheckColumn` tells whether
    // the press lies in the check column. BeginDrag answers whether the drag starts.
    virtual bool BeginDrag(int32_t entry, bool inCheckColumn);
    // The insertion position for the entry under the mouse (-1: none, then
    // `aboveFirst` chooses 0 or the end); -1 when the mouse left the list.
    int32_t Dragging(int32_t entry, bool overList, bool aboveFirst);
    // Drop on the entry under the mouse (-1 with aboveFirst: position 0, -1
    // otherwise: the last entry); outside the list nothing changes. True when the
    // entry was moved.
    virtual bool Dropped(int32_t entry, bool overList, bool aboveFirst, bool inCheckColumn);
    void CancelDrag() { insertLine = -1; }

    int AddWithData(const char* text, intptr_t data);
    int InsertWithData(const char* text, int position, intptr_t data);
    // With a text the entry is replaced by it (data -1: the old data with the check
    // toggled); without one only the data are set. False beyond the end.
    bool ReplaceEntry(const char* text, int position, intptr_t data);
    // entry >= 0: that entry when it may be deleted; -1 all; -2 all unchecked (a
    // tagged one kept under options 0x02 and 0x04). Returns the number removed.
    int RemoveEntries(int32_t entry);
    // Del (no modifiers), Ctrl+Del (MK_CONTROL) or Shift+Del (MK_SHIFT, with or
    // without Ctrl) on the entry; needs option 0x1000.
    void DeleteEntry(uint32_t modifiers, int32_t entry);
    bool CanDelete(int32_t entry) const;
    // Clears the list and lets the owner fill it.
    void Refill();
    // Runs the owner's Apply when something changed and it applies at once.
    void NotifyIfChanged();
    // Passes the selection to the owner (code 0 or 5) unless the preview is off.
    void NotifySelection(int32_t kind);

    int32_t Options() const { return options; }
    void SetOptions(int32_t o) { options = o; }
    bool Changed() const { return changed; }
    int32_t InsertLine() const { return insertLine; }
    DragListData* Owner() const { return owner; }
    int32_t CurrentEntry() const { return currentEntry; }

    // Drawing: the height of an entry, the width of the check column (0: none),
    // the insertion band in client coordinates (empty without one).
    int ItemHeight() const;
    virtual int32_t CheckWidth() const { return 0; }
    win::RECT BandRect() const;
    // Whether a client point lies in the check column.
    virtual bool InCheckColumn(win::POINT point) const;
    // The entry under a client point of the list, -1 for none.
    int32_t EntryAt(win::POINT point) const;
    // The context menu at a screen point (as a right click there opens it).
    void ContextMenuAt(win::POINT screen);
    // Runs a menu command on the entry it acts on; false for other ids.
    bool MenuCommand(win::UINT id);

    // A mouse event of the list's viewport (press, move, release): the drag.
    bool ViewportMouse(QMouseEvent* event);
    // Shows or hides the insertion band for the present insertion line.
    void UpdateBand();

protected:
    // Escape ends the insertion line, Space toggles the selected entry's check
    // (ChkDragList), Del deletes it (with Ctrl and Shift as DeleteEntry); other keys
    // get the default processing.
    void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    win::LRESULT EvKillFocus(win::WPARAM, win::LPARAM);
    // Space on the selected entry; false leaves the key to the default processing.
    virtual bool SpaceKey(int32_t) { return false; }

    void RemoveLogged(int32_t entry);
    void MoveEntry(int32_t from, int32_t to);
    QWidget* MakeWidget(QWidget* parentWidget) override;
    win::LRESULT EvContextMenu(win::WPARAM wParam, win::LPARAM lParam);
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    bool EvCommandEnable(win::CommandEnabler& ce) override;
    // The entry a menu command acts on: the one under the mouse with option 0x80,
    // else the selected one.
    int32_t MenuEntry() const;
    virtual bool ChkCommand(win::UINT, int32_t) { return false; }

    int32_t dragSource = -1;
    int32_t options = 0;
    bool changed = false;
    int32_t insertLine = -1;
    int32_t currentEntry = -1;
    DragListData* owner;
    QPointer<QWidget> band_;
    bool mouseDragging_ = false;

    VQ_DECLARE_RESPONSE_TABLE(HDragList);
};

class ChkDragList : public HDragList {
public:
    ChkDragList(win::Window* parent, int id, int32_t options, DragListData* owner);

    // New entries are checked.
    int AddString(const char* text) { return AddWithData(text, kEntryChecked); }
    int InsertString(const char* text, int position) {
        return InsertWithData(text, position, kEntryChecked);
    }

    bool Dropped(int32_t entry, bool overList, bool aboveFirst, bool inCheckColumn) override;
    void ToggleCheck(int32_t entry);
    // entry -1: all; mode 0 uncheck, 1 check, other toggle.
    void SetChecks(int32_t entry, int32_t mode);
    // -2 refused, -1 beyond the end, else the entry.
    virtual int32_t ToggleTag(int32_t entry);
    bool IsChecked(int32_t entry) const { return (GetItemData(entry) & kEntryChecked) != 0; }
    bool IsTagged(int32_t entry) const { return (GetItemData(entry) & kEntryTagged) != 0; }

    int32_t CheckWidth() const override;
    bool InCheckColumn(win::POINT point) const override;

protected:
    bool SpaceKey(int32_t entry) override;
    bool ChkCommand(win::UINT id, int32_t entry) override;

public:
    uint32_t tagBack = 0xC0C0C0, tagText = 0x5C005C, selTagBack = 0x5C005C, selTagText = 0x00FF00;
};
