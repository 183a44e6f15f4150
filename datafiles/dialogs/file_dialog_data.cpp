/*
 * Carries a file choice from its name through a dialog to an opened data file. Select takes the
 * name from a preset override, an open dialog or a save dialog; ResolveSaveMode then settles what
 * happens to an existing file and writes the result back into selectFlags_, from which
 * OpenDataFile decides between creating, numbering and appending. The override is dropped when
 * MakeObject ends, so it has to be set again for the next run. FileNumbering edits the stored name
 * in place, digit by digit. TimedFileData and DocumentFileGuard compare a remembered file identity
 * with the disk and ask before a save replaces a file that has changed.
 */
#include "datafiles/dialogs/file_dialog_data.h"

#include "datafiles/dialogs/document_file_guard.h"

#include "core/strings/day_number.h"
#include "core/strings/new_str.h"
#include "datafiles/ascii_file.h"
#include "datafiles/asyst_file.h"
#include "datafiles/data_file.h"
#include "datafiles/file_errors.h"
#include "datafiles/file_handles.h"
#include "datafiles/path_names.h"
#include "datafiles/random_file.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_container.h"
#include "platform/files/native_path.h"
#include "platform/qt/file_dialog.h"
#include "platform/base/win_constants.h"
#include "uikit/dialogs/message_boxes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Offset of the file-name part (after the last separator).
size_t NamePartOffset(const std::string& name) {
    // Both separators count, so "a\b/c.txt" gives 4; a name without a separator gives 0.
    const size_t pos = name.find_last_of("/\\");
    return pos == std::string::npos ? 0 : pos + 1;
}

// Offset of the last '.' of the file-name part, npos when there is none.
size_t ExtensionDot(const std::string& name) {
    // A dot before the name part belongs to a folder: "dir.d/file" has its dot at 3 and its name
    // part at 6, so it has no extension. A leading dot, as in ".profile", does count as one.
    const size_t start = NamePartOffset(name);
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot < start) ? std::string::npos : dot;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because strncasecmp alone would accept a mere beginning, such
    // as "tx" for "txt".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The pattern of the index-th (1-based) description and pattern pair.
std::string FilterPattern(const std::string& filter, int32_t index) {
    // Descriptions and patterns alternate, so index 2 reads part (2 - 1) * 2 + 1 = 3. An index
    // below 1 or past the last pair gives an empty pattern.
    const std::vector<std::string> parts = win::SplitFilterParts(filter);
    if (index < 1) return {};
    const size_t at = static_cast<size_t>(index - 1) * 2 + 1;
    return at < parts.size() ? parts[at] : std::string();
}

// A file that does not exist gives false as well, so callers check for existence first.
bool CanWrite(const char* name) {
    return ::access(win::PathToNative(name).c_str(), W_OK) == 0;
}

std::string FileText(const char* name, const char* text) {
    return std::string(name ? name : "") + " :\n\n" + (text ? text : "");
}

// Replaces the first "%s"; a format without one comes back unchanged. The value is inserted as
// plain text, so a percent sign in a file name is not taken for a format.
std::string Format1(const char* format, const std::string& value) {
    std::string out;
    const char* at = std::strstr(format, "%s");
    if (!at) return format;
    out.append(format, static_cast<size_t>(at - format));
    out += value;
    out += at + 2;
    return out;
}

} // namespace

// --- The selected name ---------------------------------------------------

const char* FileDialogData::GetFileNamePart() const {
    return FindFileNamePart(GetName());
}

// Includes the ending separator: "a/b.txt" gives "a/", a bare name gives "". It reads name_ and
// ignores an override.
std::string FileDialogData::FolderPart() const {
    return name_.substr(0, NamePartOffset(name_));
}

const char* FileDialogData::GetExtension() const {
    return FindExtension(GetFileNamePart());
}

void FileDialogData::SetBackupExtension(const char* ext) {
    // Clearing the whole buffer and copying at most size - 1 characters keeps the text terminated
    // when ext is too long. Null leaves it empty, which switches the backup in OpenDataFile off.
    std::memset(backupExt_, 0, sizeof backupExt_);
    if (ext) std::strncpy(backupExt_, ext, sizeof backupExt_ - 1);
}

// Returns true when name_ was assigned, false when the text was refused or went to the override
// alone.
bool FileDialogData::SetName(const char* text, uint32_t flags) {
    // The pointer itself is kept, so the caller's text must stay valid until the override is
    // replaced or dropped. Null clears the override.
    if (flags & kSetNamePointer) {
        override_ = text;
        return false;
    }
    if (!text || (!*text && !(flags & kSetNameEmptyToo))) return false;
    const char* original = text;
    std::string value = text; // the text may point into the name buffer
    // A name that fails this test loses its override flags, so it goes into name_ and the override
    // is cleared. kSetNameFull stays in force and can still complete it.
    if (!IsPlainFileName(value.c_str()))
        flags &= ~(kSetNameOverrideOnly | kSetNameAlsoOverride | kSetNameFullPlain);
    if (flags & (kSetNameFullPlain | kSetNameFull)) {
        std::string full;
        MakeFullPath(full, value.c_str(), 0);
        value = full;
        // The completed name no longer equals the caller's text, so a bare pointer to that text
        // would not do; the value has to be stored in name_.
        flags &= ~kSetNameOverrideOnly;
    }
    bool copied = false;
    if (!(flags & kSetNameOverrideOnly)) {
        name_ = value;
        copied = true;
    }
    if (flags & kSetNameAlsoOverride) {
        // The override points to a copy of its own, because a later change of name_ may move or
        // rewrite that buffer.
        overrideCopy_ = name_;
        override_ = overrideCopy_.c_str();
    } else {
        override_ = (flags & kSetNameOverrideOnly) ? original : nullptr;
    }
    return copied;
}

const char* FileDialogData::MakeFullPath(std::string& out, const char* text, uint32_t flag) const {
    // With a text the base is name_, so a relative name is placed beside the stored file even
    // while an override is set. Null text completes the current name.
    const std::string base = text ? name_ : std::string(GetName());
    const std::string value = text ? text : base;
    const size_t baseDir = NamePartOffset(base);
    // With base "/d/a.txt" and text "b.txt" baseDir is 3: out becomes "/d/b.txt" and the result
    // points at "b.txt". The pointer lies inside out and is valid until out changes. A nonzero
    // flag skips this and leaves the completion to win::FullPath.
    if (flag == 0 && value != base && !win::IsAbsolutePath(value) && baseDir > 0) {
        out = base.substr(0, baseDir) + FindFileNamePart(value.c_str());
        return out.c_str() + baseDir;
    }
    out = win::FullPath(value);
    return FindFileNamePart(out.c_str());
}

void FileDialogData::ReplaceTail(size_t position, const char* text, char separator) {
    const size_t length = name_.size();
    // A position past the end is clamped, which turns the call into an append.
    if (position > length) position = length;
    name_.resize(position);
    if (text) {
        // The separator is added when text is appended at the very end and none is there yet: "a"
        // at 1 with "bak" gives "a.bak". For "a.txt" at 2 the dot is already kept, and the result
        // is again "a.bak".
        if (position == length && position > 0 && name_[position - 1] != separator)
            name_ += separator;
        name_ += text;
    } else if (position > 0 && name_[position - 1] == separator) {
        // Null text removes the separator with the tail: "a.txt" at 2 becomes "a", not "a.".
        name_.pop_back();
    }
}

void FileDialogData::SetExtension(const char* ext) {
    const size_t start = NamePartOffset(name_);
    // A name that is empty or ends in a separator has no file to give an extension to and stays as
    // it is.
    if (start >= name_.size()) return;
    const size_t dot = ExtensionDot(name_);
    ReplaceTail(dot == std::string::npos ? name_.size() : dot + 1, ext, '.');
}

void FileDialogData::SetDirectory(const char* directory) {
    // The file-name part is taken out before name_ is overwritten; the folder may come with or
    // without its ending separator.
    const std::string part = name_.substr(NamePartOffset(name_));
    std::string dir = directory ? directory : "";
    if (dir.empty() || !IsPathSeparator(dir.back())) dir += '/';
    name_ = dir + part;
}

// Returns true when an extension was cut off. The default extension and those of the active filter
// stay: with "*.dat;*.txt" the name "a.txt" is kept, while "a.bak" becomes "a", provided "bak" is
// not the default.
bool FileDialogData::StripForeignExtension() {
    if (override_) return false;
    const size_t dot = ExtensionDot(name_);
    const std::string ext = dot == std::string::npos ? std::string() : name_.substr(dot + 1);
    if (EqualNoCase(ext, defaultExt_)) return false;
    const std::string pattern = FilterPattern(filter_, filterIndex_);
    for (size_t at = pattern.find("*."); at != std::string::npos; at = pattern.find("*.", at + 2)) {
        const std::string behind = pattern.substr(at + 2);
        // The rest of the pattern string is compared over the length of ext, so no splitting at
        // ';' is needed. A beginning such as "tx" matches "txt" too.
        if (behind.size() >= ext.size() &&
            strncasecmp(behind.c_str(), ext.c_str(), ext.size()) == 0)
            return false;
    }
    if (NamePartOffset(name_) >= name_.size() || dot == std::string::npos) return false;
    name_.resize(dot);
    return true;
}

const char* FileDialogData::SaveNameEntry(xdfile& container, bool flag) const {
    return container.WriteFileName(GetName(), flag);
}

void FileDialogData::ShowErrorCaption(const char* message, const char* caption) const {
    // FileNumbering::Next reports a cancelled question as an empty message; such a message brings
    // up no box here.
    if (!message || !*message) return;
    FileErrorBox(parent_, GetName(), message, caption ? caption : "Fehler:", 0);
}

// With "bak" as backup extension, "a" and "a." give "a.bak", "a.txt" gives "a.bak", and "a.config"
// gives "a.config.bak", because its six characters exceed the limit of four.
std::string FileDialogData::BackupName() const {
    std::string name = GetName();
    const std::string ext = backupExt_;
    const size_t dot = ExtensionDot(name);
    // Length of the extension: "a.txt" gives 5 - 1 - 1 = 3. A bare ending dot gives 0, the same as
    // no dot, hence the separate test of dot below.
    const size_t x = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (dot == std::string::npos || x == 0) {
        // A name ending in a bare dot gets no second one.
        if (dot == std::string::npos) name += '.';
        name += ext;
    } else if (x <= std::max<size_t>(4, ext.size())) {
        if (EqualNoCase(name.substr(dot + 1), ext)) {
            // The file already carries the backup extension, so the plain result would be its own
            // name. Changing the last character keeps the two apart: "a.bak" gives "a.ba~", and
            // with "ba~" as extension "a.ba~" gives "a.ba_".
            name.back() = name.back() == '~' ? '_' : '~';
        } else {
            name = name.substr(0, dot + 1) + ext;
        }
    } else {
        name += '.' + ext;
    }
    return name;
}

// Leading separators are kept, later doubled ones are collapsed, and spaces and separators at the
// end are cut: "//srv//a/ " becomes "//srv/a".
std::string FileDialogData::TidyInitialName(const std::string& name) {
    std::string out;
    size_t i = 0;
    while (i < name.size() && IsPathSeparator(name[i]))
        out += name[i++];
    while (i < name.size() && name[i] == ':' && !out.empty())
        ++i;
    for (; i < name.size(); ++i) {
        if (IsPathSeparator(name[i]) && !out.empty() && IsPathSeparator(out.back())) continue;
        out += name[i];
    }
    bool cutSeparator = false;
    while (!out.empty() && (out.back() == ' ' || IsPathSeparator(out.back()))) {
        // Remembers that a separator stood right behind a drive's colon, since the loop removes
        // it: "c:\" ends as "c:\*", but "c:" as "c:*".
        if (IsPathSeparator(out.back()) && out.size() >= 2 && out[out.size() - 2] == ':')
            cutSeparator = true;
        out.pop_back();
    }
    if (!out.empty() && out.back() == ':') out += cutSeparator ? "\\*" : "*";
    return out;
}

// --- Dialogs --------------------------------------------------------------

int32_t FileDialogData::RunDialog(bool save, const char* title) {
    win::FileDialogRequest request;
    request.owner = parent_;
    request.save = save;
    request.multiSelect = !save && (dialogFlags_ & kOfnAllowMultiSelect);
    // A single name that must exist is checked here, not by the dialog, so that
    // a name typed by hand gets the program's own message instead of Qt's.
    const bool checkExists = !save && (dialogFlags_ & kOfnFileMustExist) && !request.multiSelect;
    request.mustExist = !save && (dialogFlags_ & kOfnFileMustExist) && request.multiSelect;
    request.overwritePrompt = save && (dialogFlags_ & kOfnOverwritePrompt);
    request.title = title ? title : "";
    request.filter = filter_;
    request.filterIndex = filterIndex_;
    request.initialName = TidyInitialName(name_);
    request.defaultExt = defaultExt_;
    request.ownKindCheck = ownKindCheck_;
    // The result is 0 for a cancelled dialog, 1 for a single name, and for a multiple selection
    // the offset of the name part in the first name: "/d/a.txt" gives 3. Select relies on 0
    // meaning cancelled.
    dialogError_ = 0;
    for (;;) {
        const win::FileDialogResult result = win::RunFileDialog(request);
        if (!result.accepted || result.names.empty()) return 0;
        filterIndex_ = result.filterIndex;
        if (checkExists && !FileExists(result.names.front().c_str())) {
            const std::string text = FileText(
                result.names.front().c_str(),
                "Die Datei wurde nicht gefunden!\nÜberprüfen Sie, ob der Dateiname richtig ist.");
            ErrorBox(parent_, text.c_str());
            // The dialog comes up again with the refused name so that it can be corrected. name_
            // is not yet touched, so cancelling now leaves the earlier name in place.
            request.initialName = result.names.front();
            continue;
        }
        name_ = result.names.front();
        // The first name lives in name_ and the others here: three chosen files leave two entries.
        multiNames_.assign(result.names.begin() + 1, result.names.end());
        return request.multiSelect ? static_cast<int32_t>(NamePartOffset(name_)) : 1;
    }
}

int32_t FileDialogData::RunOpenDialog(const char* title) {
    // Override and earlier multiple names go before the dialog runs, so a cancelled dialog leaves
    // neither behind, though name_ keeps its value.
    override_ = nullptr;
    multiNames_.clear();
    return RunDialog(false, title);
}

bool FileDialogData::RunSaveDialog(const char* title) {
    override_ = nullptr;
    multiNames_.clear();
    return RunDialog(true, title) != 0;
}

bool FileDialogData::Select(uint32_t selectFlags, const char* title) {
    // Stored before anything else because ResolveSaveMode and OpenDataFile read the member, not
    // the parameter. The append mark is cleared so that an earlier append does not carry over into
    // this choice.
    selectFlags_ = selectFlags;
    appendMayMake_ = false;
    int32_t result = 1;
    if (override_) {
        // A preset name replaces the dialog. Unless it is to be taken as it is, it is completed
        // into name_; SetName clears the override on the way, so it is set again from a copy.
        if (!(selectFlags & kSelectOverrideAsIs)) {
            std::string full;
            MakeFullPath(full, override_, 0);
            SetName(full.c_str(), kSetNameEmptyToo);
            overrideCopy_ = name_;
            override_ = overrideCopy_.c_str();
        }
    } else if (selectFlags & kSelectOpenDialog) {
        const uint32_t base = kOfnExplorer | kOfnLongNames | kOfnNoChangeDir | kOfnHideReadOnly;
        if (selectFlags & kSelectNeedNotExist)
            dialogFlags_ = base;
        else if (selectFlags & kSelectMulti)
            dialogFlags_ = base | kOfnFileMustExist | kOfnAllowMultiSelect;
        else
            dialogFlags_ = base | kOfnFileMustExist;
        result = RunOpenDialog(title);
    } else {
        const uint32_t mode = selectFlags & kSelectModeMask;
        const uint32_t base = kOfnExplorer | kOfnLongNames | kOfnNoChangeDir | kOfnHideReadOnly;
        // In mode 1 the dialog itself asks about overwriting. Modes 3 and 6 leave that flag out
        // because ResolveSaveMode asks for them, and the user would otherwise be asked twice.
        dialogFlags_ = mode == 1   ? (base | kOfnOverwritePrompt)
                       : mode == 2 ? (base | kOfnFileMustExist)
                                   : base;
        result = RunSaveDialog(title) ? 1 : 0;
    }
    if (result == 0 || !ResolveSaveMode()) {
        override_ = nullptr;
        return false;
    }
    return true;
}

// Turns the requested mode into the one to carry out. It runs in Select and again in OpenDataFile:
// mode 4 has become 1 or 2 by then, so the second pass leaves it alone. Returns false when the
// user cancels, with selectFlags_ set to 0.
bool FileDialogData::ResolveSaveMode() {
    const uint32_t rest = selectFlags_ & ~kSelectModeMask;
    uint32_t mode = selectFlags_ & kSelectModeMask;
    if (selectFlags_ & kSelectOpenDialog) return true;
    const std::string name = GetName();
    if (mode == 3 || mode == 6) {
        if (FileExists(name.c_str())) {
            // An existing device name is not asked about; it is opened like an existing file to
            // append to.
            if (IsDeviceName(name.c_str())) {
                mode = 2;
            } else {
                // The variable goes in as the starting choice and comes back holding the new mode.
                int32_t answer = mode == 6 ? kSaveModeAskNumbered : 3;
                SaveAppDialog dialog(parent_, &answer, name.c_str());
                dialog.RunModal();
                if (answer == kSaveModeCancelled) {
                    selectFlags_ = 0;
                    return false;
                }
                mode = static_cast<uint32_t>(answer);
            }
        }
    } else if (mode == 4) {
        // Records that a resulting mode 1 began as an append, so OpenDataFile can still append if
        // another program creates the file in the meantime.
        appendMayMake_ = true;
        mode = FileExists(name.c_str()) ? 2 : 1;
    } else if (mode == 7) {
        // Mode 7 numbers the name when the file exists, and otherwise stays 7, which OpenDataFile
        // treats as creating.
        if (FileExists(name.c_str())) mode = 5;
    }
    selectFlags_ = rest | mode;
    return true;
}

// Returns null on success, else the message. The cast is tried when fileType_ names the kind; if
// the object is of another class, the call falls through to the plain OpenWrite at the end.
const char* FileDialogData::MakeDataFile(DataFile& file, int32_t writeMode) {
    const std::string name = GetName();
    if (auto* xdf = fileType_ == kFileTypeXdf ? dynamic_cast<xdfile*>(&file) : nullptr)
        return xdf->CreateFile(name.c_str(), 0, "", writeMode);
    if (auto* asyst = fileType_ == kFileTypeAsyst ? dynamic_cast<AsystDataFile*>(&file) : nullptr)
        return asyst->Create(name.c_str(), writeMode);
    if (auto* text = fileType_ == kFileTypeText ? dynamic_cast<AsciiFile*>(&file) : nullptr)
        return text->OpenWrite(name.c_str(), writeMode);
    return file.OpenWrite(name.c_str(), writeMode);
}

const char* FileDialogData::OpenExistingDataFile(DataFile& file, bool* seekEnd) {
    const std::string name = GetName();
    // A file chosen through the open dialog is opened for reading; in the save modes an existing
    // file is opened for writing as well.
    const bool readWrite = !(selectFlags_ & kSelectOpenDialog);
    *seekEnd = false;
    // For the two structured formats seekEnd stays false, so the caller does not move their
    // position. Text and raw files have it set and continue at their end.
    if (auto* xdf = fileType_ == kFileTypeXdf ? dynamic_cast<xdfile*>(&file) : nullptr)
        return xdf->OpenFile(name.c_str(), readWrite);
    if (auto* asyst = fileType_ == kFileTypeAsyst ? dynamic_cast<AsystDataFile*>(&file) : nullptr)
        return asyst->OpenFile(name.c_str(), readWrite);
    *seekEnd = true;
    if (auto* text = fileType_ == kFileTypeText ? dynamic_cast<AsciiFile*>(&file) : nullptr)
        return text->OpenFile(name.c_str(), readWrite);
    return file.OpenRead(name.c_str(), readWrite);
}

bool FileDialogData::OpenDataFile(DataFile& file) {
    if (!ResolveSaveMode()) {
        override_ = nullptr;
        return false;
    }
    uint32_t mode = selectFlags_ & kSelectModeMask;
    // An append whose file was missing when the mode was resolved.
    const bool appendToNew = appendMayMake_ && mode == 1;
    const auto fail = [this](const char* message, const char* caption) {
        ShowErrorCaption(message, caption);
        override_ = nullptr;
        return false;
    };
    // A type outside this range counts as done without opening anything.
    if (fileType_ < kFileTypeXdf || fileType_ > kFileTypeRaw) {
        override_ = nullptr;
        return true;
    }
    // A name still asking about an existing file (mode 6 for a file that did not
    // exist) is a new file and created, like mode 3.
    const bool create = (mode & 1) != 0 || mode == 6;
    if (create) {
        if (mode == 5) {
            // With width 3, "a.txt" is tried as "a001.txt", "a002.txt" and so on; when "a999.txt"
            // is taken too, the overflow message ends the save.
            if (const char* message = MakeNumberedName(3)) return fail(message, "Fehler!");
        } else {
            const std::string name = GetName();
            // Mode 1 passes the bit test; 3, 6 and 7 contain bit 2 and make no backup.
            if (backupExt_[0] && !(mode & 2) && FileExists(name.c_str())) {
                if (!CanWrite(name.c_str()))
                    return fail(
                        "Die Datei kann nicht umbenannt werden (Schreibzugriff nicht erlaubt)!",
                        "Fehler beim Umbenennen der Datei!");
                // The backup is a second name of the old file, made before anything is
                // written: the old file itself keeps its name until the new one is
                // complete and takes its place.
                const std::string backup = BackupName();
                if (!KeepBackupOfFile(name.c_str(), backup.c_str())) {
                    const std::string question =
                        FileText(name.c_str(), Format1("Die Backup-Datei  %s\n\nkonnte nicht "
                                                       "angelegt werden! Trotzdem fortfahren?",
                                                       backup)
                                                   .c_str());
                    if (TitledMessageBox(parent_, question.c_str(), "Fehler:",
                                         win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES) {
                        // No error box here: the user has just answered the question, and the old
                        // file is untouched.
                        override_ = nullptr;
                        return false;
                    }
                }
            }
            // The old file is not deleted here: the new one replaces it once it has
            // been written completely, so a failed save leaves it as it was.
        }
        // An append to a missing file is created with its own write mode, so that a file appearing
        // in between is reported as kFileTargetExists rather than replaced.
        const int32_t writeMode = appendToNew ? kWriteNewForAppend : 1;
        const char* error = MakeDataFile(file, writeMode);
        if (appendToNew && error && std::strcmp(error, FileErrorText(kFileTargetExists)) == 0) {
            // Another program made the file first: this one appends to it.
            error = nullptr;
            mode = 2;
            // The stored mode follows the change, so whoever reads selectFlags_ afterwards sees an
            // append and not a new file.
            selectFlags_ = (selectFlags_ & ~kSelectModeMask) | mode;
        } else if (error) {
            return fail(error, "Fehler beim Erzeugen der Datei!");
        } else {
            override_ = nullptr;
            return true;
        }
    }
    // Reached by appends and reads, and by a creation that found the file already made and
    // switched to mode 2.
    if (!create || mode == 2) {
        bool seekEnd = false;
        const char* error = OpenExistingDataFile(file, &seekEnd);
        const auto empty = [](const std::string& name) {
            const win::FileStat found = win::StatFile(name);
            return found.exists && found.size == 0;
        };
        if (error && appendMayMake_ && mode == 2 && empty(GetName())) {
            // Another program has made the file an append of its own found
            // missing and not yet taken it: the file is made here as that append
            // makes it, under the lock, and whichever program takes the lock
            // first writes it while the other appends to it.
            error = MakeDataFile(file, kWriteNewForAppend);
            if (!error) {
                // The file was created here after all, so the stored mode becomes 1 and no seek to
                // the end is needed.
                selectFlags_ = (selectFlags_ & ~kSelectModeMask) | 1;
                override_ = nullptr;
                return true;
            }
            // The other program was quicker; its file is opened once more as an existing one.
            if (std::strcmp(error, FileErrorText(kFileTargetExists)) == 0)
                error = OpenExistingDataFile(file, &seekEnd);
        }
        if (error) return fail(error, "Fehler beim Öffnen der Datei!");
        // Appending starts behind the last byte. In mode 0, as for reading, the position stays at
        // the start.
        if (seekEnd && (mode == 2 || mode == 4)) file.Seek(file.Length());
    }
    override_ = nullptr;
    return true;
}

std::unique_ptr<DataFile> FileDialogData::MakeObject(uint32_t selectFlags, const char* title,
                                                     CmntDialog* comment, bool withDialog) {
    // Name and comment are settled before the object exists, so cancelling either dialog leaves
    // the disk unchanged. Without a dialog the flags of the last Select remain in force, and the
    // parameter has no effect.
    if (withDialog && !Select(selectFlags, title)) {
        override_ = nullptr;
        return nullptr;
    }
    if (comment) {
        if (!comment->CaptionSet()) comment->SetCommentCaption(GetName());
        if (comment->RunModal() != win::IDOK) {
            override_ = nullptr;
            return nullptr;
        }
    }
    std::unique_ptr<DataFile> file;
    switch (fileType_) {
    case kFileTypeXdf:
        file = std::make_unique<XtdDataFile>();
        break;
    case kFileTypeAsyst:
        file = std::make_unique<AsystDataFile>();
        break;
    case kFileTypeText:
        file = std::make_unique<AsciiFile>();
        break;
    case kFileTypeRaw:
        file = std::make_unique<RandomFile>();
        break;
    default:
        break;
    }
    // Tests the member, since the mode may have been resolved meanwhile. Without kSelectOpenNow
    // the object comes back unopened and the caller opens it; a failed opening gives null.
    if (file && (selectFlags_ & kSelectOpenNow) && !OpenDataFile(*file)) file.reset();
    override_ = nullptr;
    return file;
}

std::unique_ptr<DataFile> FileDialogData::CreateDataFile(uint32_t selectFlags, const char* title,
                                                         CmntDialog* comment) {
    return MakeObject(selectFlags, title, comment, true);
}

bool FileDialogData::ReplaceDataFile(std::unique_ptr<DataFile>& file, uint32_t selectFlags,
                                     const char* title, CmntDialog* comment) {
    // The old object is released first, so it no longer holds the file when the same name is
    // opened again. After a cancel or failure the caller therefore holds null, not the earlier
    // file.
    file.reset();
    file = MakeObject(selectFlags, title, comment, true);
    return file != nullptr;
}

const char* FileDialogData::MakeNumberedName(uint32_t width) {
    const char* message = nullptr;
    if ((selectFlags_ & kSelectModeMask) == kSaveModeNumbered) {
        FileNumbering numbering(*this, width);
        // The constructor has already run Setup in this mode. The second run finds the digits just
        // added and settles on the same position: "a001.txt" has its dot at 4, and 4 - 3 = 1.
        message = numbering.Setup();
        while (!message && FileExists(GetName()))
            message = numbering.Increment();
    }
    const std::string name = GetName();
    // Moves a name that still sits in the override into name_, so it survives clearing the
    // override.
    SetName(name.c_str(), kSetNameEmptyToo);
    override_ = nullptr;
    return message;
}

// --- Numbered names -------------------------------------------------------

FileNumbering::FileNumbering(FileDialogData& data, uint32_t width) : width_(width), data_(data) {
    if ((data_.SelectFlags() & kSelectModeMask) == kSaveModeNumbered) Setup();
}

const char* FileNumbering::Setup() {
    const std::string name = data_.GetName();
    const size_t dot = ExtensionDot(name);
    const size_t p = dot == std::string::npos ? name.size() : dot;
    const std::string tail = name.substr(p);
    // At least one character must precede the digits: with width 3, "run007.dat" has its dot at 6
    // and its counter at 3, but a bare "001.dat" gets a new counter and becomes "001001.dat".
    bool digits = width_ < p;
    for (size_t i = p - (digits ? width_ : 0); digits && i < p; ++i)
        digits = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (digits) {
        data_.SetName(name.c_str(), kSetNameEmptyToo);
        position_ = static_cast<int32_t>(p - width_);
        // In numbered mode the present number is kept and the caller looks for a free one; in the
        // other modes "run007.dat" moves straight on to "run008.dat".
        if ((data_.SelectFlags() & kSelectModeMask) != kSaveModeNumbered) return Increment();
        return nullptr;
    }
    std::string counter(width_, '0');
    if (width_ > 0) counter.back() = '1';
    const std::string numbered = name.substr(0, p) + counter + tail;
    data_.SetName(numbered.c_str(), kSetNameEmptyToo);
    position_ = static_cast<int32_t>(p);
    return nullptr;
}

const char* FileNumbering::Increment() {
    // Works on name_ itself, so Setup must have put the name there and set position_; a negative
    // position means that has not happened.
    std::string& name = data_.name_;
    if (position_ < 0 || width_ == 0 || static_cast<size_t>(position_) + width_ > name.size())
        return kNumberingOverflow;
    const size_t start = static_cast<size_t>(position_);
    bool allNines = true;
    for (size_t i = start; i < start + width_; ++i)
        allNines = allNines && name[i] == '9';
    // The counter keeps its width, so "999" ends the series instead of growing to four digits.
    if (allNines) return kNumberingOverflow;
    // Decimal increment in place: the digits never overflow once they are not all 9.
    for (size_t i = start + width_; i-- > start;) {
        if (name[i] == '9') {
            name[i] = '0';
        } else {
            name[i] = std::isdigit(static_cast<unsigned char>(name[i]))
                          ? static_cast<char>(name[i] + 1)
                          : '1';
            break;
        }
    }
    return nullptr;
}

// Null means the name is ready, a text is an error, and "" means the user cancelled. Position -2
// lets the present name through once, -1 sets up the counter, and from 0 on the number advances as
// the mode demands.
const char* FileNumbering::Next() {
    uint32_t mode = data_.SelectFlags() & kSelectModeMask;
    if (position_ == -2) {
        position_ = -1;
        return nullptr;
    }
    if (position_ == -1) {
        if (const char* message = Setup()) return message;
        if (mode != kSaveModeAskNumbered) return nullptr;
    } else if (mode == kSaveModeOverwrite) {
        // Overwriting steps to the next number without looking at the disk.
        return Increment();
    }
    while (FileExists(data_.GetName())) {
        if (mode == kSaveModeAskNumbered) {
            int32_t answer = kSaveModeAskNumbered;
            const std::string name = data_.GetName();
            SaveAppDialog dialog(data_.Parent(), &answer, name.c_str());
            dialog.RunModal();
            const uint32_t rest = data_.SelectFlags() & ~kSelectModeMask;
            if (answer == kSaveModeCancelled) return "";
            if (answer == kSaveModeOverwrite) {
                // The answer is stored in the flags, so the following calls continue in that mode
                // without asking again.
                data_.SetSelectFlags(rest | kSaveModeOverwrite);
                return nullptr;
            }
            data_.SetSelectFlags(rest | kSaveModeNumbered);
            mode = kSaveModeNumbered;
        }
        if (const char* message = Increment()) return message;
    }
    return nullptr;
}

// --- The change check -----------------------------------------------------

bool TimedFileData::OpenForRead(std::unique_ptr<DataFile>& file, const char* name, bool withTime,
                                const char* title) {
    if (name && *name) SetName(name, kSetNameEmptyToo | kSetNameAlsoOverride);
    // The binding to the earlier file ends before the new one is tried, so a failure does not
    // leave the old one bound.
    bound_ = 0;
    if (!withTime || GetFileType() != kFileTypeXdf)
        return ReplaceDataFile(file, kSelectOpenDialog | kSelectOpenNow, title, nullptr);
    // Opened in two steps, without kSelectOpenNow, so that the error can be examined here before
    // any box appears.
    if (!ReplaceDataFile(file, kSelectOpenDialog, title, nullptr)) return false;
    auto* xdf = dynamic_cast<xdfile*>(file.get());
    const char* error = xdf ? xdf->OpenFile(GetName(), false) : nullptr;
    if (error) {
        file.reset();
        const win::FileStat stat = win::StatFile(GetName());
        // This one error on a file of size zero counts as an empty document. The call then returns
        // true with a null file, so callers must test the pointer as well.
        const bool emptyFile =
            stat.exists && stat.size == 0 && std::strcmp(error, FileErrorText(17225)) == 0;
        if (!emptyFile) {
            ShowErrorCaption(error, "Fehler beim Öffnen der Datei!");
            return false;
        }
    }
    RememberFile();
    return true;
}

namespace {

// Whether the file that someone else changed is to be overwritten all the same.
bool OverwriteChangedFile(win::Window* parent, const char* name, const char* title) {
    const std::string question = FileText(
        name, "Die Datei wurde seit dem letzten Zugriff geändert! Trotzdem überschreiben?");
    // Closing the box in any way other than Yes counts as a refusal.
    return TitledMessageBox(parent, question.c_str(), title, win::MB_YESNO) == win::IDYES;
}

// Another program may save the same file while this one writes: the question
// comes again at the end, and the backup (when named) then holds the file that
// is replaced.
void GuardByQuestion(DataFile& file, std::string backup, win::Window* parent, const char* name,
                     const char* title) {
    // The question runs after this call has returned, so name and title are copied into the
    // lambda. The parent is held as a plain pointer and must outlive the writing.
    file.GuardReplacement(std::move(backup), [parent, target = std::string(name ? name : ""),
                                              caption = std::string(title ? title : "")] {
        return OverwriteChangedFile(parent, target.c_str(), caption.c_str());
    });
}

} // namespace

bool TimedFileData::OpenForWrite(std::unique_ptr<DataFile>& file, const char* name,
                                 const char* title, CmntDialog* comment) {
    // A name is saved under without a question; an empty one always asks for the
    // name; none saves over the bound file once its change is confirmed.
    if (name && *name) {
        // A preset name makes Select skip its dialog. The pointer suffices, because the completed
        // name is copied into name_ during the run.
        SetName(name, kSetNamePointer);
    } else if (!name && bound_) {
        // Asked before ReplaceDataFile releases the caller's file, so a refusal leaves that object
        // as it was.
        if (ChangedSince(known_, GetName()) && !OverwriteChangedFile(Parent(), GetName(), title))
            return false;
        SetName(NameBuffer().c_str(), kSetNameEmptyToo | kSetNameAlsoOverride);
    }
    if (!ReplaceDataFile(file, kSelectOpenNow | kSaveModeOverwrite, title, comment)) return false;
    // Another program may save the same file while this one writes: the
    // question comes again at the end, and the backup then holds the file
    // that is replaced.
    if (file)
        GuardByQuestion(*file, BackupExtension()[0] ? BackupName() : std::string(), Parent(),
                        GetName(), title);
    return true;
}

void DocumentFileGuard::Remember(const char* name) {
    name_ = name ? name : "";
    known_ = IdentityOf(name_);
    // A missing file has no identity to compare with later, so nothing is kept.
    if (!known_.exists) Forget();
}

void DocumentFileGuard::Forget() {
    // An empty name_ stands for nothing remembered; ConfirmSave cannot match it, since it requires
    // a name that is not empty.
    name_.clear();
    known_ = FileIdentity{};
}

bool DocumentFileGuard::ConfirmSave(DataFile& file, const char* name, win::Window* parent,
                                    const char* title) {
    // A file gone since is no one's work that could be lost.
    if (name && *name && name_ == name && ChangedSince(known_, name_)) {
        if (!OverwriteChangedFile(parent, name, title)) {
            // The data file is already prepared for writing, so the pending replacement has to be
            // given up before returning.
            file.AbandonReplacement();
            return false;
        }
    }
    // Installed for other names as well, so a change made while writing is still asked about. The
    // empty backup name means no backup is requested.
    GuardByQuestion(file, std::string(), parent, name, title);
    return true;
}
