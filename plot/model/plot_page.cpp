// The plot page's diagram list and the diagram undo list.
#include "plot/model/plot_page.h"

#include "core/strings/text_helpers.h"
#include "plot/model/diagram.h"

#include <utility>

namespace {

// Shared by all undo lists. Zero or a negative value turns undo off, so the push methods then
// discard what they are given instead of storing it.
int32_t undoDepth = -1;

bool UndoOn() {
    return undoDepth > 0;
}

// Works only while the LinkNode is the first member of T, because the node's address is taken as
// the entry's address. A null node stays null, which callers test for.
template <typename T> T* Owner(LinkNode* node) {
    return reinterpret_cast<T*>(node);
}

// Insertion helper: LinkList keeps an appended node's own next pointer.
int64_t Link(LinkList& list, LinkNode* node, int64_t i) {
    node->next = nullptr;
    return list.InsertAt(node, i);
}

// Where an index goes when the entry at `from` moves to `to`.
int32_t FollowMove(int32_t index, int32_t from, int32_t to) {
    if (index == from) return to;
    if (index > from && index <= to) return index - 1;
    if (index < from && index >= to) return index + 1;
    return index;
}

} // namespace

int32_t DiagramUndoDepth() {
    return undoDepth;
}

void SetDiagramUndoDepth(int32_t depth) {
    undoDepth = depth;
}

// Page ---------------------------------------------------------------------------

PlotPageEntry::PlotPageEntry(Diagram* diagram, uint8_t undoFlag)
    : diagram(diagram), undoFlag(undoFlag) {}

PlotPageEntry::~PlotPageEntry() {
    delete diagram;
}

PlotPageEntry* PlotPage::EntryAt(int32_t i) const {
    return Owner<PlotPageEntry>(list.At(i));
}

int32_t PlotPage::Append(PlotPageEntry* entry) {
    return InsertAt(entry, -1);
}

int32_t PlotPage::InsertAt(PlotPageEntry* entry, int32_t i) {
    if (!entry) return -1;
    return int32_t(Link(list, &entry->link, i));
}

int32_t PlotPage::IndexOf(const Diagram* diagram) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (EntryAt(i)->diagram == diagram) return i;
    return -1;
}

// The stored index can lie outside the list, for instance after DeleteAll, so it is checked here
// and reported as -1 then.
int32_t PlotPage::CurrentIndex() const {
    return Count() > 0 && current >= 0 && current < Count() ? current : -1;
}

int32_t PlotPage::SetCurrent(int32_t i) {
    // -1 asks for the present index to be kept, and still fails if that index is out of range. A
    // failed call leaves `current` unchanged.
    if (i == -1) i = current;
    if (i < 0 || i >= Count()) return -1;
    current = i;
    return i;
}

Diagram* PlotPage::DiagramAt(int32_t i) const {
    PlotPageEntry* entry = EntryAt(i);
    return entry ? entry->diagram : nullptr;
}

bool PlotPage::MoveEntry(int32_t from, int32_t to) {
    const int64_t moved = list.Move(from, to);
    if (moved < 0) return false;
    // The indices follow the position the list reports back, not the requested `to`.
    const auto target = int32_t(moved);
    if (selected >= 0) selected = FollowMove(selected, from, target);
    current = FollowMove(current, from, target);
    return true;
}

// Hands ownership of the diagram to the caller; the page entry itself is freed.
Diagram* PlotPage::DetachAt(int32_t i) {
    // Taken before the removal, since Count() shrinks afterwards. With three entries and current
    // 2, removing 0 or 2 gives current 1; with current 1, removing 1 leaves 1, now the following
    // diagram.
    const int32_t last = Count() - 1;
    LinkNode* node = list.RemoveAt(i);
    if (!node) return nullptr;
    // The current index keeps pointing at the same diagram, or at the new last one
    // when the last was current.
    if (i < current || current == last) --current;
    if (selected == i) {
        selected = -1;
    } else if (i < selected) {
        --selected;
    }
    PlotPageEntry* entry = Owner<PlotPageEntry>(node);
    Diagram* diagram = entry->diagram;
    // The entry's destructor deletes its diagram, so the pointer must be cleared first.
    entry->diagram = nullptr;
    delete entry;
    return diagram;
}

void PlotPage::RemoveAt(int32_t i) {
    delete DetachAt(i);
}

void PlotPage::DeleteAll() {
    while (LinkNode* node = list.RemoveAt(0))
        delete Owner<PlotPageEntry>(node);
}

// The two indices are positions in the list and so must travel with it.
void PlotPage::SwapWith(PlotPage& other) {
    std::swap(list, other.list);
    std::swap(current, other.current);
    std::swap(selected, other.selected);
}

void PlotPage::EndEditAll() {
    for (int32_t i = 0; i < Count(); ++i) {
        Diagram* diagram = DiagramAt(i);
        if (!diagram) continue;
        diagram->DropBackup();
        diagram->CommitBackup(UndoOn());
    }
}

// Undo list ------------------------------------------------------------------------

DiagramUndoEntry::DiagramUndoEntry(Diagram* snapshot, Diagram* live, const char* name)
    : snapshot(snapshot), live(live) {
    // The entry owns its snapshot, either the one passed in or a copy made here from the live
    // diagram. The live diagram is only referenced.
    if (!this->snapshot && live) this->snapshot = Diagram::ConstructCopy(*live, true);
    StrCopyN(this->name, name ? name : "", sizeof this->name);
}

DiagramUndoEntry::~DiagramUndoEntry() {
    delete snapshot;
}

DiagramUndoEntry* DiagramUndo::EntryAt(int32_t i) const {
    return Owner<DiagramUndoEntry>(list.At(i));
}

void DiagramUndo::DeleteAt(int32_t i) {
    if (LinkNode* node = list.RemoveAt(i)) delete Owner<DiagramUndoEntry>(node);
}

void DiagramUndo::Clear() {
    while (list.Count() > 0)
        DeleteAt(0);
}

// Takes ownership of the entry in every case; with undo off it is deleted at once, together with
// its snapshot.
void DiagramUndo::Push(DiagramUndoEntry* entry) {
    if (!entry) return;
    if (!UndoOn()) {
        delete entry;
        return;
    }
    // The redo chain that starts at the entry's live diagram is no longer valid;
    // its diagrams are compared by address only, as each link is freed on the way.
    const Diagram* target = entry->live;
    // After two undos the redo entries might be live A with snapshot B, and live B with snapshot
    // C. A push for A deletes the first, then looks for B and deletes the second. The scan
    // restarts after each deletion because the next link may stand anywhere in the list. A removal
    // has no live diagram and skips this.
    for (bool found = true; found && target;) {
        found = false;
        for (int32_t i = 0; i < Count(); ++i) {
            DiagramUndoEntry* old = EntryAt(i);
            if (old->state != -1 || old->live != target) continue;
            target = old->snapshot;
            DeleteAt(i);
            found = true;
            break;
        }
    }
    Link(list, &entry->link, 0);
    for (int32_t i = 1; i < Count(); ++i) {
        DiagramUndoEntry* older = EntryAt(i);
        // Chains the undo steps: if the older entry restores S1 for live A and the new one
        // restores S2 for A, the older entry's live becomes S2. Once the first undo puts S2 on the
        // page, Swap can find the older entry by it. One relink is enough, as earlier pushes
        // linked the rest.
        if (entry->live && older->live == entry->live) {
            older->live = entry->snapshot;
            break;
        }
    }
    TrimTo();
}

void DiagramUndo::PushSnapshot(const PlotPageEntry* pageEntry) {
    if (!UndoOn() || !pageEntry || !pageEntry->diagram) return;
    // The null snapshot makes the entry's constructor copy the diagram.
    Push(new DiagramUndoEntry(nullptr, pageEntry->diagram, pageEntry->name));
}

void DiagramUndo::PushChange(Diagram* diagram, const char* name) {
    if (!diagram || !diagram->HasBackupCopy()) return;
    if (!UndoOn()) {
        diagram->DropBackup();
        return;
    }
    Push(new DiagramUndoEntry(diagram->TakeBackup(), diagram, name));
}

void DiagramUndo::PushBackup(const PlotPage& page, Diagram* diagram) {
    if (!diagram || !diagram->HasBackupCopy()) return;
    const int32_t i = page.IndexOf(diagram);
    // A diagram that is not on the page can still be recorded, but without an entry name.
    if (i >= 0) {
        PushChange(diagram, page.EntryAt(i)->name);
    } else if (!UndoOn()) {
        diagram->DropBackup();
    } else {
        Push(new DiagramUndoEntry(diagram->TakeBackup(), diagram, ""));
    }
}

void DiagramUndo::PushAllBackups(const PlotPage& page) {
    for (int32_t i = 0; i < page.Count(); ++i) {
        PlotPageEntry* entry = page.EntryAt(i);
        Diagram* diagram = entry->diagram;
        if (!diagram || !diagram->HasBackupCopy()) continue;
        if (UndoOn()) {
            Push(new DiagramUndoEntry(diagram->TakeBackup(), diagram, entry->name));
        } else {
            diagram->DropBackup();
        }
    }
}

// Takes ownership of the diagram, which becomes the snapshot itself, without a copy. State 0 with
// a null live pointer is what marks a removal in FindEntry.
void DiagramUndo::PushRemoval(Diagram* diagram, const char* name, int32_t index) {
    if (!UndoOn()) {
        delete diagram;
        return;
    }
    if (!diagram) return;
    auto* entry = new DiagramUndoEntry(diagram, nullptr, name);
    entry->state = 0;
    entry->index = index;
    Push(entry);
}

// Searches from the newest entry. With a removal in front of a change of A, kFindUndo gives -1 for
// A, because the removal has to be handled first, while kFindUndoOrRemoval returns the removal's
// index.
int32_t DiagramUndo::FindEntry(const Diagram* diagram, int32_t kind) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const DiagramUndoEntry* entry = EntryAt(i);
        const bool removal = entry->state == 0 && !entry->live;
        switch (kind) {
        case kFindRedo:
            if (entry->live == diagram && entry->state == -1) return i;
            break;
        case kFindUndo:
            if (removal) return -1;
            if (entry->live == diagram && entry->state == 1) return i;
            break;
        case kFindRemoval:
            if (removal || (entry->live == diagram && entry->state == 0)) return i;
            break;
        case kFindUndoOrRemoval:
            if (removal || (entry->live == diagram && entry->state == 1)) return i;
            break;
        default:
            return -1;
        }
    }
    return -1;
}

void DiagramUndo::TrimTo() {
    // The oldest entries are at the end and go first. The test for an empty list ends the loop
    // when the depth is negative.
    while (Count() > 0 && Count() > undoDepth)
        DeleteAt(Count() - 1);
}

Diagram* DiagramUndo::TakeDiagramAt(int32_t i) {
    LinkNode* node = list.RemoveAt(i);
    if (!node) return nullptr;
    DiagramUndoEntry* entry = Owner<DiagramUndoEntry>(node);
    Diagram* diagram = entry->snapshot;
    // Cleared so that deleting the entry does not free the diagram now owned by the caller.
    entry->snapshot = nullptr;
    delete entry;
    return diagram;
}

bool DiagramUndo::Swap(PlotPage& page, int32_t pageIndex, bool redo) {
    PlotPageEntry* pageEntry = page.EntryAt(pageIndex == -1 ? page.current : pageIndex);
    if (!pageEntry) return false;
    DiagramUndoEntry* found = nullptr;
    for (int32_t i = 0; i < Count() && !found; ++i) {
        DiagramUndoEntry* entry = EntryAt(i);
        if (entry->state == 0) {
            // An undo may not pass a state 0 entry, whereas a redo skips over it.
            if (!redo) return false;
            continue;
        }
        if (entry->live == pageEntry->diagram && entry->state == (redo ? -1 : 1)) found = entry;
    }
    if (!found || !pageEntry->undoFlag) return false;
    Diagram* former = pageEntry->diagram;
    Diagram* snapshot = found->snapshot;
    // Page and undo entry exchange diagrams, so ownership crosses over and nothing is copied or
    // freed. With the state negated and `live` set to the diagram now shown, the same entry serves
    // the opposite step next time.
    pageEntry->diagram = snapshot;
    found->live = snapshot;
    found->snapshot = former;
    found->state = -found->state;
    char name[kPlotNameSize];
    StrCopyN(name, pageEntry->name, sizeof name);
    StrCopyN(pageEntry->name, found->name, sizeof pageEntry->name);
    StrCopyN(found->name, name, sizeof found->name);
    return former != snapshot;
}
