// Cursors that walk the elements of an array (or of raw memory) by one pointer
// addition per element: one-dimensional, two-axis (the base of the image
// iterators), N-dimensional, coordinate-paired and side-by-side. They borrow the
// array's block and must not outlive it.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// One axis of a cursor: current index, byte distance between elements, count.
struct ArrAxis {
    int32_t index = 0;
    int64_t step = 0;
    int32_t count = 0;
};

// A crop rectangle of a two-axis walk: a range per axis.
struct ArrRect {
    uint32_t start0;
    uint32_t count0;
    uint32_t step0;
    uint32_t start1;
    uint32_t count1;
    uint32_t step1;
};

// A cursor over the last real dimension of an array.
struct Arr1DCursor {
    char* ptr = nullptr;
    ArrAxis axis;

    // The last real dimension of `array` at its first element; null clears.
    void Init(const Arry* array);
    void Clear() { *this = Arr1DCursor{}; }
    void Rewind();
    // Advances while below the count; true while the cursor is on an element.
    bool Next();
    bool InRange() const { return axis.index < axis.count; }
};

// A walk over two axes: axis 0 is advanced first. Over an array, axis 0 is the
// second-to-last real dimension and axis 1 the last; over a one-dimensional array
// axis 1 is zeroed and the walk ends after one row. Field order is fixed: image
// iterators derive from it.
struct Arr2DIter {
    ArrAxis axis[2];
    char* ptr = nullptr;
    int32_t end = 1;

    void Init(const Arry* array);
    void InitRect(const Arry* array, const ArrRect& rect);
    // Raw memory; count1 = 0 leaves axis 1 zeroed (one row); null data clears.
    void InitRaw(char* data, int32_t count0, int32_t count1, int64_t step0, int64_t step1);
    // Bits of a device-independent bitmap: bytes per pixel as step 0, the row
    // stride (width × bits rounded up to 32 bits, in bytes) as step 1.
    void AttachDib(char* bits, int32_t width, int32_t height, int32_t bitCount);
    void Clear();
    void SetData(char* data);
    void Rewind();
    // Axis 0 first; false at the end (and at once when the end flag is set).
    bool Next();
    bool Step() { return Next(); }
    // Axis 1 first; at the end axis 0 rests on its last index, axis 1 one past.
    bool NextByAxis1();
    char* Seek(int32_t i0, int32_t i1);
    bool SeekAxis(int32_t which, int32_t i);
    // Restricts one axis: back to index 0, a start beyond the count moves to the
    // last element, a step > 1 thins, a smaller count limits (0 and 1 give 1).
    void SetAxisRange(const ArryRange& range, int32_t which);
    void Crop(const ArrRect& rect);
    // Rewinds and exchanges the axes' steps and counts (a transposed walk).
    void SwapAxes();
};

// A two-axis walk over Z with cursors over its X and Y coordinates: over a grid
// (Z has two axes) X runs through its count for each Y; over a point list X and Y
// advance together.
struct Arr2DIterXY {
    Arr2DIter z;
    Arr1DCursor x;
    Arr1DCursor y;

    void Init(const Arry* xArray, const Arry* yArray, const Arry* zArray);
    bool Next();
    bool NextByAxis1();
    bool InRange() const;
    void Rewind();
};

// An odometer over all real dimensions, axis 0 (dimension 0) fastest.
struct ArrNdCursor {
    char* ptr = nullptr;
    ArrAxis axes[Arry::kMaxDims];
    int32_t numAxes = 0;
    int32_t end = 1;

    void Init(const Arry* array);
    bool Next();
};

// Two one-dimensional cursors stepped side by side.
struct PairCursor {
    Arr1DCursor cursor[2];

    bool Next();
    bool InRange() const { return cursor[0].InRange() && cursor[1].InRange(); }
    char* Ptr(int32_t i) const { return i == 0 || i == 1 ? cursor[i].ptr : nullptr; }
};
