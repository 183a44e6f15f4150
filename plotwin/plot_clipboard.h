// Exchange of diagram elements through the clipboard: the marked element of a
// diagram goes out in its private format (diagrams, curves, axes, legends, texts),
// clipboard contents are pasted into the current diagram or, for whole diagrams,
// onto a plot window's page, and the coordinates of a data point go out as text.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

class Arry;
class Curve;
class Diagram;
class PlotWindow;
struct DiagElement;
namespace win {
class Window;
struct MenuItem;
} // namespace win

extern const char* const kClipNotCopyableFormatText;
extern const char* const kClipNotPlottableText;
extern const char* const kClipNoSuitableFormatText;
extern const char* const kPasteErrorCaption;

// X, Y and Z arrays (each may be null, all owned) that become a curve's data.
struct ArrayTriple {
    Arry* arrays[3] = {};

    ArrayTriple() = default;
    ArrayTriple(const ArrayTriple&) = delete;
    ArrayTriple& operator=(const ArrayTriple&) = delete;
    ~ArrayTriple() { Clear(); }
    void Clear();
    // Hands the arrays over; the triple is empty afterwards.
    void Release(Arry* out[3]);
    // Completes the arrays so that they can be drawn as a curve: leading gaps are
    // closed, a lone array gets index arrays, a Z that fits neither a grid nor a
    // point list is dropped from an X-Y curve. Null, or kClipNotPlottableText with
    // the arrays deleted.
    const char* MakePlottable();
};

// Copies the marked element of the diagram (null: nothing marked, nothing copied).
// Null on success and when nothing was copied, else the error text.
const char* CopyDiagramElement(win::HWND window, const Diagram* diagram, const DiagElement* marked);

// Whether a paste into the diagram (null: none) with the marked element could do
// something, and the clipboard can be opened.
bool CanPasteIntoDiagram(const Diagram* diagram, const DiagElement* marked);

// Pastes the clipboard into the diagram; the marked element may change to what
// was pasted. Null on success; else the error text (never null on failure: the
// missing-format texts are filled in).
const char* PasteIntoDiagram(win::HWND window, Diagram* diagram, DiagElement* marked);

// The paste of a plot window: a plot of the clipboard replaces the window's plot, a
// diagram becomes a new diagram on the page (made current, its body marked),
// anything else goes into the marked element (null: the window's own) of the
// current diagram. With report set a failure shows an error box. True when the
// plot changed.
bool PasteIntoPlot(PlotWindow& window, DiagElement* marked, bool report);

// The title of a pasted plot: a title "Plot <number>..." keeps the rest after its
// number behind the previous title's "Plot <number>" part, or, when the previous
// title is not numbered so, the rest alone without the colons and blanks that
// follow the number. Other titles stay as they are.
std::string PastedPlotTitle(const char* previous, const char* pasted);

// The coordinates of data point i (j the second index of matrix data, -1 none):
// `shown` the text for a menu ("[i]: x=.., y=.."), `copied` the values separated
// by tabs, in the "C" locale whatever the user's. Z data in a flat diagram are
// shown as the cut through them: "[i, section]", y its position, z its value (j
// the section hit while all are shown). A curve coloured from an extra data field
// shaped like its last data array adds the point's colour. False when the curve
// has no such point.
bool FormatPointCoordinates(const Curve& curve, int32_t i, int32_t j, bool flat, std::string& shown,
                            std::string& copied);
// Commands of the coordinates entries of a context menu.
inline constexpr int kCmPointCoordinates = 6680;
inline constexpr int kCmCopyCoordinates = 6681;
// Appends the coordinates of the data point of curve `index` nearest to the page
// position to the menu items (menu lines from the text with command 6680, see
// AppendMenuFromText, then "... Koordinaten kopieren" with 6681) and keeps the
// values to copy in `copied`. The number of items added, the separator before
// the lines counted; 0 when no point lies there.
int32_t AppendPointCoordinates(std::vector<win::MenuItem>& items, const Diagram& diagram,
                               int32_t index, double pageX, double pageY, std::string& copied);
// Puts the coordinates text on the clipboard as plain text, emptying it first.
const char* CopyCoordinatesText(win::HWND window, const std::string& copied);
