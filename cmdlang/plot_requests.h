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

// The two one-dimensional arrays of an image gradation.
struct CmdGradation {
    Arry* x = nullptr;
    Arry* y = nullptr;
};

// A star matching: the first list (null: the window's own stars), the second,
// the array that receives the transformation, and three switches of the window.
struct CmdStarMatch {
    Arry* first = nullptr;
    Arry* second = nullptr;
    Arry* result = nullptr;
    double u = 0.0;
    double v = 1.0;
    double w = 5.0;
};

// An image mapping: the array that receives the image, the source (null: the
// window's image), the transformation and the window's switches.
struct CmdImageMap {
    Arry* result = nullptr;
    Arry* source = nullptr;
    Arry* matrix = nullptr;
    int32_t k = 0;
    int32_t flags = 0;
};

// The shared object-creation request of PLOT, FIT and OPTICS: the handle type of
// the kind (13, 14 or 15) and x (omitted: a new window; a number: the window of
// that number; a text: a file opened in a new window). The result is the kind's
// handle with the answered id.
struct CmdValue;
void CreateObjectRequest(CmdValue& result, int16_t handleType, const CmdValue& x);
