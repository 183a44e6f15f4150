// The scaling of a diagram: its axes fitted to the data of its curves, the scale
// of a reference axis spread to the axes linked to it, and values turned into
// fractions of the axes of a curve and back. Code that needs only these includes
// this header and reaches them through ScalingOf, without the whole diagram.
#pragma once

#include <cstdint>

class Arry;
class Axis;
class Curve;
class Diagram;

class DiagramScaling {
public:
    DiagramScaling(const DiagramScaling&) = delete;
    DiagramScaling& operator=(const DiagramScaling&) = delete;

    // Automatic scaling: each returns null, or the draw-status message of the
    // first axis whose data could not be read.
    const char* AutoScaleAxis(int32_t id, bool fitFlag, bool withExtras);
    // Skips missing and linked axes; contour diagrams keep X and Y unrounded.
    const char* AutoScaleAxisIfFree(int32_t id, bool fitFlag);
    // The same kind in every group, then the links resolved.
    const char* AutoScaleKind(int32_t id, bool fitFlag);
    const char* AutoScaleGroup(int32_t group, bool fitFlag);
    const char* AutoScaleAll(bool fitFlag);
    // Every linked axis of a kind in use takes the scale of its chain's root.
    void ResolveAxisLinks();
    // CurveAxis, recording "Bezugsachse fehlt" in the draw status when none
    // (diagram_axes.cpp).
    Axis* CurveAxisOrFail(int32_t kind, const Curve* curve);

    // Conversions through the axes of a curve (kind k; mask -1: the axis's own
    // log bit, 0: no logarithm).
    uint32_t LogMask(const Curve* curve) const;
    uint32_t LogBit(const Curve* curve, int32_t kind) const;
    double FractionToValue(int32_t kind, const Curve* curve, double x, int32_t mask) const;
    double ValueToFraction(int32_t kind, const Curve* curve, double x, int32_t mask) const;
    void ArrayValueToFraction(int32_t kind, const Curve* curve, Arry& array, int32_t mask) const;
    // ArrayValueToFraction with the axis's own log bit into a new compact double
    // array, leaving `values` (a view that may be shared) as it is; the same
    // numbers, in one pass where no logarithm is taken.
    void ValuesToFractions(int32_t kind, const Curve* curve, const Arry& values, Arry& out) const;
    // x / span of the axis; 0 without an axis.
    double ScaleBySpan(int32_t kind, const Curve* curve, double x) const;

protected:
    // Only a diagram scales its axes.
    DiagramScaling() = default;
    ~DiagramScaling() = default;

private:
    Diagram& Self();
    const Diagram& Self() const;
};

// The scaling of a diagram.
DiagramScaling& ScalingOf(Diagram& diagram);
const DiagramScaling& ScalingOf(const Diagram& diagram);
