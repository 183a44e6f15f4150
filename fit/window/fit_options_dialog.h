// FitPOptDialog "Anzeigeoptionen für Fit-Parameter": whether plots made from a
// fit show the parameter text, the template of that text, and the styles of the
// data, model and difference curves of such plots.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class FitFrame;
class V16Check;

inline constexpr int kFitOptionsTemplate = 9680;
inline constexpr int32_t kFitOptionsHelp = 8225;
inline constexpr int IDC_FITOPT_SHOW = 9681;
inline constexpr int IDC_FITOPT_FORMULA = 9682;
inline constexpr int IDC_FITOPT_TEMPLATE = 9683;
inline constexpr int IDC_FITOPT_NAME = 9684;
inline constexpr int IDC_FITOPT_LINE = 9685;
inline constexpr int IDC_FITOPT_COLUMN = 9686;
inline constexpr int IDC_FITOPT_OK = 9687;
inline constexpr int IDC_FITOPT_DATASTYLE = 9688;
inline constexpr int IDC_FITOPT_MODELSTYLE = 9689;
inline constexpr int IDC_FITOPT_DIFFSTYLE = 9690;
inline constexpr int32_t kLabelTemplateLimit = 511;

// The template as the edit shows it: each backslash-n a line break (CR LF); and
// back, each CR LF the two characters backslash and n.
std::string LabelTemplateToEdit(const char* format);
std::string LabelTemplateFromEdit(const std::string& text);

class FitPOptDialog : public HDialog {
public:
    explicit FitPOptDialog(FitFrame* frame);
    VQ_DECLARE_RESPONSE_TABLE(FitPOptDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;

    void CmNewLine();
    void CmOk() override { CloseWindow(win::IDOK); }
    void CmLineDefault() { SetDefault(",  "); }
    void CmColumnDefault() { SetDefault("\r\n"); }
    void CmStyle(win::UINT id);

private:
    void SetDefault(const char* separator);

    FitFrame* frame_;
    int16_t show_;
    V16Check* check_;
};
