// The section dialog of the optics window.
#include "optics/window/trn_section_dialog.h"

#include "optics/window/trn_frame.h"

// Presets a section when the two bounds differ. Once the base dialog agrees to close, the section
// is read back from its data, handed to the frame, and only then are the plot limits refitted.
TrnSubDialog::TrnSubDialog(TrnFrame* frame, Arry* abscissa, double bound1, double bound2)
    : AusschnittDialog(frame, HDialogDef{kTrnSectionHelp, kSectionTemplate, nullptr, nullptr},
                       abscissa, nullptr),
      frame_(frame), bound1_(bound1), bound2_(bound2) {}

void TrnSubDialog::SetupWindow() {
    AusschnittDialog::SetupWindow();
    // Equal bounds, such as 0 and 0, mean no preset.
    if (bound1_ != bound2_) SetBounds(bound1_, bound2_);
}

bool TrnSubDialog::CanClose() {
    if (!AusschnittDialog::CanClose()) return false;
    MeasurementSection section;
    Data()->GetDimRange(0, &section.start, &section.count, &section.step);
    frame_->SectionChanged(section);
    frame_->FitPlotLimits(true);
    return true;
}
