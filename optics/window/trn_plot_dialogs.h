// The dialogs of plots made from an optics evaluation: PlotOptDialog
// "Anzeigeoptionen für Kurven und Modellparameter" (parameter texts and the
// default styles of data and model curves) and TrnPSelDialog "Plot erstellen"
// (target plot and diagram, and which curves go into it).
#pragma once

#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <cstdint>

class BitCheck;
class Curve;
class RadioGroup;
class Velquo;

inline constexpr int kPlotOptTemplate = 7940;
inline constexpr int IDC_PLOTOPT_DATASTYLE = 7941;
inline constexpr int IDC_PLOTOPT_MODELSTYLE = 7942;
inline constexpr int IDC_PLOTOPT_CHECKS = 7951;
inline constexpr int IDC_PLOTOPT_MODE = 7955;
inline constexpr int kPlotSelTemplate = 7970;
inline constexpr int IDC_PLOTSEL_BITS = 7971;

// Bits of the plot-options word.
enum : uint32_t {
    kPlotParamModeMask = 0x3, // 0 none, 1 with simulations, 2 also without
    kPlotTextsFilm = 0x100,   // interference and band-edge data
    kPlotTextsPeaks = 0x200,  // absorption peaks
    kPlotTextsIntraband = 0x400,
    kPlotTextsShort = 0x800,
};

// Content bits of a plot request.
enum : int16_t {
    kPlotCurrentData = 1,
    kPlotMeasured = 2,
    kPlotSimulation = 4,
    kPlotSubstrate = 8,
    kPlotAllContent = 15,
};

// Where a plot of the evaluation goes and what it shows: the target plot
// window's id (0 a new window), its diagram (1-based, 0 a new one), the content
// bits and those that may be chosen.
struct TrnPlotRequest {
    int32_t windowId = 0;
    int32_t diagram = 0;
    int16_t content = kPlotMeasured;
    int16_t allowed = kPlotAllContent;
};

inline constexpr const char* kPlotConflictQuestion =
    "Die gleichzeitige Darstellung von Messwerten und Daten ergibt in der Regel\nKonflikte bei "
    "der Achsenbeschriftung und -skalierung!\n\n    Trotzdem diese Auswahl akzeptieren?";
inline constexpr const char* kPlotConflictCaption = "Plotauswahl";

class PlotOptDialog : public HDialog {
public:
    // Edits the options word and the two styles (data, model) in place on OK.
    PlotOptDialog(win::Window* parent, uint32_t& options, Curve* dataStyle, Curve* modelStyle);
    VQ_DECLARE_RESPONSE_TABLE(PlotOptDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmStyle(win::UINT id);

private:
    uint32_t& options_;
    Curve* styles_[2];
    int16_t mode_;
    int16_t texts_;
    RadioGroup* modes_;
    BitCheck* checks_;
};

class TrnPSelDialog : public PlotSelDialog {
public:
    TrnPSelDialog(win::Window* parent, Velquo* client, TrnPlotRequest& request);
    VQ_DECLARE_RESPONSE_TABLE(TrnPSelDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void FillDiagrams() override;

private:
    Velquo* client_;
    TrnPlotRequest& request_;
    // {plot number, diagram number} as the plot lists take them.
    int32_t target_[2];
    int16_t bits_;
    BitCheck* boxes_;
};
