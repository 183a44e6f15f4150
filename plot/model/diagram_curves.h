// The curve list of a diagram: its curves in drawing order and the curve
// template. Code that needs only the curves of a diagram includes this header
// and reaches the list through CurvesOf, without the whole diagram.
#pragma once

#include <cstdint>

class Curve;
class Diagram;

class DiagramCurves {
public:
    DiagramCurves(const DiagramCurves&) = delete;
    DiagramCurves& operator=(const DiagramCurves&) = delete;

    // Appends the curve (null is ignored); returns it.
    Curve* AddCurve(Curve* curve);
    // Inserts before position index; an index outside 0 .. count appends.
    void InsertCurve(Curve* curve, int32_t index);
    // The n-th curve, null outside 0 .. count - 1.
    Curve* CurveAt(int32_t n) const;
    // The position of the curve in the list, -1 when it is not there.
    int32_t IndexOfCurve(const Curve* curve) const;
    // Takes curve n out of the list and hands it to the caller (null outside
    // the list).
    Curve* UnlinkCurve(int32_t n);
    // Curve n deleted; a negative n deletes all curves, last first.
    void DeleteCurve(int32_t n);
    // The old template is deleted; the new one (may be null) holds no data.
    void SetCurveTemplate(Curve* curve);

    Curve* firstCurve = nullptr;
    int32_t curveCount = 0;
    Curve* curveTemplate = nullptr;

protected:
    // Only a diagram holds a curve list; it deletes the curves itself.
    DiagramCurves() = default;
    ~DiagramCurves() = default;
};

// The curve list of a diagram.
DiagramCurves& CurvesOf(Diagram& diagram);
const DiagramCurves& CurvesOf(const Diagram& diagram);
