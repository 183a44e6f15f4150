// The format and colour controls of "Einstellungen für Dateiformat und
// Vorschau": the data format and the Bayer matrix, debayering and its colour
// balance, the channels the gradation applies to (together, keeping the hue),
// the channels shown, the histogram's logarithmic axes, and the number edits of
// the edge compression, the noise filter threshold, the colour fringe
// suppression and the red/blue minimum. The data format group names and
// enables its entries by what the window shows (sensor data fix the 16-bit
// format); "Maske vorg&eben" appears for readers that decode the sensor data
// themselves and let the Bayer mask be given.
#pragma once

#include <cstdint>

class DisplayOperations;
class ImageDocument;
class ImageSettings;
namespace win {
class Dialog;
}

// The ids the dialog routes to FormatControlCommand: four ranges.
inline constexpr int kFormatBoxesFirst = 18503; // .. 18509: log Y, hue, apply to, log X
inline constexpr int kFormatBoxesLast = 18509;
inline constexpr int kMatrixFirst = 18537; // .. 18540
inline constexpr int kMatrixLast = 18540;
inline constexpr int kDataFormatFirst = 18546; // .. 18550
inline constexpr int kDataFormatLast = 18550;
inline constexpr int kChannelBoxesFirst = 18567; // .. 18573: shown channels, Debayer,
inline constexpr int kChannelBoxesLast = 18573;  // balance, dark subtraction, flat field
inline constexpr int kMaskGivenBox = 18576;      // "Maske vorg&eben"

// The controls from the settings, with their enable states.
// The Bayer matrix shows as `display` places it on the image.
void FillFormatControls(win::Dialog& dialog, ImageDocument& doc, const DisplayOperations& display,
                        const ImageSettings& s);
// A click on one of the controls into the settings; what the preview needs
// (kPreviewNothing when nothing changed, kPreviewReread where the reader takes
// the change).
int FormatControlCommand(win::Dialog& dialog, ImageDocument& doc, const DisplayOperations& display,
                         ImageSettings& s, int id);
// The data format group and the enable states again (after the image was read
// anew or its decoding changed).
void ShowFormatControls(win::Dialog& dialog, ImageDocument& doc, const ImageSettings& s);
// Whether the keyboard focus is in one of the number edits.
bool FocusInFormatEdit(win::Dialog& dialog);
// The number edits into the settings; false (the message shown, the focus in the
// edit) when one holds no number in its range. `changed` is set when a value
// differs.
bool TakeFormatEdits(win::Dialog& dialog, ImageSettings& s, bool& changed);
// The value of a number edit in low … high; false (the message under the caption
// shown, the focus in the edit) when it holds none.
bool TakeNumberEdit(win::Dialog& dialog, int id, double low, double high, const char* caption,
                    double& value);
