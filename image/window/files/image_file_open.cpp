// The image window's file open through the generic image reader, and its commands
// that open image files and read the last one again.
#include "image/window/files/image_file_open.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/masters/master_frame.h"

#include "core/strings/new_str.h"
#include "image/io/image_file_iter.h"
#include "image/io/image_formats.h"
#include "image/io/master_read.h"
#include "image/io/mlv_file.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "platform/files/native_path.h"
#include "image/window/image_window_codes.h"
#include "image/window/files/window_files.h"
#include "image/window/raw_dark.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/display_operations.h"
#include "image/window/window_part.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every format of the table, named with all its patterns.
const std::string kImageFilter = "Bilddateien (" + AllImageFilterPatterns() + ")|" +
                                 AllImageFilterPatterns() + "|Alle Dateien (*.*)|*.*|";

// Loads the file's frame with the view's settings, darks and bad-pixel data.
bool LoadWithView(ImageDocument& doc, ImageFileIter& reader, const char* path, int32_t frame) {
    // Sensor frames are read with the window's RAW dark and bad-pixel data.
    SetRawDarkForReader(doc, reader, false);
    // Camera RAW files in the sizes the window's copy of the compatibility setting gives.
    reader.oddCompatibility = doc.List().rawSizeCompat ? 1 : 0;
    if (const MasterFrame* bad = doc.Master(kMasterBadPixel); bad && !bad->IsEmpty())
        reader.badPixelData = &bad->image.Records();
    // A caller that takes a grey frame as its plane gets the samples kept only
    // where they are exactly its pixel records.
    if (reader.keepSamples) reader.keepSamples = MayKeepSamplesForPlane(reader);
    reader.samplesAsPlane = reader.keepSamples;
    return reader.Load(path, frame, true, 1);
}

const char* const kRawOffsetCaption = "Offset für Raw-Bilder";
// F1 in the question of values cut and in the offset's dialog.
constexpr int32_t kClippedValuesHelp = 7657;

// The offset the frame's values need to stay above 0, measured by a read that
// keeps them signed and applies no zero offset; false when the dialog is left.
bool AskRawOffset(ImageWindow& view, const char* path, int32_t frame) {
    ImageDocument& doc = DocumentOf(view);
    const ImageListOptions options = WindowReadOptions(doc);
    ImageFileIter probe(&doc.Settings(), &options);
    probe.raw.rawFlags = uint16_t(probe.raw.rawFlags | kRawSignedData);
    probe.raw.offset = 0.0;
    LoadWithView(doc, probe, path, frame);
    const int32_t read = probe.signedOffset;
    const double gain = doc.Settings().rawGain;
    std::string prompt = "Offset, der zu allen Pixelwerten addiert wird:";
    if (read == 0x8000 && gain > 1.0) prompt += "\n(Achtung: Begrenzung durch Gain > 1 möglich!)";
    if (!(probe.raw.rawFlags & kRawSignedData))
        prompt += "\n(Achtung: Für das vorliegende Datenformat kann der Offset u.U. nicht sicher "
                  "bestimmt werden.)";
    // Preset: the measured value in units after the gain.
    int32_t value = std::clamp(int32_t(gain > 0.0 ? read / gain : read), 0, 65534);
    IntInputDialog dialog(ServicesOf(view).Frame(), kRawOffsetCaption, prompt.c_str(), &value, 0,
                          65534, kClippedValuesHelp);
    if (dialog.RunModal() != win::IDOK) return false;
    // The settings hold the offset that is taken off the values.
    doc.Settings().rawOffset = -double(value);
    return true;
}

// A frame whose reading clipped values: the question, captioned with the file,
// what to do with it. 1
// keeps the result, 2 makes clipping silent for this and later frames, 3 asks
// for an offset and reads the frame again; true when the reader holds the frame
// to take.
bool AnswerClippedFrame(ImageWindow& view, ImageFileIter& reader, const char* path, int32_t frame) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    // A long path is named by the file alone.
    std::string name = path;
    if (name.size() > 40) {
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name.erase(0, slash + 1);
    }
    ButtonDlgSpec spec{
        name.c_str(),
        reader.ErrorText(),
        {"&Bild übernehmen", "&Immer ohne Nachfrage übernehmen", "&Offset eingeben..."},
        nullptr,
        0,
        0,
        0,
        kClippedValuesHelp};
    ButtonDialog dialog(window.Frame(), &spec);
    dialog.RunModal();
    if (spec.result == 2) {
        for (uint16_t* flags : {&doc.Settings().rawFlags, &reader.raw.rawFlags})
            *flags = uint16_t((*flags | kRawSilentOverflow) & ~kRawSignedData);
        doc.MarkModified();
    } else if (spec.result == 3 && AskRawOffset(view, path, frame)) {
        doc.MarkModified();
        const ImageListOptions options = WindowReadOptions(doc);
        ImageFileIter again(&doc.Settings(), &options);
        again.mlvFrames = reader.mlvFrames;
        if (!LoadWithView(doc, again, path, frame)) {
            FileErrorBox(window.Frame(), path, again.HasError() ? again.ErrorText() : "", "Fehler",
                         0);
            return false;
        }
        auto image = std::make_unique<Arry>();
        if (!again.ReadArray(*image)) return false;
        reader.Close();
        reader.HoldArray(std::move(image));
    }
    return true;
}

// Reads the file's frame into the image; the reader stays for its information.
// With `ask`, a frame whose values were clipped asks what to do; without a
// person to ask (a script) the frame is taken as read with the stored offset.
// *quiet tells whether the reader's message is dealt with so; a failure is shown.
// A reader set to keep samples gives a grey frame as its plane instead of
// pixel records, where the plane stands exactly for them.
bool ReadWithView(ImageWindow& view, ImageFileIter& reader, const char* path, int32_t frame,
                  Arry& image, bool ask, bool* quiet) {
    WindowServices& window = ServicesOf(view);
    *quiet = false;
    if (!LoadWithView(DocumentOf(view), reader, path, frame)) {
        FileErrorBox(window.Frame(), path, reader.HasError() ? reader.ErrorText() : "", "Fehler",
                     0);
        return false;
    }
    *quiet = reader.ErrorState() == 1;
    if (*quiet && ask && !AnswerClippedFrame(view, reader, path, frame)) return false;
    if (KeptSamplesToPlane(reader, image)) {
        reader.Close();
        return true;
    }
    if (!reader.ReadArray(image)) {
        FileErrorBox(window.Frame(), path, reader.HasError() ? reader.ErrorText() : "", "Fehler",
                     0);
        return false;
    }
    return true;
}

} // namespace

namespace {

// The frame positions the list keeps for the entries of `path`, by frame number;
// empty unless every frame up to `frame` has one.
std::vector<MlvFramePosition> KeptFramePositions(const ImageList& list, const char* path,
                                                 uint32_t frame) {
    std::vector<MlvFramePosition> known;
    for (uint32_t s = 0; s < list.Count(); ++s) {
        const ImageListEntry* e = list.Entry(s);
        if (!e || e->frameCache <= 0 || std::strcmp(list.Name(s), path) != 0) continue;
        if (e->frame >= 1000000) return {}; // beyond what a recording holds
        if (known.size() <= e->frame) known.resize(size_t(e->frame) + 1, {0, 0, 0});
        known[e->frame] = {e->frameTime, uint32_t(e->frameCache), e->frameFilePos};
    }
    if (known.size() <= frame) return {};
    for (const MlvFramePosition& k : known)
        if (k.size == 0) return {};
    return known;
}

} // namespace

bool ReadListEntryImage(ImageWindow& view, uint32_t slot, Arry& image, bool ask) {
    ImageDocument& doc = DocumentOf(view);
    const ImageListEntry* entry = doc.List().Entry(slot);
    if (!entry) return false;
    const ImageListOptions options = WindowReadOptions(doc);
    ImageFileIter reader(&doc.Settings(), &options);
    const std::vector<MlvFramePosition> known =
        KeptFramePositions(doc.List(), doc.List().Name(slot), entry->frame);
    if (!known.empty()) reader.mlvFrames = &known;
    const std::string path = doc.List().Name(slot);
    const int32_t frame = int32_t(entry->frame);
    bool quiet = false;
    if (!ReadWithView(view, reader, path.c_str(), frame, image, ask, &quiet)) return false;
    StoreEntrySize(*doc.List().Entry(slot), image);
    // Any other message of the reader (float values beyond the range, 8-bit
    // reading, a file read only in part): the frame is shown, the message with it.
    if (!quiet && reader.HasError())
        FileWarningBox(ServicesOf(view).Frame(), path.c_str(), reader.ErrorText(), "Warnung", 0);
    return true;
}

ImageListOptions WindowReadOptions(ImageDocument& doc) {
    return ImageListOptions{doc.ListFitsFlip(), doc.ListOddCompatibility()};
}

namespace {

void StoreSize(ImageListEntry& entry, int32_t width, int32_t height) {
    entry.width = uint16_t(std::min(width, 65535));
    entry.height = uint16_t(std::min(height, 65535));
}

} // namespace

void StoreEntrySize(ImageListEntry& entry, const Arry& image) {
    if (image.NumDims() == 2) StoreSize(entry, image.DimSize(0), image.DimSize(1));
}

void StoreLoadedImageSize(ImageListEntry& entry, const ImageDocument& doc) {
    // Zero for an image that is not two-dimensional: the entry stays as it is.
    const int32_t width = doc.LoadedImageSize(0);
    if (width > 0) StoreSize(entry, width, doc.LoadedImageSize(1));
}

bool OpenImageFileIntoView(ImageWindow& view, const char* path, int32_t frame, bool ask) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    const ImageListOptions options = WindowReadOptions(doc);
    ImageFileIter reader(&doc.Settings(), &options);
    NewStr info;
    reader.infoText = &info;
    // A grey frame is held as its plane of samples until its records are asked for.
    reader.keepSamples = true;
    Arry image;
    bool quiet = false;
    if (!ReadWithView(view, reader, path, frame, image, ask, &quiet)) return false;
    doc.TakeLoadedImage(std::move(image));
    doc.SetLoadedImageInfo(uint32_t(reader.format), reader.channels, reader.bitsPerSample);
    doc.SetFrameTemperature(reader.temperature);
    const int32_t size[6] = {reader.width,      reader.height,   reader.crop.left,
                             reader.crop.right, reader.crop.top, reader.crop.bottom};
    doc.RecordImageSize(size);
    // The reader's pixels are 16-bit words; an undecoded sensor mosaic brings its
    // Bayer phase (code bits: 1 16 bits, 2 mosaic, 4-8 phase, 0x10 calibrate).
    // The reader names the phase of the top row; the code here is that of the
    // array's first row, the bottom one (the other row parity for an even height).
    const bool mosaic = reader.bayerResult >= 0 && !(reader.bayerResult & kBayerResultDecoded);
    const int32_t rows = doc.LoadedImageSize(1);
    const int32_t phase = (reader.bayerResult & 3) ^ ((rows & 1) ? 0 : 2);
    doc.SetFormatOverride(0x11 | (mosaic ? 2 | (phase << 2) : 0));
    // The title names the file without its folder.
    const std::string full = path;
    const size_t slash = full.find_last_of("/\\");
    doc.Description().Assign(slash == std::string::npos ? full.c_str() : full.c_str() + slash + 1);
    window.ImageFiles().SetName(path, 0);
    window.DisplayOps().SetImagePath(path);
    window.UpdateTitle();
    // Any other message of the reader (float values beyond the range, 8-bit
    // reading) is shown, the image stays.
    if (!quiet && reader.HasError())
        FileWarningBox(window.Frame(), path, reader.ErrorText(), "Warnung", 0);
    return true;
}

void WindowFiles::CmOpenImageFile() {
    if (!QuerySaveBeforeListChange()) return;
    window_.ImageFiles().SetFilter(kImageFilter.c_str());
    window_.ImageFiles().SetOverrideName(nullptr);
    const uint32_t flags = window_.ImageFiles().DialogFlags();
    window_.ImageFiles().SetDialogFlags(flags | kOfnAllowMultiSelect);
    const bool chosen = window_.ImageFiles().RunOpenDialog("Bilder auswählen") != 0;
    window_.ImageFiles().SetDialogFlags(flags);
    if (!chosen) return;
    std::vector<std::string> files{window_.ImageFiles().FurtherNames().empty()
                                       ? std::string(window_.ImageFiles().GetName())
                                       : std::string(window_.ImageFiles().NameBuffer())};
    if (files.size() == 1 && files[0].empty()) return;
    for (const std::string& f : window_.ImageFiles().FurtherNames())
        files.push_back(f);
    // A saved image processing or an image-list file is a document, not a frame.
    if (files.size() == 1 && OpenDocumentFile(files[0].c_str())) return;
    // The chosen files replace the list, one file too; the first is shown as its
    // master.
    ReplaceListWith(files, false);
}

ImageSetAside::ImageSetAside(ImageDocument& doc) : doc_(doc), linkedDataSet_(doc.LinkedDataSet()) {
    localImage_.Swap(doc_.LocalImage());
    if (linkedDataSet_ >= 0) doc_.SetLinkedDataSet(-linkedDataSet_ - 2);
}

void ImageSetAside::GiveBack() {
    localImage_.Swap(doc_.LocalImage());
    doc_.SetLinkedDataSet(linkedDataSet_);
}

bool WindowFiles::OpenImage(const char* path, int32_t frame) {
    // The file's image replaces what was on display.
    ImageSetAside aside(doc_);
    if (!OpenImageFileIntoView(view_, path, frame, true)) {
        aside.GiveBack();
        return false;
    }
    doc_.DeactivateList(true);
    doc_.ImageChanged();
    window_.Files().ImageFileOpened(path);
    return true;
}

void WindowFiles::CmReloadImage() {
    if (window_.DisplayOps().ImagePath().empty()) return;
    const std::string path = window_.DisplayOps().ImagePath();
    if (OpenImageFileIntoView(view_, path.c_str(), 0, true)) doc_.ImageChanged();
}

const char* const kImageFileFilter = kImageFilter.c_str();

void UseImageOpenFilter(FileDialogData& files) {
    files.SetFilter(kImageFileFilter);
    files.SetFilterIndex(1);
}

bool ListMasterCanShow(ImageDocument& doc) {
    const ImageList& list = doc.List();
    if (doc.GetSourceArray() || !list.HasMaster()) return false;
    const win::FileStat stat = win::StatFile(list.MasterFileName());
    return stat.exists && !stat.isDirectory;
}

bool ShowListMasterFrame(ImageWindow& view, bool ask) {
    ImageDocument& doc = DocumentOf(view);
    if (!ListMasterCanShow(doc)) return false;
    ImageList& list = doc.List();
    NewStr description;
    description.Assign(doc.Description().IsEmpty() ? nullptr : doc.Description().Text());
    const uint16_t format = doc.Settings().format;
    const ImageListEntry& entry = *list.MasterEntry();
    if (!OpenImageFileIntoView(view, list.MasterFileName(), int32_t(entry.frame), ask))
        return false;
    StoreLoadedImageSize(*list.Entry(uint32_t(list.master)), doc);
    // The document's own description and its settings stay; the odd-height flag
    // follows the frame.
    doc.Description().MoveFrom(description);
    const bool odd = (doc.LoadedImageSize(1) & 1) != 0;
    doc.Settings().format = uint16_t((format & ~kFormatOddHeight) | (odd ? kFormatOddHeight : 0));
    list.active = true;
    doc.SetImageSource(kSourceList);
    doc.ImageChanged();
    return true;
}
