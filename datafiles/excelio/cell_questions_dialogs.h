// The date and invalid-value questions of a spreadsheet import, asked with the
// dialog kit's button dialog and number dialog over the import's window, and the
// boxes of the import of ranges marked by hand.
#pragma once

#include "datafiles/excelio/cell_conversion.h"

namespace win {
class Window;
}

class DialogCellQuestions : public CellQuestions {
public:
    explicit DialogCellQuestions(win::Window* parent);

    int32_t AskDateMode(int16_t* checkState) override;
    bool AskReplacement(double* value) override;
    bool ConfirmMarkedRange(const std::string& prompt) override;
    bool RetryMarkedRange(const std::string& error) override;
    int32_t AskMoreRanges() override;
    void MinimiseProgram(bool minimise) override;

private:
    // The dialogs' owner: none while the main window is minimised, so that they
    // show on their own instead of being hidden with it.
    win::Window* Owner() const { return minimised_ ? nullptr : parent_; }

    win::Window* parent_;
    // The main window minimised for the marking, restored afterwards.
    win::Window* minimised_ = nullptr;
};
