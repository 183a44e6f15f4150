// Error bars and vector arrows of a curve: the extra data fields turned into
// offsets in normalised plot coordinates, the caps of the bars and the heads of
// the arrows, for the painters and the legend sample.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

class Arry;
class Curve;
class Diagram;
struct DblPoint;

// Kinds of an error-bar entry: the mode of the slot that serves it, plus
// kBarLogAxis when the axis of its direction is log-mapped.
enum : int32_t {
    kBarConstant = 1,
    kBarRelative = 2,
    kBarArray = 3,
    kBarLogAxis = 100,
};

// Steps of an ErrorBarSet.
enum : int32_t { kBarsNone = 0, kBarsErrors = 1, kBarsVectors = 2 };

// What ErrorBarSet::Init reads besides the curve.
struct ErrorBarData {
    // Number of drawn points.
    int32_t count = 0;
    // Data values of the drawn points along x, y (and z), before normalisation.
    const Arry* values[3] = {nullptr, nullptr, nullptr};
    // Per entry (X lower, X upper, Y lower, Y upper, Z lower, Z upper): the array
    // of the slot that serves it, one value per drawn point, or null.
    const Arry* extras[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

struct ErrorBarEntry {
    std::vector<double> offsets; // per drawn point (array kinds and kind 101)
    double constant = 0;         // the offset (kinds 1, 102) or the factor (kind 2)
    double reference = 0;        // kind 2: the fraction of the value 0
    int32_t kind = 0;
};

class ErrorBarSet {
public:
    // Entries from the curve's extra fields. With data the per-point offsets are
    // built; without (the legend) only step and mask. Caps from the diagram's
    // symbol scale, digit width and the curve's symbol size. `logMask`: bit k set
    // when the axis of kind k is log-mapped. False when nothing can be drawn.
    bool Init(const Curve& curve, const Diagram& diagram, uint32_t logMask,
              const ErrorBarData* data);

    // The offset vector of entry `index` at drawn point i, whose normalised x and
    // y are points[0] and points[1]; clamped to the unit square (then no cap).
    // False when the entry is off or its value is not finite.
    bool BarAt(const Arry* const* points, int32_t i);
    // The arrow from all upper entries at point i, clamped to the unit square and
    // then multiplied by the scales. False for a component that is not finite.
    bool VectorAt(const Arry* const* points, int32_t i, double xScale, double yScale);
    // The cap of the current bar: x errors get vertical caps, y errors horizontal
    // ones; 0 when the bar was cut at the border.
    double CapX() const;
    double CapY() const;
    // A sample bar of the current entry for the legend; returns its mask bit.
    bool LegendBar(double length);
    void SetArrow(double dx, double dy);
    // The four points of the head at the tip of the vector from (x, y) into
    // `head`; false for a zero vector.
    bool ArrowHead(double x, double y, double aspect);

    // The vectors or bars of drawn point i in page coordinates (the pen and fill
    // colours set by the caller); `width` and `height` map normalised offsets to
    // page units.
    void DrawAt(Diagram& diagram, const Arry* const* points, int32_t i, double width,
                double height);

    // The signed offset of entry k at drawn point i along its own axis (lower
    // entries negative), before any clamping; NaN when there is none. `points`
    // holds the normalised coordinates, z as the third in 3-D diagrams.
    double EntryOffset(int32_t k, const Arry* const* points, int32_t i) const {
        return k >= 0 && k < count && ((mask >> k) & 1) ? Offset(k, points, i, false) : double(NAN);
    }

    bool Active() const { return step != kBarsNone && mask != 0; }
    bool HasEntries() const { return !entries.empty(); }

    int32_t index = 0;
    int32_t count = 4;
    int32_t step = kBarsNone;
    double capX = 0; // vectors: head length
    double capY = 0; // vectors: head half width
    double back = 0; // vectors: back offset of the barbs
    int32_t mask = 0;
    std::vector<ErrorBarEntry> entries;
    double vector[2] = {0, 0};
    double head[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t clampCount = 0;

private:
    // The signed offset of entry k at point i; `vectorForm` gives kind 2 its sign.
    double Offset(int32_t k, const Arry* const* points, int32_t i, bool vectorForm) const;
};

// The head of an arrow from (x, y) by (dx, dy): barb, notch, barb, tip. The
// notch lies min(length, arrow length) back from the tip, the barbs `back`
// further and `halfWidth` to each side; y distances are divided by `aspect`
// for the geometry. False for an arrow of no length.
bool ArrowHeadPoints(double x, double y, double dx, double dy, double length, double back,
                     double halfWidth, double aspect, DblPoint out[4]);
