// The image window's gradation curve exchanged with data sets, "save under a new
// name", help for the window and the titles of the Bayer pop-ups, which name the
// matrix of the image on display and of the master dark.
#pragma once

#include <cstdint>

class ImageWindow;
namespace win {
struct CommandEnabler;
}

enum : int {
    CM_BV_SAVEDIMAS = 17845,
    CM_BV_GRADATIONFROMSET = 18273,
    CM_BV_GRADATIONTOSET = 18274,
    CM_BV_DEBAYERPOPUP = 18439, // pop-ups whose titles name the matrix
    CM_BV_DEBAYERDARKPOPUP = 18309,
    CM_BV_HELPACTIVE = 11702,
};

// The help topic of the image window.
inline constexpr int32_t kImageWindowHelp = 7691;

// The client's choice of a data set under `caption`, starting at `preset`; -1
// when cancelled or without a client.
int32_t ChooseDataSet(ImageWindow& view, int32_t preset, const char* caption);

// The curve of the view's gradation settings into a data set the user picks:
// X and Y take the support points, the set is named "Gradation - <caption>".
// False without a curve or when the choice is cancelled.
bool ExportGradation(ImageWindow& view);
// A data set's X and Y become the free gradation curve; the refusal of the
// settings is shown. False when cancelled or refused.
bool ImportGradation(ImageWindow& view);

// The command; false for another id.
bool WindowFileCommand(ImageWindow& view, int32_t id);
bool WindowFileEnabler(ImageWindow& view, win::CommandEnabler& ce);
