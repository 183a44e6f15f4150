// The test diagrams of diagram_builder.h, built by the diagram itself.
#include "support/plot/diagram_builder.h"

#include "plot/model/diagram.h"

Axis* AddAxisFromDesc(Diagram& diagram, const AxisDesc& desc) {
    return diagram.AddAxisFromDesc(desc);
}

Axis* AddAxisFromDescEx(Diagram& diagram, const AxisDescEx& desc) {
    return diagram.AddAxisFromDescEx(desc);
}

Axis* AddAxisNamed(Diagram& diagram, int32_t kind, int32_t group, const char* name,
                   double position) {
    return diagram.AddAxisNamed(kind, group, name, position);
}

Curve* AddCurveFromArrays(Diagram& diagram, Arry* x, Arry* y, Arry* z, int32_t groupMask,
                          bool adopt, bool useTemplate) {
    return diagram.AddCurveFromArrays(x, y, z, groupMask, adopt, useTemplate);
}

void SetDiagramOrigin(Diagram& diagram, double x, double y) {
    diagram.SetOrigin(x, y);
}

void SetDiagramSize(Diagram& diagram, double width, double height, double depth) {
    diagram.SetSize(width, height, depth);
}

bool MakeTemplateFromCurve(Diagram& diagram, int32_t n) {
    return diagram.MakeTemplateFromCurve(n);
}
