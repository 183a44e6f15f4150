// The sorting, reversing, smoothing and kernel-filter built-ins. The element work
// is the array engine's; these handlers check the arguments, choose the engine
// routine by dimension count and deliver the result: plain calls get a new double
// array, object-notation calls change the object's array in place (reported as
// changed) and return it.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/colour_functions.h"
#include "cmdlang/builtins/numeric_args.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_filter.h"
#include "core/arrays/arry_lookup.h"
#include "core/arrays/arry_poly.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const char kBadDims[] = "Ungeeignet dimensioniertes Array!";

// The object of an in-place call takes the values of `built` (converted to its own
// element type, through its view) and is the value of the call.
void StoreInObject(CmdValue& result, CmdValue& object, const Arry& built) {
    Arry& a = InitArray(object);
    a.CopyElements(built);
    NoteArrayChanged(object, false);
    result.Assign(object);
}

// Plain calls: `built` (a double array) becomes the new result; object notation:
// the object takes its values.
void DeliverValues(CmdValue& result, int32_t symbol, CmdValue& object, Arry& built) {
    // A negative symbol marks object notation. In that branch the object keeps its own array and
    // element type, and built is left as it was; in the other, the swap below hands the contents
    // of built to the result without copying elements.
    if (symbol < 0) {
        StoreInObject(result, object, built);
        return;
    }
    auto out = std::make_unique<Arry>(built.Type());
    out->Swap(built);
    SetTempResult(result, std::move(out));
}

// A window dimension count read from an argument (omitted: 0), checked against
// the array.
int32_t DimArg(const CmdValue& v, const Arry& a) {
    const double d = v.IsOmitted() ? 0.0 : v.Number();
    // The range test is written negated so that NaN fails it as well. A fraction is cut off: 1.5
    // on a 2D array gives dimension 1. An array without dimensions is refused even for the omitted
    // value, since 0 < 0 is false.
    FailIf(!(d >= 0 && d < a.NumDims()), "Ungültige Dimensionsangabe!");
    return int32_t(d);
}

// The first array is the sort key, and the other arrays are reordered along with it. The type of
// the third argument and the dimension counts select the engine routine. Every array passed to it
// is reported as changed, because all of them are rearranged in place, and the key array is the
// value of the call.
void SortBuiltin(CmdValue& result, CmdValue* args, int32_t count, int32_t ascending) {
    FailTooMany(count > 3);
    FailTooFew(count < 1);
    Arry& x = InitArray(args[0]);
    FailIf(x.NumDims() != 1, kBadDims);
    if (count == 1) {
        ArrySortInPlace(x, ascending);
        NoteArrayChanged(args[0], false);
    } else if (count == 2 || args[2].IsOmitted()) {
        Arry& y = InitArray(args[1]);
        FailIf(y.NumDims() != 1, kBadDims);
        SortSetBy(&x, &y, nullptr, 0, ascending);
        NoteArrayChanged(args[0], false);
        NoteArrayChanged(args[1], false);
    } else if (args[2].IsNumber()) {
        // x.SORT(y, dim): y is a matrix whose rows or columns follow x.
        Arry& y = InitArray(args[1]);
        FailIf(y.NumDims() != 2, kBadDims);
        const double d = args[2].Number();
        // Only exactly 0 or 1 passes. 0.5 and NaN are refused here, whereas DimArg would cut 0.5
        // down to 0.
        FailIf(d != 0 && d != 1, "Ungültige Dimensionsangabe!");
        SortArraysBy(x, y, int32_t(d), ascending);
        NoteArrayChanged(args[0], false);
        NoteArrayChanged(args[1], false);
    } else {
        Arry& y = InitArray(args[1]);
        Arry& z = InitArray(args[2]);
        FailIf(y.NumDims() != 1, kBadDims);
        // A 1D z is a further companion of x, reordered with the same key. A 2D z is a grid over
        // both axes, so x and y are then sorted as axes and the grid values move with them.
        if (z.NumDims() == 1) {
            SortSetBy(&x, &y, &z, 0, ascending);
        } else {
            // A grid: z holds len(x) by len(y) values.
            FailIf(z.NumDims() != 2, kBadDims);
            SortGridAxes(x, y, z, ascending);
        }
        NoteArrayChanged(args[0], false);
        NoteArrayChanged(args[1], false);
        NoteArrayChanged(args[2], false);
    }
    result.Assign(args[0]);
}

int32_t AscendingArg(const CmdValue& v) {
    return v.IsOmitted() ? 1 : (v.Number() != 0 ? 1 : 0);
}

// MEAN and MEDIAN: windows of 2|n| + 1 points per dimension.
void SmoothBuiltin(CmdValue& result, int32_t symbol, CmdValue* args, bool median) {
    Arry& a = InitArray(args[0]);
    const double n = args[1].Number();
    // NaN fails the negated test, and the bound keeps the window size within int32_t: the largest
    // whole n, 999999999, gives 1999999999 points.
    FailIf(!(std::fabs(n) < 1e9), "Ungültiger Wertebereich!");
    // The sign is dropped and the fraction cut off, so the window is odd and has a middle point: n
    // = -2.7 gives 2 and a window of 5.
    const int32_t w = 2 * int32_t(std::fabs(n)) + 1;
    const int32_t dims = a.NumDims();
    auto built = std::make_unique<Arry>(kArryDouble);
    if (dims == 1) {
        const int32_t order = args[2].OptInt(0);
        const int32_t ext = args[3].OptInt(0);
        const Arry* x = nullptr;
        // The x values are looked at only when a polynomial order above 0 is requested; otherwise
        // the fifth argument is ignored and the engine receives a null pointer.
        if (order > 0 && !args[4].IsOmitted()) {
            x = &InitArray(args[4]);
            FailIf(x->NumDims() != 1 || x->Count() != a.Count(),
                   "X und Y müssen dieselbe Form haben!");
        }
        ArryPolySmooth(a, *built, median ? kSmoothMedian : kSmoothMean, w, order, ext, x);
        DeliverValues(result, symbol, args[0], *built);
        return;
    }
    // For two or more dimensions, the third argument of a median is the central count read below,
    // so its polynomial arguments would start one place later than those of a mean.
    FailIf(!args[median ? 3 : 2].IsOmitted(),
           "Basislinien-Polynome stehen nur für 1D-Felder zur Verfügnung!");
    const int32_t c = median ? args[2].OptInt(0) : 0;
    if (dims == 2) {
        // The filter works on a double copy, so the source array keeps its values until
        // DeliverValues runs, and in a plain call it is not changed at all.
        built->CopyConstruct(a, kArryDouble, 0);
        if (median) {
            // A negative c states the number of central values directly, while a positive c is a
            // half width like n: c = -5 gives 5, c = 1 gives 3 * 3 = 9. Zero is passed on as 0.
            const int32_t central = c < 0 ? -c : (c > 0 ? (2 * c + 1) * (2 * c + 1) : 0);
            RunningMedianFilter(w, w, *built, 0).Run(central, 0);
        } else {
            RunningMeanFilter(w, w, *built, 0).Run(0);
        }
        DeliverValues(result, symbol, args[0], *built);
        return;
    }
    // Three or more dimensions: a cube kernel of w per dimension.
    Arry kernel(kArryDouble);
    std::vector<int32_t> sizes(size_t(dims), w);
    kernel.ConstructN(kArryDouble, dims, sizes.data());
    double weight = 1;
    int32_t central = 0;
    if (!median) {
        // The kernel has w to the power dims cells of equal weight, so the weights add up to 1 and
        // a constant array keeps its level. For w = 3 in three dimensions, each cell holds 1/27.
        weight = 1.0 / std::pow(double(w), dims);
    } else if (c > 0) {
        // The count is worked out as a double and capped at the int32_t maximum, so the conversion
        // stays in range. c = 1 in three dimensions gives 27. The median keeps kernel weights of
        // 1.
        const double count = std::pow(double(2 * c + 1), dims);
        central = count < 2147483647.0 ? int32_t(count) : 2147483647;
    } else if (c < 0) {
        central = -c;
    }
    CmdFillArray(kernel, weight);
    ArryConvolve(a, kernel, *built, median ? 2 : 0, central);
    DeliverValues(result, symbol, args[0], *built);
}

// The values of an array of any shape as one list, each replaced by its 16-bit
// colour word for a colour index 0 to 3.
std::vector<double> HistogramValues(const CmdValue& v, int32_t colour) {
    // The values go through a double copy into a vector, so the source stays unchanged and the
    // list remains valid after the copy is destroyed. A negative colour index leaves the values as
    // they are.
    const Arry& a = InitArray(v);
    Arry copy(kArryDouble);
    copy.CopyConstruct(a, kArryDouble, 0);
    const double* p = reinterpret_cast<const double*>(copy.FirstPtr());
    std::vector<double> values(p, p + copy.Count());
    if (colour >= 0) {
        for (double& x : values)
            x = ColorChannel16(x, colour);
    }
    return values;
}

// The bins of one axis and the positions of the values in them.
struct Bins {
    // With an edge table, count equals the number of edges, not the number of gaps between them.
    int32_t count = 0;
    bool clamp = false;        // values outside go into the first or last bin
    std::vector<double> edges; // an edge table; empty for even bins
    // start and width describe even bins and are not used while edges holds a table.
    double start = 0;
    double width = 1;

    // Gives the lower end of bin i, or edge i of a table. Callers keep i within 0 to count - 1, as
    // the table lookup has no range check.
    double Position(int32_t i) const {
        return edges.empty() ? start + i * width : edges[size_t(i)];
    }
};

const char kBadInterval[] = "Ungültige Intervall-Angabe!";

// Even bins from start to end: a width above 0, or -width bins.
void EvenBins(Bins& b, double start, double end, double width) {
    b.start = start;
    double g = 0;
    if (width > 0) {
        // The count is rounded up so that the bins reach the end: 0 to 10 with width 3 gives 4
        // bins, starting at 0, 3, 6 and 9.
        g = std::ceil((end - start) / width);
        b.width = width;
    } else {
        g = std::max(1.0, std::ceil(-width));
        // The range is divided by the number as given, not by the rounded count: -4 over 0 to 10
        // gives 4 bins of 2.5, and -2.5 gives 3 bins of 4.
        b.width = (end - start) / -width;
    }
    // Refuses NaN, a range that is empty or runs backwards when a width is given, and counts too
    // large for the conversion below.
    FailIf(!(g >= 1 && g < 1e9), kBadInterval);
    b.count = int32_t(g);
}

// A single number takes the range from the values themselves; an array gives either start, end and
// width or a table of edges. The flags matter only for the array form: bit 1 turns clamping on,
// bit 2 makes a three-element array an edge table.
Bins ReadBins(const CmdValue& interval, const std::vector<double>& values, int32_t flags) {
    Bins b;
    if (interval.IsNumber()) {
        double lo = 0, hi = 0;
        bool any = false;
        for (double x : values) {
            // NaN and infinities would spoil the range. Without a finite value the range stays 0
            // to 0, which a positive width then refuses.
            if (!std::isfinite(x)) continue;
            lo = any ? std::min(lo, x) : x;
            hi = any ? std::max(hi, x) : x;
            any = true;
        }
        // The factor puts a positive maximum just below the end. Values from 0 to 10 in -5 bins
        // get a width slightly above 2, so 10 lands at position 4.99999999995, in bin 4, rather
        // than at 5. With width 5 the count becomes 3, and 10 gets bin 2.
        EvenBins(b, lo, hi * 1.00000000001, interval.Number());
        b.clamp = true;
        return b;
    }
    const Arry& table = interval.Array1D();
    std::vector<double> t(size_t(table.Count()));
    {
        Arry copy(kArryDouble);
        copy.CopyConstruct(table, kArryDouble, 0);
        const double* p = reinterpret_cast<const double*>(copy.FirstPtr());
        std::copy(p, p + copy.Count(), t.begin());
    }
    b.clamp = (flags & 1) != 0;
    // {0, 10, 2} means five even bins from 0 to 10; with bit 2 set, the same array is three edges
    // at the listed places.
    if (t.size() == 3 && (flags & 2) == 0) {
        EvenBins(b, t[0], t[1], t[2]);
        return b;
    }
    FailIf(t.empty(), kBadInterval);
    b.edges = t;
    b.count = int32_t(t.size());
    return b;
}

// Fractional positions of the values in the bins.
std::vector<double> BinPositions(const Bins& b, const std::vector<double>& values) {
    std::vector<double> p(values.size());
    if (b.edges.empty()) {
        for (size_t i = 0; i < values.size(); ++i) {
            // A width of zero or beyond the doubles puts every finite value in bin 0.
            const bool even = b.width > 0 && std::isfinite(b.width);
            // NaN is passed through so that BinOf can leave it out; turned into 0, it would be
            // counted in the first bin.
            p[i] =
                std::isnan(values[i]) ? values[i] : (even ? (values[i] - b.start) / b.width : 0.0);
        }
        return p;
    }
    Arry table(kArryDouble);
    table.Construct1D(kArryDouble, int32_t(b.edges.size()));
    std::copy(b.edges.begin(), b.edges.end(), reinterpret_cast<double*>(table.FirstPtr()));
    // An empty list has nothing to look up, so it returns before a query array of length 0 is
    // built.
    if (values.empty()) return p;
    Arry query(kArryDouble);
    query.Construct1D(kArryDouble, int32_t(values.size()));
    std::copy(values.begin(), values.end(), reinterpret_cast<double*>(query.FirstPtr()));
    // query serves as input and output: the values go in and their positions in the table come
    // back in the same array.
    ArryLocate(query, table, query);
    const double* q = reinterpret_cast<const double*>(query.FirstPtr());
    std::copy(q, q + values.size(), p.begin());
    return p;
}

// The bin of position p, -1 when it is not counted (NaN never is).
int32_t BinOf(const Bins& b, double p) {
    if (std::isnan(p)) return -1;
    const double f = std::floor(p);
    // The limits are compared as doubles before the conversion, so infinite positions work too.
    // With 5 bins, -0.5 goes to bin 0, and 7.3 or infinity to bin 4.
    if (b.clamp) return f <= 0 ? 0 : (f >= b.count - 1 ? b.count - 1 : int32_t(f));
    // Unclamped positions count from 0 up to and including count - 1. With four edges, 2.7 goes to
    // bin 2 and 3.0 to bin 3, while 3.2 and -0.1 are not counted.
    if (std::ceil(p) > b.count - 1 || f < 0) return -1;
    return int32_t(f);
}

std::unique_ptr<Arry> BinPositionArray(const Bins& b) {
    auto out = std::make_unique<Arry>(kArryDouble);
    out->Construct1D(kArryDouble, b.count);
    double* p = reinterpret_cast<double*>(out->FirstPtr());
    for (int32_t i = 0; i < b.count; ++i)
        p[i] = b.Position(i);
    return out;
}

int32_t ColourArg(const CmdValue& v) {
    // Omitted gives -1, which HistogramValues takes as no colour conversion. Other negative
    // numbers pass and have the same effect.
    const int32_t colour = v.OptInt(-1);
    FailIf(colour > 3, "Ungültiger Farb-Index");
    return colour;
}

// DISTRIB and HISTOGRAM.
void HistogramBuiltin(CmdValue& result, int32_t symbol, CmdValue* args) {
    const bool object = symbol < 0;
    // In object notation the data set is args[0] and the data arguments follow it. Shifting the
    // pointer lets both notations use the same indices below.
    CmdValue* a = object ? args + 1 : args;
    if (!object) RejectExtraArg(args[4]);
    const int32_t colour = ColourArg(a[2]);
    const int32_t flags = a[3].OptInt(0);
    const std::vector<double> values = HistogramValues(a[0], colour);
    const Bins bins = ReadBins(a[1], values, flags);
    const std::vector<double> p = BinPositions(bins, values);
    auto counts = std::make_unique<Arry>(kArryDouble);
    counts->Construct1D(kArryDouble, bins.count);
    double* c = reinterpret_cast<double*>(counts->FirstPtr());
    std::fill(c, c + bins.count, 0.0);
    for (double x : p) {
        const int32_t k = BinOf(bins, x);
        if (k >= 0) c[k] += 1;
    }
    if (!object) {
        SetTempResult(result, std::move(counts));
        return;
    }
    const int32_t index = args[0].DataSetIndex(-1);
    d2DSet* set = GetDataSet(index);
    Arry* fx = DataSetField(set, 0);
    Arry* fy = DataSetField(set, 1);
    // Both fields are checked before either is replaced, so x and y are exchanged together.
    FailIf(!fx || !fy, "2D-Datensatz erwartet!");
    // The temporary array receives the old contents of the field and frees them at the end of this
    // statement.
    fx->Swap(*BinPositionArray(bins));
    fy->Swap(*counts);
    NoteDataSetChanged(index);
    result.SetNumber(bins.count);
}

// DISTRIB2D and HISTOGRAM2D: a grid of x bins by y bins.
void Histogram2DBuiltin(CmdValue& result, int32_t symbol, CmdValue* args) {
    const bool object = symbol < 0;
    CmdValue* a = object ? args + 1 : args;
    if (!object) RejectExtraArg(args[6]);
    const int32_t colour = ColourArg(a[4]);
    const int32_t flags = a[5].OptInt(0);
    const std::vector<double> xv = HistogramValues(a[0], colour);
    const std::vector<double> yv = HistogramValues(a[1], colour);
    // Element i of both lists forms one point, so the lists must be equally long; their shapes may
    // differ.
    FailIf(xv.size() != yv.size(), "Die Datenfelder müssen die gleiche Elementezahl haben.");
    const Bins bx = ReadBins(a[2], xv, flags);
    // Without an interval of its own, y reuses the x argument, but a plain number is still applied
    // to the range of the y values, so both axes can have different bin counts.
    const Bins by = ReadBins(a[3].IsOmitted() ? a[2] : a[3], yv, flags);
    // The product is formed in 64 bits so that the check itself cannot overflow; the int32_t
    // product for the cell count below relies on it.
    FailIf(int64_t(bx.count) * by.count > 2147483647, kBadInterval);
    const std::vector<double> px = BinPositions(bx, xv);
    const std::vector<double> py = BinPositions(by, yv);
    auto counts = std::make_unique<Arry>(kArryDouble);
    const int32_t sizes[2] = {bx.count, by.count};
    counts->ConstructN(kArryDouble, 2, sizes);
    double* c = reinterpret_cast<double*>(counts->FirstPtr());
    std::fill(c, c + counts->Count(), 0.0);
    for (size_t i = 0; i < px.size(); ++i) {
        const int32_t kx = BinOf(bx, px[i]);
        const int32_t ky = BinOf(by, py[i]);
        // The y index runs fastest: with 3 by 4 bins, kx = 1 and ky = 2 address cell 6. A point
        // outside the bins on either axis is left out altogether.
        if (kx >= 0 && ky >= 0) c[size_t(kx) * size_t(by.count) + size_t(ky)] += 1;
    }
    const int32_t cells = bx.count * by.count;
    if (!object) {
        SetTempResult(result, std::move(counts));
        return;
    }
    const int32_t index = args[0].DataSetIndex(-1);
    d2DSet* set = GetDataSet(index);
    Arry* fx = DataSetField(set, 0);
    Arry* fy = DataSetField(set, 1);
    Arry* fz = DataSetField(set, 2);
    FailWrongType(!fx || !fy || !fz);
    fx->Swap(*BinPositionArray(bx));
    fy->Swap(*BinPositionArray(by));
    fz->Swap(*counts);
    NoteDataSetChanged(index);
    result.SetNumber(cells);
}

} // namespace

CMD_HANDLER(BuiltinSORT) {
    (void)symbol;
    SortBuiltin(result, args, count, 1);
}

CMD_HANDLER(BuiltinSORTREV) {
    (void)symbol;
    SortBuiltin(result, args, count, 0);
}

// Sorts a double copy, so unlike SORT the argument keeps its order and need not be reported as
// changed.
CMD_HANDLER(BuiltinSORTED) {
    (void)symbol;
    (void)count;
    const Arry& x = args[0].Array1D();
    auto out = std::make_unique<Arry>(kArryDouble);
    out->CopyConstruct(x, kArryDouble, 0);
    ArrySortInPlace(*out, AscendingArg(args[1]));
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinSORTIDX) {
    (void)symbol;
    (void)count;
    const Arry& x = args[0].Array1D();
    auto out = std::make_unique<Arry>(kArryDouble);
    ArrySortIndex(*out, x, AscendingArg(args[1]));
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinSORTBYINDEX) {
    (void)symbol;
    (void)count;
    Arry& a = InitArray(args[0]);
    FailIf(a.NumDims() < 1 || a.NumDims() > 2, "Nur 1D- oder 2D  Felder können sortiert werden!");
    const int32_t dim = DimArg(args[2], a);
    const Arry& idx = InitArray(args[1]);
    // One index is needed per position along the chosen dimension, which for a 1D array means one
    // per element.
    FailIf(idx.NumDims() != 1 || idx.Count() != a.DimSize(dim),
           "Nur passende Indexfelder sind erlaubt!");
    if (a.NumDims() == 2) {
        ArryReorderRows(a, idx, dim);
    } else {
        Arry values(kArryDouble);
        values.CopyConstruct(a, kArryDouble, 0);
        Arry positions(kArryDouble);
        positions.CopyConstruct(idx, kArryDouble, 0);
        // Values are read from one copy and written to another, because an index may point to an
        // element already overwritten. 10, 20, 30 with the indices 2, 0, 1 gives 30, 10, 20;
        // repeated indices repeat elements.
        Arry gathered(kArryDouble);
        gathered.CopyConstruct(values, kArryDouble, 0);
        const double* v = reinterpret_cast<const double*>(values.FirstPtr());
        const double* p = reinterpret_cast<const double*>(positions.FirstPtr());
        double* g = reinterpret_cast<double*>(gathered.FirstPtr());
        const int32_t n = values.Count();
        for (int32_t i = 0; i < n; ++i) {
            // Rounded to the nearest index and held to the valid range (NaN: 0).
            const double r = std::floor(p[i] + 0.5);
            // Limits are tested before the conversion, so huge or infinite indices cannot overflow
            // it. For three elements, 7 becomes 2, -3 becomes 0 and 1.5, rounded up, becomes 2.
            const int32_t k = r >= n - 1 ? n - 1 : (r > 0 ? int32_t(r) : 0);
            g[i] = v[k];
        }
        a.CopyElements(gathered);
    }
    NoteArrayChanged(args[0], false);
    result.Assign(args[0]);
}

CMD_HANDLER(BuiltinREV) {
    (void)count;
    Arry& a = InitArray(args[0]);
    const int32_t dim = DimArg(args[1], a);
    // The engine takes its operand as an untyped pointer. Here the pointer carries the dimension
    // number itself, not the address of a variable.
    void* scalar = reinterpret_cast<void*>(intptr_t(dim));
    if (symbol < 0) {
        ArryScalarOp(a, kArryReverse, scalar, nullptr);
        NoteArrayChanged(args[0], false);
        result.Assign(args[0]);
        return;
    }
    // A plain call reverses a double copy, while object notation above reverses the array directly
    // in its own element type.
    auto out = std::make_unique<Arry>(kArryDouble);
    out->CopyConstruct(a, kArryDouble, 0);
    ArryScalarOp(*out, kArryReverse, scalar, nullptr);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinMEAN) {
    (void)count;
    SmoothBuiltin(result, symbol, args, false);
}

CMD_HANDLER(BuiltinMEDIAN) {
    (void)count;
    SmoothBuiltin(result, symbol, args, true);
}

CMD_HANDLER(BuiltinFILTER) {
    (void)count;
    Arry& data = InitArray(args[0]);
    const Arry& kernel = InitArray(args[1]);
    const int32_t mode = int32_t(args[2].Number());
    if (symbol < 0) {
        // The convolution writes to a separate array, so the object receives its new values only
        // once the result is complete.
        Arry built(kArryDouble);
        ArryConvolve(data, kernel, built, mode, 0);
        StoreInObject(result, args[0], built);
        return;
    }
    auto out = std::make_unique<Arry>(kArryDouble);
    ArryConvolve(data, kernel, *out, mode, 0);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinFILTERWEIGHTS) {
    (void)symbol;
    (void)count;
    Arry& kernel = InitArray(args[0]);
    const double shape = args[1].Number();
    // NaN is refused too. Fractions are cut off afterwards, so 2.9 selects shape 2. The kernel
    // array passed in is changed in both notations.
    FailIf(!(shape >= 0 && shape <= 4), "Ungültiger Typparameter!");
    MakeFilterKernel(kernel, int32_t(shape));
    NoteArrayChanged(args[0], false);
    result.Assign(args[0]);
}

CMD_HANDLER(BuiltinDISTRIB) {
    (void)count;
    HistogramBuiltin(result, symbol, args);
}

CMD_HANDLER(BuiltinDISTRIB2D) {
    (void)count;
    Histogram2DBuiltin(result, symbol, args);
}
