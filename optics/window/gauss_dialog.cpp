// The absorption peak dialog of the optics window.
#include "optics/window/gauss_dialog.h"

#include "optics/gauss_set.h"
#include "optics/layer_list.h"
#include "optics/optic_layer.h"
#include "optics/window/trn_frame.h"

#include <algorithm>
#include <cstdio>

namespace {

// Edits the absorption peaks of one layer in place, through a reference to that layer's GaussSet.
// A peak command changes the set, refills the list box from it and then reports to the frame
// through PeaksChanged, passing one of the codes below, the layer and a number for the peak. List
// rows and peak indices are the same numbers, so a refill has to follow each change before the
// selection is used again.
enum : int32_t { kPeakInserted = 0, kPeakDeleted = 1, kPeaksSorted = 2 };

// A negative current index (no layer chosen) falls back to layer 0, so the list must hold at least
// one layer.
int32_t CurrentIndex(TrnFrame* frame) {
    return std::max<int32_t>(frame->Evaluation().layers.Current(), 0);
}

} // namespace

std::string PeakLine(const GaussSet& peaks, int32_t i, bool columns) {
    const GaussPeak& p = peaks.Peaks()[i];
    const char* status = p.kind != 0 ? "" : " inaktiv";
    char line[160];
    if (columns)
        std::snprintf(line, sizeof line, " %.5lg\t%.4lg\t%.4lg\t%s", p.position, p.amplitude,
                      p.width, status);
    else
        std::snprintf(line, sizeof line, "Xo=%.5lg, A=%.4lg, B=%.4lg%s", p.position, p.amplitude,
                      p.width, status);
    return line;
}

GaussListBox::GaussListBox(win::Window* parent, int id, GaussSet& peaks)
    : win::ListBox(parent, id), peaks_(peaks) {}

bool GaussListBox::Refill(int32_t selection) {
    bool columns = true;
    // The first fill does not ask the check box, because SetupWindow sets the box from the value
    // returned here.
    if (firstFill_) {
        firstFill_ = false;
    } else {
        auto* box = dynamic_cast<win::CheckBox*>(Parent()->ChildWithId(IDC_GAUSS_COLUMNS));
        columns = box && box->GetCheck() == win::BST_CHECKED;
    }
    ClearList();
    for (int32_t i = 0; i < peaks_.Count(); ++i)
        AddString(PeakLine(peaks_, i, columns));
    // Deleting the last of three peaks calls Refill(2) with two rows left, so row 1 is selected.
    if (selection >= 0) SetSelIndex(std::min<int32_t>(selection, GetCount() - 1));
    return columns;
}

VQ_DEFINE_RESPONSE_TABLE(GaussDialog, HDialog,
                         win::OnCommand<&GaussDialog::CmInsert>(IDC_GAUSS_INSERT),
                         win::OnCommand<&GaussDialog::CmDelete>(IDC_GAUSS_DELETE),
                         win::OnCommand<&GaussDialog::CmSort>(IDC_GAUSS_SORT),
                         win::OnCommand<&GaussDialog::CmColumns>(IDC_GAUSS_COLUMNS));

// peaks_ is bound through layerIndex_, so layerIndex_ must stay declared before it.
GaussDialog::GaussDialog(TrnFrame* frame)
    : HDialog(frame, HDialogDef{kGaussHelp, kGaussTemplate, nullptr, nullptr}), frame_(frame),
      layerIndex_(CurrentIndex(frame)), peaks_(frame->Evaluation().layers.At(layerIndex_)->peaks) {
    list_ = new GaussListBox(this, IDC_GAUSS_LIST, peaks_);
}

void GaussDialog::SetupWindow() {
    HDialog::SetupWindow();
    const bool columns = list_->Refill(0);
    if (auto* box = dynamic_cast<win::CheckBox*>(ChildWithId(IDC_GAUSS_COLUMNS)))
        box->SetCheck(columns ? win::BST_CHECKED : win::BST_UNCHECKED);
    ShowDlgItem(this, IDC_GAUSS_HEADER, columns);
}

void GaussDialog::CmInsert() {
    const int s = list_->GetSelIndex();
    int32_t position;
    if (s < 0) {
        position = peaks_.Insert(0, nullptr);
        list_->Refill(0);
    } else {
        // The peak is copied to a local first, so Insert does not read from the set it is
        // changing.
        const GaussPeak copy = peaks_.Peaks()[s];
        position = peaks_.Insert(s, &copy);
        list_->Refill(s + 1);
    }
    frame_->PeaksChanged(kPeakInserted, layerIndex_, position + 1);
}

void GaussDialog::CmDelete() {
    const int d = list_->GetSelIndex();
    if (d < 0) {
        frame_->PeaksChanged(kPeakDeleted, layerIndex_, 0);
        return;
    }
    // The state is read before the deletion, since afterwards index d names another peak or none.
    const bool active = peaks_.IsActive(d);
    peaks_.Delete(d);
    list_->Refill(d);
    // The sign carries the state of the deleted peak: row 2 is reported as 3 when active and as -3
    // when inactive. Counting from 1 keeps 0 free for "nothing deleted".
    frame_->PeaksChanged(kPeakDeleted, layerIndex_, active ? d + 1 : -(d + 1));
}

void GaussDialog::CmSort() {
    if (peaks_.Count() < 2) {
        frame_->PeaksChanged(kPeaksSorted, layerIndex_, 0);
        return;
    }
    peaks_.Sort(false, 1);
    // The selection stays on the same row number, which may hold another peak after sorting.
    list_->Refill(list_->GetSelIndex());
    frame_->PeaksChanged(kPeaksSorted, layerIndex_, 1);
}

void GaussDialog::CmColumns() {
    const bool columns = list_->Refill(list_->GetSelIndex());
    ShowDlgItem(this, IDC_GAUSS_HEADER, columns);
}
