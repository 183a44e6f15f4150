// Construction, redimensioning, queries and element addressing of the typed array.
#include "core/arrays/arry.h"

#include "core/arrays/arry_element.h"

#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_op.h"

#include <cstring>
#include <new>
#include <utility>

// Turns a list of dimension sizes into descriptors over a reference-counted block and computes
// element addresses from them. A new shape passes ShapeBytes before the array changes;
// AllocDescriptors then makes room, SetDims fills in a compact row-major layout, and ArryBuf
// supplies or shares the block. Collapsed (fixed) descriptors stay in the list but do not count as
// dimensions, so dimension numbers from callers go through RealDescIndex, and numDims must equal
// the number of descriptors that are not fixed. This table and the next are indexed by element
// type code, so their entries must keep the order of the codes.
const int32_t kArryElemSize[kArryTypeCount] = {1, 4, 4, 4, 8, 8, 16};
// The complex format consumes two doubles for each element, the others a single value.
const char* const kArryPrintFormat[kArryTypeCount] = {"%d ",  "%d ",  "%ld ",     "%f ",
                                                      "%lf ", "%lf ", "%lf,i%lf "};

Arry::Arry(int32_t elementType) {
    ArryCheckType(elementType);
    type = int8_t(elementType);
}

// Swapping after Destroy leaves the other array empty but with this array's former element type.
// Without the self test, Destroy would wipe the very contents that are to be moved.
Arry& Arry::operator=(Arry&& other) noexcept {
    if (this != &other) {
        Destroy();
        Swap(other);
    }
    return *this;
}

// --- Sizes and descriptors ---------------------------------------------------------

uint32_t Arry::ShapeBytes(int32_t n, const int32_t* sizes, int32_t elementSize) {
    if (n > kMaxDims) throw ArryError(ArryError::kBadDimension, n);
    if (n <= 0) return 0;
    // Element counts stay within int32 (counts and indices are 32-bit), byte sizes
    // within the block header's 32 bits; anything larger cannot be formed.
    uint64_t elements = 1;
    for (int32_t i = 0; i < n; ++i) {
        if (sizes[i] <= 0) return 0;
        elements *= uint64_t(sizes[i]);
        // Testing after each factor keeps the 64-bit product from overflowing, since both factors
        // stay below 2^31.
        if (elements > uint64_t(INT32_MAX)) return 0;
    }
    const uint64_t bytes = elements * uint64_t(elementSize);
    // 20000 x 20000 doubles need 3.2e9 bytes and pass; the same shape in complex needs 6.4e9 and
    // gives 0, which callers turn into an ArryError.
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

// Old descriptors are not carried over to a larger list, so SetDims has to follow before they are
// read. The new list is allocated before the old one is deleted, so a failure leaves the array as
// it was.
void Arry::AllocDescriptors(int32_t n) {
    if (n > descCapacity || !dims) {
        ArryDim* fresh = new (std::nothrow) ArryDim[n];
        if (!fresh) throw ArryError(ArryError::kOutOfMemory, this, 0);
        delete[] dims;
        dims = fresh;
        descCapacity = uint8_t(n);
    }
    descCount = uint8_t(n);
    numDims = int8_t(n);
}

uint32_t Arry::SetDims(const int32_t* sizes, int32_t elementSize) {
    if (!dims || descCount == 0) return 0;
    uint64_t stride = uint64_t(elementSize);
    bool formable = true;
    // Runs from the last dimension outwards because each stride is the byte size of everything
    // inside it: sizes {3, 4} of doubles give strides 32 and 8 and a total of 96. Ranges, steps
    // and collapsed marks of an earlier view are lost.
    for (int32_t i = descCount - 1; i >= 0; --i) {
        ArryDim& d = dims[i];
        const uint32_t size = sizes[i] > 0 ? uint32_t(sizes[i]) : 0;
        d.start = 0;
        d.count = size;
        d.extent = size;
        d.step = 1;
        d.fixed = 0;
        d.stride = uint32_t(stride);
        stride *= size;
        if (size == 0 || stride > UINT32_MAX) {
            formable = false;
            // The dimensions further out then get stride 0 instead of a truncated value.
            stride = 0;
        }
    }
    numDims = int8_t(descCount);
    return formable ? uint32_t(stride) : 0;
}

int32_t Arry::CheckDims() const {
    if (!dims) throw ArryError(ArryError::kOutOfMemory, this, numDims);
    if (numDims < 1 || numDims > kMaxDims) throw ArryError(ArryError::kBadDimension, this, numDims);
    return numDims;
}

// --- Construction --------------------------------------------------------------------

void Arry::Construct1D(int32_t elementType, int32_t n) {
    ConstructN(elementType, 1, &n);
}

// A bad type or shape raises before Destroy, so the old contents survive it. A failure after that
// point leaves an empty array that already has the new element type.
void Arry::ConstructN(int32_t elementType, int32_t n, const int32_t* sizes) {
    ArryCheckType(elementType);
    const uint32_t bytes = ShapeBytes(n, sizes, kArryElemSize[elementType]);
    if (bytes == 0) throw ArryError(ArryError::kBadSize, 0);
    Destroy();
    type = int8_t(elementType);
    try {
        AllocDescriptors(n);
        SetDims(sizes, kArryElemSize[elementType]);
        ArryBuf::Alloc(data, bytes);
    } catch (...) {
        Reset();
        throw;
    }
}

void Arry::ConstructDims(int32_t elementType, const DimSpec& spec) {
    ConstructN(elementType, spec.n, spec.size);
}

void Arry::ConstructShape(int32_t elementType, const ArryShape& shape) {
    ConstructN(elementType, shape.Count(), shape.Sizes());
}

void Arry::ConstructScalar(int32_t elementType, int32_t n, const void* element) {
    ArryCheckType(elementType);
    // Must come before the loop below, because the array of ones has room for kMaxDims entries
    // only.
    if (n > kMaxDims) throw ArryError(ArryError::kBadDimension, n);
    if (n <= 0) throw ArryError(ArryError::kBadSize, n);
    int32_t ones[kMaxDims];
    for (int32_t i = 0; i < n; ++i)
        ones[i] = 1;
    ConstructN(elementType, n, ones);
    std::memcpy(data, element, size_t(kArryElemSize[elementType]));
}

void Arry::ConstructSharedN(char* block, int32_t elementType, int32_t n, const int32_t* sizes) {
    ArryCheckType(elementType);
    const uint32_t bytes = ShapeBytes(n, sizes, kArryElemSize[elementType]);
    if (bytes == 0) throw ArryError(ArryError::kBadSize, 0);
    // A view larger than its block would read and write beyond it.
    if (block && bytes > ArryBuf::Size(block)) throw ArryError(ArryError::kBadSize, 0);
    char* kept = nullptr;
    ArryBuf::AddRef(kept, block); // before Destroy: the block may be this array's own
    Destroy();
    type = int8_t(elementType);
    // The reference taken above passes to this array here, so it is not released separately; on a
    // failure below, Reset gives it back.
    data = kept;
    try {
        AllocDescriptors(n);
        SetDims(sizes, kArryElemSize[elementType]);
    } catch (...) {
        Reset();
        throw;
    }
}

// --- Destruction and exchange --------------------------------------------------------

void Arry::Destroy() {
    ArryBuf::Release(data);
    delete[] dims;
    dims = nullptr;
    descCount = 0;
    descCapacity = 0;
    numDims = 0;
}

// The element type survives because Destroy does not touch it.
void Arry::Reset() {
    Destroy();
}

void Arry::Swap(Arry& other) noexcept {
    std::swap(dims, other.dims);
    std::swap(descCount, other.descCount);
    std::swap(descCapacity, other.descCapacity);
    std::swap(type, other.type);
    std::swap(numDims, other.numDims);
    std::swap(data, other.data);
}

void Arry::ShareData(const Arry& other) {
    ArryBuf::Share(data, other.data);
}

void Arry::SetElementType(int32_t elementType) {
    ArryCheckType(elementType);
    if (dims && elementType != type) throw ArryError(ArryError::kUnequalTypes, this, elementType);
    type = int8_t(elementType);
}

// --- Redimensioning ------------------------------------------------------------------

void Arry::SetLength(int32_t n) {
    if (n == 0) {
        Reset();
        return;
    }
    const uint32_t bytes = ShapeBytes(1, &n, ElemSize());
    if (bytes == 0) throw ArryError(ArryError::kBadSize, this, 0);
    AllocDescriptors(1);
    SetDims(&n, ElemSize());
    ArryBuf::Realloc(data, bytes);
}

// The bytes stay in place, not the elements at their indices: going from {2, 3} to {2, 4}, the old
// element (1, 0) at position 3 is then found at (0, 3).
int32_t Arry::RedimN(int32_t n, const int32_t* sizes) {
    const uint32_t bytes = ShapeBytes(n, sizes, ElemSize());
    if (bytes == 0) throw ArryError(ArryError::kBadSize, this, 0);
    AllocDescriptors(n);
    SetDims(sizes, ElemSize());
    ArryBuf::Realloc(data, bytes);
    return CheckDims();
}

// The element type stays that of this array, so a block written with another type is
// reinterpreted, not converted. Both size checks come before the block is exchanged.
void Arry::ReshapeOver(char* block, int32_t n, const int32_t* sizes) {
    const uint32_t bytes = ShapeBytes(n, sizes, ElemSize());
    if (bytes == 0) throw ArryError(ArryError::kOutOfMemory, this, 0);
    // A view larger than its block would read and write beyond it.
    if (block && bytes > ArryBuf::Size(block)) throw ArryError(ArryError::kBadSize, this, 0);
    ArryBuf::Share(data, block);
    AllocDescriptors(n);
    SetDims(sizes, ElemSize());
}

void Arry::SetDimsN(int32_t n, const int32_t* sizes) {
    ReshapeOver(data, n, sizes);
}

void Arry::SetDimsShape(const ArryShape& shape) {
    SetDimsN(shape.Count(), shape.Sizes());
}

void Arry::SetDims1(int32_t n) {
    SetDimsN(1, &n);
}

// Starts from the beginning of the source's block, not from its view: ranges, steps and collapsed
// dimensions of the source are ignored.
void Arry::ReshapeShared(const Arry& source, const ArryShape& shape) {
    ReshapeOver(source.data, shape.Count(), shape.Sizes());
}

void Arry::Transpose() {
    if (numDims < 2) throw ArryError(ArryError::kBadDimension, this, 2);
    // A shared view with the two descriptors exchanged reads the elements in the
    // transposed order; assigning it to a compact array lays them out.
    Arry swapped;
    swapped.AssignFrom(*this, kArryShare);
    // For 2 x 3 doubles the counts become 3 and 2 with strides 8 and 24. Going through
    // RealDescIndex exchanges the first two real dimensions even when collapsed ones lie between
    // them.
    std::swap(swapped.dims[RealDescIndex(0)], swapped.dims[RealDescIndex(1)]);
    int32_t counts[kMaxDims];
    swapped.GetCounts(counts);
    Arry result;
    result.ConstructN(type, numDims, counts);
    ArryOp(result, kArryAssign, swapped);
    // Taken over only when the copy is complete, so an error on the way leaves this array
    // unchanged, and others sharing the old block are not affected.
    Swap(result);
}

// --- Queries -------------------------------------------------------------------------

int32_t Arry::RealDescIndex(int32_t i) const {
    for (int32_t k = 0; k < descCount; ++k) {
        if (dims[k].IsFixed()) continue;
        // i counts down over the real descriptors: with the middle one of three collapsed, i = 1
        // gives 2. The result is -1 when there are too few.
        if (i-- == 0) return k;
    }
    return -1;
}

ArryDim& Arry::RealDesc(int32_t i) {
    if (i < 0 || i >= numDims) throw ArryError(ArryError::kBadDimension, this, i);
    return dims[RealDescIndex(i)];
}

const ArryDim& Arry::DimAt(int32_t i) const {
    return const_cast<Arry*>(this)->RealDesc(i);
}

int32_t Arry::GetDimRange(int32_t i, uint32_t* start, uint32_t* count, uint32_t* step) const {
    const ArryDim& d = DimAt(i);
    if (start) *start = d.start;
    if (count) *count = d.count;
    if (step) *step = d.step;
    return int32_t(d.count);
}

void Arry::GetDimDesc(int32_t i, uint32_t* out4) const {
    const ArryDim& d = DimAt(i);
    out4[0] = d.start;
    out4[1] = d.count;
    out4[2] = d.step;
    out4[3] = d.extent;
}

int32_t Arry::Length() const {
    if (numDims != 1) throw ArryError(ArryError::kBadDimension, this, numDims);
    return int32_t(dims[RealDescIndex(0)].count);
}

// Counts the elements of the view, with a collapsed dimension contributing a single index: a 4 x 5
// array with its first dimension collapsed gives 5, while BufferCount still gives 20.
int32_t Arry::Count() const {
    if (!dims || numDims == 0) return 0;
    int64_t n = 1;
    for (int32_t k = 0; k < descCount; ++k) {
        if (!dims[k].IsFixed()) n *= dims[k].count;
    }
    return int32_t(n);
}

int32_t Arry::BufferCount() const {
    if (!dims) return 0;
    int64_t n = 1;
    for (int32_t k = 0; k < descCount; ++k)
        n *= dims[k].extent;
    return int32_t(n);
}

// A step can also make a dimension count here, since it is the difference between count and extent
// that decides.
int32_t Arry::SubRangeCount() const {
    int32_t n = 0;
    for (int32_t k = 0; k < descCount; ++k) {
        if (!dims[k].IsFixed() && dims[k].count != dims[k].extent) ++n;
    }
    return n;
}

// Writes one entry per real dimension, so out needs room for NumDims() values; GetExtents includes
// the collapsed ones and needs DescCount().
int32_t Arry::GetCounts(int32_t* out) const {
    int32_t n = 0;
    for (int32_t k = 0; k < descCount; ++k) {
        if (!dims[k].IsFixed()) out[n++] = int32_t(dims[k].count);
    }
    return n;
}

int32_t Arry::GetExtents(int32_t* out) const {
    for (int32_t k = 0; k < descCount; ++k)
        out[k] = int32_t(dims[k].extent);
    return descCount;
}

bool Arry::SameData(const Arry& other) const {
    if (dims) return data == other.data;
    // Without descriptors there is no block to compare, so an empty array matches only itself.
    return this == &other;
}

int32_t Arry::CompareShape(const Arry& other) const {
    if (numDims == 0 || other.numDims == 0 || !dims || !other.dims) return -2;
    int32_t mine[kMaxDims];
    int32_t theirs[kMaxDims];
    const int32_t n = GetCounts(mine);
    const int32_t m = other.GetCounts(theirs);
    if (n == m) {
        for (int32_t i = 0; i < n; ++i) {
            // The first difference decides: {2, 3} against {2, 4} gives 3, {2, 3} against {5, 3}
            // gives -1. Two one-dimensional arrays of unequal length therefore give 3.
            if (mine[i] != theirs[i]) return i == n - 1 ? 3 : -1;
        }
        return 0;
    }
    // Aligns the shapes at their last dimensions: {4, 2, 3} against {2, 3} skips the 4 and returns
    // 1.
    const int32_t skipMine = n > m ? n - m : 0;
    const int32_t skipTheirs = m > n ? m - n : 0;
    for (int32_t i = 0; i < (n > m ? m : n); ++i) {
        if (mine[skipMine + i] != theirs[skipTheirs + i]) return -1;
    }
    return n > m ? 1 : 2;
}

// --- Element access ------------------------------------------------------------------

void* Arry::ElementPtr(const int32_t* indices, int32_t last) const {
    if (last < 0 || last >= numDims) throw ArryError(ArryError::kBadDimension, this, last);
    char* p = data;
    int32_t next = 0;
    for (int32_t k = 0; k < descCount; ++k) {
        const ArryDim& d = dims[k];
        if (d.IsFixed()) {
            p += d.FixedOffset();
            continue;
        }
        // Real dimensions beyond the given indices use index 0, the start of their range.
        const int32_t index = next <= last ? indices[next] : 0;
        ++next;
        // The unsigned comparison also catches negative indices, as -1 becomes 4294967295.
        if (uint32_t(index) >= d.count) throw ArryError(ArryError::kBadIndex, this, index);
        // Start and step count elements, the stride bytes: start 2, step 3, stride 8 and index 4
        // give (2 + 12) * 8 = 112.
        p += (uint64_t(d.start) + uint64_t(uint32_t(index)) * d.step) * d.stride;
    }
    return p;
}

char* Arry::FirstPtr(int64_t* byteStep, const ArryDim** desc) const {
    char* p = data;
    const ArryDim* inner = nullptr;
    for (int32_t k = 0; k < descCount; ++k) {
        const ArryDim& d = dims[k];
        if (d.IsFixed()) {
            p += d.FixedOffset();
        } else {
            p += uint64_t(d.start) * d.stride;
            // Overwritten on each pass, so the last real descriptor remains; when all are
            // collapsed it stays null and the byte step is 0.
            inner = &d;
        }
    }
    if (byteStep) *byteStep = inner ? inner->ByteStep() : 0;
    if (desc) *desc = inner;
    return p;
}

void* Arry::Ptr1D(int32_t i) const {
    if (numDims != 1) throw ArryError(ArryError::kOnlyFor1D, this, 5);
    return ElementPtr(&i, 0);
}

double Arry::Value1D(int32_t i) const {
    return ArryElementAsDouble(type, Ptr1D(i));
}

void* Arry::Array2DElementPtr(int32_t x, int32_t y) const {
    if (numDims != 2) throw ArryError(ArryError::kOnlyFor1D, this, 5);
    const int32_t indices[2] = {x, y};
    return ElementPtr(indices, 1);
}

double Arry::Array2DElement(int32_t x, int32_t y) const {
    return ArryElementAsDouble(type, Array2DElementPtr(x, y));
}

// --- Data ----------------------------------------------------------------------------

void Arry::CopyView(const Arry& source) {
    const int32_t n = descCount < source.descCount ? descCount : source.descCount;
    const uint32_t ownSize = uint32_t(ElemSize());
    const uint32_t sourceSize = uint32_t(source.ElemSize());
    for (int32_t k = 0; k < n; ++k) {
        const ArryDim& s = source.dims[k];
        ArryDim& d = dims[k];
        d.start = s.start;
        d.count = s.count;
        d.step = s.step;
        // The mark holds the byte offset plus 1, leaving 0 for "not collapsed", and is rescaled to
        // this element size: 25 in a double array (offset 24, index 3) becomes 13 for 4-byte
        // elements.
        d.fixed = s.IsFixed() ? 1 + (s.fixed - 1) / sourceSize * ownSize : 0;
    }
    numDims = source.numDims;
}

char* Arry::FillAxes(const Arry* array, ArrAxis* records, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        records[i] = ArrAxis{};
    if (!array || !array->dims) return nullptr;
    const int32_t used = n < array->numDims ? n : array->numDims;
    // With more dimensions than records the leading ones are left out and stay at the start of
    // their ranges: three dimensions and n = 2 give first = 1. With fewer, the records are filled
    // from the front and the rest stay zero.
    const int32_t first = array->numDims - used;
    for (int32_t i = 0; i < used; ++i) {
        const ArryDim& d = array->DimAt(first + i);
        records[i].count = int32_t(d.count);
        records[i].step = d.ByteStep();
    }
    return array->FirstPtr();
}
