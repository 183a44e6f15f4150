// LegendeDialog, a diagram's legend and the legend entries of its curves, with a
// miniature that shows where the legend lies and lets the user place it.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include "platform/qt/controls.h"

#include <cstdint>
#include <string>

class BitCheck;
class Check16;
class ColorPickControl;
class CrvList;
class Curve;
class DblEdit;
class S16Edit;
class TxtEdit;

inline constexpr int kLegendDialogTemplate = 2400;
inline constexpr int32_t kLegendDialogHelp = 4470;
// The dialog's own command that redraws the miniature.
inline constexpr int kCmUpdateMiniature = 321;

// The legend's rectangle in the miniature, in diagram units (or page units when
// the legend is free in the plot): x to the right, y upwards; and the corner the
// legend grows from.
struct LegendMiniature {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool left = false; // the legend extends to the left of its anchor
    bool up = false;   // the legend extends upwards from its anchor
};

// The legend settings shown in the dialog, not yet stored.
struct LegendFieldValues {
    double x = 0, y = 0;
    int32_t fontSize = 100;  // in %
    int32_t symbolWidth = 0; // in character widths
    uint32_t flags = 0;      // the option word
    bool shown = false;
};

// The miniature's rectangle from the metrics of the diagram's last layout;
// false while the diagram has not been laid out.
bool ComputeLegendMiniature(const Diagram& diagram, const LegendFieldValues& fields,
                            LegendMiniature& out);

// The small picture of the diagram (or the plot) with the legend's rectangle
// and a cross at its anchor; a left click moves the rectangle there, keeping its
// size, and tells the parent (BN_CLICKED with the control's id).
class PositionControl : public win::Control {
public:
    PositionControl(win::Window* parent, int id, LegendMiniature* rect);
    // The rectangle and the anchor cross in client pixels.
    win::RECT LegendPixels() const;
    win::POINT AnchorPixel() const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    bool NativeEvent(QWidget* target, QEvent* event) override;

private:
    LegendMiniature* rect_; // the dialog's
};

class LegendeDialog : public PageDiagramDialog {
public:
    // `request`: -1 the first curve, -(curve) - 10 that curve's entry, 0 and up
    // the legend line that was hit; used once.
    LegendeDialog(win::Window* parent, PlotPage* page, int32_t current, int32_t request,
                  const char* title);
    VQ_DECLARE_RESPONSE_TABLE(LegendeDialog);

    void LoadValues() override;
    bool StoreValues() override;
    // Sets a new entry request and loads again.
    void ShowEntry(int32_t request);
    // Recomputes the legend rectangle from the fields and repaints the
    // miniature; while the diagram has not been laid out, retries by timer.
    void UpdateMiniature();
    CrvList* List() const { return list_; }
    const LegendMiniature& Miniature() const { return miniature_; }
    PositionControl* Position() const { return position_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void LoadEntries();
    void StoreEntries();
    void CurveChosen();
    void TextTyped();
    void MiniatureClicked();
    void EvTimer(win::UINT id);
    // The position and size fields when all of them are valid.
    bool ReadFields(LegendFieldValues& out);

    std::string windowTitle_;
    int32_t request_;
    int32_t shownCurve_ = -1;
    bool showTouched_ = false;
    bool loading_ = false;
    LegendMiniature miniature_;
    Check16* shown_;
    TxtEdit* title_;
    CrvList* list_;
    TxtEdit* entry_;
    TxtEdit* polynomial_;
    Check16* textAsCurve_;
    Check16* framed_;
    Check16* transparent_;
    S16Edit* fontSize_;
    ColorPickControl* background_;
    DblEdit* x_;
    DblEdit* y_;
    S16Edit* symbolWidth_;
    BitCheck* options_;
    PositionControl* position_;
};

// The legend dialog for the plot window's page; `request` as the dialog takes it.
int32_t EditLegend(PlotWindow& window, int32_t request);
// Installs the dialog into the plot windows' element-dialog hook.
void InstallLegendDialog();
