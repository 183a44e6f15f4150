// Setting up a fit window: the model chosen from the catalogue (with its size
// and, for the user-defined model, its formula), the formula edited, the model
// shown, the density of the model curve and the weights.
#include "fit/window/fit_frame.h"

#include "core/errors/any_error.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_param_dialog.h"
#include "fit/window/fit_setup_dialogs.h"
#include "fit/window/fit_weight_dialog.h"
#include "docwin/user_func_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Caption of the box in which ChooseModel reports an error thrown while a model is chosen or
// built.
constexpr const char* kChoiceErrorCaption = "Fehler bei der Fitmodellauswahl!";
constexpr const char* kChooseQuestion = "Neues Fit-Modell wählen: aktuelles Modell speichern?";

} // namespace

// The user-defined model carries its own formula, so its text comes from the model; for the others
// it is the catalogue text. A missing description or text gives an empty string, not null.
const char* ModelFormulaText(FitModel& model) {
    const FitFunctionDesc* desc = model.Desc();
    if (model.Key() == kFitUser) return model.Formula().Definition();
    return desc && desc->formulaText ? desc->formulaText : "";
}

// Puts a new model in place, or none when newModel is null. With refresh false the call goes to
// the one-argument overload and the steps below are skipped.
void FitFrame::SetModel(std::unique_ptr<FitModel> newModel, bool refresh) {
    // Worked out before the model is replaced, because it compares with the old title: an empty
    // comment, or one that still equals that title, takes the new title. Any other text counts as
    // the user's own and becomes the new model's name.
    const bool follows =
        !description[0] || (model && std::strcmp(description, model->Title()) == 0);
    if (!refresh) {
        SetModel(std::move(newModel));
        return;
    }
    // Without a model the parameter dialog has nothing to show, so it goes before the old model
    // does.
    if (IsFitDialogOpen() && !newModel) fitDialog->Destroy(win::IDCANCEL);
    model = std::move(newModel);
    UpdateMenu();
    hasFitFile = 0;
    UpdateCaption();
    // Weights and the data check belonged to the old model, so both are reset before RefreshModel
    // runs.
    SetWeightMode(0);
    dataCheck = -1;
    RefreshModel();
    // The old model's chi-square says nothing about the new one.
    if (IsFitDialogOpen()) fitDialog->ShowParameters(-3);
    if (!model) return;
    if (follows)
        SetComment(model->Title());
    else
        model->SetName(description);
    // Needed a second time, since the comment or the model's name has changed since the first
    // call.
    UpdateCaption();
}

// Runs the whole choice: save question, catalogue dialog, size question, then the exchange. Up to
// SetModel the new model lives only in a local variable, so a cancelled dialog leaves the present
// one in place. A cancelled formula edit comes after the exchange and still returns true.
bool FitFrame::ChooseModel(bool editAfter) {
    if (fitting_) return false;
    try {
        // Goes into the dialog as a model key and comes back as an index into the catalogue list.
        int32_t selection = model ? model->Key() : 0;
        // Values typed into the parameter dialog but not yet taken count as a change.
        if (IsFitDialogOpen() && fitDialog->TakeEdits() < 0) return false;
        if (!AskSaveModel(kChooseQuestion)) return false;
        {
            FitModlDialog dialog(this, &selection);
            if (dialog.RunModal() != win::IDOK) return false;
        }
        const FitFunctionDesc* const* list = FitFunctionList();
        int32_t count = 0;
        // The catalogue list ends with a null pointer; counting up to it gives the bound for the
        // check of the index.
        while (list[count])
            ++count;
        if (selection < 0 || selection >= count) return false;
        const FitFunctionDesc* desc = list[selection];
        auto chosen = FitModel::ConstructFromDesc(desc);
        // Asks for a size as long as InitDefaults reports true. The suggestion is kept within the
        // limits of the description: with limits 1 to 10, a count of 0 is offered as 1.
        while (chosen->InitDefaults()) {
            int32_t size = std::clamp<int32_t>(chosen->ParamCount(), desc->sizeMin, desc->sizeMax);
            IntScrollDialog ask(this, chosen->Title(), desc->sizeQuestion, &size, desc->sizeMin,
                                desc->sizeMax, kFitModelHelp);
            if (ask.RunModal() != win::IDOK) return false;
            chosen->SetSize(size);
        }
        SetModel(std::move(chosen), true);
        if (model->Key() == kFitUser || editAfter) {
            if (EditFormula() && !IsFitDialogOpen()) OpenFitDialog(true, false);
        }
    } catch (const AnyError& e) {
        ErrorBoxTitled(this, e.Message(), kChoiceErrorCaption);
        return false;
    }
    return true;
}

// The dialog works directly on the model's formula. True means that it was accepted with a change
// or with KeepParams set; callers then open the parameter dialog.
bool FitFrame::EditFormula() {
    if (!model || fitting_) return false;
    // A copy is needed, as the dialog may overwrite the definition that is compared below.
    const std::string before = model->Formula().Definition();
    UserFuncDialog dialog(this, &model->Formula(), &FitInsertTable());
    if (dialog.RunModal() != win::IDOK) return false;
    if (before == model->Formula().Definition() && !dialog.KeepParams()) {
        // Accepted unchanged: the parameters may still have been laid out anew.
        NoteModelChange();
        RefreshModel();
        return false;
    }
    NoteModelChange();
    RefreshModel();
    return true;
}

void FitFrame::CmChooseModel() {
    // The new model's curve shows with its parameter dialog.
    if (ChooseModel(false) && !IsFitDialogOpen()) OpenFitDialog(true, false);
}

// Without a model there is no formula to edit, so a model is chosen first and its formula opened
// straight after.
void FitFrame::CmEditFunction() {
    if (!model) {
        ChooseModel(true);
        return;
    }
    if (EditFormula() && !IsFitDialogOpen()) OpenFitDialog(true, false);
}

void FitFrame::CmShowModel() {
    if (!model) return;
    TitledMessageBox(this, ModelFormulaText(*model), model->Title(), win::MB_OK);
}

// The result of the dialog is not needed, because it writes its settings into the frame itself.
void FitFrame::CmPointDensity() {
    FitRangeDialog dialog(this);
    dialog.RunModal();
}

// An error from PrepareWeights is reported, but the dialog opens all the same. The data check is
// reset even after Cancel, since Apply may already have stored weights.
void FitFrame::CmWeights() {
    if (!model) return;
    ShowError(PrepareWeights());
    FitWeightDialog dialog(this);
    dialog.RunModal();
    dataCheck = -1;
}
