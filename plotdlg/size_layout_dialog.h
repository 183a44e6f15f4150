// LageDialog, where a diagram lies on its page and how large it is, its layout
// type, the space axis of 3-D diagrams, frame, shadow and colours, and the
// proposal of a position and size that fill the plot area or the printable
// area of the page.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <string>

class BitCheck;
class ColorPickControl;
class DblEdit;
class DiagWindow;
class RadioGroup;
class S16Edit;
class V16Check;
struct DblRect;

inline constexpr int kSizeLayoutTemplate = 1450;
inline constexpr int32_t kSizeLayoutHelp = 4450;

// What the fitting proposes for a diagram, in the page-relative units of its
// fields.
struct FitProposal {
    double x = 0, y = 0, width = 0, height = 0, depth = 0;
};

// The diagram's measures the fitting works from.
struct FitInput {
    int32_t type = 2;             // layout 2 (2-D), 3 (3-D) or 4 (contour)
    double x = 0, y = 0;          // position
    double width = 0, height = 0; // size
    double depth = 0;             // relative depth
    double px0 = 0, py0 = 0;      // plot rectangle, lower left
    double px1 = 0, py1 = 0;      // and upper right
    double titleOffset = 0;       // above the plot
    double ex = 0, ey = 0;        // depth axis extents (3-D)
    double projX = 1, projY = 0;  // projection factors (3-D)
};

// The proposal for page-relative margins rx, ry on each side.
FitProposal ComputeFit(const FitInput& in, double rx, double ry);

class LageDialog : public PageDiagramDialog {
public:
    LageDialog(DiagWindow* window, PlotPage* page, int32_t current, const char* title);
    void LoadValues() override;
    bool StoreValues() override;
    // Proposes position and size for the plot area (0) or the printable area (1);
    // nothing is stored. False when the user cancelled or a store failed.
    bool FitIntoPage(int32_t area);

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    void Apply() override;

private:
    // Shows and enables the space-axis fields for the chosen layout.
    void LayoutChosen();

    DiagWindow* window_;
    std::string windowTitle_;
    RadioGroup* layout_;
    DblEdit* x_;
    DblEdit* y_;
    DblEdit* width_;
    DblEdit* height_;
    DblEdit* angle_;
    DblEdit* depth_;
    V16Check* aspect_;
    ColorPickControl* dataArea_;
    V16Check* frame_;
    S16Edit* frameGap_;
    S16Edit* shadow_;
    ColorPickControl* background_;
    BitCheck* encloses_;
};

// The size and layout dialog for the plot window's page.
int32_t EditSizeLayout(PlotWindow& window);
