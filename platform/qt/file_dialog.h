// The open and save file dialogs of the window layer, over QFileDialog. Texts and
// paths cross this boundary as program text; a hook lets tests answer the dialogs
// from a script instead of a user.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win {

class Window;

struct FileDialogRequest {
    Window* owner = nullptr;
    bool save = false;        // the save dialog, else the open dialog
    bool mustExist = false;   // the chosen file must exist (open dialog)
    bool multiSelect = false; // several files may be chosen (open dialog)
    bool overwritePrompt = false;
    std::string title;
    // Description and pattern pairs, each part ended by '|': "Daten (*.xdf)|*.xdf|".
    std::string filter;
    int filterIndex = 1;     // 1-based
    std::string initialName; // a preset name, possibly with its folder
    std::string defaultExt;  // without the dot
    // The caller answers a name of a kind it does not write with its own
    // message: a typed extension that names a kind ("bild.gif") is given back
    // as typed, never with the chosen one added.
    bool ownKindCheck = false;
};

struct FileDialogResult {
    bool accepted = false;
    std::vector<std::string> names; // full paths in program text
    int filterIndex = 1;
};

// Runs the dialog modally (the hook answers when one is installed and gives an
// answer).
FileDialogResult RunFileDialog(const FileDialogRequest& request);

// Answers a request in place of the dialog; no answer lets the dialog show.
using FileDialogHook = std::function<std::optional<FileDialogResult>(const FileDialogRequest&)>;
// Installs (or with an empty function removes) the hook.
void SetFileDialogHookForTesting(FileDialogHook hook);
const FileDialogHook& GetFileDialogHookForTesting();

// The parts of a "description|patterns|..." filter between the bars, in order.
std::vector<std::string> SplitFilterParts(const std::string& filter);
// "desc|pat;pat|desc|pat|" as the name filters of QFileDialog ("desc (pat pat)").
std::vector<std::string> SplitFileFilter(const std::string& filter);

// The name a save dialog gives back for a typed name: an extension that one of
// the filter's patterns names is the person's choice and stays; any other dot
// is part of the name, and `extension` (that of the chosen filter) is added.
// A name without a dot is left as it is (the dialog adds its extension). With
// `keepKinds` a dot followed by a word that names a file's kind (a letter, then
// up to four letters or digits: "gif", "jpeg", "mp4") is left as typed for the
// caller to judge; digits ("17.12.2026", "2.5mm", "v1.5") stay part of the name.
std::string SaveNameWithOfferedExtension(const std::string& name, const std::string& filter,
                                         const std::string& extension, bool keepKinds = false);

// The name that a save dialog's name field holds as one file: a name wholly
// in quotes loses them, any other quote is part of the name; `folder` goes in
// front of a name without one. A save writes one file, so quotes never make
// several names of it.
std::string TypedSaveName(const std::string& typed, const std::string& folder);

} // namespace win
