// The image list's file paths: choosing a new directory (or file) for the
// entries, replacing directory parts.
#pragma once

#include <cstdint>
#include <string>

class FileDialogData;
class ImageList;
namespace win {
class Window;
}

// What the list's file commands work on: the owner of their dialogs and boxes,
// the window's image list and the file dialog of its image files.
struct ListFileParts {
    win::Window& owner;
    ImageList& list;
    FileDialogData& files;
};

enum : int {
    CM_BV_CHANGEPATH = 18130,   // "&Pfad der Bilddatei(en) ändern..."
    CM_BV_RENAMEFILES = 18131,  // "Datei&namen in der Bilderliste ändern..."
    CM_BV_COPYMARKED = 18133,   // "... markierte &kopieren ..."
    CM_BV_MOVEMARKED = 18134,   // "... markierte &verschieben ..."
    CM_BV_COPYUNMARKED = 18135, // "... nicht markierte k&opieren ..."
    CM_BV_MOVEUNMARKED = 18136, // "... nicht markierte v&erschieben ..."
};

// Asks for a new directory (a single entry: a new file) starting from the entry
// at the position (-1: the master entry); returns the number of changed entries.
// The caller marks the document modified when entries changed.
int32_t ChangeImagePath(const ListFileParts& parts, int32_t position);
// Moves the entries from the directory of `oldPath` to that of `newPath`,
// asking about entries elsewhere and files missing at the target.
int32_t ChangeDirectories(const ListFileParts& parts, const std::string& oldPath,
                          const std::string& newPath);
// Replaces a part of the entries' file names (or extensions) in the list; the
// files themselves stay as they are. Returns the number of changed entries.
int32_t RenameListFiles(const ListFileParts& parts);
// Copies or moves the files of the marked or unmarked entries into a chosen
// directory (mode bit 0x1 moving, 0x2 the unmarked entries). An existing file
// at the target is never overwritten: that file stays where it is. True when
// entries of the list were adjusted or removed.
bool MoveImageFiles(const ListFileParts& parts, int32_t mode);
