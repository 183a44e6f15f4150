// FitWindow, the plot of a curve-fit window: the model view whose slots show the
// data (0), the fit curve (1) and the difference curve (2), with the fit's mouse
// zoom and section selection, its context menu and the rules for removing its
// curves.
#pragma once

#include "plotwin/model_view.h"

#include <cstdint>

class FitFrame;

class FitWindow : public DiagFitWin {
public:
    FitWindow(FitFrame* frame, const char* title);
    VQ_DECLARE_RESPONSE_TABLE(FitWindow);

    FitFrame* Frame() const { return frame_; }
    // All three texts of the slot's curve; false when the slot has no curve.
    bool SetCurveLabel(int32_t slot, const char* text);
    // Whether the curve of a slot carries a label text.
    bool HasCurveLabel(int32_t slot);
    // Only the data slot shown; axes refitted unless the limits are fixed.
    void ShowDataOnly();
    bool LimitsFixed() const { return (Flags() & kPrnAxesFixed) != 0; }
    // Fits all axes to the data (exact unless the exact-limits option is off).
    void FitLimits();
    // The context menu at a client point.
    void ContextMenu(win::POINT at);

protected:
    void Paint(win::DC& dc, bool erase) override;
    bool AllowSlotChange(int32_t kind, int32_t slot) override;
    void FinishGesture(uint32_t keys) override;

    void EvRButtonDown(win::UINT keys, const win::POINT& at);
    win::LRESULT EvContextMenu(win::WPARAM, win::LPARAM at);
    void CmLayout() { ToggleFixedLayout(); }
    void CmFixLimits() { ToggleAxesFixed(); }
    void CmExactLimits() { ToggleExactLimits(); }
    void CmLog(win::UINT id);
    void CmPrint();
    void CeLayout(win::CommandEnabler& ce) { CheckAutoLayout(ce); }
    void CeFixLimits(win::CommandEnabler& ce) { CheckAxesFixed(ce); }
    void CeExactLimits(win::CommandEnabler& ce) { CheckExactLimits(ce); }
    void CeLog(win::CommandEnabler& ce);

private:
    FitFrame* frame_;
};
