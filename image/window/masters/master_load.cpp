// Loading, switching and removing the master frames of an image window.
#include "image/window/window_part.h"
#include "image/window/masters/master_load.h"
#include "image/window/files/image_file_open.h"

#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/io/master_read.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/masters/master_kind_names.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/process/crop_command.h"
#include "image/window/view/image_commands.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/window/masters/master_exchange.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_raw.h"
#include "platform/files/native_path.h"
#include "platform/qt/message_box.h"
#include "platform/qt/response_table.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Both separators count, so "D:\cal\dark.fit" gives "dark.fit" on any platform; a path without a
// separator is returned whole.
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Meant for the dark and the flat alone: a bias or bad-pixel kind would get the flat's bit, so
// callers must not pass one.
uint16_t OptionOf(int32_t kind) {
    return kind == kMasterDark ? kProcDarkSubtraction : kProcFlatField;
}

bool IsFile(const std::string& path) {
    const win::FileStat stat = win::StatFile(path);
    return stat.exists && !stat.isDirectory;
}

// True for a master held in memory and also for one recorded by its path whose pixels are not read
// yet. Code that needs the pixels must test IsEmpty() instead.
bool Known(const MasterFrame& master) {
    return !master.IsEmpty() || !master.path.IsEmpty();
}

// The image-file dialog of the kind's folder; the chosen file, or "" when cancelled.
std::string ChooseMasterFile(const MasterLoadParts& parts, int32_t kind) {
    // Flats have dialog data of their own; darks and biases share those of the correction files.
    FileDialogData& files = kind == kMasterFlat ? parts.flatFiles : parts.corrFiles;
    files.SetParent(&parts.owner);
    files.SetDialogFlags(kOfnHideReadOnly | kOfnFileMustExist);
    UseImageOpenFilter(files);
    if (!files.RunOpenDialog(MasterKindText(kind, MasterNaming::FlatBiasDark,
                                            "Master-%s auswählen (*.bmp, *.png, ...)")
                                 .c_str()))
        return {};
    return files.NameBuffer();
}

} // namespace

void OfferBadPixelFill(const MasterLoadParts& parts, int32_t kind) {
    ImageDocument& doc = parts.doc;
    if (BadPixelCount(doc) <= 0) return;
    // The dark's validity is asked for whatever the kind is, because a bias is filled only beside
    // a usable dark. With 0 here, a new dark or bias ends without a question, while a flat goes
    // on.
    const int32_t valid = IsMasterValid(parts.window, kMasterDark, false);
    if ((kind == kMasterDark || kind == kMasterBias) && valid == 0) return;
    // Without a source array the fill is not offered; the user is told that it becomes possible
    // once lights and image format are set.
    if (!doc.HasSourceArray()) {
        win::ShowMessageBox(&parts.owner,
                            "Nach Auswahl der Lights und Einstellen des Bildformats können die "
                            "Korrektur-Frames nach den Badpixeldaten interpoliert werden.",
                            "Neue Korrekturdaten gelesen:", win::MB_OK | win::MB_ICONINFORMATION);
        return;
    }
    if (kind == kMasterBadPixel) {
        // New bad-pixel data: the masters held are offered the fill.
        const char* caption = "Neue Badpixeldaten gelesen:";
        if (valid != 0 &&
            win::ShowMessageBox(&parts.owner,
                                "Soll das Master-Dark (und ggf. -Bias) nach den neuen "
                                "Badpixeldaten interpoliert werden?",
                                caption, win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
            // One Yes covers both masters: the dark is filled first, then the bias if one is held.
            // The flat below has its own question, which comes up whatever was answered here.
            NewCorrectionData(parts.window, kMasterDark, false);
            if (!doc.Master(kMasterBias)->IsEmpty())
                NewCorrectionData(parts.window, kMasterBias, false);
        }
        if (!doc.Master(kMasterFlat)->IsEmpty() &&
            IsMasterValid(parts.window, kMasterFlat, false) > 0 &&
            win::ShowMessageBox(&parts.owner,
                                "Soll das Master-Flat nach den neuen Badpixeldaten "
                                "interpoliert werden?",
                                caption, win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
            NewCorrectionData(parts.window, kMasterFlat, false);
        return;
    }
    if (win::ShowMessageBox(
            &parts.owner,
            MasterKindText(kind, MasterNaming::FlatBiasDark,
                           "Soll das neue Master-%s nach den aktuellen Badpixeldaten "
                           "interpoliert werden?"),
            MasterKindText(kind, MasterNaming::FlatBiasDark, "Master-%s geladen:"),
            win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
        NewCorrectionData(parts.window, kind, false);
}

namespace {

// A master chosen and read, then the bad-pixel question; for the dark and the
// bias the sensor temperature of the file name is recorded (switched off).
bool LoadMaster(const MasterLoadParts& parts, int32_t kind) {
    // An empty path means the dialog was cancelled, and nothing of the document is touched then.
    const std::string path = ChooseMasterFile(parts, kind);
    return !path.empty() && LoadMasterFromFile(parts, kind, path);
}

// Dark or flat correction on or off; without a master it is loaded first.
void ToggleMasterUse(const MasterLoadParts& parts, int32_t kind) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    // With neither pixels nor a path there is nothing to switch, so the command turns into
    // loading, and the option bit is not toggled afterwards.
    if (!Known(master)) {
        LoadMaster(parts, kind);
        return;
    }
    // The new state is the opposite of the option bit as it stands. It is stored only after a
    // needed read has succeeded, so a failed read leaves the correction off.
    const bool on = !(doc.Settings().procFlags & OptionOf(kind));
    // A master known only by its file is read when it is switched on.
    if (on && master.IsEmpty() && !ReadMasterFile(parts, kind, master.path.Text(), true)) return;
    doc.EnableMaster(kind, on);
    // Switching on checks the master against the window's image; switching off needs no check.
    if (on) VerifyMaster(parts.window, kind);
    if (kind == kMasterDark) doc.Corrections().darks.FreeDerived();
    // A frame read with its RAW dark (or to be read with it) is read again.
    RefreshForMaster(parts.window, kind);
    doc.MarkModified();
}

} // namespace

bool LoadMasterFromFile(const MasterLoadParts& parts, int32_t kind, const std::string& path) {
    ImageDocument& doc = parts.doc;
    // The order matters: the pixels must be in the document before the fill is offered and before
    // a bias is compared with the dark. A failed read has already shown its error box.
    if (!ReadMasterFile(parts, kind, path, false)) return false;
    OfferBadPixelFill(parts, kind);
    // A bias serves the dark's scaling: it is checked against the dark it meets.
    if (kind != kMasterFlat && !doc.Master(kMasterDark)->IsEmpty() &&
        !doc.Master(kMasterBias)->IsEmpty())
        EnsureBiasLoaded(parts);
    // This runs after the read because ReadMasterFile negates a positive darkTemp of the old dark.
    // A temperature in the file name then replaces that code; without one the negated code stays.
    double celsius = 0;
    if (kind != kMasterFlat && TemperatureFromFileName(path, celsius)) {
        int16_t& code = kind == kMasterDark ? doc.Settings().darkTemp : doc.Settings().biasTemp;
        code = TemperatureToCode(celsius, false);
    }
    doc.MarkModified();
    return true;
}

void RemoveMaster(const MasterLoadParts& parts, int32_t kind) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    // A master recorded by its path alone passes this test, so its path is cleared and its option
    // switched off as well.
    if (!Known(master)) return;
    if (kind == kMasterBadPixel) {
        if (master.IsEmpty()) return;
        // The crop goes first; the data stay when its change is refused.
        BadPixelCrop crop{};
        if (BadPixelData::GetCrop(master.image, crop) &&
            (crop.left || crop.right || crop.top || crop.bottom)) {
            // Four zero margins lift the crop. This must come before Clear(), since the crop is
            // stored in the bad-pixel data themselves and would be lost if the change were refused
            // afterwards.
            const int32_t none[4] = {0, 0, 0, 0};
            if (!ChangeCrop(parts.window, none)) return;
        }
        master.Clear();
        doc.MarkModified();
        // The image is read again without the data.
        ReloadAndRedraw(ServicesOf(parts.window));
        return;
    }
    // The bias has no option bit of its own; it serves the dark's scaling.
    if (kind != kMasterBias) doc.EnableMaster(kind, false);
    master.Clear();
    // The derived darks were made with the dark and the bias.
    if (kind != kMasterFlat) doc.Corrections().darks.FreeDerived();
    RefreshForMaster(parts.window, kind);
    doc.MarkModified();
}

// Works outwards from the first "°C": digits and dots before it form the number, then a possible
// sign, then a possible tenth after it. `celsius` is written only on success, so the caller's
// value survives a false.
bool TemperatureFromFileName(const std::string& path, double& celsius) {
    const std::string name = FileNamePart(path);
    const size_t degree = name.find("°C");
    if (degree == std::string::npos || degree == 0) return false;
    // strlen counts bytes, and the degree sign takes more than one in UTF-8, so the length must
    // not be written as 2.
    const size_t after = degree + std::strlen("°C");
    size_t first = degree;
    bool dot = false;
    // Walks back to the first character of the number and notes whether it holds a decimal point.
    // For "dark_12.5°C" it stops behind the '_' with `dot` set.
    while (first > 0 &&
           (std::isdigit(static_cast<unsigned char>(name[first - 1])) || name[first - 1] == '.')) {
        --first;
        dot = dot || name[first] == '.';
    }
    // No digit or dot stands directly before the degree sign, as in "dark °C".
    if (first == degree) return false;
    // A '-' right before the number is its sign, unless it separates a word from
    // the number in a name whose parts are joined by '-' ("dark-10°C-300s").
    if (first > 0 && name[first - 1] == '-') {
        // Three things make the '-' a separator: another '-' follows "°C", the '-' is not the
        // first character, and no second '-' precedes it. So "dark-10°C-300s" gives 10, while
        // "-10°C-300s", "dark--10°C-300s" and "dark_-10°C_300s" all give -10.
        const bool separator =
            after < name.size() && name[after] == '-' && first - 1 > 0 && name[first - 2] != '-';
        if (!separator) --first;
    }
    double value = 0;
    // sscanf stops by itself at the degree sign; it fails when the run consists of dots without a
    // digit.
    if (std::sscanf(name.c_str() + first, "%lf", &value) != 1) return false;
    // A number that already has a decimal point takes no tenth from behind the unit: "4.5°C2"
    // stays 4.5.
    if (after < name.size() && std::isdigit(static_cast<unsigned char>(name[after])) && !dot)
        value += (name[after] - '0') * 0.1;
    celsius = value;
    return true;
}

bool EnsureBiasLoaded(const MasterLoadParts& parts) {
    ImageDocument& doc = parts.doc;
    MasterFrame& bias = *doc.Master(kMasterBias);
    const MasterFrame& dark = *doc.Master(kMasterDark);
    // The result is not needed here: after a failed read the bias is still empty, and the next
    // test returns false.
    if (bias.IsEmpty() && !bias.path.IsEmpty())
        ReadMasterFile(parts, kMasterBias, bias.path.Text(), false);
    if (bias.IsEmpty()) return false;
    // With no dark to compare, the bias is accepted but not marked as settled, so the check is
    // made up for when a dark is there.
    if (dark.IsEmpty()) return true;
    // The bias is cut to match the dark before the sizes are compared; in the other order a bias
    // that merely lacks the dark's crop could be thrown away.
    CutBiasWithDark(parts.window);
    // Clearing the flags also removes kMasterRawSettled, so a later bias starts unsettled. The
    // derived darks go too, as they were made with this bias.
    const auto dropBias = [&] {
        bias.Clear();
        bias.flags = 0;
        doc.Corrections().darks.FreeDerived();
        RedrawImage(ServicesOf(parts.window));
        doc.MarkModified();
    };
    if (bias.image.DimSize(0) != dark.image.DimSize(0) ||
        bias.image.DimSize(1) != dark.image.DimSize(1)) {
        win::ShowMessageBox(&parts.owner,
                            "Bias und Dark müssen dieselbe Größe haben!\nDas Bias wird "
                            "abgeschaltet.",
                            "Fehler mit dem Bias-Frame", win::MB_OK | win::MB_ICONERROR);
        dropBias();
        return false;
    }
    // The question below is asked once per bias. Reading a new bias overwrites the flags in
    // ReadMasterFile and thereby opens it again.
    if (bias.flags & kMasterRawSettled) return true;
    const bool biasGrey = bias.image.IsGrey();
    const bool darkRaw = (dark.flags & kMasterRaw) != 0;
    // The starting guess is how the bias looks: grey counts as RAW. Cancelling the question leaves
    // this guess in force.
    bool raw = biasGrey;
    // Asked when the two disagree and at least one is in colour. A grey bias beside a colour dark
    // that is not RAW asks, and Yes makes raw false; a colour bias beside a RAW dark asks, and Yes
    // makes it true.
    if (raw != darkRaw && (!biasGrey || !dark.image.IsGrey())) {
        const int answer = win::ShowMessageBox(
            &parts.owner,
            biasGrey ? "Das Bias scheint ein RAW-Bild zu sein, während das Dark als Farbbild "
                       "eingestuft wurde!\n\nSoll das Bias wie das Dark behandelt werden?\n"
                       "(Abschalten mit Nein, ignorieren mit Abbrechen)"
                     : "Das Bias scheint ein Farbbild zu sein, während das Dark als RAW-Bild "
                       "eingestuft wurde!\n\nSoll das Bias wie das Dark behandelt werden?\n"
                       "(Abschalten mit Nein, ignorieren mit Abbrechen)",
            "Achtung:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDNO) {
            dropBias();
            return false;
        }
        if (answer == win::IDYES) raw = !biasGrey;
    } else if (raw != darkRaw) {
        // Both grey: the bias follows a dark that is not RAW.
        raw = false;
    }
    // Both branches set the settled bit; they differ in whether kMasterRaw is set or removed, and
    // the other flags stay.
    bias.flags = raw ? bias.flags | kMasterRaw | kMasterRawSettled
                     : (bias.flags | kMasterRawSettled) & ~uint32_t(kMasterRaw);
    doc.MarkModified();
    return true;
}

bool ReadMasterFile(const MasterLoadParts& parts, int32_t kind, const std::string& path,
                    bool reload) {
    ImageDocument& doc = parts.doc;
    // The file is read into a local image, and the master is not touched until that has succeeded.
    // A failure therefore leaves the old master complete.
    ImageFileIter reader(nullptr, nullptr);
    // A grey dark or flat is read as its plane of samples.
    MasterImage image;
    if (!ReadMasterImage(reader, path.c_str(), kind == kMasterDark || kind == kMasterFlat, image)) {
        FileErrorBox(parts.frame, path.c_str(), reader.HasError() ? reader.ErrorText() : "",
                     "Fehler", 0);
        return false;
    }
    // A message of the reader (clipped values, 8-bit reading): the frame stays.
    if (reader.HasError())
        FileWarningBox(parts.frame, path.c_str(), reader.ErrorText(), "Warnung", 0);
    MasterFrame& master = *doc.Master(kind);
    // The master before is dropped in whatever form it was held.
    master.image = std::move(image);
    // Reloading ends here, before the name, weight, flags or temperature code are rewritten. The
    // derived darks still go for a dark or bias, because its pixels were replaced.
    if (reload) {
        // Brought back as it was recorded: name, weight, flags and option stay.
        master.path.Assign(path.c_str());
        if (kind != kMasterFlat) doc.Corrections().darks.FreeDerived();
        if (kind == kMasterDark || kind == kMasterFlat) master.image.Compact();
        RedrawImage(ServicesOf(parts.window));
        return true;
    }
    // A single channel in the file or a grey image is enough. A flat is excluded, so it is never
    // marked grey or handed on with content mode 1 here.
    const bool grey = kind != kMasterFlat && (reader.channels == 1 || master.image.IsGrey());
    // The bias skips AdoptMaster and VerifyMaster and sets its fields directly. Its flags are
    // assigned, not added to, which drops the settled mark of the bias before it; EnsureBiasLoaded
    // then judges the new one.
    if (kind == kMasterBias) {
        master.name.Assign(FileNamePart(path).c_str());
        master.weight = 0;
        master.flags = kMasterByPath | (grey ? kMasterRaw | kMasterGrey : 0u);
        master.path.Assign(path.c_str());
        doc.Corrections().darks.FreeDerived();
        RedrawImage(ServicesOf(parts.window));
        return true;
    }
    // A new dark ends the temperature interpolation made for the old one.
    if (kind == kMasterDark && doc.Settings().darkTemp > 0)
        doc.Settings().darkTemp = int16_t(-doc.Settings().darkTemp);
    // The pixels already lie in the document's master, as AdoptMaster receives just the name,
    // content mode and weight. The flags are then added with |= to keep those already set on the
    // master, and the path is recorded last.
    AdoptMaster(parts.window, kind, FileNamePart(path).c_str(), grey ? 1 : 0, 0);
    if (grey) master.flags |= kMasterGrey;
    master.flags |= kMasterByPath;
    master.path.Assign(path.c_str());
    VerifyMaster(parts.window, kind);
    // A grey dark or flat is held as its plane of samples from here on.
    master.image.Compact();
    RedrawImage(ServicesOf(parts.window));
    return true;
}

bool ReloadMasterFromPath(const MasterLoadParts& parts, int32_t kind,
                          const std::string& searchFolder) {
    ImageDocument& doc = parts.doc;
    MasterFrame& master = *doc.Master(kind);
    // False without any message: the master is already in memory, is not kept by path, or has no
    // path to read.
    if (!master.IsEmpty() || !master.KeptByPath() || master.path.IsEmpty()) return false;
    std::string path = master.path.Text();
    // The search folder is tried only when the recorded file is gone. "D:\cal\dark.fit" with the
    // folder "/data/m42" becomes "/data/m42/dark.fit", so documents moved together with their
    // masters still find them.
    if (!IsFile(path) && !searchFolder.empty()) path = searchFolder + "/" + FileNamePart(path);
    if (IsFile(path)) {
        // An unreadable file has shown its own error box by now; control goes on to the choice of
        // another file, as it does for a missing one.
        if (ReadMasterFile(parts, kind, path, true)) return true;
    } else {
        // Names the recorded path, not the one tried in the search folder.
        FileErrorBox(parts.frame, master.path.Text(),
                     MasterKindText(kind, MasterNaming::FlatBiasDark,
                                    "Die eingetragene Master-%s Datei konnte nicht gefunden "
                                    "werden!")
                         .c_str(),
                     "Fehler", 0);
    }
    // Another file chosen by the user, or the master goes.
    const std::string description = master.name.IsEmpty() ? "" : master.name.Text();
    const std::string chosen = ChooseMasterFile(parts, kind);
    // Read as a new master, not as a reload, since the file may be a different one. This
    // overwrites the name, which is why the description was copied beforehand.
    if (!chosen.empty() && ReadMasterFile(parts, kind, chosen, false)) {
        // The recorded description is put back only if the user picked the same path that was
        // tried before; another file keeps its own name.
        if (!description.empty() && chosen == path) master.name.Assign(description.c_str());
        doc.MarkModified();
        return true;
    }
    // Reached when no file was chosen or the chosen one could not be read. The option is switched
    // off before the master is cleared, so that no correction stays on without its master.
    if (kind != kMasterBias) doc.EnableMaster(kind, false);
    master.Clear();
    RedrawImage(ServicesOf(parts.window));
    return false;
}

int32_t ReloadMastersFromPaths(const MasterLoadParts& parts, const std::string& documentPath) {
    ImageDocument& doc = parts.doc;
    const size_t slash = documentPath.find_last_of("/\\");
    // A document path without a separator gives an empty folder, which turns the search in
    // ReloadMasterFromPath off.
    const std::string folder =
        slash == std::string::npos ? std::string() : documentPath.substr(0, slash);
    int32_t height = 0;
    for (int32_t kind : {kMasterDark, kMasterFlat, kMasterBias}) {
        // The reload stands first in the condition, so it runs for all three kinds even after a
        // height was found. Putting the height test first would leave later masters unread.
        if (!ReloadMasterFromPath(parts, kind, folder) || height > 0 || kind == kMasterBias)
            continue;
        const Arry& image = doc.Master(kind)->image;
        // Only a two-dimensional array supplies the height, from its second dimension. After a
        // three-dimensional dark, a two-dimensional flat can still supply it.
        if (image.NumDims() == 2) height = image.DimSize(1);
    }
    return height;
}

// The result says whether the id belongs here, not whether the action succeeded: a cancelled file
// dialog still returns true.
bool MasterLoadCommand(const MasterLoadParts& parts, int32_t id) {
    switch (id) {
    case CM_BV_LOADDARK:
        LoadMaster(parts, kMasterDark);
        return true;
    case CM_BV_LOADBIAS:
        LoadMaster(parts, kMasterBias);
        return true;
    case CM_BV_LOADFLAT:
        LoadMaster(parts, kMasterFlat);
        return true;
    case CM_BV_DARKUSE:
        ToggleMasterUse(parts, kMasterDark);
        return true;
    case CM_BV_FLATUSE:
        ToggleMasterUse(parts, kMasterFlat);
        return true;
    case CM_BV_REMOVEDARK:
        RemoveMaster(parts, kMasterDark);
        return true;
    case CM_BV_REMOVEFLAT:
        RemoveMaster(parts, kMasterFlat);
        return true;
    case CM_BV_REMOVEBIAS:
        RemoveMaster(parts, kMasterBias);
        return true;
    case CM_BV_REMOVEBADPIXEL:
        RemoveMaster(parts, kMasterBadPixel);
        return true;
    default:
        return false;
    }
}

bool MasterLoadEnabler(const MasterLoadParts& parts, win::CommandEnabler& ce) {
    ImageDocument& doc = parts.doc;
    // Tests for pixels in memory; a master known by its path alone does not count.
    const auto present = [&](int32_t kind) { return !doc.Master(kind)->IsEmpty(); };
    switch (int(ce.id)) {
    case CM_BV_LOADDARK:
    case CM_BV_LOADBIAS:
    case CM_BV_LOADFLAT:
        ce.Enable(true);
        return true;
    case CM_BV_DARKUSE:
    case CM_BV_FLATUSE: {
        const int32_t kind = int(ce.id) == CM_BV_DARKUSE ? kMasterDark : kMasterFlat;
        // Stays enabled without a master, since ToggleMasterUse then offers to load one.
        ce.Enable(true);
        // The option bit alone gives no check mark; a master must be known as well, if only by its
        // path.
        ce.SetCheck(Known(*doc.Master(kind)) && (doc.Settings().procFlags & OptionOf(kind)) ? 1
                                                                                            : 0);
        return true;
    }
    case CM_BV_REMOVEDARK:
        // Dark and flat need their pixels in memory here, whereas the bias entry below is also
        // enabled for a bias recorded only by its path.
        ce.Enable(present(kMasterDark));
        return true;
    case CM_BV_REMOVEFLAT:
        ce.Enable(present(kMasterFlat));
        return true;
    case CM_BV_REMOVEBIAS:
        ce.Enable(Known(*doc.Master(kMasterBias)));
        return true;
    case CM_BV_REMOVEBADPIXEL:
        ce.Enable(Known(*doc.Master(kMasterBadPixel)));
        return true;
    default:
        return false;
    }
}
