// The one-, two- and N-dimensional cursors and the paired cursors.
#include "core/arrays/arry_cursor.h"

#include <utility>

// --- Arr1DCursor ---------------------------------------------------------------------

void Arr1DCursor::Init(const Arry* array) {
    // Clearing first leaves a count of 0, so after a null array InRange is false.
    Clear();
    if (array) ptr = Arry::FillAxes(array, &axis, 1);
}

void Arr1DCursor::Rewind() {
    // No base pointer is stored: the way back is computed from the index, so ptr and index must
    // always move together.
    ptr -= axis.index * axis.step;
    axis.index = 0;
}

bool Arr1DCursor::Next() {
    // The cursor stops one step past the last element, and further calls leave it there, so Rewind
    // still finds the start.
    if (axis.index < axis.count) {
        ++axis.index;
        ptr += axis.step;
    }
    return axis.index < axis.count;
}

// --- Arr2DIter -----------------------------------------------------------------------

void Arr2DIter::Init(const Arry* array) {
    Clear();
    if (!array || !array->Descriptors()) return;
    ptr = Arry::FillAxes(array, axis, 2);
    end = 0;
}

void Arr2DIter::InitRect(const Arry* array, const ArrRect& rect) {
    Init(array);
    Crop(rect);
}

void Arr2DIter::InitRaw(char* data, int32_t count0, int32_t count1, int64_t step0, int64_t step1) {
    Clear();
    if (!data) return;
    axis[0] = ArrAxis{0, step0, count0};
    if (count1 != 0) axis[1] = ArrAxis{0, step1, count1};
    ptr = data;
    end = 0;
}

void Arr2DIter::AttachDib(char* bits, int32_t width, int32_t height, int32_t bitCount) {
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, rounded up to 128,
    // so step 1 is 16 bytes and step 0 is 3.
    const int64_t rowBits = (int64_t(width) * bitCount + 31) & ~int64_t(31);
    InitRaw(bits, width, height, bitCount / 8, rowBits / 8);
}

void Arr2DIter::Clear() {
    axis[0] = ArrAxis{};
    axis[1] = ArrAxis{};
    ptr = nullptr;
    end = 1;
}

// Moves the walk to another block with the same layout: steps and counts stay, and data must point
// at the element for index 0 on both axes.
void Arr2DIter::SetData(char* data) {
    ptr = data;
    axis[0].index = 0;
    axis[1].index = 0;
    end = data == nullptr;
}

void Arr2DIter::Rewind() {
    ptr -= axis[0].index * axis[0].step + axis[1].index * axis[1].step;
    axis[0].index = 0;
    axis[1].index = 0;
    end = 0;
}

bool Arr2DIter::Next() {
    if (end) return false;
    ++axis[0].index;
    ptr += axis[0].step;
    if (axis[0].index < axis[0].count) return true;
    // Takes back the whole row before axis 1 steps on, since step 1 is measured from row start to
    // row start. When axis 1 is zeroed its count of 0 ends the walk here.
    ptr -= axis[0].index * axis[0].step;
    axis[0].index = 0;
    ++axis[1].index;
    ptr += axis[1].step;
    if (axis[1].index < axis[1].count) return true;
    end = 1;
    return false;
}

bool Arr2DIter::NextByAxis1() {
    if (end) return false;
    ++axis[1].index;
    ptr += axis[1].step;
    if (axis[1].index < axis[1].count) return true;
    // Tested before anything is moved back, so at the end ptr still matches both indices and
    // Rewind works. A zeroed axis 1 fails the test above on each call, which makes this walk
    // advance along axis 0 alone.
    if (axis[0].index + 1 >= axis[0].count) {
        end = 1;
        return false;
    }
    ptr -= axis[1].index * axis[1].step;
    axis[1].index = 0;
    ++axis[0].index;
    ptr += axis[0].step;
    return true;
}

// If i1 is refused, axis 0 has already moved to i0. With a zeroed axis 1 every i1 is refused;
// SeekAxis(0, i) still works there.
char* Arr2DIter::Seek(int32_t i0, int32_t i1) {
    if (!SeekAxis(0, i0)) return nullptr;
    if (!SeekAxis(1, i1)) return nullptr;
    return ptr;
}

bool Arr2DIter::SeekAxis(int32_t which, int32_t i) {
    if (which != 0 && which != 1) return false;
    ArrAxis& a = axis[which];
    // The unsigned comparison rejects negative indices as well.
    if (uint32_t(i) >= uint32_t(a.count)) return false;
    ptr += (int64_t(i) - a.index) * a.step;
    a.index = i;
    // A finished walk leaves axis 1 one past its last index, or at 1 if zeroed, while axis 0 stays
    // in range; only seeking axis 1 makes the position valid again.
    if (which == 1) end = 0;
    return true;
}

void Arr2DIter::SetAxisRange(const ArryRange& range, int32_t which) {
    if (which != 0 && which != 1) return;
    ArrAxis& a = axis[which];
    // Ranges apply to the axis as already restricted, so repeated calls add up. For a count of 10,
    // start 2, step 3 and a large count leave 8 and then (8 - 1) / 3 + 1 = 3 elements: 2, 5 and 8.
    ptr -= a.index * a.step;
    a.index = 0;
    if (which == 1) end = 0;
    if (a.count <= 0) return; // a zeroed axis has nothing to restrict
    uint32_t count = uint32_t(a.count);
    if (range.start != 0) {
        if (range.start < count) {
            ptr += int64_t(range.start) * a.step;
            count -= range.start;
        } else {
            ptr += int64_t(count - 1) * a.step;
            count = 1;
        }
    }
    if (range.step > 1) {
        a.step *= range.step;
        count = (count - 1) / range.step + 1;
    }
    if (range.count < count) count = range.count <= 1 ? 1 : range.count;
    a.count = int32_t(count);
}

void Arr2DIter::Crop(const ArrRect& rect) {
    SetAxisRange(ArryRange{rect.start0, rect.count0, rect.step0}, 0);
    SetAxisRange(ArryRange{rect.start1, rect.count1, rect.step1}, 1);
}

void Arr2DIter::SwapAxes() {
    // Must come first: the indices belong to the old steps, and once both are 0 they need no
    // exchange.
    Rewind();
    std::swap(axis[0].step, axis[1].step);
    std::swap(axis[0].count, axis[1].count);
}

// --- Arr2DIterXY ---------------------------------------------------------------------

void Arr2DIterXY::Init(const Arry* xArray, const Arry* yArray, const Arry* zArray) {
    x.Init(xArray);
    y.Init(yArray);
    z.Init(zArray);
}

bool Arr2DIterXY::Next() {
    const bool grid = z.axis[1].count != 0;
    x.Next();
    // On a grid X starts over as Z begins its next row, so X needs as many elements as Z's axis 0.
    // In a point list Y advances on each call, and the end is reported by Z.
    if (!x.InRange()) {
        x.Rewind();
        if (grid) y.Next();
    }
    if (!grid) y.Next();
    return z.Next();
}

bool Arr2DIterXY::NextByAxis1() {
    const bool grid = z.axis[1].count != 0;
    y.Next();
    if (!y.InRange()) {
        y.Rewind();
        if (grid) x.Next();
    }
    if (!grid) x.Next();
    return z.NextByAxis1();
}

bool Arr2DIterXY::InRange() const {
    return x.InRange() && y.InRange() && !z.end;
}

void Arr2DIterXY::Rewind() {
    x.Rewind();
    y.Rewind();
    z.Rewind();
}

// --- ArrNdCursor ---------------------------------------------------------------------

void ArrNdCursor::Init(const Arry* array) {
    ptr = nullptr;
    numAxes = 0;
    end = 1;
    for (ArrAxis& a : axes)
        a = ArrAxis{};
    // An array without real dimensions keeps the end flag set, so Next returns false at once.
    if (!array || !array->Descriptors() || array->NumDims() == 0) return;
    numAxes = array->NumDims();
    ptr = Arry::FillAxes(array, axes, numAxes);
    end = 0;
}

bool ArrNdCursor::Next() {
    if (end) return false;
    for (int32_t k = 0; k < numAxes; ++k) {
        ArrAxis& a = axes[k];
        ++a.index;
        ptr += a.step;
        if (a.index < a.count) return true;
        // Every axis that runs out is taken back before the carry, so at the end ptr is on the
        // first element again and only the end flag marks the walk as finished.
        ptr -= a.index * a.step;
        a.index = 0;
    }
    end = 1;
    return false;
}

// --- PairCursor ----------------------------------------------------------------------

bool PairCursor::Next() {
    // Both cursors step on each call, and the shorter one ends the pair: counts of 3 and 5 give
    // three pairs.
    cursor[0].Next();
    cursor[1].Next();
    return InRange();
}
