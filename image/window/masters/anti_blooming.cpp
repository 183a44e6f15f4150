// The anti-blooming command of the image window: its dialog, the choice of the
// master flat and the passes over the channels of the image on display.
#include "image/window/masters/anti_blooming.h"
#include "image/window/files/image_file_open.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/anti_blooming.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "platform/qt/window.h"
#include "image/geometry/image_rect.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/document/image_document.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/section_operations.h"

#include <string>

namespace {

// F1 in the dialogs of these commands: the part on the corrections of the picture.
constexpr int32_t kBloomingHelp = 7765;

constexpr const char* kCaption = "AntiBlooming-Korrektur:";

// Kept for the program's run.
struct Settings {
    int32_t strength = 5;
    int32_t decay = 1500;
    int32_t tolerance = 15;
    double useFlat = 1;
};
Settings g_settings;

bool Fits(const Arry& flat, const Arry& image) {
    return flat.NumDims() == 2 && flat.DimSize(0) == image.DimSize(0) &&
           flat.DimSize(1) == image.DimSize(1);
}

// The flat of the passes: the window's master flat when it fits the image;
// otherwise the user picks a master-flat file, which becomes the window's master
// flat when it fits (its use in the calibration switched off, `loaded` set).
// False when the command ends: the choice cancelled, the file unreadable, or a
// flat that does not fit while the flat correction is on. A flat that does not
// fit leaves the window's master as it was.
bool ChooseFlat(const AntiBloomingScope& scope, const Arry& image, const Arry*& flat,
                bool& loaded) {
    ImageDocument& doc = scope.doc;
    MasterFrame* master = doc.Master(kMasterFlat);
    if (!master) return true;
    if (!master->IsEmpty() && Fits(master->image, image)) {
        flat = &master->image.Records();
        return true;
    }
    FileDialogData& files = scope.flatFiles;
    files.SetParent(&scope.owner);
    files.SetDialogFlags(kOfnHideReadOnly | kOfnFileMustExist);
    UseImageOpenFilter(files);
    if (!files.RunOpenDialog("Master-Flat auswählen")) return false;
    const std::string path = files.NameBuffer();
    ImageFileIter reader(&doc.Settings(), nullptr);
    if (!reader.Load(path.c_str(), 0, true, 1) || !reader.GetArray()) {
        const char* text = reader.ErrorText();
        FileErrorBox(&scope.owner, path.c_str(), text && *text ? text : "Lesefehler!", nullptr, 0);
        return false;
    }
    if (!Fits(*reader.GetArray(), image)) return (doc.Settings().procFlags & kProcFlatField) == 0;
    master->Clear();
    master->image.Copy(*reader.GetArray(), 0);
    master->path.Assign(path.c_str());
    master->name.Assign(files.GetFileNamePart());
    master->flags = kMasterByPath;
    doc.EnableMaster(kMasterFlat, false);
    doc.MarkModified();
    loaded = true;
    flat = &master->image.Records();
    return true;
}

} // namespace

bool RunAntiBlooming(const AntiBloomingScope& scope, Arry& image, ImageRect* section,
                     const ImageRect* rect, int32_t mode) {
    ImageDocument& doc = scope.doc;
    const bool repeat = mode == 101;
    const ImageRect* given = rect;
    if (!rect && section && !section->IsWhole()) rect = section;

    if (!repeat) {
        AutoItem rows[4];
        AutoItem::InitInt(rows[0], &g_settings.strength, -65535, 65535, 1);
        AutoItem::InitInt(rows[1], &g_settings.decay, 0, 0x7FFFFFFF, 1);
        AutoItem::InitInt(rows[2], &g_settings.tolerance, 0, 0x7FFFFFFF, 1);
        AutoItem::InitDouble(rows[3], &g_settings.useFlat, 0, 1, 1);
        // The flat is applied only to the whole image.
        if (given) rows[3].editId = -rows[3].editId;
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], nullptr};
        const AutoText texts[] = {
            {"&Korrekturstärke für die Anti-AntiBlooming-Korrektur:\n (+/- 16-Bit "
             "Intensitätswert)",
             0},
            {"&Abklingstrecke (Pixel):\n (Nicht abklingend mit 0)", 0},
            {"&Intensitäts-Toleranz (Promille unter Maximum):", 0},
            {"&Master-Flat invertiert anwenden (ggf. auswählen lassen)", 1}};
        AutoNEditDialog dialog(&scope.owner, HDialogDef{kBloomingHelp, 0, nullptr, nullptr}, items,
                               texts);
        dialog.SetCaption(kCaption);
        dialog.RunModal();
        if (!AutoNEditDialog::Confirmed()) return false;
    }

    // The window's master flat when it fits the image; else one chosen from a file.
    const Arry* flat = nullptr;
    bool loadedFlat = false;
    if (!given && g_settings.useFlat != 0 && !ChooseFlat(scope, image, flat, loadedFlat))
        return false;

    int32_t runs = 0;
    const int32_t strength = g_settings.strength, decay = g_settings.decay,
                  tolerance = g_settings.tolerance;
    if (doc.Settings().format & kFormatBayer) {
        for (int32_t site = 3; site >= 0; --site) {
            AntiBloomingChannel ch{1, true, site & 1, site >> 1};
            runs += AntiBloomingPass(image, strength, decay, tolerance, ch, rect, true, flat);
        }
    } else {
        for (int32_t word = 2; word >= 0; --word)
            runs += AntiBloomingPass(image, strength, decay, tolerance, AntiBloomingChannel{word},
                                     rect, true, flat);
    }
    if (runs == 0) {
        win::ShowMessageBox(&scope.owner, "Keine ausreichend hellen Pixel gefunden!", kCaption,
                            win::MB_OK | win::MB_ICONEXCLAMATION);
        return false;
    }
    // The corrected copy replaces the image; the description stays as it is.
    doc.TakeLocalImage(image);
    scope.sections.SetActive(section);
    if (repeat) return true;
    const char* question =
        given ? "Weitere AntiBlooming-Korrekturen mit den gewählten Parametern durchführen?\n\n"
                "(Danach beenden mit <Esc>)"
              : "Noch lokale AntiBlooming-Korrekturen mit den gewählten Parametern "
                "durchführen?\n\n(Danach beenden mit <Esc>)";
    const int answer = win::ShowMessageBox(&scope.owner, question, kCaption,
                                           win::MB_YESNOCANCEL | win::MB_ICONINFORMATION);
    if (answer == win::IDYES) return true;
    if (answer == win::IDNO && loadedFlat &&
        win::ShowMessageBox(&scope.owner, "Geladenes Master-Flat wieder löschen?", kCaption,
                            win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
        doc.Master(kMasterFlat)->Clear();
        doc.MarkModified();
    }
    return false;
}
