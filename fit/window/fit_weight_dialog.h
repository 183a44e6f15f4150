// FitWeightDialog "Gewichtung der Fitdaten": the weighting scheme of a fit
// window's data, and individual weights edited in a grid.
#pragma once

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class DblGrid;
class FitFrame;
class RadioGroup;
class TxtEdit;

inline constexpr int kFitWeightTemplate = 9760;
inline constexpr int32_t kFitWeightHelp = 8240;
inline constexpr int IDC_FITWEIGHT_DATASET = 9761;
inline constexpr int IDC_FITWEIGHT_CLIPBOARD = 9762;
inline constexpr int IDC_FITWEIGHT_COMPUTE = 9763;
inline constexpr int IDC_FITWEIGHT_FORMULA = 9764;
inline constexpr int IDC_FITWEIGHT_FILL = 9765;
inline constexpr int IDC_FITWEIGHT_GRID = 9770;
inline constexpr int IDC_FITWEIGHT_GROUP = 9772;
inline constexpr int IDC_FITWEIGHT_EQUAL = 9773;
inline constexpr int IDC_FITWEIGHT_INVERSE = 9774;
inline constexpr int IDC_FITWEIGHT_EXP = 9775;
inline constexpr int IDC_FITWEIGHT_SINGLE = 9776;

class FitWeightDialog : public HDialog {
public:
    explicit FitWeightDialog(FitFrame* frame);
    VQ_DECLARE_RESPONSE_TABLE(FitWeightDialog);

    const Arry& Working() const { return working_; }
    // The formula, shared by every weights dialog while the program runs.
    static NewStr& Formula();

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void Apply() override;
    void CmFill();
    void CmFromDataSet() { TakeFrom(2); }
    void CmFromClipboard() { TakeFrom(1); }
    // Evaluates the formula over FX, FY and FW (copies of the fit data and the
    // weights) into the weights.
    void CmCompute();

private:
    // Takes the weights over; false keeps the dialog open.
    bool Store();
    bool Ask(const char* question);
    // Fills the weights from a field of a data set (kind 2) or the clipboard (1).
    void TakeFrom(int32_t kind);
    // The grid drawn anew after the weights were filled in, its cell editor
    // with the new weight of its cell.
    void ShowWorking();

    FitFrame* frame_;
    Arry working_;
    Arry saved_;
    int16_t scheme_ = 0;
    RadioGroup* group_;
    DblGrid* grid_ = nullptr;
    TxtEdit* formula_;
};
