// Data sets: three typed arrays X, Y and Z forming a curve y(x) (no Z), a grid
// z(x, y) (Z of len(X) by len(Y)) or a point list z(x, y) (Z parallel to X and Y);
// the list node of the client's data sets and the cursor over such a list.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// A data set that embeds its three arrays (each constructed as an empty double
// array). When the no-Z flag is set, Z is disregarded even if it holds data.
class d2DSet {
public:
    d2DSet() = default;
    virtual ~d2DSet();
    d2DSet(const d2DSet&) = delete;
    d2DSet& operator=(const d2DSet&) = delete;

    // X of n elements; with m > 0 Y of m and Z an n by m grid (no-Z flag cleared),
    // with m = 0 Y of n and Z emptied (flag unchanged). Element types are kept,
    // values not initialised. AnyError "Ungültige Dimensionsgröße!" for n <= 0 or
    // m < 0, with nothing changed.
    void SetSize(int32_t n, int32_t m);
    // Copies each given array with Arry::Copy and `flags`; a null one empties the
    // member. The no-Z flag becomes 1 exactly when z is null.
    void SetArrays(const Arry* x, const Arry* y, const Arry* z, int32_t flags);
    // X and Y of another set (an empty array there empties the member).
    void CopyXY(const d2DSet& other, int32_t flags);
    // X, Y, Z and the no-Z flag of another set.
    void CopyFrom(const d2DSet& other, int32_t flags);
    // Empties X, Y and Z; the flag stays.
    void Clear();
    // Exchanges X and Y; a two-dimensional Z in use is transposed, keeping the
    // sub-ranges of its dimensions with them.
    void SwapXY();
    bool HasZ() const { return noZ == 0 && Z.NumDims() > 0; }

    // Takes the contents of heap arrays: each non-null one is swapped into its
    // member, destroyed and its pointer cleared; a null pointer empties the member.
    void TakeArrays(Arry*& x, Arry*& y, Arry*& z);

    // Destroys Z, Y and X (the set stays usable, empty).
    void DestroyCopy();

    // Grid and list forms (dset_grid.cpp). Each returns null on success, else a
    // message text (valid until the next error message is formed) with the set
    // unchanged. ListToGrid turns a point list into a grid; GridToList turns a grid
    // into a point list running over y inside x, or over x inside y with `alongX`.
    const char* ListToGrid();
    const char* GridToList(bool alongX);

    Arry X;
    Arry Y;
    Arry Z;
    uint8_t noZ = 0;
};

// The base of every document data class.
class d3DSet : public d2DSet {};

// A data set that is a node of the client's singly linked list of data sets (the
// list and its nodes belong to the client).
class DSetList : public d3DSet {
public:
    static constexpr uint32_t kModified = 2;

    // Setting kModified also counts the change, so that a window that read
    // the set can tell a notice of a change it has seen from a newer one.
    void SetFlag(bool on, uint32_t bits) {
        if (on) {
            flags |= bits;
            if (bits & kModified) ++changes;
        } else {
            flags &= ~bits;
        }
    }

    uint32_t flags = 0;
    // How often the set was flagged as modified; wraps around.
    uint32_t changes = 0;
    DSetList* next = nullptr;
};

// A cursor over a list of DSetList nodes, numbered from 0.
class DSetChain {
public:
    explicit DSetChain(DSetList* first = nullptr) : cursorNode(first), firstNode(first) {}

    // Node i, null for a negative index or one beyond the end; walks forward from
    // the cursor (from the first node when i lies before it) and leaves the cursor
    // on the node found.
    DSetList* At(int32_t i);
    // Sets the modified flag on node i (false when there is none); with `sharers`
    // also on every node whose X, Y or Z shares the block of one of node i's
    // shared arrays.
    bool FlagShared(int32_t i, bool sharers);
    // With `byData` and a shared block: flags every node whose X, Y or Z shares
    // the array's block; otherwise the first node holding that very array object.
    // Returns whether a node was flagged.
    bool FlagArray(const Arry* array, bool byData);

    int32_t cursorIndex = 0;
    DSetList* cursorNode = nullptr;
    DSetList* firstNode = nullptr;
};
