// FileDialogData: the one place that asks the user for a file name and opens or
// creates the data file under the chosen name. It keeps the last chosen name
// between uses, settles what happens to a file of that name that exists already
// (overwrite with a backup, append, numbered names, or asking the user), and makes
// the data-file object of the chosen type. FileNumbering numbers the names of a
// series of saves; TimedFileData notices when a bound file was changed by someone
// else between opening and saving.
#pragma once

#include "datafiles/file_identity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CmntDialog;
class DataFile;
class xdfile;

namespace win {
class Window;
}

// Dialog flags (the common dialog's bits).
inline constexpr uint32_t kOfnOverwritePrompt = 0x2;
inline constexpr uint32_t kOfnHideReadOnly = 0x4;
inline constexpr uint32_t kOfnNoChangeDir = 0x8;
inline constexpr uint32_t kOfnAllowMultiSelect = 0x200;
inline constexpr uint32_t kOfnFileMustExist = 0x1000;
inline constexpr uint32_t kOfnExplorer = 0x80000;
inline constexpr uint32_t kOfnLongNames = 0x200000;

// File types of the data-file operations.
inline constexpr int32_t kFileTypeXdf = 0;
inline constexpr int32_t kFileTypeAsyst = 1;
inline constexpr int32_t kFileTypeText = 2;
inline constexpr int32_t kFileTypeRaw = 3;

// Select flags: bits 0 to 2 the save mode, then the flags below.
inline constexpr uint32_t kSelectModeMask = 0x7;
inline constexpr uint32_t kSelectOpenDialog = 0x20;
inline constexpr uint32_t kSelectOpenNow = 0x40;
inline constexpr uint32_t kSelectMulti = 0x80;
inline constexpr uint32_t kSelectNeedNotExist = 0x100;
inline constexpr uint32_t kSelectOverrideAsIs = 0x200;

// Flags of FileDialogData::SetName.
inline constexpr uint32_t kSetNameEmptyToo = 0x1;     // an empty text is set as well
inline constexpr uint32_t kSetNameOverrideOnly = 0x2; // the text becomes the override name only
inline constexpr uint32_t kSetNameAlsoOverride = 0x4; // the buffer becomes the override name
inline constexpr uint32_t kSetNamePointer = 0x8;      // only the override pointer is set
inline constexpr uint32_t kSetNameFullPlain = 0x10;   // a plain name is made a full path
inline constexpr uint32_t kSetNameFull = 0x20;        // the text is made a full path

class FileDialogData {
public:
    FileDialogData() = default;
    virtual ~FileDialogData() = default;

    // --- The dialog's data.
    uint32_t DialogFlags() const { return dialogFlags_; }
    // The given flags plus explorer, long names and no-change-dir.
    void SetDialogFlags(uint32_t flags) {
        dialogFlags_ = flags | kOfnExplorer | kOfnLongNames | kOfnNoChangeDir;
    }
    const std::string& Filter() const { return filter_; }
    void SetFilter(const char* filter) { filter_ = filter ? filter : ""; }
    int32_t FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int32_t index) { filterIndex_ = index; }
    const std::string& DefaultExtension() const { return defaultExt_; }
    void SetDefaultExtension(const char* ext) { defaultExt_ = ext ? ext : ""; }
    // The caller answers a typed name of a kind it does not write with its own
    // message: the save dialog gives such a name back as typed ("bild.gif"),
    // not with the chosen filter's extension added.
    void SetOwnKindCheck(bool on) { ownKindCheck_ = on; }
    // The name buffer.
    const std::string& NameBuffer() const { return name_; }
    // The further files of a multiple selection (the first is the name buffer).
    const std::vector<std::string>& FurtherNames() const { return multiNames_; }

    // --- The selected name.
    // The override name when set, else the name buffer.
    const char* GetName() const { return override_ ? override_ : name_.c_str(); }
    const char* GetFileNamePart() const;
    // The folder of the name buffer with its closing separator; empty without one.
    std::string FolderPart() const;
    // Without the dot; empty when there is none.
    const char* GetExtension() const;
    const char* GetOverrideName() const { return override_; }
    // Not owned; null clears it.
    void SetOverrideName(const char* name) { override_ = name; }
    int32_t GetFileType() const { return fileType_; }
    void SetFileType(int32_t type) { fileType_ = type; }
    // At most 7 characters are kept; empty: no backups.
    void SetBackupExtension(const char* ext);
    const char* BackupExtension() const { return backupExt_; }
    uint32_t SelectFlags() const { return selectFlags_; }
    void SetSelectFlags(uint32_t flags) {
        selectFlags_ = flags;
        appendMayMake_ = false;
    }
    win::Window* Parent() const { return parent_; }
    void SetParent(win::Window* parent) { parent_ = parent; }

    // True when the text was copied into the name buffer.
    bool SetName(const char* text, uint32_t flags);
    // The full path of the text (null: the selected name) into `out`; returns the
    // file-name part inside `out`.
    const char* MakeFullPath(std::string& out, const char* text, uint32_t flag) const;
    // Null removes the extension together with its dot.
    void SetExtension(const char* ext);
    void SetDirectory(const char* directory);
    void ReplaceTail(size_t position, const char* text, char separator);
    bool StripForeignExtension();

    // Appends the selected name to the container as a file-name record (id 33056,
    // 33057 with the flag); the error text, null on success.
    const char* SaveNameEntry(xdfile& container, bool flag) const;

    // The file error box with the selected name; nothing for an empty message.
    void ShowError(const char* message) const { ShowErrorCaption(message, nullptr); }
    void ShowErrorCaption(const char* message, const char* caption) const;

    // --- Dialogs and data files.
    bool Select(uint32_t selectFlags, const char* title);
    // Non-zero when a name was chosen: the offset of the first name of a multiple
    // selection, else 1.
    int32_t RunOpenDialog(const char* title);
    bool RunSaveDialog(const char* title);
    bool ResolveSaveMode();
    bool OpenDataFile(DataFile& file);
    // The steps of OpenDataFile for the file type: a new file made with
    // `writeMode`, and an existing one opened (`seekEnd`: the caller moves to its
    // end to append); null, or the error text.
    const char* MakeDataFile(DataFile& file, int32_t writeMode);
    const char* OpenExistingDataFile(DataFile& file, bool* seekEnd);
    std::unique_ptr<DataFile> CreateDataFile(uint32_t selectFlags, const char* title,
                                             CmntDialog* comment);
    bool ReplaceDataFile(std::unique_ptr<DataFile>& file, uint32_t selectFlags, const char* title,
                         CmntDialog* comment);
    // Null, or the overflow message.
    const char* MakeNumberedName(uint32_t width);

    // The name the existing file is kept under when it is overwritten.
    std::string BackupName() const;

    // The initial name of a dialog tidied as the dialogs expect it (doubled
    // separators dropped, trailing blanks and separators removed, a bare drive
    // given a "*").
    static std::string TidyInitialName(const std::string& name);

private:
    int32_t RunDialog(bool save, const char* title);
    std::unique_ptr<DataFile> MakeObject(uint32_t selectFlags, const char* title,
                                         CmntDialog* comment, bool withDialog);
    friend class FileNumbering;

    uint32_t dialogFlags_ = kOfnExplorer | kOfnLongNames | kOfnNoChangeDir;
    uint32_t dialogError_ = 0;
    std::string name_;
    std::string filter_;
    int32_t filterIndex_ = 1;
    std::string initialDir_;
    std::string defaultExt_;
    bool ownKindCheck_ = false;

    const char* override_ = nullptr;
    int32_t fileType_ = kFileTypeXdf;
    uint32_t selectFlags_ = 0;
    // An append (mode 4), which makes its file when none is there. While it
    // makes one (mode 1), a file another program made at the same moment is
    // appended to instead of replaced; while it appends (mode 2), an empty file
    // it finds is one another program has made and not yet written.
    bool appendMayMake_ = false;
    win::Window* parent_ = nullptr;
    char backupExt_[8] = {};
    std::string overrideCopy_; // keeps a full-path override alive while it is in use
    std::vector<std::string> multiNames_;
};

// Numbers the selected name of a FileDialogData for a series of files.
class FileNumbering {
public:
    FileNumbering(FileDialogData& data, uint32_t width);

    // Null: use the selected name; an empty text: cancelled; else the overflow
    // message.
    const char* Next();
    const char* Setup();
    const char* Increment();
    int32_t Position() const { return position_; }

private:
    uint32_t width_;
    FileDialogData& data_;
    int32_t position_ = -2;
    std::string name_;
};

inline constexpr const char* kNumberingOverflow = "Überlauf bei der Nummerierung der Dateinamen!";

// A FileDialogData that remembers which file is bound to it (its identity when
// it was last read or written here).
class TimedFileData : public FileDialogData {
public:
    // Opens the named file (null or empty: asks) for reading; with `withTime` the
    // file's identity is remembered. True with a null file for an empty
    // file.
    bool OpenForRead(std::unique_ptr<DataFile>& file, const char* name, bool withTime,
                     const char* title);
    // Creates the file that replaces the old one: a name is used as it is, an
    // empty name asks, null takes the bound file after asking when it was changed
    // on disk since it was last read or written.
    bool OpenForWrite(std::unique_ptr<DataFile>& file, const char* name, const char* title,
                      CmntDialog* comment);
    // The file under the name was read or written here just now.
    void RememberFile() { known_ = IdentityOf(GetName()); }
    const FileIdentity& KnownFile() const { return known_; }

    bool Bound() const { return bound_ != 0; }
    void SetBound(bool bound) { bound_ = bound ? 1 : 0; }

private:
    uint8_t bound_ = 0;
    FileIdentity known_;
};
