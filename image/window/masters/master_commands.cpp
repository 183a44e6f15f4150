// The image window's master frames computed from many frames (dark, flat and
// hot-pixel image) and the result image, the image on display corrected with the
// masters in use.
#include "image/window/masters/master_commands.h"
#include "image/window/files/image_file_open.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/files/image_texts.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "core/strings/str_printf.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/reader_correction.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/window/masters/anti_blooming.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/masters/window_masters.h"
#include "image/window/view/compute_image.h"
#include "image/window/masters/image_corrections.h"
#include "image/window/masters/master_decode.h"
#include "image/window/masters/master_enablers.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/master_files.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/master_job_frames.h"
#include "image/window/masters/master_finishing.h"
#include "image/window/masters/master_options.h"
#include "image/window/masters/master_raw.h"
#include "image/window/process/result_placement.h"
#include "image/geometry/image_rect.h"
#include "image/window/raw_dark.h"
#include "platform/qt/message_box.h"
#include "shell/client/velquo.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"
#include "image/window/file_operations.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"
#include "datafiles/path_names.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "image/io/image_export.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/window/masters/master_kind_names.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <strings.h>

namespace {

// The kind's name inside the texts of the commands: "Dark", "Flat" or "Hotpixel".
std::string ComputeKindText(int32_t kind, const char* format) {
    // Whatever is neither flat nor dark is worded as "Hotpixel", so a new kind needs a branch of
    // its own here. The format must hold exactly one %s: "Master-%s erzeugen" becomes "Master-Flat
    // erzeugen" for kComputeFlat.
    return StrPrintf(format, kind == kComputeFlat   ? "Flat"
                             : kind == kComputeDark ? "Dark"
                                                    : "Hotpixel");
}

// The entries of the image list with a file, each with its frame; with
// onlySelected the selected ones and the master entry.
void ListFrames(ImageDocument& doc, bool onlySelected, std::vector<std::string>& paths,
                std::vector<int32_t>& frames) {
    // Both vectors are appended to and never cleared, so callers hand in empty ones. They grow in
    // step: frames[k] belongs to paths[k], and ComputeMaster relies on that pairing.
    const ImageList& list = doc.List();
    const ImageListEntry* master = list.MasterEntry();
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const ImageListEntry* entry = list.Entry(i);
        const char* name = list.Name(i);
        if (!entry || !name || !*name) continue;
        // The master entry passes even when it is not marked, so a selection made beside it still
        // includes it.
        if (onlySelected && !entry->IsMarked() && entry != master) continue;
        paths.push_back(name);
        frames.push_back(int32_t(entry->frame));
    }
}

// The flags of a new dark-slot master and the settings' "Dark ist RAW"; a dark
// of the sensor's size under a reducing decoding is decoded after a question.
// False when that question was cancelled: the dark is then not used.
bool SetRawMasterFlags(ImageWindow& view, MasterFrame& slot, const MasterRunOptions& options) {
    // Runs after the new pixels, name and path are in the slot, because the question below may
    // save the master and decode it in place. The callers pass the result on to EnableMaster, so
    // false leaves the dark stored but not in use.
    ImageDocument& doc = DocumentOf(view);
    ImageSettings& s = doc.Settings();
    // An undecoded dark keeps its RAW mark. The setting that tells the correction so is switched
    // on only while the window itself shows RAW data; otherwise it stays as it was.
    if (options.rawMaster) {
        slot.flags = (slot.flags | kMasterRaw) & ~uint32_t(kMasterByPath);
        if (doc.IsRawData()) s.rawFlags |= kRawDarkIsRaw;
        return true;
    }
    slot.flags &= ~uint32_t(kMasterByPath | kMasterRaw);
    // Without RAW options the sources give no reason to touch the setting, so only the slot's own
    // flags have been reset by now.
    if (!(options.capabilities & kCapRawOptions)) return true;
    s.rawFlags &= uint16_t(~kRawDarkIsRaw);
    // A dark still of the sensor's size while the window reduces its frames
    // (superpixel or binning) is reduced the same way, after the offer to keep
    // the undecoded dark in a file.
    const int32_t q = DecodingToRawQuality(s.decoding);
    // Qualities of -2 and below stand for a reduction by that factor, everything else for none: q
    // = -3 gives b = 3, while q = -1 or 2 gives b = 1 and ends at the next test.
    const int32_t b = q <= -2 ? -q : 1;
    if (b < 2 || !HasRawImageSize(doc, slot.image)) return true;
    char caption[96];
    std::snprintf(caption, sizeof caption, "%dx%d Superpixel Dekodierung des Master-Dark:", b, b);
    const int answer =
        win::ShowMessageBox(&ServicesOf(view).AsWindow(),
                            "Soll das Master-Dark vor der Dekodierung noch gesichert werden?",
                            caption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    // Cancelling does not restore the former dark: the new one stays in the slot, is switched off,
    // and the display is refreshed without it.
    if (answer == win::IDCANCEL) {
        doc.EnableMaster(kMasterDark, false);
        RefreshForMaster(view, kMasterDark);
        s.rawFlags &= uint16_t(~kRawDarkIsRaw);
        return false;
    }
    // Saving has to come before decoding, which replaces the pixels in the slot. The decode mode
    // is 1 for a factor of 2 and 1000 plus the factor for larger ones, so b = 3 asks for mode
    // 1003.
    if (answer == win::IDYES) SaveMaster(view, kMasterDark);
    DecodeBayerMaster(view, b == 2 ? 1 : 1000 + b);
    return true;
}

// What the image on display is, for the RAW options of a master computation.
DisplayedRawKind RawKindOnDisplay(const ImageDocument& doc) {
    // The values are assigned by position, so their order must match the members of
    // DisplayedRawKind.
    return {doc.IsRawData(), doc.IsCameraRawOrKind21(), doc.IsCameraRaw(), doc.IsRawNotCamera()};
}

} // namespace

// The two flags handed to CmCreateMaster say whether the frames are picked in a file dialog (else
// taken from the list or the display) and whether they are added to the existing master. Hot
// pixels have no adding variant here, since their way into the existing dark is one of their
// options. Other ids are ignored.
void WindowMasters::CmMasterCommand(win::UINT id) {
    switch (id) {
    case CM_BV_DARKSELECT:
        CmCreateMaster(kComputeDark, true, false);
        break;
    case CM_BV_DARKFROMLIST:
        CmCreateMaster(kComputeDark, false, false);
        break;
    case CM_BV_DARKSELECTADD:
        CmCreateMaster(kComputeDark, true, true);
        break;
    case CM_BV_DARKFROMLISTADD:
        CmCreateMaster(kComputeDark, false, true);
        break;
    case CM_BV_HOTSELECT:
        CmCreateMaster(kComputeHotPixels, true, false);
        break;
    case CM_BV_HOTFROMLIST:
        CmCreateMaster(kComputeHotPixels, false, false);
        break;
    case CM_BV_FLATSELECT:
        CmCreateMaster(kComputeFlat, true, false);
        break;
    case CM_BV_FLATFROMLIST:
        CmCreateMaster(kComputeFlat, false, false);
        break;
    case CM_BV_FLATSELECTADD:
        CmCreateMaster(kComputeFlat, true, true);
        break;
    case CM_BV_FLATFROMLISTADD:
        CmCreateMaster(kComputeFlat, false, true);
        break;
    case CM_BV_ANTIBLOOMING:
        CmAntiBlooming(view_, nullptr, 0);
        break;
    case CM_BV_ANTIBLOOMINGSINGLE:
        // Nothing is computed yet: this only arms the mouse tool with which the source is marked
        // in the image.
        window_.Mouse().SetMouseTool(kToolBloomingSource);
        break;
    default:
        break;
    }
}

// Saving marks the document as modified itself where it changes the master, so its result is not
// needed here. The editing commands report a change through their return value, and only then is
// the document marked.
void WindowMasters::CmMasterFile(win::UINT id) {
    const int32_t kind = MasterFileKind(int32_t(id));
    if (id == CM_BV_SAVEDARK || id == CM_BV_SAVEFLAT) {
        ::SaveMaster(view_, kind);
        return;
    }
    if (EditMasterCommand(window_.AsWindow(), *doc_.Master(kind), int32_t(id))) doc_.MarkModified();
}

// The master is written through the plain image export (type and file), never
// through the window's save dialog, which offers the masters and would come
// back here.
bool SaveMaster(ImageWindow& view, int32_t kind) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    MasterFrame& master = *doc.Master(kind);
    // An empty master is turned away before the shared file dialog data is touched, so there is
    // nothing to restore on this path.
    if (master.IsEmpty()) return false;
    FileDialogData& files = kind == kMasterFlat ? window.FlatFiles() : window.CorrFiles();
    // Name, filter and filter index belong to a dialog that other commands of the window use too.
    // They are noted before the export changes them; the filter and its index come back in every
    // case, the name only when nothing was saved.
    const std::string previous = files.NameBuffer();
    // The image types of the export replace the folder dialog's own only here.
    const std::string filter = files.Filter();
    const int32_t filterIndex = files.FilterIndex();
    // A master kept by its path is offered its own file again. Otherwise a name is derived from
    // the last one used and the number of stacked frames, and with no earlier name the dialog is
    // left as it is.
    if (master.KeptByPath() && !master.path.IsEmpty())
        files.SetName(master.path.Text(), 0);
    else if (!previous.empty())
        files.SetName(ProposeMasterName(previous, master.weight).c_str(), 0);
    files.SetParent(&window.AsWindow());
    // FITS first: a master keeps every one of its 16 bits there.
    files.SetFilterIndex(kExportFits);
    ImageExportRequest request;
    request.mode = 1; // the file dialog asks before a file is replaced
    // A master held as a plane is grey; its records are made for the writing only.
    if (master.image.IsGrey() || ((master.flags & kMasterRaw) && kind != kMasterFlat))
        request.flags = kExportGrey;
    Arry expanded;
    const int32_t saved =
        SaveImageAs(view, files, &request, &master.image.RecordsFor(expanded), master.name.Text());
    // Read before any restoring, because the dialog data holds the chosen file only until the name
    // is set back.
    const std::string path = files.GetName();
    files.SetFilter(filter.c_str());
    files.SetFilterIndex(filterIndex);
    // A result of 0 counts as not saved: the master keeps its path and flags, and the dialog gets
    // its earlier name back, even an empty one.
    if (saved == 0) {
        files.SetName(previous.c_str(), kSetNameEmptyToo);
        return false;
    }
    // A result of 1 means that the file has only 8 bits. If the user does not want to correct with
    // it, the function still returns true, because the file itself was written.
    if (saved == 1) {
        // An 8-bit file would correct with less than the master holds.
        if (win::ShowMessageBox(&window.AsWindow(),
                                MasterKindText(kind, MasterNaming::FlatDark,
                                               "Achtung: Das gewählte Format für die Master-%s "
                                               "Datei besitzt nur 8 Bit Auflösung!\nSoll die "
                                               "auslagerte Datei trotzdem zur Korrektur "
                                               "verwendet werden?"),
                                MasterKindText(kind, MasterNaming::FlatDark, "Master-%s speichern"),
                                win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES) {
            // The file just written may be the very one the master was kept by. It now holds fewer
            // bits than the pixels in the slot, so the link to it is cut; a master kept by another
            // file is not affected. The comparison ignores upper and lower case.
            if (master.KeptByPath() && ::strcasecmp(master.path.Text(), path.c_str()) == 0) {
                master.flags &= ~uint32_t(kMasterByPath);
                doc.MarkModified();
            }
            return true;
        }
    }
    // From here on the master refers to the saved file. The two lowest flag bits are cleared
    // before kMasterByPath is set; in the other order the mask could remove the new flag again.
    master.path.Assign(path.c_str());
    master.flags = (master.flags & ~uint32_t(3)) | kMasterByPath;
    doc.MarkModified();
    return true;
}

void WindowMasters::CmMasterLoad(win::UINT id) {
    MasterLoadCommand(MasterLoadPartsOf(view_), int32_t(id));
}

// Commands that the load enabler does not answer for are enabled, so a new id in this group is
// available until MasterLoadEnabler learns about it.
void WindowMasters::CeMasterLoad(win::CommandEnabler& ce) {
    if (!MasterLoadEnabler(MasterLoadPartsOf(view_), ce)) ce.Enable(true);
}

void WindowMasters::CeMasterCommand(win::CommandEnabler& ce) {
    EnableMasterCommand(doc_, window_.DisplayOps(), window_.SectionOps(), ce);
}

// The id is translated into a decode mode first; ids without one do nothing, and the initial 0 is
// never passed on for them.
void WindowMasters::CmMasterDecode(win::UINT id) {
    int32_t mode = 0;
    if (MasterDecodeMode(int32_t(id), mode)) DecodeBayerMaster(view_, mode);
}

void DecodeBayerMaster(ImageWindow& view, int32_t mode) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    // The decoding works on the dark slot itself. kNone leaves without a message or a redraw,
    // kFailed shows the error, and only kDecoded goes on to put the dark in use, redraw and mark
    // the document.
    switch (DecodeBayerDark(window.AsWindow(), doc.Settings(), *doc.Master(kMasterDark), mode)) {
    case DarkDecoding::kNone:
        return;
    case DarkDecoding::kFailed:
        doc.ShowImageError(nullptr);
        return;
    case DarkDecoding::kDecoded:
        break;
    }
    doc.EnableMaster(kMasterDark, true);
    window.Redraw(true);
    doc.MarkModified();
}

void WindowMasters::CmMasterExchange(win::UINT id) {
    MasterExchangeCommand(MasterExchangePartsOf(view_), int32_t(id));
}

// The parts are gathered anew for each command, so no references to the window's members outlive
// the call.
void WindowMasters::CmImageCorrection(win::UINT id) {
    ImageCorrectionCommand(CorrectionPartsOf(view_), int32_t(id));
}

void WindowMasters::CmBadPixel(win::UINT id) {
    BadPixelCommand(view_, int32_t(id));
}

void WindowMasters::CmFormatSettings() {
    window_.AskFormatSettings();
}

// Finds the frames for ComputeMaster in a fixed order: files picked in the dialog, else the
// entries of an active image list, else the image on display. Only the last can become the master
// directly. False means cancelled, nothing to work on, or a failed computation.
bool WindowMasters::CmCreateMaster(int32_t kind, bool selectFiles, bool addToExisting) {
    std::vector<std::string> paths;
    if (selectFiles) {
        FileDialogData& files = kind == kComputeFlat ? window_.FlatFiles() : window_.CorrFiles();
        files.SetParent(&window_.AsWindow());
        files.SetDialogFlags(kOfnHideReadOnly | kOfnFileMustExist | kOfnAllowMultiSelect);
        UseImageOpenFilter(files);
        if (!files.RunOpenDialog(ComputeKindText(kind, "%ss auswählen").c_str())) return false;
        // The first file must stay at the front: ComputeMaster takes the name and the path of a
        // new master from paths.front().
        paths.push_back(files.NameBuffer());
        for (const std::string& further : files.FurtherNames())
            paths.push_back(further);
        // A window without image and list has had no format chosen for its frames.
        if (!doc_.HasSourceArray() && doc_.List().Count() == 0) {
            const int answer = win::ShowMessageBox(
                &window_.AsWindow(),
                ComputeKindText(kind, "Das Bilddateiformat wurde noch nicht eingestellt:\n\nSoll "
                                      "die Formateinstellung für die ausgewählten %ss aufgerufen "
                                      "werden?"),
                ComputeKindText(kind, "Master-%s erzeugen:"),
                win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            // Only Cancel ends the command. "No" goes on with the format settings as they are,
            // "Yes" after they have been edited.
            if (answer == win::IDCANCEL) return false;
            if (answer == win::IDYES) window_.AskFormatSettings();
        }
        // Files of several frames give every frame; the options are asked here,
        // as for files, since a frame list would offer the list's selection.
        std::vector<int32_t> frames;
        if (!ExpandMasterFrames(&window_.AsWindow(), paths, frames)) return false;
        // An empty frame vector means that the files need no expanding. ComputeMaster then gets no
        // frame numbers, reads frame 0 of each file and asks for the options itself.
        if (frames.empty()) return ComputeMaster(kind, paths, addToExisting);
        // The low three bits of the kind select the slot, as in ComputeMaster. The weight offered
        // in the dialog is that of the existing master only when frames are added to one that has
        // pixels, else 0.
        const MasterFrame& slot = *doc_.Master(kind & 7);
        MasterRunOptions options;
        options.capabilities =
            MasterSourceCapabilities(doc_.Settings(), RawKindOnDisplay(doc_), paths);
        if (!RunMasterOptions(doc_, window_.AsWindow(), window_.DisplayOps(), kind, false,
                              addToExisting && !slot.IsEmpty() ? slot.weight : 0.0, options))
            return false;
        // The options are handed over so that ComputeMaster does not ask a second time. Their
        // fromList was not set here, although frame numbers are passed, so the selection of the
        // image list cannot replace the picked files.
        return ComputeMaster(kind, paths, addToExisting, &frames, &options);
    }
    if (doc_.IsImageListActive()) {
        std::vector<int32_t> frames;
        ListFrames(doc_, false, paths, frames);
        // An active list whose entries all lack a file name gives no paths; control then falls
        // through to the image on display.
        if (!paths.empty()) return ComputeMaster(kind, paths, addToExisting, &frames);
    }
    if (!doc_.HasSourceArray()) {
        doc_.ShowImageError(
            "Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
        return false;
    }
    // A hot-pixel image has to be detected first, so taking over the pixels unchanged is offered
    // only for darks and flats. "No" leads to the ComputeMaster call at the end, where empty paths
    // stand for the image on display.
    if (kind != kComputeHotPixels) {
        const int answer = win::ShowMessageBox(
            &window_.AsWindow(),
            ComputeKindText(kind, "Lokales Bild oder Datensatz ohne weitere Prozessierung "
                                  "direkt als Master-%s übernehmen?"),
            ComputeKindText(kind, "Master-%s erzeugen"),
            win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        if (answer == win::IDYES) {
            MasterFrame& slot = *doc_.Master(kind);
            Arry copy;
            // The copy is made beside the slot, so a failure leaves the old master untouched.
            // After the swap the old pixels sit in the local copy and are released with it.
            if (!doc_.GetImageCopy(copy, false, true)) {
                doc_.ShowImageError("Fehler bei der Übernahme des Bildes!");
                return false;
            }
            slot.image.Swap(copy);
            slot.name.Assign(doc_.Description().Text());
            slot.path.Assign(nullptr);
            // A weight of 0 says that the number of frames behind these pixels is not known. When
            // frames are added later, the dialog starts from 0 and the count is not rescaled.
            slot.weight = 0;
            slot.flags &= ~uint32_t(3 | kMasterRaw);
            doc_.EnableMaster(kind, true);
            window_.Redraw(true);
            doc_.MarkModified();
            return true;
        }
    }
    return ComputeMaster(kind, paths, addToExisting);
}

// Sums the frames and stores the result in the slot of the kind. With empty paths the image on
// display is the only frame; with frames given, frames[k] is the frame number inside paths[k]. The
// slot is written only near the end, so cancelling while the frames are read leaves the old master
// as it was.
bool WindowMasters::ComputeMaster(int32_t kind, const std::vector<std::string>& paths,
                                  bool addToExisting, const std::vector<int32_t>* frames,
                                  const MasterRunOptions* given) {
    MasterFrame& slot = *doc_.Master(kind & 7);
    MasterRunOptions options;
    const double startWeight = addToExisting && !slot.IsEmpty() ? slot.weight : 0.0;
    options.fromList = frames != nullptr;
    options.capabilities = MasterSourceCapabilities(doc_.Settings(), RawKindOnDisplay(doc_), paths);
    // Given options replace the whole structure, including fromList and the capabilities set just
    // above. The caller must therefore have filled in whatever the computation is to use.
    if (given)
        options = *given;
    else if (!RunMasterOptions(doc_, window_.AsWindow(), window_.DisplayOps(), kind, paths.empty(),
                               startWeight, options))
        return false;
    // Only the selected entries of the list, when the dialog said so.
    std::vector<std::string> selectedPaths;
    std::vector<int32_t> selectedFrames;
    // The selection is known only after the dialog, so the work starts over with the reduced
    // lists. onlySelected is cleared first, otherwise the inner call would come here again without
    // end; passing the options spares a second dialog.
    if (options.fromList && options.onlySelected) {
        ListFrames(doc_, true, selectedPaths, selectedFrames);
        if (selectedPaths.empty()) return false;
        options.onlySelected = false;
        return ComputeMaster(kind, selectedPaths, addToExisting, &selectedFrames, &options);
    }
    try {
        ImageAccumulator sums;
        // Mosaics are summed as one channel, colour images as three.
        sums.lastChannel = (doc_.Settings().format & 0x10) ? 0 : 2;
        std::string suffix;
        bool darkByReader = false;
        // Both preparations run before the first frame is added, because they set up the
        // accumulator and, for darks, begin the suffix of the master's name.
        if (kind == kComputeDark) PrepareDarkCut(*doc_.Master(kMasterDark), sums, options, suffix);
        if (kind == kComputeFlat) PrepareFlatChannels(sums, options);
        std::string firstName;
        if (paths.empty()) {
            Arry image;
            if (!doc_.GetImageCopy(image, false, true)) {
                doc_.ShowImageError("Fehler bei der Übernahme des Bildes!");
                return false;
            }
            // The accumulator reports errors as a text and success as null. A single image that
            // cannot be added ends the command, unlike a file in the loop below, which is skipped.
            if (const char* error = sums.AddArray(image)) {
                doc_.ShowImageError(error);
                return false;
            }
            firstName = doc_.Description().Text();
        } else {
            firstName = LastPathPart(paths.front());
            // The frames are read under a progress window that keeps the program
            // painted; its Abbrechen (or Escape) stops the computation.
            SimpleProgressDialog progress(&window_.AsWindow(), 0, "Korrekturbild wird berechnet:");
            const int32_t count = int32_t(paths.size());
            // The doubled percent sign survives the first formatting: with 12 paths the text
            // becomes "%d von 12 Bildern addiert", and the remaining %d is filled with the current
            // position.
            progress.SetTotalFormat("%%d von %d Bildern addiert", count);
            progress.SetRange(0, count);
            progress.SetPos(0);
            // The effective temperature of the frames read (their dark current
            // doubling every tempCoeff / 256 degrees).
            EffectiveTemperature effective(doc_.Settings().tempCoeff / 256.0);
            for (size_t k = 0; k < paths.size(); ++k) {
                const std::string& path = paths[k];
                // Advance also reports whether the user has stopped. Returning here drops the
                // sums, and the master in the slot is still the old one.
                if (!progress.Advance(0)) return false;
                // Each file gets a fresh reader, so no state is carried from one frame to the
                // next. The RAW options and the RAW dark have to be set before Load, which does
                // the decoding.
                ImageFileIter reader(&doc_.Settings(), nullptr);
                ApplyRawOptionsToReader(options, reader);
                // A flat's RAW dark is subtracted by the reader, before decoding.
                if (kind == kComputeFlat && options.subtractDark && IsDarkRaw(doc_))
                    darkByReader = SetRawDarkForReader(doc_, reader, true);
                const Arry* frame = nullptr;
                const int32_t index = frames && k < frames->size() ? (*frames)[k] : 0;
                if (reader.Load(path.c_str(), index, true, 1)) frame = reader.GetArray();
                // A frame that loaded but missed its RAW dark is treated as an error and not
                // added. Otherwise it would be mixed undiminished with frames whose dark was
                // subtracted, and darkByReader prevents a later subtraction.
                const char* missed = frame ? RawDarkMissed(reader) : nullptr;
                const char* error = missed  ? missed
                                    : frame ? sums.AddMasterFrame(*frame)
                                            : reader.ErrorText();
                // A frame that cannot be read or added is named and left out;
                // the job goes on with the next one (Abbrechen still stops it).
                if (error || !frame) {
                    FileErrorBox(&window_.AsWindow(), path.c_str(),
                                 error && *error ? error : "Lesefehler!", nullptr, 0);
                    continue;
                }
                // The bar counts frames added, not files tried: with 10 files of which 2 fail, it
                // ends at 8.
                progress.SetPos(int32_t(sums.frames));
                if (reader.temperature > kUnknownTemperature) effective.Add(reader.temperature);
            }
            // With no known temperature among the frames, the value already in the options is
            // kept.
            if (effective.Known() > 0) options.effectiveTemperature = effective.Value();
            // Catches a stop requested during the last frame, which the test at the head of the
            // loop no longer sees.
            if (!progress.Advance(0)) return false;
            progress.Destroy(win::IDOK);
        }
        // If every file failed there is nothing to store, and the old master remains.
        if (sums.frames == 0) return false;
        if (kind == kComputeHotPixels) {
            const MasterFrame& dark = *doc_.Master(kMasterDark);
            Arry target;
            // Detection works on a copy of the present dark, expanded to pixel records, so that
            // hot pixels can be added to it. Without a dark the target starts empty.
            if (!dark.IsEmpty()) dark.image.CopyRecordsTo(target);
            const int32_t hotOptions = options.hotOptions;
            sums.DetectHotPixels(target, options.hotThreshold, hotOptions, options.hotRadius,
                                 options.hotSaturation, -1);
            char text[160];
            // The threshold is held in 256ths: 1280 is written as "Schwelle=5".
            std::snprintf(text, sizeof text, "HotPixel: Schwelle=%g, ",
                          options.hotThreshold / 256.0);
            std::string name = text;
            const int32_t background = int32_t(kHotMedian | kHotMean);
            if (hotOptions & background) {
                // The test for both background methods must come first, since either single test
                // would also be true then. With the median, radius 3 and 12 frames the name reads
                // like "HotPixel: Schwelle=5, Median, R=3, dark1.fit S(12)".
                name += (hotOptions & background) == background ? "Median+Mean"
                        : (hotOptions & kHotMedian)             ? "Median"
                                                                : "Mean";
                name += ", R=" + std::to_string(options.hotRadius) + ", ";
            }
            name += firstName;
            if (sums.frames > 1) name += " S(" + std::to_string(sums.frames) + ")";
            // Adding into the dark needs one with pixels. The old name is then put in front,
            // joined by " x " or " - "; otherwise the dark's name is appended only when it was
            // subtracted.
            const bool intoDark = (hotOptions & kHotAddIntoDark) && !dark.IsEmpty();
            if (intoDark)
                name = std::string(dark.name.Text()) +
                       ((hotOptions & kHotSubtractDark) ? " x " : " - ") + name;
            else if ((hotOptions & kHotSubtractDark) && !dark.name.IsEmpty())
                name += std::string(" - ") + dark.name.Text();
            // This is the same slot that "dark" refers to, so the name had to be finished before
            // the swap and the assignment below replace its contents.
            MasterFrame& slotDark = *doc_.Master(kMasterDark);
            slotDark.image.Swap(target);
            slotDark.name.Assign(name.c_str());
            // A dark that only received hot pixels is still the old dark: its path and frame count
            // stay. A new hot-pixel image takes the first file and the number of frames added.
            if (!intoDark) {
                slotDark.path.Assign(paths.empty() ? nullptr : paths.front().c_str());
                slotDark.weight = int32_t(sums.frames);
            }
            slotDark.flags &= ~uint32_t(3 | kMasterRaw);
            // SetRawMasterFlags is evaluated first and may decode the new dark; its answer then
            // decides whether the dark is put in use.
            doc_.EnableMaster(kMasterDark, SetRawMasterFlags(view_, slotDark, options));
            RefreshForMaster(view_, kMasterDark);
            doc_.MarkModified();
            return true;
        }
        const bool hadPixels = !slot.IsEmpty();
        // The weight of the old master comes from the options, so the user can let it count for
        // more or less than its frames. An empty slot always gets 0, whatever the options say.
        double W = hadPixels ? options.weight : 0.0;
        if (kind == kComputeFlat) {
            const MasterFrame& dark = *doc_.Master(kMasterDark);
            if (!dark.IsEmpty() && options.subtractDark) {
                // The name records the subtraction whether the reader did it before decoding or
                // the sums do it below. darkByReader only keeps the dark from being taken off
                // twice.
                suffix += " -D";
                // The dark as the correction uses it: scaled when the settings say so.
                if (!darkByReader) {
                    const Arry* effective = EffectiveDark(doc_);
                    // The sums take pixel records: a plane is expanded for the moment.
                    Arry expanded;
                    if (effective && IsCompactPlane(*effective)) {
                        PlaneToGreyRecords(*effective, expanded);
                        effective = &expanded;
                    }
                    // The sums hold all frames added together, so the dark is passed with their
                    // number. The expanded copy must live until this call is over, since effective
                    // may point to it.
                    const char* error = effective
                                            ? sums.SubtractDark(*effective, int32_t(sums.frames))
                                            : "Dark-Format ungeeignet!";
                    if (error) doc_.ShowImageError(error);
                }
            }
            // Finishing a flat can end the command before the slot is written. Finishing a dark
            // gives no such answer.
            if (!FinishFlatSums(window_.AsWindow(), ListedBadPixels(doc_), sums, options, suffix))
                return false;
        } else {
            FinishDarkSums(window_.AsWindow(), doc_.Settings(), ListedBadPixels(doc_), sums,
                           options, suffix);
            AppendRawDescription(options, suffix);
        }
        // A negative weight of the old master as large as the new frames would
        // leave no weight at all.
        while (W != 0 && W == -double(sums.frames)) {
            // The dialog writes into W, and the loop asks again while W still cancels the new
            // frames, for example -20 against 20. Entering 0 also ends it; the master is then
            // named after the new frames alone.
            const double least = -1e33, most = 1e33;
            DblInputDialog ask(&window_.AsWindow(), "Master-Dark berechnen",
                               "Achtung: Wenn das Gewicht des bereits vorhandenen Darks negativ "
                               "gewählt wird, darf der Betrag nicht gleich der Zahl der neuen "
                               "Frames sein:",
                               &W, &least, &most, kMasterOptionsHelp);
            if (ask.RunModal() != win::IDOK) return false;
        }
        // This is where the slot's pixels are replaced; a total weight of 0 is treated as failure,
        // before name and count are touched.
        const double total = sums.StoreMaster(slot.image, W);
        if (total == 0) return false;
        double count = total;
        // The user's weight need not be the number of frames in the old master, so the total is
        // scaled back to frames. With an old count of 20, W = 10 and a total of 20, the result is
        // 20 * 20 / 10 = 40.
        if (hadPixels && slot.weight != 0 && W > 0) count *= slot.weight / W;
        // Rounds to the nearest whole number, with an exact half going down: 11.6 becomes 12, but
        // 11.5 gives 11.99999971 and so 11.
        slot.weight = int32_t(std::floor(count + 0.49999971));
        std::string name;
        if (W != 0) {
            // The old name up to its stack count, so that the new count replaces
            // it rather than following a bare ", Stack".
            name = slot.name.Text();
            // Everything from the count on is cut, including the old suffix: "Dark1, Stack(10) -D"
            // shrinks to "Dark1" and, at a weight of 30, becomes "Dark1, Stack(30)" plus the new
            // suffix.
            const size_t stack = name.find(", Stack(");
            const size_t bracket = stack != std::string::npos ? stack : name.find('(');
            if (bracket != std::string::npos) name.resize(bracket);
        } else {
            name = firstName;
        }
        if (slot.weight > 1) name += ", Stack(" + std::to_string(slot.weight) + ")";
        name += suffix;
        slot.name.Assign(name.c_str());
        slot.path.Assign(paths.empty() ? nullptr : paths.front().c_str());
        slot.flags &= ~uint32_t(3 | kMasterRaw);
        // Only the dark slot goes through the RAW flags and their question; other masters are used
        // in any case. A cancelled question leaves the new dark stored but switched off, and the
        // function still returns true.
        const bool use = (kind & 7) != kMasterDark || SetRawMasterFlags(view_, slot, options);
        // The bad-pixel data filled into the new master at once.
        if (options.badPixels) NewCorrectionData(view_, kind & 7, true);
        doc_.EnableMaster(kind & 7, use);
        RefreshForMaster(view_, kind & 7);
        doc_.MarkModified();
        return true;
    } catch (...) {
        doc_.ShowImageError(nullptr);
        return false;
    }
}

namespace {

// A mosaic whose settings leave it undecoded stays a mosaic in the result.
bool KeepsMosaic(const ImageSettings& s) {
    return (s.format & kFormatBayer) && !(s.procFlags & kProcDebayer);
}

} // namespace

bool ComputeResultImage(ImageWindow& view, Arry& image) {
    // Masters in use that do not fit the image are fitted or switched off first.
    VerifyMasters(view);
    // Masters are verified first because ComputeImage renders with whatever is in use then. A
    // rendering that succeeds without giving a two-dimensional image counts as failure too.
    return ComputeImage(view, &image, KeepsMosaic(DocumentOf(view).Settings()) ? kCiUndecoded : 0u,
                        nullptr) &&
           image.NumDims() == 2;
}

void WindowMasters::CmResultImage() {
    try {
        Arry image;
        if (!ComputeResultImage(view_, image)) return;
        const int answer =
            win::ShowMessageBox(&window_.AsWindow(), "Ergebnis in einem neuen Fenster anzeigen?",
                                "Bild nach den aktuellen Einstellungen berechnen:",
                                win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        // The image was computed before the question, so cancelling merely drops it.
        if (answer == win::IDCANCEL) return;
        // Noted before the result replaces the settings: the phase with which the
        // rendering read the mosaic.
        const bool mosaic = KeepsMosaic(doc_.Settings());
        const int32_t phase = RenderedBayerPhase(view_, window_.SectionOps().GetActiveSection());
        // The settings are now part of the pixels: the result shows them 1:1.
        std::string text;
        // The text describes the settings that led to the result, so it is built before
        // PlaceResult, which may put the result into this very window.
        window_.FileOps().BuildProcessingText(text, nullptr, kTextAll);
        ImageWindow* target = PlaceResult(view_, image, text, answer == win::IDYES, false, true);
        // Only a result that is still a mosaic needs its matrix set; a negative phase means that
        // none could be determined.
        if (!target || !mosaic || phase < 0) return;
        ImageSettings& s = DocumentOf(*target).Settings();
        // The old matrix bits are cleared before the phase is shifted in, or the two would be
        // combined. The mask of 3 keeps the phase between 0 and 3. With debayering switched off
        // below, the result is shown as an undecoded mosaic, as it was computed.
        s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer |
                            ((phase & 3) << kFormatMatrixShift));
        s.procFlags = uint16_t(s.procFlags & ~kProcDebayer);
        DocumentOf(*target).ImageChanged();
        ServicesOf(*target).Redraw(true);
    } catch (...) {
        doc_.ShowImageError(nullptr);
    }
}

void RefreshForMaster(ImageWindow& view, int32_t kind) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    // These masters take effect while the file is read: the bad pixels, and dark or bias when the
    // RAW data is corrected. A redraw would go on showing pixels read with the old master, so the
    // image is loaded again; without a loaded image the redraw has to do.
    const bool reload =
        kind == kMasterBadPixel || ((kind == kMasterDark || kind == kMasterBias) &&
                                    (IsRawDarkActive(doc, true) || doc.IsRawMarked()));
    if (reload && doc.HasLoadedImage()) {
        window.FileOps().CmReloadImage();
        return;
    }
    window.Redraw(true);
}

void AdoptFittedMaster(ImageWindow& target, int32_t kind, Arry& frame, const std::string& name,
                       uint16_t sourcePlanes) {
    ImageDocument& doc = DocumentOf(target);
    ImageSettings& s = doc.OwnSettings();
    // Clears the background flags of all planes except those in sourcePlanes, which keep their
    // present state and are not switched on. With a full mask of 7 and sourcePlanes of 2, the bits
    // of 5 are cleared.
    s.procFlags = uint16_t(s.procFlags & ~(kProcBackgroundAll & ~sourcePlanes));
    MasterFrame& slot = *doc.Master(kind);
    // The frame is swapped, not copied: afterwards the caller's array holds the slot's former
    // pixels. The fitted surface comes from no file and no stack, hence the null path and the
    // weight of 0.
    slot.image.Swap(frame);
    slot.name.Assign(name.c_str());
    slot.path.Assign(nullptr);
    slot.weight = 0;
    slot.flags = (slot.flags & ~uint32_t(3 | kMasterRaw)) | kMasterRawSettled;
    doc.EnableMaster(kind, true);
    ServicesOf(target).Redraw(true);
    doc.MarkModified();
}

void RedrawImage(WindowServices& window) {
    window.Redraw(true);
}

CorrectionParts CorrectionPartsOf(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    // The members are references into the window, so the result must not outlive it. The order
    // follows the declaration of CorrectionParts.
    return {view,
            DocumentOf(view),
            window.AsWindow(),
            window.DisplayOps(),
            window.SectionOps(),
            window.FileOps(),
            window.Mouse()};
}

void CmAntiBlooming(ImageWindow& view, const ImageRect* rect, int32_t mode) {
    WindowServices& window = ServicesOf(view);
    // The whole image on display, the rectangle given or the active section.
    ImageRect* section = window.SectionOps().GetActiveSection();
    Arry image;
    // The active section is put aside for the rendering, so that the result covers the whole
    // image. It is restored before the result is tested, so a failed rendering does not lose it.
    window.SectionOps().SetActive(nullptr);
    const bool rendered = ComputeImage(view, &image, 0, nullptr);
    window.SectionOps().SetActive(section);
    if (!rendered || image.NumDims() != 2) return;
    const AntiBloomingScope scope{DocumentOf(view), window.AsWindow(), window.FlatFiles(),
                                  window.SectionOps()};
    // The mouse changes to the repeat tool only after a successful run; otherwise the tool in use
    // stays.
    if (RunAntiBlooming(scope, image, section, rect, mode))
        window.Mouse().SetMouseTool(kToolBloomingRepeat);
}
