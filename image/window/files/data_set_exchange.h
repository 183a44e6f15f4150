// The masters exchanged with the client's data sets, the Bayer and master
// variants of the image export, and the alignment data corrected after a change
// of the frames' size.
#pragma once

#include <cstdint>

class WindowServices;
class ImageDocument;
class ImageWindow;
namespace win {
struct CommandEnabler;
}

enum : int {
    CM_BV_ADJUSTALIGNTOSIZE = 18254, // "Ausrichtung an Größen&änderung anpassen..."
    CM_BV_EXPORTBAYER16 = 18267,     // "... als Ba&yer-Bild in 16 Bit"
    CM_BV_EXPORTBAYER8 = 18268,      // "... als Bayer-Bild in 8 Bit"
    CM_BV_DARKTOSET16 = 18287,       // "&Darkframe in Datensatz, 16 Bit pro Farbe"
    CM_BV_DARKTOSET8 = 18288,        // "D&arkframe in Datensatz, 8 Bit pro Farbe"
    CM_BV_DARKFROMSET = 18294,       // "&Darkframe importieren aus Datensatz"
    CM_BV_FLATTOSET16 = 18407,       // "&Flat in Datensatz, 16 Bit pro Farbe"
    CM_BV_FLATTOSET8 = 18408,        // "F&lat in Datensatz, 8 Bit pro Farbe"
    CM_BV_FLATFROMSET = 18413,       // "&Flat importieren aus Datensatz"
};

// Flags of the image export into a data set.
enum : int32_t {
    kExport8Bit = 0x01,     // three 8-bit channels as one number, else the 16-bit words
    kExportRendered = 0x02, // the image as displayed, else the raw image
    kExportDark = 0x04,     // the master dark
    kExportFlat = 0x08,     // the master flat
    kExportMosaic = 0x10,   // with kExportRendered: the mosaic left undecoded
};

// The data set the choices start at: the linked one, or the one a parked link
// still names (0 without either).
int32_t LinkPreset(const ImageDocument& doc);

// The export flags of an export command (18265 … 18270, 18287, 18288, 18407,
// 18408); -1 for another id.
int32_t ExportFlagsOf(int32_t id);

// A data set's image array as the master dark (flags 4) or flat (flags 8): the
// set `index`, or the one the user picks when it is negative. False when the
// choice is cancelled or the set holds no image.
bool MasterFromDataSet(WindowServices& window, int32_t flags, int32_t index);

// The shifts of every list entry and, when asked, the sections scaled by a
// factor the user gives; the entries' size information is reset.
bool AdjustAlignToSize(ImageWindow& view);

// Runs one of the commands above; false for another id.
bool DataSetExchangeCommand(ImageWindow& view, int32_t id);
bool DataSetExchangeEnabler(ImageWindow& view, win::CommandEnabler& ce);
