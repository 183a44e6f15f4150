// FitPSelDialog "Fit plotten": the target plot and diagram of a plot made from a
// fit, and which of data, fit and difference curves go into it.
#pragma once

#include "uikit/dialogs/selection_dialogs.h"

#include <cstdint>

struct FitPlotChoice;
class BitCheck;
class Velquo;

inline constexpr int kFitPlotTemplate = 9700;
inline constexpr int32_t kFitPlotHelp = 8235;
inline constexpr int IDC_FITPLOT_FIT = 9701;
inline constexpr int IDC_FITPLOT_DATA = 9702;
inline constexpr int IDC_FITPLOT_DIFF = 9703;

class FitPSelDialog : public PlotSelDialog {
public:
    FitPSelDialog(win::Window* parent, Velquo* client, FitPlotChoice& choice);
    VQ_DECLARE_RESPONSE_TABLE(FitPSelDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void FillDiagrams() override;

private:
    Velquo* client_;
    FitPlotChoice& choice_;
    int32_t target_[2];
    int16_t bits_;
    int16_t mask_;
    BitCheck* boxes_;
};

// Runs the dialog over the choice; IDOK when the choice was stored.
int RunFitPlotDialog(win::Window* parent, FitPlotChoice& choice);
