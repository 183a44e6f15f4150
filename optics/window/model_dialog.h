// MLSimDialog "Schicht-Daten", the non-modal model-parameter dialog of the
// optics window: the layer list, each layer's parameters on tab pages (base
// values, n,k basis, band edge, absorption peaks, mixing model, display
// settings) and the commands on the layer list. Every change goes into the
// layer and asks the window for a new model computation.
#pragma once

#include "optics/gauss_set.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class LayerValueEdit;
class DblGrid;
class HTabControl;
class LayerBox;
class LayerGrid;
class OpticLayer;
class RadioGroup;
class S32Edit;
class TrnFrame;
class TxtEdit;
class V16Check;

inline constexpr int kModelDialogTemplate = 8570;
inline constexpr int32_t kModelDialogHelp = 7511;
inline constexpr int IDC_MODEL_LAYERS = 8572;
inline constexpr int IDC_MODEL_TABS = 8573;
inline constexpr int IDC_MODEL_NAME = 8574;
inline constexpr int IDC_MODEL_THICKNESS = 8575;
inline constexpr int IDC_MODEL_BANDGAP = 8581;
inline constexpr int IDC_MODEL_BANDEDGE = 8586;
inline constexpr int IDC_MODEL_PEAKSON = 8585;
inline constexpr int IDC_MODEL_PEAKLIST = 8592;
inline constexpr int IDC_MODEL_NKBASIS = 8595;
inline constexpr int IDC_MODEL_LOADNK = 8596;
// The data curves' styles: line, dots, crosses (curve styles 0, 1, 2).
inline constexpr int IDC_MODEL_STYLELINE = 8635;
inline constexpr int IDC_MODEL_STYLEPLUS = 8637;
// "?": the help on the page shown (topic kModelPageHelp + page).
inline constexpr int IDC_MODEL_PAGEHELP = 1114;
inline constexpr int32_t kModelPageHelp = 7511;
// The dialog's keys: Ctrl+F3, F5 to F8 go on to the optics window as these
// commands (15000 + the virtual key).
inline constexpr int kModelAccelerators = 7820;
inline constexpr int kModelForwardFirst = 15114, kModelForwardLast = 15119;
inline constexpr int IDC_MODEL_URBACHPOSITION = 8597;
inline constexpr int IDC_MODEL_PRESETS = 8600;
inline constexpr int IDC_MODEL_INSERT = 8601;
inline constexpr int IDC_MODEL_MOVE = 8602;
inline constexpr int IDC_MODEL_DELETE = 8603;
inline constexpr int IDC_MODEL_COPY = 8604;
inline constexpr int IDC_MODEL_OVERVIEW = 8605;
inline constexpr int IDC_MODEL_PEAKVALUE = 8606; // .. 8609
inline constexpr int IDC_MODEL_PEAKTYPE = 8610;  // buttons 8611 .. 8615
inline constexpr int IDC_MODEL_PEAKNUMBER = 8616;
inline constexpr int IDC_MODEL_SUBLAYERS = 8617;
inline constexpr int IDC_MODEL_MIXING = 8618; // buttons 8619 .. 8623
inline constexpr int IDC_MODEL_VOLUMEFRACTION = 8625;
inline constexpr int IDC_MODEL_FUNCTIONPARAMS = 8626;
inline constexpr int IDC_MODEL_DIFFERENCE = 8630;
inline constexpr int IDC_MODEL_SUPPRESSDATA = 8631;
inline constexpr int IDC_MODEL_FIXPOSITION = 8632;
inline constexpr int IDC_MODEL_AUTOHIDE = 8633;
inline constexpr int IDC_MODEL_DOCK = 8634;
inline constexpr int IDC_MODEL_FROMSUBSTRATE = 8638;
inline constexpr int kModelPageCount = 6;
inline constexpr const char* kNoModelDialog = "Kann Modellierungsdialog nicht erzeugen!";
inline constexpr const char* kLayerParametersCaption = "Schicht-Parameter:";

class MLSimDialog : public HDialog {
public:
    explicit MLSimDialog(TrnFrame* frame);
    VQ_DECLARE_RESPONSE_TABLE(MLSimDialog);

    // Validates the edits of the present page and writes every control into
    // the layer; false (nothing written) when an edit is not valid.
    bool ApplyAll();
    // Binds the controls to the current layer and shows it.
    void LoadLayer();
    // Lets go of the layer's fields (its layer list is about to be replaced);
    // the next LoadLayer binds the controls again.
    void Detach();
    // The layer list and the page again (the layers changed outside).
    void RefreshLayers();
    // The peaks of the layer changed in the peak dialog.
    void PeaksChanged(int32_t kind, int32_t layer, int32_t index);
    int32_t Page() const;
    int32_t PeakNumber() const { return peakNumber_; }
    LayerGrid* Grid() const { return grid_; }
    DblGrid* ParameterGrid() const { return params_; }
    // Dock flags: bit 0 position fixed, bit 3 hidden automatically.
    uint32_t DockFlags() const { return dockFlags_; }
    void SetDockFlags(uint32_t flags);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    // A number field whose typed value was accepted (on leaving it or by
    // Enter) or stepped by a key applies that value at once.
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    void CmOk() override;
    void CmCancel() override;

    void CmLayerSelected();
    void CmPresets();
    void CmInsert();
    void CmMove();
    void CmDelete();
    void CmCopy();
    void CmOverview();
    void CmPeakList();
    void CmVolumeFraction();
    void CmSwitch();
    // "n,k aus Datei laden": the layer's n,k table from a reference.
    void CmLoadNk();
    // Files dropped on the n,k table: the first one loaded into the layer's
    // table as "n,k aus Datei laden" reads another file.
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    void CmDataStyle(win::UINT id);
    void CmPageHelp();
    void CmForwardFunctionKey(win::UINT id);
    bool PreProcessMsg(win::MSG& msg) override;
    void CmPeakType();
    void CmMixing();
    void CmDifference();
    void CmSuppressData();
    void CmFixPosition();
    void CmAutoHide();
    void CmDock();
    void CmFromSubstrate();
    void CmPageMnemonic(win::UINT id);
    win::LRESULT EvGridModified(win::WPARAM code, win::LPARAM state);
    win::LRESULT EvGridMenu(win::WPARAM, win::LPARAM point);
    win::LRESULT EvParameterChanged(win::WPARAM, win::LPARAM);

private:
    OpticLayer& Layer();
    void UpdatePage();
    void FollowGrid();
    void TabChanged(int tab);
    // Applies the changed values: the change flagged in the window, a new
    // model computation, the evaluation modified.
    void Changed();
    // The layer's table was loaded: the n,k basis is switched on and applied.
    void NkLoaded();
    // The peak page.
    void ShowPeak(int32_t number);
    bool ApplyPeak();
    void ShowPeakValues();

    TrnFrame* frame_;
    LayerBox* layers_;
    HTabControl* tabs_;
    LayerGrid* grid_;
    DblGrid* params_;
    TxtEdit* name_;
    LayerValueEdit* edits_[15];
    V16Check* switches_[5];
    LayerValueEdit* peakEdits_[4];
    RadioGroup* peakType_;
    S32Edit* peakNumberEdit_;
    S32Edit* subLayers_;
    RadioGroup* mixing_;
    V16Check* difference_;
    V16Check* suppressData_;
    V16Check* fixPosition_;
    V16Check* autoHide_;
    V16Check* fromSubstrate_;
    int16_t differenceValue_ = 0;
    int16_t suppressValue_ = 0;
    int16_t fixValue_ = 0;
    int16_t autoHideValue_ = 1;
    int16_t fromSubstrateValue_ = 0;
    int16_t peakKind_ = 0;
    int32_t peakNumber_ = 1;
    int32_t peakNumberShown_ = 1;
    double peakShown_[4] = {};
    GaussPeak peak_ = GaussSet::DefaultPeak();
    uint32_t dockFlags_ = 8;
    int32_t shownPage_ = 0;
    bool applying_ = false;
};
