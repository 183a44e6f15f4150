// BeschrDialog, the title and caption of the diagrams of a plot page and the
// text metrics every text of a diagram uses, and LegendeDialog, a diagram's
// legend and the legend entries of its curves. Both edit the diagram chosen in
// their diagram box.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <string>

class BitCheck;
class Check16;
class ColorPickControl;
class CrvList;
class DblEdit;
class S16Edit;
class TxtEdit;

inline constexpr int kLabelsDialogTemplate = 1500;
inline constexpr int32_t kLabelsDialogHelp = 4460;
inline constexpr int kLegendDialogTemplate = 2400;
inline constexpr int32_t kLegendDialogHelp = 4470;

class BeschrDialog : public PageDiagramDialog {
public:
    // `focus`: 0 the title, 1 the caption, negative neither; used once.
    BeschrDialog(win::Window* parent, PlotPage* page, int32_t current, int32_t focus,
                 const char* title);
    void LoadValues() override;
    bool StoreValues() override;

protected:
    void SetupWindow() override;

private:
    std::string windowTitle_;
    int32_t focus_;
    TxtEdit* title_;
    TxtEdit* caption_;
    Check16* centred_;
    DblEdit* fontSize_;
    DblEdit* lineSpacing_;
    DblEdit* subSupSize_;
    DblEdit* subSupShift_;
    DblEdit* titleGap_;
    DblEdit* captionGap_;
};

class LegendeDialog : public PageDiagramDialog {
public:
    // `request`: -1 the first curve, -(curve) - 10 that curve's entry, 0 and up
    // the legend line that was hit; used once.
    LegendeDialog(win::Window* parent, PlotPage* page, int32_t current, int32_t request,
                  const char* title);
    void LoadValues() override;
    bool StoreValues() override;
    // Sets a new entry request and loads again.
    void ShowEntry(int32_t request);
    CrvList* List() const { return list_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void LoadEntries();
    // Stores the shown curve's entries; false when there is none.
    void StoreEntries();
    void CurveChosen();
    void TextTyped();

    std::string windowTitle_;
    int32_t request_;
    int32_t shownCurve_ = -1;
    bool showTouched_ = false;
    bool loading_ = false;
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
};

// The plot windows' labels and legend commands and element requests.
int32_t EditLabels(PlotWindow& window, int32_t focus);
int32_t EditLegend(PlotWindow& window, int32_t request);
