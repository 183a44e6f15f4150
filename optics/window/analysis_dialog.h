// AnalyseDialog "Automatische Analysen": runs the interference and the
// band-edge analysis on the current layer of a single-film evaluation, each
// with an undo to the values before its first run, loads preset layer values
// and leads on to the model-parameter dialog ("Feinabgleich").
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class ASTEdit;
class TrnFrame;

inline constexpr int kAnalysisTemplate = 8700;
inline constexpr int32_t kAnalysisHelp = 7545;
inline constexpr int IDC_ANALYSIS_FILTER = 8701;
inline constexpr int IDC_ANALYSIS_PRESETS = 8702;
inline constexpr int IDC_ANALYSIS_INTERFERENCE = 8703;
inline constexpr int IDC_ANALYSIS_UNDOINTERFERENCE = 8704;
inline constexpr int IDC_ANALYSIS_BANDEDGE = 8705;
inline constexpr int IDC_ANALYSIS_UNDOBANDEDGE = 8706;
inline constexpr const char* kInterferenceTitle = "Interferenzanalyse:";
inline constexpr const char* kBandEdgeTitle = "Bandkantenanalyse:";
inline constexpr const char* kPresetCaption = "Vorgabewerte für ein Schichtmodell wählen";

class AnalyseDialog : public HDialog {
public:
    explicit AnalyseDialog(TrnFrame* frame);
    VQ_DECLARE_RESPONSE_TABLE(AnalyseDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;

    void CmInterference();
    void CmUndoInterference();
    void CmBandEdge();
    void CmUndoBandEdge();
    void CmPresets();

private:
    // The values each analysis changes, as they were before its first run.
    struct InterferenceValues {
        double thickness, resonanceEnergy, resonanceDamping, indexE0, coherence, thicknessRange;
    };
    struct BandEdgeValues {
        double absorptionStrength, bandGap;
        int16_t nAlphaEForm, bandEdgeOn;
    };
    void SaveInterference();
    void RestoreInterference();
    void SaveBandEdge();
    void RestoreBandEdge();

    TrnFrame* frame_;
    ASTEdit* filter_;
    uint32_t filterWidth_;
    bool interferenceSaved_ = false;
    bool bandEdgeSaved_ = false;
    InterferenceValues interference_{};
    BandEdgeValues bandEdge_{};
};
