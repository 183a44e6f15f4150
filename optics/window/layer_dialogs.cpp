// The layer initialisation dialog, the layer combo box and the layer overview.
#include "optics/window/layer_dialogs.h"

#include "datafiles/xdf_clipboard.h"
#include "optics/evaluation_transfer.h"
#include "optics/layer_list.h"
#include "optics/window/trn_frame.h"
#include "uikit/controls/radio_group.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Chooses the initial values of a layer and shows the layers of an evaluation for picking and
// copying. FilmInitDialog records the choice in a LayerInit, either as a copied layer or as a
// pointer to a template block, and LayerInit::ApplyTo carries it over to the real layer. In insert
// mode the dialog creates that layer itself for a copy or a template, while clipboard and file
// models go through the frame. LayerBox and LayerDialog both turn a list entry back into a layer
// index, the first through item data, the second by row number.
constexpr int kOptionCount = 7;
constexpr const char* kCopyHeader = "Schicht\t\td\tn(E=0)\tBandk.\tPeaks\tEMA\tReferenzdatei\r\n";
constexpr size_t kLineLimit = 199;

} // namespace

// ---------------------------------------------------------------------------
// LayerInit.

void LayerInit::ApplyTo(OpticLayer& layer) const {
    // A template takes precedence over the layer content held here, so a block left from an
    // earlier choice would hide a copy; FilmInitDialog clears it on each OK.
    if (block) {
        layer.CopyParameters(*block);
        return;
    }
    // Must be read before Assign, which can give the layer a name. Only a layer that had no name
    // gets the prefix, so a name that was already there is not marked as a copy.
    const bool unnamed = layer.p.name[0] == 0;
    layer.Assign(*this);
    if (unnamed && layer.p.name[0] != 0) layer.PrefixName(kCopyPrefix);
}

// ---------------------------------------------------------------------------
// LayerBox.

LayerBox::LayerBox(win::Window* parent, int id, LayerList& layers)
    : win::ComboBox(parent, id), layers_(layers) {}

void LayerBox::Refresh(int32_t excluded) {
    excluded_ = excluded;
    EnableWindow(!layers_.IsSingleLayer());
    ClearList();
    // A single-layer evaluation offers at most one layer, even if the list holds more.
    const int32_t count = layers_.IsSingleLayer() ? std::min(layers_.Count(), 1) : layers_.Count();
    const int32_t current = std::max<int32_t>(layers_.Current(), 0);
    for (int32_t j = 0; j < count; ++j) {
        if (j == excluded) continue;
        char label[LayerList::kLabelSize];
        layers_.Label(j, label);
        const int entry = AddString(label);
        // Entries and layer indices drift apart once a layer is left out: with three layers and
        // layer 1 excluded, entry 1 stands for layer 2. SelectedLayer therefore reads the index
        // from the item data.
        SetItemData(entry, j);
        if (j == current) SetSelIndex(entry);
    }
    // Happens when the current layer is the excluded one; the first remaining entry is taken
    // instead.
    if (GetSelIndex() < 0 && GetCount() > 0) SetSelIndex(0);
}

int32_t LayerBox::SelectedLayer() const {
    const int entry = GetSelIndex();
    return entry < 0 ? -1 : int32_t(GetItemData(entry));
}

// ---------------------------------------------------------------------------
// FilmInitDialog.

VQ_DEFINE_RESPONSE_TABLE(
    FilmInitDialog, HDialog,
    win::OnNotify<&FilmInitDialog::CmOptionChanged>(IDC_FILMINIT_GROUP, IDC_FILMINIT_COPY + 0),
    win::OnNotify<&FilmInitDialog::CmOptionChanged>(IDC_FILMINIT_GROUP, IDC_FILMINIT_COPY + 1),
    win::OnNotify<&FilmInitDialog::CmOptionChanged>(IDC_FILMINIT_GROUP, IDC_FILMINIT_COPY + 2),
    win::OnNotify<&FilmInitDialog::CmOptionChanged>(IDC_FILMINIT_GROUP, IDC_FILMINIT_COPY + 3),
    win::OnNotify<&FilmInitDialog::CmOptionChanged>(IDC_FILMINIT_GROUP, IDC_FILMINIT_COPY + 4),
    win::OnNotify<&FilmInitDialog::CmOptionChanged>(IDC_FILMINIT_GROUP, IDC_FILMINIT_COPY + 5),
    win::OnNotify<&FilmInitDialog::CmOptionChanged>(IDC_FILMINIT_GROUP, IDC_FILMINIT_COPY + 6));

FilmInitDialog::FilmInitDialog(TrnFrame* frame, LayerInit& target, bool insert, const char* caption)
    : HDialog(frame, HDialogDef{kFilmInitHelp, kFilmInitTemplate, nullptr, nullptr}), frame_(frame),
      target_(target), insert_(insert), caption_(caption ? caption : "") {
    group_ = new RadioGroup(this, IDC_FILMINIT_GROUP, kOptionCount, 1, &option_);
    box_ = new LayerBox(this, IDC_FILMINIT_LAYERS, frame->Evaluation().layers);
}

void FilmInitDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (!caption_.empty()) SetWindowText(caption_);
    LayerList& layers = frame_->Evaluation().layers;
    // A layer cannot be copied onto itself.
    box_->Refresh(insert_ ? -1 : std::max<int32_t>(layers.Current(), 0));
    SetQuickSelectList(box_, true);
    // When a single layer is to be replaced, the box is empty because that layer is excluded.
    // Copying is then disabled and the first template is preselected.
    const bool canCopy = box_->GetCount() > 0;
    group_->EnableButton(0, canCopy);
    group_->EnableButton(5, CountClipboardEvaluations(frame_->GetHandle()) > 0);
    group_->Select(canCopy ? 0 : 1, false);
    box_->EnableWindow(canCopy && !layers.IsSingleLayer());
    // Preset to "none", so a caller can tell a cancelled dialog from a chosen option.
    target_.option = -1;
}

void FilmInitDialog::CmOptionChanged() {
    const int option = group_->GetSelection();
    box_->EnableWindow(option == 0 && !frame_->Evaluation().layers.IsSingleLayer());
    // Choosing the file option confirms the dialog at once, without a separate click on OK.
    if (option == 6) CloseWindow(win::IDOK);
}

bool FilmInitDialog::CanClose() {
    if (!HDialog::CanClose()) return false;
    const int32_t a = box_->SelectedLayer();
    const int32_t b = group_->GetSelection();
    target_.option = b;
    // Cleared on each attempt, so a template from an earlier one cannot take effect in ApplyTo.
    target_.block = nullptr;
    LayerList& layers = frame_->Evaluation().layers;
    if (b == 0) {
        if (a >= 0 && a < layers.Count()) target_.Assign(*layers.At(a));
    } else if (b >= 1 && b <= 4) {
        // Option 3 points to LayerTemplates[2]. The target holds a pointer into the table, not a
        // copy.
        target_.block = &LayerTemplates[b - 1];
    } else if (b == 5 || b == 6) {
        // In insert mode the frame gets no target but the layer index, with 0 when nothing is
        // selected; in replace mode it gets the target and -1.
        const bool loaded = frame_->LoadLayerModel(insert_ ? nullptr : &target_, b == 5,
                                                   insert_ ? std::max(a, 0) : -1);
        SetFocus();
        // A failed load keeps the dialog open and resets the option, so cancelling afterwards
        // still reads as "none".
        if (!loaded) {
            target_.option = -1;
            return false;
        }
    }
    // Options 5 and 6 are left out because their insert position has already gone to
    // LoadLayerModel; inserting here too would add a second layer.
    if (insert_ && b >= 0 && b <= 4 && a >= 0) {
        OpticLayer* layer = layers.InsertNew(a, 0);
        // The empty name makes ApplyTo add the prefix: a copy of "Film" becomes "Kopie von Film".
        layer->p.name[0] = 0;
        target_.ApplyTo(*layer);
    }
    return true;
}

// ---------------------------------------------------------------------------
// LayerDialog.

std::string LayerSummary(LayerList& layers, int32_t index) {
    char label[LayerList::kLabelSize];
    layers.Label(index, label);
    std::string line = label;
    // A label under 10 characters gets an extra tab to line up with longer ones, matching the
    // double tab after "Schicht" in the copy header.
    if (line.size() < 10) line += '\t';
    const OpticLayer& layer = *layers.At(index);
    const OpticLayerParams& p = layer.p;
    char part[160];
    std::snprintf(part, sizeof part, "\t%.4lgnm\t%.3lg", p.thickness, p.indexE0);
    line += part;
    if (p.bandEdgeOn) {
        std::snprintf(part, sizeof part, "\t%.4lgeV", p.bandGap);
        line += part;
    } else {
        // An unused feature still fills its column with a dash, so the later values stay under
        // their headings.
        line += "\t-";
    }
    if (p.peaksOn) {
        std::snprintf(part, sizeof part, "\t%d", layer.peaks.Count());
        line += part;
    } else {
        line += "\t-";
    }
    static const char* const kMixing[] = {"\t-", "\tBruggem.", "\tMG", "\tlin. N", "\tlin. Eps."};
    // The clamp keeps a model number outside 0 to 4 from reading past the table.
    line += layers.IsSingleLayer() ? "\t-" : kMixing[std::clamp<int>(p.mixingModel, 0, 4)];
    if (!layer.HasFeature(kLayerFeatureOwnBasis)) {
        line += "\t-";
    } else if (!layer.reference.Source() || !*layer.reference.Source()) {
        line += "\t(intern)";
    } else {
        const std::string source = layer.reference.Source();
        // Only the file name is shown: "data/film.dat" gives "film.dat". Both kinds of slash are
        // accepted.
        const size_t slash = source.find_last_of("/\\");
        line += '\t';
        line += slash == std::string::npos ? source : source.substr(slash + 1);
    }
    return line;
}

VQ_DEFINE_RESPONSE_TABLE(LayerDialog, HDialog,
                         win::OnCommand<&LayerDialog::CmCopy>(IDC_LAYEROVERVIEW_COPY));

LayerDialog::LayerDialog(win::Window* parent, LayerList& layers)
    : HDialog(parent, HDialogDef{kLayerOverviewHelp, kLayerOverviewTemplate, nullptr, nullptr}),
      layers_(layers) {
    list_ = new win::ListBox(this, IDC_LAYEROVERVIEW_LIST);
}

void LayerDialog::SetupWindow() {
    HDialog::SetupWindow();
    // All layers are added in order and none is left out, so a row number is a layer index;
    // CanClose relies on this.
    for (int32_t j = 0; j < layers_.Count(); ++j)
        list_->AddString(LayerSummary(layers_, j));
    list_->SetSelIndex(std::max<int32_t>(layers_.Current(), 0));
    if (!layers_.IsSingleLayer())
        if (win::Window* ok = GetDlgItem(win::IDOK)) ok->SetWindowText("Auswählen");
}

bool LayerDialog::CanClose() {
    if (!HDialog::CanClose()) return false;
    const int selected = list_->GetSelIndex();
    // In a single-layer evaluation the list is for viewing only and the current layer stays as it
    // is.
    if (!layers_.IsSingleLayer() && selected >= 0) layers_.SetCurrent(selected);
    return true;
}

void LayerDialog::CmCopy() {
    if (list_->GetCount() == 0) return;
    std::string text = kCopyHeader;
    for (int i = 0; i < list_->GetCount(); ++i) {
        std::string line = list_->GetString(i);
        // The limit applies to the line without its line break, so a copied row has at most 199
        // characters plus "\r\n".
        if (line.size() > kLineLimit) line.resize(kLineLimit);
        text += line + "\r\n";
    }
    CopyTextToClipboard(GetHandle(), text.c_str(), true);
}
