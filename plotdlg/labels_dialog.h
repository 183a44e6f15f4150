// BeschrDialog, the title and caption of the diagrams of a plot page and the
// text metrics every text of a diagram uses, edited for the diagram chosen in
// the dialog's diagram box.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <string>

class Check16;
class DblEdit;
class TxtEdit;

inline constexpr int kLabelsDialogTemplate = 1500;
inline constexpr int32_t kLabelsDialogHelp = 4460;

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

// The labels dialog for the plot window's page; `focus` as the dialog takes it.
int32_t EditLabels(PlotWindow& window, int32_t focus);
