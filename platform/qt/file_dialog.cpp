#include "platform/qt/file_dialog.h"

#include "platform/files/native_path.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <utility>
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

// The extensions a filter's patterns name ("*.wmf;*.emf": wmf and emf); "*.*"
// names none.
std::vector<QString> PatternExtensions(const std::string& patterns) {
    std::vector<QString> result;
    size_t start = 0;
    while (start <= patterns.size()) {
        const size_t end = std::min(patterns.find(';', start), patterns.size());
        const std::string pattern = patterns.substr(start, end - start);
        if (pattern.rfind("*.", 0) == 0 && pattern.size() > 2 &&
            pattern.find_first_of("*?", 2) == std::string::npos)
            result.push_back(ToQString(pattern.substr(2)));
        start = end + 1;
    }
    return result;
}

// The extension that each filter gives a name typed without one: the default
// extension when the filter names it, else that of its first pattern when the
// pattern names one ("*.png"), else none ("*.*").
std::vector<QString> FilterExtensions(const std::string& filter, const QString& preferred) {
    const std::vector<std::string> parts = SplitFilterParts(filter);
    std::vector<QString> result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& patterns = parts[i + 1];
        const std::vector<QString> named = PatternExtensions(patterns);
        const std::string firstPattern = patterns.substr(0, patterns.find(';'));
        QString chosen =
            !named.empty() && firstPattern == "*." + FromQString(named[0]) ? named[0] : QString();
        for (const QString& e : named)
            if (!preferred.isEmpty() && e.compare(preferred, Qt::CaseInsensitive) == 0) chosen = e;
        result.push_back(chosen);
    }
    return result;
}

// A save dialog that reads a dot in a typed name as part of the name unless
// what follows it is an extension the dialog offers: "Messung_17.12.2026"
// becomes "Messung_17.12.2026.png" with the PNG picture chosen, before the
// dialog asks whether to replace a file of that name.
class SaveNameDialog : public QFileDialog {
public:
    SaveNameDialog(QWidget* parent, const QString& title, std::string filter)
        : QFileDialog(parent, title), filter_(std::move(filter)) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (acceptMode() == AcceptSave && chosen.size() == 1 && !defaultSuffix().isEmpty() &&
            !QFileInfo(chosen[0]).isDir()) {
            const std::string named = SaveNameWithOfferedExtension(FromQString(chosen[0]), filter_,
                                                                   FromQString(defaultSuffix()));
            // The field the name was typed into keeps its text while it has
            // the focus (selectFile leaves it alone then): the name goes there.
            auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (field && ToQString(named) != chosen[0]) field->setText(ToQString(named));
        }
        QFileDialog::accept();
    }

private:
    std::string filter_;
};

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
    SaveNameDialog dialog(parent, ToQString(request.title), request.filter);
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
        const QString fallback = ToQString(request.defaultExt);
        const std::vector<QString> extensions = FilterExtensions(request.filter, fallback);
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

std::string SaveNameWithOfferedExtension(const std::string& name, const std::string& filter,
                                         const std::string& extension) {
    if (extension.empty()) return name;
    const size_t part = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    const bool hasDot = dot != std::string::npos && (part == std::string::npos || dot > part);
    if (!hasDot) return name;
    const QString typed = ToQString(name.substr(dot + 1));
    const std::vector<std::string> parts = SplitFilterParts(filter);
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        for (const QString& offered : PatternExtensions(parts[i + 1]))
            if (typed.compare(offered, Qt::CaseInsensitive) == 0) return name;
    // A name ending in its dot gets no second one.
    return name + (dot + 1 == name.size() ? "" : ".") + extension;
}

} // namespace win
