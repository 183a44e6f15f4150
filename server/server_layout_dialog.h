// PlotLayoutDialog, the plot layout dialog of an object view: the page follows
// from the object's size, so its size fields are locked and the drawing
// resolution is edited instead; "Absolut&skalierung" derives the resolution from
// the zoom at which the document shows the object.
#pragma once

#include "plotdlg/plot_layout_dialog.h"

class S16Edit;
class VantrelWindow;

inline constexpr int IDC_LAYOUT_RESOLUTION = 1424;
inline constexpr int IDC_LAYOUT_RESOLUTION_LABEL = 1442;
inline constexpr int IDC_LAYOUT_ABSOLUTE = 1433;

class PlotLayoutDialog : public VorgabeDialog {
public:
    // `baseline` receives the view's resolution now and follows an absolute
    // scaling made inside the dialog.
    PlotLayoutDialog(VantrelWindow* view, double* baseline);

    bool CanClose() override;
    void CmAbsoluteScale();

protected:
    void SetupWindow() override;
    void Restore() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    // The object view's state of the controls after the plot layout's own.
    void SetupControls();

    VantrelWindow* view_;
    double* baseline_;
    S16Edit* resolution_;
};
