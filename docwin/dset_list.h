// The list and combo boxes of data sets inside dialogs, and the drag of data
// sets from a list onto other windows of the program: the one drop record, the
// query and drop messages and the answers of the receivers.
#pragma once

#include "docwin/dset_iter.h"
#include "shell/shell_messages.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/controls/index_list.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class QObject;
class Velquo;

// The data-set drag reaches its receivers with WM_DROPDATASETS (codes and record
// in dset_drop.h).
using shell::WM_DROPDATASETS;

// The record of the drag under way; one for the program, since only one list can
// hold the mouse at a time.
DropRecord& TheDropRecord();

// The cursor shown while dragging: 1 .. 6 for a target's answer, 0 for "no".
int32_t DragCursorShownForTesting();

// Test seam: the lists and combo boxes of data sets refuse every entry after the
// next `n` (-1: refuse nothing), as a list does when memory runs out.
void SetDataSetListRefusalForTesting(int32_t n);

class DListBox : public HListBox {
public:
    DListBox(win::Window* parent, int id, Velquo* client);
    ~DListBox() override;
    VQ_DECLARE_RESPONSE_TABLE(DListBox);

    void EnableDrag(bool on);
    void CancelDrag();
    // Refills the list with the sets of a kind (1 all, 2 with any array, 3 with X
    // and Y, 4 with a 2-D Z, others the displayable ones) and selects the first
    // entry showing set n or a later one (n -1: the client's active set).
    void Fill(int32_t kind, int32_t n, bool clear, bool unsavedSigns, int32_t width);
    int32_t CurrentSet() const;
    int32_t GetSelectedSets(IndexList& list) const;
    void SelectSpecial(int32_t code);
    void SelectItems(const IndexList& list, bool on);
    void SelectFlagged(PlotSelection& selection, uint16_t bits);
    int32_t SetAt(int32_t position) const;
    int32_t DragState() const { return dragState_; }

    // The mouse and key handling of the drag (from the list's viewport).
    void EvLButtonDown(win::UINT keys, const win::POINT& point);
    void EvLButtonUp(win::UINT keys, const win::POINT& point);
    void EvMouseMove(win::UINT keys, const win::POINT& point);
    void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    win::LRESULT EvGetDlgCode(win::WPARAM key, win::LPARAM);
    win::Window* FindDropTarget(win::UINT keys, const win::POINT& point);
    static void SetDragCursor(int32_t answer);

protected:
    void SetupWindow() override;

private:
    void EndDrag(int32_t next);
    int32_t EntryAt(const win::POINT& point) const;

    Velquo* client_;
    std::vector<int32_t> numbers_;
    DDtIterator iterator_;
    int32_t dragState_ = -1;
    bool captured_ = false;
    QPointer<QObject> filter_;
};

class SetBox : public IdxComboBox {
public:
    SetBox(win::Window* parent, int id, Velquo* client, int32_t capacity);

    int AddEntry(int n) override;
    bool CurrentIsDrawable();
    void UseSelection(const PlotSelection& selection);
    void SelectSet(int32_t n);
    int32_t NextFlagged(bool restart);
    PlotSelection& Selection() { return selection_; }

private:
    PlotSelection selection_;
};
