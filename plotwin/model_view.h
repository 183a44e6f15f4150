// DiagFitWin, the model view of the fit and optics windows: a printable diagram
// window whose diagram holds up to six curves, one per slot. The data slots are
// drawn once into a cached picture; every paint copies the picture and draws only
// the model slots over it, so that model curves can change many times a second
// while the measured data stay as they are.
#pragma once

#include "plot/model/draw_status.h"
#include "plotwin/diag_prn_win.h"

#include <QImage>

#include <cstdint>
#include <memory>

class Arry;
class Axis;
class Curve;

inline constexpr int32_t kModelSlotCount = 6;

// Slot states.
enum : int32_t {
    kSlotEmpty = -1, // no curve
    kSlotHidden = 0, // the curve exists, owned by the window, not in the diagram
    kSlotShown = 1,  // the curve is in the diagram's curve list (owned by it)
};

// Bit i: slot i is a data slot, drawn into the cached picture. Of the six
// slots 0 and 3 are data slots, the others model slots.
inline constexpr uint32_t kCachedSlotMask = 0x49249249;

inline constexpr const char* kModelErrorCaption = "Fehler bei der Modellierung!";
inline constexpr const char* kDataStoppedCaption = "Fehler: Datenanzeige gestoppt!";
inline constexpr const char* kModelPasteRefusedText =
    "Diagramme und Kurven können nicht in Modellansichten eingefügt werden!";

// Commands of the model view's edit menu.
inline constexpr int kCmModelCut = 6673;
inline constexpr int kCmModelDelete = 6674;
inline constexpr int kCmModelPaste = 6675;

class DiagFitWin : public DiagPrnWin {
public:
    // parent: the frame whose client area the view fills (null: none yet).
    explicit DiagFitWin(const char* title, win::Window* parent = nullptr);
    ~DiagFitWin() override;

    VQ_DECLARE_RESPONSE_TABLE(DiagFitWin);

    // A new hidden curve over the arrays (referenced, not copied; the caller
    // keeps them alive while the slot shows them) replaces the slot's curve.
    // Null for a slot above 5 or when no curve can be made.
    Curve* SetSlotData(int32_t slot, Arry* x, Arry* y, int32_t colour);
    // Shows (inserts into the diagram at the slot's list position) or hides the
    // slot's curve; the slot's curve, null for a slot outside 0..5.
    Curve* SetCurveSlot(int32_t slot, bool show);
    Curve* CurveOfSlot(int32_t slot) const;
    int32_t SlotState(int32_t slot) const;
    // Style 0 line, 1 symbol 14, 2 symbol 21; other values only query. The
    // previous style, -1 for a slot outside 0..5 or without curve.
    int32_t SetSlotStyle(int32_t style, int32_t slot);

    // Paints into dc: with useCache the data slots come from the cached picture
    // and only the model slots are drawn; without it everything is drawn directly
    // unless a valid picture serves (no model slot shown). False when drawing the
    // model curves ended with an error that stops the drawing.
    bool Paint(win::DC& dc, bool erase, const win::RECT& update, bool useCache);
    void Paint(win::DC& dc, bool erase) override;
    void Redraw(bool dataChanged);
    void InvalidateData() { dataInvalid_ = 1; }
    bool DataInvalid() const { return dataInvalid_ != 0; }
    void FreeBackBuffer();
    // How many times the cached picture was drawn anew.
    int32_t BackBufferDraws() const { return cacheDraws_; }

    void DeleteMarkedSlot();
    // Refuses curves, diagrams, plots and polynomials (with report: an error
    // box); anything else is pasted into the diagram. True when pasted.
    bool Paste(bool report);

    int32_t OnDiagramChanged(const void* change) override;

protected:
    void SetupWindow() override;
    bool EditKey(uint32_t key) override;
    void EvLButtonDown(win::UINT keys, const win::POINT& at);
    // The owner's consent to a change of a slot (kind 1: hiding it).
    virtual bool AllowSlotChange(int32_t kind, int32_t slot);

    // Mouse zoom of the model views: the dragged rectangle's corners in the
    // diagram's axis fractions; the value range (low <= high) two fractions span
    // on an axis; an axis set to such a range (exactly with Shift, else rounded);
    // and after zooming: links resolved, limits kept fixed, the change announced.
    void SelectionFractions(double& ax, double& ay, double& bx, double& by);
    static void FractionRange(const Axis& axis, double a, double b, double& low, double& high);
    static void ZoomAxis(Axis& axis, double low, double high, uint32_t keys);
    void AxesZoomed();
    // The first popup of menu `menuId` at a client point; its command goes where
    // the menu bar's would (the view, then its frame).
    void TrackContextMenu(int menuId, win::POINT at);
    // The client point of a WM_CONTEXTMENU position; a keyboard request (no
    // position) gives the top-left corner.
    win::POINT ContextMenuPoint(win::LPARAM at);

    void CmCut();
    void CmDelete();
    void CmPaste();
    void CeCutOrDelete(win::CommandEnabler& ce);
    void CePaste(win::CommandEnabler& ce);

private:
    // The number of shown slots below the slot: its position in the curve list.
    int32_t ListPosition(int32_t slot) const;
    bool IsDataSlot(int32_t slot) const { return (cachedSlotMask_ >> slot) & 1; }
    bool AnyModelSlotShown() const;
    // Draws frame, axes and the data slots into the cached picture; the worst
    // draw severity.
    int32_t DrawBackBuffer(win::DC& screen, const win::RECT& client);
    // Draws the shown slots of one kind in slot order, stopping at a severity
    // above 2; the worst status.
    DrawStatus DrawSlots(bool dataSlots);
    // Shows the problems of the data and of the model drawing of one paint.
    void ReportProblems(const DrawStatus& model);

    std::unique_ptr<QImage> cache_;
    uint8_t dataInvalid_ = 0;
    Curve* slotCurves_[kModelSlotCount] = {};
    int32_t slotStates_[kModelSlotCount] = {kSlotEmpty, kSlotEmpty, kSlotEmpty,
                                            kSlotEmpty, kSlotEmpty, kSlotEmpty};
    uint32_t cachedSlotMask_ = kCachedSlotMask;
    int32_t cacheDraws_ = 0;
    DrawStatus dataProblem_;
    bool dataReported_ = false;
    bool modelReported_ = false;
};
