// The image window's master frames and corrections: their commands, the
// computing of masters, the result image and the change of the list's master.
#pragma once

#include "image/window/window_part.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImageListEntry;
struct MasterFrame;

class WindowMasters : public WindowPart {
public:
    explicit WindowMasters(BitmapView& view) : WindowPart(view) {}

    // --- Master frames and the result image (master_commands.cpp).
    // The commands of master_commands.h that compute masters, and the
    // anti-blooming correction.
    void CmMasterCommand(win::UINT id);
    // Greys and checks the room's commands by the masters present
    // (master_enablers.cpp).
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
    // "Einstellungen: Format + Vorschau" (histo_dialog.cpp).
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
    bool SelectMasterEntry(int32_t n, bool ask);
    const ImageListEntry& GetMasterEntry() const;
    MasterFrame* GetMaster(int32_t kind);
};
