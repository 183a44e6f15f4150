// The file helpers of the imports.
#include "datafiles/dialogs/import_files.h"

#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "datafiles/ascii_file.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/file_handles.h"
#include "datafiles/text_format.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"

#include <QFileDialog>

#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kErrorCaption = "Fehler";
constexpr const char* kOpenErrorCaption = "Fehler beim Öffnen der Datei";

// The chosen name, or false when the user cancelled; the override is cleared and
// an override name becomes the selected name, so that later messages name the
// file that was read.
bool ChooseImportFile(FileDialogData& data, const char* title, std::string& name) {
    data.SetDialogFlags(kOfnFileMustExist | kOfnHideReadOnly);
    if (const char* given = data.GetOverrideName()) {
        name = given;
        data.SetOverrideName(nullptr);
        data.SetName(name.c_str(), kSetNameEmptyToo);
        return true;
    }
    if (data.RunOpenDialog(title) == 0) return false;
    name = data.GetName();
    return true;
}

} // namespace

int32_t OpenImportFile(FileDialogData& data, const char* title, ImportFileError& error) {
    error = ImportFileError{nullptr, kErrorCaption};
    std::string name;
    if (!ChooseImportFile(data, title, name)) return 0;
    int32_t handle = -1;
    if (const char* text = OpenFileHandle(name.c_str(), false, &handle)) {
        if (handle > 0) close(handle);
        error = ImportFileError{text, kOpenErrorCaption};
        return 0;
    }
    return handle;
}

bool AskImportFileName(FileDialogData& data, const char* title) {
    std::string name;
    return ChooseImportFile(data, title, name);
}

const char* PasteTextTable(win::Window* window, d2DSet& result, TextImportNotices* notices) {
    NewStr text;
    if (const char* error = GetClipboardText(window ? window->GetHandle() : win::HWND::Null, text))
        return error;
    return ReadTextTable(text.Text(), result, notices);
}

bool BrowseForDirectory(win::Window* owner, std::string& path) {
    QFileDialog dialog(owner ? owner->Widget() : nullptr, win::ToQString(kBrowseDirectoryTitle));
    // Qt's own dialog, as the file dialogs: the same German texts on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = win::FromQString(dialog.selectedFiles().front());
    return true;
}
