// "Datei-Info" of the image window: the file-information dialog of the program,
// and its requests: a whole file is opened as an image (or as an image-processing
// file), one object of an XDF container is taken into the window.
#include "datafiles/dialogs/file_info_dialog.h"
#include "core/strings/new_str.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/document/dim_record.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "core/arrays/arry.h"
#include "image/window/files/window_files.h"
#include "image/window/files/image_texts.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"
#include "image/window/list_operations.h"

#include <memory>
#include <string>

namespace {

// The records a window takes one by one from a container.
const int32_t kImageLoadable[] = {kXdfArray,         kXdfDataSet,         kXdfImageFileList,
                                  kXdfColorSettings, kXdfImageProcessing, 0};

// Null counts as no image. The dimension count is tested before the sizes, so DimSize(1) is asked
// only of a two-dimensional array, and a 2D array with a zero side is refused too.
bool IsImageArray(const Arry* a) {
    return a && a->NumDims() == 2 && a->DimSize(0) > 0 && a->DimSize(1) > 0;
}

// Image settings (format 19) and image-processing records (format 20, read
// through a document of their own) of a container onto the clipboard; 1 when
// copied.
win::LRESULT CopyFileObject(WindowServices& window, const char* name, int32_t index) {
    xdfile file;
    if (const char* error = file.OpenFile(name, false)) {
        FileErrorBox(&window.AsWindow(), name, error, "Fehler:", 0);
        return 0;
    }
    // A negative index gives type 0, which matches neither branch below, so nothing reaches the
    // clipboard.
    const uint16_t type = index >= 0 ? file.GetEntryType(index) : 0;
    const int32_t ordinal = file.GetTypeOrdinal(index, type);
    // Starts non-null on purpose: only a branch that runs through to its copy step sets it to
    // null, so an object of another type ends with 0.
    const char* error = "";
    XtdClipbdFile clip;
    if (type == kXdfColorSettings) {
        ImageSettings settings;
        error = ReadImageSettings(settings, file, ordinal);
        // A non-null but empty text from the reader does not stop the copy. The write's result
        // replaces it, and from there on only null lets the next step run.
        if (!error || !*error) error = WriteImageSettings(settings, clip);
        if (!error) error = clip.CopyToClipboard(window.GetHandle(), nullptr, kClipColorSettings);
    } else if (type == kXdfImageProcessing) {
        ImageDocument record;
        DimWindowParts parts;
        // Read, write and copy form a chain in which each step runs only if the one before
        // returned null.
        error = record.ReadDim(file, ordinal, 2, parts);
        // Written as the window writes it: without its pending first fit.
        parts.viewFlags &= uint16_t(~kViewFitPending);
        if (!error) error = record.WriteDim(clip, parts, false);
        if (!error)
            error = clip.CopyToClipboard(window.GetHandle(), record.Description().Text(),
                                         kClipBitmapView);
    }
    file.Close(false);
    // The box needs a text, the return value only a non-null pointer: a failure with empty text
    // gives 0 without a message.
    if (error && *error) FileErrorBox(&window.AsWindow(), name, error, "Fehler:", 0);
    return error ? 0 : 1;
}

} // namespace

void WindowFiles::CmFileInfo() {
    // The key stays owned here and is only lent to the dialog, so it must outlive the call below.
    std::unique_ptr<ProfileKey> key(GetProfileKey(&window_.AsWindow(), "BmpView", "InfoFName%d"));
    // Filter 4: the image-processing files.
    ShowFileInfoDialog(&window_.AsWindow(), key.get(), 4, kImageLoadable);
}

// Handles one request of the dialog and answers 1 when it was carried out, otherwise 0. Copying is
// tested first, then the whole-file case; what remains is one object of a container, read by its
// type into this window's document.
win::LRESULT WindowFiles::EvFileInfoRequest(win::WPARAM word, win::LPARAM record) {
    const auto* request = reinterpret_cast<const FileInfoRequest*>(record);
    if (!request) return 0;
    const std::string name = request->fileName;
    // The dialog copies the common objects itself and asks for the rest.
    if (word & kFileInfoCopy) return CopyFileObject(window_, name.c_str(), request->objectIndex);
    // Only a container has single objects, so a request for an object of any other kind of file
    // also opens the whole file.
    if (word != kFileInfoObject || request->what != kInfoKindXdf) {
        // The whole file: a container is read as an image-processing file, any
        // other file as an image.
        if (request->what == kInfoKindXdf) return OpenDimFile(name.c_str()) ? 1 : 0;
        return OpenImage(name.c_str(), 0) ? 1 : 0;
    }
    xdfile file;
    const char* error = file.OpenFile(name.c_str(), false);
    const int32_t index = request->objectIndex;
    // The entry is looked up only in an opened file and with an index of 0 or more. Index -1, for
    // example, leaves type 0, which the next line turns into an error; the switch is then skipped
    // and the result is 0. A failed open keeps its own text.
    const uint16_t type = !error && index >= 0 ? file.GetEntryType(index) : 0;
    if (!error && type == 0) error = "Ungültiger Objektindex!";
    // The read calls below take the entry's position among those of its type, not its index in the
    // container.
    const int32_t ordinal = error ? -1 : file.GetTypeOrdinal(index, type);
    bool done = false;
    if (!error) {
        switch (type) {
        case kXdfArray:
        case kXdfDataSet: {
            // Slot 2 holds the candidate image in both cases: a single array is read straight into
            // it, so the checks below serve both types.
            Arry* arrays[3] = {};
            if (type == kXdfArray)
                error = file.ReadArray(ordinal, &arrays[2], 0, -1);
            else
                error = file.ReadDataSetArrays(ordinal, arrays, -3, -1, nullptr, nullptr);
            // Ownership is taken before the error is tested, so arrays delivered by a read that
            // then failed are freed as well.
            std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                              std::unique_ptr<Arry>(arrays[1]),
                                              std::unique_ptr<Arry>(arrays[2])};
            if (error) break;
            if (!IsImageArray(arrays[2])) {
                error = type == kXdfArray ? "Nur 2D-Felder können als Bild verwendet werden!"
                                          : "Kein 2D-Feld gefunden!";
                break;
            }
            // The array is passed by reference while owned[2] still deletes the Arry object at the
            // end of this block, so its address must not be kept.
            doc_.TakeLocalImage(*arrays[2]);
            // An existing description is kept; only an empty one is filled with the file name as
            // requested.
            if (doc_.Description().IsEmpty()) doc_.Description().Assign(name.c_str());
            doc_.OwnSettings().procFlags &= uint16_t(~kProcComputedResult);
            doc_.ImageChanged();
            window_.UpdateTitle();
            done = true;
            break;
        }
        case kXdfImageFileList:
            error = window_.ListOps().ReadListRecord(file, ordinal);
            done = !error;
            break;
        case kXdfColorSettings:
            error = ReadImageSettings(doc_.OwnSettings(), file, ordinal);
            // As in CopyFileObject, an empty text from this reader counts as success; it is set to
            // null so that the changed settings are marked and drawn.
            if (error && !*error) error = nullptr;
            if (!error) {
                doc_.MarkModified();
                window_.Redraw(true);
                done = true;
            }
            break;
        case kXdfImageProcessing:
            // When this returns false, error is still null and done false: the file is closed
            // below and 0 is returned without a message.
            if (!window_.Files().QuerySaveBeforeOpen(name.c_str())) break;
            error = ReadDim(file, ordinal, 0);
            // The name is set only after a successful read, so a failed one leaves the previous
            // name in place.
            if (!error) window_.DimFiles().SetName(name.c_str(), 0);
            file.Close(false);
            // DimFileDone receives the result of the read, failure included, and decides the
            // answer. This case therefore closes the file itself and returns past the message box
            // at the end.
            return window_.Files().DimFileDone(error) ? 1 : 0;
        default:
            error = "Objekte dieses Typs können nicht in Bildbearbeitungen aufgenommen werden!";
            break;
        }
    }
    // Common end of the other cases, also reached after a failed open; the file is closed before a
    // message can wait for the user.
    file.Close(false);
    if (error && *error) FileErrorBox(&window_.AsWindow(), name.c_str(), error, "Fehler:", 0);
    return done ? 1 : 0;
}
