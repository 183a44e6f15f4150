// The client's data sets: a node of the chain with its name, origin text and
// curve style, and the structural operations on the chain (insert, move, remove).
#pragma once

#include "core/datasets/color_table.h"
#include "core/datasets/dset.h"
#include "plot/model/curve.h"

#include <cstdint>
#include <string>
#include <utility>

class DMDIChild;

// Flag bits of a data set, named by their values.
inline constexpr uint32_t kSetUnsaved = 1;  // changed since the project was saved
inline constexpr uint32_t kSetModified = 2; // modified since the windows were told
inline constexpr uint32_t kSetNew = 4;      // created by the current read
inline constexpr uint32_t kSetInView = 8;   // to be shown in the data view
inline constexpr uint32_t kSetRenamed = 32; // name changed

class VelquoData : public DSetList {
public:
    static constexpr int kNameSize = 81; // 80 characters and the terminator

    // Bounded copy of at most 80 characters; null empties the name.
    void SetName(const char* text);
    const char* Name() const { return name; }
    // A private copy; null or empty clears it.
    void SetSource(const char* text);
    const std::string& Source() const { return source; }
    // Empties arrays, name, source and labels; clears bit 1.
    void Clear();
    bool HoldsArrays() const { return X.NumDims() > 0 || Y.NumDims() > 0 || Z.NumDims() > 0; }
    VelquoData* Next() const { return static_cast<VelquoData*>(next); }

    // The default curve style of a set at position n, from the palette.
    void SetDefaultStyle(int32_t n, const ColorTable& palette);

    char name[kNameSize] = {};
    std::string source;
    CurveLayout layout;
    // The data-entry grid window that edits the set; null when none.
    DMDIChild* gridWindow = nullptr;
};

// The chain of data sets: the first node and the count; a set's number is its
// position. Nodes are owned by the chain.
class DataChain {
public:
    DataChain() = default;
    ~DataChain();
    DataChain(const DataChain&) = delete;
    DataChain& operator=(const DataChain&) = delete;

    uint32_t Count() const { return count_; }
    VelquoData* First() const { return first_; }
    // Set n, or null when n is not below the count. Walks on from the set found
    // last when n lies at or behind it, so stepping through the sets by number
    // does not walk the chain from its start each time.
    VelquoData* At(int32_t n) const;
    // Count new empty sets at pos (0 .. count); the first new node, or null when
    // pos is outside the chain or count is not positive.
    VelquoData* InsertNew(int32_t pos, int32_t count);
    // Moves the block [pos, pos + count) so that it starts at target (counted in
    // the chain without the block); false for a block or target outside the chain.
    bool Move(int32_t pos, int32_t target, int32_t count);
    // Removes and deletes sets from pos on; the number removed.
    int32_t RemoveFrom(int32_t pos, int32_t count);
    void SetAllFlags(uint32_t bits, bool on);
    // Exchanges the sets of two chains.
    void Swap(DataChain& other) noexcept {
        std::swap(first_, other.first_);
        std::swap(count_, other.count_);
        ForgetCursor();
        other.ForgetCursor();
    }
    // The cursor view other code walks the chain with.
    DSetChain Cursor() const { return DSetChain(first_); }

private:
    void ForgetCursor() const { cursor_ = nullptr; }

    VelquoData* first_ = nullptr;
    uint32_t count_ = 0;
    // The set At found last and its number; null after any change of the links.
    mutable VelquoData* cursor_ = nullptr;
    mutable int32_t cursorIndex_ = 0;
};
