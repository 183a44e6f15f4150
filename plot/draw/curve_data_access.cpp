/*
 * The constructor gathers the curve's arrays, names them in an access and only then publishes that
 * access in the diagram's layout, so the object must outlive every evaluation using it.
 */
#include "plot/draw/curve_data_access.h"

#include "plot/model/curve.h"
#include "plot/model/diagram_layout.h"

CurveDataAccess::CurveDataAccess(Diagram& d, const Curve& curve) : diagram(d) {
    Arry* members[3] = {&arrays.X, &arrays.Y, &arrays.Z};
    for (int32_t i = 0; i < 3; ++i) {
        const Arry* source = curve.DataArray(i);
        if (source) members[i]->Copy(*source, kArryShare);
    }
    arrays.noZ = arrays.Z.NumDims() > 0 ? 0 : 1;
    const DataSetAccess* global = GetGlobalDataSetAccess();
    access.SetDataSets(global ? global->DataSets() : nullptr);
    static const char* const names[3] = {"X", "Y", "Z"};
    d2DSet* set = &arrays;
    access.SetArrays(1, &set, 3, names);
    LayoutOf(diagram).exprContext = &access;
}

CurveDataAccess::~CurveDataAccess() {
    DiagramLayout& layout = LayoutOf(diagram);
    // Another object may have registered its own context since; that one then stays in place.
    if (layout.exprContext == &access) layout.exprContext = nullptr;
}
