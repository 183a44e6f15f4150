// Diagrams built by tests that do not need the whole diagram: a new diagram, its
// axes and curves added, its place on the page, and the drawing, layout and
// backup calls the tests make on it. The built diagram's parts are reached
// through CurvesOf, AxesOf, ScalingOf and SettingsOf, its run-time state through
// RuntimeOf; the diagram itself is made and owned through
// plot/model/diagram_ptr.h.
#pragma once

#include "plot/model/dbl_rect.h"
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
struct TextParams;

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

// The run-time part of a diagram (layout, drawing state, backup), as references
// to the diagram's members of the same names, for tests that set it up or check
// it.
struct DiagramRuntimeRefs {
    uintptr_t& backup;
    uint8_t& layoutDirty;
    OutputDevice*& output;
    double& refHeight;
    double& lineHeight;
    DblRect& plotRect;
    DrawStatus& drawStatus;
    double& projSin;
    double& projCos;
    double& depthDx;
    double& depthDy;
    double& verticalLength;
    DblRect& frameRect;
    double& emHeight;
    double& digitWidth;
    void*& exprContext;
    DblRect& titleRect;
    DblRect& captionRect;
};
DiagramRuntimeRefs RuntimeOf(Diagram& diagram);

// Drawing and layout (Diagram::PrepareOutput, Diagram::Draw and so on).
const DrawStatus& PrepareOutput(Diagram& diagram, OutputDevice* device);
const DrawStatus& DrawDiagram(Diagram& diagram, OutputDevice* device, int32_t number,
                              int32_t option);
int32_t PaletteColor(const Diagram& diagram, int32_t index);
void ComputeLayout(Diagram& diagram);
void NormToPage(const Diagram& diagram, const double norm[3], double out[2]);
double SetViewAngle(Diagram& diagram, double degrees);
void SetDiagramType(Diagram& diagram, int32_t type, bool resize);
void ChangeDiagramType(Diagram& diagram, int32_t newType);
void ClearDiagram(Diagram& diagram);
void MoveDiagramOrigin(Diagram& diagram, double dx, double dy);
double ProjectionSetup(Diagram& diagram);
void FrameRect(const Diagram& diagram, DblRect& out);
double DeviceScale(const Diagram& diagram);
bool DrawArrow(Diagram& diagram, double x, double y, double dx, double dy, double size,
               int32_t mode);
bool DrawRichText(Diagram& diagram, const char* text, const TextParams& params, bool addToFrame,
                  DblRect* bounds);
// Rich text measured in page x units and in line steps (Diagram::RichTextWidth
// and Diagram::RichTextLines).
double RichTextWidth(Diagram& diagram, const char* text, bool allLines, double size);
double RichTextLines(Diagram& diagram, const char* text, double size);
void ColourBarRect(const Diagram& diagram, const Curve& curve, DblRect& out);
bool CurveSymbolHalfSize(const Diagram& diagram, const Curve& curve, double& halfWidth,
                         double& halfHeight);
void DeleteAxisKeepLinks(Diagram& diagram, int32_t id);
// The 2-D curve painter and the colour reference bar of a curve
// (Diagram::DrawCurve2D and Diagram::DrawColourBar).
void DrawCurve2D(Diagram& diagram, Curve& curve, bool withNumber);
void DrawColourBar(Diagram& diagram, Curve& curve);
// Pen, fill and filled rectangles of the diagram's output (Diagram::SetPenColor
// and so on).
void SetPenColor(Diagram& diagram, int32_t colour);
void SetFillColor(Diagram& diagram, int32_t colour);
void SetPenWidth(Diagram& diagram, int32_t units);
void FillRect(Diagram& diagram, const DblRect& rect);

// An empty diagram drawn through its own drawing interface: its group 0 axes
// added (AddGroupZeroAxes) and laid out, the frame filled light grey and
// outlined in black, and each axis as a blue line from its start along its
// length.
void DrawFrameAndAxisLines(Diagram& diagram);

// Legend (Diagram::LegendRect and so on).
int32_t LegendRect(const Diagram& diagram, DblRect& out);
void SetLegendPosition(Diagram& diagram, double x, double y, uint32_t bits);
bool ShowLegend(Diagram& diagram, int32_t mode);
void GetLegend(const Diagram& diagram, LegendRecord& out);
void SetLegend(Diagram& diagram, const LegendRecord& in);

// Backup copy for undo (Diagram::HasBackupCopy and so on).
bool HasBackupCopy(const Diagram& diagram);
bool BackupSentinel(const Diagram& diagram);
void MakeBackup(Diagram& diagram);
