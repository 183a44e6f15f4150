// The axis record, the descriptors new axes are built from, and the axis groups
// of a diagram.
#pragma once

#include "plot/model/dbl_rect.h"

#include <cstddef>
#include <cstdint>
#include <string>

class Arry;
class Diagram;
class TickList;
struct TickLabelParams;

// Axis kinds; an axis id is kind + 3 x group.
enum : int32_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kAxisKinds = 3 };

inline constexpr int32_t kAxisRecordVersion = 3;

// Bits of AxisRecord::lineFlags.
enum : uint16_t {
    kAxisNoLine = 0x1,
    kAxisKeepLowTicks = 0x2,  // the line starts at startGap; ticks below the range stay
    kAxisKeepHighTicks = 0x4, // the line ends before endGap; ticks above the range stay
    kAxisBreakStrokes = 0x8,
};

#pragma pack(push, 1)
// The stored part of an axis (548 bytes, little-endian).
struct AxisRecord {
    uint8_t reserved0[4];
    int16_t scaleType; // 1 undivided, 2 linear, 3 and 4 logarithmic
    double rangeMin;
    double rangeMax;
    int16_t reversed;
    double endGap;
    double startGap;
    double tickStep;
    int16_t unlabelledTicks;
    int16_t minorTicks;
    int16_t minorPattern;
    double tickOutside;
    double displayFactor;
    double displayOffset;
    int16_t minDigits;
    double tickLabelGap;
    double labelTitleGap;
    double gridSegment;
    double position;
    double gridSegment2;
    double position2;
    uint16_t
        tickFlags; // one bit per side: 0x01/0x02 ticks, 0x04/0x08 not at minor, 0x10/0x20 labels
    double oldAngle;
    uint8_t layout3D[8];
    char title[256];
    char axisName[16];
    int16_t link; // 0 or 1 + id of the reference axis
    int16_t maxRoundingError;
    int16_t recordVersion;
    int16_t oldTickPlacement;
    int16_t scaleData;
    int16_t labelMinorTicks;
    uint16_t lineFlags;
    int16_t reserved1;
    uint8_t reserved2[16];
    int16_t reserved3;
    int16_t reserved4;
    int16_t freeLabelFormat;
    char labelFormat[80];
    uint8_t reserved5[12];
};
#pragma pack(pop)

static_assert(sizeof(AxisRecord) == 548, "stored axis record");
static_assert(offsetof(AxisRecord, scaleType) == 4);
static_assert(offsetof(AxisRecord, rangeMin) == 6);
static_assert(offsetof(AxisRecord, reversed) == 22);
static_assert(offsetof(AxisRecord, tickStep) == 40);
static_assert(offsetof(AxisRecord, tickOutside) == 54);
static_assert(offsetof(AxisRecord, minDigits) == 78);
static_assert(offsetof(AxisRecord, gridSegment) == 96);
static_assert(offsetof(AxisRecord, position2) == 120);
static_assert(offsetof(AxisRecord, tickFlags) == 128);
static_assert(offsetof(AxisRecord, oldAngle) == 130);
static_assert(offsetof(AxisRecord, title) == 146);
static_assert(offsetof(AxisRecord, axisName) == 402);
static_assert(offsetof(AxisRecord, link) == 418);
static_assert(offsetof(AxisRecord, recordVersion) == 422);
static_assert(offsetof(AxisRecord, scaleData) == 426);
static_assert(offsetof(AxisRecord, lineFlags) == 430);
static_assert(offsetof(AxisRecord, freeLabelFormat) == 454);
static_assert(offsetof(AxisRecord, labelFormat) == 456);
static_assert(offsetof(AxisRecord, reserved5) == 536);

// What a new axis is built from.
struct AxisDesc {
    double position = 0;
    int32_t scaleType = 2;
    char axisName[16] = {};
    double gridSegment = 0;
    int32_t link = 0;
    uint32_t axisId = 0;

    // Named "X1-Achse", "Y2-Achse", ...; odd groups stand at 1 + 0.05 x (group div
    // 2), even ones at -0.05 x (group div 2); grid segment -0.01 in group 0.
    void Init(int32_t kind, int32_t group);
    // Init, with the names of groups 0 and 1 ("X-Achse", "Y-Achse", "Obere Achse",
    // "Rechte Achse"); group 1 axes are undivided and linked to group 0.
    void InitDefaultName(int32_t kind, int32_t group);
};

struct AxisDescEx : AxisDesc {
    double position2 = 0;
    double gridSegment2 = 0;

    // Positions from the table of the spatial arrangement (by group mod 4 and
    // kind), grid segments 0.
    void Init(int32_t kind, int32_t group);
    void SetDescPositions(double first, double second) {
        position = first;
        position2 = second;
    }
    void SetDescGridSegments(double first, double second) {
        gridSegment = first;
        gridSegment2 = second;
    }
};

// The placement of an axis from the last layout, in page units and radians.
struct AxisGeometry {
    double viewAngle = 0;
    double screenAngle = 0;
    double crossLength[2] = {0, 0}; // lengths of the two crossing axes
    double crossAngle[2] = {0, 0};  // their screen angles
    double x = 0;                   // start of the axis line
    double y = 0;
};

// An axis: the stored record and the run-time state after it.
class Axis : public AxisRecord {
public:
    // Defaults only.
    Axis();
    static Axis* ConstructFromDesc(Diagram* diagram, const AxisDesc& desc);
    static Axis* ConstructFromDescEx(Diagram* diagram, const AxisDescEx& desc);
    static Axis* ConstructNamed(Diagram* diagram, double position, const char* name);
    // A copy of the stored record of another axis (run-time part fresh).
    static Axis* ConstructCopy(const Axis& other);

    // Every stored field to its default, run-time part reset.
    void InitDefaults();
    // Type 0 is type 1 without axis line; leaving the undivided types clears the
    // no-line bit; for types above 2 a sub-option of 0 or more sets scaleData.
    void SetScaleType(int32_t type, int32_t subOption);
    // By list index -2 .. 4; other indexes change nothing.
    void SetScaleTypeByIndex(int32_t index);
    // 0 clears, 1 sets the tick bits of a side (0x11 and 0x22); other values keep
    // them; 0x8000 is always cleared.
    void SetOptionBits(int32_t a, int32_t b);
    void SetTitle(const char* text);
    // A text sets the format and switches it on; null only switches it off.
    void SetLabelFormat(const char* text);
    // A date or time tick-label format when the range looks like day numbers of
    // the ten years before `today` (up to a year after it), chosen by the span;
    // else the standard format. True when a date format was set.
    bool AutoDateFormat(double today);
    // The same with today's day number.
    bool AutoDateFormat();

    int32_t Kind() const { return int32_t(axisId % 3); }

    // Scaling (axis_scale.cpp). Minimum, maximum and step are rangeMin, rangeMax
    // and tickStep; logarithmic axes count in decades.

    // Range and step from a data range, rounded to a readable step with
    // `rounding`, else only widened where it is empty; returns the new step.
    double FitRange(double low, double high, bool rounding);
    // 1 (a < b), -1 (a > b, stored ascending) or 0 (a equals b, limits kept). An
    // interval count of 0 or less chooses step and startGap automatically.
    int32_t SetRange(double a, double b, int32_t intervals);
    // Stores the limits ascending; returns as SetRange; equal limits not stored.
    int32_t SetLimits(double a, double b);
    // Step and startGap chosen anew for the current range.
    void RefreshTicks();
    // Spreads `count` ticks between minimum + start and maximum - end (start and
    // end fractions of the range with `relative`); a negative choice or
    // unlabelled count keeps the field. Nothing happens when start and end fill
    // the range.
    void SetTickLayout(int32_t count, int32_t choice, int32_t unlabelled, double start, double end,
                       bool relative);
    // The ticks of the axis (at most 1001); `arrow`: the line ends in an arrow
    // head, so no tick is placed at the very end.
    void MakeTicks(TickList& list, bool arrow) const;
    // Two labelled entries, minimum and maximum.
    void EndTicks(TickList& list) const;

    bool IsLogarithmic() const { return scaleType > 2; }
    bool IsLogMapped() const { return scaleType > 2 && (scaleData & 1); }
    // lo + x (hi - lo), with lo and hi exchanged on a reversed axis.
    double FractionToValue(double x) const;
    double ValueToFraction(double v) const;
    double Span() const;
    // The distance of a value from the start of the axis line.
    double ValueToLength(double v) const;
    double DisplayValue(double v) const { return v * displayFactor + displayOffset; }
    double RawValue(double d) const { return (d - displayOffset) / displayFactor; }
    double DisplayValueAt(double x) const { return DisplayValue(FractionToValue(x)); }
    double Exp10IfLog(double v) const;
    // Minimum and maximum, as data values on a log-mapped axis.
    void RangeValues(double out[2]) const;
    // In place over a double array (its block made unique first).
    void ArrayValueToFraction(Arry& array) const;
    // The value becomes its distance along the axis line; false (the value left
    // as its fraction) when it lies outside the line on a side that drops ticks.
    bool TickPosition(double& value) const;

    // The dialog's list index of the scale type (-2 to 4).
    int32_t ScaleTypeIndex() const;
    // The scale of the axis this one is linked to: a linear axis takes a
    // logarithmic type, a logarithmic one the linear type; then subdivision,
    // direction, range, step and gaps.
    void CopyScaleFrom(const Axis& other);
    // The whole stored record and the layout results; owner and id stay.
    void CopyAll(const Axis& other);
    // Every stored setting except the positions, the angle and 3-D layout fields,
    // the rounding error and the record version.
    void CopySettings(const Axis& other);

    // Tick labels (plot/draw/tick_labels.cpp). The standard label of a value in
    // display units (flag 1 raw, flag 2 power of ten); returns 2 when a linear
    // axis wrote a power of ten, else 0.
    int32_t FormatTickLabel(std::string& out, double value, const TickLabelParams& params,
                            int32_t flags) const;
    // Decimals, plain limit and leading-zero choice from the labelled ticks;
    // returns the digits in all, negative without a labelled tick.
    int32_t ChooseLabelDecimals(const TickList& ticks, TickLabelParams& params) const;

    // Drawing (plot/draw/axis_draw.cpp). Pass 0 measures, -1 draws the axes
    // behind the curves, 1 those in front; phase 0 draws line, grid, ticks,
    // labels and title, phase 1 the line and arrow again. True when the line was
    // drawn in this pass.
    bool Draw(int32_t pass, int32_t phase);
    bool IsBehind() const;
    // Whether the grid of crossing direction `index` lies on a face at the back
    // of the box (drawn before the curves).
    bool GridBehind(int32_t index) const;
    // The kind `steps` after the axis's own, cyclically over the three kinds.
    int32_t KindAfter(int32_t steps) const;
    // Two-bit side fields of tickFlags: field k holds bits 2k and 2k + 1 (ticks,
    // major-only grids, labels and four more); each field whose bit is set in
    // `fields` takes `value` & 3.
    void SetSideBits(int32_t value, uint32_t fields);
    // The fields from DefaultSidesAll; the still-unset bit 0x8000 is cleared.
    void ResetSides(uint32_t fields);
    // The one side the whole axis uses: in 3-D direction 0 (value 1) for an X
    // axis with ticks inside or a Z axis with ticks outside, else direction 1
    // (value 2); in other diagrams DefaultSides(-1).
    int32_t DefaultSidesAll() const;
    // Tick sides a placement allows: bit 1 direction 0, bit 2 direction 1.
    int32_t DefaultSides(int32_t index) const;
    // The option bit (bit, or bit x 2 for direction 1) when the placement
    // allows that direction.
    bool HasSide(int32_t bit, int32_t index) const;
    double TickLength(int32_t index) const;
    void DrawGrid(const TickList& ticks, int32_t index);
    // A grid line from the current point along `angle` (solid, dashed, dotted).
    void DrawGridLine(double length, double angle, double style);
    void DrawTicks(const TickList& ticks, int32_t index);
    void DrawBreak(double x, double y);
    // Writes the labels of the axis and returns the extent they need beside it.
    double MeasureTickLabels(TickList& ticks);
    // The distances from the axis origin of the first and last labelled tick on
    // the line; false without one.
    bool LabelledSpan(const TickList& ticks, double& lo, double& hi) const;

    // Layout (plot/layout/axis_layout.cpp).
    void SetGeometry(uint32_t id, int32_t type, double length, double view, double screen);
    // Crossing n (0 or 1) with another axis, or none.
    void SetCross(const Axis* other, int32_t n);
    // The origin again from the stored crossing data, shifted up by `yShift`.
    void PlaceOrigin(double yShift);
    void UpdateSide();
    // Moves position (which 1) or position2 (which 2) by delta and snaps it to a
    // tick of the crossing axis or to 1/20 or 1/16 within `snap`.
    void DragCross(int32_t which, double delta, double snap);

    Diagram* owner = nullptr;
    double axisLength = 0; // length of the axis line from the last layout
    int16_t sideSign = 1;
    uint32_t axisId = 0;
    int32_t diagramType = 2;
    AxisGeometry geometry;
    DblRect axisRect;  // line and arrow of the last drawing
    DblRect labelRect; // labels and title of the last drawing

private:
    // Draw with the length taken as positive; `lineless` only moves along the line.
    bool DrawLine(int32_t pass, int32_t phase, bool lineless);
    void SetRoundedLimits(double a, double b, double step);
    void ChooseTicksFor(double lower, double upper);
};

// A rounded step for a span: 0.1, 0.25, 0.5 or 1 times its power of ten.
double RoundStep(double x);

// 10^v as exp(v ln 10).
double Exp10(double v);

// Log masks: bit 0 X, bit 1 Y, bit 2 Z; kinds above 2 are never logarithmic.
// log10 x when the kind's bit is set, -308 for x of 0 or less.
double Log10IfKind(double x, int32_t kind, uint32_t mask);
// Element-wise log10 (-infinity for elements of 0 or less) when the bit is set.
void ArrayLog10IfKind(Arry& array, int32_t kind, uint32_t mask);
double Exp10IfKind(double x, int32_t kind, uint32_t mask);

// Up to three axes X, Y, Z (owned) and the next group.
struct AxisGroup {
    Axis* axes[3] = {nullptr, nullptr, nullptr};
    AxisGroup* next = nullptr;

    ~AxisGroup();
    // Deletes one axis and clears its slot.
    void DeleteAxis(int32_t kind);
};
static_assert(sizeof(AxisGroup) == 32, "three axes and the link");

// Stores an axis in a slot, deleting the one that was there.
void SetGroupAxis(AxisGroup* group, int32_t kind, Axis* axis);
bool IsEmptyGroup(const AxisGroup* group);

// The owned list of axis groups of a diagram, numbered from 0.
class AxisGroupList {
public:
    AxisGroupList() = default;
    ~AxisGroupList() { Clear(); }
    AxisGroupList(const AxisGroupList&) = delete;
    AxisGroupList& operator=(const AxisGroupList&) = delete;

    AxisGroup* GroupAt(int32_t n) const;
    bool IsValidGroup(int32_t n) const { return n >= 0 && n < count; }
    // Before index n; appends for a negative n or one not below the count.
    // Returns the new count.
    int32_t InsertGroup(AxisGroup* group, int32_t n);
    AxisGroup* DetachGroup(int32_t n);
    void DeleteGroup(int32_t n);
    void Clear();
    int32_t Count() const { return count; }
    AxisGroup* First() const { return first; }

private:
    AxisGroup* first = nullptr;
    int32_t count = 0;
};
