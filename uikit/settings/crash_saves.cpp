#include "uikit/settings/crash_saves.h"

#include "platform/files/native_path.h"
#include "platform/qt/end_signals.h"
#include "platform/qt/message_box.h"
#include "uikit/settings/profile_key.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <unistd.h>

namespace {

// How many crash saves the box at the start names by their files.
constexpr int kListedCrashSaves = 20;

// `stem` + `tag` + extension, or with a number after the tag when a file of
// that name is there already: a crash save never replaces another one.
std::string FreeCrashSaveName(const std::string& stem, const std::string& tag,
                              const std::string& extension) {
    std::string file = stem + tag + "." + extension;
    for (int n = 2; win::StatFile(file).exists; ++n)
        file = stem + tag + "-" + std::to_string(n) + "." + extension;
    return file;
}

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::string ProgramPathOf(const QString& path) {
    return win::PathFromNative(QFile::encodeName(path).toStdString());
}

} // namespace

std::string CrashSaveTag() {
    const QByteArray moment =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")).toLatin1();
    return moment.toStdString() + "_" + std::to_string(::getpid());
}

std::vector<std::string> CrashSavePlaces(const CrashSaveFolders& folders, const std::string& tag,
                                         const std::string& extension) {
    std::vector<std::string> places;
    std::vector<std::string> tried;
    const auto add = [&](const std::string& folder) {
        if (folder.empty() || std::find(tried.begin(), tried.end(), folder) != tried.end()) return;
        tried.push_back(folder);
        places.push_back(FreeCrashSaveName(folder + "CrashSave-", tag, extension));
    };
    if (!folders.document.empty()) {
        // Beside the document, wherever that is.
        const std::string& name = folders.document;
        const size_t slash = name.find_last_of("/\\");
        const size_t dot = name.find_last_of('.');
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        if (slash != std::string::npos) tried.push_back(name.substr(0, slash + 1));
        places.push_back(
            FreeCrashSaveName((hasExt ? name.substr(0, dot) : name) + "~", tag, extension));
    } else {
        add(WithSeparator(folders.chosen));
    }
    for (const std::string* folder : {&folders.settings, &folders.home, &folders.temp})
        add(WithSeparator(*folder));
    return places;
}

CrashSaveFolders UserCrashSaveFolders(const ProfileKey* key) {
    CrashSaveFolders folders;
    if (key) {
        const std::string file = key->FileName();
        const size_t cut = file.find_last_of("/\\");
        if (cut != std::string::npos) folders.settings = file.substr(0, cut + 1);
    }
    folders.home = WithSeparator(ProgramPathOf(QDir::homePath()));
    folders.temp = WithSeparator(ProgramPathOf(QDir::tempPath()));
    return folders;
}

std::string WriteCrashSave(const std::vector<std::string>& places,
                           const std::function<const char*(const std::string& file)>& write,
                           const char** error) {
    const char* failure = nullptr;
    std::string written;
    for (const std::string& place : places) {
        failure = write(place);
        if (!failure) {
            written = place;
            break;
        }
    }
    if (error) *error = failure;
    return written;
}

void NoteCrashSave(ProfileKey& key, const std::string& tag, const std::string& file) {
    // The value of an earlier crash save of the same second stays.
    const std::vector<std::string> taken = key.ValueNames();
    std::string value = tag;
    for (int n = 2; std::find(taken.begin(), taken.end(), value) != taken.end(); ++n)
        value = tag + "-" + std::to_string(n);
    key.WriteString(value.c_str(), file.c_str());
}

void NameCrashSaves(const std::function<std::unique_ptr<ProfileKey>()>& open, win::Window* owner,
                    const char* caption) {
    // A program that ends meanwhile (its start ran a command file that waited)
    // leaves the naming to the next start.
    if (win::Ending()) return;
    std::vector<std::string> named;
    std::string files;
    int listed = 0, more = 0;
    {
        const std::unique_ptr<ProfileKey> key = open();
        if (!key) return;
        for (const std::string& value : key->ValueNames()) {
            std::string file;
            if (!key->ReadString(value.c_str(), file)) continue;
            named.push_back(value);
            if (file.empty()) continue;
            // The box stays within the screen however many saves gathered:
            // the first ones are named, the rest counted.
            if (listed == kListedCrashSaves) {
                ++more;
                continue;
            }
            files += (files.empty() ? "" : "\n") + file;
            ++listed;
        }
    }
    if (more > 0) files += "\n… und " + std::to_string(more) + " weitere";
    if (!files.empty()) {
        const std::string text = "Die ungesicherten Daten wurden beim letzten Beenden des "
                                 "Programms gesichert in:\n\n" +
                                 files;
        win::ShowMessageBox(owner, text, caption, win::MB_OK | win::MB_ICONWARNING);
    }
    // Named once: the values go once the box was shown and closed, all with one
    // write of the settings; a program that ended while the box was open keeps
    // them for the next start.
    if (win::Ending() || named.empty()) return;
    if (const std::unique_ptr<ProfileKey> key = open()) key->DeleteValues(named);
}
