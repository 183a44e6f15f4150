// The image window's master frames and corrections: their commands, the
// computing of masters, the result image and the change of the list's master.
#pragma once

#include "image/window/master_operations.h"
#include "image/window/window_part.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImageListEntry;
struct MasterFrame;
namespace win {
class Window;
}
class WindowMasters;
// The masters part of the image window `window` is (bitmap_view_access.cpp):
// the way the room's response table reaches it without the window's class.
WindowMasters& MastersPartOf(win::Window& window);

class WindowMasters : public WindowPart, public MasterOperations {
public:
    explicit WindowMasters(ImageWindow& view) : WindowPart(view) {}

    // --- Master frames and the result image (master_commands.cpp).
    // The commands of master_commands.h that compute masters, and the
    // anti-blooming correction.
    void CmMasterCommand(win::UINT id);
    // Greys and checks the room's commands by the masters present
    // (EnableMasterCommand, master_enablers.h).
    void CeMasterCommand(win::CommandEnabler& ce);
    // The room's other commands, each range to the handler of its kind: the
    // masters' files, loading and removing them, decoding the dark, the
    // clipboard, the image corrections and the bad pixels.
    void CmMasterFile(win::UINT id);
    void CmMasterLoad(win::UINT id);
    void CeMasterLoad(win::CommandEnabler& ce);
    void CmMasterDecode(win::UINT id);
    void CmMasterExchange(win::UINT id);
    void CmImageCorrection(win::UINT id);
    void CmBadPixel(win::UINT id);
    // "Einstellungen: Format + Vorschau" (the histogram room's dialog, opened
    // through the window).
    void CmFormatSettings();
    bool CmCreateMaster(int32_t kind, bool selectFiles, bool addToExisting);
    // Sums the files (none: the image on display) into the master of the kind.
    // `frames`: the frame of each file (null: the first of each).
    // `given`: the options already chosen (no dialog).
    bool ComputeMaster(int32_t kind, const std::vector<std::string>& paths, bool addToExisting,
                       const std::vector<int32_t>* frames = nullptr,
                       const struct MasterRunOptions* given = nullptr);
    void CmResultImage();
    // --- Changing the list's master (master_change.cpp).
    // Makes list entry n the master, every alignment re-expressed relative to
    // it, shows its image and moves the sections and regions with it; asks
    // about what the change cannot carry over, and with `ask` for the change
    // itself. False when refused or failed (the list then stays as it was).
    bool ChangeMaster(int32_t n, bool ask);
    // The list dialog's and manual alignment's way to a new master: nothing
    // for the master itself; without a master it asks whether the image on
    // display may go. The active section stays active. True when changed.
    bool SelectMasterEntry(int32_t n, bool ask) override;
    const ImageListEntry& GetMasterEntry() const override;
    // --- MasterOperations (master_operations.cpp): the other rooms reach the
    // masters' loading, saving, cropping and mouse corrections through these.
    bool LoadMasterFromFile(int32_t kind, const std::string& path) override;
    void LoadBadPixelMapFile(const std::string& path) override;
    bool ComputeMasterFromFiles(int32_t kind, const std::vector<std::string>& paths,
                                bool addToExisting) override;
    bool SaveMaster(int32_t kind) override;
    void RemoveMaster(int32_t kind) override;
    bool FinishDocumentRead(const std::string& documentPath, bool ask) override;
    bool CopyMasterToClipboard(int32_t kind, int32_t mode) override;
    bool LoadMasterFromDataSet(int32_t kind, int32_t index) override;
    int32_t FitMasterToImage(int32_t kind) override;
    bool UncropMasters(bool includeRawDark, const int32_t oldCrop[4], int32_t width,
                       int32_t height) override;
    void VerifyMasters() override;
    void BrushRectangle(const ImageRect& rect) override;
    void BrushStroke(int32_t x, int32_t y) override;
    void PeakFit(const ImageRect& rect) override;
    void ReflexAtPeak(const int32_t mark[4], int32_t tool) override;
    void AntiBloomingAt(const ImageRect& rect, int32_t tool) override;
};
