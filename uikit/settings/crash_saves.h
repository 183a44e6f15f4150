// The crash saves of a program that ends without anybody to ask (a signal, a
// lost display): where each goes, and how the next start names them.
//
// A crash save tries its places one after the other, each a file name that no
// other file has, so that one that cannot be made or written whole (a folder
// mounted read-only, immutable or gone, a full disk) gives way to the next,
// and programs that end together keep a file each. Its name is noted in the
// settings' section "CrashSaves" until a start has shown it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ProfileKey;
namespace win {
class Window;
}

inline constexpr const char* kCrashSaveSection = "CrashSaves";

struct CrashSaveFolders {
    // The document's file; empty for new work.
    std::string document;
    // The folder the document's file dialog last chose; empty when none was.
    std::string chosen;
    // The folders of the settings, the home and the temporary files.
    std::string settings;
    std::string home;
    std::string temp;
};

// What tells this program's crash save of this moment from every other one:
// the time and the process.
std::string CrashSaveTag();

// The files a crash save tagged `tag` tries, in order: beside a named document
// "<name>~<tag>.<extension>", else in the chosen folder, then beside the
// settings, in the home folder and in the temporary folder
// "CrashSave-<tag>.<extension>" (a number after the tag where such a file is
// there already). Never the working folder; a folder named twice is tried once.
std::vector<std::string> CrashSavePlaces(const CrashSaveFolders& folders, const std::string& tag,
                                         const std::string& extension);

// The home and temporary folders of this system's user, and the folder of the
// settings file that `key` is kept in (null: none).
CrashSaveFolders UserCrashSaveFolders(const ProfileKey* key);

// Writes a crash save: `write` is tried on each place until one takes the
// whole file (an empty answer); the file written, empty when none took it, and
// the last failure in `error`.
std::string WriteCrashSave(const std::vector<std::string>& places,
                           const std::function<const char*(const std::string& file)>& write,
                           const char** error);

// Notes the crash save `file` in `key` (the section "CrashSaves") under a
// value of its own made from `tag`.
void NoteCrashSave(ProfileKey& key, const std::string& tag, const std::string& file);

// Names the crash saves noted in the section that `open` hands out in one box
// over `owner`, then removes them all with one write of the settings. A
// program that ends meanwhile keeps them for its next start.
void NameCrashSaves(const std::function<std::unique_ptr<ProfileKey>()>& open, win::Window* owner,
                    const char* caption);
