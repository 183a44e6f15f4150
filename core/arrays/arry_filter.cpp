// The rectangular running mean and median filters: one algorithm per statistic,
// instantiated for 16-bit, 32-bit and double pixels.
#include "core/arrays/arry_filter.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// A strict weak ordering for the sorted windows: NaN is equivalent to NaN and sorts
// above every number, so sorting and locating NaN values stay defined.
template <class T> inline bool Less(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a < b || (!std::isnan(a) && std::isnan(b));
    } else {
        return a < b;
    }
}
struct LessOp {
    template <class T> bool operator()(T a, T b) const { return Less(a, b); }
};
template <class T> inline bool Equiv(T a, T b) {
    return !Less(a, b) && !Less(b, a);
}

inline int32_t Clamp(int32_t v, int32_t hi) {
    return v < 0 ? 0 : (v > hi ? hi : v);
}

} // namespace

Arr2DIter RunningFilterCursor(const Arry& array) {
    Arr2DIter it;
    it.Init(&array);
    return it;
}

// --- The frame ------------------------------------------------------------------------

template <class T>
RunningFilterFrame<T>::RunningFilterFrame(int32_t w, int32_t h, const Arr2DIter& c, int32_t offset)
    : cursor(c) {
    cols = c.axis[0].count;
    rows = c.axis[1].count;
    step0 = c.axis[0].step;
    step1 = c.axis[1].step;
    if (!c.ptr || cols <= 0 || rows <= 0 || w <= 0 || h <= 0) return;
    // The first element of the walk, whatever position the cursor was left at.
    base = c.ptr - c.axis[0].index * step0 - c.axis[1].index * step1 +
           int64_t(offset) * int64_t(sizeof(T));
    width = uint32_t(std::min(w, cols));
    height = uint32_t(std::min(h, rows));
    const int64_t count = int64_t(width) * height;
    windowCount = count > std::numeric_limits<int32_t>::max() ? 0 : int32_t(count);
}

template <class T> void RunningFilterFrame<T>::FillRing(int32_t above) {
    const int32_t h = int32_t(height);
    ring.assign(size_t(cols) * size_t(h), T{});
    for (int32_t k = 0; k < h; ++k) {
        const int32_t row = Clamp(k - above, rows - 1);
        for (int32_t col = 0; col < cols; ++col)
            ring[size_t(col) * size_t(h) + size_t(k)] = At(col, row);
    }
    ringPos = 0;
}

template <class T> int32_t RunningFilterFrame<T>::EnterRow(int32_t row) {
    const int32_t h = int32_t(height);
    const int32_t slot = ringPos;
    for (int32_t col = 0; col < cols; ++col)
        ring[size_t(col) * size_t(h) + size_t(slot)] = At(col, row);
    ringPos = (ringPos + 1) % h;
    return slot;
}

// --- Running mean -----------------------------------------------------------------------

template <class T> bool RunningMeanCore<T>::Run(int32_t rounding) {
    if (this->windowCount < 3) return false;
    const int32_t h = int32_t(this->height), w = int32_t(this->width);
    const int32_t cols = this->cols, rows = this->rows;
    const int32_t above = h - 1 - h / 2, below = h / 2;
    const int32_t left = w - 1 - w / 2, right = w / 2;
    const double count = this->windowCount;
    this->FillRing(above);
    std::vector<double> colSum(size_t(cols), 0.0);
    auto windowSum = [&](int32_t x) {
        double s = 0;
        for (int32_t c = x - left; c <= x + right; ++c)
            s += colSum[size_t(this->ClampCol(c))];
        return s;
    };
    for (int32_t y = 0; y < rows; ++y) {
        if (y > 0) this->EnterRow(Clamp(y + below, rows - 1));
        // Column sums are formed afresh for every row, so rounding never drifts
        // from one row to the next.
        for (int32_t c = 0; c < cols; ++c) {
            const T* p = &this->ring[size_t(c) * size_t(h)];
            double s = 0;
            for (int32_t k = 0; k < h; ++k)
                s += double(p[k]);
            colSum[size_t(c)] = s;
        }
        double sum = windowSum(0);
        for (int32_t x = 0; x < cols; ++x) {
            if (x > 0) {
                sum += colSum[size_t(this->ClampCol(x + right))] -
                       colSum[size_t(this->ClampCol(x - 1 - left))];
                // A NaN or infinity that has left the window would stay in the
                // running sum; such windows are summed afresh.
                if constexpr (std::is_floating_point_v<T>)
                    if (!std::isfinite(sum)) sum = windowSum(x);
            }
            double mean = sum / count;
            if (rounding < 0) {
                mean = std::floor(mean);
            } else if (rounding > 0) {
                mean = std::ceil(mean);
            }
            this->At(x, y) = T(mean); // integers: truncated toward zero
        }
    }
    return true;
}

// --- Running median ---------------------------------------------------------------------

template <class T> bool RunningMedianCore<T>::Run(int32_t central, int32_t even) {
    if (this->windowCount < 3) return false;
    const int32_t h = int32_t(this->height), w = int32_t(this->width);
    const int32_t cols = this->cols, rows = this->rows;
    const int32_t above = h / 2, below = h - 1 - h / 2;
    const int32_t left = w - 1 - w / 2, right = w / 2;
    const int32_t count = this->windowCount;
    const size_t sh = size_t(h);
    this->FillRing(above);
    // A window of one row: each ring column is one value, sorted as it stands.
    const bool oneRow = h == 1;
    if (oneRow) {
        sortedCols.clear();
    } else {
        sortedCols = this->ring;
        for (int32_t c = 0; c < cols; ++c)
            std::sort(sortedCols.begin() + std::ptrdiff_t(size_t(c) * sh),
                      sortedCols.begin() + std::ptrdiff_t(size_t(c + 1) * sh), LessOp{});
    }
    const T* sorted = oneRow ? this->ring.data() : sortedCols.data();
    sortedWindow.assign(size_t(count), T{});
    std::vector<T> scratch(static_cast<size_t>(count));

    // Output positions in the sorted window.
    const int32_t averaged = central > 1 ? std::min(central, count - 1) : 0;
    const int32_t averageStart = (count - averaged) / 2;
    const int32_t medianPos = (count % 2 == 0 && even <= 0) ? count / 2 - 1 : count / 2;

    for (int32_t y = 0; y < rows; ++y) {
        if (y > 0) {
            // The entering row replaces the oldest ring row; in each column's sorted
            // values the leaving value is found and the entering one moved into place.
            const int32_t row = Clamp(y + below, rows - 1);
            const int32_t slot = this->ringPos;
            for (int32_t c = 0; c < cols; ++c) {
                T& ringValue = this->ring[size_t(c) * sh + size_t(slot)];
                const T old = ringValue;
                const T value = this->At(c, row);
                ringValue = value;
                if (oneRow) continue;
                T* col = &sortedCols[size_t(c) * sh];
                int32_t p = int32_t(std::lower_bound(col, col + h, old, LessOp{}) - col);
                if (p >= h) p = h - 1; // not reached: the old value is always present
                col[p] = value;
                while (p > 0 && Less(col[p], col[p - 1])) {
                    std::swap(col[p], col[p - 1]);
                    --p;
                }
                while (p + 1 < h && Less(col[p + 1], col[p])) {
                    std::swap(col[p], col[p + 1]);
                    ++p;
                }
            }
            this->ringPos = (slot + 1) % h;
        }
        // The first window of the row, from the sorted columns, sorted once.
        size_t n = 0;
        for (int32_t c = -left; c <= right; ++c) {
            const T* col = sorted + size_t(this->ClampCol(c)) * sh;
            std::copy(col, col + h, sortedWindow.begin() + std::ptrdiff_t(n));
            n += sh;
        }
        std::sort(sortedWindow.begin(), sortedWindow.end(), LessOp{});

        for (int32_t x = 0; x < cols; ++x) {
            if (x > 0) {
                const int32_t out = this->ClampCol(x - 1 - left);
                const int32_t in = this->ClampCol(x + right);
                if (out != in) {
                    const T* leaving = sorted + size_t(out) * sh;
                    const T* entering = sorted + size_t(in) * sh;
                    // One pass deletes the leaving column's values ...
                    size_t kept = 0, j = 0;
                    for (size_t i = 0; i < size_t(count); ++i) {
                        if (j < sh && Equiv(sortedWindow[i], leaving[j])) {
                            ++j;
                            continue;
                        }
                        scratch[kept++] = sortedWindow[i];
                    }
                    // ... and the entering column is merged in from the back.
                    std::ptrdiff_t a = std::ptrdiff_t(kept) - 1, b = std::ptrdiff_t(sh) - 1;
                    for (std::ptrdiff_t k = std::ptrdiff_t(count) - 1; k >= 0; --k) {
                        if (b < 0 || (a >= 0 && Less(entering[b], scratch[size_t(a)]))) {
                            sortedWindow[size_t(k)] = scratch[size_t(a--)];
                        } else {
                            sortedWindow[size_t(k)] = entering[b--];
                        }
                    }
                }
            }
            if (averaged > 0) {
                double s = 0;
                for (int32_t k = 0; k < averaged; ++k)
                    s += double(sortedWindow[size_t(averageStart + k)]);
                this->At(x, y) = T(s / averaged);
            } else {
                this->At(x, y) = sortedWindow[size_t(medianPos)];
            }
        }
    }
    return true;
}

template class RunningFilterFrame<uint16_t>;
template class RunningFilterFrame<uint32_t>;
template class RunningFilterFrame<double>;
template class RunningMeanCore<uint16_t>;
template class RunningMeanCore<uint32_t>;
template class RunningMeanCore<double>;
template class RunningMedianCore<uint16_t>;
template class RunningMedianCore<uint32_t>;
template class RunningMedianCore<double>;

// --- The six filter classes -----------------------------------------------------------

namespace {
// The cursor of a double filter: the array's, or an empty one for other types.
Arr2DIter DoubleCursor(const Arry& array) {
    if (array.Type() != kArryDouble && array.Type() != kArryLongDouble) return Arr2DIter{};
    return RunningFilterCursor(array);
}
int32_t Diameter(int32_t radius) {
    return radius < 0 || radius > 1000000 ? 0 : 2 * radius + 1;
}
} // namespace

RunningMeanFilter16::RunningMeanFilter16(int32_t radius, const Arry& array, int32_t offset)
    : RunningMeanCore<uint16_t>(Diameter(radius), Diameter(radius), RunningFilterCursor(array),
                                offset) {}
RunningMeanFilter32::RunningMeanFilter32(int32_t width, int32_t height, const Arr2DIter& cursor,
                                         int32_t offset)
    : RunningMeanCore<uint32_t>(width, height, cursor, offset) {}
RunningMeanFilter::RunningMeanFilter(int32_t width, int32_t height, const Arry& array,
                                     int32_t offset)
    : RunningMeanCore<double>(width, height, DoubleCursor(array), offset) {}
RunningMedianFilter16::RunningMedianFilter16(int32_t radius, const Arry& array, int32_t offset)
    : RunningMedianCore<uint16_t>(Diameter(radius), Diameter(radius), RunningFilterCursor(array),
                                  offset) {}
RunningMedianFilter32::RunningMedianFilter32(int32_t width, int32_t height, const Arr2DIter& cursor,
                                             int32_t offset)
    : RunningMedianCore<uint32_t>(width, height, cursor, offset) {}
RunningMedianFilter::RunningMedianFilter(int32_t width, int32_t height, const Arry& array,
                                         int32_t offset)
    : RunningMedianCore<double>(width, height, DoubleCursor(array), offset) {}
