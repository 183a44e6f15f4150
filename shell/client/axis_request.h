// The command language's axis command (SETAXIS, SETRANGE) on a diagram, shared by
// the plot windows and the data views.
#pragma once

#include <cstdint>

class Diagram;
struct CmdAxisValues;

// `list` holds the diagram number, the axis id (negative: a mask of axis groups
// to scale automatically), the flags of the given values and the scale-type code;
// `values` the given range, step and label format (null: none). `answer` becomes
// 1 when done, 0 when refused; false when the diagram did not change.
bool AxisRequest(Diagram& diagram, const int32_t* list, CmdAxisValues* values, int32_t& answer);
