// Grid and list forms of data sets (d2DSet::ListToGrid, d2DSet::GridToList) and
// resampling of parallel arrays (ResampleSet).
#include "core/datasets/dset_grid.h"

#include "core/arrays/arry_element.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_lookup.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_sort.h"
#include "core/arrays/arry_walk.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr const char* kNotAList = "Der Datensatz hat nicht die Form einer 3D Koordinatenliste!";
constexpr const char* kNotAGrid = "Der Datensatz hat nicht die Form eines 3D-Rasters!";
constexpr const char* kUnexpected = "Ausnahmefehler";
constexpr const char* kGridTooLarge =
    "Ein Raster aus %d x %d Zellen wäre für %d Punkte zu groß. Die Punkte bleiben eine "
    "Koordinatenliste.";

// A double array holding the values, with the given dimension sizes.
void MakeDoubles(Arry& a, const std::vector<double>& v, int32_t n, const int32_t* sizes) {
    a.ConstructN(kArryDouble, n, sizes);
    std::memcpy(a.Data(), v.data(), v.size() * sizeof(double));
}

// `out` = the elements of the one-dimensional `src` at `idx`, of src's element type
// (bytes copied, so no value changes), shaped by `sizes`.
void GatherElements(Arry& out, const Arry& src, const std::vector<int32_t>& idx, int32_t n,
                    const int32_t* sizes) {
    int64_t step = 0;
    const char* base = src.FirstPtr(&step);
    const size_t es = size_t(src.ElemSize());
    out.ConstructN(src.Type(), n, sizes);
    char* p = out.Data();
    for (int32_t i : idx) {
        std::memcpy(p, base + int64_t(i) * step, es);
        p += es;
    }
}

// The sorted distinct values of v (ascending, NaN last), as indices into v: a value
// starts a new entry where it differs from its predecessor; when all are equal the
// single first one.
std::vector<int32_t> DistinctSorted(const std::vector<double>& v, const Arry& src) {
    Arry order;
    ArryNewIndex(order, src, 0);
    const int32_t* o = reinterpret_cast<const int32_t*>(order.Data());
    const int32_t n = int32_t(v.size());
    std::vector<int32_t> out;
    for (int32_t k = 0; k < n; ++k) {
        const double value = v[size_t(o[k])];
        // The first is compared with the last (cyclically): in ascending order it
        // differs from it unless every value is equal, caught below.
        const double prev = v[size_t(o[(k + n - 1) % n])];
        if (value != prev) out.push_back(o[k]);
    }
    if (out.empty()) out.push_back(o[0]);
    return out;
}

// The rounded positions of every point's value in a list of distinct values.
std::vector<int32_t> Positions(const Arry& list, const Arry& values) {
    Arry pos(kArryDouble);
    ArryLocate(pos, list, values);
    const std::vector<double> p = ArryToDoubles(pos);
    std::vector<int32_t> out(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        const double r = std::floor(p[i] + 0.5);
        out[i] = std::isfinite(r) && std::fabs(r) < 2e9 ? int32_t(r) : -1;
    }
    return out;
}

// How ListToGrid arranges a point list: the points ranked by x and then y, the
// number of rows, and for a list that is no regular grid the distinct x and y
// values that span the grid.
struct GridPlan {
    std::vector<int32_t> order;
    int32_t rows = 0;
    bool regular = false;
    std::vector<int32_t> xd, yd;

    int64_t Cells() const {
        return regular ? int64_t(order.size()) : int64_t(xd.size()) * int64_t(yd.size());
    }
};

// The plan for the set's points; an error text when the set is no point list.
const char* PlanGrid(const d2DSet& set, GridPlan& plan) {
    const Arry* z = set.HasZ() ? &set.Z : nullptr;
    if (!(ClassifyXYZ(&set.X, &set.Y, z) & kXyzPointList)) return kNotAList;
    const std::vector<double> xv = ArryToDoubles(set.X), yv = ArryToDoubles(set.Y);
    const int32_t n = int32_t(xv.size());

    // Rank by x, and within equal x by y: key = x + d·y with d small enough that
    // the y term stays far below the x values' scale.
    double sx = 0, sy = 0;
    for (int32_t i = 0; i < n; ++i) {
        sx += std::fabs(xv[size_t(i)]);
        sy += std::fabs(yv[size_t(i)]);
    }
    const double d = 1e-7 * sx / (sy + 1e-300 + 1e-7 * sx * 1e-300);
    std::vector<double> key(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        key[size_t(i)] = xv[size_t(i)] + d * yv[size_t(i)];
    Arry keyArray, orderArray;
    const int32_t count = n;
    MakeDoubles(keyArray, key, 1, &count);
    ArryNewIndex(orderArray, keyArray, 0);
    std::vector<int32_t>& order = plan.order;
    order.resize(static_cast<size_t>(n));
    std::memcpy(order.data(), orderArray.Data(), size_t(n) * sizeof(int32_t));

    // Rows: the places where y does not increase, the last compared with the first.
    int32_t rows = 0;
    for (int32_t i = 0; i < n; ++i)
        if (yv[size_t(order[size_t(i)])] >= yv[size_t(order[size_t((i + 1) % n)])]) ++rows;
    if (rows == 0) return kNotAList;
    plan.rows = rows;
    plan.regular = n % rows == 0;
    if (!plan.regular) {
        plan.xd = DistinctSorted(xv, set.X);
        plan.yd = DistinctSorted(yv, set.Y);
    }
    return nullptr;
}

// A grid beyond this many cells a point, and beyond kSmallGridCells, is refused:
// points that form no grid (scattered ones) would make one of nearly empty cells
// whose count grows with the square of the points.
constexpr int64_t kGridCellsPerPoint = 64;
constexpr int64_t kSmallGridCells = int64_t{1} << 20;

const char* ListToGridImpl(d2DSet& set) {
    GridPlan plan;
    if (const char* error = PlanGrid(set, plan)) return error;
    const std::vector<int32_t>& order = plan.order;
    const int32_t n = int32_t(order.size()), rows = plan.rows;
    Arry newX, newY, newZ;
    if (plan.regular) {
        const int32_t g = n / rows;
        std::vector<int32_t> xi, yi(order.begin(), order.begin() + g);
        for (int32_t r = 0; r < rows; ++r)
            xi.push_back(order[size_t(r) * size_t(g)]);
        GatherElements(newX, set.X, xi, 1, &rows);
        GatherElements(newY, set.Y, yi, 1, &g);
        const int32_t zs[2] = {rows, g};
        GatherElements(newZ, set.Z, order, 2, zs);
    } else {
        const int32_t nx = int32_t(plan.xd.size()), ny = int32_t(plan.yd.size());
        if (!GridFitsItsPoints(plan.Cells(), n)) {
            static thread_local char text[200];
            std::snprintf(text, sizeof text, kGridTooLarge, nx, ny, n);
            return text;
        }
        GatherElements(newX, set.X, plan.xd, 1, &nx);
        GatherElements(newY, set.Y, plan.yd, 1, &ny);
        const std::vector<int32_t> px = Positions(newX, set.X), py = Positions(newY, set.Y);
        const std::vector<double> zv = ArryToDoubles(set.Z);
        std::vector<double> grid(size_t(nx) * size_t(ny), std::numeric_limits<double>::quiet_NaN());
        // From the last point to the first: of several at one place the first wins.
        for (int32_t i = n - 1; i >= 0; --i) {
            const int32_t a = px[size_t(i)], b = py[size_t(i)];
            if (a < 0 || a >= nx || b < 0 || b >= ny) continue;
            grid[size_t(a) * size_t(ny) + size_t(b)] = zv[size_t(i)];
        }
        const int32_t zs[2] = {nx, ny};
        MakeDoubles(newZ, grid, 2, zs);
    }
    set.X.Swap(newX);
    set.Y.Swap(newY);
    set.Z.Swap(newZ);
    return nullptr;
}

const char* GridToListImpl(d2DSet& set, bool alongX) {
    const Arry* z = set.HasZ() ? &set.Z : nullptr;
    if (!(ClassifyXYZ(&set.X, &set.Y, z) & kXyzGrid)) return kNotAGrid;
    const std::vector<double> xv = ArryToDoubles(set.X), yv = ArryToDoubles(set.Y);
    const int32_t n = int32_t(xv.size()), m = int32_t(yv.size());
    const int32_t total = n * m;
    std::vector<double> lx(static_cast<size_t>(total)), ly(static_cast<size_t>(total));
    const ArryStrided zs(set.Z);
    const size_t es = size_t(set.Z.ElemSize());
    Arry newZ;
    newZ.Construct1D(set.Z.Type(), total);
    char* out = newZ.Data();
    for (int32_t k = 0; k < total; ++k) {
        // Along x: point j·n + i; otherwise point i·m + j.
        const int32_t i = alongX ? k % n : k / m;
        const int32_t j = alongX ? k / n : k % m;
        lx[size_t(k)] = xv[size_t(i)];
        ly[size_t(k)] = yv[size_t(j)];
        std::memcpy(out + size_t(k) * es, zs.base + i * zs.step[0] + j * zs.step[1], es);
    }
    Arry newX, newY;
    MakeDoubles(newX, lx, 1, &total);
    MakeDoubles(newY, ly, 1, &total);
    set.X.Swap(newX);
    set.Y.Swap(newY);
    set.Z.Swap(newZ);
    return nullptr;
}

} // namespace

bool GridFitsItsPoints(int64_t cells, int64_t points) {
    return cells <= std::max(kGridCellsPerPoint * points, kSmallGridCells);
}

bool GridMuchLargerThanPoints(int64_t cells, int64_t points) {
    return cells > 4 * points;
}

int64_t ListGridCells(const d2DSet& set) {
    try {
        GridPlan plan;
        return PlanGrid(set, plan) ? 0 : plan.Cells();
    } catch (...) {
        return 0;
    }
}

const char* d2DSet::ListToGrid() {
    try {
        return ListToGridImpl(*this);
    } catch (const AnyError& e) {
        return e.What();
    } catch (...) {
        return kUnexpected;
    }
}

const char* d2DSet::GridToList(bool alongX) {
    try {
        return GridToListImpl(*this, alongX);
    } catch (const AnyError& e) {
        return e.What();
    } catch (...) {
        return kUnexpected;
    }
}

void ResampleSet(Arry* x, Arry* y, Arry* z, int32_t key, int32_t count, bool sorted) {
    if (key < 0 || key > 2 || count < 1) return;
    Arry* arrays[3] = {x, y, z};
    Arry* k = arrays[key];
    if (!k || k->NumDims() == 0) return;
    if (!sorted) SortSetBy(x, y, z, key, 1);
    if (k->Type() != kArryDouble) {
        Arry d;
        d.CopyConstruct(*k, kArryDouble, 0);
        k->Swap(d);
    }
    double lo = 0, hi = 0;
    ArryScalarOp(*k, kArryMin, &lo, nullptr);
    ArryScalarOp(*k, kArryMax, &hi, nullptr);
    Arry values;
    values.Construct1D(kArryDouble, count);
    const double step = count > 1 ? (hi - lo) / (count - 1) : 0.0;
    for (int32_t i = 0; i < count; ++i)
        values.At1D<double>(i) = lo + i * step;
    Arry positions(kArryDouble);
    ArryLocate(positions, *k, values);
    for (Arry* a : arrays)
        if (a && a != k && a->NumDims() > 0) ArryGather(*a, positions, kArryGatherInterp);
    k->Swap(values);
}
