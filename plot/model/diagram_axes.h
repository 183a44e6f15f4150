// The axis groups of a diagram and the lookups along them: slots by id (axis id
// = kind + 3 x group), the search over groups and link chains, the reference
// axes of a curve. Code that needs only to find axes includes this header and
// reaches them through AxesOf, without the whole diagram.
#pragma once

#include "plot/model/axis.h"

#include <cstdint>

class Curve;
class Diagram;

// Flags of DiagramAxes::FindAxis.
enum : uint32_t {
    kFindScaled = 0x1, // only axes with a scale type above 1 count
    kFindOtherGroups = 0x2,
    kFindFollowLink = 0x8,
};

class DiagramAxes {
public:
    DiagramAxes(const DiagramAxes&) = delete;
    DiagramAxes& operator=(const DiagramAxes&) = delete;

    // 2 in a 2-D diagram (X and Y), else 3.
    int32_t KindsInUse() const;
    Axis* AxisById(int32_t id) const;
    // Null for a kind the diagram type does not use.
    Axis* AxisAt(int32_t kind, int32_t group) const;
    Axis** AxisSlot(int32_t id) const;
    Axis** AxisSlotAt(int32_t kind, int32_t group) const;
    Axis* FindAxis(int32_t kind, int32_t group, uint32_t flags) const;
    Axis* CurveAxis(int32_t kind, const Curve* curve) const;
    Axis* FollowAxisLink(int32_t id, bool requireSameKind, bool acceptLoop) const;
    int32_t CountAxes(bool anyKind) const;

    AxisGroupList axisGroups;

protected:
    // Only a diagram holds axis groups; it deletes them itself.
    DiagramAxes() = default;
    ~DiagramAxes() = default;
    // Visits every axis with its id.
    template <typename F> void ForEachAxis(F f) const;
};

// The axis groups of a diagram.
DiagramAxes& AxesOf(Diagram& diagram);
const DiagramAxes& AxesOf(const Diagram& diagram);
