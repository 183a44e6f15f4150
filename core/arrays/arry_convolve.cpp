// The general N-dimensional window operation ArryConvolve and the kernel builder
// MakeFilterKernel. Both work on compact row-major copies of the data as doubles.
#include "core/arrays/arry_filter.h"

#include "core/arrays/arry_element.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Advances a row-major index vector; false after the last index.
bool NextIndex(int32_t* index, const int32_t* counts, int32_t n) {
    // The last dimension runs fastest; a position that reaches its count returns to 0 and carries
    // into the one before it. After the last index every position is 0 again.
    for (int32_t k = n - 1; k >= 0; --k) {
        if (++index[k] < counts[k]) return true;
        index[k] = 0;
    }
    return false;
}

} // namespace

// Weights depend on the distance from the centre and are scaled to sum 1. Code 0 gives equal
// weights, 1 a cone cut off at 0, 2 a Gaussian bell, 3 the distance, any other code the squared
// distance.
void MakeFilterKernel(Arry& kernel, int32_t code) {
    if (!kernel.Descriptors() || !kernel.Data() || kernel.NumDims() < 1) return;
    int32_t counts[Arry::kMaxDims];
    const int32_t n = kernel.GetCounts(counts);
    const size_t total = size_t(kernel.Count());
    std::vector<double> values(total);
    if (code == 0) {
        std::fill(values.begin(), values.end(), 1.0 / double(total));
        ArryFromDoubles(kernel, values);
        return;
    }
    int32_t index[Arry::kMaxDims] = {};
    double sum = 0;
    for (size_t e = 0; e < total; ++e) {
        double s1 = 0, s2 = 0;
        for (int32_t k = 0; k < n; ++k) {
            // For a count of 3, t1 runs -0.25, 0, 0.25 while t2 reaches the ends with -0.5, 0,
            // 0.5. The cone of code 1 therefore stays positive at the ends of an axis: a
            // one-dimensional kernel of 3 becomes 0.25, 0.5, 0.25.
            const double t1 = (index[k] + 1.0) / (counts[k] + 1.0) - 0.5;
            // A dimension of one element sits at the centre.
            const double t2 = counts[k] > 1 ? double(index[k]) / (counts[k] - 1) - 0.5 : 0.0;
            s1 += t1 * t1;
            s2 += t2 * t2;
        }
        double v;
        switch (code) {
        case 1:
            v = std::max(0.5 - std::sqrt(s1), 0.0);
            break;
        case 2:
            v = std::exp(-8 * s2);
            break;
        case 3:
            v = std::sqrt(s2);
            break;
        default:
            v = s2;
            break;
        }
        values[e] = v;
        sum += v;
        NextIndex(index, counts, n);
    }
    // Code 3 and the default give the centre weight 0, so a one-element kernel sums to 0 and
    // dividing would yield NaN.
    if (sum != 0)
        for (double& v : values)
            v /= sum;
    ArryFromDoubles(kernel, values);
}

// Reduces the window around each data element to one value: type 1 is the product of the weighted
// samples, 2 a median, 3 the minimum, 4 the maximum, any other type the sum. The kernel is applied
// without mirroring. output is touched only after all results exist, so a failed check leaves it
// unchanged.
void ArryConvolve(const Arry& data, const Arry& kernel, Arry& output, int32_t type,
                  int32_t central) {
    const int32_t n = data.NumDims();
    if (n != kernel.NumDims())
        throw MathError("Daten- und Filterarray müssen dieselbe Dimensionalität haben!");
    int32_t dataCounts[Arry::kMaxDims] = {}, kernelCounts[Arry::kMaxDims] = {};
    if (n > 0 && data.Descriptors() && kernel.Descriptors()) {
        data.GetCounts(dataCounts);
        kernel.GetCounts(kernelCounts);
    }
    for (int32_t k = 0; k < n; ++k)
        if (kernelCounts[k] > dataCounts[k])
            throw MathError("Die Filtermatrix ist breiter als das Datenfeld!");
    int32_t padded[Arry::kMaxDims] = {};
    bool empty = n == 0 || !data.Data() || !kernel.Data();
    for (int32_t k = 0; k < n; ++k) {
        // Data of 5 and a kernel of 3 give 7, room for exactly 5 window positions. Missing
        // descriptors leave both counts at 0, and the resulting -1 leads to the size error.
        padded[k] = dataCounts[k] + kernelCounts[k] - 1;
        if (padded[k] < 1) empty = true;
    }
    if (empty) throw MathError("Dimensionsgröße 0 ist nicht erlaubt!");

    // The padded copy: the data at offset (kernel size - 1) / 2, every layer outside
    // a copy of the nearest data layer (edges and corners replicated).
    const std::vector<double> source = ArryToDoubles(data);
    const std::vector<double> weights = ArryToDoubles(kernel);
    int64_t padStride[Arry::kMaxDims], dataStride[Arry::kMaxDims];
    int64_t padTotal = 1, dataTotal = 1;
    for (int32_t k = n - 1; k >= 0; --k) {
        padStride[k] = padTotal;
        padTotal *= padded[k];
        dataStride[k] = dataTotal;
        dataTotal *= dataCounts[k];
    }
    std::vector<double> pad(static_cast<size_t>(padTotal));
    {
        int32_t index[Arry::kMaxDims] = {};
        for (int64_t e = 0; e < padTotal; ++e) {
            int64_t s = 0;
            for (int32_t k = 0; k < n; ++k) {
                // With 5 data elements and a kernel of 3, padded indices 0 to 6 read data 0, 0, 1,
                // 2, 3, 4, 4. An even kernel pads one layer more behind than in front.
                const int32_t i =
                    std::clamp(index[k] - (kernelCounts[k] - 1) / 2, 0, dataCounts[k] - 1);
                s += i * dataStride[k];
            }
            pad[size_t(e)] = source[size_t(s)];
            NextIndex(index, padded, n);
        }
    }
    // Offsets of the kernel's elements inside the padded array.
    std::vector<int64_t> offsets(weights.size());
    {
        int32_t index[Arry::kMaxDims] = {};
        for (size_t j = 0; j < offsets.size(); ++j) {
            int64_t o = 0;
            for (int32_t k = 0; k < n; ++k)
                o += index[k] * padStride[k];
            // A 3 × 3 kernel over 4 × 5 data has padStride {7, 1}, so the offsets are 0, 1, 2, 7,
            // 8, 9, 14, 15, 16.
            offsets[j] = o;
            NextIndex(index, kernelCounts, n);
        }
    }
    const bool allOnes =
        std::all_of(weights.begin(), weights.end(), [](double w) { return w == 1.0; });
    const int32_t o = int32_t(weights.size());

    // Averaged middle values of the median type.
    int32_t m = 0;
    // m is how many sorted values around the middle are averaged; 0 picks the single middle one.
    // It must have the parity of o so that equally many values drop off at both ends: o = 9 with
    // central = 4 becomes m = 3 and start = 3, averaging sorted values 3 to 5.
    if (central < o) {
        m = central;
        if (central <= 1) m = o % 2 == 0 ? 2 : 0;
        if (m >= 2 && (o - m) % 2 != 0) m = m < o / 4 ? m + 1 : m - 1;
    } else if (o >= 4) {
        m = o; // central = o or o + 1 (and any larger count): every value
    } else {
        m = o == 2 ? 2 : 0;
    }
    const int32_t start = (o - m) / 2;

    std::vector<double> result(static_cast<size_t>(dataTotal));
    std::vector<double> window(static_cast<size_t>(o));
    int32_t index[Arry::kMaxDims] = {};
    for (int64_t e = 0; e < dataTotal; ++e) {
        int64_t b = 0;
        // A data index taken with the padded strides gives the window's first corner, not its
        // centre; the front padding puts the data element itself at kernel position (size - 1) /
        // 2.
        for (int32_t k = 0; k < n; ++k)
            b += index[k] * padStride[k];
        const double* p = pad.data() + b;
        double v;
        switch (type) {
        case 1:
            v = 1;
            for (int32_t j = 0; j < o; ++j)
                v *= weights[size_t(j)] * p[offsets[size_t(j)]];
            break;
        case 2: {
            for (int32_t j = 0; j < o; ++j) {
                const double x = p[offsets[size_t(j)]];
                window[size_t(j)] = allOnes ? x : x * weights[size_t(j)];
            }
            // std::sort needs a strict weak ordering, which plain < does not provide once a NaN is
            // in the window.
            std::sort(window.begin(), window.end(), ArryRankLess);
            if (m > 0) {
                double s = 0;
                for (int32_t j = 0; j < m; ++j)
                    s += window[size_t(start + j)];
                v = s / m;
            } else {
                v = window[size_t(start)];
            }
            break;
        }
        case 3:
        case 4: {
            v = weights[0] * p[offsets[0]];
            for (int32_t j = 1; j < o; ++j) {
                const double x = weights[size_t(j)] * p[offsets[size_t(j)]];
                // fmin and fmax return the other operand when one is NaN, so the result is NaN
                // only if every product is.
                v = type == 3 ? std::fmin(v, x) : std::fmax(v, x);
            }
            break;
        }
        default:
            v = 0;
            for (int32_t j = 0; j < o; ++j)
                v += weights[size_t(j)] * p[offsets[size_t(j)]];
            break;
        }
        result[size_t(e)] = v;
        NextIndex(index, dataCounts, n);
    }

    ArryShape shape;
    shape.FromArry(data);
    // An output that already has the data's shape is not rebuilt and so keeps its element type;
    // otherwise it becomes a double array.
    bool sameShape = output.Descriptors() && output.Data() && output.NumDims() == n;
    for (int32_t k = 0; sameShape && k < n; ++k)
        sameShape = output.DimSize(k) == dataCounts[k];
    if (!sameShape) output.ConstructShape(kArryDouble, shape);
    ArryFromDoubles(output, result);
}
