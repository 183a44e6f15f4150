// New directories for the files of the image list.
#include "image/window/image_list_files.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "image/stack/image_list.h"
#include "image/stack/image_list_edit.h"
#include "image/window/bitmap_view.h"
#include "image/window/image_file_open.h"
#include "platform/qt/message_box.h"

#include <QString>

namespace {

// The path up to and with its last separator; "" without one.
std::string DirectoryOf(const std::string& path) {
    // Takes either kind of slash, so "D:/a/x.fit" gives "D:/a/". The separator stays on, which
    // lets a directory and a file name be joined without adding one.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& start) {
    // The length is tested first, so the part of the text compared has as many bytes as the start.
    // An empty start matches any text.
    return text.size() >= start.size() &&
           QString::fromUtf8(text.data(), qsizetype(start.size()))
                   .compare(QString::fromUtf8(start.data(), qsizetype(start.size())),
                            Qt::CaseInsensitive) == 0;
}

} // namespace

// Goes through the list once and changes entries as it goes. Each of the two questions is asked at
// most once, when the first entry needs it, and the answer then holds for the rest of the list.
int32_t ChangeDirectories(BitmapView& view, const std::string& oldPath, const std::string& newPath) {
    ImageList& list = view.List();
    const std::string oldDir = DirectoryOf(oldPath), newDir = DirectoryOf(newPath);
    int others = 0;  // 0 not asked, 1 change them too, 2 leave them
    int missing = 0; // 0 not asked, 1 change without checking, 2 skip missing files
    int32_t changed = 0;
    for (uint32_t slot = 0; slot < list.Count(); ++slot) {
        const std::string name = list.Name(slot);
        // Only the start of the name is compared, so entries in subdirectories of the old
        // directory count as inside it.
        const bool inOld = StartsWithNoCase(name, oldDir);
        if (!inOld) {
            if (others == 0)
                others = win::ShowMessageBox(&view,
                                             "Die Bilderliste enthält auch Dateien aus anderen "
                                             "Verzeichnissen.\nSollen auch abweichende Dateipfade "
                                             "ersetzt werden?",
                                             oldDir, win::MB_YESNO | win::MB_ICONQUESTION) ==
                                 win::IDYES
                             ? 1
                             : 2;
            // The answer also covers the entry that caused the question.
            if (others == 2) continue;
        }
        // Inside the old directory the subdirectory is kept: with "D:/a/" replaced by "E:/b/",
        // "D:/a/s/x.fit" becomes "E:/b/s/x.fit". An entry from elsewhere keeps only its file name.
        const std::string rest = inOld ? name.substr(oldDir.size()) : DirectoryOf(name).empty()
                                                                         ? name
                                                                         : name.substr(DirectoryOf(name).size());
        // Once the user has agreed to missing files, the disk is no longer asked for the remaining
        // entries.
        if (missing != 1 && !ImageFileExists((newDir + rest).c_str())) {
            if (missing == 0) {
                const int answer = win::ShowMessageBox(
                    &view,
                    "Mindestens eines der Bilder ist im neuen Verzeichnisse nicht vorhanden!\n\nSoll "
                    "auch für am Zielort fehlende Dateien der Pfad ersetzt werden?",
                    "Dateipfad ersetzen:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
                // Cancel stops the run but undoes nothing: entries already moved stay moved, and
                // their number is returned so that the caller can mark the document.
                if (answer == win::IDCANCEL) return changed;
                missing = answer == win::IDYES ? 1 : 2;
            }
            if (missing == 2) continue;
        }
        // The length passed is that of the part to be replaced and must match the cut made for
        // rest, or the path checked above would not be the one stored.
        list.ReplaceDirectory(slot, newDir.c_str(),
                              int32_t(inOld ? oldDir.size() : DirectoryOf(name).size()));
        ++changed;
    }
    return changed;
}

int32_t ChangeImagePath(BitmapView& view, int32_t position, bool display) {
    ImageList& list = view.List();
    // A position is looked up by its number. A negative one means the master entry, which is taken
    // only if the list has one and is active; otherwise the slot stays -1 and nothing is asked.
    int32_t slot = -1;
    if (position >= 0)
        slot = list.FindByNumber(position);
    else if (list.HasMaster() && list.active)
        slot = list.master;
    if (slot < 0) return 0;
    // Kept as a copy, because the entry itself may be overwritten while the list is changed, and
    // the old directory is needed for all entries.
    const std::string old = list.Name(uint32_t(slot));
    FileDialogData& files = view.ImageFiles();
    files.SetFilter(kImageFileFilter);
    files.SetParent(&view);
    files.SetName(old.c_str(), 0);
    // With one entry the chosen file replaces it completely. With several, only the directory of
    // the chosen file counts, which the dialog's title tells the user.
    const bool single = list.Count() == 1;
    if (!files.RunOpenDialog(single ? "Neues Verzeichnis / Datei suchen"
                                    : "Neues Verzeichnis suchen (Dateiname wird ignoriert!)"))
        return 0;
    const std::string chosen = files.NameBuffer();
    int32_t changed = 0;
    if (single) {
        // Choosing the same file again counts as no change.
        if (chosen != old) {
            list.SetEntry(uint32_t(slot), chosen.c_str());
            changed = 1;
        }
    } else {
        changed = ChangeDirectories(view, old, chosen);
    }
    // The document is marked as modified only if an entry really changed; `display` decides just
    // about the redrawing.
    if (changed > 0) {
        view.MarkModified();
        if (display) view.Invalidate();
    }
    return changed;
}
