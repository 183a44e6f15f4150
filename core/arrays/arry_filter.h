// Moving-window filters: the in-place rectangular running mean and running median
// of two-dimensional data (matrices and images, 16-bit, 32-bit and double pixels),
// the weighted N-dimensional window operation ArryConvolve and the kernel builder
// MakeFilterKernel.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"

#include <cstdint>
#include <vector>

// The frame the rectangular filters share: the window clamped to the data, the
// cursor over the data (both input and output: the filters work in place) and the
// ring of window rows stored column by column (the ring values of one data column
// are adjacent). The width counts along the cursor's axis 0 (the second-to-last
// real dimension of an array; its dimension 0 for a matrix), the height along
// axis 1. Edges are replicated: rows above the first and below the last, columns
// left of the first and right of the last are copies of them.
template <class T> class RunningFilterFrame {
public:
    int32_t Width() const { return int32_t(width); }
    int32_t Height() const { return int32_t(height); }

protected:
    // `cursor` walks the data; `offset` moves its start by that many elements of T
    // (one channel of interleaved data).
    RunningFilterFrame(int32_t width, int32_t height, const Arr2DIter& cursor, int32_t offset);

    T& At(int32_t x, int32_t y) const {
        return *reinterpret_cast<T*>(base + x * step0 + y * step1);
    }
    // Fills the ring for output row 0 (rows `above` rows up to `above` + height - 1,
    // clamped to the data).
    void FillRing(int32_t above);
    // Replaces the oldest ring row by data row `row`; returns the ring slot written.
    int32_t EnterRow(int32_t row);
    // The data column of window column c (clamped).
    int32_t ClampCol(int32_t c) const { return c < 0 ? 0 : (c >= cols ? cols - 1 : c); }

    bool edgeReplication = true;
    int32_t windowCount = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    int32_t cols = 0;    // data columns (along axis 0)
    int32_t rows = 0;    // data rows (along axis 1)
    int32_t ringPos = 0; // slot of the oldest ring row
    Arr2DIter cursor;
    char* base = nullptr;
    int64_t step0 = 0;
    int64_t step1 = 0;
    // ring[c * height + slot]: column c of ring row `slot`.
    std::vector<T> ring;
};

// The running mean: window rows y - (h - 1 - h/2) .. y + h/2, columns x - (w - 1 -
// w/2) .. x + w/2 (centred for odd sizes).
template <class T> class RunningMeanCore : public RunningFilterFrame<T> {
public:
    // Filters the data in place; false (data untouched) for a window of fewer than
    // 3 elements. rounding 0: the mean as computed (integers truncate toward zero),
    // negative: its floor, positive: its ceiling. A NaN or infinity in the data
    // affects only the windows that contain it.
    bool Run(int32_t rounding);

protected:
    using RunningFilterFrame<T>::RunningFilterFrame;
    double runningSum = 0;
};

// The running median: window rows y - h/2 .. y + h - 1 - h/2, columns as the mean.
// Every data column's ring values are kept sorted; the sorted window is updated by
// merging whole columns out and in. NaN sorts above every number.
template <class T> class RunningMedianCore : public RunningFilterFrame<T> {
public:
    // Filters the data in place; false (data untouched) for a window of fewer than
    // 3 elements. central > 1: the mean of the `central` middle values of the sorted
    // window (at most count - 1; integers truncate toward zero); otherwise the
    // median, for an even count the lower middle value when even <= 0, the upper
    // one when even > 0.
    bool Run(int32_t central, int32_t even);

protected:
    using RunningFilterFrame<T>::RunningFilterFrame;
    std::vector<T> sortedWindow;
    std::vector<T> sortedCols; // sortedCols[c * height ...]: column c's ring values sorted
};

// Cursors over arrays: the array's last two real dimensions (Arr2DIter::Init).
Arr2DIter RunningFilterCursor(const Arry& array);

class RunningMeanFilter16 : public RunningMeanCore<uint16_t> {
public:
    // A (2r + 1) × (2r + 1) window over the array's elements read as 16-bit pixels.
    RunningMeanFilter16(int32_t radius, const Arry& array, int32_t offset);
};
class RunningMeanFilter32 : public RunningMeanCore<uint32_t> {
public:
    RunningMeanFilter32(int32_t width, int32_t height, const Arr2DIter& cursor, int32_t offset);
};
class RunningMeanFilter : public RunningMeanCore<double> {
public:
    // The array must hold doubles (types 4 and 5); for another type the window is
    // empty and Run returns false.
    RunningMeanFilter(int32_t width, int32_t height, const Arry& array, int32_t offset);
};
class RunningMedianFilter16 : public RunningMedianCore<uint16_t> {
public:
    RunningMedianFilter16(int32_t radius, const Arry& array, int32_t offset);
};
class RunningMedianFilter32 : public RunningMedianCore<uint32_t> {
public:
    RunningMedianFilter32(int32_t width, int32_t height, const Arr2DIter& cursor, int32_t offset);
};
class RunningMedianFilter : public RunningMedianCore<double> {
public:
    // As RunningMeanFilter: doubles only.
    RunningMedianFilter(int32_t width, int32_t height, const Arry& array, int32_t offset);
};

// Fills an array of any dimension count with the kernel of shape `code` (i_k the
// index, n_k the size along dimension k): 0 = 1 / N everywhere (N elements, no
// further normalisation); 1 = a cone max(0.5 - sqrt(sum ((i_k + 1) / (n_k + 1) -
// 0.5)²), 0); 2 = a Gaussian exp(-8 s2), s2 = sum (i_k / (n_k - 1) - 0.5)²; 3 =
// sqrt(s2); 4 and any other code = s2. Codes other than 0 are then divided by their
// sum (unless it is 0). A dimension of size 1 counts as centred (its term is 0).
// The elements are converted to the array's type; an array without dimensions is
// left alone.
void MakeFilterKernel(Arry& kernel, int32_t code);

// Filters `data` with `kernel` into `output` (which may be `data`): for every data
// position the kernel-sized window of the edge-replicated data, the kernel's centre
// at (size - 1) / 2, gives type 1 the product of kernel × window, 2 the median of
// the window values (multiplied by the kernel unless it is all ones; `central`
// middle values averaged, see the code), 3 the minimum and 4 the maximum of kernel ×
// window, and 0 or any other type the weighted sum (the kernel not mirrored). NaN
// is skipped by the minimum and maximum. `output` gets the data's shape as a double
// array unless it has that shape already (its element type is then kept).
// MathError "Daten- und Filterarray müssen dieselbe Dimensionalität haben!",
// "Die Filtermatrix ist breiter als das Datenfeld!" and "Dimensionsgröße 0 ist
// nicht erlaubt!" (also for arrays without dimensions); nothing changes then.
void ArryConvolve(const Arry& data, const Arry& kernel, Arry& output, int32_t type,
                  int32_t central);
