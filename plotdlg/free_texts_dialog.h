// TexteDialog, the three free texts of each curve of a diagram: their content
// and position, whether a position is relative to the curve and whether texts
// 2 and 3 are chained to the text before them; and, for all curves, the text
// colour and whether texts take their curve's colour.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <string>

class Check16;
class ColorPickControl;
class CrvList;
class DblEdit;
class TxtEdit;

inline constexpr int kFreeTextsTemplate = 2440;
inline constexpr int32_t kFreeTextsHelp = 4420;
inline constexpr int32_t kChangeFreeTexts = 2;

class TexteDialog : public DiagramDialog {
public:
    // `text`: the text field that gets the focus once (above 2 counts as 2,
    // negative none).
    TexteDialog(win::Window* parent, Diagram* diagram, int32_t curve, int32_t text,
                const char* title);
    void LoadValues() override;
    // Stores the current curve's texts; true without a curve.
    bool StoreValues() override;
    bool CanClose() override;
    CrvList* List() const { return list_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void LoadCurve();
    void CurveChosen();

    std::string windowTitle_;
    int32_t wanted_;
    int32_t focus_;
    int32_t shown_ = -1;
    CrvList* list_;
    TxtEdit* texts_[3];
    DblEdit* x_[3];
    DblEdit* y_[3];
    Check16* relative_[3];
    Check16* chained_[2];
    ColorPickControl* colour_;
    Check16* curveColour_;
};

// The free texts dialog on the window's current diagram.
int32_t EditTexts(PlotWindow& window, int32_t curve, int32_t text);
