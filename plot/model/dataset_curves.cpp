// Data sets made into curves of a diagram: X and Y (with Z) as one curve in the
// set's own style, every further array as a curve over index ramps.
#include "plot/model/dataset_curves.h"

#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_styles.h"

#include <memory>

namespace {

constexpr const char* kFieldNames[3] = {"X", "Y", "Z"};
// Brightness of the lower-side line colour against the curve colour.
constexpr double kLowerSideShade = 0.625;

// A new double array on the block of `source` (its values copied only where the
// element type differs).
Arry* SharedView(const Arry& source) {
    auto view = std::make_unique<Arry>();
    view->CopyConstruct(source, kArryDouble, kArryShare);
    return view.release();
}

Arry* IndexRamp(int32_t n) {
    auto ramp = std::make_unique<Arry>();
    ramp->Construct1D(kArryDouble, n);
    ramp->Ramp(0, n - 1);
    return ramp.release();
}

bool HasValues(const Arry* a) {
    return a && a->NumDims() > 0 && a->Count() > 0;
}

// The one array at position p as a curve over index ramps, in axis group g.
Curve* AddFieldCurve(Diagram& d, const Arry& a, int32_t p, int32_t g) {
    Curve* c;
    if (a.NumDims() >= 2)
        c = d.AddCurveFromArrays(IndexRamp(a.DimSize(0)), IndexRamp(a.DimSize(1)), SharedView(a),
                                 1 << g, true, true);
    else
        c = d.AddCurveFromArrays(IndexRamp(a.Count()), SharedView(a), nullptr, 1 << g, true, true);
    if (!c) return nullptr;
    c->SetName(kFieldNames[p]);
    for (int32_t slot = 0; slot < 3; ++slot)
        c->SetText(slot, kFieldNames[p]);
    c->SetColor(p + 2);
    if (const ColorTable* palette = d.OutputPalette())
        c->SetRGBColor(2, int32_t(ScaleColor(palette->Get(p + 1), kLowerSideShade)));
    return c;
}

} // namespace

int32_t AddDataSetCurve(Diagram& diagram, d2DSet& set, const CurveLayout* layout,
                        const char* name) {
    const Arry* arrays[3] = {&set.X, &set.Y, set.HasZ() ? &set.Z : nullptr};
    for (const Arry*& a : arrays)
        if (!HasValues(a)) a = nullptr;
    const int32_t kind = SetKindFromFlags(ClassifyXYZ(arrays[0], arrays[1], arrays[2]));
    int32_t added = 0;
    int32_t first = 0;
    if (kind == 2 || kind == 3) {
        Curve* c =
            diagram.AddCurveFromArrays(SharedView(*arrays[0]), SharedView(*arrays[1]),
                                       kind == 3 ? SharedView(*arrays[2]) : nullptr, 1, true, true);
        if (c) {
            ++added;
            if (layout) {
                c->ApplyLayout(*layout);
                if (!IsLineShown(layout->record.line.patternDensity))
                    c->SetDrawMode(0, c->opaque != 0);
                if (layout->HasDataLabels()) c->SetDataLabels(*layout->dataLabels);
            }
            if (name && *name) c->SetName(name, 2);
        }
        if (kind == 3) return added;
        first = 2;
    }
    // Further arrays go into the second axis group beside an X/Y curve.
    const int32_t group = kind == 2 ? 1 : 0;
    for (int32_t p = first; p < 3; ++p) {
        if (!arrays[p]) continue;
        if (!AddFieldCurve(diagram, *arrays[p], p, group)) continue;
        ++added;
        if (group == 1) {
            if (Axis* x = diagram.AxisAt(kAxisX, 1)) {
                x->SetScaleType(2, 0);
                x->link = 0;
            }
        }
    }
    return added;
}
