// The image window's files: the questions before the document or the list goes,
// a file opened by its kind (a document, an image-list text or an image) and the
// recent lists' commands, the data sets dropped on the window or linked to it,
// and the document copied into another window.
#include "image/window/files/window_files.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_mem_file.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/list_operations.h"
#include "image/window/recent_images.h"
#include "image/window/window_settings.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/message_boxes.h"

#include <string>
#include <vector>

namespace {

const char* const kDimFileFilter =
    "Bildbearbeitungsdateien (*.dim)|*.dim|Datensätze (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";

// A container with image-processing records is a document; anything else an
// image.
bool HoldsImageProcessing(const std::string& name) {
    xdfile probe;
    // OpenFile reports failure with a non-zero result. A file that can't be opened as a container
    // is thus no document, and the callers go on to the other kinds.
    if (probe.OpenFile(name.c_str(), false)) return false;
    const bool found = probe.CountEntries(kXdfImageProcessing) > 0;
    probe.Close(false);
    return found;
}

} // namespace

// True means that the caller may go on and replace the document: it was unmodified, was saved, or
// its changes were given up with No. Cancel and a save that didn't happen both return false.
bool WindowFiles::QuerySave(const char* text) {
    if (!doc_.IsModified()) return true;
    win::Window* main = win::App::Instance().GetMainWindow();
    const std::string caption = main ? main->GetWindowText() : std::string();
    switch (win::ShowMessageBox(&window_.AsWindow(), text, caption,
                                win::MB_YESNOCANCEL | win::MB_ICONQUESTION)) {
    case win::IDYES: {
        // A save the person cancels or that fails keeps the document open.
        return SaveDim(false);
    }
    case win::IDNO:
        return true;
    default:
        return false;
    }
}

void WindowFiles::ImageFileOpened(const char* path) {
    AddRecentImageFile(path);
    SaveImageWindowSettings(view_, kSaveRecentDir);
}

bool WindowFiles::QuerySaveBeforeOpen(const char* name) {
    if (!doc_.IsModified()) return true;
    // Reopening the own file gets a question of its own, since saving first would overwrite the
    // very state that is to be read back. Yes therefore goes on without a save, and the changes
    // are lost.
    if (window_.OwnFile() && name && window_.DimFiles().NameBuffer() == name) {
        const std::string caption =
            window_.Frame() ? window_.Frame()->GetWindowText() : std::string();
        return TitledMessageBox(&window_.AsWindow(),
                                "Aktuelle Bildbearbeitung unter Verlust aller Änderungen erneut "
                                "öffnen?",
                                caption.c_str(),
                                win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
    }
    return window_.Files().QuerySave(
        "Bildbearbeitungsdatei öffnen: Aktuelle Bildbearbeitung speichern?");
}

bool WindowFiles::QuerySaveBeforeListChange() {
    // With at most one entry there is no list worth a question. For longer lists QuerySave still
    // returns at once when the document is unmodified.
    return doc_.List().Count() <= 1 ||
           window_.Files().QuerySave(
               "Soll die aktuelle Bildbearbeitung vor dem Überschreiben der Bilderliste "
               "gespeichert werden?");
}

// Two answers are kept apart: the return value says that the kind was recognised, `opened` whether
// the file was really read. A document whose save question is cancelled gives true with `opened`
// false, so OpenAnyFile doesn't try the same file again as an image.
bool WindowFiles::OpenDocumentFile(const char* name, bool* opened) {
    bool done = false;
    if (HoldsImageProcessing(name))
        done = QuerySaveBeforeOpen(name) && window_.Files().OpenDimFile(name);
    else if (UnknownFile().DetectFile(name).kind == kKindImageList)
        done = window_.ListOps().ImportImageList(name) > 0;
    else
        return false;
    if (opened) *opened = done;
    return true;
}

bool WindowFiles::OpenAnyFile(const char* name) {
    bool opened = false;
    if (OpenDocumentFile(name, &opened)) return opened;
    return QuerySaveBeforeListChange() && window_.FileOps().OpenImage(name);
}

// The low byte of the code is the position in the menu and the kind above it is masked off: 3 *
// 256 + 5 gives kRecentFileFirst + 5. Ids from kRecentFolderFirst on are folders, those below are
// files. The message is answered with 1 on every path, also after a cancel.
win::LRESULT WindowFiles::EvRecentFile(win::WPARAM code, win::LPARAM) {
    const auto id = int32_t(kRecentFileFirst + (code & 0xFF));
    win::Window* owner = DialogOwner(view_);
    std::string name;
    if (id < kRecentFolderFirst) {
        if (PickRecentFile(owner, KindFileMenu(kImageRecentKind), id, name))
            OpenAnyFile(name.c_str());
        return 1;
    }
    if (!PickRecentDirectory(owner, KindDirMenu(kImageRecentKind), id, name)) return 1;
    // Asked before the file dialog because the chosen name goes straight to OpenDimFile, which
    // asks for itself only when it is called without a name.
    if (!window_.Files().QuerySave(
            "Soll die aktuelle Bildbearbeitung vor dem Öffnen einer Datei gespeichert "
            "werden?"))
        return 1;
    // The folder's *.dim files are offered; without a choice the folder may
    // become the image folder.
    const std::string before = window_.DimFiles().NameBuffer();
    window_.DimFiles().SetFilter(kDimFileFilter);
    window_.DimFiles().SetOverrideName(nullptr);
    // The closing slash makes the selector take the whole text as a folder without a file part:
    // "/bilder" becomes "/bilder/", while an empty name or one that already ends in a slash stays
    // as it is.
    window_.DimFiles().SetName((name.empty() || name.back() == '/' ? name : name + '/').c_str(), 0);
    if (window_.DimFiles().RunOpenDialog("Bildbearbeitungsdatei laden (*.dim)")) {
        const std::string chosen = window_.DimFiles().GetName();
        window_.Files().OpenDimFile(chosen.c_str());
        return 1;
    }
    if (TitledMessageBox(owner,
                         "Soll das aus der Liste gewählte Verzeichnis als Bilderverzeichnis "
                         "verwendet werden?",
                         "Verzeichnisauswahl",
                         win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
        window_.ImageFiles().SetDirectory(name.c_str());
        SaveImageWindowSettings(view_, kSaveRecentDir);
    }
    // Nothing was opened, so the selector gets its former name back, even an empty one.
    // QuerySaveBeforeOpen compares this buffer with the file to be opened and would otherwise miss
    // the document's own file.
    window_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
    return 1;
}

win::LRESULT WindowFiles::EvDataSetDrop(win::WPARAM code, win::LPARAM lParam) {
    // A query is accepted before the record is looked at; keys and sets are judged only when the
    // drop is carried out.
    if (code == win::WPARAM(kDropQuery)) return 1;
    if (code != win::WPARAM(kDropTake)) return kDropRefused;
    const auto* record = reinterpret_cast<const DropRecord*>(lParam);
    if (!record || record->sets.Count() == 0) return 1;
    // Ctrl is tested before Shift, so a drop with both keys held is refused and never becomes a
    // master dark.
    if (record->keys & kDropKeyCtrl) {
        ErrorBox(&window_.AsWindow(),
                 "Datensätze können nicht mit anderen Bildern verrechnet werden!");
        return kDropRefused;
    }
    // With Shift the data set becomes the master dark instead of the picture.
    if (record->keys & int32_t(win::MK_SHIFT)) {
        if (!MasterFromDataSet(window_, kExportDark, record->sets.At(0))) return kDropRefused;
    } else if (!window_.LinkDataSet(record->sets.At(0), -1, -1)) {
        return kDropRefused;
    }
    // Said only after the first set was taken. The others are ignored and the drop still counts as
    // accepted.
    if (record->sets.Count() > 1)
        ErrorBox(&window_.AsWindow(),
                 "Nur der erste Datensatz wurde verwendet: Bildbearbeitungen können nur "
                 "einen Datensatz aufnehmen!");
    return 1;
}

void WindowFiles::CmLinkDataSet() {
    window_.LinkDataSet(-1, -1, -1);
}

// The document passes through a container in memory: this window writes its record as for a file
// and the target reads it back, so the two share no arrays afterwards. A failed write returns
// false silently; a failed read is shown in the target.
bool WindowFiles::CopyDocument(ImageWindow& target) {
    ImageDocument& doc = DocumentOf(target);
    WindowServices& window = ServicesOf(target);
    if (&target == &view_) return false;
    XtdMemFile out;
    out.CreateInMemory(0, nullptr);
    const char* error = window_.Files().WriteDim(out, false);
    if (!error) error = out.Close(true);
    if (error) return false;
    // Taken after Close has completed the container. The reader works on this copy, which stays
    // alive until `in` has been closed.
    const std::vector<char> bytes(out.Bytes(), out.Bytes() + out.Size());
    XtdMemFile in;
    error = in.OpenImage(bytes.data(), bytes.size());
    if (!error) error = window.Files().ReadDim(in, 0, 2);
    // Closed before the error is examined, so both outcomes leave the reader closed.
    in.Close(false);
    if (error) {
        doc.ShowImageError(error);
        return false;
    }
    // The target gives up its claim to a *.dim file, since its new content didn't come from there,
    // and is marked as modified so that closing it asks for a save.
    window.SetOwnFile(false);
    doc.MarkModified();
    window.Redraw(true);
    return true;
}
