// TrnWindow, the plot of an optics evaluation window: the model view whose six
// slots show the measured series, their model curves and their differences, with
// a second Y axis for the second series.
#pragma once

#include "plotwin/model_view.h"

#include <cstdint>

class Axis;
class TrnFrame;

// The scale type a label's flag character asks for: 2 linear for a blank, else 3
// logarithmic (with the sub-option unless the flag is "l").
void ApplyScaleFlag(Axis& axis, char flag);

// The slots: data, model and difference of series 1, then of series 2.
enum : int32_t {
    kTrnSlotData1 = 0,
    kTrnSlotModel1 = 1,
    kTrnSlotDiff1 = 2,
    kTrnSlotData2 = 3,
    kTrnSlotModel2 = 4,
    kTrnSlotDiff2 = 5,
};

inline constexpr const char* kSecondSeriesAxisName = "2. Messreihe";
// The context menus of the plot: with a measurement and before one.
inline constexpr int kTrnContextFull = 8398;
inline constexpr int kTrnContextShort = 8399;

class TrnWindow : public DiagFitWin {
public:
    TrnWindow(TrnFrame* frame, const char* title);
    VQ_DECLARE_RESPONSE_TABLE(TrnWindow);

    TrnFrame* Frame() const { return frame_; }
    bool LimitsFixed() const { return (Flags() & kPrnAxesFixed) != 0; }
    // Fits all axes to the shown curves (rounded unless exact limits are set).
    void FitLimits();
    // The title of the Y axis (0) or of the second series' Y axis (1); an empty
    // text hides the axis. The first character of a text is its scale flag.
    void SetYAxisTitle(int32_t index, const char* text);
    // The diagram's settings dialogs carry the optics window's icon.
    bool CreateSettingsDialog(HDialog& dialog) override;
    // The context menu at a client point: the evaluation's commands once it has a
    // measurement, else loading and pasting.
    void ContextMenu(win::POINT at);

protected:
    void Paint(win::DC& dc, bool erase) override;
    bool AllowSlotChange(int32_t kind, int32_t slot) override;
    // A dragged rectangle zooms the axes: rounded ranges, with Shift exactly the
    // rectangle's.
    void FinishGesture(uint32_t keys) override;

    void EvRButtonDown(win::UINT keys, const win::POINT& at);
    win::LRESULT EvContextMenu(win::WPARAM, win::LPARAM at);

    void CmLayout() { ToggleFixedLayout(); }
    void CmFixLimits() { ToggleAxesFixed(); }
    void CmExactLimits() { ToggleExactLimits(); }
    void CmLog(win::UINT id);
    void CmPrint();
    // "Kurvendarstellung...", "Polynomanzeige...", "Achsen skalieren...".
    void CmSettingsDialog(win::UINT id);
    void CeLayout(win::CommandEnabler& ce) { CheckAutoLayout(ce); }
    void CeFixLimits(win::CommandEnabler& ce) { CheckAxesFixed(ce); }
    void CeExactLimits(win::CommandEnabler& ce) { CheckExactLimits(ce); }
    void CeLog(win::CommandEnabler& ce);

private:
    TrnFrame* frame_;
};
