// New directories for the files of the image list.
#include "image/window/list/image_list_files.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "platform/qt/window.h"
#include "image/window/files/image_file_open.h"
#include "core/strings/new_str.h"
#include "platform/files/native_path.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <vector>

namespace {

// The path up to and with its last separator; "" without one.
std::string DirectoryOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    // Keeping the separator lets callers join directory and bare name by plain concatenation:
    // "/pics/a.tif" gives "/pics/", and its size is also the offset where the file name begins.
    // Both kinds of slash count, whichever comes last.
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Folder names differing only in case are two folders on this system.
bool StartsWith(const std::string& text, const std::string& start) {
    // A text shorter than `start` compares unequal, so no length check is needed. As directories
    // end with their separator, "/p/old/" does not match "/p/older/a.tif".
    return text.compare(0, start.size(), start) == 0;
}

// What the rename command remembers until the program ends.
struct RenameMemory {
    std::string search, replacement;
    bool extension = false;
};
// The one instance is created at the first call and handed out by reference, so what
// RenameListFiles assigns to it is there again at the next call.
RenameMemory& Remembered() {
    static RenameMemory memory;
    return memory;
}

// Characters a file name cannot hold.
bool IsForbiddenInName(unsigned char c) {
    // Taking the byte unsigned matters: the bytes of UTF-8 letters such as "ä" are 0x80 and above
    // and would count as control characters if they were compared as negative values.
    return c < 0x20 || std::strchr("<>:\"/\\|", c) != nullptr;
}

// F1 in the questions of renaming: the image list's part, which tells it.
constexpr int32_t kRenameFilesHelp = 7763;
// F1 in the question of moving: the part on moving and copying the files.
constexpr int32_t kMoveFilesHelp = 7672;

// A choice among up to three buttons, F1 opening `helpId`; 0 when the dialog is
// closed.
int Choose(win::Window& owner, const char* caption, const std::string& text, const char* first,
           const char* second, const char* third, int32_t helpId) {
    // The spec only points to the text, which the caller's string keeps alive while the dialog
    // runs. The answer comes back in the spec: 1 to 3 in the order of the buttons, which is how
    // the callers compare it.
    ButtonDlgSpec spec{caption, text.c_str(), {first, second, third}, nullptr, 0, 0, 0, helpId};
    ButtonDialog dialog(&owner, &spec);
    dialog.RunModal();
    return spec.result;
}

QString NativeName(const std::string& path) {
    // Source and target of a transfer both pass through here, so Qt gets both paths in the same
    // native form and file name encoding.
    const std::string native = win::PathToNative(path.c_str());
    return QFile::decodeName(QByteArray(native.data(), int(native.size())));
}

// Copies or moves one file; false (and nothing done) when a file already
// exists at the target or the operation fails.
bool TransferFile(const std::string& from, const std::string& to, bool move) {
    // Two files of the same name from different directories meet here: the first takes the name in
    // the target directory, the second is refused and stays where it is.
    if (ImageFileExists(to.c_str())) return false;
    return move ? QFile::rename(NativeName(from), NativeName(to))
                : QFile::copy(NativeName(from), NativeName(to));
}

} // namespace

// Goes through the list once and changes entries as it goes. The two questions come up only when
// the first entry needing them is reached, and their answers then hold for the rest of this call.
int32_t ChangeDirectories(const ListFileParts& parts, const std::string& oldPath,
                          const std::string& newPath) {
    ImageList& list = parts.list;
    const std::string oldDir = DirectoryOf(oldPath), newDir = DirectoryOf(newPath);
    int others = 0;  // 0 not asked, 1 change them too, 2 leave them
    int missing = 0; // 0 not asked, 1 change without checking, 2 skip missing files
    int32_t changed = 0;
    for (uint32_t slot = 0; slot < list.Count(); ++slot) {
        const std::string name = list.Name(slot);
        const bool inOld = StartsWith(name, oldDir);
        if (!inOld) {
            if (others == 0)
                others =
                    win::ShowMessageBox(&parts.owner,
                                        "Die Bilderliste enthält auch Dateien aus anderen "
                                        "Verzeichnissen.\nSollen auch abweichende Dateipfade "
                                        "ersetzt werden?",
                                        oldDir, win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES
                        ? 1
                        : 2;
            if (others == 2) continue;
        }
        // What follows the replaced directory. With "/p/old/" changed to "/p/new/", the entry
        // "/p/old/sub/a.tif" keeps "sub/a.tif" and so its subfolder, while "/q/x/b.tif" from
        // elsewhere keeps only "b.tif" and lands directly in "/p/new/".
        const std::string rest = inOld ? name.substr(oldDir.size())
                                 : DirectoryOf(name).empty()
                                     ? name
                                     : name.substr(DirectoryOf(name).size());
        // Once the answer is to change without checking (1), the disk is no longer asked. With 2
        // each file is still looked up, as only the missing ones are skipped.
        if (missing != 1 && !ImageFileExists((newDir + rest).c_str())) {
            if (missing == 0) {
                const int answer = win::ShowMessageBox(
                    &parts.owner,
                    "Mindestens eines der Bilder ist im neuen Verzeichnisse nicht "
                    "vorhanden!\n\nSoll "
                    "auch für am Zielort fehlende Dateien der Pfad ersetzt werden?",
                    "Dateipfad ersetzen:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
                // Cancelling stops here but takes nothing back: entries already changed keep their
                // new directory, and the count returned includes them so that the caller can mark
                // the document modified.
                if (answer == win::IDCANCEL) return changed;
                missing = answer == win::IDYES ? 1 : 2;
            }
            if (missing == 2) continue;
        }
        // The length passed must cover the same directory part that was cut off for `rest`,
        // otherwise the path checked above and the path stored would differ.
        list.ReplaceDirectory(slot, newDir.c_str(),
                              int32_t(inOld ? oldDir.size() : DirectoryOf(name).size()));
        ++changed;
    }
    return changed;
}

// Finds the entry to start from, lets the person pick a file beginning at its path, and then
// either replaces that single entry or leaves the whole list to ChangeDirectories.
int32_t ChangeImagePath(const ListFileParts& parts, int32_t position) {
    ImageList& list = parts.list;
    int32_t slot = -1;
    // A position from 0 up is looked up by number; a negative one means the master, but only while
    // the list is active. If neither gives a slot, nothing is asked and 0 is returned.
    if (position >= 0)
        slot = list.FindByNumber(position);
    else if (list.HasMaster() && list.active)
        slot = list.master;
    if (slot < 0) return 0;
    const std::string old = list.Name(uint32_t(slot));
    FileDialogData& files = parts.files;
    files.SetFilter(kImageFileFilter);
    files.SetParent(&parts.owner);
    files.SetName(old.c_str(), 0);
    // With one entry the chosen file itself becomes the entry. With several, only the directory of
    // the choice counts, which the dialog's title tells the person.
    const bool single = list.Count() == 1;
    if (!files.RunOpenDialog(single ? "Neues Verzeichnis / Datei suchen"
                                    : "Neues Verzeichnis suchen (Dateiname wird ignoriert!)"))
        return 0;
    const std::string chosen = files.NameBuffer();
    int32_t changed = 0;
    if (single) {
        // Choosing the same file again counts as no change, so the caller does not mark the
        // document modified for it.
        if (chosen != old) {
            list.SetEntry(uint32_t(slot), chosen.c_str());
            changed = 1;
        }
    } else {
        changed = ChangeDirectories(parts, old, chosen);
    }
    return changed;
}

// First collects valid input in a loop, then asks whether to check for files, and only then
// touches the list. Cancelling either of these two steps returns 0 with all entries as they were.
int32_t RenameListFiles(const ListFileParts& parts) {
    constexpr const char* kCaption = "Dateinamen in der Bilderliste ändern";
    RenameMemory& m = Remembered();
    NewStr search, replacement;
    search.Assign(m.search.c_str());
    replacement.Assign(m.replacement.c_str());
    bool extension = m.extension;
    // Each rejected input opens the dialog again with the texts and the option just entered, since
    // these live outside the loop.
    for (;;) {
        InputDlgSpec spec{};
        spec.Init(kCaption, "Namensteil, der ersetzt werden soll:", kRenameFilesHelp,
                  "In der Datei-Erweiterung statt im Namen ersetzen", extension, "Ersetzen durch:");
        TxtInputDialog dialog(&parts.owner, &spec, &search, &replacement);
        if (dialog.RunModal() != win::IDOK) return 0;
        extension = (spec.flags & kInputOptionChecked) != 0;
        // Stored before the checks, so even a rejected input is remembered. The replacing below
        // reads the search text and the replacement from here.
        m = RenameMemory{search.Text(), replacement.Text(), extension};
        // An empty search text would be found at the start of every name. An empty replacement is
        // allowed and simply deletes the part found.
        if (!*search.Text()) {
            ErrorBoxTitled(&parts.owner, "Mindestens ein Zeichen muss ersetzt werden!", kCaption);
            continue;
        }
        const std::string r = replacement.Text();
        if (std::any_of(r.begin(), r.end(), [](char c) { return IsForbiddenInName(uint8_t(c)); })) {
            ErrorBoxTitled(&parts.owner,
                           "Die Ersetzung enthält ein für Dateinamen nicht erlaubtes Zeichen!\n    "
                           " Nicht erlaubt sind: < > : \" / \\ | und Steuerzeichen.",
                           kCaption);
            continue;
        }
        break;
    }
    const int check = win::ShowMessageBox(
        &parts.owner, "Soll vor der Änderung geprüft werden, ob eine passende Datei existiert?",
        kCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (check == win::IDCANCEL) return 0;
    ImageList& list = parts.list;
    const QString wanted = QString::fromUtf8(m.search.c_str());
    // Both are set by the "always" buttons of the two questions below and hold until this call
    // ends.
    bool ignoreAbsent = false, neverMissing = false;
    int32_t changed = 0;
    for (uint32_t slot = 0; slot < list.Count(); ++slot) {
        const std::string name = list.Name(slot);
        const size_t nameStart = DirectoryOf(name).size();
        const size_t dot = name.find_last_of('.');
        // A dot before the file name belongs to a folder: in "/a.b/img" the name starts at 5 and
        // the last dot is at 2, so there is no extension.
        const bool hasDot = dot != std::string::npos && dot >= nameStart;
        // Byte range to search in. "/a.b/img01.tif" has its name at 5 and its dot at 10, so the
        // name part is 5 to 10 and the extension 11 to 14. Without a dot the extension range is
        // empty and the search text is not found in it.
        const size_t from = extension ? (hasDot ? dot + 1 : name.size()) : nameStart;
        const size_t to = extension ? name.size() : (hasDot ? dot : name.size());
        const QString part = QString::fromUtf8(name.data() + from, qsizetype(to - from));
        // Finds the first occurrence only, ignoring case; further ones in the same name stay.
        const qsizetype at = part.indexOf(wanted, 0, Qt::CaseInsensitive);
        if (at < 0) {
            if (ignoreAbsent) continue;
            const std::string text = "Der Name <" + name.substr(nameStart) +
                                     "> enthält den zu ersetzenden Teil nicht!\nWas nun?";
            const int choice =
                Choose(parts.owner, "Dateinamen in der Bilderliste ändern:", text, "&Ignorieren",
                       "I&mmer ignorieren", "&Abbrechen", kRenameFilesHelp);
            // Button 1 skips this entry, button 2 also every later one without the part. Button 3
            // or closing the dialog ends the loop, and the changes made so far stay and are
            // counted.
            if (choice == 2) ignoreAbsent = true;
            if (choice == 1 || choice == 2) continue;
            break;
        }
        // Qt counts in UTF-16 units but the name is cut in bytes, so the text before the match is
        // converted back and measured. For "01" in "ä_01" the match is at 2, yet 3 bytes come
        // before it.
        const size_t start = from + size_t(part.left(at).toUtf8().size());
        // Measured on the matched text, not on the search text, because letters differing only in
        // case can take different numbers of bytes.
        const size_t length = size_t(part.mid(at, wanted.size()).toUtf8().size());
        const std::string renamed =
            name.substr(0, start) + m.replacement + name.substr(start + length);
        if (check == win::IDYES && !ImageFileExists(renamed.c_str())) {
            if (neverMissing) continue;
            const int choice =
                Choose(parts.owner, kCaption, "Die Datei " + renamed + "\nexistiert nicht!",
                       "&Name nicht ändern", "Nie &ändern", "&Ignorieren", kRenameFilesHelp);
            // Closing the dialog ends the loop. Buttons 1 and 2 leave the name alone, 2 for every
            // later missing file too; only button 3 goes on and stores the name although no such
            // file exists.
            if (choice == 0) break;
            if (choice == 2) neverMissing = true;
            if (choice != 3) continue;
        }
        list.SetEntry(slot, renamed.c_str());
        ++changed;
    }
    return changed;
}

// Works in three passes: collect the files and ask for the target, transfer them, then bring the
// entries in line. No file is touched before all questions are answered, so cancelling one leaves
// files and list unchanged.
bool MoveImageFiles(const ListFileParts& parts, int32_t mode) {
    const bool move = (mode & 0x1) != 0, unmarked = (mode & 0x2) != 0;
    ImageList& list = parts.list;
    int32_t missing = 0, sameDirectory = 0;
    std::string target;
    int entries = 3; // 1 adjust, 2 remove, 3 keep
    std::vector<std::string> collected;
    for (uint32_t slot = 0; slot < list.Count(); ++slot) {
        // Skips the marked entries when the unmarked are wanted, and the other way round.
        if (list.Entry(slot)->IsMarked() == unmarked) continue;
        const std::string name = list.Name(slot);
        if (!ImageFileExists(name.c_str())) {
            ++missing;
            continue;
        }
        // Asked at the first file that exists, whose path opens the dialog. If none of the chosen
        // entries has a file, no question appears and only the report follows.
        if (target.empty()) {
            FileDialogData& files = parts.files;
            files.SetFilter(kImageFileFilter);
            files.SetParent(&parts.owner);
            files.SetName(name.c_str(), 0);
            if (!files.RunOpenDialog("Ziel-Verzeichnis auswählen (Dateiname wird ignoriert!)"))
                return false;
            target = DirectoryOf(files.NameBuffer());
            if (target.empty()) return false;
            if (move) {
                entries =
                    Choose(parts.owner, "Bild-Dateien verschieben:",
                           "\nWas soll nach dem Verschieben einer Datei\n mit dem zugehörigen "
                           "Listen-Eintrag geschehen?",
                           "&Anpassen", "&Entfernen", "&Unverändert erhalten", kMoveFilesHelp);
                if (entries == 0) return false;
            }
        }
        const std::string dir = DirectoryOf(name);
        if (dir == target) {
            ++sameDirectory;
            continue;
        }
        // Several entries may name the same file. It must be transferred once only, as a second
        // try would find the target taken and count as a failure.
        if (std::find(collected.begin(), collected.end(), name) == collected.end())
            collected.push_back(name);
    }
    const char* const unmarkedWord = unmarked ? "nicht " : "";
    const int32_t n = int32_t(collected.size());
    std::string title = n == 1 ? std::string("Eine ") + unmarkedWord + "markierte Datei "
                               : std::to_string(n) + " " + unmarkedWord + "markierte Dateien ";
    title += move ? "verschieben:" : "kopieren:";
    bool failed = false;
    int32_t succeeded = 0;
    for (const std::string& from : collected) {
        if (TransferFile(from, target + from.substr(DirectoryOf(from).size()), move))
            ++succeeded;
        else
            failed = true;
    }
    bool masterKept = false;
    // Entries are only touched after a move, and not when they are to be kept as they are.
    const bool adjusted = move && entries != 3;
    if (adjusted) {
        // Runs from the end so that removing a slot does not shift those still to be visited.
        for (int32_t slot = int32_t(list.Count()) - 1; slot >= 0; --slot) {
            const std::string name = list.Name(uint32_t(slot));
            // A collected file that is gone from its old path has been moved. One whose transfer
            // failed is still there, so its entry keeps pointing to it.
            if (std::find(collected.begin(), collected.end(), name) == collected.end() ||
                ImageFileExists(name.c_str()))
                continue;
            if (entries == 1) {
                list.ReplaceDirectory(uint32_t(slot), target.c_str(), 0);
            } else if (slot == list.master) {
                masterKept = true;
            } else {
                list.RemoveSlot(uint32_t(slot));
            }
        }
    }
    // False only when a transfer failed and the entries were not to be changed. With a single file
    // and nothing else to tell, the function then ends without a message.
    const bool reportCount = !(failed && (!move || entries == 3));
    if (!reportCount && n == 1 && sameDirectory == 0 && missing == 0) return adjusted;
    std::string text;
    if (reportCount) {
        text = succeeded == 1
                   ? std::string("Eine ") + unmarkedWord + "markierte Datei wurde "
                   : std::to_string(succeeded) + " " + unmarkedWord + "markierte Dateien wurden ";
        text += move ? "verschoben." : "zum Kopieren angewiesen.";
    }
    if (masterKept)
        text += "\n\nAchtung: Der Master-Eintrag wurde nicht entfernt, obwohl die Datei verschoben "
                "wurde!";
    if (sameDirectory > 0) {
        NewStr same =
            NewStr::NewStrPlural("\n\n|Eine|%d| Datei||en| wurde||n|", uint32_t(sameDirectory));
        text += same.Text();
        text += std::string(" nicht ") + (move ? "verschoben" : "kopiert") +
                ", weil Quell- und Zielpfad identisch waren!";
    }
    if (missing > 0) {
        NewStr lost = NewStr::NewStrPlural("\n\n|Eine|%d| Datei||en| wurde||n|", uint32_t(missing));
        text += lost.Text();
        text += " nicht gefunden!";
    }
    win::ShowMessageBox(&parts.owner, text, title, win::MB_OK | win::MB_ICONINFORMATION);
    return adjusted;
}
