// Master frames fitted to the image on display, exchanged through the clipboard,
// and the empty dark that the background corrections paint into.
#pragma once

#include <cstdint>

class Arry;
class FileOperations;
class ImageDocument;
class ImageWindow;
class SectionOperations;
class Velquo;
struct ImageRect;
namespace win {
class Window;
}

// What fitting and exchanging the masters work on: the document, the owner of
// their boxes (and its handle for the clipboard), the window's sections, file
// reading and client, and the window, which they only hand on to the redrawing
// and the masters' steps in other files. MasterExchangePartsOf gives a window's.
struct MasterExchangeParts {
    ImageWindow& window;
    ImageDocument& doc;
    win::Window& owner;
    SectionOperations& sections;
    FileOperations& files;
    Velquo* client;
};
MasterExchangeParts MasterExchangePartsOf(ImageWindow& view);

enum : int {
    CM_BV_COPYDARKBITMAP = 18286,   // "Master-Dark k&opieren als Bitmap"
    CM_BV_PASTEDARK = 18289,        // "Master-Dark &einfügen"
    CM_BV_PASTEDARKSECTION = 18290, // "... in Ausschnitt"
    CM_BV_COPYDARK = 18291,         // "Master-Dark &kopieren"
    CM_BV_COPYDARKFULL = 18292,     // "... &vollständig (statt Ausschnitt)"
    CM_BV_COPYSCALEDDARK = 18293,   // "Skaliertes Master-Dark, ggf. mit Bias, kopieren"
    CM_BV_COPYFLATBITMAP = 18406,
    CM_BV_PASTEFLAT = 18409,
    CM_BV_PASTEFLATSECTION = 18410,
    CM_BV_COPYFLAT = 18411,
    CM_BV_COPYFLATFULL = 18412,
};

// Runs one of the commands above; false for other ids.
bool MasterExchangeCommand(const MasterExchangeParts& parts, int32_t id);

// 1 the master fits the image on display (or there is none), 0 it does not, -1
// the user switched it off.
int32_t IsMasterValid(const MasterExchangeParts& parts, int32_t kind, bool acceptRaw);
int32_t IsMasterValid(ImageWindow& view, int32_t kind, bool acceptRaw);
// Makes the master fit the image on display, asking what to do: -1 changed to
// fit, 0 left unchanged, 1 switched off.
int32_t FitMasterToImage(const MasterExchangeParts& parts, int32_t kind);
// Before a master in use is applied: 0 nothing to do or fitting, 1 switched off,
// -1 fitted now (the result of FitMasterToImage otherwise).
int32_t VerifyMaster(const MasterExchangeParts& parts, int32_t kind);
int32_t VerifyMaster(ImageWindow& view, int32_t kind);
// VerifyMaster for the dark, then the flat: before frames are corrected with
// them, the masters in use are fitted to the image on display or switched off
// (a bias of the whole frame is cut with the dark).
void VerifyMasters(const MasterExchangeParts& parts);
void VerifyMasters(ImageWindow& view);
// A bias of the whole frame cut to the crop when the dark was cut to it, so that
// the dark's scaling meets a bias of its own size; true when it was cut.
bool CutBiasWithDark(const MasterExchangeParts& parts);
bool CutBiasWithDark(ImageWindow& view);
// After a document was read, the image on display in place: each master dark
// and flat in use, read back from its file, whose whole frame less the crop
// margins has the image's size is cut to the crop as loading it cut it (the dark
// only where it follows the crop), and the bias with the dark. True when one was
// cut.
bool PlaceMastersForCrop(const MasterExchangeParts& parts);
bool PlaceMastersForCrop(ImageWindow& view);
// Restricts the master to the crop margins, with `extraRows` more rows off the
// top; with copy into a frame of its own, named with the crop.
bool CropMaster(const MasterExchangeParts& parts, int32_t kind, int32_t extraRows, bool copy);
bool CropMaster(ImageWindow& view, int32_t kind, int32_t extraRows, bool copy);
// After the crop changed from `oldCrop` {left, right, top, bottom} for frames of
// width × height: the dark and the bias (unless the dark is a RAW dark the
// reader subtracts and includeRawDark is off) and the flat get back their full
// view when it was exactly that crop.
bool UncropMasters(const MasterExchangeParts& parts, bool includeRawDark, const int32_t oldCrop[4],
                   int32_t width, int32_t height);
bool UncropMasters(ImageWindow& view, bool includeRawDark, const int32_t oldCrop[4], int32_t width,
                   int32_t height);

bool CopyMasterToClipboard(const MasterExchangeParts& parts, int32_t kind, int32_t mode);
bool PasteMaster(const MasterExchangeParts& parts, int32_t kind, bool intoSection);
bool PasteMaster(ImageWindow& view, int32_t kind, bool intoSection);
// The array into the section of the master (a master that does not fit the
// image is first replaced by a blank one of the image's shape).
bool PasteMasterSection(const MasterExchangeParts& parts, int32_t kind, const ImageRect& section,
                        const Arry& array);
bool PasteMasterSection(ImageWindow& view, int32_t kind, const ImageRect& section,
                        const Arry& array);
// A new frame of a kind taken over: the weight (when not negative), the
// description (null: cleared when it only repeated the file's name), the RAW
// flag by the content mode (0 cleared, 1 set, 2 by its grey pixels, 3 kept), no
// file; switched on and redrawn.
void AdoptMaster(const MasterExchangeParts& parts, int32_t kind, const char* description,
                 int32_t contentMode, int32_t weight);
void AdoptMaster(ImageWindow& view, int32_t kind, const char* description, int32_t contentMode,
                 int32_t weight);
// The dark to paint background corrections into: the dark in use, or a new black
// one of the array's (else the image's) shape; null when there is none or the
// user declined.
Arry* CreateDark(const MasterExchangeParts& parts, const Arry* array, bool ask);
Arry* CreateDark(ImageWindow& view, const Arry* array, bool ask);
// A data set's image array as the master dark or flat: the set `index`, or the
// one the user picks when it is negative. False when the choice is cancelled or
// the set holds no image.
bool LoadMasterFromDataSet(const MasterExchangeParts& parts, int32_t kind, int32_t index);
