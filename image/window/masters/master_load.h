// Loading, switching and removing the master frames of an image window: a master
// dark, bias or flat read from an image file, the dark and flat correction
// switched on and off, each master and the bad-pixel data removed.
#pragma once

#include <cstdint>
#include <string>

class BitmapFrame;
class FileDialogData;
class ImageDocument;
class ImageWindow;

namespace win {
struct CommandEnabler;
class Window;
} // namespace win

// What loading and removing the masters work on: the document, the owner of
// their boxes, the frame that shows a file's error, the dialog data of the
// correction files and of the flats, and the window, which they only hand on to
// the crop's change, the bad-pixel fill and the refresh and redrawing.
struct MasterLoadParts {
    ImageWindow& window;
    ImageDocument& doc;
    win::Window& owner;
    BitmapFrame* frame;
    FileDialogData& corrFiles;
    FileDialogData& flatFiles;
};
// The parts of a window.
MasterLoadParts MasterLoadPartsOf(ImageWindow& view);

enum : int {
    CM_BV_DARKUSE = 18281,        // "&Darkframe subtrahieren\tStrg+D"
    CM_BV_REMOVEDARK = 18285,     // "Master-Dark l&öschen"
    CM_BV_LOADDARK = 18324,       // "Master-&Dark laden..."
    CM_BV_LOADBIAS = 18331,       // "Master-&Bias für Dark-Skalierung auswählen..."
    CM_BV_REMOVEBIAS = 18332,     // "Biasframe &entfernen"
    CM_BV_REMOVEBADPIXEL = 18336, // "Badpixel- und Crop-Daten &entfernen"
    CM_BV_FLATUSE = 18401,        // "&Flat-Korrektur durchführen"
    CM_BV_LOADFLAT = 18404,       // "Master-&Flat laden..."
    CM_BV_REMOVEFLAT = 18405,     // "Master-Flat l&öschen"
};

// Runs one of the commands above; false for other ids.
bool MasterLoadCommand(const MasterLoadParts& parts, int32_t id);
// Enables (and checks) one of the commands above; false for other ids.
bool MasterLoadEnabler(const MasterLoadParts& parts, win::CommandEnabler& ce);

// Reads an image file as the master of a kind (dark, flat or bias) as "Master-Dark
// laden..." and its neighbours do once the file is chosen: the bad-pixel fill is
// offered, a bias is checked against the dark, and the temperature of the file
// name is recorded for a dark or bias. False when the file could not be read.
bool LoadMasterFromFile(const MasterLoadParts& parts, int32_t kind, const std::string& path);

// Removes the master of a kind and switches its use off; the bad-pixel data
// take their crop away first (nothing when that change is refused) and the
// image is read again without them.
void RemoveMaster(const MasterLoadParts& parts, int32_t kind);
void RemoveMaster(ImageWindow& view, int32_t kind);

// Reads an image file as the master of a kind (dark, flat or bias): the frame, the
// file as its path, its name as the description; a grey dark or bias counts as
// RAW. A dark or flat is switched on and fitted to the image. A reader's failure
// is shown with the file name and leaves the master as it was.
// With bad-pixel data held, after a master of the kind (or with kMasterBadPixel
// the data themselves) was read: asks whether the masters concerned are filled at
// the listed pixels, and fills them on Yes.
void OfferBadPixelFill(const MasterLoadParts& parts, int32_t kind);
void OfferBadPixelFill(ImageWindow& view, int32_t kind);
// With reload the frame of a master recorded by its path is brought back and
// nothing else of the master changes.
bool ReadMasterFile(const MasterLoadParts& parts, int32_t kind, const std::string& path,
                    bool reload);
// After an image-processing file was read: a master recorded only by its file is
// read from it (or from the file of that name in the search folder); a missing
// file is reported and another chosen, else the master goes and is switched off.
bool ReloadMasterFromPath(const MasterLoadParts& parts, int32_t kind,
                          const std::string& searchFolder);
// The dark, flat and bias of a document read from documentPath brought back;
// the height of the first of dark and flat so read (0 when none was).
int32_t ReloadMastersFromPaths(const MasterLoadParts& parts, const std::string& documentPath);
int32_t ReloadMastersFromPaths(ImageWindow& view, const std::string& documentPath);
// The sensor temperature written into a file name before "°C" ("dark_-10°C_300s"
// gives −10; a '-' between a letter and the number separates, "dark-10°C-300s"
// gives 10; a digit right after "°C" adds its tenth). False when there is none.
bool TemperatureFromFileName(const std::string& path, double& celsius);
// The bias for the dark's scaling, read when known by its path only, checked
// against the dark: one of another size is dropped with a message; a grey bias
// beside a colour dark (or the other way round) is asked about once (Yes: treated
// like the dark, No: dropped, Cancel: as it looks). False when there is no bias.
bool EnsureBiasLoaded(const MasterLoadParts& parts);
bool EnsureBiasLoaded(ImageWindow& view);
