// Iterators over the client's data sets: the plain walk and the selection table
// that keeps one entry per data set (shown or not, line, symbols, labels, colour)
// in step with moves of the chain. Also the chain rearrangement those moves are
// described by and a few operations on single data sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ColorTable;
class PlotWindow;
class Velquo;
class VelquoData;
namespace win {
class Window;
}

// A rearrangement of the chain: insertion (target -1), removal (target = first),
// exchange of first and target (count 0) or the move of a block in front of the
// set at target (target = count of sets: to the end).
struct ChainMove {
    int32_t first = 0;
    int32_t target = 0;
    int32_t count = 0;
};

class DDtIterator {
public:
    explicit DDtIterator(Velquo* client) : client(client) {}
    virtual ~DDtIterator() = default;
    DDtIterator(const DDtIterator&) = default;
    DDtIterator& operator=(const DDtIterator&) = default;

    virtual bool IsValid();
    // Stands on set n; the node, or null when n names no set.
    VelquoData* GoTo(int32_t n);
    VelquoData* Next();
    VelquoData* Current();
    int32_t Count() const;
    int32_t Index() const { return index; }
    // Forgets the cached node (its links are stale once the chain changed).
    void DropCache() { node = nullptr; }

    int32_t index = 0;
    Velquo* client = nullptr;
    VelquoData* node = nullptr;
};

// Flag bits of a selection entry (low half; the high half is the colour index).
enum : uint32_t {
    kSelShown = 0x01,
    kSelLeftAxis = 0x02,
    kSelReference = 0x04,
    kSelLine = 0x08,
    kSelSymbols = 0x10,
    kSelLabels = 0x20,
    kSelMoved = 0x40,
    kSelStyleBits = kSelLine | kSelSymbols | kSelLabels,
};

class PlotSelection : public DDtIterator {
public:
    static constexpr uint32_t kDefaultEntry = 0x00010002;

    explicit PlotSelection(Velquo* client);
    PlotSelection(const PlotSelection& other);
    PlotSelection& operator=(const PlotSelection& other) { return AssignFrom(other); }
    PlotSelection& AssignFrom(const PlotSelection& other);

    // Also enlarges the table when the chain has grown (new entries from their
    // sets' styles).
    bool IsValid() override;
    uint32_t Size() const { return uint32_t(table.size()); }
    uint32_t Entry(int32_t n) const {
        return n >= 0 && uint32_t(n) < table.size() ? table[size_t(n)] : 0;
    }
    static uint16_t Flags(uint32_t entry) { return uint16_t(entry & 0xFFFF); }
    static uint16_t Value(uint32_t entry) { return uint16_t(entry >> 16); }

    uint32_t* CurrentEntry();
    void SetAllFlags(uint16_t flags);
    void ChangeAllFlags(uint16_t bits, bool on);
    int32_t CountFlagged(uint16_t bits);
    int32_t FirstSelectedKind();
    void RefreshStyle();
    void RefreshRange(int32_t first, int32_t n);
    bool RefreshAll(bool compare);
    // True when a selected entry moved; moved selected entries get kSelMoved
    // (cleared everywhere first). The cached node is dropped and the index keeps
    // standing on the same data set where it still exists.
    bool FollowRearrange(const ChainMove& move);

    // Curves of the flagged sets (kSelShown), with their axis and reference bits
    // and colours, into the plot and diagram of target (1-based; 0 or less: new
    // ones; receives where the curves went); parent owns the message boxes and
    // palette is that of a new plot. With fromFile no sets are taken and the
    // target plot is asked to load a plot file. The plot window, or null.
    PlotWindow* CreatePlot(int32_t target[2], win::Window* parent, const ColorTable* palette,
                           bool fromFile);

protected:
    // A table of the current count: old entries kept, new ones default and
    // refreshed from their sets.
    void Regrow();

    std::vector<uint32_t> table;
};

// 3 for 3-D data, 2 for a curve, 0 when the set cannot be drawn.
int32_t DimensionKind(const VelquoData& set);
// The style bits and colour index that mirror a set's curve style.
uint32_t EntryFromStyle(const VelquoData& set);
