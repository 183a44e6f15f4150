// The drawing and layout part of a diagram: its stored settings with the state
// of the last layout and drawing (projection, frame and plot rectangles, draw
// status, the output device and the symbol of the curve being drawn), the
// drawing interface to the output device, rich text, the legend and the
// conversions between normalised and page coordinates. Code that draws one
// element of a diagram, or that needs only this state, includes this header and
// reaches the part through LayoutOf, without the whole diagram.
#pragma once

#include "plot/model/dbl_rect.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/draw_status.h"

#include <cstdint>
#include <string>

class Arry;
class ColorTable;
class Curve;
class Diagram;
class OutputDevice;
class Projection3D;
struct ColourSource;
struct IndexMap;
struct IndexRange;
struct Box3D;
struct DblPoint;
struct FontMetrics;
struct TextParams;

// The drawing works on the stored settings, so the part builds on them; the
// settings stay the first bytes of the diagram.
class DiagramLayout : public DiagramSettings {
public:
    DiagramLayout(const DiagramLayout&) = delete;
    DiagramLayout& operator=(const DiagramLayout&) = delete;

    double LineHeight() const { return lineHeight * lineSpacing; }
    bool HasBackupCopy() const { return backup > 1; }
    bool BackupSentinel() const { return backup == 1; }

    // Legend (plot/draw/legend.cpp).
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
    void MoveLegend(double dx, double dy, bool pageUnits);

    // Drawing interface (diagram_output.cpp): forwards to the output device the
    // diagram draws into; positions in page coordinates. Only the last five
    // (DeviceQuery to NotifyOwner) tolerate a diagram without device.
    void MoveTo(double x, double y);
    void MoveRel(double dx, double dy);
    void LineTo(double x, double y);
    void LineRel(double dx, double dy);
    void Polyline(const DblPoint* points, int32_t n, bool filled);
    void DrawPolygon(const Box3D& box, int32_t outline, bool filled);
    void DrawText(const char* text);
    double TextExtent(const char* text);
    void SetFillColor(int32_t colour);
    void SetShadedFill(int32_t colour, const double* factors);
    void FillWithPenColor();
    void FillRect(const DblRect& rect);
    void SetPenColor(int32_t colour);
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

    // Prepared points (plot/draw/curve_points.cpp): the curve's arrays (x, y and,
    // in 3-D, z) thinned, restricted and normalised for hit tests and the point
    // display; `map`, when given, tells their data indices. Returns the number
    // of x values, 0 when there are none.
    int32_t PrepareCurvePoints(const Curve& curve, Arry* arrays, IndexMap* map) const;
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

    // The pen and symbol of a curve being drawn (plot/draw/curve_painter2d.cpp).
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

    // Colour coding and the colour reference bar (plot/draw/color_coding.cpp).
    // A colour source of 7 or more takes its codes from the curve's extra field
    // (Curve::ColourCodeArray, shaped for this diagram); without one the source's
    // flags become 0. Other sources set up the colour path.
    void SetupColourSource(ColourSource& source, const Curve& curve) const;
    // Kind 4 symbols, 8 bars: the flags from the symbol or bar style, or 0 when
    // the curve does not code that kind.
    void SetupColourCoding(ColourSource& source, const Curve& curve, int32_t kind) const;
    // The coded colour of a value, set as fill and/or pen colour by the flags.
    int32_t ApplyCodedColour(double value, const ColourSource& source, const double* shading);
    void ColourBarRect(const Curve& curve, DblRect& out) const;
    // Draws the bar's axis (while output is off: measures it); false when the
    // curve shows no colour reference.
    bool DrawColourBarAxis(Curve& curve);
    void DrawColourBar(Curve& curve);
    // DrawColourBarAxis for every curve (the measuring pass of a drawing).
    void MeasureColourBars();

    // The axis pass (plot/draw/axis_draw.cpp): every axis, then with pass >= 0
    // the title and the caption.
    const DrawStatus& DrawAxes(int32_t pass);
    // An arrow head at (x + dx, y + dy); mode bit 1 fills it, bit 2 draws the
    // shaft. False when the arrow has no length.
    bool DrawArrow(double x, double y, double dx, double dy, double size, int32_t mode);
    // The outline of a rectangle, from its lower left corner counter-clockwise.
    void DrawRect(const DblRect& rect);

    // Projection and conversions of the layout (diagram_layout.cpp).
    // The projection fields; the view angle in radians (pi/2 for contour
    // diagrams, 0 for 2-D ones).
    double ProjectionSetup();
    double ProjectedAngle(double angle) const;
    void FrameRect(DblRect& out) const;
    void NormToPage(const double norm[3], double out[2]) const;
    void PageToNorm(double& x, double& y) const;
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

protected:
    // Only a diagram is laid out and drawn.
    DiagramLayout() = default;
    ~DiagramLayout() = default;

private:
    Diagram& Self();
    const Diagram& Self() const;
};

// The drawing and layout part of a diagram.
DiagramLayout& LayoutOf(Diagram& diagram);
const DiagramLayout& LayoutOf(const Diagram& diagram);
