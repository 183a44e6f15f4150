// The typed N-dimensional array: 1 to 10 dimensions of one of seven element types,
// a strided view on a reference-counted data block that several arrays may share.
//
// Threads: block reference counts are atomic, but an Arry object itself is not
// synchronised. Parallel kernels therefore work on const views and raw rows (data
// pointers, counts and byte steps taken before the parallel region) and never
// share, copy, resize or release arrays inside the parallel region.
#pragma once

#include "core/arrays/arry_buf.h"
#include "core/arrays/arry_dim.h"
#include "core/arrays/arry_dispatch.h"

#include <cstdint>

struct ArrAxis;

// Flags of Arry::AssignFrom, Arry::CopyConstruct, Arry::Copy and Arry::MakeUnique.
enum : int32_t {
    kArryFullView = 0x01,    // result shows the whole underlying block
    kArryWholeBlock = 0x02,  // copy: every element of the block, not only the view
    kArryShare = 0x04,       // view on the source's block, no element copy
    kArryShapeOnly = 0x08,   // copy: new block, no elements copied
    kArryComplexPart = 0x10, // complex source: its real part in the target's type
    kArryImaginary = 0x20,   // with kArryComplexPart: the imaginary part
};

// An array value. Arrays are never copied bitwise: copy through Copy/CopyConstruct
// (elements or a shared block), move through the move operations or Swap. Every
// failure raises ArryError (1 bad index, 2 bad dimension, 3 size not formable or no
// descriptors, 4 empty size or zero range, 7 one-dimensional accessor on another
// array, 8 unsupported element type). A writer that must not change other arrays
// sharing the block calls MakeUnique first.
class Arry {
public:
    static constexpr int32_t kMaxDims = 10;

    // An empty array: no descriptors, no block, 0 dimensions, type 4.
    Arry() = default;
    // An empty array of the given element type (ArryError 8 for a bad code).
    explicit Arry(int32_t elementType);
    ~Arry() { Destroy(); }
    Arry(const Arry&) = delete;
    Arry& operator=(const Arry&) = delete;
    Arry(Arry&& other) noexcept { Swap(other); }
    Arry& operator=(Arry&& other) noexcept;

    // --- Construction: each replaces what the array held and leaves a valid array
    // or raises, releasing what it built. A new block is not initialised.
    void Construct1D(int32_t elementType, int32_t n);
    void ConstructN(int32_t elementType, int32_t n, const int32_t* sizes);
    void ConstructDims(int32_t elementType, const DimSpec& spec);
    void ConstructShape(int32_t elementType, const ArryShape& shape);
    // n dimensions (1 to 10) of size 1 holding a copy of *element (of the type).
    void ConstructScalar(int32_t elementType, int32_t n, const void* element);
    // New descriptors for the shape over `block` (another array's data pointer),
    // whose reference count is raised. A shape larger than the block raises 4.
    void ConstructSharedN(char* block, int32_t elementType, int32_t n, const int32_t* sizes);

    // --- Destruction and exchange.
    void Destroy();
    // Empty array keeping its element type.
    void Reset();
    void Swap(Arry& other) noexcept;
    // Releases this block and takes a reference to the other's.
    void ShareData(const Arry& other);
    // Sets the element type of an empty array (ArryError 8 for a bad code, 9 for an
    // array with dimensions: its strides would no longer fit).
    void SetElementType(int32_t elementType);

    // --- Redimensioning (element type kept).
    // One dimension of n elements, block reused or replaced; n = 0 resets.
    void SetLength(int32_t n);
    // n dimensions of the sizes, block reused (old bytes kept) or replaced.
    int32_t RedimN(int32_t n, const int32_t* sizes);
    // New descriptors over the unchanged block (a reshape reinterpreting the
    // elements). ArryError 3 (value 0) when the byte size cannot be formed, 4 when
    // the shape needs more bytes than the block holds.
    void SetDimsN(int32_t n, const int32_t* sizes);
    void SetDimsShape(const ArryShape& shape);
    void SetDims1(int32_t n);
    // This array becomes a view of the shape over the source's block.
    void ReshapeShared(const Arry& source, const ArryShape& shape);
    // Fills the existing descriptors (descriptor count sizes) as a compact row-major
    // layout; returns the total byte size, or 0 without descriptors, for a size of
    // 0 or a byte size beyond 32 bits.
    uint32_t SetDims(const int32_t* sizes, int32_t elementSize);
    // Number of dimensions when 1 to 10 real ones exist; else ArryError 3 (no
    // descriptors) or 2, value = number of dimensions.
    int32_t CheckDims() const;
    // Exchanges dimensions 0 and 1 into a new compact block.
    void Transpose();

    // --- Views: descriptors only, the block stays shared.
    uint32_t SubRangeN(uint32_t start, uint32_t count, uint32_t step, int32_t d);
    uint32_t SetRangeN(uint32_t start, uint32_t count, uint32_t step, int32_t d);
    void FullRange(int32_t d);
    void FullView();
    void FixDim(int32_t index, int32_t d);
    void FixAt(ArryDim& desc, uint32_t index);
    void SetFixed(const int32_t* values, bool raw);
    void UnfixAll();
    ArryDim& DescAt(int32_t i, bool raw);
    const ArryDim& DescAt(int32_t i, bool raw) const;

    // --- Queries.
    int32_t Type() const { return type; }
    int32_t ElemSize() const { return kArryElemSize[type]; }
    int32_t NumDims() const { return numDims; }
    int32_t DescCount() const { return descCount; }
    char* Data() const { return data; }
    ArryDim* Descriptors() const { return dims; }
    const ArryDim& DimAt(int32_t i) const;
    int32_t DimSize(int32_t i) const { return int32_t(DimAt(i).count); }
    int32_t Extent(int32_t i) const { return int32_t(DimAt(i).extent); }
    bool IsSubRange(int32_t i) const { return DimAt(i).count != DimAt(i).extent; }
    // Start, count and step of real dimension i; returns the count.
    int32_t GetDimRange(int32_t i, uint32_t* start, uint32_t* count, uint32_t* step) const;
    // Start, count, step and extent of real dimension i.
    void GetDimDesc(int32_t i, uint32_t* out4) const;
    int32_t Length() const;
    int32_t Count() const;
    int32_t BufferCount() const;
    int32_t CollapsedCount() const { return descCount - numDims; }
    int32_t SubRangeCount() const;
    int32_t GetCounts(int32_t* out) const;
    int32_t GetExtents(int32_t* out) const;
    bool SameData(const Arry& other) const;
    bool IsShared() const { return ArryBuf::RefCount(data) > 1; }
    // -2 when either has no real dimensions; 0 same counts; 3 same number differing
    // only in the last dimension; 1 (this larger) or 2 (other larger) when the
    // smaller one's counts match the larger one's trailing counts; -1 otherwise.
    int32_t CompareShape(const Arry& other) const;
    bool SameShape(const Arry& other) const { return CompareShape(other) == 0; }

    // --- Element access.
    // Address of the element at one index per real dimension (last = number of
    // indices - 1). ArryError 2 (value last) when last is not below the dimensions,
    // 1 (value = index) for an index outside its dimension (negative included).
    void* ElementPtr(const int32_t* indices, int32_t last) const;
    // First element of the view; optionally the innermost real descriptor and its
    // byte step (stride × step).
    char* FirstPtr(int64_t* byteStep = nullptr, const ArryDim** desc = nullptr) const;
    void* Ptr1D(int32_t i) const;
    double Value1D(int32_t i) const;
    void* Array2DElementPtr(int32_t x, int32_t y) const;
    double Array2DElement(int32_t x, int32_t y) const;
    // Typed access to element i of a one-dimensional array (T must fit the type).
    template <class T> T& At1D(int32_t i) const { return *static_cast<T*>(Ptr1D(i)); }

    // --- Data.
    // Lays the source's view (starts, counts, steps, collapsed offsets, number of
    // dimensions) onto these descriptors, which describe a block of the same extents.
    void CopyView(const Arry& source);

    // Axis records for the last n real dimensions (records beyond the array's
    // dimensions zeroed); returns the view's first element.
    static char* FillAxes(const Arry* array, ArrAxis* records, int32_t n);

    // --- Copies and element-wise operations (arry_copy.cpp, arry_op.cpp).
    void CopyConstruct(const Arry& source, int32_t elementType, int32_t flags);
    void AssignFrom(const Arry& source, int32_t flags);
    void Copy(const Arry& source, int32_t flags);
    void MakeUnique(int32_t flags = 0);
    // Converting element-wise assignment of the operand into this view.
    Arry& CopyElements(const Arry& operand);

    // --- Double views of complex data (arry_join.cpp). Each acts on the last
    // descriptor (collapsed or not) of a double view made by AssignFrom with
    // kArryComplexPart; a move that would leave the block raises ArryError 1.
    // Real parts to imaginary parts: an even start + 1 (a collapsed index one
    // double further); an odd start is left alone.
    void ToImagView();

    // --- Scalar fills and printing (arry_scalar_op.cpp, arry_print.cpp).
    // Fills the view with the zero of the element type (0 + 0i for complex).
    void Zero();
    // Fills the view in element order with start + k × step, step = (end - start) /
    // (Count() - 1), or 0 for fewer than two elements; stored as the ramp from
    // doubles stores it (integers truncated, complex with imaginary part 0).
    void Ramp(double start, double end);
    // Prints the view through the installed print function (ArrySetPrintFunc) with
    // `format` for one element, or the type's default format when null. ArryError
    // 11 (value 0) when no print function is installed.
    Arry& Print(const char* format = nullptr);

private:
    // Makes room for n descriptors (reusing the list when its capacity suffices).
    void AllocDescriptors(int32_t n);
    // Checks n and the sizes; returns the byte size (raising like the constructors).
    static uint32_t ShapeBytes(int32_t n, const int32_t* sizes, int32_t elementSize);
    // Shared body of the reshaping operations.
    void ReshapeOver(char* block, int32_t n, const int32_t* sizes);
    ArryDim& RealDesc(int32_t i);
    int32_t RealDescIndex(int32_t i) const;
    uint32_t RestrictDim(ArryDim& d, const ArryRange& range, bool absolute);

    ArryDim* dims = nullptr;
    uint8_t descCount = 0;
    uint8_t descCapacity = 0;
    int8_t type = kArryDouble;
    int8_t numDims = 0;
    char* data = nullptr;
};

// Holder helpers for arrays kept on the heap.
inline void DeleteOwnedArray(Arry*& array) {
    delete array;
    array = nullptr;
}
inline void DestroyHeldArray(Arry& array) {
    array.Destroy();
}
// Destroys an in-place pair of arrays, the last first.
inline void DestroyArrayPair(Arry* pair) {
    pair[1].Destroy();
    pair[0].Destroy();
}
template <class T> void DeleteOwned(T*& object) {
    delete object;
    object = nullptr;
}
