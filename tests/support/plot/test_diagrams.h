// Small diagrams for the plot model tests.
#pragma once

#include "plot/model/axis.h"
#include "plot/model/diagram.h"

// X and Y axes of group 0 along the left and bottom edges of a 2-D diagram,
// linear from 0 to xMax and yMax.
inline void AddXYAxes(Diagram& d, double xMax, double yMax) {
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        desc.SetDescPositions(0, 0);
        d.AddAxisFromDescEx(desc);
    }
    d.AxisAt(kAxisX, 0)->SetRange(0, xMax, 0);
    d.AxisAt(kAxisY, 0)->SetRange(0, yMax, 0);
}
