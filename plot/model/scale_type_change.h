// The change of an axis between linear and logarithmic scales, where the limits
// and step of the old kind mean other numbers in the new one.
#pragma once

#include <cstdint>

class Diagram;

// Sets the scale type of axis `id` (Axis::SetScaleType with `logMapped`; a
// negative `logMapped` keeps the mapping, except that an axis made logarithmic
// from a linear or undivided one passes its data through log10). When the data
// start or stop passing through log10, the axis is fitted to its curves' data
// (rounded), and without data its limits are carried over (10^x, or log10 x of
// positive limits). Null, or the draw-status message as
// DiagramScaling::AutoScaleAxis; nothing happens without such an axis.
const char* ChangeScaleType(Diagram& diagram, int32_t id, int32_t type, int32_t logMapped,
                            bool withExtras);
