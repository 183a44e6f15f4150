#include "image/window/process/raw_size_command.h"
#include "image/calib/masters/master_frame.h"

#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/master_operations.h"
#include "image/window/files/image_file_open.h"
#include "image/window/window_settings.h"
#include "platform/qt/message_box.h"
#include "platform/qt/response_table.h"
#include "image/window/file_operations.h"
#include "image/window/window_part.h"
#include "image/window/image_window_codes.h"

#include <cstdlib>

namespace {

// Reads the camera file again; true when the image on display is one read now
// (a failed read leaves the old image, with the file error shown).
bool Reload(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    const char* before = doc.LoadedImage().Data();
    ServicesOf(view).FileOps().CmReloadImage();
    return doc.HasLoadedImage() && doc.LoadedImage().Data() != before;
}

void Toggle(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    bool& setting = ProgramImageOptions().oddCompatibility;
    setting = !setting;
    bool& own = doc.List().rawSizeCompat;
    if (setting != own) {
        const bool cameraRaw = doc.IsCameraRaw();
        const bool take =
            !cameraRaw ||
            win::ShowMessageBox(&window.AsWindow(),
                                "Die Kompatibilität mit früheren RAW-Bildgrößen wurde "
                                "geändert.\r\nSoll die Änderung für das aktuelle Bildfenster "
                                "übernommen werden?\r\n (Achtung: Korrekturbilder müssen dann "
                                "ggf. neu geladen werden!)",
                                "Kompatibilität mit früheren RAW-Bildgrößen",
                                win::MB_YESNOCANCEL | win::MB_ICONQUESTION) == win::IDYES;
        if (take) {
            own = setting;
            doc.MarkModified();
            // The image is read again in its new size; a RAW dark of the old
            // size is fitted to it, and when it had to be switched off the
            // image is read once more without it.
            if (cameraRaw && Reload(view)) {
                const ImageSettings& s = doc.Settings();
                const MasterFrame& dark = *doc.Master(kMasterDark);
                if ((s.procFlags & kProcMaskGiven) && (s.rawFlags & kRawDarkIsRaw) &&
                    (dark.flags & kMasterRaw) && !doc.IsRawMarked() &&
                    window.MasterOps().FitMasterToImage(kMasterDark) == 1)
                    window.FileOps().CmReloadImage();
            }
        }
    }
    SaveImageWindowSettings(view, kSaveRawCompatibility);
}

// The height of the list's master frame read in one RAW size mode; -1 when it
// is no sensor frame or cannot be read.
int32_t MasterFrameHeight(ImageWindow& view, bool oddCompatibility) {
    ImageDocument& doc = DocumentOf(view);
    const ImageList& list = doc.List();
    ImageListOptions options = WindowReadOptions(doc);
    options.oddCompatibility = oddCompatibility;
    ImageFileIter reader(&doc.Settings(), &options);
    if (!reader.OpenInfo(list.MasterFileName(), int32_t(list.MasterEntry()->frame), 1)) return -1;
    return (reader.format & 0x50) ? reader.height : -1;
}

} // namespace

bool FitRawSizeToMasters(ImageWindow& view, int32_t masterHeight) {
    ImageDocument& doc = DocumentOf(view);
    if (masterHeight <= 0 || !doc.List().HasMaster()) return false;
    bool& own = doc.List().rawSizeCompat;
    const int32_t height = MasterFrameHeight(view, own);
    if (height < 0 || std::abs(height - masterHeight) != 1) return false;
    // Only a mode in which the frame then fits: a one-row difference of any
    // other cause leaves the mode alone.
    if (MasterFrameHeight(view, !own) != masterHeight) return false;
    own = !own;
    return true;
}

bool RawSizeCompatibility(ImageWindow& /*view*/) {
    return ProgramImageOptions().oddCompatibility;
}

void ResetRawSizeCompatibilityForTesting() {
    ProgramImageOptions().oddCompatibility = ImageProgramOptions{}.oddCompatibility;
}

bool RawSizeCommand(ImageWindow& view, int32_t id) {
    if (id != CM_BV_RAWSIZECOMPAT) return false;
    Toggle(view);
    return true;
}

bool RawSizeEnabler(ImageWindow& view, win::CommandEnabler& ce) {
    if (int32_t(ce.id) != CM_BV_RAWSIZECOMPAT) return false;
    ce.SetCheck(RawSizeCompatibility(view) ? 1 : 0);
    return true;
}
