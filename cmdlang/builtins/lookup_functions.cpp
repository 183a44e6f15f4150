// Interpolation and lookup built-ins: fractional positions in monotonic tables,
// table elements at positions (nearest, interpolated, extrapolated), linear
// interpolation of curves and bilinear interpolation of grid data sets, and the
// gap filling of a data set through its triangulation.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/numeric_args.h"
#include "cmdlang/data_set_access.h"
#include "cmdlang/triangulation.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_lookup.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const char kNeed3D[] = "3D-Datensatz erwartet!";
const char kNeed1D[] = "Diese Funktion kann nur mit eindimensionalen Feldern ausgeführt werden!";
const char kNoObjectArgs[] =
    "Beim Aufruf als Objekt-Funktion kann kein weiterer Parameter verwendet werden!";

// A query of numbers: a number, or an array whose elements are taken in element
// order as a one-dimensional double array and whose shape the result gets back.
struct Query {
    bool scalar = true;
    Arry flat{kArryDouble};
    int32_t dims = 1;
    int32_t sizes[10] = {};

    explicit Query(const CmdValue& v) {
        if (v.IsNumber()) {
            flat.Construct1D(kArryDouble, 1);
            *reinterpret_cast<double*>(flat.FirstPtr()) = v.Number();
            sizes[0] = 1;
            return;
        }
        CheckNumericArg(v);
        const Arry& a = v.Array();
        scalar = false;
        dims = a.GetCounts(sizes);
        flat.CopyConstruct(a, kArryDouble, 0);
        flat.SetDims1(a.Count());
    }

    // The value of the call: a number for a number query, else the values in the
    // query's shape.
    void Deliver(CmdValue& result, Arry& values) const {
        if (scalar) {
            result.SetNumber(*reinterpret_cast<const double*>(values.FirstPtr()));
            return;
        }
        auto out = std::make_unique<Arry>(kArryDouble);
        out->CopyConstruct(values, kArryDouble, 0);
        out->SetDimsN(dims, sizes);
        SetTempResult(result, std::move(out));
    }
};

// The table as a compact double array (the gathered values are doubles).
void DoubleTable(const Arry& table, Arry& out) {
    out.CopyConstruct(table, kArryDouble, 0);
}

// LOOKUP, LOOKUPIPOL and LOOKUPXPOL.
void LookupBuiltin(CmdValue& result, CmdValue* args, int32_t mode) {
    const Arry& table = args[0].Array();
    Arry values(kArryDouble);
    DoubleTable(table, values);
    if (args[1].IsNumber()) {
        // One position per dimension of the table's rows: a single element.
        const double p = args[1].Number();
        Arry positions(kArryDouble);
        positions.ConstructScalar(kArryDouble, values.NumDims(), &p);
        Arry gathered;
        ArryGatherTo(gathered, values, positions, mode);
        result.SetNumber(*reinterpret_cast<const double*>(gathered.FirstPtr()));
        return;
    }
    CheckNumericArg(args[1]);
    auto out = std::make_unique<Arry>(kArryDouble);
    ArryGatherTo(*out, values, args[1].Array(), mode);
    SetTempResult(result, std::move(out));
}

// IPOL and XPOL: y over x at xq, held or extrapolated outside x.
void InterpolateBuiltin(CmdValue& result, CmdValue* args, int32_t mode) {
    const Arry* x = nullptr;
    const Arry* y = nullptr;
    const CmdValue* query = &args[2];
    if (args[0].type == kCmdDataSet) {
        d2DSet* set = args[0].DataSetChecked(0);
        RejectExtraArg(args[2]);
        x = &CheckArrayData(&set->X);
        y = &CheckArrayData(&set->Y);
        query = &args[1];
    } else {
        x = &args[0].Array();
        y = &args[1].Array();
    }
    const Query q(*query);
    Arry positions(kArryDouble);
    ArryLocate(positions, *x, q.flat);
    Arry values(kArryDouble);
    DoubleTable(*y, values);
    Arry gathered;
    ArryGatherTo(gathered, values, positions, mode);
    q.Deliver(result, gathered);
}

// The elements of a number or of a one-dimensional array as doubles.
std::vector<double> VectorArg(const CmdValue& v) {
    if (v.IsNumber()) return {v.Number()};
    CheckNumericArg(v);
    const Arry& a = v.Array();
    FailIf(a.NumDims() != 1, kNeed1D);
    return ArrayDoubles(a);
}

// Positions of the values in the table, as ArryLocate gives them.
std::vector<double> Locate(const Arry& table, const std::vector<double>& values) {
    Arry query(kArryDouble);
    query.Construct1D(kArryDouble, int32_t(values.size()));
    std::copy(values.begin(), values.end(), reinterpret_cast<double*>(query.FirstPtr()));
    Arry positions(kArryDouble);
    ArryLocate(positions, table, query);
    const double* p = reinterpret_cast<const double*>(positions.FirstPtr());
    return std::vector<double>(p, p + positions.Count());
}

// Bilinear interpolation in the grid Z over X and Y at xq x yq (rows by columns).
void GridInterpolate(const d2DSet& set, const std::vector<double>& xq,
                     const std::vector<double>& yq, std::vector<double>& out) {
    Arry z(kArryDouble);
    DoubleTable(set.Z, z);
    const int32_t rows = z.DimSize(0);
    const std::vector<double> px = Locate(set.X, xq);
    const std::vector<double> py = Locate(set.Y, yq);
    // Every row of Z interpolated at py (held at the ends), by the engine's rule.
    Arry positions(kArryDouble);
    const int32_t shape[2] = {rows, int32_t(py.size())};
    positions.ConstructN(kArryDouble, 2, shape);
    double* pos = reinterpret_cast<double*>(positions.FirstPtr());
    for (int32_t r = 0; r < rows; ++r)
        std::copy(py.begin(), py.end(), pos + size_t(r) * py.size());
    Arry rowValues;
    ArryGatherTo(rowValues, z, positions, kArryGatherInterp);
    Arry rowsCompact(kArryDouble);
    rowsCompact.CopyConstruct(rowValues, kArryDouble, 0);
    const double* g = reinterpret_cast<const double*>(rowsCompact.FirstPtr());

    const size_t n = py.size();
    out.assign(px.size() * n, std::nan(""));
    for (size_t i = 0; i < px.size(); ++i) {
        if (std::isnan(px[i])) continue;
        const double w = std::clamp(px[i], 0.0, double(rows - 1));
        const int32_t r = int32_t(std::floor(w));
        const double f = w - r;
        const double* row = g + size_t(r) * n;
        for (size_t j = 0; j < n; ++j)
            out[i * n + j] = row[j];
        if (f <= 1e-5 || r + 1 >= rows) continue;
        const double* next = row + n;
        for (size_t j = 0; j < n; ++j)
            out[i * n + j] = (1.0 - f) * row[j] + f * next[j];
    }
}

} // namespace

// IDXIPOL(table, v): fractional positions of v in the monotonic table.
CMD_HANDLER(BuiltinIDXIPOL) {
    (void)symbol;
    (void)count;
    const Arry& table = args[0].Array();
    const Query q(args[1]);
    Arry positions(kArryDouble);
    ArryLocate(positions, table, q.flat);
    q.Deliver(result, positions);
}

CMD_HANDLER(BuiltinLOOKUP) {
    (void)symbol;
    (void)count;
    LookupBuiltin(result, args, kArryGatherTake);
}

CMD_HANDLER(BuiltinLOOKUPIPOL) {
    (void)symbol;
    (void)count;
    LookupBuiltin(result, args, kArryGatherInterp);
}

CMD_HANDLER(BuiltinLOOKUPXPOL) {
    (void)symbol;
    (void)count;
    LookupBuiltin(result, args, kArryGatherExtrap);
}

CMD_HANDLER(BuiltinIPOL) {
    (void)symbol;
    (void)count;
    InterpolateBuiltin(result, args, kArryGatherInterp);
}

CMD_HANDLER(BuiltinXPOL) {
    (void)symbol;
    (void)count;
    InterpolateBuiltin(result, args, kArryGatherExtrap);
}

// IPOL2D(dataset, xq, yq), or dataset.IPOL2D() to fill the set's own gaps.
CMD_HANDLER(BuiltinIPOL2D) {
    (void)count;
    const int32_t index = args[0].DataSetIndex(0);
    d2DSet* set = GetDataSet(index);
    const int32_t bits = ClassifyXYZ(&set->X, &set->Y, set->noZ ? nullptr : &set->Z);
    if (symbol < 0) {
        FailIf(!args[1].IsOmitted() || !args[2].IsOmitted(), kNoObjectArgs);
        // A curve has no z to fill: it is not made a grid of zeros.
        FailIf(!(bits & (kXyzGrid | kXyzPointList)), kNeed3D);
        Triangulation triangulation;
        FailWithText(triangulation.Build(*set, 0.0, 0.0));
        triangulation.InterpolateGrid(*set, 0);
        NoteDataSetChanged(index);
        result.SetDataSet(index);
        return;
    }
    FailIf(!(bits & (kXyzGrid | kXyzPointList)), kNeed3D);
    const bool scalar = args[1].IsNumber();
    const std::vector<double> xq = VectorArg(args[1]);
    const std::vector<double> yq =
        scalar ? std::vector<double>{args[2].Number()} : VectorArg(args[2]);
    std::vector<double> values;
    if (bits & kXyzGrid) {
        GridInterpolate(*set, xq, yq, values);
    } else {
        // A coordinate list has no grid to interpolate in: its triangulated surface
        // stands in for it.
        Triangulation triangulation;
        FailWithText(triangulation.Build(*set, 0.0, 0.0));
        values.resize(xq.size() * yq.size());
        for (size_t i = 0; i < xq.size(); ++i) {
            for (size_t j = 0; j < yq.size(); ++j)
                values[i * yq.size() + j] = triangulation.Interpolate(xq[i], yq[j]);
        }
    }
    if (scalar) {
        result.SetNumber(values[0]);
        return;
    }
    auto out = std::make_unique<Arry>(kArryDouble);
    const int32_t sizes[2] = {int32_t(xq.size()), int32_t(yq.size())};
    out->ConstructN(kArryDouble, 2, sizes);
    std::copy(values.begin(), values.end(), reinterpret_cast<double*>(out->FirstPtr()));
    SetTempResult(result, std::move(out));
}
