// The plot window's work on single elements of its diagrams and on data handed
// over by other windows: the settings dialog that fits an element, copying,
// cutting and deleting the marked element, data sets dropped from a data-set
// list that become curves, and the client's notices about data sets that curves
// refer to.
#pragma once

#include "uikit/dialogs/client_messages.h"

#include <cstdint>
#include <string>

class PlotWindow;
namespace win {
class Window;
}

// Commands of the marked element.
inline constexpr uint32_t CM_EDIT_MARKED = 6671;
inline constexpr uint32_t CM_COPY_MARKED = 6672;
inline constexpr uint32_t CM_CUT_MARKED = 6673;
inline constexpr uint32_t CM_EDIT_MARKED_TEXT = 6676;
// The coordinate lines of a marked curve's point (the same id as kCmPointCoordinates).
inline constexpr uint32_t CM_EDIT_MARKED_CURVE_DATA = 6680;

// Data sets dropped from a data-set list (wParam a drop code, lParam the drop
// record of dset_drop.h). The client's notices about data sets arrive as
// WM_DATASETNOTICE; a plot window answers kNoticeSetChanged, kNoticeSetGoing,
// kNoticeSetShown and kNoticeRenumbered (uikit/dialogs/client_messages.h).

// The settings dialogs that edit a diagram element, and the values they open on.
enum class ElementDialog : int32_t {
    Legend,      // a: the legend entry (-index - 10 for a curve's entry)
    Labels,      // a: 0 the title, 1 the caption
    Axis,        // a: the axis id
    AxisLayout,  // a: the axis id
    Texts,       // a: the curve, b: the text slot
    Curves,      // a: the curve, b: the part (32 the colour reference)
    Polynomials, // a: the curve
    SizeLayout,  // the diagram's size and position
    ErrorBars,   // error bars and vectors of the curves
    ExtraData,   // the extra data fields of the curves
    AxisAssign,  // the curves' axis groups
    ManageAxes,  // the axis groups
    Font,        // the plot's font
    PlotLayout,  // the plot's layout defaults
};

// Choosing the element to mark from a list: a diagram, a curve, an axis.
inline constexpr uint32_t CM_MARK_DIAGRAM = 6836;
inline constexpr uint32_t CM_MARK_CURVE = 6837;
inline constexpr uint32_t CM_MARK_AXIS = 6838;

struct ElementDialogRequest {
    ElementDialog dialog = ElementDialog::SizeLayout;
    int32_t a = 0;
    int32_t b = 0;
};

// The plot menu's commands that open a settings dialog of the current diagram.
// The request for the command id; false for an id that opens no dialog.
bool MenuDialogFor(uint32_t id, ElementDialogRequest& out);

// The diagram settings dialogs live above the plot windows; they install the
// function that opens them at start-up. It returns true when a dialog opened.
using ElementDialogHandler = bool (*)(PlotWindow& window, const ElementDialogRequest& request);
void SetElementDialogHandler(ElementDialogHandler handler);

// The dialog that fits an element of the given type, index and sub-index; false
// when no dialog edits such an element as a whole.
bool ElementDialogFor(int32_t type, int32_t index, int32_t subIndex, ElementDialogRequest& out);

// The move of data sets in the client's chain that renumbers them: count sets
// from first go before target; target -1 inserts count new sets at first,
// target == first removes count sets, count 0 swaps first and target.
struct DataSetMove {
    int32_t first = 0;
    int32_t target = 0;
    int32_t count = 0;
};
// The number set n has after the move; -1 when it was removed.
int32_t RenumberedSet(const DataSetMove& move, int32_t n);

// The classification bits of data that can be drawn as a curve.
inline constexpr int32_t kUsableDataBits = 0x700;
