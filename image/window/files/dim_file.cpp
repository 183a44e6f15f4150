// The image-processing record (type 40, "Bildbearbeitung"): the 336-byte header
// and the records that follow it, written for *.dim files and projects and read
// back into a view; the file commands that save and open *.dim files.
#include "core/arrays/arry.h"
#include "datafiles/file_errors.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/stack/align/align_region.h"
#include "image/window/document/dim_record.h"
#include "image/window/files/save_choice.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/master_operations.h"
#include "image/window/files/window_files.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/view/image_commands.h"
#include "image/window/recent_images.h"
#include "image/window/window_settings.h"
#include "platform/files/native_path.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The settings' format word for an image read from a file and kept as 16-bit
// pixels: the data format 16 bits, the Bayer bit and matrix as the image's
// format code says (a mosaic with its matrix, else no mosaic), the rest of
// `settingsWord` kept.
uint16_t LoadedImageFormat(uint16_t settingsWord, uint32_t code) {
    const uint16_t loaded = FormatWordFromCode(code | 1, settingsWord);
    const uint16_t mosaic = uint16_t(kFormatBayer | kFormatMatrixMask);
    return uint16_t((settingsWord & ~(kFormatDataMask | mosaic)) | 1 | (loaded & mosaic));
}

constexpr uint16_t kImageArrayId = 11201;
constexpr uint16_t kRegionArrayId = 11202;
constexpr uint16_t kAlignArrayId = 11203;
const char* const kNoMemory = "Nicht ausreichend Speicher verfügbar!";
const char* const kLinkImageError = "Das Bild konnte nicht geladen werden!";

void BoundedCopy(char* out, const char* text) {
    std::memset(out, 0, 80);
    if (text) std::strncpy(out, text, 79);
}

bool FileExists(const char* path) {
    if (!path || !*path) return false;
    const int fd = win::OpenFile(path, O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool HasImage(const MasterFrame& m) {
    return m.image.NumDims() > 0;
}

// The crop and bad-pixel data are a table of numbers, not a picture: one
// dimension of doubles whose header and lists fit in it (a crop alone is such a
// table too). Anything else is refused before the window takes it.
const char* ReadBadPixelArray(xdfile& file, int32_t n, Arry& target) {
    Arry read;
    if (const char* e = ReadDoubleArray(file, n, read)) return e;
    BadPixelCrop crop{};
    if (read.NumDims() != 0 && !BadPixelData::GetCrop(read, crop))
        return FileErrorText(kFileIncompatibleType);
    target.Swap(read);
    return nullptr;
}

} // namespace

int16_t PackMasterFlags(uint32_t dark, uint32_t flat) {
    return int16_t(((dark & 3) << 2) | ((flat & 3) << 4) | (((dark & 0x3C) >> 2) << 6) |
                   (((flat & 0x3C) >> 2) << 10));
}

void UnpackMasterFlags(int16_t packed, uint32_t& dark, uint32_t& flat) {
    const auto p = uint32_t(uint16_t(packed));
    dark = ((p >> 2) & 3) | (((p >> 6) & 0xF) << 2);
    flat = ((p >> 4) & 3) | (((p >> 10) & 0xF) << 2);
}

const char* WindowFiles::WriteDim(xdfile& file, bool projectMode) {
    ImageProcessingRecord h{};
    h.size = kImageProcessingRecordSize;
    h.image = h.dark = h.list = h.settings = h.flat = h.texts = h.strings = h.badPixel = h.regions =
        -1;
    h.zoom = view_.DisplayOps().Zoom();
    // The pending first fit is the window's own business, not the document's.
    h.viewFlags = uint16_t(view_.DisplayOps().Flags() & ~kViewFitPending);
    h.linkedDataSet = view_.LinkedDataSet();
    h.thirdSection = *view_.SectionOps().GetSection(2);
    std::memcpy(h.manualAlign, view_.ManualAlignSettings(), sizeof h.manualAlign);
    MasterFrame& dark = view_.Corrections().dark;
    MasterFrame& bias = view_.Corrections().bias;
    MasterFrame& flat = *view_.Master(kMasterFlat);
    MasterFrame& bad = *view_.Master(kMasterBadPixel);
    h.darkWeight = dark.weight;
    h.flatWeight = flat.weight;
    h.activeSection = uint8_t(view_.SectionOps().ActiveSectionIndex() + 2);
    h.one = 1;

    // The image: the local one, else (in a file) the linked data set's or the
    // image read from a file, so that the file stands for itself. A frame of
    // an active list of several frames is not stored: read back, the list
    // shows its master again and stays on, as it was saved.
    const Arry* image = nullptr;
    if (view_.LocalImage().NumDims() == 2)
        image = &view_.LocalImage();
    else if (!projectMode)
        image = ImageDocument::FindImageArray(view_.LinkedSet());
    const ImageList& list = view_.List();
    const bool listShows = list.active && list.HasMaster() && list.Count() > 1;
    if (!image && !listShows && view_.LoadedImage().NumDims() == 2 && view_.LoadedOnDisplay())
        image = &view_.LoadedImage();
    // A master kept by a path whose file is gone is stored with its pixels.
    for (MasterFrame* m : {&dark, &flat})
        if (HasImage(*m) && m->KeptByPath() && !FileExists(m->path.Text())) m->flags &= ~1u;
    int16_t arrays = int16_t(file.CountEntries(kXdfArray));
    if (image) h.image = arrays++;
    if (HasImage(dark) && !dark.KeptByPath()) h.dark = arrays++;
    if (HasImage(flat) && !flat.KeptByPath()) h.flat = arrays++;
    if (HasImage(bad)) h.badPixel = arrays++;
    const bool regions =
        view_.SectionOps().Regions().NumDims() > 0 && view_.SectionOps().Regions().Count() > 0;
    if (regions) h.regions = arrays++;
    const bool align = view_.AlignArray().NumDims() == 2;
    h.alignArray = align ? int16_t(arrays + 1) : 0;
    if (HasImage(dark)) BoundedCopy(h.darkName, dark.name.Text());
    if (HasImage(flat)) BoundedCopy(h.flatName, flat.name.Text());
    h.packedFlags = PackMasterFlags(dark.flags, flat.flags);
    h.biasWeight = bias.weight;
    h.darkFlags = dark.flags;
    h.flatFlags = flat.flags;
    h.biasFlags =
        bias.flags + (HasImage(bias) || !bias.path.IsEmpty() ? uint32_t{kMasterBiasPresent} : 0u);
    h.texts = int16_t(file.CountEntries(kXdfText));
    h.strings = int16_t(file.CountEntries(kXdfStringList));
    if (view_.List().Count() > 0) h.list = int16_t(file.CountEntries(kXdfImageFileList));
    h.settings = int16_t(file.CountEntries(kXdfColorSettings));

    if (const char* e = file.WriteFixedRecord(kXdfImageProcessing, &h, sizeof h, 0)) return e;
    if (image)
        if (const char* e = file.WriteArray(*image, 1, kImageArrayId)) return e;
    // A master held as a plane is written as the records it stands for, made
    // for the writing only.
    Arry expanded;
    if (h.dark >= 0)
        if (const char* e = file.WriteArray(dark.image.RecordsFor(expanded), 1, kImageArrayId))
            return e;
    expanded.Reset();
    if (h.flat >= 0)
        if (const char* e = file.WriteArray(flat.image.RecordsFor(expanded), 1, kImageArrayId))
            return e;
    if (h.badPixel >= 0)
        if (const char* e = file.WriteArray(bad.image, 1, kImageArrayId)) return e;
    // An empty description is written as the default one, marked generated (id
    // 1): other readers see what the image is, this window reads it back empty.
    const bool generated = view_.Description().IsEmpty();
    std::string standard;
    if (generated) BuildDefaultDescription(standard);
    if (const char* e = file.WriteText(generated ? standard.c_str() : view_.Description().Text(),
                                       generated ? 1 : 0))
        return e;
    if (const char* e = file.WriteText(dark.path.Text(), 0)) return e;
    if (const char* e = file.WriteText(flat.path.Text(), 0)) return e;
    if (h.list >= 0) {
        // A stored picture is what the document shows when it is read back, with
        // the list off: the record says so, and the file written again from the
        // reopened document is the same.
        const bool listOn = view_.List().active;
        if (image) view_.List().active = false;
        const char* e = view_.List().Write(file);
        view_.List().active = listOn;
        if (e) return e;
    }
    // The image read from a file is stored as 16-bit pixels, and as the mosaic
    // or grey picture its reader found: the stored settings say so, so that the
    // image read back is decoded as it was shown.
    const uint16_t format = view_.Settings().format;
    if (image == &view_.LoadedImage() && (view_.FormatOverride() & 1))
        view_.Settings().format = LoadedImageFormat(format, uint32_t(view_.FormatOverride()));
    const char* settingsError = WriteImageSettings(view_.Settings(), file);
    view_.Settings().format = format;
    if (settingsError) return settingsError;
    NewStr strings;
    for (const NewStr* t : {&bias.path, &dark.name, &flat.name, &bias.name, &bad.path, &bad.name})
        strings.AppendItem(t->Text() ? t->Text() : "");
    if (const char* e = file.WriteStringList(strings, 0)) return e;
    if (regions)
        if (const char* e = file.WriteArray(view_.SectionOps().Regions(), 1, kRegionArrayId))
            return e;
    if (align)
        if (const char* e = file.WriteArray(view_.AlignArray(), 1, kAlignArrayId)) return e;
    return nullptr;
}

const char* WindowFiles::ReadDim(xdfile& file, int32_t entry, int32_t mode) {
    // The record is read into a document of its own and taken over only when it
    // was read whole: a damaged file leaves the window as it was.
    try {
        auto staged = std::make_unique<BitmapView>();
        std::memcpy(staged->ManualAlignSettings(), view_.ManualAlignSettings(),
                    sizeof ImageProcessingRecord::manualAlign);
        CopyImageSettings(staged->d_->ownSettings_, view_.Settings());
        int32_t active = -1;
        if (const char* e = staged->ReadDimParts(file, entry, mode, active)) return e;
        // The files part is the view's own (a friend): the view takes the
        // staged document over.
        static_cast<BitmapView&>(view_).AdoptDim(*staged, active);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (const ArryError& e) {
        if (e.Code() != ArryError::kOutOfMemory) throw;
        return kNoMemory;
    }
    // The entry after the last record read is the next one's (projects read on).
    file.NextEntry();
    view_.SetRedrawLevel(2);
    view_.UpdateTitle();
    if (view_.AsWindow().IsCreated()) view_.Invalidate();
    return nullptr;
}

void BitmapView::AdoptDim(BitmapView& staged, int32_t active) {
    std::memcpy(d_->manualAlign_, staged.d_->manualAlign_, sizeof d_->manualAlign_);
    d_->linkedDataSet_ = staged.d_->linkedDataSet_;
    DisplayOps().SetStored(staged.DisplayOps().Zoom(), staged.DisplayOps().Flags());
    for (auto [mine, read] : {std::pair{&d_->corrections_.dark, &staged.d_->corrections_.dark},
                              std::pair{&d_->corrections_.bias, &staged.d_->corrections_.bias},
                              std::pair{&d_->flatMaster_, &staged.d_->flatMaster_},
                              std::pair{&d_->badPixelMaster_, &staged.d_->badPixelMaster_}}) {
        mine->image.Swap(read->image);
        mine->name = std::move(read->name);
        mine->path = std::move(read->path);
        mine->weight = read->weight;
        mine->flags = read->flags;
    }
    d_->corrections_.darkTemperature = staged.d_->corrections_.darkTemperature;
    d_->localImage_.Swap(staged.d_->localImage_);
    d_->loadedImage_.Swap(staged.d_->loadedImage_);
    d_->formatOverride_ = staged.d_->formatOverride_;
    d_->sourceWidth_ = staged.d_->sourceWidth_;
    d_->sourceHeight_ = staged.d_->sourceHeight_;
    CopyImageSettings(*d_->settings_, staged.d_->ownSettings_);
    d_->description_ = std::move(staged.d_->description_);
    d_->list_.Assign(staged.d_->list_);
    SectionOps().Regions().Swap(staged.SectionOps().Regions());
    d_->alignArray_.Swap(staged.d_->alignArray_);
    *SectionOps().GetSection(2) = *staged.SectionOps().GetSection(2);
    if (d_->localImage_.NumDims() == 2) CheckWeights();
    SectionOps().SetActive(active >= 0 ? SectionOps().GetSection(active) : nullptr);
}

const char* BitmapView::ReadDimParts(xdfile& file, int32_t entry, int32_t mode, int32_t& active) {
    ImageProcessingRecord h{};
    std::memcpy(h.manualAlign, d_->manualAlign_, sizeof h.manualAlign);
    const int32_t n = entry < 0 ? -1 : entry;
    if (const char* e = ReadDimRecord(file, n, h)) return e;
    if (h.size >= kImageProcessingRecordSize) {
        std::memcpy(d_->manualAlign_, h.manualAlign, sizeof d_->manualAlign_);
        // The older layouts of the manual alignment settings. The bit that
        // asked for word 18 is kept: clearing it would lose it at the next save.
        uint16_t* words = d_->manualAlign_;
        uint16_t& flags = words[kManualWordOptions];
        if (flags & kManualSnapScale) words[kManualWordInterpolation] = 1;
        if (!(flags & kManualCurrentLayout)) {
            flags = uint16_t((flags | kManualCurrentLayout) ^ kManualLegacyInverted);
            // An older word without bit 0 had no stop limit.
            if (!(flags & kManualAlwaysCentroid)) words[kManualWordStop] = 999;
            flags &= uint16_t(~kManualAlwaysCentroid);
        }
    }
    d_->linkedDataSet_ = h.linkedDataSet;
    // The window's placement comes first: the next size change (the window
    // shown or restored) fits instead of ending the frame-follows-image mode.
    DisplayOps().SetStored(h.zoom ? h.zoom : 256, uint16_t(h.viewFlags | kViewFitPending));
    for (MasterFrame* m :
         {&d_->corrections_.dark, &d_->flatMaster_, &d_->corrections_.bias, &d_->badPixelMaster_})
        m->Clear();
    d_->corrections_.darkTemperature = kNoTemperature;
    d_->corrections_.dark.weight = h.darkWeight;
    d_->flatMaster_.weight = h.flatWeight;
    UnpackMasterFlags(h.packedFlags, d_->corrections_.dark.flags, d_->flatMaster_.flags);
    d_->localImage_.Reset();
    d_->loadedImage_.Reset();
    d_->formatOverride_ = 0;
    // An image that came with a link to a data set holds that set's values,
    // to be read as the stored settings say.
    bool linkImage = false;
    if (h.image >= 0) {
        if (const char* e = ReadPixelArray(file, h.image, d_->localImage_)) return e;
        d_->settings_->procFlags &= uint16_t(~kProcComputedResult);
        linkImage = h.linkedDataSet >= 0;
    } else if (mode != 1 && h.linkedDataSet >= 0) {
        // Without pixels of its own the record stands for the data set of that
        // number in the same container (a project's sets), when it is there.
        linkImage = ReadLinkedSetImage(file, h.linkedDataSet, d_->localImage_);
    }
    if (h.dark >= 0) {
        if (const char* e = ReadPixelArray(file, h.dark, d_->corrections_.dark.image)) return e;
        d_->corrections_.dark.name.Assign(std::string(h.darkName, strnlen(h.darkName, 80)).c_str());
    }
    if (h.flat >= 0) {
        if (const char* e = ReadPixelArray(file, h.flat, d_->flatMaster_.image)) return e;
        d_->flatMaster_.name.Assign(std::string(h.flatName, strnlen(h.flatName, 80)).c_str());
    }
    if (h.badPixel >= 0)
        if (const char* e = ReadBadPixelArray(file, h.badPixel, d_->badPixelMaster_.image))
            return e;
    if (h.texts < 0) {
        d_->description_.Assign(std::string(h.flatName, strnlen(h.flatName, 80)).c_str());
    } else {
        NewStr text;
        if (const char* e = file.ReadString(h.texts, text)) return e;
        const int32_t index = file.FindEntryIndex(h.texts, kXdfText);
        const bool generated = index >= 0 && file.Entry(index)->id == 1;
        d_->description_.Assign(generated ? nullptr : text.Text());
        if (const char* e = file.ReadString(h.texts + 1, d_->corrections_.dark.path)) return e;
        if (const char* e = file.ReadString(h.texts + 2, d_->flatMaster_.path)) return e;
    }
    {
        const ImageList empty;
        d_->list_.Assign(empty);
        d_->list_.active = false;
    }
    if (h.list >= 0)
        if (const char* e = d_->list_.ReadRecord(file, h.list)) return e;
    // Sub-records of a newer program ("") are skipped: the settings are taken.
    if (h.settings >= 0)
        if (const char* e = ReadImageSettings(*d_->settings_, file, h.settings); e && *e) return e;
    if (h.strings >= 0) {
        NewStr strings;
        if (const char* e = file.ReadStringList(h.strings, strings)) return e;
        NewStr* targets[6] = {&d_->corrections_.bias.path, &d_->corrections_.dark.name,
                              &d_->flatMaster_.name,       &d_->corrections_.bias.name,
                              &d_->badPixelMaster_.path,   &d_->badPixelMaster_.name};
        for (int32_t i = 0; i < 6; ++i)
            if (const char* item = strings.ItemAt(i)) targets[i]->Assign(*item ? item : nullptr);
        d_->corrections_.dark.flags = h.darkFlags;
        d_->flatMaster_.flags = h.flatFlags;
        d_->corrections_.bias.flags = h.biasFlags & ~kMasterBiasPresent;
        d_->badPixelMaster_.weight = 0;
    }
    SectionOps().Regions().Reset();
    if (h.regions >= 0)
        if (const char* e = ReadDoubleArray(file, h.regions, SectionOps().Regions())) return e;
    d_->alignArray_.Reset();
    if (h.alignArray > 0)
        if (const char* e = ReadDoubleArray(file, h.alignArray - 1, d_->alignArray_)) return e;
    *SectionOps().GetSection(2) = h.thirdSection;
    active = int32_t(h.activeSection) - 2;
    if (h.list < 0 && (active == 0 || active == 1)) active = -1;
    if (d_->localImage_.NumDims() == 2) {
        d_->loadedImage_.Copy(d_->localImage_, 4);
        d_->list_.active = false;
        d_->sourceWidth_ = d_->localImage_.DimSize(0);
        d_->sourceHeight_ = d_->localImage_.DimSize(1);
        // A converting read keeps a link's values and their format as stored.
        if (linkImage && mode == 2) return nullptr;
        if (linkImage) {
            // The set's values become the document's own 16-bit picture, as the
            // stored format showed them; the link is kept as a former one.
            Arry pixels;
            if (!GetImageCopy(pixels, false, true) || pixels.NumDims() != 2) return kLinkImageError;
            d_->localImage_.Swap(pixels);
            d_->loadedImage_.Copy(d_->localImage_, 4);
            d_->linkedDataSet_ = -h.linkedDataSet - 2;
        }
        d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatDataMask) | 1);
    }
    return nullptr;
}

namespace {

// The description written with a file saved under a new name, edited before
// the file is written; an empty one starts as the default description, which
// is kept in `defaulted`. False when the person cancels, which ends the save.
bool AskDimDescription(ImageWindow& view, std::string& defaulted) {
    if (view.Description().IsEmpty()) {
        view.Files().BuildDefaultDescription(defaulted);
        view.Description().Assign(defaulted.c_str());
    }
    NewStr text;
    text.Assign(view.Description().Text());
    CmntDialog dialog(view.Frame(), &text, nullptr, "Bildbearbeitung speichern:");
    if (dialog.RunModal() != win::IDOK) {
        if (!defaulted.empty()) view.Description().Assign(nullptr);
        return false;
    }
    view.Description().Assign(text.Text());
    return true;
}

} // namespace

// Without a *.dim folder of its own (none remembered, none chosen yet) the
// document's dialogs open in the folder of the image it shows, not wherever the
// program was started.
void WindowFiles::PresetDimFolder() {
    FileDialogData& dims = view_.DimFiles();
    if (!dims.NameBuffer().empty()) return;
    const std::string folder = view_.ImageFiles().FolderPart();
    if (!folder.empty()) dims.SetName(folder.c_str(), 0);
}

bool WindowFiles::SaveDim(bool newName, bool askDescription) {
    view_.DimFiles().SetFilter("Bildbearbeitungsdateien (*.dim)|*.dim|Alle Dateien (*.*)|*.*|");
    view_.DimFiles().SetOverrideName(nullptr);
    std::string defaulted;
    if (newName || !view_.OwnFile() || !view_.DimFiles().GetName() ||
        !*view_.DimFiles().GetName()) {
        const std::string before = view_.DimFiles().NameBuffer();
        PresetDimFolder();
        if (!view_.DimFiles().RunSaveDialog("Bildbearbeitung speichern (*.dim)")) {
            view_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
            return false;
        }
        if (askDescription && !AskDimDescription(view_, defaulted)) {
            // Not saved: the next silent save goes to the document's own file.
            view_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
            return false;
        }
    }
    // An unchanged default description is written as generated: the file shows
    // it, the window goes on without it.
    if (!defaulted.empty() && view_.Description().Text() && defaulted == view_.Description().Text())
        view_.Description().Assign(nullptr);
    const std::string path = view_.DimFiles().GetName();
    xdfile file;
    // The old file is replaced only when the new one is complete.
    const char* error = file.CreateFile(path.c_str(), 0, "Bildbearbeitung", true);
    if (!error) error = WriteDim(file, false);
    if (!error) {
        error = file.Close(true);
    } else {
        file.AbortWrite();
        file.Close(false);
    }
    return view_.Files().DimFileDone(error);
}

// After a *.dim was written or read: the error shown, or the window's own file
// unchanged from now on, at the front of the recent files.
bool WindowFiles::DimFileDone(const char* error) {
    SaveImageWindowSettings(view_, kSaveWorkDir);
    if (error) {
        view_.DimFiles().ShowError(error);
        view_.UpdateTitle();
        return false;
    }
    view_.SetOwnFile(true);
    if (view_.Frame()) view_.Frame()->ModifiedState(0);
    AddRecentImageFile(view_.DimFiles().GetName());
    view_.UpdateTitle();
    return true;
}

bool WindowFiles::OpenDimFile(const char* name) {
    view_.DimFiles().SetFilter(
        "Bildbearbeitungsdateien (*.dim)|*.dim|Datensätze (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|");
    view_.DimFiles().SetOverrideName(nullptr);
    // A file that cannot be read leaves the document's own name as it was: a
    // later save must not go into the file that failed.
    const std::string before = view_.DimFiles().NameBuffer();
    if (name && *name) {
        view_.DimFiles().SetName(name, 0);
    } else {
        if (!view_.Files().QuerySaveBeforeOpen(nullptr)) return false;
        PresetDimFolder();
        if (!view_.DimFiles().RunOpenDialog("Bildbearbeitung laden (*.dim)")) {
            view_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
            return false;
        }
    }
    const std::string path = view_.DimFiles().GetName();
    xdfile file;
    const char* error = file.OpenFile(path.c_str(), false);
    int32_t record = 0;
    if (!error) {
        // Of several documents in one file the person chooses one, the last
        // offered first.
        const int32_t count = file.CountEntries(kXdfImageProcessing);
        if (count == 0) error = "Die Datei enthält keine Bildbearbeitungsobjekte!";
        record = count - 1;
        if (count > 1) {
            int32_t number = count;
            IntInputDialog ask(view_.Frame() ? static_cast<win::Window*>(view_.Frame())
                                             : &view_.AsWindow(),
                               "Bildbearbeitungs-Auswahl",
                               "Welche Bildbearbeitung soll geladen werden?", &number, 1, count, 0);
            if (ask.RunModal() != win::IDOK) {
                file.Close(false);
                view_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
                return false;
            }
            record = number - 1;
        }
    }
    if (!error) error = ReadDim(file, record, 0);
    file.Close(false);
    if (!error) view_.MasterOps().FinishDocumentRead(path, true);
    const bool done = view_.Files().DimFileDone(error);
    if (!done) view_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
    return done;
}

void WindowFiles::CmSave() {
    SaveWithChoice(view_);
}

void WindowFiles::CmOpenDim() {
    view_.Files().OpenDimFile(nullptr);
}
