// ContourDialog, the contour settings of one curve with a Z matrix: where its
// contours are drawn (in space and in two projections), how the levels are
// chosen, the colours of lines and areas, the labels, and the two contour
// settings of the whole diagram. It runs over the curve style dialog.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class Check16;
class ColorPickControl;
class Curve;
class DblEdit;
class DblGrid;
class Diagram;
class RadioGroup;
class S16Edit;
class U16Edit;
class BitCheck;
class V16Check;
class VComboBox;
struct ContourParams;

inline constexpr int kContourDialogTemplate = 2310;
inline constexpr int32_t kContourDialogHelp = 4520;

void SetContourInt16(ContourParams& params, int32_t offset, int16_t value);
void SetContourDouble(ContourParams& params, int32_t offset, double value);

// The second level slot when the levels mode changes from `from` to `to`: mode 3
// keeps (start, step), the other modes two level values.
double ConvertSecondLevel(double first, double second, int32_t from, int32_t to);

class ContourDialog : public HDialog {
public:
    ContourDialog(win::Window* parent, ContourParams* params, Diagram* diagram);

    void LoadValues();
    bool CanClose() override;
    // The levels mode the grid shows now.
    int32_t ShownLevelsMode() const { return levelsMode_; }
    DblGrid* Grid() const { return grid_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    // Applies, then redraws the window that shows the diagram (the one above the
    // curve dialog that runs this one).
    void Apply() override;

private:
    // The grid and count field for levels mode m; `convert` turns the second
    // slot between (start, step) and two levels.
    void ShowLevelsMode(int32_t m, bool convert);
    void CountChanged();
    bool Validate();

    ContourParams* params_;
    Diagram* diagram_;
    int32_t levelsMode_ = 0;
    int16_t count_ = 1;
    double levels_[20] = {}; // the slots of the contour parameters
    BitCheck* display_;
    DblEdit* projection1_;
    DblEdit* projection2_;
    RadioGroup* interpolation_;
    S16Edit* order_;
    U16Edit* areaDensity_;
    RadioGroup* levelsGroup_;
    S16Edit* countEdit_;
    DblGrid* grid_;
    RadioGroup* colourMode_;
    ColorPickControl* ownColour_;
    ColorPickControl* boundaryColour_;
    V16Check* labelColour_;
    S16Edit* labelSize_;
    S16Edit* angle_;
    Check16* relativeAngle_;
    RadioGroup* position_;
    VComboBox* format_;
    U16Edit* maxContours_;
};

// Runs the dialog over `owner` on the curve's contour parameters (the curve dialog's
// hook); the dialog's result.
int32_t RunContourDialog(win::Window* owner, Curve& curve, Diagram* diagram, uint32_t modeWord);
