// Data sets made into curves of a diagram.
#pragma once

#include <cstdint>

class CurveLayout;
class Diagram;
class d2DSet;

// Curves of a data set: X and Y (and Z of a grid or point list) as one curve in
// the style of `layout` (may be null) and named `name` (may be null); every
// other array present becomes a curve of its own over index ramps. The curves
// share the set's data. Returns the number of curves added.
int32_t AddDataSetCurve(Diagram& diagram, d2DSet& set, const CurveLayout* layout, const char* name);
