// The test diagrams of diagram_builder.h, built by the diagram itself.
#include "support/plot/diagram_builder.h"

#include "plot/model/diagram.h"
#include "support/core/test_arrays.h"

#include <cmath>

// Apart from three functions, the code here hands its arguments to a Diagram member and passes on
// any result, adding no checks or state. AddGroupZeroAxes, NewLineDiagram and
// DrawFrameAndAxisLines combine several members: the first supplies axes, the second builds a
// complete small diagram, and the third uses the first before it draws.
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

// Nothing is copied or freed here; what `adopt` means for the arrays is settled in the diagram.
Curve* AddCurveFromArrays(Diagram& diagram, Arry* x, Arry* y, Arry* z, int32_t groupMask,
                          bool adopt, bool useTemplate) {
    return diagram.AddCurveFromArrays(x, y, z, groupMask, adopt, useTemplate);
}

// Adds one axis in group 0 for each kind in use. Only a 2D diagram has its positions set to (0, 0)
// here; other types keep what Init gave the description.
void AddGroupZeroAxes(Diagram& d) {
    for (int32_t kind = 0; kind < d.KindsInUse(); ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        if (d.diagramType == kDiagram2D) desc.SetDescPositions(0, 0);
        d.AddAxisFromDescEx(desc);
    }
}

// The diagram comes from new and belongs to the caller. It has axes of kinds 0 and 1 in group 0,
// both ranging from 0 to 10, and one curve of two points.
Diagram* NewLineDiagram(double x, double y, double width, double height, double depth, double y0,
                        double y1) {
    auto* d = new Diagram(kDiagram2D);
    d->SetOrigin(x, y);
    d->SetSize(width, height, depth);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        d->AddAxisFromDesc(desc);
        d->AxisAt(kind, 0)->SetRange(0, 10, 0);
    }
    // The x values match the axis range, so the line spans it fully: y0 = 2 and y1 = 8 give a line
    // from (0, 2) to (10, 8).
    d->AddCurveFromArrays(Values({0, 10}), Values({y0, y1}), nullptr, 1, true, false);
    return d;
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

const DrawStatus& PrepareOutput(Diagram& diagram, OutputDevice* device) {
    return diagram.PrepareOutput(device);
}

const DrawStatus& DrawDiagram(Diagram& diagram, OutputDevice* device, int32_t number,
                              int32_t option) {
    return diagram.Draw(device, number, option);
}

void ComputeLayout(Diagram& diagram) {
    diagram.ComputeLayout();
}

double SetViewAngle(Diagram& diagram, double degrees) {
    return diagram.SetViewAngle(degrees);
}

// Goes to SetType, where the caller chooses about resizing; ChangeDiagramType calls a different
// member, ChangeType.
void SetDiagramType(Diagram& diagram, int32_t type, bool resize) {
    diagram.SetType(type, resize);
}

void ChangeDiagramType(Diagram& diagram, int32_t newType) {
    diagram.ChangeType(newType);
}

void ClearDiagram(Diagram& diagram) {
    diagram.Clear();
}

void MoveDiagramOrigin(Diagram& diagram, double dx, double dy) {
    diagram.MoveOrigin(dx, dy);
}

void DeleteAxisKeepLinks(Diagram& diagram, int32_t id) {
    diagram.DeleteAxisKeepLinks(id);
}

void DrawCurve2D(Diagram& diagram, Curve& curve, bool withNumber) {
    diagram.DrawCurve2D(curve, withNumber);
}

// Draws without going through Diagram::Draw, so it sets the scale, axes and layout itself. The
// diagram is changed by this: it keeps the added axes, deviceScale and plotRect.
void DrawFrameAndAxisLines(Diagram& d) {
    d.deviceScale = d.DeviceScale();
    AddGroupZeroAxes(d);
    // Must follow the adding of the axes and precede the reading of the frame and the axis
    // geometry below.
    d.ComputeLayout();
    DblRect frame;
    d.FrameRect(frame);
    d.plotRect = frame;
    d.SetFillColor(0xE0E0E0);
    d.FillRect(frame);
    d.SetPenColor(0);
    // The outline comes after the fill, which would otherwise paint over it, and returns to its
    // first corner to close.
    d.MoveTo(frame.x0, frame.y0);
    d.LineTo(frame.x1, frame.y0);
    d.LineTo(frame.x1, frame.y1);
    d.LineTo(frame.x0, frame.y1);
    d.LineTo(frame.x0, frame.y0);
    d.SetPenColor(0x0000FF);
    for (int32_t kind = 0; kind < d.KindsInUse(); ++kind) {
        // The loop runs over the same kinds as AddGroupZeroAxes, which supplied the group 0 axis
        // looked up here.
        const Axis* a = d.AxisAt(kind, 0);
        d.MoveTo(a->geometry.x, a->geometry.y);
        // Length and angle in radians become a relative step: length 100 at angle 0 gives (100,
        // 0).
        d.LineRel(a->axisLength * std::cos(a->geometry.screenAngle),
                  a->axisLength * std::sin(a->geometry.screenAngle));
    }
}

void SetLegendPosition(Diagram& diagram, double x, double y, uint32_t bits) {
    diagram.SetLegendPosition(x, y, bits);
}

bool ShowLegend(Diagram& diagram, int32_t mode) {
    return diagram.ShowLegend(mode);
}

// Fills the caller's record, the same type SetLegend takes, so a legend can be read, altered and
// put back.
void GetLegend(const Diagram& diagram, LegendRecord& out) {
    diagram.GetLegend(out);
}

void SetLegend(Diagram& diagram, const LegendRecord& in) {
    diagram.SetLegend(in);
}

void MakeBackup(Diagram& diagram) {
    diagram.MakeBackup();
}
