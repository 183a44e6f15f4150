// TrnSubDialog, the section dialog of the optics window: the section of the
// measurement chosen over the abscissa in the unit the user sees.
#pragma once

#include "core/arrays/arry.h"
#include "uikit/dialogs/section_dialog.h"

class TrnFrame;

inline constexpr int32_t kTrnSectionHelp = 7525;
inline constexpr const char* kSectionUnitError = "Fehler beim Umrechnen der Energieskala!";

class TrnSubDialog : public AusschnittDialog {
public:
    // The abscissa copy in the shown unit, restricted to the present section;
    // bound1 != bound2 presets the section between these two values.
    TrnSubDialog(TrnFrame* frame, Arry* abscissa, double bound1, double bound2);

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    TrnFrame* frame_;
    double bound1_, bound2_;
};
