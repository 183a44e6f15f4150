// The image windows' recent lists and the commands of their menu entries.
#include "image/window/recent_images.h"

#include "datafiles/dialogs/recent_files.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/bitmap_view_state.h"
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

void BitmapView::ImageFileOpened(const char* path) {
    AddRecentImageFile(path);
    SaveImageWindowSettings(*this, kSaveRecentDir);
}

bool BitmapView::QuerySaveBeforeOpen(const char* name) {
    if (!IsModified()) return true;
    if (d_->ownFile_ && name && d_->dimFiles_.NameBuffer() == name) {
        const std::string caption = d_->frame_ ? d_->frame_->GetWindowText() : std::string();
        return TitledMessageBox(this,
                                "Aktuelle Bildbearbeitung unter Verlust aller Änderungen erneut "
                                "öffnen?",
                                caption.c_str(),
                                win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
    }
    return QuerySave("Bildbearbeitungsdatei öffnen: Aktuelle Bildbearbeitung speichern?");
}

bool BitmapView::QuerySaveBeforeListChange() {
    return d_->list_.Count() <= 1 ||
           QuerySave("Soll die aktuelle Bildbearbeitung vor dem Überschreiben der Bilderliste "
                     "gespeichert werden?");
}

bool BitmapView::OpenDocumentFile(const char* name, bool* opened) {
    bool done = false;
    if (HoldsImageProcessing(name))
        done = QuerySaveBeforeOpen(name) && OpenDimFile(name);
    else if (UnknownFile().DetectFile(name).kind == kKindImageList)
        done = ImportImageList(name) > 0;
    else
        return false;
    if (opened) *opened = done;
    return true;
}

bool BitmapView::OpenAnyFile(const char* name) {
    bool opened = false;
    if (OpenDocumentFile(name, &opened)) return opened;
    return QuerySaveBeforeListChange() && OpenImage(name);
}

win::LRESULT BitmapView::EvRecentFile(win::WPARAM code, win::LPARAM) {
    const auto id = int32_t(kFirstRecentCommand + (code & 0xFF));
    win::Window* owner = d_->frame_ ? static_cast<win::Window*>(d_->frame_) : this;
    std::string name;
    if (id < kFirstFolderCommand) {
        if (PickRecentFile(owner, KindFileMenu(kImageRecentKind), id, name))
            OpenAnyFile(name.c_str());
        return 1;
    }
    if (!PickRecentDirectory(owner, KindDirMenu(kImageRecentKind), id, name)) return 1;
    if (!QuerySave("Soll die aktuelle Bildbearbeitung vor dem Öffnen einer Datei gespeichert "
                   "werden?"))
        return 1;
    // The folder's *.dim files are offered; without a choice the folder may
    // become the image folder.
    const std::string before = d_->dimFiles_.NameBuffer();
    d_->dimFiles_.SetFilter(kDimFileFilter);
    d_->dimFiles_.SetOverrideName(nullptr);
    d_->dimFiles_.SetName((name.empty() || name.back() == '/' ? name : name + '/').c_str(), 0);
    if (d_->dimFiles_.RunOpenDialog("Bildbearbeitungsdatei laden (*.dim)")) {
        const std::string chosen = d_->dimFiles_.GetName();
        OpenDimFile(chosen.c_str());
        return 1;
    }
    if (TitledMessageBox(owner,
                         "Soll das aus der Liste gewählte Verzeichnis als Bilderverzeichnis "
                         "verwendet werden?",
                         "Verzeichnisauswahl",
                         win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
        d_->imageFiles_.SetDirectory(name.c_str());
        SaveImageWindowSettings(*this, kSaveRecentDir);
    }
    d_->dimFiles_.SetName(before.c_str(), kSetNameEmptyToo);
    return 1;
}
