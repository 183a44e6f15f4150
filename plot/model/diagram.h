// The diagram record: settings of one diagram of a plot, its curves, axis groups,
// curve template, backup copy for undo, and the run-time state of its drawing.
#pragma once

#include "plot/model/axis.h"
#include "plot/model/dbl_rect.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/draw_status.h"

#include <cstddef>
#include <cstdint>
#include <string>

class Arry;
class ColorTable;
class Curve;
class OutputDevice;
class Projection3D;
struct IndexMap;
struct IndexRange;
class d2DSet;
struct Box3D;
struct ColourSource;
struct DblPoint;
struct FontMetrics;
struct TextParams;

// Flags of Diagram::MoveContents and Diagram::TransferTo.
enum : uint32_t {
    kMoveAxes = 0x1,
    kMoveCurves = 0x2,
    kMoveTemplate = 0x4,
    kMoveSettings = 0x80,
};

// The settings with the drawing and layout state (DiagramLayout), the curve
// list (DiagramCurves), the axis groups with their lookups (DiagramAxes) and
// the scaling (DiagramScaling) are parts of their own, so that code needing
// only them includes their headers; their members are the diagram's members as
// before.
class Diagram : public DiagramLayout,
                public DiagramCurves,
                public DiagramAxes,
                public DiagramScaling {
public:
    // Empty lists and a reset run-time part; the settings part is left for a
    // reader or a block copy to fill.
    Diagram();
    // A new diagram of the type with its defaults.
    explicit Diagram(int32_t type);
    ~Diagram();
    Diagram(const Diagram&) = delete;
    Diagram& operator=(const Diagram&) = delete;

    static Diagram* ConstructTyped(int32_t type) { return new Diagram(type); }

    // The parts of the diagram (also reached from a Diagram& whose class is not
    // known through CurvesOf, AxesOf, ScalingOf, SettingsOf and LayoutOf).
    DiagramCurves& Curves() { return *this; }
    const DiagramCurves& Curves() const { return *this; }
    DiagramAxes& Axes() { return *this; }
    const DiagramAxes& Axes() const { return *this; }
    // Settings, axes and template of the other diagram; its curves too (sharing
    // their data) with `withCurves`.
    static Diagram* ConstructCopy(const Diagram& other, bool withCurves);

    // Whole-record operations.
    void InitDefaults(int32_t type);
    void ResetRuntime();
    void Clear();
    void CopySettings(const Diagram& other);
    void MoveContents(Diagram& target, uint32_t flags);
    // Null on success, else the error text (nothing moved).
    const char* TransferTo(Diagram& target, uint32_t flags, int32_t curveIndex);

    // Geometry.
    void SetOrigin(double x, double y);
    void MoveOrigin(double dx, double dy);
    int32_t SetSize(double w, double h, double d);
    void ScaleSize(double fx, double fy, double fz);
    double SetViewAngle(double degrees);
    void SetType(int32_t type, bool resize);

    void SetBackgroundColors(int32_t background, int32_t dataArea);
    int32_t SetAutoColor(int32_t color);
    void ResetLamps();
    // Version-6 records hold palette indices: turned into colours of the palette,
    // then the record is of the current version.
    void ResolvePaletteColors(const ColorTable& palette);

    // Legend.
    void GetLegend(LegendRecord& out) const;
    void SetLegend(const LegendRecord& in);
    bool ShowLegend(int32_t mode);
    void SetLegendPosition(double x, double y, uint32_t bits);
    void SetLegendLayout(int32_t symbolWidth, bool framed, bool textColorAsCurve, bool transparent,
                         int32_t background);

    // Backup copy for dialogs and undo.
    bool BackupIfNone();
    void MakeBackup();
    Diagram* TakeBackup();
    void DropBackup();
    void CommitBackup(bool keep);

    // Curve list (the list itself: DiagramCurves).
    bool AddCopyOfCurve(const Curve& curve, bool shareData);
    bool CopyCurvesFrom(const Diagram& other, bool shareData);

    // Adding curves (curve_list.cpp); each returns the appended curve or null.
    Curve* AddCurveFromDataSet(d2DSet& set, int32_t groupMask, bool useTemplate);
    // Adopted arrays are deleted when no curve can be built.
    Curve* AddCurveFromArrays(Arry* x, Arry* y, Arry* z, int32_t groupMask, bool adopt,
                              bool useTemplate);
    // Referenced with borrow, else owned double copies of the set's arrays.
    Curve* AddCurveFromPointSet(d2DSet& set, int32_t groupMask, bool borrow, bool useTemplate);
    // Mask |groupMask|; a curve without usable data is deleted (null); with
    // useTemplate the style of the template (or the first curve), the mask then
    // set again when groupMask is positive.
    Curve* AdoptCurve(Curve* curve, int32_t groupMask, bool useTemplate);
    // Curve n with valid data, else null with the draw status set.
    Curve* ValidCurveAt(int32_t n);
    Curve* FindCurveByEditor(const void* editor) const;
    bool MakeTemplateFromCurve(int32_t n);
    bool ApplyTemplateStyle(Curve* curve, int32_t n);
    // Places text slot 0 of curve n (the last for a negative n) after the texts
    // of the curves before it; grid = start x, start y, step x, step y. Returns
    // the placement code 0 .. 4, or -1.
    int32_t PlaceCurveText(int32_t n, const double grid[4], double startX);

    // Axes (axis id = kind + 3 x group; the lookups: DiagramAxes).
    Axis* InsertAxis(int32_t kind, int32_t group, Axis* axis);
    Axis* AddAxisFromDesc(const AxisDesc& desc);
    Axis* AddAxisFromDescEx(const AxisDescEx& desc);
    Axis* AddAxisNamed(int32_t kind, int32_t group, const char* name, double position);
    // Null, or the text when a Z axis goes into a 2-D diagram (inserted anyway).
    const char* PlaceAxis(Axis* axis, int32_t group);
    void SetAxisLink(int32_t id, int32_t targetId);
    void RetargetLinks(int32_t fromId, int32_t toId);
    void DeleteAxisKeepLinks(int32_t id);
    void DeleteAxisGroup(int32_t group);
    // Moves a group to the end of the list, the diagram owning its axes.
    void AppendGroup(AxisGroup* group);
    bool SwapXYAxes();
    void ChangeType(int32_t newType);

    // Automatic scaling and the conversions through a curve's axes:
    // DiagramScaling.

    // Clears the status, makes `window` the output, resolves stored palette
    // colours, brings the layout up to date and sets the diagram font.
    const DrawStatus& PrepareOutput(OutputDevice* window);
    // The drawing driver (plot/draw/diagram_draw.cpp). Number 0 draws
    // everything, -1 all but the curves, a positive number the frame and a
    // placeholder with that number; option goes to the 2-D painter. Failures
    // become the draw status; severity 3 stops the drawing.
    const DrawStatus& Draw(OutputDevice* window, int32_t number, int32_t option);
    // The page area that the axes with their labels and titles, the diagram's
    // title and its caption take on `window`, measured with the device's font
    // and without output; false when nothing could be measured.
    bool MeasureAxisTexts(OutputDevice* window, DblRect& out);
    const DrawStatus& DrawCurve(int32_t index, int32_t option);
    void DrawFrame(bool always);
    // The painter of a diagram type, installed by the painters' code; a type
    // without one draws its curves as nothing.
    using CurvePainter = DiagramCurvePainter;
    static void SetCurvePainter(int32_t type, CurvePainter painter);
    // The curve's number ("P<n>" for a negative one) beside its first point whose
    // fractions x and y lie inside the plot.
    void LabelCurveNumber(const Arry& x, const Arry& y, int32_t number);

    // The 2-D curve painter (plot/draw/curve_painter2d.cpp; the curve's pen and
    // symbol: DiagramLayout). Problems go into the draw status; array errors
    // propagate to DrawCurve.
    void DrawCurve2D(Curve& curve, bool withNumber);

    // Layout (diagram_layout.cpp; the projection and the conversions between
    // normalised and page coordinates: DiagramLayout).
    // Projection, axis links and the geometry of every axis.
    void ComputeLayout();
    // The plot rectangle of the last drawing (true), or the frame rectangle after
    // a new layout when the layout was dirty (false).
    bool PlotRect(DblRect& out);
    // Bits: 0x20 curve texts, 0x08 data labels, 0x04 colour reference bars,
    // 0x02 the legend, 0x01 contour projections of 3-D diagrams.
    void ExtendBounds(DblRect& rect, uint32_t flags) const;
    void PageToValues(int32_t curveIndex, double values[3], bool transformed,
                      int32_t* digits) const;

private:
    Diagram* BackupCopy() const {
        return backup > 1 ? reinterpret_cast<Diagram*>(backup) : nullptr;
    }
    // Sets owner and id of an axis placed in a slot.
    void AdoptAxis(Axis* axis, int32_t kind, int32_t group);
    // Hands every axis group that holds an axis to `target` (appended in order)
    // and deletes the empty ones; this diagram is left without groups.
    void MoveAxisGroupsTo(Diagram& target);
};
