// The model-parameter dialog of the optics window.
#include "optics/window/model_dialog.h"

#include "datafiles/dropped_files.h"
#include "optics/display_quantities.h"
#include "optics/evaluation_file.h"
#include "optics/evaluation_transfer.h"
#include "optics/layer_list.h"
#include "optics/optic_data.h"
#include "optics/optic_layer.h"
#include "optics/window/analysis_dialog.h"
#include "optics/window/gauss_dialog.h"
#include "optics/window/layer_dialogs.h"
#include "optics/window/layer_grid.h"
#include "optics/window/ref_file_dialog.h"
#include "optics/window/reference_host.h"
#include "optics/window/trn_frame.h"
#include "optics/window/volume_fraction_dialog.h"
#include "platform/qt/accel.h"
#include "platform/qt/keys.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/controls/tab_control.h"
#include "uikit/grid/dbl_grid.h"
#include "uikit/grid/grid_parts.h"

#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

using P = OpticLayerParams;

// A number edit bound to a layer field, with the change it makes and its range.
struct EditDef {
    int id;
    // A pointer to member, so that one table serves whichever layer is current: LoadLayer combines
    // it with that layer's parameters.
    double P::*field;
    double min, max;
};
// The order counts: ApplyAll takes the first four entries as fields of page 0 and the others as
// fields of page 2. The position in this table is also the index into edits_, and the constructor
// passes the addresses of min and max to the edits, so the table has to outlive them.
const EditDef kEdits[15] = {
    {8575, &P::thickness, 0, 1e12},        {8576, &P::thicknessRange, 0, 1e12},
    {8578, &P::scattering, 0, 1e12},       {8583, &P::coherence, 0, 1e12},
    {8581, &P::bandGap, 0, 1e12},          {8582, &P::absorptionStrength, 0, 1e12},
    {8590, &P::bandEdgeExponent, 0, 1e12}, {8577, &P::resonanceEnergy, 1e-12, 1e12},
    {8579, &P::resonanceDamping, 0, 1e12}, {8587, &P::urbachEnergy, 0, 100000},
    {8588, &P::defectPrefactor, 0, 1e12},  {8589, &P::defectExponent, 0, 1e12},
    {8599, &P::height, 0, 1e12},           {8597, &P::position, -100, 100},
    {8598, &P::smoothing, 0.01, 100},
};

// The switches: radial inhomogeneity, band edge, peaks, n alpha E, n,k table.
const int kSwitchIds[5] = {8580, 8586, 8585, 8591, 8595};
// Maps a switch index to its flag in the order of kSwitchIds; the two must be changed together. It
// returns a reference because the check boxes are bound to the address of the field.
int16_t& SwitchField(P& p, int i) {
    switch (i) {
    case 0:
        return p.radialInhomogeneity;
    case 1:
        return p.bandEdgeOn;
    case 2:
        return p.peaksOn;
    case 3:
        return p.nAlphaEForm;
    default:
        return p.ownBasisOn;
    }
}

// The twelve band-edge controls the band-edge switch enables.
const uint16_t kBandEdgeControls[] = {8577, 8579, 8581, 8582, 8590, 8587,
                                      8588, 8589, 8599, 8597, 8598, 8591};

// The control ids of the tab pages, one array for each page. A grid's frame, bars and cell editor
// are not covered by these lists; FollowGrid hides them.
const uint16_t kPage0[] = {8600, 8601, 8602, 8603, 8604, 8605, 8641, 8574, 8642,
                           8575, 8643, 8576, 8580, 8644, 8583, 8645, 8578};
const uint16_t kPage1[] = {8595, 8593, IDC_MODEL_LOADNK};
const uint16_t kPage2[] = {8586, 8591, 8646, 8581, 8647, 8582, 8648, 8590, 8649, 8577, 8650, 8579,
                           8651, 8587, 8652, 8588, 8653, 8589, 8654, 8599, 8655, 8597, 8656, 8598};
const uint16_t kPage3[] = {8585, 8592, 8610, 8611, 8612, 8613, 8614, 8615, 8659,
                           8616, 8660, 8606, 8661, 8607, 8662, 8608, 8663, 8609};
const uint16_t kPage4[] = {8618, 8619, 8620, 8621, 8622, 8623, 8664, 8617, 8625, 8624, 8626};
const uint16_t kPage5[] = {8630, 8631, 8632, 8633, 8634, 8638, 8639, 8635, 8636, 8637, 1113, 1114};
// The position here is the page number that UpdatePage, ApplyAll and FollowGrid compare with, and
// that CmPageHelp adds to its help id. Moving a page means changing those numbers as well.
const TabPageDef kPages[kModelPageCount] = {
    {kPage0, int32_t(std::size(kPage0)), "&Basis"}, {kPage1, int32_t(std::size(kPage1)), "&n, k"},
    {kPage2, int32_t(std::size(kPage2)), "B&and"},  {kPage3, int32_t(std::size(kPage3)), "&Peaks"},
    {kPage4, int32_t(std::size(kPage4)), "&Mix"},   {kPage5, int32_t(std::size(kPage5)), "Einst."},
};

// The labels and ranges of the peak values by peak type.
struct PeakLabels {
    const char* text[4];
    // The ranges are in the units named by the labels, so they change with the peak type along
    // with the texts.
    double min[4], max[4];
};
// Indexed by peak type. Entry 0 repeats the ranges of entry 1 for the state in which no type is
// chosen, and type 3 has no label for the position because ShowPeakValues shows 0 there.
const PeakLabels kPeakLabels[5] = {
    {{"Position (1/cm)", "Amplitude (1/cm)", "Breite (FWHM/cm)", "Lorentz-Anteil"},
     {-1e8, 0, 1e-8, 0},
     {1e8, 1e12, 1e8, 1}},
    {{"Position (1/cm)", "Amplitude (1/cm)", "Breite (FWHM/cm)", "Lorentz-Anteil"},
     {-1e8, 0, 1e-8, 0},
     {1e8, 1e12, 1e8, 1}},
    {{"Position (1/cm)", "Amplitude (1/cm)", "Linienbreite (FWHM/cm)", "Verbreiterung (Kim)"},
     {-1e8, 1e-8, 1e-12, 0},
     {1e8, 1e8, 1e8, 1}},
    {{"", "Plasmafrequenz (eV)", "Relaxationszeit (ps)", "Verbreiterung (Kim)"},
     {-1e8, 1e-8, 1e-8, 0},
     {1e8, 1e8, 1e8, 1}},
    {{"Bindungsenergie (eV)", "Sigma (1/Ohm cm)", "N·m/m* (1/cm³)", "Verbreiterung (Kim)"},
     {0, 1e-8, 1e-8, 0},
     {1e5, 1e8, 1e30, 1}},
};
// The edits in the order position, amplitude, width, fourth value; the shown
// values of PeakToShown come as amplitude, width, position, fourth value.
const int kShownOfEdit[4] = {2, 0, 1, 3};

constexpr const char* kMultiLayerWarning =
    "Achtung: Dicken-Inhomogenität, Streuung und Teil-Kohärenz können in der\n"
    "              Multilayer-Auswertung nicht berücksichtigt werden!";
constexpr const char* kSingleLayerNote =
    "Achtung: In der SingleLayer-Auswertung kann nur senkrechter Lichteinfall modelliert werden!";

// The layer model takes the table's first point as nu = 0 with the layer's
// n(E=0) (and writes that n into it). A loaded table that starts above 0 gets
// that point in front, so that none of the file's own points is given up.
void StartTableAtZero(OptikRef& table, double indexE0) {
    // A table whose X is not one-dimensional counts as empty and is left alone.
    const int32_t n = table.X.NumDims() == 1 ? table.X.Length() : 0;
    // A table that already starts at 0 or below keeps its points, so a second call adds no second
    // zero point.
    if (n == 0 || !(table.X.Value1D(0) > 0)) return;
    Arry x, y, z;
    x.Construct1D(kArryDouble, n + 1);
    y.Construct1D(kArryDouble, n + 1);
    z.Construct1D(kArryDouble, n + 1);
    // Y and Z count only when they are as long as X. Otherwise n falls back to n(E=0) and k to 0
    // for the whole table.
    const bool withK = table.Z.NumDims() == 1 && table.Z.Length() == n;
    const bool withN = table.Y.NumDims() == 1 && table.Y.Length() == n;
    // A table starting at 5000 with three points becomes one of four: 0, n(E=0), 0 and then the
    // three points, each moved up by one index.
    x.At1D<double>(0) = 0;
    y.At1D<double>(0) = indexE0;
    z.At1D<double>(0) = 0;
    for (int32_t i = 0; i < n; ++i) {
        x.At1D<double>(i + 1) = table.X.Value1D(i);
        y.At1D<double>(i + 1) = withN ? table.Y.Value1D(i) : indexE0;
        z.At1D<double>(i + 1) = withK ? table.Z.Value1D(i) : 0;
    }
    // The new columns are built completely before this copy, because the loop above still reads
    // from the table being replaced.
    CopyDataSet(table, x, y, &z, false);
}

} // namespace

// A number field of the layer model. It applies its value as it is left, and
// refuses a wrong one there with the range; the page change, layer change or
// Enter that made it lose the focus checks it again in the same step, and then
// stays quiet, so that one wrong value brings one box.
class LayerValueEdit : public DblEdit {
public:
    LayerValueEdit(win::Window* parent, int id, const double* min = nullptr,
                   const double* max = nullptr)
        : DblEdit(parent, id, nullptr, min, max) {
        SetFlags(uint16_t(Flags() | kEditAcceptNotify));
    }
    void AcceptInput() override {
        // A rise of this counter during the base call is how a refusal is noticed, since
        // AcceptInput itself returns nothing.
        const int32_t boxes = InputErrorCount;
        DblEdit::AcceptInput();
        if (InputErrorCount == boxes || justRefused_) return;
        justRefused_ = true;
        // The zero delay clears the mark once control is back in the event loop, after the step
        // that moved the focus has ended. The widget is the timer's context, so the lambda does
        // not run once the widget is gone.
        QTimer::singleShot(0, Widget(), [this] { justRefused_ = false; });
    }
    // The value's check before it is applied with the others.
    bool Check() {
        // Without a refusal just before, the ordinary check runs. Right after one the value is
        // tested again without a second box, and a value that is still wrong gets the focus back.
        if (!justRefused_) return IsValid(false);
        if (IsValid(true)) return true;
        SetFocus();
        return false;
    }

private:
    // Set from a refusal in AcceptInput until the event loop runs again; Check reads it to stay
    // quiet in between.
    bool justRefused_ = false;
};

// The five buttons of the peak type and of the mixing group have the ids after that of their
// group, and each set shares one handler that asks the group for its selection. The ids given to
// CmSwitch are those of kSwitchIds.
VQ_DEFINE_RESPONSE_TABLE(
    MLSimDialog, HDialog, win::OnCommand<&MLSimDialog::CmOk>(win::IDOK),
    win::OnCommand<&MLSimDialog::CmCancel>(win::IDCANCEL),
    win::OnNotify<&MLSimDialog::CmLayerSelected>(IDC_MODEL_LAYERS, win::CBN_SELCHANGE),
    win::OnCommand<&MLSimDialog::CmPresets>(IDC_MODEL_PRESETS),
    win::OnCommand<&MLSimDialog::CmInsert>(IDC_MODEL_INSERT),
    win::OnCommand<&MLSimDialog::CmMove>(IDC_MODEL_MOVE),
    win::OnCommand<&MLSimDialog::CmDelete>(IDC_MODEL_DELETE),
    win::OnCommand<&MLSimDialog::CmCopy>(IDC_MODEL_COPY),
    win::OnCommand<&MLSimDialog::CmOverview>(IDC_MODEL_OVERVIEW),
    win::OnCommand<&MLSimDialog::CmPeakList>(IDC_MODEL_PEAKLIST),
    win::OnCommand<&MLSimDialog::CmVolumeFraction>(IDC_MODEL_VOLUMEFRACTION),
    win::OnCommand<&MLSimDialog::CmSwitch>(8580), win::OnCommand<&MLSimDialog::CmSwitch>(8585),
    win::OnCommand<&MLSimDialog::CmSwitch>(8586), win::OnCommand<&MLSimDialog::CmSwitch>(8591),
    win::OnCommand<&MLSimDialog::CmSwitch>(8595),
    win::OnCommand<&MLSimDialog::CmLoadNk>(IDC_MODEL_LOADNK),
    win::OnMessage<&MLSimDialog::EvDropFiles>(win::WM_DROPFILES),
    win::OnCommandRange<&MLSimDialog::CmDataStyle>(IDC_MODEL_STYLELINE, IDC_MODEL_STYLEPLUS),
    win::OnCommand<&MLSimDialog::CmPageHelp>(IDC_MODEL_PAGEHELP),
    win::OnCommandRange<&MLSimDialog::CmForwardFunctionKey>(kModelForwardFirst, kModelForwardLast),
    win::OnNotify<&MLSimDialog::CmPeakType>(IDC_MODEL_PEAKTYPE, IDC_MODEL_PEAKTYPE + 1),
    win::OnNotify<&MLSimDialog::CmPeakType>(IDC_MODEL_PEAKTYPE, IDC_MODEL_PEAKTYPE + 2),
    win::OnNotify<&MLSimDialog::CmPeakType>(IDC_MODEL_PEAKTYPE, IDC_MODEL_PEAKTYPE + 3),
    win::OnNotify<&MLSimDialog::CmPeakType>(IDC_MODEL_PEAKTYPE, IDC_MODEL_PEAKTYPE + 4),
    win::OnNotify<&MLSimDialog::CmPeakType>(IDC_MODEL_PEAKTYPE, IDC_MODEL_PEAKTYPE + 5),
    win::OnNotify<&MLSimDialog::CmMixing>(IDC_MODEL_MIXING, IDC_MODEL_MIXING + 1),
    win::OnNotify<&MLSimDialog::CmMixing>(IDC_MODEL_MIXING, IDC_MODEL_MIXING + 2),
    win::OnNotify<&MLSimDialog::CmMixing>(IDC_MODEL_MIXING, IDC_MODEL_MIXING + 3),
    win::OnNotify<&MLSimDialog::CmMixing>(IDC_MODEL_MIXING, IDC_MODEL_MIXING + 4),
    win::OnNotify<&MLSimDialog::CmMixing>(IDC_MODEL_MIXING, IDC_MODEL_MIXING + 5),
    win::OnCommand<&MLSimDialog::CmDifference>(IDC_MODEL_DIFFERENCE),
    win::OnCommand<&MLSimDialog::CmSuppressData>(IDC_MODEL_SUPPRESSDATA),
    win::OnMessage<&MLSimDialog::EvGridModified>(WM_DSETGRIDMODIFIED),
    win::OnMessage<&MLSimDialog::EvGridMenu>(WM_DSETGRIDMENU),
    win::OnMessage<&MLSimDialog::EvParameterChanged>(WM_DBLGRIDCHANGED),
    win::OnCommand<&MLSimDialog::CmFixPosition>(IDC_MODEL_FIXPOSITION),
    win::OnCommand<&MLSimDialog::CmAutoHide>(IDC_MODEL_AUTOHIDE),
    win::OnCommand<&MLSimDialog::CmDock>(IDC_MODEL_DOCK),
    win::OnCommand<&MLSimDialog::CmFromSubstrate>(IDC_MODEL_FROMSUBSTRATE),
    win::OnCommandRange<&MLSimDialog::CmPageMnemonic>(CM_FIRSTMNEMONIC,
                                                      CM_FIRSTMNEMONIC + kModelPageCount - 1));

// Creates the control objects. Those that edit a layer field start without a variable and get one
// in LoadLayer; the others are bound here to members of the dialog, such as peakKind_ and
// peakNumber_, whose addresses do not change with the layer.
MLSimDialog::MLSimDialog(TrnFrame* frame)
    : HDialog(frame, HDialogDef{kModelDialogHelp, kModelDialogTemplate, nullptr, nullptr}),
      frame_(frame) {
    layers_ = new LayerBox(this, IDC_MODEL_LAYERS, frame->Evaluation().layers);
    tabs_ = new HTabControl(this, IDC_MODEL_TABS, kPages, kModelPageCount);
    grid_ = new LayerGrid(this, IDC_MODEL_NKGRID);
    params_ = new DblGrid(this, IDC_MODEL_FUNCTIONPARAMS, nullptr, 1, 0, false, nullptr, "%d");
    name_ = new TxtEdit(this, IDC_MODEL_NAME, kLayerNameSize - 1);
    for (int i = 0; i < 15; ++i)
        edits_[i] = new LayerValueEdit(this, kEdits[i].id, &kEdits[i].min, &kEdits[i].max);
    for (int i = 0; i < 5; ++i)
        switches_[i] = new V16Check(this, kSwitchIds[i]);
    // The peak edits get no range here, because it depends on the peak type and is set by
    // ShowPeakValues.
    for (int i = 0; i < 4; ++i)
        peakEdits_[i] = new LayerValueEdit(this, IDC_MODEL_PEAKVALUE + i);
    peakType_ = new RadioGroup(this, IDC_MODEL_PEAKTYPE, 5, 1, &peakKind_);
    peakNumberEdit_ = new S32Edit(this, IDC_MODEL_PEAKNUMBER, &peakNumber_, 1, 1);
    subLayers_ = new S32Edit(this, IDC_MODEL_SUBLAYERS, nullptr, 1, kMaxSubLayers);
    mixing_ = new RadioGroup(this, IDC_MODEL_MIXING, 5, 1, nullptr);
    difference_ = new V16Check(this, IDC_MODEL_DIFFERENCE, &differenceValue_);
    suppressData_ = new V16Check(this, IDC_MODEL_SUPPRESSDATA, &suppressValue_);
    fixPosition_ = new V16Check(this, IDC_MODEL_FIXPOSITION, &fixValue_);
    autoHide_ = new V16Check(this, IDC_MODEL_AUTOHIDE, &autoHideValue_);
    fromSubstrate_ = new V16Check(this, IDC_MODEL_FROMSUBSTRATE, &fromSubstrateValue_);
}

// Looks the current layer up anew at each call. A reference kept from before the list or its
// current index changed may denote another layer or one that has been removed.
OpticLayer& MLSimDialog::Layer() {
    LayerList& layers = frame_->Evaluation().layers;
    return *layers.At(layers.Current());
}

// The selection of the tab control, which is not always shownPage_: during a page change the two
// differ for a while, and TabChanged sets the selection back so that this returns the page being
// left.
int32_t MLSimDialog::Page() const {
    return tabs_->GetSel();
}

void MLSimDialog::SetupWindow() {
    HDialog::SetupWindow();
    tabs_->SetSel(shownPage_);
    tabs_->ShowPage(-1);
    FollowGrid();
    // Connected after the first SetSel, so that restoring the page is not taken for a page change.
    // The bar is also the context object, which ends the connection together with the bar.
    if (auto* bar = qobject_cast<QTabBar*>(tabs_->Widget()))
        QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int k) { TabChanged(k); });
    RefreshLayers();
}

void MLSimDialog::RefreshLayers() {
    // The frame may ask for a refresh before the window exists; SetupWindow does it then.
    if (!IsCreated()) return;
    layers_->Refresh(-1);
    LoadLayer();
}

// Points the controls at the current layer's fields and shows their values. The controls keep
// addresses inside that layer, so this has to run again after the current layer changes or is
// replaced. Inputs not applied before are lost, which is why many handlers call ApplyAll first.
void MLSimDialog::LoadLayer() {
    if (!IsCreated()) return;
    OpticLayer& layer = Layer();
    P& p = layer.p;
    name_->Bind(p.name, kLayerNameSize);
    name_->Refresh();
    // Each edit gets the address of its field in this layer, formed from the member pointer in
    // kEdits, together with its range.
    for (int i = 0; i < 15; ++i)
        edits_[i]->BindVarRange(&(p.*kEdits[i].field), kEdits[i].min, kEdits[i].max);
    for (int i = 0; i < 5; ++i)
        switches_[i]->Bind(&SwitchField(p, i));
    subLayers_->BindVarRange(&p.subLayers, 1, kMaxSubLayers);
    mixing_->Bind(&p.mixingModel);
    // These boxes mirror the state of the frame and the layer list, which can change outside the
    // dialog, so the state is read again on each load.
    differenceValue_ = frame_->DifferenceShown() ? 1 : 0;
    difference_->SetCheck(differenceValue_);
    suppressValue_ = frame_->Display().simulationShown ? 1 : 0;
    suppressData_->SetCheck(suppressValue_);
    fromSubstrateValue_ = frame_->Evaluation().layers.NumberingFromSubstrate() ? 1 : 0;
    fromSubstrate_->SetCheck(fromSubstrateValue_);
    // In dockFlags_ bit 1 is the fixed position and bit 8 the automatic hiding.
    fixPosition_->SetCheck(dockFlags_ & 1);
    autoHide_->SetCheck((dockFlags_ & 8) ? 1 : 0);
    ShowPeak(peakNumber_);
    // The grid takes the layer when its page shows.
    grid_->SetLayer(nullptr, true);
    // ShowPeak has already run an update, which on page 1 gave the grid the layer. The grid's
    // layer has been cleared since, so this pass makes it copy the table afresh instead of keeping
    // its old arrays.
    UpdatePage();
}

// Releases the name, value edits, switches, sublayer count, mixing group and n,k grid from the
// layer. The peak edits stay bound, as their variables are members of the dialog. LoadLayer makes
// the bindings again.
void MLSimDialog::Detach() {
    name_->Bind(nullptr, 0);
    for (DblEdit* e : edits_)
        e->BindVar(nullptr);
    for (V16Check* c : switches_)
        c->Bind(nullptr);
    subLayers_->BindVar(nullptr);
    mixing_->Bind(nullptr);
    grid_->SetLayer(nullptr, true);
}

// Brings the selected page into line with the layer: which controls are enabled, and what the
// grids show. The other pages are left as they are and follow when TabChanged selects them.
void MLSimDialog::UpdatePage() {
    if (!IsCreated()) return;
    OpticsEvaluation& eval = frame_->Evaluation();
    const bool multi = !eval.layers.IsSingleLayer();
    P& p = Layer().p;
    switch (Page()) {
    case 0: {
        // The button does one of three things, and its text follows the branches of CmDelete: in
        // multilayer mode with one layer left it leads to the single layer, in single-layer mode
        // to the multilayer, and otherwise it deletes the layer.
        const char* deleteText = multi && eval.layers.Count() < 2 ? "--> Single-Layer"
                                 : !multi                         ? "--> Multi-Layer"
                                                                  : "Schicht löschen";
        GetDlgItem(IDC_MODEL_DELETE)->SetWindowText(deleteText);
        EnableDlgItem(this, IDC_MODEL_MOVE, multi);
        EnableDlgItem(this, IDC_MODEL_INSERT, multi);
        // A negative result means that the evaluation has no series of that category. Categories 0
        // and 3 count as transmission and 1 as reflection.
        const bool transmission =
            FindSeriesOfCategory(eval, 0) >= 0 || FindSeriesOfCategory(eval, 3) >= 0;
        const bool reflection = FindSeriesOfCategory(eval, 1) >= 0;
        EnableDlgItem(this, 8583, !multi && transmission);
        EnableDlgItem(this, 8578, !multi && transmission);
        // The thickness range needs transmission in single-layer mode but reflection in multilayer
        // mode; a multilayer with transmission data alone leaves 8576 and 8580 disabled.
        const bool range = (!multi && transmission) || (multi && reflection);
        EnableDlgItem(this, 8576, range);
        EnableDlgItem(this, 8580, range);
        break;
    }
    case 1:
        // Repeated updates do not reload the table: for the layer it already has, SetLayer only
        // adjusts the editability.
        grid_->SetLayer(&Layer(), p.ownBasisOn != 0);
        break;
    case 2:
        for (uint16_t id : kBandEdgeControls)
            EnableDlgItem(this, id, p.bandEdgeOn != 0);
        break;
    case 3: {
        const bool on = p.peaksOn != 0;
        peakType_->EnableWindow(on);
        // Kind 0 means that no type is chosen, so there are no values to edit. For kind 3 the
        // position alone stays disabled.
        const bool values = on && peakKind_ > 0;
        for (int i = 0; i < 4; ++i)
            EnableDlgItem(this, IDC_MODEL_PEAKVALUE + i, values && !(i == 0 && peakKind_ == 3));
        break;
    }
    case 4: {
        const bool mixed = p.mixingModel != kMixNone;
        EnableDlgItem(this, IDC_MODEL_VOLUMEFRACTION, mixed);
        // The parameters of the volume-fraction function, one row each.
        UserFunctionParams& values = Layer().volumeFraction.params;
        // A function without parameters gets a null array and zero rows, so the rows of the layer
        // shown before do not remain.
        if (values.count > 0) {
            params_->SetData(values.values.data(), 1, values.count, false, nullptr, "%d");
            params_->EnableWindow(mixed);
        } else {
            params_->SetData(nullptr, 1, 0, false, nullptr, "%d");
        }
        EnableDlgItem(this, IDC_MODEL_SUBLAYERS, mixed);
        break;
    }
    default:
        break;
    }
}

// Runs when the tab bar has already switched. It goes back to the old page, applies that page's
// values and moves on only if they are accepted, so a wrong value keeps its page open.
void MLSimDialog::TabChanged(int tab) {
    if (tab == shownPage_) return;
    // The edits of the page left must hold valid values.
    const int32_t wanted = tab;
    // ApplyAll decides by Page() which fields to check, so the page being left has to be the
    // selected one while it runs.
    tabs_->SetSel(shownPage_);
    const bool valid = ApplyAll();
    tabs_->SetSel(valid ? wanted : shownPage_);
    tabs_->ShowPage(-1);
    FollowGrid();
    if (valid) {
        // Updated after a successful change only; after a refusal it still names the page to which
        // the selection returned.
        shownPage_ = wanted;
        UpdatePage();
        Changed();
    }
}

void MLSimDialog::FollowGrid() {
    // The grids' frames, bars and cell editors are windows of the dialog: they
    // show with their grid's page only.
    const struct {
        TGrid* grid;
        int32_t page;
    } grids[2] = {{grid_, 1}, {params_, 4}};
    for (const auto& g : grids) {
        // Both grids are laid out first, and the parts of a grid whose page is not selected are
        // hidden afterwards, so that the layout cannot leave them showing on another page.
        g.grid->Relayout();
        if (Page() == g.page) continue;
        if (g.grid->Frame()) g.grid->Frame()->ShowWindow(win::SW_HIDE);
        for (win::Window* bar : {static_cast<win::Window*>(g.grid->VerticalBar()),
                                 static_cast<win::Window*>(g.grid->HorizontalBar()),
                                 static_cast<win::Window*>(g.grid->RowBar()),
                                 static_cast<win::Window*>(g.grid->TitleBar())})
            if (bar) bar->ShowWindow(win::SW_HIDE);
        // The cell editor is found as the control whose id follows that of its grid.
        if (win::Window* editor = GetDlgItem(g.grid->GetId() + 1)) editor->ShowWindow(win::SW_HIDE);
    }
}

void MLSimDialog::CmPageMnemonic(win::UINT id) {
    tabs_->MnemonicCommand(id);
}

// Checks the page shown and then commits the value edits, sublayer count, mixing model, name and
// switches together. When it returns false these have not been committed, and the callers give up
// their action.
bool MLSimDialog::ApplyAll() {
    // A focus change or message box during the checks can lead back here. The inner call returns
    // false, so its caller stops, and the outer call finishes the work.
    if (applying_) return false;
    applying_ = true;
    bool ok = true;
    // The edits of the page shown (while a page change runs, the page left); a
    // refused value stays in its field until it is mended, modified or not.
    const int32_t page = Page();
    for (int i = 0; i < 15; ++i) {
        LayerValueEdit* e = edits_[i];
        // Only the fields of the page shown are tested: indices 0 to 3 on page 0, 4 to 14 on page
        // 2. Those of the other pages were tested when their page was left.
        if ((i < 4 ? 0 : 2) == page && !e->Check()) {
            e->SetFocus();
            ok = false;
            break;
        }
    }
    if (ok && page == 4 && !subLayers_->IsValid(false)) ok = false;
    // A value typed into a grid's cell goes with the others.
    if (ok && page == 1 && grid_->IsEditorModified() && !grid_->StoreEditor(true)) ok = false;
    if (ok && page == 4 && params_->IsEditorModified() && !params_->StoreEditor(true)) ok = false;
    // ApplyPeak stores the peak itself, so on page 3 the peak is already in the layer when the
    // commits below run.
    if (ok && page == 3 && !ApplyPeak()) ok = false;
    if (ok) {
        // The commits cover all pages and not just the one checked. While applying_ is set,
        // EvCommand does not react to their change notices, so the model is not recalculated once
        // per field.
        for (DblEdit* e : edits_)
            e->Commit();
        subLayers_->Commit();
        mixing_->StoreValue();
        name_->Store();
        for (V16Check* s : switches_)
            s->Store();
        frame_->ModifiedState(1);
    }
    // Cleared on success and refusal alike; if it stayed set, each later ApplyAll would fail.
    applying_ = false;
    return ok;
}

void MLSimDialog::Changed() {
    frame_->ParametersChanged();
}

// Applies a single field when its edit reports a change, without checking the rest of the page.
// Other commands, and notices that arrive during ApplyAll, go to the base class.
bool MLSimDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    if (notifyCode == kEditChangeCode && !applying_) {
        for (DblEdit* e : edits_) {
            if (e->GetId() != int(id)) continue;
            // Commit reports whether the value was taken over, so leaving a field untouched starts
            // no new calculation.
            if (e->Commit()) Changed();
            return true;
        }
        for (DblEdit* e : peakEdits_) {
            if (e->GetId() != int(id)) continue;
            ApplyPeak(); // applies the whole peak, the model follows when it changed
            return true;
        }
    }
    return HDialog::EvCommand(id, control, notifyCode);
}

void MLSimDialog::CmOk() {
    // Enter: the values typed so far apply; the dialog stays.
    if (!ApplyAll()) return;
    // Runs after ApplyAll, because it binds and shows the fields again and would discard inputs
    // that had not been applied.
    RefreshLayers();
    Changed();
}

void MLSimDialog::CmCancel() {
    Destroy(win::IDCANCEL);
}

bool MLSimDialog::CanClose() {
    // A refused value keeps the dialog open.
    if (!ApplyAll()) return false;
    Changed();
    return HDialog::CanClose();
}

void MLSimDialog::CmLayerSelected() {
    // The choice is read first, while the list still shows it; ApplyAll then works on the old
    // layer, which stays current until SetCurrent. After a refusal the list is refreshed to show
    // the old layer again.
    const int32_t chosen = layers_->SelectedLayer();
    if (!ApplyAll()) {
        layers_->Refresh(-1);
        return;
    }
    // Without a selection the index may be negative; layer 0 is taken then.
    frame_->Evaluation().layers.SetCurrent(std::max(chosen, 0));
    peakNumber_ = 1;
    LoadLayer();
    Changed();
}

void MLSimDialog::CmSwitch() {
    // The handler is not told which switch was clicked, so it stores all five. UpdatePage reads
    // the flags from the layer and has to come after this.
    for (V16Check* s : switches_)
        s->Store();
    if (Page() == 1) grid_->SetEditable(Layer().p.ownBasisOn != 0);
    UpdatePage();
    frame_->ModifiedState(1);
    Changed();
}

void MLSimDialog::CmLoadNk() {
    // NkLoaded binds the fields again, so open inputs have to be in the layer before the file is
    // loaded.
    if (!ApplyAll()) return;
    RefFileDialog dialog(this, frame_, &Layer().reference);
    if (dialog.Execute() != win::IDOK) return;
    NkLoaded();
}

// The common end of loading by dialog and by drop.
void MLSimDialog::NkLoaded() {
    // Has to come before LoadLayer: the grid shows n(E=0) in its row 0 whatever the table holds
    // there, so a table starting above 0 would have its first point covered.
    StartTableAtZero(Layer().reference, Layer().p.indexE0);
    Layer().p.ownBasisOn = 1;
    LoadLayer();
    frame_->ModifiedState(1);
    Changed();
}

// Loads the first dropped file into the current layer's table. Returns 0 when there is no usable
// name and 1 once a load was tried, whether or not it succeeded.
win::LRESULT MLSimDialog::EvDropFiles(win::WPARAM wParam, win::LPARAM) {
    const win::DropHandle* drop = win::DropHandleFromWParam(wParam);
    // The table shows only on its own page; a cell input there that is still
    // open is left to the table the file replaces (or keeps, when it fails).
    if (!drop || drop->names.empty()) return 0;
    std::string name;
    GetDroppedFileName(*drop, 0, name, true);
    if (name.empty()) return 0;
    // Further drops wait until this one is loaded.
    grid_->DragAcceptFiles(false);
    DialogReferenceHost host(*this);
    const char* error = LoadLayerReferenceFile(frame_->Evaluation(), Layer().reference, name, host);
    // Switched on again before the error is looked at, so that a failed load does not leave the
    // grid closed to further drops.
    grid_->DragAcceptFiles(true);
    if (error) {
        // An empty error text still means failure, but one that gets no box.
        if (*error) ErrorBoxTitled(this, error, name.c_str());
        return 1;
    }
    NkLoaded();
    return 1;
}

void MLSimDialog::CmDataStyle(win::UINT id) {
    // The style is the distance from the first id of the range, so the style ids have to stay in
    // the order of the frame's styles.
    frame_->SetDataSlotStyle(int32_t(id) - IDC_MODEL_STYLELINE);
}

void MLSimDialog::CmPageHelp() {
    ShowHelpOnId(this, kModelPageHelp + Page());
}

void MLSimDialog::CmForwardFunctionKey(win::UINT id) {
    // The key as the optics window would have got it (the modifiers are still
    // held): its own keys decide the command.
    const win::MSG key{frame_->GetHandle(), win::WM_KEYDOWN, win::WPARAM(id - 15000),
                       win::KeyMessageLParam(false, false, false)};
    // A frame without a table, or a key without an entry, does nothing.
    if (const win::AccelTable* keys = win::FindAccelTable(frame_->MenuId()))
        if (const int command = keys->Lookup(key))
            win::Window::RouteCommand(frame_, win::UINT(command));
}

bool MLSimDialog::PreProcessMsg(win::MSG& msg) {
    // Looked up once and kept for all later messages. The dialog's accelerators come first, so a
    // key they use does not reach the base class.
    static const win::AccelTable* keys = win::FindAccelTable(kModelAccelerators);
    if (keys && keys->Translate(*this, msg)) return true;
    return HDialog::PreProcessMsg(msg);
}

void MLSimDialog::CmMixing() {
    // UpdatePage reads the mixing model from the layer, so the selection has to be stored first.
    mixing_->StoreValue();
    UpdatePage();
    Changed();
}

void MLSimDialog::CmPresets() {
    LayerInit target;
    FilmInitDialog dialog(frame_, target, false, kPresetCaption);
    // OK without a chosen preset leaves a negative option and changes nothing.
    if (dialog.RunModal() != win::IDOK || target.option < 0) return;
    target.ApplyTo(Layer());
    Layer().AddFreeCarrierPeak();
    // The preset has written to the layer behind the controls, which need to show the new values.
    LoadLayer();
    Changed();
}

void MLSimDialog::CmInsert() {
    if (layers_->SelectedLayer() < 0 || !ApplyAll()) return;
    LayerInit target;
    FilmInitDialog dialog(frame_, target, true, kInsertLayerCaption);
    if (dialog.RunModal() != win::IDOK) return;
    // The first flag selects the multilayer mode, which a model with an inserted layer needs;
    // RefreshLayers then binds the controls to the layer that is current now.
    SetLayerModelMode(frame_->Evaluation(), frame_->Display(), *frame_, true, false);
    RefreshLayers();
    Changed();
}

// Moves the current layer by inserting a copy at the target and removing the original. Nothing
// happens with fewer than two layers, after a refused input or when the target is the old place.
void MLSimDialog::CmMove() {
    LayerList& layers = frame_->Evaluation().layers;
    if (layers.Count() < 2 || !ApplyAll()) return;
    const int32_t current = std::max<int32_t>(layers.Current(), 0);
    char prompt[128];
    std::snprintf(prompt, sizeof prompt,
                  "Aktuelle Schicht (%d) verschieben an\n die Position der Schicht:",
                  layers.DisplayNumber(current));
    double number = layers.DisplayNumber(current);
    if (!frame_->AskNumber(kLayerParametersCaption, prompt, number, 1, layers.Count())) return;
    // The user deals in displayed numbers, which may count from the substrate, so the answer is
    // turned back into an index before it is compared.
    const int32_t target = layers.IndexFromNumber(int32_t(number));
    if (target < 0 || target == current) return;
    OpticLayer* moved = new OpticLayer(0);
    // The copy has to be made before Remove, after which this index no longer denotes the layer.
    moved->Assign(*layers.At(current));
    layers.Remove(current);
    // The target counts in the list without the old entry, which puts the layer exactly there:
    // moving index 0 to 2 in A, B, C leaves B, C after the removal and gives B, C, A.
    layers.Insert(target, moved);
    layers.SetCurrent(target);
    RefreshLayers();
    Changed();
}

// Does what the button's text set in UpdatePage says: changes to multilayer mode, deletes the
// current layer after a question, or, with one layer left, returns to single-layer mode.
void MLSimDialog::CmDelete() {
    OpticsEvaluation& eval = frame_->Evaluation();
    LayerList& layers = eval.layers;
    if (layers.IsSingleLayer()) {
        SetLayerModelMode(eval, frame_->Display(), *frame_, true, false);
        const P& p = Layer().p;
        // The warning comes only if the layer uses one of these effects; a coherence of 1 and
        // zeros for the other two count as unused.
        if (p.thicknessRange != 0.0 || p.scattering != 0.0 || p.coherence != 1.0)
            frame_->Warning("Multilayer-Auswertung:", kMultiLayerWarning);
    } else if (layers.Count() > 1) {
        char question[64];
        std::snprintf(question, sizeof question, "Aktuelle Schicht (%d) löschen?",
                      layers.DisplayNumber(layers.Current()));
        if (!frame_->AskYesNo(kLayerParametersCaption, question)) return;
        layers.Remove(layers.Current());
        // If the last layer was removed, the index now points past the end: of three layers with
        // current index 2, two remain and the index becomes 1.
        if (layers.Current() >= layers.Count()) layers.SetCurrent(layers.Count() - 1);
    } else {
        SetLayerModelMode(eval, frame_->Display(), *frame_, false, false);
        if (eval.angle != 0.0) frame_->Note("SingleLayer-Auswertung:", kSingleLayerNote);
    }
    RefreshLayers();
    Changed();
}

void MLSimDialog::CmCopy() {
    if (!ApplyAll()) return;
    EvaluationParts parts;
    frame_->FillEvaluationParts(parts);
    // A null result means success; a text is the error to show.
    if (const char* error =
            CopyLayerToClipboard(frame_->GetHandle(), frame_->Evaluation(), Layer(), parts))
        frame_->ErrorBox("", error);
}

void MLSimDialog::CmOverview() {
    if (!ApplyAll()) return;
    LayerDialog dialog(this, frame_->Evaluation().layers);
    if (dialog.RunModal() != win::IDOK) return;
    RefreshLayers();
    Changed();
}

void MLSimDialog::CmPeakList() {
    if (!ApplyAll()) return;
    GaussDialog dialog(frame_);
    dialog.RunModal();
    // The dialog works with its own copy of the peak, so it reads the peak again however the list
    // was closed. A number that no longer exists is mended by ShowPeak.
    ShowPeak(peakNumber_);
}

win::LRESULT MLSimDialog::EvGridModified(win::WPARAM code, win::LPARAM state) {
    // A state of 0 reports no change to take over, so neither the table nor the model is touched.
    if (state == 0) return 0;
    // A changed n(E=0) is the layer's already; anything else is the table.
    if (int(code) != kLayerGridIndexChanged) grid_->WriteBack();
    frame_->ModifiedState(1);
    Changed();
    return 0;
}

win::LRESULT MLSimDialog::EvParameterChanged(win::WPARAM, win::LPARAM) {
    frame_->ModifiedState(1);
    Changed();
    return 0;
}

win::LRESULT MLSimDialog::EvGridMenu(win::WPARAM, win::LPARAM point) {
    const auto* at = reinterpret_cast<const win::POINT*>(point);
    // The LPARAM carries the address of the screen point; without one the menu opens at 0, 0.
    grid_->ShowLayerMenu(at ? *at : win::POINT{0, 0});
    return 1;
}

void MLSimDialog::CmVolumeFraction() {
    if (!ApplyAll()) return;
    OpticLayer& layer = Layer();
    // The text before and after is compared, so that OK with an unchanged function starts no new
    // calculation.
    const std::string before = layer.VolumeFractionText();
    VolFracDialog dialog(this, layer.volumeFraction, layer.p.subLayers);
    if (dialog.RunModal() != win::IDOK || before == layer.VolumeFractionText()) return;
    // The function may now have other parameters, so page 4 has to hand their array and count to
    // the grid again.
    UpdatePage();
    Changed();
}

void MLSimDialog::CmDifference() {
    frame_->ToggleDifferenceCurves();
}

void MLSimDialog::CmSuppressData() {
    // The model alone in the plot: the data curves step back.
    const bool wanted = suppressData_->GetCheck() == win::BST_CHECKED;
    // The frame offers only a toggle, so it is called just when the box and the present state
    // differ; an unconditional call could turn the wish round.
    if (wanted != frame_->Display().simulationShown) frame_->ToggleLayerSimulation();
}

void MLSimDialog::CmFixPosition() {
    // The offset is recorded while the position is still free, before the bit below can fix it.
    if (!(dockFlags_ & 1)) RecordDockOffset();
    dockFlags_ = (dockFlags_ & ~1u) | (fixPosition_->GetCheck() == win::BST_CHECKED ? 1u : 0u);
}

void MLSimDialog::SetDockFlags(uint32_t flags) {
    // Only the low four bits are kept: 0x1F becomes 0xF. The call may come before the window
    // exists; LoadLayer sets the boxes later.
    dockFlags_ = flags & 0xF;
    if (fixPosition_->IsCreated()) fixPosition_->SetCheck(dockFlags_ & 1);
    if (autoHide_->IsCreated()) autoHide_->SetCheck((dockFlags_ & 8) ? 1 : 0);
}

void MLSimDialog::CmAutoHide() {
    dockFlags_ = (dockFlags_ & ~8u) | (autoHide_->GetCheck() == win::BST_CHECKED ? 8u : 0u);
}

void MLSimDialog::CmDock() {
    // While the dialog is being moved, its offsets are left alone. Otherwise the present offset is
    // kept as the previous one and the horizontal distance goes to 0 before docking.
    if (!(Dock().flags & kDockMoving)) {
        Dock().prevOffset = Dock().offset;
        Dock().offset.x = 0;
    }
    dockFlags_ |= 1;
    DockToParent(true);
    fixPosition_->SetCheck(1);
}

void MLSimDialog::CmFromSubstrate() {
    const bool on = fromSubstrate_->GetCheck() == win::BST_CHECKED;
    // Only the displayed numbers change and not the model, so the list is refreshed without a new
    // calculation.
    if (frame_->Evaluation().layers.SetNumberingFromSubstrate(on)) RefreshLayers();
}

// ---------------------------------------------------------------------------
// The peak page.

void MLSimDialog::ShowPeak(int32_t number) {
    OpticLayer& layer = Layer();
    const int32_t count = layer.peaks.Count();
    if (number >= 1 && number <= count) {
        peak_ = layer.peaks.Peaks()[number - 1];
    } else if (layer.p.peaksOn || count == 0) {
        number = count + 1;
        peak_ = GaussSet::DefaultPeak();
    } else {
        number = count;
        peak_ = layer.peaks.Peaks()[count - 1];
    }
    peakNumber_ = number;
    // The number edit writes to peakNumber_, so this second copy remembers which place peak_ came
    // from; ApplyPeak stores to that one.
    peakNumberShown_ = number;
    // One more than the number of peaks is allowed, because that place stands for a new peak.
    peakNumberEdit_->BindVarRange(&peakNumber_, 1, count + 1);
    peakKind_ = peak_.kind;
    peakType_->Bind(&peakKind_);
    ShowPeakValues();
}

void MLSimDialog::ShowPeakValues() {
    // The clamp keeps an unexpected type within the table's five entries.
    const PeakLabels& labels = kPeakLabels[std::clamp<int>(peakKind_, 0, 4)];
    double shown[4];
    // Converts into the units of the peak's type; n(E=0) is needed for this, and ApplyPeak passes
    // the same value on the way back.
    PeakToShown(peak_, Layer().p.indexE0, shown);
    for (int i = 0; i < 4; ++i) {
        // A Drude peak shows 0 for its position; a typed value becomes it.
        peakShown_[i] = i == 0 && peakKind_ == 3 ? 0.0 : shown[kShownOfEdit[i]];
        peakEdits_[i]->BindVarRange(&peakShown_[i], labels.min[i], labels.max[i]);
        // Without a type the labels keep their last texts; the edits are disabled then.
        if (peakKind_ != 0)
            if (win::Window* label = GetDlgItem(8660 + i)) label->SetWindowText(labels.text[i]);
    }
    UpdatePage();
}

// Takes the edits into peak_, stores peak_ in its place in the layer if it differs, and last
// follows a changed peak number. Returns false if a value or the number is refused.
bool MLSimDialog::ApplyPeak() {
    for (LayerValueEdit* e : peakEdits_)
        if (e->IsModified() && !e->Check()) return false;
    bool changed = false;
    // Asked before the loop below commits the fields and their modified state may be gone.
    for (DblEdit* e : peakEdits_)
        changed |= e->IsModified();
    for (DblEdit* e : peakEdits_)
        e->Commit();
    OpticLayer& layer = Layer();
    if (changed) {
        double shown[4];
        // Starts from the peak's present values and overlays the edits, so that a value not
        // overlaid is kept. That matters for kind 3, where a position shown as 0 must not replace
        // the real one.
        PeakToShown(peak_, layer.p.indexE0, shown);
        for (int i = 0; i < 4; ++i)
            if (!(i == 0 && peak_.kind == 3 && peakShown_[0] == 0.0))
                shown[kShownOfEdit[i]] = peakShown_[i];
        PeakFromShown(peak_, peak_.kind, shown, layer.p.indexE0);
    }
    const int32_t count = layer.peaks.Count();
    // The place the values were loaded from, and not peakNumber_, which may already be about to
    // change to the next peak.
    const int32_t number = peakNumberShown_;
    bool stored = false;
    // With two peaks, place 3 is the new one. Once it is inserted the count is 3, and a further
    // call takes the branch below, which replaces instead of adding again.
    if (number == count + 1) {
        // An untouched new peak is not added.
        if (!GaussSet::Equals(peak_, GaussSet::DefaultPeak())) {
            layer.peaks.Insert(-1, &peak_);
            stored = true;
        }
    } else if (number >= 1 && number <= count &&
               !GaussSet::Equals(peak_, layer.peaks.Peaks()[number - 1])) {
        // Reached only if the peak differs, so applying an unchanged peak starts no new
        // calculation.
        layer.peaks.Peaks()[number - 1] = peak_;
        stored = true;
    }
    if (stored) Changed();
    // Comes last, because ShowPeak overwrites peak_ and the peak shown until now has to be stored
    // by then.
    if (peakNumberEdit_->IsModified()) {
        if (!peakNumberEdit_->Commit()) return false;
        ShowPeak(peakNumber_);
    }
    return true;
}

void MLSimDialog::CmPeakType() {
    // No selection gives a negative number, which becomes type 0.
    const int16_t kind = int16_t(std::max(peakType_->GetSelection(), 0));
    // The values shown belong to the old type: they go first, then the peak
    // takes the new type and its values are shown in the new units.
    if (!ApplyPeak()) {
        // The old type is selected again, so that the buttons match the peak whose value was
        // refused.
        peakType_->Select(peak_.kind, false);
        return;
    }
    peak_.kind = kind;
    peakKind_ = kind;
    ShowPeakValues();
    // The fields have just been bound and are unmodified, so this call stores the new type, by
    // which peak_ now differs from the layer's peak.
    ApplyPeak();
}

// Keeps the displayed number on the same peak when the peak list is changed elsewhere. With peak 2
// shown and index 1, kind 0 makes it 3 and kind 1 makes it 1; at an index equal to the number,
// kind 0 still raises it while kind 1 leaves it.
void MLSimDialog::PeaksChanged(int32_t kind, int32_t, int32_t index) {
    if (!IsCreated()) return;
    index = std::abs(index);
    if (kind == 0 && index <= peakNumber_) ++peakNumber_;
    if (kind == 1 && index < peakNumber_) --peakNumber_;
    // Reads the peak anew in any case, since its values may have changed without its number;
    // ShowPeak also brings the number back into range.
    ShowPeak(peakNumber_);
}
