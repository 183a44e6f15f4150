// The plot layout dialog of an object view.
#include "server/server_layout_dialog.h"

#include "server/vantrel_window.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"

namespace {

// The controls of the page size that the object's size decides.
constexpr int kLockedControls[] = {1429, 1430, 1431, 1432, 1425, 1426, 1427, 1428};

} // namespace

PlotLayoutDialog::PlotLayoutDialog(VantrelWindow* view, double* baseline)
    : VorgabeDialog(view), view_(view), baseline_(baseline) {
    resolution_ = new S16Edit(this, IDC_LAYOUT_RESOLUTION, nullptr, 1, 30000);
    if (baseline_) *baseline_ = view->info.resolution;
}

void PlotLayoutDialog::SetupWindow() {
    VorgabeDialog::SetupWindow();
    SetupControls();
    if (win::Window* button = ChildWithId(IDC_LAYOUT_ABSOLUTE)) {
        button->ShowWindow(win::SW_SHOW);
        button->EnableWindow(true);
    }
}

void PlotLayoutDialog::Restore() {
    VorgabeDialog::Restore();
    SetupControls();
}

void PlotLayoutDialog::SetupControls() {
    for (int id : kLockedControls) {
        if (win::Window* control = ChildWithId(id)) {
            if (id >= 1430 && id <= 1432) control->Send(win::BM_SETCHECK, 0, 0);
            control->EnableWindow(false);
        }
    }
    if (win::Window* label = ChildWithId(IDC_LAYOUT_RESOLUTION_LABEL)) label->EnableWindow(true);
    resolution_->EnableWindow(true);
    resolution_->SetValue(view_->info.resolution);
}

bool PlotLayoutDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    if (int(id) == IDC_LAYOUT_ABSOLUTE) {
        CmAbsoluteScale();
        return true;
    }
    return VorgabeDialog::EvCommand(id, control, notifyCode);
}

bool PlotLayoutDialog::CanClose() {
    // The field is read whatever its modified state: it was filled after the
    // dialog's own set-up.
    if (!resolution_->IsValid(false)) return false;
    if (!VorgabeDialog::CanClose()) return false;
    view_->SetResolution(resolution_->Current());
    return true;
}

void PlotLayoutDialog::CmAbsoluteScale() {
    // The check box stands for a button: it keeps no state of its own.
    if (win::Window* button = ChildWithId(IDC_LAYOUT_ABSOLUTE))
        button->Send(win::BM_SETCHECK, 0, 0);
    if (view_->CmAbsoluteScale()) {
        resolution_->SetValue(view_->info.resolution);
        if (baseline_) *baseline_ = view_->info.resolution;
        if (auto* width = dynamic_cast<DblEditScrl*>(ChildWithId(1425)))
            width->SetValue(view_->paperWidth);
        if (auto* height = dynamic_cast<DblEditScrl*>(ChildWithId(1426)))
            height->SetValue(view_->paperHeight);
    }
    SetFocus();
}
