// The date and invalid-value questions of a spreadsheet import, asked with the
// dialog kit's button dialog and number dialog over the import's window.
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

private:
    win::Window* parent_;
};
