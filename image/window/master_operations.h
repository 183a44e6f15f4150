// What the image window's other rooms (the mouse, files, the list, the
// processing, the alignment and the stacking) ask of its master frames: the
// masters room answers through its part (WindowMasters), and the rooms that
// load, save, crop, fit or drop a master, choose the list's master or hand a
// mouse tool's rectangle to a correction depend on this interface alone instead
// of on the masters room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImageListEntry;
struct ImageRect;

// Copy modes of a master.
enum : int32_t {
    kCopyMasterBitmap = 1, // a 24-bit bitmap, else an array in the private format
    kCopyMasterWhole = 2,  // the whole frame, else the active section
    kCopyMasterScaled = 4, // the dark as corrected for temperature or scale
};

class MasterOperations {
public:
    // --- Files: the master of a kind (dark, flat or bias) read from an image
    // file as "Master-Dark laden..." does once the file is chosen; false when it
    // could not be read.
    virtual bool LoadMasterFromFile(int32_t kind, const std::string& path) = 0;
    // A bad-pixel file read as "Bad-Pixel Datei auswählen" reads it.
    virtual void LoadBadPixelMapFile(const std::string& path) = 0;
    // The files summed into the master of the kind.
    virtual bool ComputeMasterFromFiles(int32_t kind, const std::vector<std::string>& paths,
                                        bool addToExisting) = 0;
    // Writes the master into a file the user chooses; false when nothing was saved.
    virtual bool SaveMaster(int32_t kind) = 0;
    // The master of the kind removed and its use switched off.
    virtual void RemoveMaster(int32_t kind) = 0;
    // The end of reading a document from documentPath (empty for a project): the
    // masters kept by their files come back; true when the list's master frame
    // is shown.
    virtual bool FinishDocumentRead(const std::string& documentPath, bool ask) = 0;
    // The master of the kind on the clipboard in a copy mode (kCopyMaster...).
    virtual bool CopyMasterToClipboard(int32_t kind, int32_t mode) = 0;
    // Data set `index` (-1: the person chooses) becomes the master dark or flat.
    virtual bool LoadMasterFromDataSet(int32_t kind, int32_t index) = 0;

    // --- The image's size and crop: the master made to fit the image on display,
    // asking what to do (-1 changed to fit, 0 left unchanged, 1 switched off);
    // the masters given back their full view after the crop `oldCrop` {left,
    // right, top, bottom} of frames of width × height went.
    virtual int32_t FitMasterToImage(int32_t kind) = 0;
    virtual bool UncropMasters(bool includeRawDark, const int32_t oldCrop[4], int32_t width,
                               int32_t height) = 0;
    // Before frames are corrected with them (the result image, a conversion or
    // a stack): the master dark and flat in use that do not fit the image on
    // display (after a change of the crop, say) are fitted to it, asking what
    // to do where that takes more than cutting them to the crop; the person may
    // switch one off or keep it as it is.
    virtual void VerifyMasters() = 0;

    // --- The list: entry n becomes the master (asking with `ask`); true when changed.
    virtual bool SelectMasterEntry(int32_t n, bool ask) = 0;
    // The list's master entry; the neutral entry while the window holds a local
    // image or the list has no master.
    virtual const ImageListEntry& GetMasterEntry() const = 0;

    // --- The corrections that take their place from the mouse (image pixels):
    // the background brush on a rectangle and one stroke of its painting, the
    // peak fit, the reflex or scatter cone at a star (x, width, y, height) and
    // the anti-blooming at a source, each of the tool that marked it.
    virtual void BrushRectangle(const ImageRect& rect) = 0;
    virtual void BrushStroke(int32_t x, int32_t y) = 0;
    virtual void PeakFit(const ImageRect& rect) = 0;
    virtual void ReflexAtPeak(const int32_t mark[4], int32_t tool) = 0;
    virtual void AntiBloomingAt(const ImageRect& rect, int32_t tool) = 0;

protected:
    ~MasterOperations() = default;
};
