#include "platform/qt/file_dialog.h"

#include "platform/files/native_path.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>
#include <cctype>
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
    SaveNameDialog(QWidget* parent, const QString& title, std::string filter, bool keepKinds)
        : QFileDialog(parent, title), filter_(std::move(filter)), keepKinds_(keepKinds) {}

    // The one name a save gave back, when the dialog's own reading of the field
    // would have made several of it; else empty.
    const QString& TypedName() const { return typed_; }

    void accept() override {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (acceptMode() == AcceptSave && field && field->text().contains(u'"')) {
            AcceptQuotedName(field->text());
            return;
        }
        const QStringList chosen = selectedFiles();
        if (acceptMode() == AcceptSave && chosen.size() == 1 && !defaultSuffix().isEmpty() &&
            !QFileInfo(chosen[0]).isDir()) {
            const std::string named = SaveNameWithOfferedExtension(
                FromQString(chosen[0]), filter_, FromQString(defaultSuffix()), keepKinds_);
            // The field the name was typed into keeps its text while it has
            // the focus (selectFile leaves it alone then): the name goes there.
            if (field && ToQString(named) != chosen[0]) field->setText(ToQString(named));
        }
        QFileDialog::accept();
    }

private:
    // A typed name with quotes: the dialog would read `"a" "b"` as two files
    // and save into the first without its extension or its question. It is
    // one name, which gets the extension as any other and is replaced only
    // after the question.
    void AcceptQuotedName(const QString& text) {
        std::string name =
            TypedSaveName(FromQString(text), FromQString(directory().absolutePath()));
        const QString suffix = defaultSuffix();
        if (!suffix.isEmpty()) {
            name = SaveNameWithOfferedExtension(name, filter_, FromQString(suffix), keepKinds_);
            if (QFileInfo(ToQString(name)).suffix().isEmpty()) name += "." + FromQString(suffix);
        }
        const QFileInfo file(ToQString(name));
        if (file.isDir()) {
            setDirectory(file.absoluteFilePath());
            return;
        }
        if (file.exists() && !testOption(DontConfirmOverwrite) &&
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(file.fileName()),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes)
            return;
        typed_ = ToQString(name);
        QDialog::accept();
    }

    std::string filter_;
    bool keepKinds_;
    QString typed_;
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
    SaveNameDialog dialog(parent, ToQString(request.title), request.filter, request.ownKindCheck);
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
    if (!dialog.TypedName().isEmpty()) {
        result.names.push_back(FromQString(dialog.TypedName()));
    } else {
        for (const QString& name : dialog.selectedFiles())
            result.names.push_back(FromQString(name));
    }
    int chosen = FilterIndexOf(filters, dialog.selectedNameFilter());
    result.filterIndex = chosen >= 0 ? chosen + 1 : request.filterIndex;
    return result;
}

std::string SaveNameWithOfferedExtension(const std::string& name, const std::string& filter,
                                         const std::string& extension, bool keepKinds) {
    if (extension.empty()) return name;
    const size_t part = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    const bool hasDot = dot != std::string::npos && (part == std::string::npos || dot > part);
    if (!hasDot) return name;
    const std::string tail = name.substr(dot + 1);
    if (keepKinds && !tail.empty() && tail.size() <= 5 &&
        std::isalpha(static_cast<unsigned char>(tail[0])) &&
        std::all_of(tail.begin(), tail.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return name;
    const QString typed = ToQString(tail);
    const std::vector<std::string> parts = SplitFilterParts(filter);
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        for (const QString& offered : PatternExtensions(parts[i + 1]))
            if (typed.compare(offered, Qt::CaseInsensitive) == 0) return name;
    // A name ending in its dot gets no second one.
    return name + (dot + 1 == name.size() ? "" : ".") + extension;
}

std::string TypedSaveName(const std::string& typed, const std::string& folder) {
    std::string name = typed;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.front()))
        name.erase(name.begin());
    while (!name.empty() && blank(name.back()))
        name.pop_back();
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"' &&
        name.find('"', 1) == name.size() - 1)
        name = name.substr(1, name.size() - 2);
    if (name.empty() || IsAbsolutePath(name) || folder.empty()) return name;
    return folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "/") + name;
}

} // namespace win
