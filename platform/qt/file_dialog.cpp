#include "platform/qt/file_dialog.h"

#include "platform/files/native_path.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"

#include <QFileDialog>
#include <QStringList>

#include <vector>

namespace win {

namespace {

FileDialogHook& FileDialogHookSlot() {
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

// The extension that each filter gives a name typed without one: that of its
// first pattern when the pattern names one ("*.png"), else none ("*.*").
std::vector<QString> FilterExtensions(const std::string& filter) {
    const std::vector<std::string> parts = SplitFilterParts(filter);
    std::vector<QString> result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string first = parts[i + 1].substr(0, parts[i + 1].find(';'));
        const bool plain = first.rfind("*.", 0) == 0 && first.size() > 2 &&
                           first.find_first_of("*?", 2) == std::string::npos;
        result.push_back(plain ? ToQString(first.substr(2)) : QString());
    }
    return result;
}

// Where a dialog opens for a preset name: a name that is a folder (with or
// without its closing separator) opens that folder with an empty name field;
// any other name opens its folder (when it has one) with its last part in the
// field. Both "/" and "\\" separate.
struct FileDialogStart {
    std::string folder; // empty: the dialog's own choice
    std::string name;
};

FileDialogStart FileDialogStartOf(const std::string& initialName) {
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    std::string name = initialName;
    // A remembered folder is often stored without its closing separator.
    const FileStat stat = StatFile(name);
    if (stat.exists && stat.isDirectory) return {name, {}};
    size_t cut = name.size();
    while (cut > 0 && !isSeparator(name[cut - 1]))
        --cut;
    if (cut == 0) return {{}, name};
    std::string folder = name.substr(0, cut);
    // The root keeps its separator; any other folder loses the closing one.
    if (folder.size() > 1) folder.pop_back();
    return {folder, name.substr(cut)};
}

} // namespace

void SetFileDialogHookForTesting(FileDialogHook hook) {
    FileDialogHookSlot() = std::move(hook);
}

const FileDialogHook& GetFileDialogHookForTesting() {
    return FileDialogHookSlot();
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
    if (FileDialogHookSlot())
        if (std::optional<FileDialogResult> answer = FileDialogHookSlot()(request)) return *answer;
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
    if (!request.defaultExt.empty()) {
        // As in the system's save dialog, a name typed without an extension takes
        // that of the chosen filter, and the default extension only where the
        // filter names none.
        const std::vector<QString> extensions = FilterExtensions(request.filter);
        const QString fallback = ToQString(request.defaultExt);
        const auto suffixFor = [extensions, filters, fallback](const QString& shown) {
            const int i = FilterIndexOf(filters, shown);
            return i >= 0 && size_t(i) < extensions.size() && !extensions[size_t(i)].isEmpty()
                       ? extensions[size_t(i)]
                       : fallback;
        };
        dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, suffixFor](const QString& shown) {
                             dialog.setDefaultSuffix(suffixFor(shown));
                         });
    }
    if (!request.initialName.empty()) {
        const FileDialogStart start = FileDialogStartOf(request.initialName);
        if (!start.folder.empty()) dialog.setDirectory(ToQString(start.folder));
        if (!start.name.empty()) dialog.selectFile(ToQString(start.name));
    }
    if (dialog.exec() != QDialog::Accepted) return result;
    result.accepted = true;
    for (const QString& name : dialog.selectedFiles())
        result.names.push_back(FromQString(name));
    int chosen = FilterIndexOf(filters, dialog.selectedNameFilter());
    result.filterIndex = chosen >= 0 ? chosen + 1 : request.filterIndex;
    return result;
}

} // namespace win
