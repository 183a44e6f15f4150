// The diagram record: settings of one diagram of a plot, its curves, axis groups,
// curve template, backup copy for undo, and the run-time state of its drawing.
#pragma once

#include "plot/model/axis.h"
#include "plot/model/dbl_rect.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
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

// The curve list (DiagramCurves), the axis groups with their lookups
// (DiagramAxes) and the scaling (DiagramScaling) are parts of their own, so that
// code needing only them includes their headers; their members are the
// diagram's members as before.
class Diagram : public DiagramSettings,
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
    // known through CurvesOf, AxesOf, ScalingOf and SettingsOf).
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

    // Other settings.
    void SetAxisColors(int32_t axis, int32_t label, int32_t grid, int32_t titleCol);
    void SetTickSizes(double percent, int32_t minorPercent);
    void SetArrowStyle(int32_t size, bool filled);
    int32_t SetTextFactors(double font, double subSup, double shift);
    void SetBackgroundColors(int32_t background, int32_t dataArea);
    int32_t SetAutoColor(int32_t color);
    void ResetLamps();
    int32_t ResolveColor(int32_t color) const;
    double LineHeight() const { return lineHeight * lineSpacing; }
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
    bool HasBackupCopy() const { return backup > 1; }
    bool BackupSentinel() const { return backup == 1; }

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
    // CurveAxis, recording "Bezugsachse fehlt" in the draw status when none.
    Axis* CurveAxisOrFail(int32_t kind, const Curve* curve);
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

    // Drawing interface (diagram_output.cpp): forwards to the output device the
    // diagram draws into; positions in page coordinates. Only the last five
    // (DeviceQuery to NotifyOwner) tolerate a diagram without device.
    void MoveTo(double x, double y);
    void MoveRel(double dx, double dy);
    void LineTo(double x, double y);
    void LineRel(double dx, double dy);
    // dx in relative widths, dy in box heights.
    void LineRelScaled(double dx, double dy);
    void Polyline(const DblPoint* points, int32_t n, bool filled);
    void DrawPolygon(const Box3D& box, int32_t outline, bool filled);
    void DrawText(const char* text);
    double TextExtent(const char* text);
    void SetFillColor(int32_t colour);
    void SetShadedFill(int32_t colour, const double* factors);
    void FillWithPenColor();
    void FillRect(const DblRect& rect);
    void SetPenColor(int32_t colour);
    void SetPenPaletteColor(int32_t index);
    // A width in 1/2000 of the line height of the diagram font.
    void SetPenWidth(int32_t units);
    double ScaleFont(double factor);
    int32_t SetCharset(int32_t code);
    int32_t ChangeOutputFlags(int32_t bits, int32_t operation);
    bool SetFontSize(double relative, double base, FontMetrics* out);
    double SetTextAngle(double radians);
    const char* DecimalChar() const;
    char MultiplySign() const;
    void EnableOutput(bool on);
    int32_t DeviceQuery(int32_t code) const;
    double DeviceScale() const;
    const ColorTable* OutputPalette() const;
    int32_t PaletteColor(int32_t index) const;
    int32_t NotifyOwner(const void* change);

    // Rich text (plot/draw/rich_text.cpp): escapes for size, baseline, style,
    // colour, character set, angle, alignment, new lines, special characters and
    // vectors. DrawRichText returns true when anything was drawn; `bounds`, when
    // given, receives the text's bounding rectangle; with addToFrame it grows the
    // frame rectangle.
    bool DrawRichText(const char* text, const TextParams& params, bool addToFrame, DblRect* bounds);
    // Width in page x units of the first line (or of the widest with allLines).
    double RichTextWidth(const char* text, bool allLines, double size);
    // Line steps below the first line, weighted by the line spacing in force.
    double RichTextLines(const char* text, double size);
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

    // The 2-D curve painter (plot/draw/curve_painter2d.cpp). Problems go into the
    // draw status; array errors propagate to DrawCurve.
    void DrawCurve2D(Curve& curve, bool withNumber);
    // Line-visible flag and symbol state for the curve (or its polynomial), and
    // the pen's pattern and slope limit when a pen is given.
    void SetupCurvePen(const Curve& curve, bool polynomial, Projection3D* pen);
    // The current symbol at a page position.
    void DrawCurveSymbol(double x, double y);
    // The half width and half height of the curve's symbol in page units as
    // SetupCurvePen sizes it (a character symbol taken as wide as high); false
    // when the curve draws no symbol.
    bool CurveSymbolHalfSize(const Curve& curve, double& halfWidth, double& halfHeight) const;
    // 0 unless the curve shows its polynomial; then its palette index.
    int32_t PolynomialColour(const Curve& curve) const;
    // Prepared points (plot/draw/curve_points.cpp): the curve's arrays (x, y and,
    // in 3-D, z) thinned, restricted and normalised for hit tests and the point
    // display; `map`, when given, tells their data indices. Returns the number
    // of x values, 0 when there are none.
    int32_t PrepareCurvePoints(const Curve& curve, Arry* arrays, IndexMap* map);
    // Normalised samples of the curve's polynomial (samples <= 0: sampleDensity x
    // relWidth); 0 when there is none. One variable: samples over its range (in
    // a 3-D view cut to the axis and placed at the curve's depth); a surface z(x,
    // y): x, y and a z matrix over the curve's grid or samples along both.
    int32_t PolynomialPoints(const Curve& curve, Arry* arrays, int32_t samples);
    int32_t SurfacePolynomialPoints(const Curve& curve, Arry* arrays, int32_t samples);
    // Restricts an axis array of the direction to the axis range within the
    // polynomial's range; strict -1 takes the diagram's edge setting.
    int32_t RestrictToPolynomialRange(Arry& array, int32_t direction, const Curve& curve,
                                      IndexRange& range, int32_t strict);

    // The legend (plot/draw/legend.cpp).
    void MeasureLegend();
    // 0 when there is no legend to draw, else 1 with the rectangle.
    int32_t LegendRect(DblRect& out) const;
    void DrawLegend();
    bool CurveInLegend(const Curve* curve) const;
    // 0 the title, k the entry of curve k (one-based), -k its polynomial's.
    int32_t LegendEntryAt(double line);
    // Entry < 0: title, names and polynomial texts joined by CR LF (empty ones
    // left out); else the text of the entry at that line position.
    void LegendText(int32_t entry, std::string& out);
    double LegendUnits(double x) const;
    void MoveLegend(double dx, double dy, bool pageUnits);

    // The axis pass (plot/draw/axis_draw.cpp): every axis, then with pass >= 0
    // the title and the caption.
    const DrawStatus& DrawAxes(int32_t pass);
    // An arrow head at (x + dx, y + dy); mode bit 1 fills it, bit 2 draws the
    // shaft. False when the arrow has no length.
    bool DrawArrow(double x, double y, double dx, double dy, double size, int32_t mode);
    // The outline of a rectangle, from its lower left corner counter-clockwise.
    void DrawRect(const DblRect& rect);

    // Colour coding and the colour reference bar (plot/draw/color_coding.cpp).
    // A colour source of 7 or more takes its codes from `external` (the caller
    // reduces it like the curve's data); without one the source's flags become 0.
    void SetupColourSource(ColourSource& source, const Curve& curve,
                           const Arry* external = nullptr) const;
    // Kind 4 symbols, 8 bars: the flags from the symbol or bar style, or 0 when
    // the curve does not code that kind.
    void SetupColourCoding(ColourSource& source, const Curve& curve, int32_t kind,
                           const Arry* external = nullptr) const;
    // The coded colour of a value, set as fill and/or pen colour by the flags.
    int32_t ApplyCodedColour(double value, const ColourSource& source, const double* shading);
    void ColourBarRect(const Curve& curve, DblRect& out) const;
    // Draws the bar's axis (while output is off: measures it); false when the
    // curve shows no colour reference.
    bool DrawColourBarAxis(Curve& curve);
    void DrawColourBar(Curve& curve);
    // DrawColourBarAxis for every curve (the measuring pass of a drawing).
    void MeasureColourBars();

    // Layout (diagram_layout.cpp).
    // The projection fields; the view angle in radians (pi/2 for contour
    // diagrams, 0 for 2-D ones).
    double ProjectionSetup();
    double ProjectedAngle(double angle) const;
    // Projection, axis links and the geometry of every axis.
    void ComputeLayout();
    void FrameRect(DblRect& out) const;
    // The plot rectangle of the last drawing (true), or the frame rectangle after
    // a new layout when the layout was dirty (false).
    bool PlotRect(DblRect& out);
    // Bits: 0x20 curve texts, 0x08 data labels, 0x04 colour reference bars,
    // 0x02 the legend, 0x01 contour projections of 3-D diagrams.
    void ExtendBounds(DblRect& rect, uint32_t flags) const;
    void NormToPage(const double norm[3], double out[2]) const;
    void NormToPageArrays(Arry& x, Arry& y, Arry& z) const;
    void PageToNorm(double& x, double& y) const;
    void PageToValues(int32_t curveIndex, double values[3], bool transformed,
                      int32_t* digits) const;
    // True when (a >= b) equals (dy >= 0).
    bool DepthCompare(double a, double b) const { return (a >= b) == (depthDy >= 0); }

    // Run-time part.
    uintptr_t backup = 0; // 0 none, 1 changed without a copy, else the copy
    uint8_t layoutDirty = 1;
    OutputDevice* output = nullptr;
    double refHeight = 0; // box height: y extent of the box
    double lineHeight = 0;
    double layoutScale = 0;
    DblRect plotRect;
    DrawStatus drawStatus;
    // Projection and frame of the last layout.
    double projAngle = 0;
    double projTan = 0;
    double projSin = 0;
    double projCos = 1;
    double depthDx = 0;
    double depthDy = 0;
    double verticalLength = 0;
    double depthLength = 0;
    DblRect frameRect;
    DblRect rectA; // frame and curve texts
    DblRect rectB; // frame and data labels
    double textAngle = 0;
    uint8_t outputOff = 0;
    // Metrics of the diagram font from the last output preparation (page units).
    double emHeight = 0;
    double digitWidth = 0;
    // The expression context of the curve being drawn (a data-access record of
    // the command language), or null; rich text and label formats evaluate there.
    void* exprContext = nullptr;
    DblRect titleRect;
    DblRect captionRect;
    // The legend of the last measurement: height in lines, width in page x units.
    double legendHeight = 0;
    double legendWidth = 0;
    // Symbol state of the curve being drawn: the shape row (or the character,
    // followed by a zero byte to form a text), the fill mode (1 filled, 0
    // outlined, -1 character), half width and half height in page units, and
    // whether the curve's line is drawn; a character symbol's font scale.
    uint8_t symbolIndex[2] = {0, 0};
    int32_t symbolFillMode = 0;
    double symbolHalfWidth = 0;
    double symbolHalfHeight = 0;
    uint8_t lineVisible = 0;
    double symbolFontScale = 1;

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
