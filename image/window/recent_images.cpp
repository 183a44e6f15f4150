// The image windows' recent lists and the commands of their menu entries.
#include "image/window/recent_images.h"
#include "datafiles/dialogs/file_dialog_data.h"

#include "datafiles/dialogs/recent_files.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/files/window_files.h"
#include "image/window/list_operations.h"
#include "image/window/window_settings.h"
#include "platform/qt/menu.h"
#include "uikit/dialogs/message_boxes.h"

#include <string>

namespace {

constexpr int32_t kFirstRecentCommand = 15900;
constexpr int32_t kFirstFolderCommand = 15920;
const char* const kDimFileFilter =
    "Bildbearbeitungsdateien (*.dim)|*.dim|Datensätze (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";

// A container with image-processing records is a document; anything else an
// image.
bool HoldsImageProcessing(const std::string& name) {
    xdfile probe;
    if (probe.OpenFile(name.c_str(), false)) return false;
    const bool found = probe.CountEntries(kXdfImageProcessing) > 0;
    probe.Close(false);
    return found;
}

} // namespace

void AddRecentImageFile(const char* path) {
    AddKindRecentFile(kImageRecentKind, path);
}

void AppendRecentImageFiles(win::Menu& popup) {
    RecentMenu& files = KindFileMenu(kImageRecentKind);
    std::vector<win::MenuItem> run;
    for (int32_t i = 0; i < files.Count(); ++i) {
        win::MenuItem item;
        if (!files.GetItemText(i, item.text)) continue;
        item.id = files.Base() + i;
        run.push_back(std::move(item));
    }
    if (run.empty()) return;
    win::MenuItem separator;
    separator.flags = win::MF_SEPARATOR;
    popup.Items().push_back(separator);
    popup.Items().insert(popup.Items().end(), run.begin(), run.end());
}

void WindowFiles::ImageFileOpened(const char* path) {
    AddRecentImageFile(path);
    SaveImageWindowSettings(view_, kSaveRecentDir);
}

bool WindowFiles::QuerySaveBeforeOpen(const char* name) {
    if (!view_.IsModified()) return true;
    if (view_.OwnFile() && name && view_.DimFiles().NameBuffer() == name) {
        const std::string caption = view_.Frame() ? view_.Frame()->GetWindowText() : std::string();
        return TitledMessageBox(&view_,
                                "Aktuelle Bildbearbeitung unter Verlust aller Änderungen erneut "
                                "öffnen?",
                                caption.c_str(),
                                win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
    }
    return view_.Files().QuerySave(
        "Bildbearbeitungsdatei öffnen: Aktuelle Bildbearbeitung speichern?");
}

bool WindowFiles::QuerySaveBeforeListChange() {
    return view_.List().Count() <= 1 ||
           view_.Files().QuerySave(
               "Soll die aktuelle Bildbearbeitung vor dem Überschreiben der Bilderliste "
               "gespeichert werden?");
}

bool WindowFiles::OpenDocumentFile(const char* name, bool* opened) {
    bool done = false;
    if (HoldsImageProcessing(name))
        done = QuerySaveBeforeOpen(name) && view_.Files().OpenDimFile(name);
    else if (UnknownFile().DetectFile(name).kind == kKindImageList)
        done = view_.ListOps().ImportImageList(name) > 0;
    else
        return false;
    if (opened) *opened = done;
    return true;
}

bool WindowFiles::OpenAnyFile(const char* name) {
    bool opened = false;
    if (OpenDocumentFile(name, &opened)) return opened;
    return QuerySaveBeforeListChange() && view_.Files().OpenImage(name);
}

win::LRESULT WindowFiles::EvRecentFile(win::WPARAM code, win::LPARAM) {
    const auto id = int32_t(kFirstRecentCommand + (code & 0xFF));
    win::Window* owner = view_.Frame() ? static_cast<win::Window*>(view_.Frame()) : &view_;
    std::string name;
    if (id < kFirstFolderCommand) {
        if (PickRecentFile(owner, KindFileMenu(kImageRecentKind), id, name))
            OpenAnyFile(name.c_str());
        return 1;
    }
    if (!PickRecentDirectory(owner, KindDirMenu(kImageRecentKind), id, name)) return 1;
    if (!view_.Files().QuerySave(
            "Soll die aktuelle Bildbearbeitung vor dem Öffnen einer Datei gespeichert "
            "werden?"))
        return 1;
    // The folder's *.dim files are offered; without a choice the folder may
    // become the image folder.
    const std::string before = view_.DimFiles().NameBuffer();
    view_.DimFiles().SetFilter(kDimFileFilter);
    view_.DimFiles().SetOverrideName(nullptr);
    view_.DimFiles().SetName((name.empty() || name.back() == '/' ? name : name + '/').c_str(), 0);
    if (view_.DimFiles().RunOpenDialog("Bildbearbeitungsdatei laden (*.dim)")) {
        const std::string chosen = view_.DimFiles().GetName();
        view_.Files().OpenDimFile(chosen.c_str());
        return 1;
    }
    if (TitledMessageBox(owner,
                         "Soll das aus der Liste gewählte Verzeichnis als Bilderverzeichnis "
                         "verwendet werden?",
                         "Verzeichnisauswahl",
                         win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
        view_.ImageFiles().SetDirectory(name.c_str());
        SaveImageWindowSettings(view_, kSaveRecentDir);
    }
    view_.DimFiles().SetName(before.c_str(), kSetNameEmptyToo);
    return 1;
}
