// Diagrams built by tests that do not need the whole diagram: a new diagram, its
// axes and curves added, its place on the page, and the drawing, layout and
// backup calls the tests make on it that no part offers. The built diagram's
// parts are reached through CurvesOf, AxesOf, ScalingOf, SettingsOf and LayoutOf
// (the drawing interface and the run-time state of layout and drawing); the
// diagram itself is made and owned through plot/model/diagram_ptr.h.
#pragma once

#include "plot/model/diagram_ptr.h"
#include "plot/model/draw_status.h"

#include <cstdint>

class Arry;
class Axis;
class Curve;
class Diagram;
class OutputDevice;
struct AxisDesc;
struct AxisDescEx;
struct LegendRecord;

// The diagram's own adding calls (Diagram::AddAxisFromDesc and so on).
Axis* AddAxisFromDesc(Diagram& diagram, const AxisDesc& desc);
Axis* AddAxisFromDescEx(Diagram& diagram, const AxisDescEx& desc);
Axis* AddAxisNamed(Diagram& diagram, int32_t kind, int32_t group, const char* name,
                   double position);
Curve* AddCurveFromArrays(Diagram& diagram, Arry* x, Arry* y, Arry* z, int32_t groupMask,
                          bool adopt, bool useTemplate);

// The axes of group 0 of every kind the diagram shows (AxisDescEx::Init); in a
// 2-D diagram both at the origin, along the left and bottom edges.
void AddGroupZeroAxes(Diagram& diagram);

// A new 2-D diagram at (x, y) of the size, with X and Y axes of group 0 (as
// AxisDesc::Init makes them) over 0 .. 10 and one curve from (0, y0) to (10, y1)
// as its first curve.
Diagram* NewLineDiagram(double x, double y, double width, double height, double depth, double y0,
                        double y1);

// The diagram's lower left corner and size on the page (Diagram::SetOrigin and
// Diagram::SetSize).
void SetDiagramOrigin(Diagram& diagram, double x, double y);
void SetDiagramSize(Diagram& diagram, double width, double height, double depth);
// The curve template made from curve n (Diagram::MakeTemplateFromCurve).
bool MakeTemplateFromCurve(Diagram& diagram, int32_t n);

// Drawing and layout (Diagram::PrepareOutput, Diagram::Draw and so on).
const DrawStatus& PrepareOutput(Diagram& diagram, OutputDevice* device);
const DrawStatus& DrawDiagram(Diagram& diagram, OutputDevice* device, int32_t number,
                              int32_t option);
void ComputeLayout(Diagram& diagram);
double SetViewAngle(Diagram& diagram, double degrees);
void SetDiagramType(Diagram& diagram, int32_t type, bool resize);
void ChangeDiagramType(Diagram& diagram, int32_t newType);
void ClearDiagram(Diagram& diagram);
void MoveDiagramOrigin(Diagram& diagram, double dx, double dy);
void DeleteAxisKeepLinks(Diagram& diagram, int32_t id);
// The 2-D curve painter (Diagram::DrawCurve2D).
void DrawCurve2D(Diagram& diagram, Curve& curve, bool withNumber);

// An empty diagram drawn through its own drawing interface: its group 0 axes
// added (AddGroupZeroAxes) and laid out, the frame filled light grey and
// outlined in black, and each axis as a blue line from its start along its
// length.
void DrawFrameAndAxisLines(Diagram& diagram);

// Legend settings (Diagram::SetLegendPosition and so on).
void SetLegendPosition(Diagram& diagram, double x, double y, uint32_t bits);
bool ShowLegend(Diagram& diagram, int32_t mode);
void GetLegend(const Diagram& diagram, LegendRecord& out);
void SetLegend(Diagram& diagram, const LegendRecord& in);

// Backup copy for undo (Diagram::MakeBackup).
void MakeBackup(Diagram& diagram);
