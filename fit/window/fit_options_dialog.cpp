// The plot-options dialog of the fit window.
#include "fit/window/fit_options_dialog.h"

#include "fit/models/fit_model.h"
#include "fit/window/fit_frame.h"
#include "fit/window/fit_window_register.h"
#include "platform/qt/controls.h"
#include "plot/model/curve.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"
#include "plotdlg/curve_dialog.h"
#include "uikit/controls/bound_check.h"

#include <string>

namespace {

// Edits how plots made from a fit are labelled and styled. SetupWindow fills the controls from the
// frame's model, the two default commands only rewrite the template edit, and CanClose writes the
// check box and the template back. The style buttons go another way and open a curve dialog on the
// frame's own template curves. The captions stand in the order of the style button ids, because
// CmStyle uses one index for both.
constexpr const char* kStyleCaptions[3] = {"Muster für Datenkurven in Plots",
                                           "Muster für Modellkurven in Plots",
                                           "Muster für Differenzkurven in Plots"};

} // namespace

std::string LabelTemplateToEdit(const char* format) {
    std::string out;
    for (const char* p = format ? format : ""; *p; ++p) {
        // The four characters a, backslash, n, b become a, CR, LF, b. A backslash before another
        // character is copied as it is, and at the end of the text p[1] reads the closing zero.
        if (p[0] == '\\' && p[1] == 'n') {
            out += "\r\n";
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string LabelTemplateFromEdit(const std::string& text) {
    NewStr out;
    EscapeText(text.c_str(), out, kEscapeLineEnd);
    return out.Text();
}

// Enter in a dialog sends IDOK, so that id breaks the line and the OK button needs an id of its
// own.
VQ_DEFINE_RESPONSE_TABLE(FitPOptDialog, HDialog,
                         win::OnCommand<&FitPOptDialog::CmNewLine>(win::IDOK),
                         win::OnCommand<&FitPOptDialog::CmOk>(IDC_FITOPT_OK),
                         win::OnCommand<&FitPOptDialog::CmLineDefault>(IDC_FITOPT_LINE),
                         win::OnCommand<&FitPOptDialog::CmColumnDefault>(IDC_FITOPT_COLUMN),
                         win::OnCommandRange<&FitPOptDialog::CmStyle>(IDC_FITOPT_DATASTYLE,
                                                                      IDC_FITOPT_DIFFSTYLE));

FitPOptDialog::FitPOptDialog(FitFrame* frame)
    : HDialog(frame, FitwinDialog({kFitOptionsHelp, kFitOptionsTemplate, nullptr, nullptr})),
      frame_(frame), show_(int16_t(frame->plotLabelFlags & 1)),
      check_(new V16Check(this, IDC_FITOPT_SHOW, &show_)) {}

void FitPOptDialog::SetupWindow() {
    HDialog::SetupWindow();
    FitModel* model = frame_->Model();
    if (!model) return;
    SetDlgItemText(IDC_FITOPT_NAME, model->Title());
    SetDlgItemText(IDC_FITOPT_FORMULA, LabelTemplateToEdit(ModelFormulaText(*model)));
    if (auto* edit = dynamic_cast<win::Edit*>(GetDlgItem(IDC_FITOPT_TEMPLATE))) {
        edit->LimitText(kLabelTemplateLimit);
        edit->SetText(LabelTemplateToEdit(model->LabelFormat()));
    }
}

// Changes only the text in the edit; the model gets it in CanClose. The column separator is
// already a CR LF, as the edit needs it.
void FitPOptDialog::SetDefault(const char* separator) {
    FitModel* model = frame_->Model();
    if (!model) return;
    char text[kLabelTemplateLimit + 1];
    const FitFunctionDesc* desc = model->Desc();
    BuildFitLabelFormat(text, sizeof text, desc ? desc->labelPattern : nullptr, model->ParamCount(),
                        separator);
    SetDlgItemText(IDC_FITOPT_TEMPLATE, text);
}

void FitPOptDialog::CmNewLine() {
    // Enter breaks the line at the caret of the template.
    if (auto* edit = dynamic_cast<win::Edit*>(GetDlgItem(IDC_FITOPT_TEMPLATE))) {
        edit->Insert("\r\n");
        edit->SetFocus();
    }
}

void FitPOptDialog::CmStyle(win::UINT id) {
    // The difference button gives 9690 - 9688 = 2, the template that CreateFitPlot uses for the
    // difference curve.
    const int32_t i = int32_t(id) - IDC_FITOPT_DATASTYLE;
    Curve* style = frame_->curveTemplates[i].get();
    if (!style) return;
    CurveDialog dialog(this, style, kStyleCaptions[i], kCurveDialogTemplate, kCurveDialogHelp,
                       nullptr, 0);
    dialog.RunModalEx(int(NestedModeWord(*this)));
}

bool FitPOptDialog::CanClose() {
    check_->Store();
    // Only bit 0 belongs to this dialog: flags 3 with the box cleared become 2, so bit 1 survives
    // for CreateFitPlot.
    frame_->plotLabelFlags = uint16_t((frame_->plotLabelFlags & ~1u) | (show_ ? 1u : 0u));
    if (FitModel* model = frame_->Model()) {
        std::string text = GetDlgItemText(IDC_FITOPT_TEMPLATE);
        if (text.size() > size_t(kLabelTemplateLimit)) text.resize(kLabelTemplateLimit);
        model->SetLabelFormat(LabelTemplateFromEdit(text).c_str());
    }
    return true;
}
