// The records that the plot, fit and image built-ins pass by address to the
// windows that serve their requests.
#pragma once

#include <cstdint>

class Arry;
class d2DSet;

// The data behind a curve: a data set (index 0 or more, with `set`) or single
// arrays (index -1; z may be null).
struct CmdCurveSource {
    int32_t index = -1;
    d2DSet* set = nullptr;
    Arry* x = nullptr;
    Arry* y = nullptr;
    Arry* z = nullptr;
    // Data set: non-zero links the curve to the set. Arrays: always 0 (copies).
    int32_t link = 0;
    // The further switch of the curve (ADDCURVE's b for a data set, d for arrays).
    int32_t option = 1;
};

// The values of an axis request: range, tick intervals and label format (a
// number for image windows, a text for the others).
struct CmdAxisValues {
    double lo = 0.0;
    double hi = 0.0;
    double n = 0.0;
    double formatNumber = 0.0;
    const char* formatText = nullptr;
};

// The shared object-creation request of PLOT, FIT and OPTICS: the handle type of
// the kind (13, 14 or 15) and x (omitted: a new window; a number: the window of
// that number; a text: a file opened in a new window). The result is the kind's
// handle with the answered id.
struct CmdValue;
void CreateObjectRequest(CmdValue& result, int16_t handleType, const CmdValue& x);
