// The data-set built-ins: creating, removing, moving and selecting the client's
// data sets, addressing their arrays, converting between grids and point lists,
// gridding and triangulating, and filling data views. Changes of the chain go to
// the host as data-set requests; work on the arrays is done here directly.
#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/data_set_access.h"
#include "cmdlang/triangulation.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"

#include <cmath>

namespace {

constexpr const char* kBadSetCount = "Ungültige Anzahl von Datensätzen!";
constexpr const char* kBadTarget = "Der Zieldatensatz hat keine geeignete Form!";
constexpr const char* kBadOption = "Ungültiger Optionsparameter!";
constexpr const char* kNoCoordinateList =
    "Der Datensatz hat nicht die Form einer 3D Koordinatenliste!";

// Data-set request modes.
enum : int32_t { kSetEnsure = 0, kSetRemove = 2, kSetMove = 3 };

bool HasGrid(const d2DSet& set) {
    return (ClassifyXYZ(&set.X, &set.Y, set.noZ ? nullptr : &set.Z) & kXyzGrid) != 0;
}

// Reports X, Y and a present Z of a data set as changed.
void NoteSetFields(d2DSet& set) {
    NoteFieldChanged(&set.X);
    NoteFieldChanged(&set.Y);
    if (set.HasZ()) NoteFieldChanged(&set.Z);
}

void FieldReference(CmdValue& result, const CmdValue& arg, int32_t component) {
    d2DSet* set = arg.DataSetChecked(0);
    result.SetEmpty(kCmdArrayRef);
    result.array = DataSetField(set, component);
}

// The shared first steps of RASTERIZE and TRIANGULATE: the target (which must
// exist), the source (default the target) and the triangulation of its points.
struct GriddingArgs {
    int32_t index = -1;
    d2DSet* target = nullptr;
    d2DSet* source = nullptr;
};

GriddingArgs ReadGriddingArgs(const CmdValue* args) {
    GriddingArgs g;
    g.index = args[0].DataSetIndex(0);
    g.target = GetDataSet(g.index);
    g.source = args[1].IsOmitted() ? g.target : args[1].DataSetChecked(0);
    return g;
}

void Triangulate(Triangulation& triangulation, const GriddingArgs& g, const CmdValue* args) {
    FailWithText(triangulation.Build(*g.source, args[2].OptDouble(0.0), args[3].OptDouble(0.0)));
}

// The zoom factor of an image view as 16.16 fixed point.
int32_t ZoomFixed(double factor) {
    const double fixed = std::round(factor * 65536.0);
    if (fixed > 4294967295.0) return -1;
    if (!(fixed >= 1.0)) return 1;
    return int32_t(uint32_t(fixed));
}

} // namespace

CMD_HANDLER(BuiltinCREATE) {
    (void)count;
    int32_t n = 0;
    if (!args[1].IsOmitted()) {
        const double c = args[1].Number();
        FailIf(!(c >= 1.0), kBadSetCount);
        n = c >= 2147483647.0 ? INT32_MAX : int32_t(c);
    }
    const CmdValue& d = args[0];
    if (d.IsOmitted() || (d.type == kCmdDataSet && d.index < 0)) {
        CmdValue created;
        created.SetDataSet(SendDataSetRequest(-1, kSetEnsure, n, 0));
        if (symbol < 0) SetHandleVariable(args[0], created);
        result.SetDataSet(created.index);
        return;
    }
    ResolveDataSet(result, d, kSetEnsure, n);
}

CMD_HANDLER(BuiltinREMOVE) {
    (void)symbol;
    const CmdValue& h = args[0];
    if (h.type == kCmdDataView) {
        result.SetBool(ObjListRequest(kWinReqViewDrop, &h, args + 1, count - 1) != 0);
        return;
    }
    if (h.type == kCmdPlot) {
        FailTooMany(count > 3);
        int32_t numbers[2] = {h.diagram, h.curve};
        if (count > 1) numbers[0] = args[1].OptInt(numbers[0]);
        if (count > 2) numbers[1] = args[2].OptInt(numbers[1]);
        CmdRequest request;
        ObjectRequest(request, h, 0);
        request.param2 = reinterpret_cast<intptr_t>(numbers);
        request.result = kWinReqPlotRemove;
        SendHostRequest(request);
        result.SetBool(request.result != 0);
        return;
    }
    FailWrongType(h.type != kCmdDataSet);
    FailTooMany(count > 2);
    const int32_t n = count > 1 ? args[1].OptInt(1) : 1;
    CmdValue removed;
    result.SetBool(ResolveDataSet(removed, h, kSetRemove, n) == 1);
}

CMD_HANDLER(BuiltinMOVETO) {
    (void)symbol;
    (void)count;
    const int32_t index = args[0].DataSetIndex(0);
    GetDataSet(index);
    const int32_t target = args[1].DataSetIndex(0);
    const int32_t n = args[2].OptInt(1);
    result.SetBool(SendDataSetRequest(index, kSetMove, n, target) != 0);
}

CMD_HANDLER(BuiltinSETACTIVE) {
    (void)symbol;
    (void)count;
    CmdRequest request;
    DataSetObjectRequest(request, args[0], true);
    request.result = kWinReqSetActive;
    SendHostRequest(request);
    result.SetDataSet(request.result);
}

CMD_HANDLER(BuiltinGETACTIVE) {
    (void)count;
    args[0].DataSetIndex(0);
    CmdRequest request;
    request.type = kReqDataSetObject;
    request.param1 = 0;
    request.result = kWinReqGetActive;
    SendHostRequest(request);
    CmdValue active;
    active.SetDataSet(request.result);
    if (symbol < 0) SetHandleVariable(args[0], active);
    result.SetDataSet(request.result);
}

CMD_HANDLER(BuiltinX) {
    (void)symbol;
    (void)count;
    FieldReference(result, args[0], 0);
}

CMD_HANDLER(BuiltinY) {
    (void)symbol;
    (void)count;
    FieldReference(result, args[0], 1);
}

CMD_HANDLER(BuiltinZ) {
    (void)symbol;
    (void)count;
    FieldReference(result, args[0], 2);
}

CMD_HANDLER(BuiltinARRAY) {
    (void)symbol;
    (void)count;
    const int32_t n = args[1].OptInt(INT32_MIN);
    args[1].CheckNumber();
    // A data set has only the three fields X, Y and Z.
    CheckDimIndex(n, 3);
    FieldReference(result, args[0], n);
}

CMD_HANDLER(BuiltinEXCHXY) {
    (void)symbol;
    (void)count;
    d2DSet* set = args[0].DataSetChecked(0);
    set->SwapXY();
    NoteSetFields(*set);
    result.SetNumber(0.0);
}

CMD_HANDLER(BuiltinMAKELINE) {
    (void)symbol;
    (void)count;
    const int32_t index = args[0].DataSetIndex(0);
    d2DSet* set = GetDataSet(index);
    if (!HasGrid(*set)) {
        result.SetNumber(0.0);
        return;
    }
    // Storage order of the grid: y runs inside x.
    FailWithText(set->GridToList(false));
    NoteDataSetChanged(index);
    NoteSetFields(*set);
    result.SetNumber(1.0);
}

CMD_HANDLER(BuiltinMAKEGRID) {
    (void)symbol;
    (void)count;
    const int32_t index = args[0].DataSetIndex(0);
    d2DSet* set = GetDataSet(index);
    if (args[1].OptDouble(0.0) == 0.0) {
        FailWithText(set->ListToGrid());
    } else {
        // The points' surface is interpolated onto a grid: a grid keeps its
        // nodes and gets its gaps filled, a coordinate list gets a grid sized to
        // its points. The set changes only once the grid is complete.
        const int32_t form = ClassifyXYZ(&set->X, &set->Y, set->noZ ? nullptr : &set->Z);
        FailIf(!(form & (kXyzGrid | kXyzPointList)), kNoCoordinateList);
        Triangulation triangulation;
        FailWithText(triangulation.Build(*set, 0.0, 0.0));
        d2DSet grid;
        grid.CopyFrom(*set, 0);
        triangulation.InterpolateGrid(grid, (form & kXyzGrid) ? 0 : 2);
        set->X.Swap(grid.X);
        set->Y.Swap(grid.Y);
        set->Z.Swap(grid.Z);
        set->noZ = 0;
    }
    NoteDataSetChanged(index);
    NoteSetFields(*set);
    result.SetDataSet(index);
}

CMD_HANDLER(BuiltinRASTERIZE) {
    (void)symbol;
    (void)count;
    const GriddingArgs g = ReadGriddingArgs(args);
    const int32_t option = args[4].OptInt(0);
    // InterpolateGrid knows no negative modes either.
    FailIf(option < 0 || option > 2, kBadOption);
    FailIf(option < 2 && !HasGrid(*g.target), kBadTarget);
    Triangulation triangulation;
    Triangulate(triangulation, g, args);
    NoteDataSetChanged(g.index);
    triangulation.InterpolateGrid(*g.target, option);
    NoteSetFields(*g.target);
    result.SetDataSet(g.index);
}

CMD_HANDLER(BuiltinTRIANGULATE) {
    (void)symbol;
    (void)count;
    const GriddingArgs g = ReadGriddingArgs(args);
    const bool separate = args[4].OptDouble(1.0) != 0.0;
    Triangulation triangulation;
    Triangulate(triangulation, g, args);
    if (triangulation.HasZ()) {
        triangulation.EdgeList3D(*g.target, separate);
    } else {
        triangulation.EdgeList2D(*g.target, separate);
        g.target->Z.Destroy();
    }
    NoteDataSetChanged(g.index);
    NoteSetFields(*g.target);
    result.SetDataSet(g.index);
}

CMD_HANDLER(BuiltinVIEW) {
    (void)symbol;
    if (count == 0) {
        CmdRequest request;
        request.type = kReqWindow;
        request.result = kWinReqCreate;
        SendHostRequest(request);
        result.SetHandle(kCmdDataView, request.result);
        return;
    }
    const CmdValue& first = args[0];
    if (first.type == kCmdDataView) {
        result.SetBool(ObjListRequest(kWinReqViewShow, &first, args + 1, count - 1) != 0);
        return;
    }
    if (first.type == kCmdFit || first.type == kCmdOptics || first.type == kCmdImage) {
        const bool image = first.type == kCmdImage;
        FailTooMany(count - 1 > (image ? 5 : 3));
        int32_t values[5] = {-1, -1, -1, image ? -1 : 0, 0};
        for (int32_t i = 1; i < count; ++i) {
            if (args[i].IsOmitted()) continue;
            values[i - 1] = i == 5 ? ZoomFixed(args[i].Number()) : args[i].OptInt(0);
        }
        CmdRequest request;
        // An image window takes its view block through the image requests.
        result.SetNumber(image ? ImageRequest(request, first, kWinReqSetView,
                                              reinterpret_cast<intptr_t>(values), 0)
                               : WindowRequest(request, kWinReqSetView, first,
                                               reinterpret_cast<intptr_t>(values), 0));
        return;
    }
    result.SetHandle(kCmdDataView, ObjListRequest(kWinReqCreate, nullptr, args, count));
}

CMD_HANDLER(BuiltinADD) {
    (void)symbol;
    FailTooFew(count < 2);
    // Only a data view holds a list of data sets.
    FailWrongType(args[0].type != kCmdDataView);
    result.SetBool(ObjListRequest(kWinReqViewAdd, &args[0], args + 1, count - 1) != 0);
}
