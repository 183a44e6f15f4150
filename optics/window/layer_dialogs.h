// The dialogs over the layer list of an optics evaluation: FilmInitDialog
// "Schicht-Initialisierung" chooses a layer's initial values (a copy of another
// layer, one of the four templates, a layer model from the clipboard or a
// file); LayerBox lists the layers by name; LayerDialog "Schicht Übersicht"
// shows one line per layer, picks the current layer and copies the lines.
#pragma once

#include "optics/optic_layer.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>

class LayerList;
class RadioGroup;
class TrnFrame;

inline constexpr int kFilmInitTemplate = 8720;
inline constexpr int32_t kFilmInitHelp = 7530;
inline constexpr int IDC_FILMINIT_GROUP = 8721;
inline constexpr int IDC_FILMINIT_COPY = 8722;
inline constexpr int IDC_FILMINIT_CLIPBOARD = 8727;
inline constexpr int IDC_FILMINIT_FILE = 8728;
inline constexpr int IDC_FILMINIT_LAYERS = 8730;
inline constexpr int kLayerOverviewTemplate = 8797;
inline constexpr int32_t kLayerOverviewHelp = 7570;
inline constexpr int IDC_LAYEROVERVIEW_LIST = 8798;
inline constexpr int IDC_LAYEROVERVIEW_COPY = 8799;
inline constexpr const char* kCopyPrefix = "Kopie von ";
inline constexpr const char* kInsertLayerCaption =
    "Schicht über der aktuellen einfügen - Vorgabewerte für Modell wählen:";

// The result of the layer initialisation: a layer with the chosen option (-1
// none, 0 copy, 1..4 template, 5 clipboard, 6 file) and, for a template, its
// parameter block.
struct LayerInit : OpticLayer {
    LayerInit() : OpticLayer(-1) {}
    int32_t option = -1;
    const OpticLayerParams* block = nullptr;
    // Applies the result to a layer: the template block, else a copy of this
    // layer, whose name then gets "Kopie von " when the layer had none.
    void ApplyTo(OpticLayer& layer) const;
};

// The combo box of the layers of a list: entry j is the label of layer j; one
// index may be left out.
class LayerBox : public win::ComboBox {
public:
    LayerBox(win::Window* parent, int id, LayerList& layers);
    // Fills the box (one entry in a single-layer evaluation), leaving out
    // `excluded`, and selects the current layer; enabled only when the layer
    // model is in use.
    void Refresh(int32_t excluded);
    // The layer index of the selected entry; -1 when none.
    int32_t SelectedLayer() const;

private:
    LayerList& layers_;
    int32_t excluded_ = -1;
};

class FilmInitDialog : public HDialog {
public:
    // insert: the inserting mode of the model dialog, else replace mode.
    FilmInitDialog(TrnFrame* frame, LayerInit& target, bool insert, const char* caption);
    VQ_DECLARE_RESPONSE_TABLE(FilmInitDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmOptionChanged();

private:
    TrnFrame* frame_;
    LayerInit& target_;
    bool insert_;
    std::string caption_;
    int16_t option_ = 0;
    RadioGroup* group_;
    LayerBox* box_;
};

// The one-line summary of layer `index` as the overview lists it.
std::string LayerSummary(LayerList& layers, int32_t index);

class LayerDialog : public HDialog {
public:
    LayerDialog(win::Window* parent, LayerList& layers);
    VQ_DECLARE_RESPONSE_TABLE(LayerDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmCopy();

private:
    LayerList& layers_;
    win::ListBox* list_;
};
