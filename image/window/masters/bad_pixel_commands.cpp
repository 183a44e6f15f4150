// Loading the bad-pixel and crop data of an image window from their text file and
// filling the listed pixels of its masters from their neighbours.
#include "image/window/window_part.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/calib/masters/master_frame.h"

#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/badpixels/bad_pixel_file.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/process/crop_command.h"
#include "platform/qt/response_table.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_raw.h"
#include "image/window/raw_dark.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "platform/qt/message_box.h"
#include "image/window/image_window_codes.h"
#include "datafiles/path_names.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Brings pixel lists and crop margins from a text file into the document's kMasterBadPixel master
// and repairs the other masters with that list. The menu command and a dropped file both lead to
// ReadBadPixelFile, which asks what of the old data survives, changes the window's crop, then
// rewrites the master and has the image read again. The fill runs from InterpolateMasterBadPixels,
// which asks the user, to NewCorrectionData, which changes the chosen master in place.
// BadPixelCount links the two halves: it reads the same master, and a count of zero makes the fill
// do nothing.
constexpr const char* kLoadCaption = "Badpixel- und Crop-Daten laden";

// The bad-pixel file is chosen with its own title and types; the folder dialog
// it shares with the darks keeps theirs.
void CmLoadBadPixelFile(const BadPixelParts& p) {
    if (!ConfirmCropOfImage(p.window)) return;
    FileDialogData& files = p.corrFiles;
    // Taken as copies because the setters below overwrite the shared dialog data; held by
    // reference, the old values would be gone when they are put back.
    const std::string filter = files.Filter();
    const int32_t filterIndex = files.FilterIndex();
    const std::string previous = files.NameBuffer();
    const MasterFrame& data = *p.doc.Master(kMasterBadPixel);
    // Starts the dialog at the file last read, whose path ReadBadPixelFile stored in the master;
    // without one, the name from the dialog data's previous use stays.
    if (!data.path.IsEmpty()) files.SetName(data.path.Text(), 0);
    files.SetFilter("Textdateien (*.txt, *.asc)|*.txt;*.asc|Datenfelder (*.xdf)|*.xdf|"
                    "Alle Dateien (*.*)|*.*|");
    files.SetFilterIndex(1);
    files.SetParent(&p.owner);
    files.SetDialogFlags(kOfnHideReadOnly | kOfnFileMustExist);
    const bool chosen = files.RunOpenDialog("Bad-Pixel Datei auswählen");
    // Filter and index go back on either outcome. The name goes back only after a cancel, since a
    // chosen file is still read from the name buffer below.
    files.SetFilter(filter.c_str());
    files.SetFilterIndex(filterIndex);
    if (!chosen) {
        files.SetName(previous.c_str(), kSetNameEmptyToo);
        return;
    }
    // False from the read means that a question was cancelled or the crop change refused; the
    // masters are then not offered for filling.
    if (ReadBadPixelFile(p, files.NameBuffer())) OfferBadPixelFill(p.window, kMasterBadPixel);
}

} // namespace

// The menu command's path without its file dialog, so the shared dialog data stay untouched.
void LoadBadPixelMapFile(const BadPixelParts& p, const std::string& path) {
    if (!ConfirmCropOfImage(p.window)) return;
    if (ReadBadPixelFile(p, path)) OfferBadPixelFill(p.window, kMasterBadPixel);
}

// An empty master is answered before the reader is opened, so callers may ask at any time and need
// no check of their own.
int32_t BadPixelCount(ImageDocument& doc) {
    const MasterFrame& data = *doc.Master(kMasterBadPixel);
    if (data.IsEmpty()) return 0;
    BadPixelReader reader;
    reader.Open(&data.image.Records());
    return reader.Count();
}

// All questions come before the first change, and the crop change, which the user can refuse,
// comes before the data. A cancel or refusal therefore leaves the old list and margins as they
// were. True does not prove that data were read: a file without entries and crop returns it as
// well.
bool ReadBadPixelFile(const BadPixelParts& p, const std::string& path) {
    ImageDocument& doc = p.doc;
    BadPixelFileContents file = ReadBadPixelTextFile(path);
    MasterFrame& data = *doc.Master(kMasterBadPixel);
    if (file.IsEmpty()) {
        // With neither data nor a remembered path in the window there is nothing to delete, so a
        // notice replaces the question.
        if (data.IsEmpty() && data.path.IsEmpty()) {
            win::ShowMessageBox(&p.owner,
                                "Die ausgewählte Datei enthält keine Badpixel- oder "
                                "Crop-Angaben!",
                                "Achtung:", win::MB_OK | win::MB_ICONEXCLAMATION);
            return true;
        }
        const int answer = win::ShowMessageBox(
            &p.owner,
            "Die ausgewählte Datei enthält keine Badpixel- oder Crop-Angaben!\r\nSollen die "
            "aktuellen Badpixel- und Crop-Daten gelöscht werden",
            kLoadCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDYES && !data.IsEmpty()) {
            // The crop goes first; the data stay when its change is refused.
            const int32_t none[4] = {0, 0, 0, 0};
            // Four zero margins stand for no crop, as in the test of the current crop below.
            if (ChangeCrop(p.window, none)) {
                data.Clear();
                data.flags = 0;
                doc.MarkModified();
                ReloadAndRedraw(ServicesOf(p.window));
            }
        }
        return true;
    }
    BadPixelCrop current{};
    // A stored crop whose four margins are zero counts as none, so the user is not asked about
    // keeping it.
    const bool hasCurrentCrop = !data.IsEmpty() && BadPixelData::GetCrop(data.image, current) &&
                                (current.left || current.right || current.top || current.bottom);
    bool keepCrop = false;
    if (!file.HasCrop() && hasCurrentCrop) {
        const int answer = win::ShowMessageBox(
            &p.owner,
            "Soll die aktuelle Crop-Einstellung erhalten bleiben?\r\n(Die geladene "
            "Badpixel-Datei enthält keine Crop-Angaben.)",
            kLoadCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        // Cancel ends the command with nothing changed, while No goes on and lets the file's
        // margins replace the current ones.
        if (answer == win::IDCANCEL) return false;
        keepCrop = answer == win::IDYES;
    }
    bool keepList = false;
    // Asked when the file brings a crop but no pixels and the window lists at least one, since
    // building from the file's empty list would drop the present entries.
    if (file.entries.empty() && BadPixelCount(doc) >= 1) {
        const int answer = win::ShowMessageBox(
            &p.owner,
            "Soll die aktuelle Badpixel-Liste erhalten bleiben?\r\n(Die geladene "
            "Badpixel-Datei enthält nur Crop-Angaben.)",
            kLoadCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        keepList = answer == win::IDYES;
    }
    // Sections and list entries follow the file's crop (the user may refuse).
    if (!keepCrop && (file.HasCrop() || hasCurrentCrop) && !ChangeCrop(p.window, file.crop))
        return false;
    if (keepList) {
        // Rewrites just the margins inside the existing array, which leaves its pixel entries in
        // place.
        BadPixelData::SetCrop(file.crop, data.image);
    } else {
        // The margin order is left, right, top, bottom, the one the file's crop array is used with
        // as well.
        const int32_t kept[4] = {current.left, current.right, current.top, current.bottom};
        Arry built;
        BadPixelData::Build(file.entries.data(), int32_t(file.entries.size()),
                            keepCrop ? kept : file.crop, file.referenceHeight, built);
        // The new data are complete before they are swapped in; the old array leaves with the
        // local one at the end of the block.
        data.image.Swap(built);
    }
    data.path.Assign(path.c_str());
    data.weight = 0;
    data.name.Assign(LastPathPart(path).c_str());
    data.flags = (data.flags & ~uint32_t(kMasterByPath | kMasterBiasPresent)) | kMasterRaw;
    // Decided after the array is in place: data that come out empty switch the correction off
    // instead of leaving it on with nothing to apply.
    doc.EnableMaster(kMasterBadPixel, !data.IsEmpty());
    doc.MarkModified();
    // The frame is read again with the new crop and bad pixels.
    ReloadAndRedraw(ServicesOf(p.window));
    return true;
}

int32_t ListedBadPixels(ImageDocument& doc) {
    return BadPixelCount(doc);
}

// False is returned in one case, the notice about the missing image. True also covers an empty
// list, an empty master and a fill that changed nothing, so it is no sign that the master was
// altered.
bool NewCorrectionData(const BadPixelParts& p, int32_t kind, bool askWhenNoImage) {
    ImageDocument& doc = p.doc;
    if (askWhenNoImage && !doc.HasSourceArray()) {
        win::ShowMessageBox(&p.owner,
                            "Nach Auswahl der Lights und Einstellen des Bildformats können die "
                            "Korrektur-Frames nach den Badpixeldaten interpoliert werden.",
                            "Neue Korrekturdaten:", win::MB_OK | win::MB_ICONINFORMATION);
        return false;
    }
    const MasterFrame& data = *doc.Master(kMasterBadPixel);
    MasterFrame& master = *doc.Master(kind);
    const int32_t count = BadPixelCount(doc);
    // A count above zero also proves that the bad-pixel master is not empty, which the reader
    // opened below relies on.
    if (count == 0 || master.IsEmpty()) return true;
    // Colour masters per channel; Bayer masters on the lattice of each pixel's
    // colour (the flat as kept: spread over the colour words).
    const ImageSettings& settings = doc.Settings();
    // Minus one selects the fill per colour channel. For Bayer data the mode is the matrix number,
    // raised by 4 for the flat: with matrix number 2, dark and bias use 2 and the flat uses 6.
    int32_t mode = -1;
    if (settings.format & kFormatBayer) {
        mode = (settings.format & kFormatMatrixMask) >> kFormatMatrixShift;
        if (kind == kMasterFlat) mode += 4;
    }
    BadPixelReader reader;
    reader.Open(&data.image.Records());
    // The fill works directly in the master's array; when it reports false, name, flags and
    // display stay as they were.
    if (!reader.InterpolateArray(master.image, mode)) return true;
    // The count goes in front of the old name, so 12 entries and a master "D1" give
    // "BadPix(12)D1". A second fill puts another prefix before the first.
    const std::string name = "BadPix(" + std::to_string(count) + ")" + master.name.Text();
    master.name.Assign(name.c_str());
    // The frame no longer matches its file. Kept by path, it would be read back from that file
    // with the document and lose the fill.
    master.flags &= ~uint32_t(kMasterByPath);
    // What was derived from the unfilled dark or bias must be dropped before the refresh, or it
    // could go on being used.
    if (kind == kMasterDark || kind == kMasterBias) doc.Corrections().darks.FreeDerived();
    RefreshForMaster(p.window, kind);
    doc.MarkModified();
    return true;
}

// Each question can end the command with 0 before anything is changed. The result otherwise is the
// length of the list, not the number of pixels altered.
int32_t InterpolateMasterBadPixels(const BadPixelParts& p, int32_t kind) {
    ImageDocument& doc = p.doc;
    const int32_t count = BadPixelCount(doc);
    if (count == 0 || doc.Master(kind)->IsEmpty()) return 0;
    const char* caption = "Badpixel-Interpolation von Korrekturbildern:";
    // The box depends on the first condition: with a source image loaded it is never shown.
    if (!doc.HasSourceArray() &&
        win::ShowMessageBox(
            &p.owner,
            "Erst nach Auswahl der Lights und Einstellen des Bildformats können die "
            "Korrektur-Frames nach den Badpixeldaten korrekt interpoliert "
            "werden.\n\nTrotzdem fortfahren?",
            caption, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return 0;
    // A RAW dark is subtracted by the reader before the bad pixels are filled in
    // the frame, so its own bad pixels do no harm.
    const char* rawCaption = "Badpixel-Interpolation von Korrekturbildern";
    if ((kind == kMasterDark || kind == kMasterBias) && IsDarkRaw(doc)) {
        if (win::ShowMessageBox(&p.owner,
                                "Raw-Darks und -Bias brauchen nicht interpoliert werden, weil "
                                "der Raw-Abzug schon vor der Badpixel-Korrektur durchgeführt "
                                "wird!\n\nSoll die Interpolation trotzdem durchgeführt werden?",
                                rawCaption, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return 0;
        // A RAW bias needs a second consent, because a bias is loaded anew on demand and the fill
        // would not last.
        if (kind == kMasterBias &&
            win::ShowMessageBox(&p.owner,
                                "Achtung: Bias-Bilder werden bei Bedarf immer neu geladen. Für "
                                "eine dauerhafte Badpixel-Korrektur muss ein Bias als Light oder "
                                "Dark ausgewählt, interpoliert und gespeichert werden!",
                                rawCaption,
                                win::MB_OKCANCEL | win::MB_ICONINFORMATION) != win::IDOK)
            return 0;
    }
    // The missing image was dealt with above, so the notice is switched off; called this way the
    // function returns true on every path and its result can be ignored.
    NewCorrectionData(p, kind, false);
    return count;
}

// The three fill commands differ in the master's kind alone; an unknown id is ignored.
void BadPixelCommand(const BadPixelParts& p, int32_t id) {
    switch (id) {
    case CM_BV_LOADBADPIXELS:
        CmLoadBadPixelFile(p);
        break;
    case CM_BV_BADPIXELDARK:
        InterpolateMasterBadPixels(p, kMasterDark);
        break;
    case CM_BV_BADPIXELBIAS:
        InterpolateMasterBadPixels(p, kMasterBias);
        break;
    case CM_BV_BADPIXELFLAT:
        InterpolateMasterBadPixels(p, kMasterFlat);
        break;
    default:
        break;
    }
}
