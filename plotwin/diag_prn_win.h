// DiagPrnWin, a diagram window that owns exactly one diagram (Dgm()): state
// flags, axis operations for menus, the command language and the owning windows,
// the reset of the diagram and its copy into a plot window. Its header does not
// define the diagram, so the windows built on it compile without the diagram's
// header unless they use the diagram themselves.
#pragma once

#include "plotwin/diag_window.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Axis;
class Diagram;
class HDialog;
class PlotWindow;
namespace win {
struct MenuItem;
}

// Flag bits of DiagPrnWin.
enum : uint32_t {
    kPrnFixedLayout = 0x01, // the model view keeps the diagram's origin and size
    kPrnAxesFixed = 0x02,   // the user set axis ranges: no rescaling on new data
    kPrnAutoLegend = 0x08,  // the data view switches the legend by curve count
    kPrnDateAxis = 0x10,    // the X axis gets a date or time format after fitting
    kPrnExactLimits = 0x40, // axes are fitted without rounding to tick steps
};

// The change record the axis operations send: refresh the axis-division dialog.
inline constexpr int32_t kAxisChangeNotice = 265;

// A change record of OnDiagramChanged: the edit code (low byte) with its bits
// (0x100 refresh the dialog of the code, 0x200 the user set axis ranges), carried
// in the pointer value; null is a change without a record.
inline const void* DiagramChangeRecord(int32_t code) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(code));
}

// The caption of every axis-fitting error.
inline constexpr const char* kAxisFitErrorCaption =
    "Fehler bei der Achsenanpassung, Diagrammausgabe gestoppt!";

// A packed window position: x << 16 | (y & 0xFFFF); this value means "closed".
inline constexpr int32_t kClosedPosition = int32_t(0x80008000u);

// The packed position of a window's top left corner relative to the reference's
// client area (screen coordinates without one); false and kClosedPosition
// without a window.
bool GetWindowPosition(int32_t& out, const win::Window* window, const win::Window* reference);
// Moves the window there without resizing it, keeping it reachable on the screen.
void SetWindowPosition(win::Window* window, int32_t value, const win::Window* reference);
// The screen point a window of the width may take: at least an eighth of its
// width stays on the screen, its caption below the top and above the bottom.
win::POINT KeepOnScreen(win::POINT p, int32_t width, int32_t screenWidth, int32_t screenHeight,
                        int32_t captionHeight);

// An axis of the kind and group from the default description (the extended one
// outside 2-D diagrams); null when it cannot be placed.
Axis* AddDefaultAxis(Diagram& diagram, int32_t kind, int32_t group);
// The axes of group 0 a new diagram of its type starts with (X and Y, or X, Y
// and Z), with their title gaps and the view angle.
void AddDefaultAxes(Diagram& diagram);
// A diagram of the type with its default axes and layout.
Diagram* NewDefaultDiagram(int32_t type);

// The settings dialogs a printable diagram window keeps open beside itself, in
// the order of their fields.
enum : int32_t {
    kPrnLayoutDialog = 0,
    kPrnLegendDialog = 1,
    kPrnAxisDialog = 2,
    kPrnCurveDialog = 3,
    kPrnPolynomialDialog = 4,
    kPrnDialogCount = 5,
};

// The commands of the diagram's context submenu (menu 6600).
enum : int32_t {
    CM_PRNEDIT = 6671,
    CM_PRNCOPY = 6672,
    CM_PRNCUT = 6673,
    CM_PRNDELETE = 6674,
};
inline constexpr int kPrnContextMenu = 6600;
// Sent by the document frame when it is shown, hidden or minimised: wParam the
// show command.

class DiagPrnWin;

// The settings dialogs live in a higher layer; it installs their making at
// start-up. `make` builds the dialog object (not its window) on the window's
// diagram: element and extra as the openers pass them (axis id and title flag,
// curve and sub-index, legend entry, polynomial curve). `select` makes an open
// dialog show another element; `refresh` gives it the caption and reloads it
// from the diagram (element -2 or -1: keep its selection).
struct PrnDialogHooks {
    HDialog* (*make)(DiagPrnWin& window, int32_t kind, int32_t element, int32_t extra,
                     const char* caption) = nullptr;
    void (*select)(HDialog& dialog, int32_t kind, int32_t element, int32_t extra) = nullptr;
    void (*refresh)(HDialog& dialog, int32_t kind, int32_t element, const char* caption) = nullptr;
};
void SetPrnDialogHooks(const PrnDialogHooks& hooks);

class DiagPrnWin : public DiagWindow {
public:
    DiagPrnWin(win::Window* parent, const char* title);
    ~DiagPrnWin() override;
    VQ_DECLARE_RESPONSE_TABLE(DiagPrnWin);

    // Settings dialogs, non-modal beside the window. With show the dialog is
    // made when needed, shown and given the element; without, only an open
    // dialog is re-titled and refreshed. The dialog, or null.
    HDialog* LayoutDialog(bool show);
    HDialog* LegendDialog(bool show, int32_t entry);
    HDialog* AxisDivisionDialog(bool show, int32_t axisId, int32_t titleFlag);
    HDialog* CurveStyleDialog(bool show, int32_t curve, int32_t subIndex);
    HDialog* PolynomialDialog(bool show, int32_t curve);
    // An open window gets the focus, else it is created (CreateSettingsDialog).
    void ShowSettingsDialog(HDialog& dialog);
    // Creates the dialog's window non-modal; false when that failed.
    virtual bool CreateSettingsDialog(HDialog& dialog);
    void UpdateSettingsDialogs();
    // Refreshes the dialog that belongs to the edit code; true when one was.
    bool RefreshDialogFor(int32_t code);
    // Opens the dialog of an element (the type order of a double click); false
    // when the element has none.
    bool OpenElementDialog(const DiagElement& element);
    HDialog* SettingsDialog(int32_t kind) const { return dialogs_[kind]; }
    // Hides the dialogs for the show commands 0, 2, 6 and 7, else shows them
    // without activating them.
    void ShowDialogs(int32_t showCommand);
    // The positions of the curve, layout, legend, axis and polynomial dialogs
    // relative to the main window's client area (kClosedPosition for a closed
    // one); at most min(5, count); the number written.
    int32_t GetDialogPositions(int32_t* values, int32_t count) const;
    // Re-opens the dialogs of such positions and moves them there.
    void RestoreDialogs(const int32_t* values, int32_t count);

    // The mouse and keys: a double click opens the element's dialog or, on an
    // empty place, fits the axes again; Enter opens the marked element's dialog.
    void DoubleClick(win::UINT keys, const win::POINT& at);
    void EndMouseEdit(win::UINT keys, const win::POINT& at);
    void KeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    // The context submenu of the marked element (menu 6600) and its title (the
    // element's name); empty without a marked element.
    std::vector<win::MenuItem> ContextSubmenu(std::string& name) const;
    // The context submenu inserted into `menu` at `position` as a pop-up under
    // the element's name, with a separator before it (flag 0x40) and after it
    // (flag 0x20); answers the number of items inserted (0 without a marked
    // element).
    int32_t AddItemMenu(std::vector<win::MenuItem>& menu, size_t position, uint32_t flags) const;

    // The window's diagram, made with the window and gone with it.
    Diagram& Dgm() { return *diagram_; }
    const Diagram& Dgm() const { return *diagram_; }

    bool CanClose() override;
    int32_t OnDiagramChanged(const void* change) override;

    // Sets or clears bits; answers the flags before the change when clearing,
    // after it when setting.
    uint32_t SetFlag(uint32_t bits, bool set);
    uint32_t Flags() const { return flags_; }
    bool DrawingStopped() const { return drawingStopped_ != 0; }
    void SetDrawingStopped(bool stopped) { drawingStopped_ = stopped ? 1 : 0; }

    // Axes. FitAxes answers false after an axis-fitting error (shown, drawing
    // stopped); FitAxis 1 done, 0 error or no axis.
    bool FitAxes(bool notify);
    int32_t FitAxis(int32_t kind, int32_t group, int32_t scaleIndex);
    int32_t ToggleLogAxis(int32_t kind);
    // The scale-type index of the axis (links followed), -2 when there is none.
    int32_t AxisKind(int32_t kind, int32_t group) const;
    void ResetDiagram(int32_t type);

    // Menu commands of the owning windows and their enablers.
    void ToggleFixedLayout();
    void ToggleAxesFixed();
    void ToggleExactLimits();
    void CheckAutoLayout(win::CommandEnabler& ce);
    void CheckAxesFixed(win::CommandEnabler& ce);
    void CheckExactLimits(win::CommandEnabler& ce);
    void UpdateLogAxisCmd(win::CommandEnabler& ce, int32_t kind);

    // A copy of the diagram (with or without curves, which hold copies of their
    // data) added to the plot window, fonts kept proportional; null without a
    // plot window.
    Diagram* CopyToPlotDiagram(PlotWindow* plot, bool withCurves);

    uint8_t printing = 0;

protected:
    void SetupWindow() override;

private:
    // The axis of FitAxis and AxisKind: a negative group means group 0 and only
    // an axis with a scale.
    Axis* FindFitAxis(int32_t kind, int32_t group) const;
    // Shows an axis-fitting error and stops drawing.
    void AxisFitFailed(const char* error);

    // The opener shared by the five dialogs.
    HDialog* OpenDialog(int32_t kind, bool show, int32_t element, int32_t extra);
    std::string DialogCaption(int32_t kind) const;
    void CmEditMarked();
    win::LRESULT EvShowDialogs(win::WPARAM showCommand, win::LPARAM);
    win::LRESULT EvDialogClosed(win::WPARAM flags, win::LPARAM dialog);

    std::unique_ptr<Diagram> diagram_;
    HDialog* dialogs_[kPrnDialogCount] = {};
    uint8_t drawingStopped_ = 0;

protected:
    // The copy of the marked element; its error text in an error box.
    void CmCopyDiagram();
    // Owning windows keep their own bits beside these.
    uint32_t flags_ = kPrnAutoLegend;
};
