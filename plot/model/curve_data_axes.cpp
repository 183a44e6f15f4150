// The data of one axis of a curve in the form a 2-D or 3-D diagram draws it:
// plain arrays, sections through a Z matrix, the arrays of a drawing with the
// display polynomial combined, and the extra arrays shaped alike.
#include "plot/model/curve.h"

#include "core/arrays/arry_dim.h"
#include "core/arrays/arry_lookup.h"
#include "plot/model/curve_data.h"
#include "plot/model/curve_polynomial.h"
#include "plot/model/curve_data_p.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

bool Present(const Arry* a) {
    return a && a->NumDims() > 0;
}

void ShareView(Arry& out, const Arry& source) {
    Arry view;
    view.AssignFrom(source, kArryShare);
    out = std::move(view);
}

void CompactCopy(Arry& out, const Arry& source) {
    Arry copy;
    copy.CopyConstruct(source, kArryDouble, 0);
    out = std::move(copy);
}

// A compact double copy with the first two dimensions exchanged.
void TransposedCopy(Arry& out, const Arry& source) {
    CompactCopy(out, source);
    out.Transpose();
}

// The values as a matrix of one column (n x 1) or one row (1 x n).
void AsMatrix(Arry& out, const Arry& source, bool row) {
    const std::vector<double> v = DoubleValues(source);
    const int32_t n = int32_t(v.size());
    const int32_t sizes[2] = {row ? 1 : n, row ? n : 1};
    Arry m;
    m.ConstructN(kArryDouble, 2, sizes);
    if (n > 0) std::memcpy(m.FirstPtr(), v.data(), v.size() * sizeof(double));
    out = std::move(m);
}

double* Doubles(Arry& a) {
    return reinterpret_cast<double*>(a.FirstPtr());
}

// Minimum and maximum of the finite values.
bool FiniteRange(const Arry& a, double& lo, double& hi) {
    bool any = false;
    ForEachDoubleValue(a, [&](double v) {
        if (!std::isfinite(v)) return;
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
    });
    return any;
}

} // namespace

// Shared helpers ------------------------------------------------------------------

std::vector<double> DoubleValues(const Arry& array) {
    std::vector<double> out;
    if (array.NumDims() == 0 || array.Count() == 0) return out;
    Arry values;
    values.CopyConstruct(array, kArryDouble, 0);
    out.resize(size_t(values.Count()));
    std::memcpy(out.data(), values.FirstPtr(), out.size() * sizeof(double));
    return out;
}

void DoubleArray(Arry& out, const std::vector<double>& values) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(values.size()));
    if (!values.empty()) std::memcpy(a.FirstPtr(), values.data(), values.size() * sizeof(double));
    out = std::move(a);
}

void MakeCompactDouble(Arry& array) {
    if (array.NumDims() == 0) return;
    CompactCopy(array, array);
}

namespace {

// An array of the curve's extra data shaped like its axis data in a diagram of
// `dims` dimensions: a flat diagram takes the current section of a matrix, a
// spatial one the matrix as the Z matrix is shown, x/y data a one-row matrix.
void ShapeLikeAxisData(const Curve& curve, const Arry& a, int32_t dims, Arry& out) {
    const bool matrix = a.NumDims() == 2;
    if (dims == 2 && curve.dataKind == 3 && matrix) {
        if (curve.swapXY) {
            Arry t;
            TransposedCopy(t, a);
            curve.ExtractSection(out, t);
        } else {
            curve.ExtractSection(out, a);
        }
        return;
    }
    if (dims == 3 && curve.dataKind == 3 && matrix && curve.swapXY) {
        TransposedCopy(out, a);
        return;
    }
    if (dims == 3 && curve.dataKind == 2) {
        AsMatrix(out, a, curve.swapXY != 0);
        return;
    }
    CompactCopy(out, a);
}

} // namespace

bool ShapedExtraArray(const Curve& curve, int32_t slot, int32_t dims, Arry& out) {
    if (slot < 0 || slot > 5) return false;
    const ExtraSlot& extra = curve.extras[slot];
    if (extra.mode != kExtraArray || !Present(extra.array)) return false;
    ShapeLikeAxisData(curve, *extra.array, dims, out);
    return true;
}

bool Curve::ColourCodeArray(Arry& out, int32_t dims) const {
    if (colorSource < kColourSourceExternal) return false;
    // Sources past the last field name the last one there could be, which a
    // curve with six fields does not have.
    const int32_t field = std::min(colorSource - kColourSourceExternal, 6);
    if (field > 5) return false;
    const Arry* a = extras[field].array;
    if (!Present(a) || a->Count() <= 0) return false;
    ShapeLikeAxisData(*this, *a, dims, out);
    return out.NumDims() > 0 && out.Count() > 0;
}

// Sections ---------------------------------------------------------------------

double Curve::SectionValue() const {
    const Arry* axis = DataArray(1);
    if (sectionMode == kSectionAbsolute) return sectionPos;
    if (!Present(axis) || axis->NumDims() != 1 || axis->Length() == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const int32_t n = axis->Length();
    if (sectionMode == kSectionRelative) {
        double lo = 0, hi = 0;
        if (!FiniteRange(*axis, lo, hi)) return std::numeric_limits<double>::quiet_NaN();
        return lo + (hi - lo) * sectionPos;
    }
    const int32_t i = sectionMode == kSectionAll ? sectionCounter : sectionMode;
    return axis->Value1D(std::clamp(i, 0, n - 1));
}

void Curve::ExtractSection(Arry& out, const Arry& z) const {
    if (z.NumDims() != 2) {
        CompactCopy(out, z);
        return;
    }
    const int32_t along = z.DimSize(0);
    const int32_t n = z.DimSize(1);
    if (n <= 0 || along <= 0) {
        out = Arry();
        return;
    }
    auto take = [&](int32_t k) {
        Arry view;
        view.AssignFrom(z, kArryShare);
        view.FixDim(std::clamp(k, 0, n - 1), 1);
        CompactCopy(out, view);
    };
    if (sectionMode >= 0) return take(sectionMode);
    if (sectionMode == kSectionAll) return take(sectionCounter);
    // Relative and absolute positions lie between two sections: the fractional
    // index of the position in the section axis weighs its neighbours.
    const Arry* axis = DataArray(1);
    double f = 0;
    if (Present(axis) && axis->NumDims() == 1) {
        Arry query, where;
        query.Construct1D(kArryDouble, 1);
        query.At1D<double>(0) = SectionValue();
        where.Construct1D(kArryDouble, 1);
        ArryLocate(where, *axis, query);
        f = where.At1D<double>(0);
    }
    if (!(f > 0)) return take(0);
    const double fi = std::floor(f);
    if (!(fi < n - 1)) return take(n - 1);
    const int32_t i = int32_t(fi);
    const double w = f - fi;
    Arry result;
    result.Construct1D(kArryDouble, along);
    double* r = Doubles(result);
    for (int32_t k = 0; k < along; ++k)
        r[k] = z.Array2DElement(k, i) * (1 - w) + z.Array2DElement(k, i + 1) * w;
    out = std::move(result);
}

void Curve::InitSectionCounter(int32_t dims) {
    sectionCounter = 0;
    if (dims != 2 || !HasZMatrix() || sectionMode != kSectionAll) return;
    const Arry* z = DataArrays().Z;
    const int32_t sections = z->DimSize(swapXY ? 0 : 1);
    sectionCounter = sections > 0 ? sections - 1 : 0;
}

bool Curve::NextSection() {
    if (sectionCounter <= 0) return false;
    --sectionCounter;
    return true;
}

// Axis data ---------------------------------------------------------------------

namespace {

// Selection shared by the copying and the viewing accessors.
bool SelectAxisData(const Curve& c, Arry& out, int32_t axis, int32_t dims, bool view,
                    bool allSections) {
    auto give = [&](const Arry* a) {
        if (!Present(a)) return false;
        if (view)
            ShareView(out, *a);
        else
            CompactCopy(out, *a);
        return true;
    };
    const Arry* z = c.DataArrays().Z;
    if (dims == 3) {
        if (axis < 0 || axis > 2) return false;
        if (c.dataKind == 3) {
            if (axis < 2) return give(c.DataArray(axis));
            if (!Present(z)) return false;
            if (c.swapXY && z->NumDims() == 2) {
                TransposedCopy(out, *z);
                return true;
            }
            return give(z);
        }
        if (axis == 0) return give(c.DataArray(0));
        if (axis == 1) {
            Arry depth;
            depth.Construct1D(kArryDouble, 1);
            depth.At1D<double>(0) = c.sectionMode == kSectionRelative ? c.sectionAbs : c.sectionPos;
            out = std::move(depth);
            return true;
        }
        const Arry* y = c.DataArrays().Y;
        if (!Present(y)) return false;
        AsMatrix(out, *y, c.swapXY != 0);
        return true;
    }
    if (axis < 0) return false;
    if (c.dataKind != 3) return axis < 2 && give(c.DataArray(axis));
    if (axis == 0) return give(c.DataArray(0));
    if (!Present(z)) return false;
    if (z->NumDims() != 2) return give(z);
    if (allSections && c.sectionMode == kSectionAll) {
        if (!c.swapXY) return give(z);
        TransposedCopy(out, *z);
        return true;
    }
    if (!c.swapXY) {
        c.ExtractSection(out, *z);
        return true;
    }
    Arry t;
    TransposedCopy(t, *z);
    c.ExtractSection(out, t);
    return true;
}

} // namespace

bool Curve::AxisData2D(Arry& out, int32_t axis) const {
    return SelectAxisData(*this, out, axis, 2, false, false);
}

bool Curve::AxisData3D(Arry& out, int32_t axis) const {
    return SelectAxisData(*this, out, axis, 3, false, false);
}

bool Curve::AxisData(Arry& out, int32_t axis, int32_t dims) const {
    return dims == 3 ? AxisData3D(out, axis) : AxisData2D(out, axis);
}

bool Curve::AxisDataView(Arry& out, int32_t axis, int32_t dims, bool allSections) const {
    return SelectAxisData(*this, out, axis, dims == 3 ? 3 : 2, true, allSections);
}

bool Curve::GetExtraArray(Arry& out, int32_t slot, int32_t dims) const {
    return ShapedExtraArray(*this, ExtraSide(slot, dims), dims, out);
}

// The arrays of a drawing ------------------------------------------------------------

namespace {

// Combines the data values with the polynomial values by the combination kind.
double CombineWithPoly(int32_t kind, double y, double p) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (kind) {
    case 2:
        return std::isnan(y) ? y : std::fmax(y, p);
    case 3:
        return std::isnan(y) ? y : std::fmin(y, p);
    case 4:
        return y >= p ? y : nan;
    case 5:
        return y <= p ? y : nan;
    case 6:
        return y - p;
    default:
        return p;
    }
}

} // namespace

int32_t Curve::PolyCombinedAxis(int32_t dims) const {
    return dims == 2 && dataKind == 2 && swapXY ? 0 : dims - 1;
}

bool Curve::GetArrays(Arry* out, int32_t count, Arry* index) const {
    return PrepareArrays(out, count, index, false);
}

bool Curve::GetArrayViews(Arry* out, int32_t count, Arry* index) const {
    return PrepareArrays(out, count, index, true);
}

namespace {

// Whether the array's elements are doubles lying one after the other in element
// order from its first, as a compact copy would hold them.
bool IsCompactDouble(const Arry& a) {
    if (a.Type() != kArryDouble || a.NumDims() < 1 || a.CollapsedCount() != 0) return false;
    int64_t stride = int64_t(sizeof(double));
    for (int32_t i = a.NumDims() - 1; i >= 0; --i) {
        const ArryDim& dim = a.DimAt(i);
        if (dim.count != dim.extent || dim.start != 0 || dim.ByteStep() != stride) return false;
        stride *= dim.extent;
    }
    return true;
}

// Whether a coordinate (every array but the last) misses a value at some point.
bool AnyCoordinateMissing(const Arry* out, int32_t n, int32_t len) {
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double* v = reinterpret_cast<const double*>(out[i].FirstPtr());
        for (int32_t k = 0; k < len; ++k)
            if (std::isnan(v[k])) return true;
    }
    return false;
}

} // namespace

bool Curve::PrepareArrays(Arry* out, int32_t count, Arry* index, bool views) const {
    const bool forcePoly = count < 0;
    const int32_t n = std::abs(count);
    if (n < 1 || n > 3) return false;
    const int32_t dims = n == 3 ? 3 : 2;
    if (index) *index = Arry();
    for (int32_t i = 0; i < n; ++i) {
        if (!(views ? AxisDataView(out[i], i, dims, false) : AxisData(out[i], i, dims)))
            return false;
        // A copy of the axis data is compact double already; a view needs a copy
        // only where its elements are not doubles in element order.
        if (!IsCompactDouble(out[i]) || (!views && out[i].IsShared())) MakeCompactDouble(out[i]);
    }
    // Points are dropped only where every array is a list of the same length;
    // the rows and columns of a matrix stay.
    const int32_t len = out[0].NumDims() == 1 ? out[0].Length() : -1;
    bool lists = len >= 0;
    for (int32_t i = 1; i < n && lists; ++i)
        lists = out[i].NumDims() == 1 && out[i].Length() == len;
    if (lists && n > 1 && AnyCoordinateMissing(out, n, len)) {
        std::vector<int32_t> keep;
        keep.reserve(size_t(len));
        for (int32_t k = 0; k < len; ++k) {
            bool missing = false;
            for (int32_t i = 0; i + 1 < n && !missing; ++i)
                missing = std::isnan(Doubles(out[i])[k]);
            if (!missing) keep.push_back(k);
        }
        {
            const int32_t m = int32_t(keep.size());
            for (int32_t i = 0; i < n; ++i) {
                Arry packed;
                packed.Construct1D(kArryDouble, m);
                const double* src = Doubles(out[i]);
                double* dst = Doubles(packed);
                for (int32_t k = 0; k < m; ++k)
                    dst[k] = src[keep[size_t(k)]];
                out[i] = std::move(packed);
            }
            if (index) {
                Arry idx;
                idx.Construct1D(kArryInt32, m);
                for (int32_t k = 0; k < m; ++k)
                    idx.At1D<int32_t>(k) = keep[size_t(k)];
                *index = std::move(idx);
            }
        }
    }
    // The display polynomial over the data's own coordinates: of one variable
    // over the first array, or z(x, y) of spatial data over its points or its
    // grid (x and y come in exchanged while swapped).
    if ((polyKind > 1 || forcePoly) && n >= 2 && polyDegree >= 0) {
        Arry p;
        int32_t target = n - 1;
        if (n == 2 && lists) {
            // x/y data shown with the axes exchanged keep y(x) of the stored data:
            // the first array holds the stored y.
            target = PolyCombinedAxis(2);
            PolySample(*this, out[1 - target], p, false);
        } else if (n == 3 && dataKind == 3) {
            const Arry& x = out[swapXY ? 1 : 0];
            const Arry& y = out[swapXY ? 0 : 1];
            if (lists) {
                PolyOnGrid(*this, x, y, p);
            } else if (out[2].NumDims() == 2 && x.NumDims() == 1 && y.NumDims() == 1) {
                PolySurface(*this, x, y, p);
                if (swapXY) p.Transpose();
            }
        }
        Arry& last = out[target];
        if (p.NumDims() > 0 && p.Count() == last.Count()) {
            // The combination is written into the array: never into the curve's data.
            if (last.IsShared()) MakeCompactDouble(last);
            MakeCompactDouble(p);
            const double* pv = Doubles(p);
            double* y = Doubles(last);
            for (int32_t k = 0; k < last.Count(); ++k)
                y[k] = CombineWithPoly(polyKind, y[k], pv[k]);
        }
    }
    return true;
}
