// The RAW and calibration controls of "Einstellungen für Dateiformat und
// Vorschau": the decoding of RAW files before display, monochrome, automatic
// saturation, the camera's white balance, the black level, bias, offset and
// gain; "Dark ist RAW", the master bias, negative intermediate sums, the
// temperature interpolation of the dark, the bad-pixel data, the hot-pixel
// limit, the temperatures and their coefficient, the flat cut-off and the RAW
// offset in the flat; "nicht-linear" of the colour saturation.
#pragma once

#include <cstdint>
#include <functional>

class FileDialogData;
class ImageDocument;
class ImageSettings;
namespace win {
class Dialog;
}

// The ids the dialog routes to CalibControlCommand (clicks of its boxes and
// radio buttons in the range; the edits in it ignore clicks).
inline constexpr int kCalibFirst = 18586;
inline constexpr int kCalibLast = 18607;
inline constexpr int kNegativeSumsBox = 18574;
inline constexpr int kNonLinearBox = 18575;
inline constexpr int kDecodingCombo = 18591;

// What a change needs before the window shows it.
enum : int {
    kPreviewNothing = 0,
    kPreviewDisplay = 1, // the display bitmap is computed again
    kPreviewReread = 2,  // the image is read and decoded again
};

// What the clicks change beyond the settings: the document's masters, the
// dialog data of the correction files (the bias is chosen there), and two of
// the window's master commands.
struct CalibParts {
    ImageDocument& document;
    FileDialogData& corrFiles;
    // A bias read beside a dark is checked against it; false when it was dropped.
    std::function<bool()> checkBias;
    // "Badpixel- und Crop-Daten aus Datei laden...".
    std::function<void()> loadBadPixels;
};

// The controls from the settings and the document's masters, with their enable states.
void FillCalibControls(win::Dialog& dialog, ImageDocument& document, const ImageSettings& s);
// A click on a box or radio button, or a new choice of the decoding; what the
// preview needs.
int CalibControlCommand(win::Dialog& dialog, const CalibParts& parts, ImageSettings& s, int id);
// Whether the keyboard focus is in one of the number edits.
bool FocusInCalibEdit(win::Dialog& dialog);
// The number edits into the settings; false (the message shown, the focus in the
// edit) when one holds no number in its range. `mode` is raised to what the
// changes need.
bool TakeCalibEdits(win::Dialog& dialog, ImageDocument& document, ImageSettings& s, int& mode);

// Temperature codes of the settings: (T + 274) × 64, negative while the
// interpolation is off.
int16_t TemperatureCode(double celsius, bool on);
double CodeTemperature(int16_t code);
