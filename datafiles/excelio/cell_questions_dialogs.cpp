// The import's questions as dialogs.
#include "datafiles/excelio/cell_questions_dialogs.h"

#include "platform/base/win_constants.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QWidget>

namespace {

const char* const kMarkedRangeCaption = "Excel Arbeitsmappe einlesen";
const char* const kMoreRangesQuestion =
    "Weitere Werte dieses Datensatzes aus einer Excel-Arbeitsmappe übernehmen?";
constexpr int32_t kMarkedRangeHelp = 7720;
// F1 in the questions what replaces a cell that holds no number and how date
// cells are read: the part on workbooks.
constexpr int32_t kInvalidValueHelp = 7761;

} // namespace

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
                       0,
                       kInvalidValueHelp};
    ButtonDialog dialog(Owner(), &spec);
    dialog.RunModal();
    *checkState = spec.checkState;
    return spec.result;
}

bool DialogCellQuestions::AskReplacement(double* value) {
    const double lowest = -1.797693e308;
    const double highest = 1.797693e308;
    DblInputDialog dialog(Owner(), kInvalidValueCaption, kInvalidValuePrompt, value, &lowest,
                          &highest, kInvalidValueHelp);
    return dialog.RunModal() == win::IDOK;
}

bool DialogCellQuestions::ConfirmMarkedRange(const std::string& prompt) {
    // The box stays above the office's window while the person marks the range
    // there, and shows on its own while the program's window is minimised.
    return HelpMessageBox(parent_, kMarkedRangeHelp, prompt.c_str(), kMarkedRangeCaption,
                          win::MB_OKCANCEL | win::MB_ICONINFORMATION | win::MB_SYSTEMMODAL) ==
           win::IDOK;
}

bool DialogCellQuestions::RetryMarkedRange(const std::string& error) {
    return TitledMessageBox(parent_, error.c_str(), kMarkedRangeCaption,
                            win::MB_OKCANCEL | win::MB_ICONHAND) == win::IDOK;
}

int32_t DialogCellQuestions::AskMoreRanges() {
    switch (TitledMessageBox(parent_, kMoreRangesQuestion, kMarkedRangeCaption,
                             win::MB_YESNOCANCEL | win::MB_ICONQUESTION)) {
    case win::IDYES:
        return 1;
    case win::IDNO:
        return 0;
    default:
        return -1;
    }
}

void DialogCellQuestions::MinimiseProgram(bool minimise) {
    if (!minimise) {
        if (QWidget* widget = minimised_ ? minimised_->Widget() : nullptr) {
            widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
            widget->show();
        }
        minimised_ = nullptr;
        return;
    }
    // The main window: the frame the import's window belongs to, else its top.
    win::Window* top = nullptr;
    for (win::Window* w = parent_; w; w = w->Parent()) {
        top = w;
        if (w->IsFrameWindow()) break;
    }
    QWidget* widget = top ? top->Widget() : nullptr;
    if (!widget || !widget->isVisible() || widget->isMinimized()) return;
    widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
    minimised_ = top;
}
