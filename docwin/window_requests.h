// The command language's window requests that act on document windows of every
// kind: finding a window (FIND), and checking, closing, titling, tooltips,
// showing, moving, sizing and colouring it, the command window's paste and the
// axis commands of data views.
#pragma once

#include <cstdint>

class Velquo;
struct ClientRequest;

// Handle-type indexes of the window kinds, in the command language's order.
enum : int32_t {
    kHandleDataView = 0,
    kHandlePlot = 1,
    kHandleFit = 2,
    kHandleOptics = 3,
    kHandleImage = 4,
    kHandleGrid = 5,
    kHandleEditor = 6,
    kHandleCommand = 7,
    kHandleDescription = 8,
    kHandleOther = 9,
};

// The handle-type index of a window id's kind; kHandleOther for 0 and ids of no kind.
int32_t HandleTypeOfWindowId(int32_t id);

// Answers the window request in the record (code in Value, param1 to 3 in ArgA to
// ArgC) when its code is one of 18, 1000 to 1008, 1029, 1045 and 1046; the result
// goes into Value. True when the code was one of these.
bool AnswerWindowRequest(Velquo& client, ClientRequest& r);
