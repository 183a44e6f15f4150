// The small file helpers of the imports: asking for an import file and opening
// it, reading a table from the clipboard's text, and the folder dialog.
#pragma once

#include <cstdint>
#include <string>

class d2DSet;
class TextImportNotices;
class FileDialogData;

namespace win {
class Window;
}

// The error of OpenImportFile: its text (none when the user cancelled or all
// went well) and the caption of the box that shows it.
struct ImportFileError {
    const char* text = nullptr;
    const char* caption = nullptr;
};

// Asks for an existing file (no dialog when an override name is set) and opens it
// read-only. The descriptor (the caller closes it), or 0 when the user cancelled
// or the file could not be opened (then with the error). The override name is
// cleared in any case; the name opened stays the selected name.
int32_t OpenImportFile(FileDialogData& data, const char* title, ImportFileError& error);
// The same up to the choice: whether a name was chosen (or an override was set).
bool AskImportFileName(FileDialogData& data, const char* title);

// The clipboard's text read as a text data file: the first line that starts with
// a number is found, the lines before it are skipped, its decimal character is
// taken, and the columns are read into the set as a text file's would be (X from
// the first column, Y from the second). The set keeps its arrays on an error.
// Null or the error text; the lines that could not be read whole are told to
// `notices`.
const char* PasteTextTable(win::Window* window, d2DSet& result,
                           TextImportNotices* notices = nullptr);

// The folder dialog "Verzeichnis suchen:"; true with the chosen folder in `path`.
bool BrowseForDirectory(win::Window* owner, std::string& path);

inline constexpr const char* kBrowseDirectoryTitle = "Verzeichnis suchen:";
