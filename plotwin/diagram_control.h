// DiagControl, diagrams shown as a control inside a dialog: the preview of a
// data set in the data-set dialogs, diagrams read from a file, and the base of
// the histogram control of the image dialogs. All its diagrams are drawn at
// every paint; the user picks one with a click, zooms into a dragged range,
// fits the axes again with a double-click and copies the marked element from a
// small context menu or with Ctrl+C.
#pragma once

#include "plot/model/draw_status.h"
#include "plot/model/plot_page.h"
#include "plotwin/diag_window.h"

#include <cstdint>
#include <string>
#include <vector>

class CurveLayout;
class d2DSet;
class xdfile;
namespace win {
struct MenuItem;
}

// Commands of the context menu.
inline constexpr int kCmControlCopy = 6672;
inline constexpr int kCmControlHelp = 6682;

inline constexpr const char* kDisplayProblemCaption = "Fehler bei der Datenanzeige:";

class DiagControl : public DiagWindow {
public:
    // For the control of the id in the parent dialog's template; `module` is
    // kept for the owners that name one and is not used here.
    DiagControl(win::Window* parent, int id, void* module = nullptr);
    ~DiagControl() override;

    VQ_DECLARE_RESPONSE_TABLE(DiagControl);

    void InitSettings() override;

    // Adds the diagram (owned from now on) at the position (negative or past the
    // end: appended); the entry's index, -1 for none. The first diagram becomes
    // current.
    int32_t AddDiagram(Diagram* diagram, uint8_t flag, const char* name, int32_t position);
    // A diagram of the data set's kind (2-D curve or 3-D grid or point list) with
    // the set's curves in the style of `layout` (may be null), added as the
    // second entry; null when the set has no usable arrays.
    Diagram* PreviewDataSet(d2DSet& set, const CurveLayout* layout, const char* name);
    void RemoveAllDiagrams();
    // Makes the diagram current: with force the control is drawn anew, else only
    // the new current diagram is drawn over the picture. False for a bad index.
    bool SelectDiagram(int32_t index, bool force);
    // The diagram whose plot rectangle holds the client point: mode -1 tries the
    // current one first, -2 skips it, 0 takes the list order; -1 when none.
    int32_t DiagramAtPoint(win::POINT at, int32_t mode);
    // Largest number of points a curve is drawn with (0: no limit), handed to
    // every diagram.
    void SetPointLimit(int32_t limit);
    void SetSizeMode(int32_t mode);
    Diagram* CurrentDiagram() const { return diagrams.DiagramAt(diagrams.CurrentIndex()); }
    // The marked element's copy command ("<name> &kopieren") for a menu, after a
    // separator with flag bit 1; false when nothing is marked.
    bool AddCopyItem(std::vector<win::MenuItem>& items, uint32_t flags);
    // Asks the parent for the help of this control (WM_HELP).
    void ContextHelp();
    // What a finished gesture does: a click picks a diagram, a range zooms into
    // it, moves and resizes are applied.
    void MouseAction(uint32_t keys, win::POINT at, int32_t gesture);

    void Paint(win::DC& dc, bool erase) override;

    PlotPage diagrams;
    uint8_t skipErase = 0;
    int32_t pointLimit = 0;

protected:
    void SetupWindow() override;
    void FinishGesture(uint32_t keys) override;
    void PointerMoved(uint32_t keys) override;
    bool EditKey(uint32_t key) override;

    void EvLButtonDblClk(win::UINT keys, const win::POINT& at);
    win::LRESULT EvContextMenu(win::WPARAM window, win::LPARAM screenPoint);
    void CmCopy();
    void CmHelp();

private:
    void ZoomToRange(uint32_t keys);
    // Shows the problem of one paint, once until a paint is clean again.
    void ReportProblem(const DrawStatus& worst, const char* caption);

    bool problemReported_ = false;
};
