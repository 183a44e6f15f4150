// The image window's further clipboard commands: the image rendered as a 16-bit
// array, the image as it is as bitmap or array, the format and preview settings
// and the gradation curve copied and pasted, the clipboard image pasted into the
// active section ("Strg+Alt+V") or added, subtracted, … to the window's image.
#pragma once

#include <cstdint>

class WindowServices;
class Arry;
class ImageWindow;
class Dib;
class ImageSettings;
namespace win {
class Window;
struct CommandEnabler;
} // namespace win

enum : int {
    CM_BV_LISTCOPY = 18155,  // "Liste &kopieren"
    CM_BV_LISTPASTE = 18156, // "Liste &einfügen"
    CM_BV_COPYARRAY16 = 18192,
    CM_BV_COPYBAYERBITMAP = 18193,
    CM_BV_COPYBAYERARRAY = 18194,
    CM_BV_COPYRAWBITMAP = 18195,
    CM_BV_COPYRAWARRAY = 18196,
    CM_BV_COPYSETTINGS = 18197,
    CM_BV_COPYLIST = 18198,
    CM_BV_COPYALIGN_FIRST = 18200, // .. 18214: shifts, rotation, … drift of the list
    CM_BV_COPYALIGN_LAST = 18214,
    CM_BV_COMBINE_ADD = 18230, // .. 18235: subtract, minimum, maximum, mean, product
    CM_BV_COMBINE_PRODUCT = 18235,
    CM_BV_PASTEINSECTION = 18236,
    CM_BV_PASTESETTINGS = 18238,
    CM_BV_COPYGRADATION = 18275,
    CM_BV_PASTEGRADATION = 18276,
};

// The combination code of the section paste.
inline constexpr int32_t kPasteIntoSection = 52;

// The copies of the COPY request by their codes: 1 the image as rendered, 2 and 3
// the image as it is as bitmap and array, 4 and 5 the mosaic undecoded as bitmap
// and array, 16-19 the master dark and 24-27 the master flat (bitmap, array,
// bitmap and array of the whole frame), 33 the settings, 34 the image list, 35
// the gradation curve, 36-40 the list's x and y shifts, rotations, scalings and
// deviations; false for other codes or when nothing was copied.
bool CopyByRequestCode(ImageWindow& view, int32_t code);
// Whether the clipboard's array is a region list in edge-distance form: two
// dimensions, four values per region, none below 0 or above 1e6.
bool ClipboardHoldsRegionTable(WindowServices& window);
// The window's command; false for an id that is not one of these.
bool ClipboardCommand(ImageWindow& view, int32_t id);
// The enabler of these commands; false for another id.
bool ClipboardEnabler(ImageWindow& view, win::CommandEnabler& ce);

// An array in the program's array format, the title as its text; a failure is
// shown under "Fehler beim Kopieren".
bool CopyArrayToClipboard(ImageWindow& view, const Arry& image, const char* title);
// The image list in the list format; false (the message shown) when it failed.
bool CopyImageList(ImageWindow& view);
// The list's per-frame quantity of the channel (1 x shift … 71 drift) as a data
// set titled with the quantity and the window's caption; false when the list
// gives no value or copying failed.
bool CopyListChannel(ImageWindow& view, int32_t channel);
// The format and preview settings on the clipboard (alone or of a whole
// image-processing record) replace the window's; an image of sensor data is
// read again when its reading settings changed. False (the message shown) when
// there are none or they cannot be read.
bool PasteSettings(ImageWindow& view);
// A list on the clipboard replaces the window's image list; false (the message
// shown) when there is none or it cannot be read.
bool PasteImageList(ImageWindow& view);
// A display bitmap on the clipboard; the clipboard's error text shown.
bool CopyDibAsBitmap(ImageWindow& view, const Dib& dib);
// A 16-bit RGB array as a 24-bit bitmap.
bool CopyArrayAsBitmap(ImageWindow& view, const Arry& image);
// The settings' free gradation curve as the data set "Gradation - <caption>";
// false without a curve or when copying failed (the message shown over `owner`).
bool CopyGradationCurve(win::Window* owner, WindowServices& window, const ImageSettings& settings);
// A data set on the clipboard as the settings' gradation curve; false (the
// message shown over `owner`) when there is none or it is no curve.
bool PasteGradationCurve(win::Window* owner, WindowServices& window, ImageSettings& settings);
