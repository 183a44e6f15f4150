#include "image/window/raw_size_command.h"

#include "image/calib/image_settings.h"
#include "image/window/bitmap_view.h"
#include "image/window/master_exchange.h"
#include "platform/qt/message_box.h"
#include "platform/qt/response_table.h"
#include "uikit/settings/profile_key.h"

#include <memory>

namespace {

constexpr const char* kSettingName = "LibRawOddCompatibility";
// -1: not read yet.
int32_t g_setting = -1;

void Store(BitmapView& view) {
    std::unique_ptr<ProfileKey> key(GetProfileKey(&view, "BmpView", nullptr));
    if (key) key->WriteInt(kSettingName, g_setting);
}

// Reads the camera file again; true when the image on display is one read now
// (a failed read leaves the old image, with the file error shown).
bool Reload(BitmapView& view) {
    const char* before = view.LoadedImage().Data();
    view.CmReloadImage();
    return view.HasLoadedImage() && view.LoadedImage().Data() != before;
}

void Toggle(BitmapView& view) {
    g_setting = RawSizeCompatibility(view) ? 0 : 1;
    bool& own = view.List().rawSizeCompat;
    if ((g_setting != 0) != own) {
        const bool cameraRaw = view.IsCameraRaw();
        const bool take =
            !cameraRaw ||
            win::ShowMessageBox(&view,
                                "Die Kompatibilität mit früheren RAW-Bildgrößen wurde "
                                "geändert.\r\nSoll die Änderung für das aktuelle Bildfenster "
                                "übernommen werden?\r\n (Achtung: Korrekturbilder müssen dann "
                                "ggf. neu geladen werden!)",
                                "Kompatibilität mit früheren RAW-Bildgrößen",
                                win::MB_YESNOCANCEL | win::MB_ICONQUESTION) == win::IDYES;
        if (take) {
            own = g_setting != 0;
            view.MarkModified();
            // The image is read again in its new size; a RAW dark of the old
            // size is fitted to it, and when it had to be switched off the
            // image is read once more without it.
            if (cameraRaw && Reload(view)) {
                const ImageSettings& s = view.Settings();
                const MasterFrame& dark = *view.GetMaster(kMasterDark);
                if ((s.procFlags & kProcMaskGiven) && (s.rawFlags & kRawDarkIsRaw) &&
                    (dark.flags & kMasterRaw) && !view.IsRawMarked() &&
                    FitMasterToImage(view, kMasterDark) == 1)
                    view.CmReloadImage();
            }
        }
    }
    Store(view);
}

} // namespace

bool RawSizeCompatibility(BitmapView& view) {
    if (g_setting < 0) {
        std::unique_ptr<ProfileKey> key(GetProfileKey(&view, "BmpView", nullptr));
        g_setting = key ? (key->ReadInt(kSettingName, 1) != 0 ? 1 : 0) : 1;
    }
    return g_setting != 0;
}

void ResetRawSizeCompatibility() {
    g_setting = -1;
}

bool RawSizeCommand(BitmapView& view, int32_t id) {
    if (id != CM_BV_RAWSIZECOMPAT) return false;
    Toggle(view);
    return true;
}

bool RawSizeEnabler(BitmapView& view, win::CommandEnabler& ce) {
    if (int32_t(ce.id) != CM_BV_RAWSIZECOMPAT) return false;
    ce.SetCheck(RawSizeCompatibility(view) ? 1 : 0);
    return true;
}
