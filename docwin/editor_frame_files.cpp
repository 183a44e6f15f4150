// The editor's files: reading and writing in plain text or RTF, the open and save
// dialogs, the recent lists and dropped files.
#include "docwin/editor_frame.h"

#include "datafiles/dialogs/recent_files.h"
#include "docwin/rtf_stream.h"
#include "platform/files/native_path.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "shell/app/app_services.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cstdio>

namespace {

// Moves the editor's text between the control and files, in RTF or in plain Windows-1252 text.
// StreamIn and StreamOut convert bytes; Read and Write put file access around them; the open and
// save methods add dialogs, error boxes and the recent lists. All of them share streamFormat_, so
// the mode has to be right before Read or Write is called. An open that starts from a dialog, a
// dropped file or a recent file first puts the name into dialogFileName_, and fileName_ follows
// only when reading has succeeded.
QString NativeName(const std::string& programPath) {
    return QString::fromUtf8(win::PathToNative(programPath.c_str()));
}

// Compares only the part after the last dot, so "Notes.RTF" matches "rtf". A name without a dot,
// or a bare folder ending in a slash, has an empty suffix and matches no extension used here.
bool EndsWith(const std::string& name, const char* extension) {
    const QString suffix = QFileInfo(win::ToQString(name)).suffix();
    return suffix.compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

// The editors' settings section with their recent lists.
constexpr const char* kEditSection = "Edit";

// The editors' recent files or folders, bound to their settings.
std::unique_ptr<RecentProfile> EditRecentList(bool folders) {
    // Each call loads the list anew from the settings, so no copy is kept that could go stale
    // between editors.
    auto list = std::make_unique<RecentProfile>();
    list->Load(std::make_unique<ProfileKey>(SettingsRoot(), kEditSection, true),
               folders ? "MRU%dDir" : "MRU%dFile", folders ? 20 : 10, 1024);
    return list;
}

} // namespace

bool FileEdit::StreamIn(const std::string& bytes, uint32_t format) {
    const bool atSelection = (format & kStreamSelection) != 0;
    // The control's own cursor carries the selection, so inserting through it replaces the
    // selected text. The other cursor stands at the start of the document with nothing selected.
    QTextCursor cursor = atSelection ? textCursor() : QTextCursor(document());
    if (format & kStreamRtf) {
        // The stream is read completely before the control changes, so that a
        // stream that is not RTF leaves the text as it was.
        QTextDocument read;
        QTextCursor into(&read);
        if (!rtf::Insert(into, bytes)) return false;
        if (!atSelection) clear();
        cursor.insertFragment(QTextDocumentFragment(&read));
    } else {
        // Line ends of any kind become paragraphs; the bytes are Windows-1252.
        std::string text;
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r') {
                text.push_back('\n');
                // A pair counts as one line end and a lone "\r" as one too: "a\r\nb\rc" becomes
                // "a\nb\nc".
                if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
                continue;
            }
            text.push_back(bytes[i]);
        }
        // Inserting through the cursor stays an edit that can be undone, while setPlainText
        // replaces the whole text and drops the undo history.
        if (atSelection)
            cursor.insertText(win::ToQString(text));
        else
            setPlainText(win::ToQString(text));
    }
    // After a full load the caret goes to the start. After an insertion it stays where the
    // insertion left it.
    if (!atSelection) setTextCursor(QTextCursor(document()));
    return true;
}

// Writes the whole document in either format; the selection flag has no effect here. In plain text
// each "\n" gets a "\r" before it, so "a\nb" leaves as "a\r\nb".
std::string FileEdit::StreamOut(uint32_t format) const {
    if (format & kStreamRtf) return rtf::Write(*document());
    const std::string plain = win::FromQString(toPlainText());
    std::string text;
    text.reserve(plain.size() + plain.size() / 16);
    for (char c : plain) {
        if (c == '\n') text.push_back('\r');
        text.push_back(c);
    }
    return text;
}

// Without a name the linked file is read again. The bytes go through streamFormat_ as it stands,
// including kStreamSelection, which is how InsertOrOpen uses this same path to insert.
bool FileEdit::Read(const char* name) {
    const std::string file = name ? name : fileName_;
    if (win::CheckFileKind(file) != 0) return false;
    QFile in(NativeName(file));
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    // readAll returns what it got even when reading broke off, so the error state decides whether
    // the bytes are complete.
    if (in.error() != QFileDevice::NoError) return false;
    const bool modified = IsModified();
    if (!StreamIn(std::string(bytes.constData(), size_t(bytes.size())), streamFormat_)) {
        SetModified(modified);
        return false;
    }
    // A full load matches the file and counts as unmodified. Text put into the selection is a
    // change to the document, so the flag is left alone.
    if (!(streamFormat_ & kStreamSelection)) SetModified(false);
    return true;
}

bool FileEdit::OpenFile(const char* name) {
    if (!Read(name)) {
        // Only a file that exists and failed in rich mode gets a second try as plain text, for
        // example an .rtf file that holds ordinary text. If that works, the editor stays in plain
        // mode and the user is warned.
        if (!RichText() || !QFileInfo::exists(NativeName(name))) {
            FileErrorBox(frame_, name, kReadFailedText, nullptr, 0);
            return false;
        }
        SetRichMode(false);
        if (!Read(name)) {
            SetRichMode(true);
            FileErrorBox(frame_, name, kReadFailedText, nullptr, 0);
            return false;
        }
        FileWarningBox(frame_, name, "Die Datei konnte nur als Text geöffnet werden",
                       "Datei im RTF-Format öffnen:", 0);
    }
    viewport()->update();
    // The names, the recent lists and the title change only after a successful read, so a failed
    // open keeps the old link.
    fileName_ = name;
    dialogFileName_ = name;
    RecordFile(name);
    SetDocTitle();
    return true;
}

// The index counts the entries of kEditorFilter from 1, so both must change together. In plain
// mode the last dialog name decides: "run.dcm" gives 4 and "dcm", any other name 3 and "txt".
void FileEdit::DialogFilter(int32_t& index, std::string& extension) const {
    if (RichText()) {
        index = 2;
        extension = "rtf";
    } else if (EndsWith(dialogFileName_, "dcm")) {
        index = 4;
        extension = "dcm";
    } else {
        index = 3;
        extension = "txt";
    }
}

// With ask false the caller must have set dialogFileName_ before. With automatic true the
// extension picks the mode, otherwise the present mode is used.
bool FileEdit::OpenWithFormat(bool ask, bool automatic) {
    if (!CanClear()) return false;
    if (ask) {
        win::FileDialogRequest request;
        request.owner = frame_;
        request.mustExist = true;
        request.title = std::string(automatic    ? "Text- oder RTF-D"
                                    : RichText() ? "RTF-D"
                                                 : "Textd") +
                        "atei öffnen";
        request.filter = kEditorFilter;
        DialogFilter(request.filterIndex, request.defaultExt);
        // The mode is not settled yet, so the first filter entry, which covers all three
        // extensions, replaces the one for the present mode.
        if (automatic) request.filterIndex = 1;
        request.initialName = dialogFileName_;
        const win::FileDialogResult result = win::RunFileDialog(request);
        if (!result.accepted || result.names.empty()) return false;
        dialogFileName_ = result.names.front();
    }
    const bool wasRich = RichText();
    if (automatic) {
        const bool rich = EndsWith(dialogFileName_, "rtf");
        if (rich != wasRich) SetRichMode(rich);
    }
    if (OpenFile(dialogFileName_.c_str())) return true;
    // A failed open must not leave the old text in the mode chosen for the new file.
    if (RichText() != wasRich) SetRichMode(wasRich);
    return false;
}

bool FileEdit::InsertOrOpen() {
    if (!descriptionMode_) return OpenWithFormat(true, false);
    win::FileDialogRequest request;
    request.owner = frame_;
    request.mustExist = true;
    request.title = "Datei einfügen:";
    request.filter = kEditorFilter;
    DialogFilter(request.filterIndex, request.defaultExt);
    request.initialName = dialogFileName_;
    const win::FileDialogResult result = win::RunFileDialog(request);
    if (!result.accepted || result.names.empty()) return false;
    const std::string name = result.names.front();
    // The flag turns Read into an insertion at the selection. It has to be cleared again below, or
    // the next full load would insert instead of replacing the text.
    streamFormat_ |= kStreamSelection;
    bool done = Read(name.c_str());
    if (!done && RichText() && QFileInfo::exists(NativeName(name))) {
        SetRichMode(false);
        done = Read(name.c_str());
        SetRichMode(true);
    }
    streamFormat_ &= ~kStreamSelection;
    if (!done) FileErrorBox(frame_, name.c_str(), kReadFailedText, nullptr, 0);
    return done;
}

bool FileEdit::Save() {
    if (fileName_.empty()) return SaveAsWithFormat(true);
    if (!Write(fileName_.c_str())) {
        FileErrorBox(frame_, fileName_.c_str(), kWriteFailedText, nullptr, 0);
        return false;
    }
    // Reached only after a complete write, so a text that could not be saved still counts as
    // modified.
    SetModified(false);
    return true;
}

bool FileEdit::SaveAsWithFormat(bool automatic) {
    if (!fileName_.empty()) dialogFileName_ = fileName_;
    win::FileDialogRequest request;
    request.owner = frame_;
    request.save = true;
    request.overwritePrompt = true;
    request.filter = kEditorFilter;
    DialogFilter(request.filterIndex, request.defaultExt);
    char title[96];
    std::snprintf(title, sizeof title, "%satei speichern unter... (*.%s)",
                  automatic    ? "D"
                  : RichText() ? "RTF-D"
                               : "Textd",
                  request.defaultExt.c_str());
    request.title = title;
    request.initialName = dialogFileName_;
    const win::FileDialogResult result = win::RunFileDialog(request);
    if (!result.accepted || result.names.empty()) return false;
    const std::string name = result.names.front();
    const bool wasRich = RichText();
    if (automatic) {
        // The mode follows the chosen name before Write runs, because Write takes its format from
        // streamFormat_. Saving a rich text as "a.txt" therefore switches the editor to plain
        // text; a failed write switches it back.
        const bool rich = EndsWith(name, "rtf");
        if (rich != wasRich) SetRichMode(rich);
    }
    if (!Write(name.c_str())) {
        if (RichText() != wasRich) SetRichMode(wasRich);
        FileErrorBox(frame_, name.c_str(), kWriteFailedText, nullptr, 0);
        return false;
    }
    dialogFileName_ = name;
    // The description window only exports a copy: it gets no linked file and no recent entry, and
    // its text stays modified.
    if (descriptionMode_) return true;
    fileName_ = name;
    takenOver_ = false;
    SetModified(false);
    RecordFile(name);
    SetDocTitle();
    return true;
}

bool FileEdit::Write(const char* name) const {
    const std::string bytes = StreamOut(streamFormat_ & ~kStreamSelection);
    // The old file stays until the new one is complete.
    if (name && win::CheckFileKind(name, true) != 0) return false;
    QSaveFile out(NativeName(name));
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        out.cancelWriting();
        return false;
    }
    // QSaveFile has collected the bytes in a temporary file, and commit renames it over the
    // target. That step can still fail, so its result is the answer.
    return out.commit();
}

void FileEdit::RecordFile(const std::string& name) const {
    if (descriptionMode_) return;
    const size_t slash = name.find_last_of("/\\");
    ProfileKey key(SettingsRoot(), kEditSection, true);
    // For "C:/docs/a.txt" the folder passed is "C:/docs"; a name without any slash passes null.
    key.WriteRecentDir(slash == std::string::npos ? nullptr : name.substr(0, slash).c_str());
    EditRecentList(false)->AddEntry(name.c_str());
    EditRecentList(true)->AddDirectoryOf(name.c_str(), true);
}

void FileEdit::StartDialogsInWorkFolder() {
    const ProfileKey key(SettingsRoot(), kEditSection, true);
    std::string folder;
    // The trailing slash leaves a folder without a file name. When the settings yield no folder,
    // the dialog name stays as it was.
    if (key.WorkDir(folder)) dialogFileName_ = folder + "/";
}

void EditFrame::DropFiles(const std::vector<std::string>& names) {
    if (!AcceptsDrops() || names.empty() || !edit_) return;
    if (win::Window* main = win::App::Instance().GetMainWindow())
        if (QWidget* w = main->Widget()) w->activateWindow();
    // Asked before the dialog name changes, so a refusal leaves the editor untouched. Only the
    // first of several dropped files is opened.
    if (!edit_->CanClear()) return;
    edit_->SetDialogFileName(names.front());
    edit_->SetModified(false);
    edit_->OpenWithFormat(false, true);
}

bool EditFrame::OpenRecent(win::UINT id) {
    if (!edit_ || id < win::UINT(shell::CM_WINRECENT_FIRST) ||
        id > win::UINT(shell::CM_WINRECENT_LAST))
        return DMDIChild::OpenRecent(id);
    std::string name;
    // The distance from the first command is the index in the list, so the first command opens
    // entry 0. Commands outside the range go to the base class.
    if (!EditRecentList(false)->GetEntry(int32_t(id) - shell::CM_WINRECENT_FIRST, name) ||
        name.empty())
        return false;
    edit_->SetDialogFileName(name);
    return edit_->OpenWithFormat(false, true);
}

bool EditFrame::OpenRecentSecond(win::UINT id) {
    if (!edit_ || id < win::UINT(shell::CM_WINRECENT2_FIRST) ||
        id > win::UINT(shell::CM_WINRECENT2_LAST))
        return DMDIChild::OpenRecentSecond(id);
    // OpenFile does not ask about unsaved text itself, so it is asked here, before the folder
    // dialog appears.
    if (!edit_->CanClear()) return false;
    std::string folder;
    if (!EditRecentList(true)->GetEntry(int32_t(id) - shell::CM_WINRECENT2_FIRST, folder) ||
        folder.empty())
        return false;
    win::FileDialogRequest request;
    request.owner = this;
    request.mustExist = true;
    request.title = "Datei öffnen";
    request.filter = kEditorFilter;
    edit_->DialogFilter(request.filterIndex, request.defaultExt);
    request.initialName = folder + "/";
    const win::FileDialogResult result = win::RunFileDialog(request);
    if (!result.accepted || result.names.empty()) return false;
    // The present mode is kept whatever the extension; a file that is not RTF, picked in rich
    // mode, goes through OpenFile's second try as text.
    return edit_->OpenFile(result.names.front().c_str());
}
