// The command language's axis command (SETAXIS, SETRANGE) on a diagram, shared by
// the plot windows, the data views and the plots of the optics and fit windows.
#pragma once

#include <cstdint>

class Diagram;
class DiagPrnWin;
struct ClientRequest;
struct CmdAxisValues;

// `list` holds the diagram number, the axis id (negative: a mask of axis groups
// to scale automatically), the flags of the given values and the scale-type code;
// `values` the given range, step and label format (null: none). `answer` becomes
// 1 when done, 0 when refused; false when the diagram did not change.
bool AxisRequest(Diagram& diagram, const int32_t* list, CmdAxisValues* values, int32_t& answer);

// The codes 1045 (AxisRequest) and 1046 (the title of the axis of the record's
// id) on the diagram of a window that owns one: the data views and the plots of
// the optics and fit windows. A range set by a script on a named axis holds until
// the user fits the limits again (an automatic scaling of axis groups fixes
// nothing); the window is redrawn, and with `notice` told of the change as an
// edit (modified). The request's answer, 1 when done.
int32_t AxisRequestOnWindow(DiagPrnWin& window, int32_t code, const ClientRequest& request,
                            bool notice);
