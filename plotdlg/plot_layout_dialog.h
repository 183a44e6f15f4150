// The settings of a whole plot rather than of one diagram: VorgabeDialog sets the
// page size, the page background and the characters of numbers on axes; the font
// dialog sets the plot window's font of all diagram texts. Neither backs up
// diagrams nor adds undo steps.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class ColorPickControl;
class DblEditScrl;
class PlotWindow;
class QFont;
class RadioGroup;

namespace win {
struct LOGFONTA;
}

inline constexpr int kPlotLayoutTemplate = 1420;
inline constexpr int32_t kPlotLayoutHelp = 4505;
inline constexpr int32_t kPlotFontHelp = 4405;

// Whether v and s are equal within a relative tolerance of 1e-4.
bool SameSize(double v, double s);
// The size button for a page: 0 A4 portrait, 1 A4 landscape, 2 free.
int PageSizeButton(double width, double height);

class VorgabeDialog : public HDialog {
public:
    explicit VorgabeDialog(PlotWindow* window);
    void LoadValues();
    bool CanClose() override;

protected:
    void SetupWindow() override;
    void Restore() override { LoadValues(); }
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void SizeChosen();

    PlotWindow* window_;
    RadioGroup* size_;
    DblEditScrl* width_;
    DblEditScrl* height_;
    ColorPickControl* background_;
    RadioGroup* decimal_;
    RadioGroup* multiply_;
};

// The plot layout dialog of the window.
int32_t EditPlotLayout(PlotWindow& window);

// A font chosen in the dialog as a font record: the height in tenths of a point,
// the Windows face name of a mapped free family; the rest (escapement, character
// set) taken from `base`.
win::LOGFONTA PlotFontRecord(const QFont& font, const win::LOGFONTA& base);
// Gives the window the font and lays every diagram of its page out anew.
void ApplyPlotFont(PlotWindow& window, const QFont& font);
// The font dialog of the window ("&Übernehmen" applies at once); true after Ok.
bool ChoosePlotFont(PlotWindow& window);
