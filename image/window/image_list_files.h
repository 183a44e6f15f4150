// The image list's file paths: choosing a new directory (or file) for the
// entries, replacing directory parts.
#pragma once

#include <cstdint>
#include <string>

class BitmapView;

enum : int {
    CM_BV_CHANGEPATH = 18130,  // "&Pfad der Bilddatei(en) ändern..."
    CM_BV_RENAMEFILES = 18131, // "Datei&namen in der Bilderliste ändern..."
};

// Asks for a new directory (a single entry: a new file) starting from the entry
// at the position (-1: the master entry); returns the number of changed entries.
int32_t ChangeImagePath(BitmapView& view, int32_t position, bool display);
// Moves the entries from the directory of `oldPath` to that of `newPath`,
// asking about entries elsewhere and files missing at the target.
int32_t ChangeDirectories(BitmapView& view, const std::string& oldPath, const std::string& newPath);
// Replaces a part of the entries' file names (or extensions) in the list; the
// files themselves stay as they are. Returns the number of changed entries.
int32_t RenameListFiles(BitmapView& view);
