#include "platform/qt/file_dialog.h"

#include "platform/qt/qtext.h"
#include "platform/qt/window.h"

#include <QFileDialog>
#include <QStringList>

namespace win {

namespace {

FileDialogHook& Hook() {
    static FileDialogHook hook;
    return hook;
}

// The index of the chosen filter: the dialog names it as it shows it, without
// the patterns that the list hides.
int FilterIndexOf(const QStringList& filters, const QString& selected) {
    for (int i = 0; i < filters.size(); ++i) {
        const QString& f = filters[i];
        if (f == selected) return i;
        const qsizetype open = f.lastIndexOf(QLatin1Char('('));
        if (f.endsWith(QLatin1Char(')')) && open >= 0 &&
            f.left(open).simplified() == selected.simplified())
            return i;
    }
    return -1;
}

} // namespace

void SetFileDialogHook(FileDialogHook hook) {
    Hook() = std::move(hook);
}

std::vector<std::string> SplitFilterParts(const std::string& filter) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

std::vector<std::string> SplitFileFilter(const std::string& filter) {
    const std::vector<std::string> parts = SplitFilterParts(filter);
    std::vector<std::string> result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        result.push_back(parts[i] + " (" + patterns + ")");
    }
    return result;
}

FileDialogResult RunFileDialog(const FileDialogRequest& request) {
    if (Hook())
        if (std::optional<FileDialogResult> answer = Hook()(request)) return *answer;
    FileDialogResult result;
    QWidget* parent = request.owner ? request.owner->Widget() : nullptr;
    QFileDialog dialog(parent, ToQString(request.title));
    // Qt's own dialog, not the desktop's: its texts come from Qt's German
    // translations whatever the desktop is, and it is the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The program's descriptions name their patterns already ("Daten-Files
    // (*.xdf)"); the list shows them as written, as the Windows dialog does.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    ActivateWhenShown(&dialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save) {
        dialog.setFileMode(QFileDialog::AnyFile);
    } else if (request.multiSelect) {
        dialog.setFileMode(QFileDialog::ExistingFiles);
    } else {
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters;
    for (const std::string& f : SplitFileFilter(request.filter))
        filters << ToQString(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        int index = request.filterIndex - 1;
        if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(ToQString(request.defaultExt));
    if (!request.initialName.empty()) dialog.selectFile(ToQString(request.initialName));
    if (dialog.exec() != QDialog::Accepted) return result;
    result.accepted = true;
    for (const QString& name : dialog.selectedFiles())
        result.names.push_back(FromQString(name));
    int chosen = FilterIndexOf(filters, dialog.selectedNameFilter());
    result.filterIndex = chosen >= 0 ? chosen + 1 : request.filterIndex;
    return result;
}

} // namespace win
