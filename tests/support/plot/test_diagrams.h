// Small diagrams for the plot model tests.
#pragma once

#include "plot/model/axis.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"

// X and Y axes of group 0 along the left and bottom edges of a 2-D diagram,
// linear from 0 to xMax and yMax.
inline void AddXYAxes(Diagram& d, double xMax, double yMax) {
    AddGroupZeroAxes(d);
    AxesOf(d).AxisAt(kAxisX, 0)->SetRange(0, xMax, 0);
    AxesOf(d).AxisAt(kAxisY, 0)->SetRange(0, yMax, 0);
}
