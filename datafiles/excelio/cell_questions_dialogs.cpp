// The import's questions as dialogs.
#include "datafiles/excelio/cell_questions_dialogs.h"

#include "platform/base/win_constants.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"

DialogCellQuestions::DialogCellQuestions(win::Window* parent) : parent_(parent) {
    RegisterUikitResources();
}

int32_t DialogCellQuestions::AskDateMode(int16_t* checkState) {
    ButtonDlgSpec spec{kDateQuestionCaption,
                       kDateQuestionPrompt,
                       {kDateQuestionButtons[0], kDateQuestionButtons[1], kDateQuestionButtons[2]},
                       kDateQuestionCheck,
                       0,
                       *checkState,
                       0};
    ButtonDialog dialog(parent_, &spec);
    dialog.RunModal();
    *checkState = spec.checkState;
    return spec.result;
}

bool DialogCellQuestions::AskReplacement(double* value) {
    const double lowest = -1.797693e308;
    const double highest = 1.797693e308;
    DblInputDialog dialog(parent_, kInvalidValueCaption, kInvalidValuePrompt, value, &lowest,
                          &highest, 0);
    return dialog.RunModal() == win::IDOK;
}
