// The diagrams of a plot page and the undo list of their changes: changes,
// snapshots and removals of diagrams recorded newest first, limited to the undo
// depth, and the swap that undoes or redoes one step.
#pragma once

#include "core/containers/link_list.h"

#include <cstddef>
#include <cstdint>

class Diagram;

inline constexpr int32_t kPlotNameSize = 80;

// The maximum number of entries of an undo list; 0 or less switches undo off.
// Off (-1) until the plot window sets it from its settings.
int32_t DiagramUndoDepth();
void SetDiagramUndoDepth(int32_t depth);

// One diagram of a page; the entry owns its diagram.
struct PlotPageEntry {
    PlotPageEntry(Diagram* diagram, uint8_t undoFlag);
    ~PlotPageEntry();
    PlotPageEntry(const PlotPageEntry&) = delete;
    PlotPageEntry& operator=(const PlotPageEntry&) = delete;

    LinkNode link{};
    Diagram* diagram = nullptr;
    uint8_t undoFlag = 1; // the entry takes part in undo
    char name[kPlotNameSize] = {};
};

class PlotPage {
public:
    PlotPage() = default;
    ~PlotPage() { DeleteAll(); }
    PlotPage(const PlotPage&) = delete;
    PlotPage& operator=(const PlotPage&) = delete;

    int32_t Count() const { return int32_t(list.Count()); }
    PlotPageEntry* EntryAt(int32_t i) const;
    // Appends the entry (owned from now on) and returns its index.
    int32_t Append(PlotPageEntry* entry);
    // Inserts at i (appends for i out of range) and returns the index.
    int32_t InsertAt(PlotPageEntry* entry, int32_t i);
    // The index of the entry holding the diagram, -1 when none does.
    int32_t IndexOf(const Diagram* diagram) const;

    // `current` when the page is not empty and it is below the count, else -1.
    int32_t CurrentIndex() const;
    // i = -1 stands for `current`; -1 (nothing changed) when i is out of range.
    int32_t SetCurrent(int32_t i);
    Diagram* DiagramAt(int32_t i) const;
    // Moves entry `from` to `to`; `current` and `selected` follow the move.
    bool MoveEntry(int32_t from, int32_t to);
    // Unlinks entry i and returns its diagram (not deleted); null out of range.
    Diagram* DetachAt(int32_t i);
    // As DetachAt, and deletes the diagram.
    void RemoveAt(int32_t i);
    void DeleteAll();
    // Exchanges entries and indexes with the other page.
    void SwapWith(PlotPage& other);
    // For every diagram: the backup copy dropped, then committed (kept while undo
    // is on).
    void EndEditAll();

    int32_t current = 0;
    int32_t selected = -1;

private:
    LinkList list;
};

// One step of the undo list (112 bytes as the program lays it out).
struct DiagramUndoEntry {
    // Without a snapshot a full copy of `live` (with its curves) is taken; state 1,
    // index -1, the name cut to 79 characters.
    DiagramUndoEntry(Diagram* snapshot, Diagram* live, const char* name);
    ~DiagramUndoEntry();
    DiagramUndoEntry(const DiagramUndoEntry&) = delete;
    DiagramUndoEntry& operator=(const DiagramUndoEntry&) = delete;

    LinkNode link{};
    Diagram* snapshot = nullptr; // owned
    Diagram* live = nullptr;     // on the page, not owned; null for a removal
    int32_t state = 1;           // 1 undoable, -1 redoable, 0 removal
    char name[kPlotNameSize] = {};
    int32_t index = -1; // page index of a removed diagram
};
static_assert(sizeof(DiagramUndoEntry) == 112);
static_assert(offsetof(DiagramUndoEntry, state) == 24);
static_assert(offsetof(DiagramUndoEntry, name) == 28);
static_assert(offsetof(DiagramUndoEntry, index) == 108);

// Kinds of DiagramUndo::FindEntry.
enum : int32_t {
    kFindRedo = 0,
    kFindUndo = 1,
    kFindRemoval = 2,
    kFindUndoOrRemoval = 3,
};

// The undo list of a page, newest entry first; it owns its entries and their
// snapshots, never the live diagrams.
class DiagramUndo {
public:
    DiagramUndo() = default;
    ~DiagramUndo() { Clear(); }
    DiagramUndo(const DiagramUndo&) = delete;
    DiagramUndo& operator=(const DiagramUndo&) = delete;

    int32_t Count() const { return int32_t(list.Count()); }
    DiagramUndoEntry* EntryAt(int32_t i) const;
    void Clear();

    // With undo on: the redo steps the entry invalidates are deleted, the entry
    // goes to the front, the next older entry of the same live diagram is
    // re-pointed at the entry's snapshot, and the list is trimmed. With undo off
    // the entry and its snapshot are deleted.
    void Push(DiagramUndoEntry* entry);
    void PushSnapshot(const PlotPageEntry* pageEntry);
    // Nothing unless the diagram holds a backup copy, which becomes the snapshot
    // (dropped with undo off).
    void PushChange(Diagram* diagram, const char* name);
    void PushBackup(const PlotPage& page, Diagram* diagram);
    void PushAllBackups(const PlotPage& page);
    // The removed diagram (owned from now on) with its name and page index.
    void PushRemoval(Diagram* diagram, const char* name, int32_t index);
    int32_t FindEntry(const Diagram* diagram, int32_t kind) const;
    void TrimTo();
    // Unlinks entry i and returns its snapshot (the entry is freed); null out of
    // range.
    Diagram* TakeDiagramAt(int32_t i);
    // Undoes (redo false) or redoes one step of the page entry at pageIndex (-1:
    // the current one) by exchanging its diagram with the entry's snapshot.
    bool Swap(PlotPage& page, int32_t pageIndex, bool redo);

private:
    void DeleteAt(int32_t i);
    LinkList list;
};
