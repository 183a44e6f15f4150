// Descriptors of array dimensions: one dimension's view (ArryDim), a range request
// (ArryRange), and the two size lists that create and redimension arrays (DimSpec,
// ArryShape).
#pragma once

#include <cstdint>

class Arry;

// One dimension of an array: the view (start, count, step) on an underlying
// dimension of `extent` elements whose consecutive elements lie `stride` bytes
// apart. A collapsed (fixed) dimension keeps its view fields so that unfixing it
// restores the earlier view; `fixed` then holds 1 + the byte offset of its index.
struct ArryDim {
    uint32_t start;
    uint32_t count;
    uint32_t step;
    uint32_t extent;
    uint32_t stride;
    uint32_t fixed;

    bool IsFixed() const { return fixed != 0; }
    // Byte offset of a collapsed dimension's index.
    uint32_t FixedOffset() const { return fixed - 1; }
    // Byte distance between consecutive elements of the view.
    int64_t ByteStep() const { return int64_t(stride) * step; }

    // Collapses the dimension to view index `index` (no range check).
    void Fix(uint32_t index) { fixed = (index * step + start) * stride + 1; }
};
static_assert(sizeof(ArryDim) == 24, "six 32-bit fields");

// A range request {start, count, step} for one dimension, all unsigned.
struct ArryRange {
    uint32_t start;
    uint32_t count;
    uint32_t step;
};

// A dimension-size record: a count n, then n sizes, dimension 0 first.
struct DimSpec {
    static constexpr int32_t kMaxSizes = 10;
    int32_t n = 0;
    int32_t size[kMaxSizes] = {};

    void Set2(int32_t a, int32_t b) {
        n = 2;
        size[0] = a;
        size[1] = b;
    }
};

// A small list of dimension sizes: up to two sizes inline, more on the heap.
class ArryShape {
public:
    ArryShape() = default;
    ArryShape(const ArryShape&) = delete;
    ArryShape& operator=(const ArryShape&) = delete;
    ~ArryShape() { Free(); }

    // Sets the count (sizes zeroed) and points the size list at inline or heap room.
    void Init(int32_t n);
    // The counts of the real dimensions of `array`.
    void FromArry(const Arry& array);
    void Free();

    int32_t Count() const { return count; }
    int32_t* Sizes() { return sizes; }
    const int32_t* Sizes() const { return sizes; }
    int32_t operator[](int32_t i) const { return sizes[i]; }

private:
    int32_t count = 0;
    int32_t inlineSizes[2] = {};
    int32_t* sizes = inlineSizes;
};
