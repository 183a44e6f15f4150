// The set-up dialogs of a fit window: the choice of a catalogue model
// (FitModlDialog) and the density and x range of the model curve
// (FitRangeDialog).
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class ASTEdit;
class DblEdit;
class FitFrame;
class HListBox;
class RadioGroup;
struct FitFunctionDesc;

inline constexpr int kFitModelTemplate = 9670;
inline constexpr int32_t kFitModelHelp = 8210;
inline constexpr int IDC_FITMODEL_LIST = 9671;
inline constexpr int IDC_FITMODEL_FORMULA = 9672;

inline constexpr int kFitRangeTemplate = 9710;
inline constexpr int32_t kFitRangeHelp = 8230;
inline constexpr int IDC_FITRANGE_COUNT = 9711;
inline constexpr int IDC_FITRANGE_LOW = 9712;
inline constexpr int IDC_FITRANGE_HIGH = 9713;
inline constexpr int IDC_FITRANGE_GROUP = 9720;
inline constexpr int IDC_FITRANGE_EXACT = 9721;
inline constexpr int IDC_FITRANGE_AUTO = 9722;
inline constexpr int IDC_FITRANGE_DEFINED = 9723;

class FitModlDialog : public HDialog {
public:
    // selection: in the current model's key, out the chosen entry's index in the
    // catalogue list.
    FitModlDialog(win::Window* parent, int32_t* selection);
    VQ_DECLARE_RESPONSE_TABLE(FitModlDialog);

    // The catalogue index of a list position.
    int32_t CatalogueIndex(int position) const;

protected:
    void SetupWindow() override;
    void ShowSelection();
    void ChooseByDoubleClick();

private:
    const FitFunctionDesc* const* list_;
    int32_t* selection_;
    int32_t userPosition_ = -1;
    HListBox* box_;
};

class FitRangeDialog : public HDialog {
public:
    explicit FitRangeDialog(FitFrame* frame);
    VQ_DECLARE_RESPONSE_TABLE(FitRangeDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void Apply() override;

private:
    void ShowSettings();
    // Validates and stores; false (the edit showed its message) on an error.
    bool Store();

    FitFrame* frame_;
    RadioGroup* group_;
    ASTEdit* count_;
    DblEdit* low_;
    DblEdit* high_;
};
