// The window's side of the image-processing record (type 40, "Bildbearbeitung")
// of *.dim files and projects: the document reads and writes the record, the
// window hands over and takes its own parts of it (zoom, view flags, sections,
// regions); the file commands that save and open *.dim files.
#include "core/arrays/arry.h"
#include "datafiles/file_errors.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/window/document/dim_record.h"
#include "image/window/files/save_choice.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "image/window/master_operations.h"
#include "image/window/files/window_files.h"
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

namespace {

const char* const kNoMemory = "Nicht ausreichend Speicher verfügbar!";
// F1 in the choice among a file's image processings.
constexpr int32_t kDimRecordHelp = 7645;

} // namespace

const char* WindowFiles::WriteDim(xdfile& file, bool projectMode) {
    DimWindowParts parts;
    parts.zoom = window_.DisplayOps().Zoom();
    // The pending first fit is the window's own business, not the document's.
    parts.viewFlags = uint16_t(window_.DisplayOps().Flags() & ~kViewFitPending);
    parts.thirdSection = *window_.SectionOps().GetSection(2);
    parts.activeSection = window_.SectionOps().ActiveSectionIndex();
    // The regions are written through a view sharing their block.
    parts.regions.Copy(window_.SectionOps().Regions(), kArryShare);
    return doc_.WriteDim(file, parts, projectMode);
}

const char* WindowFiles::ReadDim(xdfile& file, int32_t entry, int32_t mode) {
    // The record is read into a document of its own and taken over only when it
    // was read whole: a damaged file leaves the window as it was.
    try {
        auto staged = std::make_unique<ImageDocument>();
        std::memcpy(staged->ManualAlignSettings(), doc_.ManualAlignSettings(),
                    sizeof ImageProcessingRecord::manualAlign);
        CopyImageSettings(staged->OwnSettings(), doc_.Settings());
        DimWindowParts parts;
        if (const char* e = staged->ReadDim(file, entry, mode, parts)) return e;
        // The window's placement comes first: the next size change (the window
        // shown or restored) fits instead of ending the frame-follows-image mode.
        window_.DisplayOps().SetStored(parts.zoom, uint16_t(parts.viewFlags | kViewFitPending));
        doc_.AdoptDim(*staged);
        SectionOperations& sections = window_.SectionOps();
        sections.Regions().Swap(parts.regions);
        *sections.GetSection(2) = parts.thirdSection;
        sections.SetActive(parts.activeSection >= 0 ? sections.GetSection(parts.activeSection)
                                                    : nullptr);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (const ArryError& e) {
        if (e.Code() != ArryError::kOutOfMemory) throw;
        return kNoMemory;
    }
    // The entry after the last record read is the next one's (projects read on).
    file.NextEntry();
    window_.SetRedrawLevel(2);
    window_.UpdateTitle();
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
    return nullptr;
}

namespace {

// The description written with a file saved under a new name, edited before
// the file is written; an empty one starts as the default description, which
// is kept in `defaulted`. False when the person cancels, which ends the save.
bool AskDimDescription(ImageWindow& view, std::string& defaulted) {
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    if (doc.Description().IsEmpty()) {
        window.Files().BuildDefaultDescription(defaulted);
        doc.Description().Assign(defaulted.c_str());
    }
    NewStr text;
    text.Assign(doc.Description().Text());
    CmntDialog dialog(window.Frame(), &text, nullptr, "Bildbearbeitung speichern:");
    if (dialog.RunModal() != win::IDOK) {
        if (!defaulted.empty()) doc.Description().Assign(nullptr);
        return false;
    }
    doc.Description().Assign(text.Text());
    return true;
}

} // namespace

// Without a *.dim folder of its own (none remembered, none chosen yet) the
// document's dialogs open in the folder of the image it shows, not wherever the
// program was started.
void WindowFiles::PresetDimFolder() {
    FileDialogData& dims = window_.DimFiles();
    if (!dims.NameBuffer().empty()) return;
    const std::string folder = window_.ImageFiles().FolderPart();
    if (!folder.empty()) dims.SetName(folder.c_str(), 0);
}

bool WindowFiles::SaveDim(bool newName, bool askDescription) {
    window_.DimFiles().SetFilter("Bildbearbeitungsdateien (*.dim)|*.dim|Alle Dateien (*.*)|*.*|");
    window_.DimFiles().SetOverrideName(nullptr);
    std::string defaulted;
    if (newName || !window_.OwnFile() || !window_.DimFiles().GetName() ||
        !*window_.DimFiles().GetName()) {
        const std::string before = window_.DimFiles().NameBuffer();
        PresetDimFolder();
        if (!window_.DimFiles().RunSaveDialog("Bildbearbeitung speichern (*.dim)")) {
            window_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
            return false;
        }
        if (askDescription && !AskDimDescription(view_, defaulted)) {
            // Not saved: the next silent save goes to the document's own file.
            window_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
            return false;
        }
    }
    // An unchanged default description is written as generated: the file shows
    // it, the window goes on without it.
    if (!defaulted.empty() && doc_.Description().Text() && defaulted == doc_.Description().Text())
        doc_.Description().Assign(nullptr);
    const std::string path = window_.DimFiles().GetName();
    xdfile file;
    // The old file is replaced only when the new one is complete.
    const char* error = file.CreateFile(path.c_str(), 0, "Bildbearbeitung", true);
    // Another program may have saved the same document since it was read or
    // written here, or does while this one writes: the person is asked.
    if (!error && !dimGuard_.ConfirmSave(file, path.c_str(), DialogOwner(view_),
                                         "Bildbearbeitung speichern (*.dim)")) {
        file.Close(false);
        return false;
    }
    if (!error) error = WriteDim(file, false);
    if (!error) {
        error = file.Close(true);
    } else {
        file.AbortWrite();
        file.Close(false);
    }
    // An empty text: the person kept the file another program saved meanwhile.
    if (error && !*error) return false;
    return window_.Files().DimFileDone(error);
}

// After a *.dim was written or read: the error shown, or the window's own file
// unchanged from now on, at the front of the recent files.
bool WindowFiles::DimFileDone(const char* error) {
    SaveImageWindowSettings(view_, kSaveWorkDir);
    if (error) {
        window_.DimFiles().ShowError(error);
        window_.UpdateTitle();
        return false;
    }
    window_.SetOwnFile(true);
    dimGuard_.Remember(window_.DimFiles().GetName());
    if (window_.Frame()) window_.Frame()->ModifiedState(0);
    AddRecentImageFile(window_.DimFiles().GetName());
    window_.UpdateTitle();
    return true;
}

bool WindowFiles::OpenDimFile(const char* name) {
    window_.DimFiles().SetFilter(
        "Bildbearbeitungsdateien (*.dim)|*.dim|Datensätze (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|");
    window_.DimFiles().SetOverrideName(nullptr);
    // A file that cannot be read leaves the document's own name as it was: a
    // later save must not go into the file that failed.
    const std::string before = window_.DimFiles().NameBuffer();
    if (name && *name) {
        window_.DimFiles().SetName(name, 0);
    } else {
        if (!window_.Files().QuerySaveBeforeOpen(nullptr)) return false;
        PresetDimFolder();
        if (!window_.DimFiles().RunOpenDialog("Bildbearbeitung laden (*.dim)")) {
            window_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
            return false;
        }
    }
    const std::string path = window_.DimFiles().GetName();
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
            IntInputDialog ask(DialogOwner(view_), "Bildbearbeitungs-Auswahl",
                               "Welche Bildbearbeitung soll geladen werden?", &number, 1, count,
                               kDimRecordHelp);
            if (ask.RunModal() != win::IDOK) {
                file.Close(false);
                window_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
                return false;
            }
            record = number - 1;
        }
    }
    if (!error) error = ReadDim(file, record, 0);
    file.Close(false);
    if (!error) window_.MasterOps().FinishDocumentRead(path, true);
    const bool done = window_.Files().DimFileDone(error);
    if (!done) window_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
    return done;
}

void WindowFiles::CmSave() {
    SaveWithChoice(view_);
}

void WindowFiles::CmOpenDim() {
    window_.Files().OpenDimFile(nullptr);
}
