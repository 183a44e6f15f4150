// The derived data of the optics evaluation: the measured series turned into the
// displayed quantity (a related measured quantity, the third of transmission,
// reflection and absorptance, the pseudo-functions of a measured pair, or a layer
// property by inversion of the model).
#pragma once

#include <cstdint>

class OpticsEvaluation;
class OpticsHost;
struct OpticsDisplay;

// Fills the derived series b (derived.Y for 0, derived.Z for 1; both in a pair
// computation) with the quantity of selector. `both`: both series are shown.
// The quantity on success; -1 after an error that went to the host (or an
// inversion that does not apply); -2 when the quantity cannot be computed for
// this series (silent).
int32_t ComputeDerived(OpticsEvaluation& eval, const OpticsDisplay& display, OpticsHost& host,
                       int32_t selector, int32_t b, bool both);
