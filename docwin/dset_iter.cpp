// Iterators over the client's data sets, the plot made from a selection, and
// the chain rearrangement they follow.
#include "docwin/dset_iter.h"

#include "core/datasets/dset_classify.h"
#include "plot/model/plot_styles.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"

#include <algorithm>

// DDtIterator --------------------------------------------------------------------

bool DDtIterator::IsValid() {
    // Virtual: GoTo, Next and Current all ask this, so in a PlotSelection each step may also
    // enlarge the table.
    return client && index >= 0 && index < client->Count();
}

// A step to index + 1 follows the cached node's link; any other jump drops the node and looks the
// set up by number. The index is stored even when n names no set, so a walk ends with index equal
// to Count().
VelquoData* DDtIterator::GoTo(int32_t n) {
    if (node && n == index + 1)
        node = node->Next();
    else
        node = nullptr;
    index = n;
    if (!IsValid()) return nullptr;
    if (!node) node = client->At(index);
    return node;
}

// Steps only from a valid position, so calling it again after the end neither moves the index
// further nor touches a node.
VelquoData* DDtIterator::Next() {
    return IsValid() ? GoTo(index + 1) : nullptr;
}

VelquoData* DDtIterator::Current() {
    if (!IsValid()) return nullptr;
    if (!node) node = client->At(index);
    return node;
}

int32_t DDtIterator::Count() const {
    return client ? client->Count() : 0;
}

// PlotSelection ------------------------------------------------------------------

PlotSelection::PlotSelection(Velquo* client) : DDtIterator(client) {
    // Fresh entries carry the default, not the styles of their sets; those come in through
    // RefreshAll or RefreshRange.
    table.assign(size_t(std::max(Count(), 0)), kDefaultEntry);
}

PlotSelection::PlotSelection(const PlotSelection& other) : DDtIterator(other) {
    AssignFrom(other);
}

// The table takes the client's present count, not the other table's size: surplus entries are cut
// and missing ones stay default. Without the self-assignment test the assign below would wipe the
// source before it is copied.
PlotSelection& PlotSelection::AssignFrom(const PlotSelection& other) {
    if (this == &other) return *this;
    index = other.index;
    client = other.client;
    node = other.node;
    table.assign(size_t(std::max(Count(), 0)), kDefaultEntry);
    const size_t n = std::min(table.size(), other.table.size());
    std::copy(other.table.begin(), other.table.begin() + std::ptrdiff_t(n), table.begin());
    return *this;
}

// Grows only. The resize has to come before RefreshRange, whose GoTo calls IsValid and would land
// here again while the table is short. With 3 entries and 5 sets, entries 3 and 4 are added and
// refreshed.
void PlotSelection::Regrow() {
    const int32_t old = int32_t(table.size());
    if (old >= Count()) return;
    table.resize(size_t(Count()), kDefaultEntry);
    RefreshRange(old, Count() - old);
}

bool PlotSelection::IsValid() {
    if (!client || index < 0 || index >= Count()) return false;
    if (uint32_t(index) >= table.size()) Regrow();
    return true;
}

// Never null: an empty table gets one default entry, and a position off the chain yields entry 0.
// The pointer holds only until the table next changes size.
uint32_t* PlotSelection::CurrentEntry() {
    if (table.empty()) table.push_back(kDefaultEntry);
    return IsValid() ? &table[size_t(index)] : &table[0];
}

// Replaces the whole low half, axis and reference bits included; only the colour index survives.
void PlotSelection::SetAllFlags(uint16_t flags) {
    for (uint32_t& e : table)
        e = (e & 0xFFFF0000) | flags;
}

void PlotSelection::ChangeAllFlags(uint16_t bits, bool on) {
    for (uint32_t& e : table)
        e = on ? e | bits : e & ~uint32_t(bits);
}

// One of the given bits is enough for an entry to count. The iterator is left behind the last set,
// so callers that need their position must restore it.
int32_t PlotSelection::CountFlagged(uint16_t bits) {
    int32_t n = 0;
    for (GoTo(0); IsValid(); Next())
        if (Flags(table[size_t(index)]) & bits) ++n;
    return n;
}

// -1 means that no set is shown, 0 that the first shown one cannot be drawn. The iterator's
// position is put back.
int32_t PlotSelection::FirstSelectedKind() {
    const int32_t keep = index;
    int32_t kind = -1;
    for (VelquoData* set = GoTo(0); set; set = Next())
        if (table[size_t(index)] & kSelShown) {
            kind = DimensionKind(*set);
            break;
        }
    GoTo(keep);
    return kind;
}

void PlotSelection::RefreshStyle() {
    const VelquoData* set = Current();
    if (!set) return;
    uint32_t& e = table[size_t(index)];
    // Shown, axis, reference and moved bits stay; colour and style bits are replaced. Entry
    // 0x0001000B (shown, left axis, line) of a set with colour 5 and only symbols becomes
    // 0x00050013.
    e = (e & 0xFFFF & ~uint32_t(kSelStyleBits)) | EntryFromStyle(*set);
}

void PlotSelection::RefreshRange(int32_t first, int32_t n) {
    const int32_t keep = index;
    for (int32_t i = first; i < first + n; ++i)
        if (GoTo(i)) RefreshStyle();
    GoTo(keep);
}

// With compare, tells whether a shown entry differed from its set in colour or style. The
// comparison must precede RefreshStyle, which overwrites the entry.
bool PlotSelection::RefreshAll(bool compare) {
    bool differed = false;
    for (VelquoData* set = GoTo(0); set; set = Next()) {
        uint32_t& e = table[size_t(index)];
        if (compare && (e & kSelShown)) {
            const uint32_t mask = 0xFFFF0000 | kSelStyleBits;
            if ((e & mask) != (EntryFromStyle(*set) & mask)) differed = true;
        }
        RefreshStyle();
    }
    return differed;
}

bool PlotSelection::FollowRearrange(const ChainMove& m) {
    ChangeAllFlags(kSelMoved, false);
    node = nullptr;
    const int32_t count = Count();
    // The chain has already changed: its length before the move.
    int32_t before = count;
    // Insertion made the chain longer by count and removal made it shorter, so both are undone
    // here; exchange and block move keep the length.
    if (m.target == -1)
        before = count - m.count;
    else if (m.count > 0 && m.target == m.first)
        before = count + m.count;
    if (m.first < 0 || m.count < 0 || before < 0) return false;
    const int32_t last = m.first + m.count;
    if (m.target == -1) {
        // The remaining test turns away ranges beyond the old chain and a target inside the moved
        // block. The entries then keep their places, though their moved bits are already cleared.
        if (m.first >= before) return false; // appended: the table grows on demand
    } else if (last > before || m.target > before || m.target < 0 ||
               (m.target > m.first && m.target < last)) {
        return false;
    }
    // Old positions in their new order; -1 for an inserted set.
    std::vector<int32_t> order(static_cast<size_t>(before));
    for (int32_t i = 0; i < before; ++i)
        order[size_t(i)] = i;
    if (m.target == -1) {
        order.insert(order.begin() + m.first, size_t(m.count), -1);
    } else if (m.count == 0) {
        if (m.target >= before) return false;
        std::swap(order[size_t(m.first)], order[size_t(m.target)]);
    } else if (m.target == m.first) {
        order.erase(order.begin() + m.first, order.begin() + last);
    } else if (m.target != last) {
        std::vector<int32_t> block(order.begin() + m.first, order.begin() + last);
        order.erase(order.begin() + m.first, order.begin() + last);
        // Target counts old positions, so one behind the block shifts down once the block is cut
        // out. Moving sets 1 and 2 in front of set 4 of five gives at = 4 - 2 = 2 and the order 0
        // 3 1 2 4.
        const int32_t at = m.target < m.first ? m.target : m.target - m.count;
        order.insert(order.begin() + at, block.begin(), block.end());
    }
    const size_t known = table.size();
    std::vector<uint32_t> old = table;
    old.resize(std::max(known, size_t(before)), kDefaultEntry);
    table.assign(order.size(), kDefaultEntry);
    bool moved = false;
    int32_t newIndex = index;
    std::vector<int32_t> refresh;
    for (size_t p = 0; p < order.size(); ++p) {
        const int32_t from = order[p];
        // Inserted sets and old ones the table had not reached yet have no entry of their own;
        // they are noted and get their style at the end.
        if (from < 0 || size_t(from) >= known) {
            refresh.push_back(int32_t(p));
            if (from < 0) continue;
        }
        uint32_t e = old[size_t(from)];
        // A shown set counts as moved whenever its number changed, so those behind a removed or
        // inserted block are marked too.
        if (from != int32_t(p) && (e & kSelShown)) {
            e |= kSelMoved;
            moved = true;
        }
        table[p] = e;
        if (from == index) newIndex = int32_t(p);
    }
    // Index and table must be in their new state before the refresh, which walks the changed chain
    // through GoTo and returns to this index. If the current set was removed, the old number
    // stays.
    index = newIndex;
    for (int32_t p : refresh)
        RefreshRange(p, 1);
    return moved;
}

PlotWindow* PlotSelection::CreatePlot(int32_t target[2], win::Window* parent,
                                      const ColorTable* palette, bool fromFile) {
    // The low bits are copied into the plot's entries as they are, so both sets of flags must keep
    // equal values.
    static_assert(kSelShown == uint32_t(kPlotThisSet) &&
                  kSelLeftAxis == uint32_t(kPlotFirstGroup) &&
                  kSelReference == uint32_t(kPlotReference));
    PlotCreation creation(client);
    if (!fromFile)
        for (int32_t n = 0; n < Count() && uint32_t(n) < Size(); ++n) {
            const uint32_t e = table[size_t(n)];
            if (!(e & kSelShown)) continue;
            // Style and moved bits are not handed on: entry 0x0005004B yields flags 0x03 and
            // colour 5.
            const uint32_t kept = kSelShown | kSelLeftAxis | kSelReference;
            creation.Entry(n) = {int16_t(Flags(e) & kept), int16_t(Value(e))};
        }
    return creation.CreatePlot(target, parent, palette, fromFile);
}

// Chain and data-set operations --------------------------------------------------

int32_t DimensionKind(const VelquoData& set) {
    return SetKindFromFlags(ClassifyXYZ(&set.X, &set.Y, set.HasZ() ? &set.Z : nullptr));
}

// Shown, axis, reference and moved bits are left at zero, so RefreshStyle can simply OR the result
// into what it keeps.
uint32_t EntryFromStyle(const VelquoData& set) {
    const CurveLayoutRecord& r = set.layout.record;
    uint32_t e = uint32_t(uint16_t(r.colors.colorIndex)) << 16;
    if (IsLineShown(r.line.patternDensity)) e |= kSelLine;
    if (r.symbolType > 0) e |= kSelSymbols;
    if (set.layout.HasDataLabels()) e |= kSelLabels;
    return e;
}
