// The image window's settings of the section "BmpView" and its options commands.
#include "image/window/window_settings.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/masters/master_exchange.h"
#include "platform/qt/message_box.h"
#include "platform/qt/response_table.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/settings/profile_key.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// F1 in the dialogs of these commands: the part on the file options.
constexpr int32_t kFileOptionsHelp = 7762;

constexpr const char* kSection = "BmpView";

// A missing entry, an empty one or "-" leaves the name in files as it was, which lets a caller
// read two entries in turn with the first as fallback.
void ReadFolder(const ProfileKey& key, const char* name, FileDialogData& files) {
    std::string folder;
    if (key.ReadString(name, folder) && !folder.empty() && folder != "-")
        files.SetName(folder.c_str(), 0);
}

// An empty folder is not written, so the entry stored earlier survives.
void WriteFolder(ProfileKey& key, const char* name, const FileDialogData& files) {
    const std::string folder = files.FolderPart();
    if (!folder.empty()) key.WriteString(name, folder.c_str());
}

// "JPEG-Qualität einstellen".
void AskJpegQuality(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    // The dialog edits this local copy, so a cancel leaves the document's quality untouched.
    int32_t quality = doc.JpegQuality();
    IntInputDialog ask(ServicesOf(view).Frame(), "JPEG-Qualität",
                       "Qualitätsstufe für den Export von Bildern im JPEG-Format in Prozent:",
                       &quality, 0, 100, kFileOptionsHelp);
    if (ask.RunModal() != win::IDOK) return;
    doc.SetJpegQuality(uint16_t(quality));
    SaveImageWindowSettings(view, kSaveJpegQuality);
}

// "FITS-Optionen": the compression of written files and the row order of read
// ones.
void AskFitsOptions(ImageWindow& view) {
    // A reference to the options all windows share, so an OK here changes them for the whole
    // program and not just for this view.
    ImageProgramOptions& options = ProgramImageOptions();
    InputDlgSpec spec;
    spec.Init("FITS Einstellungen:",
              "&Kompressionsmethode\n(0=aus, 1=GZIP1, 2=GZIP2, 3=RICE, 4=HCOMPRESS)", 7647,
              "&Vertikal spiegeln (falls nicht als TOP_DOWN gekennzeichnet)\n   (Wirkt nur auf "
              "neue Bildfenster!)",
              options.fitsFlip);
    int32_t compression = options.fitsCompression;
    IntInputDialog ask(ServicesOf(view).Frame(), &spec, &compression, 0, 4);
    if (ask.RunModal() != win::IDOK) return;
    options.fitsCompression = compression;
    // The check box comes back in the flags of spec, the number through the pointer to
    // compression. The document's own ListFitsFlip is not changed here; it takes the option in
    // ReadImageWindowSettings.
    options.fitsFlip = (spec.flags & kInputOptionChecked) != 0;
    SaveImageWindowSettings(view, kSaveFits);
}

} // namespace

// One instance for the program, built at the first call, so it can be used at any point of
// start-up.
ImageProgramOptions& ProgramImageOptions() {
    static ImageProgramOptions options;
    return options;
}

// Sets the compression alone; the other fields keep the defaults of FitsWriteOptions.
FitsWriteOptions ProgramFitsWriteOptions() {
    FitsWriteOptions options;
    options.compression = ProgramImageOptions().fitsCompression;
    return options;
}

// Fills the document, the window's file dialogs and the shared program options from the profile.
// Without a key it returns early and all of them keep their values.
void ReadImageWindowSettings(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    std::unique_ptr<ProfileKey> key(GetProfileKey(DialogOwner(view), kSection, nullptr));
    if (!key) return;
    ImageProgramOptions& options = ProgramImageOptions();
    std::string work;
    if (key->WorkDir(work)) window.DimFiles().SetName(work.c_str(), 0);
    // Only read while no image name is set, so that a name the window already has is not replaced
    // by the stored folder.
    if (window.ImageFiles().NameBuffer().empty()) ReadFolder(*key, "RcntDir", window.ImageFiles());
    ReadFolder(*key, "CorrDir", window.CorrFiles());
    // The flat files first get the correction folder; the next line replaces it only if "FlatDir"
    // holds a usable folder.
    ReadFolder(*key, "CorrDir", window.FlatFiles());
    ReadFolder(*key, "FlatDir", window.FlatFiles());
    // Clamped before the narrowing cast: a stored -5 becomes 0 instead of wrapping to 65531, and
    // 250 becomes 100.
    doc.SetJpegQuality(uint16_t(std::clamp(key->ReadInt("JPGQuality", 85), 0, 100)));
    window.SetAutoApplyList(uint16_t(key->ReadInt("AutoApplyList", 0)));
    WindowMouse::PixelInfoMode() = key->ReadInt("PixelInfo", WindowMouse::PixelInfoMode());
    options.fitsFlip = key->ReadInt("FITSFlip", options.fitsFlip ? 1 : 0) != 0;
    // Unlike the flip above, a missing entry does not keep the current value but sets 0, which is
    // no compression.
    options.fitsCompression = std::clamp(key->ReadInt("FITSCompression", 0), 0, 4);
    options.oddCompatibility =
        key->ReadInt("LibRawOddCompatibility", options.oddCompatibility ? 1 : 0) != 0;
    // Must follow the reading of "FITSFlip", or the document would take the value from before.
    doc.ListFitsFlip() = options.fitsFlip;
    // Until the person chooses the reduced menu, windows start with the full one.
    if (BitmapFrame* frame = window.Frame())
        frame->SetMenuType(key->ReadInt("MenuType", 0) == 1 ? 1 : 0);
}

// The menu type has its own function because no bit of the mask in SaveImageWindowSettings covers
// it.
void SaveImageMenuType(ImageWindow& view, int32_t menuType) {
    std::unique_ptr<ProfileKey> key(GetProfileKey(DialogOwner(view), kSection, nullptr));
    if (key) key->WriteInt("MenuType", menuType);
}

// A negative mask writes all the settings below, 0 writes none, and otherwise each set bit selects
// its entry, except for the values handled first.
void SaveImageWindowSettings(ImageWindow& view, int32_t mask) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    std::unique_ptr<ProfileKey> key(GetProfileKey(DialogOwner(view), kSection, nullptr));
    if (!key) return;
    // Masks from 0x80 to 0xFF are not bit sets: they save a single folder chosen by the low four
    // bits. 0x81 writes "FlatDir", 0x82 writes "CorrDir"; 0x181 has a higher bit and goes on to
    // the bit tests, as does -1.
    if (mask > 0 && (mask & 0x80) && (mask & 0xFF) >= 0x80 && (mask & ~0xFF) == 0) {
        if ((mask & 0xF) == 1)
            WriteFolder(*key, "FlatDir", window.FlatFiles());
        else
            WriteFolder(*key, "CorrDir", window.CorrFiles());
        return;
    }
    const auto wanted = [mask](int32_t bit) { return mask < 0 || (mask & bit); };
    const ImageProgramOptions& options = ProgramImageOptions();
    if (wanted(kSaveWorkDir)) WriteFolder(*key, "WorkDir", window.DimFiles());
    if (wanted(kSaveRecentDir)) WriteFolder(*key, "RcntDir", window.ImageFiles());
    if (wanted(kSaveCorrDir)) WriteFolder(*key, "CorrDir", window.CorrFiles());
    if (wanted(kSaveJpegQuality)) key->WriteInt("JPGQuality", doc.JpegQuality());
    if (wanted(kSaveAutoApplyList)) key->WriteInt("AutoApplyList", doc.AutoApplyList());
    if (wanted(kSaveFlatDir)) WriteFolder(*key, "FlatDir", window.FlatFiles());
    if (wanted(kSaveRawCompatibility))
        key->WriteInt("LibRawOddCompatibility", options.oddCompatibility ? 1 : 0);
    if (wanted(kSavePixelInfo)) key->WriteInt("PixelInfo", WindowMouse::PixelInfoMode());
    // One bit covers both FITS entries, as AskFitsOptions changes them together.
    if (wanted(kSaveFits)) {
        key->WriteInt("FITSFlip", options.fitsFlip ? 1 : 0);
        key->WriteInt("FITSCompression", options.fitsCompression);
    }
}

// True means that the id belongs here, even if the person cancelled the dialog; false leaves it to
// the caller.
bool WindowSettingsCommand(ImageWindow& view, int32_t id) {
    switch (id) {
    case CM_BV_JPEGQUALITY:
        AskJpegQuality(view);
        return true;
    case CM_BV_FITSOPTIONS:
        AskFitsOptions(view);
        return true;
    default:
        return false;
    }
}

// Both commands are enabled in every state. An id added to WindowSettingsCommand needs its case
// here too, or this returns false for it.
bool WindowSettingsEnabler(win::CommandEnabler& ce) {
    switch (int(ce.id)) {
    case CM_BV_JPEGQUALITY:
    case CM_BV_FITSOPTIONS:
        ce.Enable(true);
        return true;
    default:
        return false;
    }
}
