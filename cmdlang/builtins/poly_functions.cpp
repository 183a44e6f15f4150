// Polynomials (fit, evaluation, derivative and integral of coefficient lists),
// differentiation and integration of sampled curves, and block reduction of
// matrices. The fits and polynomial evaluations are the array engine's; the curve
// differences and sums are simple enough to be done here on double copies.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/numeric_args.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_lookup.h"
#include "core/arrays/arry_poly.h"
#include "core/arrays/arry_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// An empty vector gives an Arry without dimensions, because Construct1D is skipped; JOIN relies on
// this when no points match.
std::unique_ptr<Arry> FromDoubles(const std::vector<double>& values) {
    auto out = std::make_unique<Arry>(kArryDouble);
    if (values.empty()) return out;
    out->Construct1D(kArryDouble, int32_t(values.size()));
    std::copy(values.begin(), values.end(), reinterpret_cast<double*>(out->FirstPtr()));
    return out;
}

// The object's array takes the new values (its length may change); it is
// reported as changed and is the value of the call.
void ReplaceObject(CmdValue& result, CmdValue& object, Arry& built) {
    // Swap hands the old contents to `built`, which the caller owns, so they last until the
    // caller's array goes out of scope.
    Arry& a = InitArray(object);
    a.Swap(built);
    NoteArrayChanged(object, false);
    result.Assign(object);
}

// DIFFPOLY and INTPOLY: a new array in a plain call, else the variable replaced.
void CoeffBuiltin(CmdValue& result, int32_t symbol, CmdValue* args, bool integral) {
    // `c` refers to the argument's own array, so the new coefficients are built in a separate
    // array and swapped in afterwards. A negative `symbol` marks object notation.
    const Arry& c = InitArray(args[0]);
    auto out = std::make_unique<Arry>(kArryDouble);
    if (integral)
        PolyIntegral(c, *out);
    else
        PolyDerivative(c, *out);
    if (symbol < 0) {
        args[0].StaticArray(false);
        ReplaceObject(result, args[0], *out);
        return;
    }
    SetTempResult(result, std::move(out));
}

// The y and optional x of DIFF and INT, checked before anything changes.
struct Curve {
    // Double copies of the samples, so the object's array can be replaced while these values are
    // still in use.
    std::vector<double> y;
    std::vector<double> x; // empty: unit spacing
    // 0 selects interval slopes in DIFF and the trapezoidal rule in INT; other values select the
    // point-slope form of both.
    int32_t mode = 0;
    // Signed width of the interval from sample i to i + 1, so i may be at most size - 2.
    // Descending abscissae give negative widths, which keeps the sign of slopes and areas right.
    double Dx(size_t i) const { return x.empty() ? 1.0 : x[i + 1] - x[i]; }
};

Curve ReadCurve(CmdValue* args, const char* tooShort) {
    CmdValue& object = args[0];
    object.StaticArray(false);
    Curve c;
    c.y = ArrayDoubles(object.Array1D());
    if (!args[1].IsOmitted()) {
        const Arry& x = args[1].Array1D();
        FailIf(x.Count() != int32_t(c.y.size()),
               "Das X- und das Y-Feld müssen die gleiche Größe haben!");
        c.x = ArrayDoubles(x);
    }
    // The third argument may be given, but 0 is the one value it accepts.
    if (!args[2].IsOmitted()) FailIf(args[2].Number() != 0, "Ungültige Dimensionsangabe!");
    c.mode = args[3].OptInt(0);
    // With at least two samples guaranteed here, the callers can form n - 1 and n - 2 in unsigned
    // arithmetic without wrapping below zero.
    FailIf(c.y.size() < 2, tooShort);
    return c;
}

// One curve of JOIN: a data set's X and Y, or two arrays (y may be absent).
struct JoinCurve {
    // Null for a data set. For arrays the argument is kept beside its array, because reporting the
    // change later needs the CmdValue.
    CmdValue* xArg = nullptr;
    CmdValue* yArg = nullptr;
    Arry* x = nullptr;
    Arry* y = nullptr;
    int32_t dataSet = -1; // 0-based index when the curve is a data set
};

// Reads the curve starting at args[i]; returns the index after it.
int32_t ReadJoinCurve(CmdValue* args, int32_t i, JoinCurve& c) {
    // A data set uses up one argument, a pair of arrays two, even if the second is omitted. The
    // tolerance of JOIN therefore sits at index 2, 3 or 4.
    if (args[i].type == kCmdDataSet) {
        c.dataSet = args[i].DataSetIndex(-1);
        d2DSet* set = GetDataSet(c.dataSet);
        c.x = DataSetField(set, 0);
        c.y = DataSetField(set, 1);
        FailIf(!c.x || !c.y || c.x->Count() != c.y->Count(), "2D-Datensatz erwartet!");
        return i + 1;
    }
    c.xArg = &args[i];
    c.x = &c.xArg->Array1D();
    if (!args[i + 1].IsOmitted()) {
        c.yArg = &args[i + 1];
        c.y = &c.yArg->Array1D();
    }
    return i + 2;
}
} // namespace

CMD_HANDLER(BuiltinFITPOLY) {
    (void)symbol;
    FailIf(count != 3 && count != 4, "Polynomfits erwarten X-, Y-, ggf. Z-Feld und die Ordnung!");
    const Arry& x = InitArray(args[0]);
    const Arry& y = InitArray(args[1]);
    // The order is the last argument, at index 2 for a curve and 3 for a surface with Z values.
    const double order = args[count - 1].Number();
    // The negated comparison also rejects NaN, which would make the conversion to int32 undefined.
    // A fractional order is cut towards zero.
    FailIf(!(std::fabs(order) < 2147483647.0), "Ungültiger Wertebereich!");
    auto out = std::make_unique<Arry>(kArryDouble);
    if (count == 3)
        PolyFitCoeffsTo(x, y, int32_t(order), *out);
    else
        PolyFit2DCoeffs(x, y, InitArray(args[2]), int32_t(order), *out);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinPOLY) {
    (void)symbol;
    FailIf(count != 2 && count != 3,
           "Polynomberechnungen erwarten X-, ggf. Y- und das Koeffizientenfeld!");
    const Arry& x = InitArray(args[0]);
    auto out = std::make_unique<Arry>(kArryDouble);
    // The coefficients come last: with two arguments they follow x, with three they follow x and
    // y.
    if (count == 2) {
        PolyEvalCoeffArray(x, InitArray(args[1]), *out);
    } else {
        PolyEval(args[0].Array1D(), args[1].Array1D(), *out, InitArray(args[2]));
    }
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinDIFFPOLY) {
    (void)count;
    CoeffBuiltin(result, symbol, args, false);
}

CMD_HANDLER(BuiltinINTPOLY) {
    (void)count;
    CoeffBuiltin(result, symbol, args, true);
}

// Mode 0 gives n - 1 interval slopes, other modes n point slopes. For y = 1, 3, 7 with unit
// spacing the results are 2, 4 and 2, 3, 4.
CMD_HANDLER(BuiltinDIFF) {
    (void)symbol;
    (void)count;
    const Curve c =
        ReadCurve(args, "Felder mit nur einem Element können nicht differenziert werden!");
    const size_t n = c.y.size();
    if (c.mode == 0) {
        std::vector<double> d(n - 1);
        std::vector<double> mid;
        for (size_t i = 0; i + 1 < n; ++i)
            d[i] = (c.y[i + 1] - c.y[i]) / c.Dx(i);
        // The slopes belong to the middle of their intervals: x = 0, 2, 6 gives the new abscissae
        // 1 and 4.
        if (!c.x.empty()) {
            mid.resize(n - 1);
            for (size_t i = 0; i + 1 < n; ++i)
                mid[i] = c.x[i] + 0.5 * c.Dx(i);
        }
        if (c.x.empty()) {
            ReplaceObject(result, args[0], *FromDoubles(d));
            return;
        }
        // With abscissae the value is the array of interval midpoints.
        args[0].array->Swap(*FromDoubles(d));
        // The object now holds the slopes while the call returns the midpoints, so ReplaceObject,
        // which returns the object itself, does not fit here.
        NoteArrayChanged(args[0], false);
        SetTempResult(result, FromDoubles(mid));
        return;
    }
    std::vector<double> s(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        s[i] = (c.y[i + 1] - c.y[i]) / c.Dx(i);
    // Inner points take the mean of the two adjoining slopes. The end points touch a single
    // interval and take its slope; with n = 2 both get the same value.
    std::vector<double> d(n);
    d[0] = s[0];
    for (size_t i = 1; i + 1 < n; ++i)
        d[i] = 0.5 * (s[i - 1] + s[i]);
    d[n - 1] = s[n - 2];
    ReplaceObject(result, args[0], *FromDoubles(d));
}

// The running integral starts at 0 and has as many elements as y. In mode 0, y = 1, 3, 7 with unit
// spacing gives 0, 2, 7.
CMD_HANDLER(BuiltinINT) {
    (void)symbol;
    (void)count;
    const Curve c = ReadCurve(args, "Felder mit nur einem Element können nicht integriert werden!");
    const size_t n = c.y.size();
    std::vector<double> sum(n, 0.0);
    if (c.mode == 0) {
        for (size_t i = 1; i < n; ++i)
            sum[i] = sum[i - 1] + 0.5 * (c.y[i - 1] + c.y[i]) * c.Dx(i - 1);
    } else {
        // The inverse of the averaged slopes of DIFF: the interval slopes are
        // recovered one after the other from the point slopes.
        double slope = c.y[0];
        for (size_t i = 1; i < n; ++i) {
            sum[i] = sum[i - 1] + c.Dx(i - 1) * slope;
            // A point slope is the mean of its neighbouring interval slopes, so the next one is
            // twice the mean minus the previous one. Point slopes 2, 3, 4 give interval slopes 2,
            // 4 and sums 0, 2, 6, which is the curve 1, 3, 7 less its first value.
            slope = 2 * c.y[i] - slope;
        }
    }
    ReplaceObject(result, args[0], *FromDoubles(sum));
}

// Reduces n by n blocks to their mean (mode 0) or their maximum. Rows and columns that do not fill
// a block are dropped: 5 by 7 with factor 2 becomes 2 by 3.
CMD_HANDLER(BuiltinSHRINK) {
    (void)symbol;
    (void)count;
    Arry& a = args[0].StaticArray(false);
    CheckArrayData(&a);
    const double factor = args[1].Number();
    const int32_t mode = args[2].OptInt(0);
    if (a.NumDims() != 2) {
        result.Assign(args[0]);
        return;
    }
    const int32_t rows = a.DimSize(0);
    const int32_t cols = a.DimSize(1);
    const double limit = std::min(rows, cols);
    // The factor is cut to a whole number and limited to the shorter side, so at least one block
    // fits. Factors up to 1 and NaN end as 1, which leaves the array unchanged below.
    const int32_t n = factor >= limit ? int32_t(limit) : (factor > 1 ? int32_t(factor) : 1);
    if (n <= 1) {
        result.Assign(args[0]);
        return;
    }
    const std::vector<double> v = ArrayDoubles(a);
    const int32_t outRows = rows / n;
    const int32_t outCols = cols / n;
    Arry built(kArryDouble);
    const int32_t sizes[2] = {outRows, outCols};
    built.ConstructN(kArryDouble, 2, sizes);
    double* out = reinterpret_cast<double*>(built.FirstPtr());
    const double scale = 1.0 / (double(n) * n);
    for (int32_t r = 0; r < outRows; ++r) {
        for (int32_t c = 0; c < outCols; ++c) {
            // NaN elements never win the maximum; a block of only NaN keeps its start.
            double acc = mode == 0 ? 0.0 : -1.7976931348623157e308;
            for (int32_t i = 0; i < n; ++i) {
                // Start of row i of the block, with `v` taken as consecutive rows of `cols`
                // values.
                const double* row = v.data() + size_t(r * n + i) * size_t(cols) + size_t(c * n);
                for (int32_t j = 0; j < n; ++j) {
                    if (mode == 0)
                        acc += row[j];
                    else if (row[j] > acc)
                        acc = row[j];
                }
            }
            out[size_t(r) * size_t(outCols) + size_t(c)] = mode == 0 ? acc * scale : acc;
        }
    }
    ReplaceObject(result, args[0], built);
}

// Pairs two curves by abscissa: for an x of the second curve that matches a sample of the first,
// the y values of both are kept. The first curve is overwritten with these pairs and the call
// returns their number.
CMD_HANDLER(BuiltinJOIN) {
    (void)symbol;
    (void)count;
    JoinCurve first;
    JoinCurve second;
    int32_t next = ReadJoinCurve(args, 0, first);
    // Both arrays of the first curve receive results, so its y may not be absent; the second curve
    // may lack one.
    FailIf(!first.y, "Diese Funktion benötigt ein Array als Parameter!");
    next = ReadJoinCurve(args, next, second);
    FailTooFew(next >= 5);
    const double tol = args[next].Number();
    for (int32_t i = next + 1; i < 5; ++i)
        RejectExtraArg(args[i]);
    if (first.xArg) first.xArg->StaticArray(false);
    if (first.yArg) first.yArg->StaticArray(false);

    // The first curve sorted by ascending x, NaN abscissae moved to the end.
    Arry x1(kArryDouble);
    // Sorting works on copies, so the first curve keeps its order and values until the results are
    // swapped in at the end.
    x1.CopyConstruct(*first.x, kArryDouble, 0);
    Arry y1(kArryDouble);
    y1.CopyConstruct(*first.y, kArryDouble, 0);
    double* px1 = reinterpret_cast<double*>(x1.FirstPtr());
    const int32_t n1 = x1.Count();
    for (int32_t i = 0; i < n1; ++i) {
        // NaN has no place in an ascending order, so a huge finite value stands in for it during
        // the sort and the lookup.
        if (std::isnan(px1[i])) px1[i] = 1e308;
    }
    SortSetBy(&x1, &y1, nullptr, 0, 1);
    px1 = reinterpret_cast<double*>(x1.FirstPtr());
    const double* py1 = reinterpret_cast<const double*>(y1.FirstPtr());
    const std::vector<double> x2 = ArrayDoubles(*second.x);
    const std::vector<double> y2 = second.y ? ArrayDoubles(*second.y) : std::vector<double>();
    FailIf(second.y && y2.size() != x2.size(),
           "Das X- und das Y-Feld müssen die gleiche Größe haben!");

    std::vector<double> newX;
    std::vector<double> newY;
    // If either curve is empty, no search is made; the first curve ends up empty and the result is
    // 0.
    if (n1 > 0 && !x2.empty()) {
        Arry positions(kArryDouble);
        positions.CopyConstruct(*second.x, kArryDouble, 0);
        // The same array serves as input and output: it enters with the abscissae of the second
        // curve and leaves with fractional positions in the sorted x1.
        ArryLocate(positions, x1, positions);
        const double* p = reinterpret_cast<const double*>(positions.FirstPtr());
        const double t = std::fabs(tol);
        for (size_t i = 0; i < x2.size(); ++i) {
            if (std::isnan(p[i])) continue;
            // Rounds to the nearest sample, 2.4 to 2 and 2.5 to 3; `j` is the same index limited
            // to 0 to n1 - 1 before it is used for access.
            const double r = std::floor(p[i] + 0.5);
            const int32_t j = r <= 0 ? 0 : (r >= n1 - 1 ? n1 - 1 : int32_t(r));
            bool match = false;
            // A tolerance from 0 up is a distance in x units. A negative one is a fraction of the
            // sample spacing: with -0.25, position 2.2 matches sample 2 and position 2.4 does not.
            if (tol >= 0)
                match = std::fabs(px1[j] - x2[i]) <= tol;
            else if (n1 == 1)
                match = std::fabs(px1[0] - x2[i]) <= t * px1[0];
            else
                match = std::fabs(r - p[i]) <= t && p[i] > -t && p[i] < n1 - 1 + t;
            if (!match) continue;
            newX.push_back(py1[j]);
            // Without a y array the second curve contributes the 0-based index of its point.
            newY.push_back(second.y ? y2[i] : double(i));
        }
    }
    first.x->Swap(*FromDoubles(newX));
    first.y->Swap(*FromDoubles(newY));
    if (first.dataSet >= 0) {
        NoteDataSetChanged(first.dataSet);
    } else {
        NoteArrayChanged(*first.xArg, false);
        NoteArrayChanged(*first.yArg, false);
    }
    result.SetNumber(double(newX.size()));
}
