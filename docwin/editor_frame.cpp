// The editor window and its control: keys, menus, formatting and the caption.
#include "docwin/editor_frame.h"

#include "core/datasets/color_table.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "docwin/docwin_resources.h"
#include "platform/qt/accel.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "shell/app/app_services.h"
#include "shell/client/velquo.h"
#include "shell/shell_messages.h"
#include "uikit/controls/small_helpers.h"
#include "uikit/dialogs/color_dialog.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/settings/profile_key.h"
#include "datafiles/path_names.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The help topic of the editor when the caret stands on no known word.
constexpr int32_t kEditorHelpContext = 7687;
// The colours of the text and highlight commands, made on first use.
ColorTable& TextColors(bool highlight) {
    // One table serves the text colour and one the highlight. Both are function statics shared by
    // all editors, and the made flag keeps InitDefault from running again and overwriting a table
    // that was changed in the meantime.
    static ColorTable tables[2];
    static bool made[2] = {false, false};
    const int i = highlight ? 1 : 0;
    if (!made[i]) {
        tables[i].InitDefault();
        made[i] = true;
    }
    return tables[i];
}

// Red sits in the lowest byte, as in a Windows COLORREF, so the value can't go to QColor as a
// plain RGB number. 0x00FF8000 gives red 0, green 128, blue 255; the top byte is ignored.
QColor FromColorRef(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The font height in pixels of a character format (points at 96 pixels per inch).
int32_t PixelHeight(const QFont& font) {
    // Qt reports a pixel size of -1 for a font that was set in points. The points are then
    // converted, 12 points giving 12 * 96 / 72 = 16 pixels, with 1 as the lower limit because
    // setPixelSize needs a positive value.
    if (font.pixelSize() > 0) return font.pixelSize();
    return std::max(1, int32_t(std::lround(font.pointSizeF() * 96.0 / 72.0)));
}

} // namespace

// --- FileEdit ---------------------------------------------------------------------------

FileEdit::FileEdit(EditFrame* frame) : frame_(frame) {
    setObjectName(QStringLiteral("FileEdit"));
    setAcceptDrops(true);
    setTabChangesFocus(false);
    // The signal comes only when the flag flips, and only the change to modified is passed on. The
    // call names the base class on purpose: EditFrame's own ModifiedState would set the document's
    // flag again from inside its signal.
    QObject::connect(document(), &QTextDocument::modificationChanged, this, [this](bool on) {
        if (frame_ && on) frame_->DMDIChild::ModifiedState(1);
    });
}

bool FileEdit::IsModified() const {
    return document()->isModified();
}

void FileEdit::SetModified(bool modified) {
    document()->setModified(modified);
}

int32_t FileEdit::SelStart() const {
    return int32_t(textCursor().selectionStart());
}

int32_t FileEdit::SelEnd() const {
    return int32_t(textCursor().selectionEnd());
}

void FileEdit::SetSelection(int32_t start, int32_t end) {
    // characterCount includes the closing paragraph separator, so the last valid caret position is
    // one less; an empty document has count 1 and allows position 0 only. Both ends are clamped,
    // because setPosition refuses a position outside the document.
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(start, 0, last));
    // The caret ends up at `end` and the anchor at `start`, so a start behind the end gives a
    // backward selection.
    cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void FileEdit::SetRichMode(bool rich) {
    // Only the selection bit is carried over from the old format; the rich or plain bit is set
    // anew. This changes the mode but not the text, so a conversion has to follow up with
    // ReplaceText.
    streamFormat_ = (streamFormat_ & kStreamSelection) | (rich ? kStreamRtf : kStreamText);
    setAcceptRichText(rich);
    if (!rich) {
        // Plain text shows in the control's one font.
        EnsurePlainFont();
        if (fontHolder_.font) {
            setFont(*fontHolder_.font);
            document()->setDefaultFont(*fontHolder_.font);
        }
    }
}

void FileEdit::EnsurePlainFont() {
    // An existing font stays, so a size chosen with ChangeFont in plain mode survives a change to
    // rich text and back.
    if (fontHolder_.font) return;
    fontHolder_.font = std::make_unique<QFont>(QStringLiteral("Courier New"));
    fontHolder_.font->setPixelSize(13);
}

void FileEdit::ReplaceText(const QString& plain) {
    // Clearing and inserting touch the document's modified flag, so it is noted first and put back
    // at the end. The undo history is lost with clear().
    const bool modified = IsModified();
    clear();
    // The branch depends on the mode, so callers must have called SetRichMode before. Rich text
    // gets its font as a character format, while plain text takes the control's font.
    if (RichText()) {
        QTextCursor cursor(document());
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Courier New")});
        cursor.insertText(plain, format);
    } else {
        setPlainText(plain);
    }
    SetModified(modified);
}

void FileEdit::SetupWindow() {
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Courier New")});
    setCurrentCharFormat(format);
    SetModified(false);
    // In description mode the stream format stays as it was set before. The font is still prepared
    // below, because SetRichMode, which would otherwise make it, is skipped then.
    if (!descriptionMode_) SetRichMode(false);
    EnsurePlainFont();
    if (!RichText() && fontHolder_.font) setFont(*fontHolder_.font);
}

bool FileEdit::CanClose() {
    // A description closes without the question about saving.
    if (descriptionMode_) return true;
    return CanClear();
}

// Tells whether the present text may be thrown away. Unmodified text and the answer No allow it,
// Cancel refuses, and with Yes the result of Save decides, so a save that reports false also keeps
// the text.
bool FileEdit::CanClear() {
    if (!IsModified()) return true;
    const std::string name = fileName_.empty() ? std::string("(unbenannt)") : fileName_;
    const std::string text =
        "Der Text in " + name + " wurde geändert.\n\nSollen die Änderungen gespeichert werden?";
    const int answer = win::ShowMessageBox(frame_, text, frame_->GetWindowText(),
                                           win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDYES) return Save();
    return answer == win::IDNO;
}

void FileEdit::NewFile() {
    // The question must come before anything is reset, so that a refusal leaves text, name and
    // caption untouched.
    if (!CanClear()) return;
    takenOver_ = false;
    clear();
    // Clearing can itself mark the document as modified, so the flag is reset after it. The file
    // name must also be empty before SetDocTitle builds the caption from it; a title given by the
    // user stays.
    SetModified(false);
    fileName_.clear();
    SetDocTitle();
}

void FileEdit::ToPlainText() {
    // Works as a toggle: in plain mode the command turns to rich text instead. ToRichText does the
    // same the other way round, and the two can't call each other endlessly, since each converts
    // in the mode in which the other hands over.
    if (!RichText()) {
        ToRichText();
        return;
    }
    // An empty document has nothing to lose and is converted without asking. Any answer other than
    // Yes leaves text and mode alone.
    if (!document()->isEmpty() &&
        win::ShowMessageBox(frame_,
                            "Achtung: Bei der Umwandlung in reines Textformat gehen die meisten "
                            "Rich-Text Formatierungen verloren!\nTrotzdem fortsetzen?",
                            "Textformat wählen:", win::MB_YESNO | win::MB_ICONQUESTION) !=
            win::IDYES)
        return;
    // The text is read while the document is still rich, then the mode is set, and only then is
    // the text put back, because ReplaceText chooses its way by the new mode.
    const QString plain = toPlainText();
    SetRichMode(false);
    ReplaceText(plain);
}

void FileEdit::ToRichText() {
    if (RichText()) {
        ToPlainText();
        return;
    }
    // No question is needed in this direction, as plain text holds no character formats that could
    // be lost.
    const QString plain = toPlainText();
    SetRichMode(true);
    ReplaceText(plain);
}

void FileEdit::ChangeFont(double step) {
    // In plain mode the change applies to the whole window: the new font is kept in fontHolder_
    // and set on both the control and the document. A step of 0 comes from the font command, 0.1
    // and -0.1 from the larger and smaller commands.
    if (!RichText()) {
        ChangeWindowFont(fontHolder_, nullptr, step);
        if (fontHolder_.font) {
            setFont(*fontHolder_.font);
            document()->setDefaultFont(*fontHolder_.font);
            viewport()->update();
        }
        return;
    }
    // Rich text: the selection's font is the base, the result its new format.
    FontHolder holder;
    QFont base = currentCharFormat().font();
    // The base is brought to a pixel size before it is copied into the holder, so that the
    // comparison below sees a difference only when ChangeWindowFont really changed something.
    base.setPixelSize(PixelHeight(base));
    holder.font = std::make_unique<QFont>(base);
    ChangeWindowFont(holder, nullptr, step);
    if (!holder.font || *holder.font == base) return;
    QTextCharFormat format;
    format.setFontFamilies({holder.font->family()});
    // Character formats hold points, so the pixels are converted back: 16 pixels give 16 * 72 / 96
    // = 12 points.
    format.setFontPointSize(holder.font->pixelSize() * 72.0 / 96.0);
    // Weight, italic, underline and strikeout are taken over only for the font command. A mere
    // change of size leaves them out of the merged format, so a selection with some bold words
    // keeps them as they are.
    if (step == 0) {
        format.setFontWeight(holder.font->bold() ? QFont::Bold : QFont::Normal);
        format.setFontItalic(holder.font->italic());
        format.setFontUnderline(holder.font->underline());
        format.setFontStrikeOut(holder.font->strikeOut());
    }
    // Merging changes just the properties set in `format`. Without a selection it applies to the
    // text typed next.
    mergeCurrentCharFormat(format);
}

void FileEdit::ToggleCharacter(int id) {
    if (!RichText()) return;
    const int32_t state = CommandState(id);
    // State 2, a selection that has the property only in part, counts as off. The first call
    // therefore gives it to the whole selection, and the second takes it away.
    const bool on = state != 1;
    QTextCharFormat format;
    switch (id) {
    case CM_EDIT_BOLD:
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case CM_EDIT_ITALIC:
        format.setFontItalic(on);
        break;
    case CM_EDIT_UNDERLINE:
        format.setFontUnderline(on);
        break;
    case CM_EDIT_STRIKEOUT:
        format.setFontStrikeOut(on);
        break;
    default:
        return;
    }
    mergeCurrentCharFormat(format);
}

void FileEdit::SetAlignment(Qt::Alignment alignment) {
    if (!RichText()) return;
    setAlignment(alignment);
}

void FileEdit::ToggleBullet() {
    if (!RichText()) return;
    QTextCursor cursor = textCursor();
    if (cursor.currentList()) {
        // Every paragraph of the selection leaves the list.
        const int end = cursor.selectionEnd();
        QTextBlock block = document()->findBlock(cursor.selectionStart());
        // The comparison includes a paragraph that begins exactly at the end of the selection.
        // Paragraphs without a list are passed through as well and also get indent 0.
        while (block.isValid() && block.position() <= end) {
            if (QTextList* l = block.textList()) l->remove(block);
            QTextCursor c(block);
            // The format must be read after the removal. It carries the paragraph's list
            // membership, so an older copy written back by setBlockFormat would put the paragraph
            // into the list again.
            QTextBlockFormat f = block.blockFormat();
            // On removal Qt adds the list's indent to the paragraph, which would leave the text
            // shifted to the right.
            f.setIndent(0);
            c.setBlockFormat(f);
            block = block.next();
        }
        return;
    }
    QTextListFormat format;
    format.setStyle(QTextListFormat::ListDisc);
    cursor.createList(format);
}

void FileEdit::ChooseColor(bool highlight) {
    if (!RichText()) return;
    ColorTable& table = TextColors(highlight);
    const int32_t index = ChooseColorIndex(frame_, &table, 0);
    // A negative index means that no colour was chosen, and the format stays as it is.
    if (index < 0) return;
    const uint32_t color = table.Get(index);
    QTextCharFormat format;
    if (highlight)
        format.setBackground(FromColorRef(color));
    else
        format.setForeground(FromColorRef(color));
    mergeCurrentCharFormat(format);
}

// Returns -1 for a command that is unavailable, 0 for off, 1 for on and 2 for a mixed selection.
// ToggleCharacter and CeEdit both rely on these values. The range tests need the command ids of
// each group to stay consecutive, with bold and strikeout, left and bullet as the outer ones.
int32_t FileEdit::CommandState(int id) const {
    const bool formatting = (id >= CM_EDIT_BOLD && id <= CM_EDIT_STRIKEOUT) ||
                            id == CM_EDIT_HIGHLIGHT || id == CM_EDIT_COLOR ||
                            (id >= CM_EDIT_LEFT && id <= CM_EDIT_BULLET);
    if (formatting && !RichText()) return -1;
    if (id == CM_EDIT_RICHTEXT) return RichText() ? 1 : 0;
    if (id == CM_EDIT_PLAINTEXT) return RichText() ? 0 : 1;
    if (id == CM_EDIT_TITLE) return title_.empty() ? 0 : 1;
    const QTextCursor cursor = textCursor();
    if (id >= CM_EDIT_BOLD && id <= CM_EDIT_STRIKEOUT) {
        auto has = [id](const QTextCharFormat& f) {
            switch (id) {
            case CM_EDIT_BOLD:
                return f.fontWeight() >= QFont::Bold;
            case CM_EDIT_ITALIC:
                return f.fontItalic();
            case CM_EDIT_UNDERLINE:
                return f.fontUnderline();
            default:
                return f.fontStrikeOut();
            }
        };
        // Without a selection the state is that of the format the next typed character would get.
        if (!cursor.hasSelection()) return has(currentCharFormat()) ? 1 : 0;
        // Every character of the selection is looked at: all, some or none.
        int withIt = 0, without = 0;
        QTextCursor probe(document());
        // charFormat describes the character before the cursor, hence the start at one past the
        // selection's beginning and the inclusive end. For a selection from 3 to 5 the probe
        // stands at 4 and 5 and so reads the characters at 3 and 4.
        for (int p = cursor.selectionStart() + 1; p <= cursor.selectionEnd(); ++p) {
            probe.setPosition(p);
            (has(probe.charFormat()) ? withIt : without)++;
            if (withIt && without) return 2;
        }
        return withIt ? 1 : 0;
    }
    if (id >= CM_EDIT_LEFT && id <= CM_EDIT_RIGHT) {
        const Qt::Alignment a = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        // Justified text matches neither test and is shown as left aligned.
        const int shown = (a & Qt::AlignHCenter) ? CM_EDIT_CENTER
                          : (a & Qt::AlignRight) ? CM_EDIT_RIGHT
                                                 : CM_EDIT_LEFT;
        return shown == id ? 1 : 0;
    }
    if (id == CM_EDIT_BULLET) return cursor.currentList() ? 1 : 0;
    // Commands without a state of their own end here with 0, which CeEdit turns into plainly
    // enabled.
    return 0;
}

void FileEdit::TitleDialog() {
    char line[kCommentLineWidth + 1] = {};
    // A title longer than kCommentLineWidth bytes is cut here, and the dialog edits the cut copy.
    std::snprintf(line, sizeof line, "%s", title_.c_str());
    const bool hadTitle = !title_.empty();
    CmntDialog dialog(frame_, line, int32_t(sizeof line), nullptr,
                      "Titel für Datenansicht vorgeben (leer für automatische Titelerzeugung)");
    dialog.SetSkipButton(true, "&Automatischer Titel");
    const int result = dialog.Execute();
    // OK with an empty line has the same effect as the skip button: the title becomes empty and
    // the caption is made automatically. Any other result leaves title and caption unchanged.
    if (result == win::IDOK) {
        title_ = line;
    } else if (result == kCommentSkipResult) {
        title_.clear();
    } else {
        return;
    }
    if (title_.empty() && hadTitle) frame_->SetCaption(frame_->OwnCaption().c_str());
    SetDocTitle();
}

namespace {} // namespace

// Builds the caption from the title, the two file names and takenOver_, so it has to be called
// after each change to one of them. A title comes first, then the name of a taken over file, then
// the current file name, and last the frame's own caption.
void FileEdit::SetDocTitle() {
    if (!frame_) return;
    std::string caption;
    if (!title_.empty()) {
        caption = title_;
        // With a title, file names show up only for a taken over text. A trailing space in the
        // title asks for the dialog's file name: "Messung " and "a.txt" give "Messung (~ a.txt)",
        // while "Messung" stands alone.
        if (takenOver_ && (!fileName_.empty() || !dialogFileName_.empty())) {
            if (!fileName_.empty())
                caption += " - " + fileName_;
            else if (title_.back() == ' ')
                caption += "(~ " + LastPathPart(dialogFileName_) + ")";
        }
    } else if (takenOver_ && !dialogFileName_.empty() && fileName_.empty()) {
        // The "~" marks a text that was taken over and no longer has a file name of its own, for
        // example "Editor 1 - (~ a.txt)".
        caption = frame_->OwnCaption() + " - (~ " + LastPathPart(dialogFileName_) + ")";
    } else if (!fileName_.empty()) {
        caption = frame_->OwnCaption() + " - " + fileName_;
    } else {
        caption = frame_->OwnCaption();
    }
    frame_->SetCaption(caption.c_str());
}

void FileEdit::keyPressEvent(QKeyEvent* event) {
    // The key is used up here and doesn't reach QTextEdit.
    if (event->key() == Qt::Key_Menu) {
        const QPoint corner = mapToGlobal(QPoint(0, 0));
        frame_->ContextMenu(corner.x(), corner.y());
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void FileEdit::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    // The keyboard's menu key opens the menu at the control's top left corner.
    if (event->reason() == QContextMenuEvent::Keyboard) at = mapToGlobal(QPoint(0, 0));
    // The base class is not called, so the frame's menu takes the place of Qt's standard one.
    frame_->ContextMenu(at.x(), at.y());
}

bool FileEdit::canInsertFromMimeData(const QMimeData* source) const {
    // Without this, data holding only files could be refused before insertFromMimeData gets to see
    // it.
    if (source->hasUrls()) return true;
    return QTextEdit::canInsertFromMimeData(source);
}

void FileEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasUrls()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // As soon as the data has URLs, nothing is inserted as text. Local files go to the frame by
    // name; other URLs, such as web addresses, are left out, so the list can be empty.
    std::vector<std::string> names;
    for (const QUrl& url : source->urls())
        if (url.isLocalFile()) names.push_back(win::FromQString(url.toLocalFile()));
    frame_->DropFiles(names);
}

// --- EditFrame --------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(
    EditFrame, DMDIChild, win::OnCommandRange<&EditFrame::CmEdit>(CM_EDIT_UNDO, CM_EDIT_REDO),
    win::OnCommandRange<&EditFrame::CmEdit>(CM_EDIT_NEW, CM_EDIT_SAVEAS),
    win::OnCommandRange<&EditFrame::CmEdit>(CM_EDIT_FIND, CM_EDIT_FINDNEXT),
    win::OnCommandRange<&EditFrame::CmEdit>(CM_EDIT_OPENFORMAT, CM_EDIT_PLAINTEXT + 1),
    win::OnCommand<&EditFrame::CmPrint>(CM_EDIT_PRINTALT),
    win::OnCommand<&EditFrame::CmHelp>(shell::CM_HELPACTIVE),
    win::OnCommandEnableRange<&EditFrame::CeEdit>(CM_EDIT_OPENFORMAT, CM_EDIT_PLAINTEXT + 1))

EditFrame::EditFrame(Velquo* client, const char* caption, int32_t windowId)
    : DMDIChild(client, caption, windowId), ownCaption_(caption ? caption : "") {
    // The menus must be registered before SetupWindow and ContextMenu load them. A null caption is
    // kept as an empty string, which makes SetupWindow form one from the window id.
    RegisterDocwinResources();
}

EditFrame::EditFrame(Velquo* client, const char* caption, int32_t* counter)
    : DMDIChild(client, caption, counter), ownCaption_(caption ? caption : "") {
    RegisterDocwinResources();
}

EditFrame::~EditFrame() = default;

void EditFrame::MakeEdit() {
    QWidget* area = ViewArea();
    // A second call does nothing, so there is one control per frame. The layout makes it a child
    // of the view area, which then owns and deletes it.
    if (!area || edit_) return;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new FileEdit(this);
    layout->addWidget(edit_);
}

void EditFrame::SetupWindow() {
    DMDIChild::SetupWindow();
    SetMenuDescr(win::MenuDescr::Load(kEditorMenu, {1, 3, -1, -1, 0, 0}));
    // A caption from the counter ("Editor %d") is made once the id is known.
    if (ownCaption_.empty()) {
        char caption[32];
        // The window ids of editors are counted from 5202, so id 5203 becomes "Editor 1".
        std::snprintf(caption, sizeof caption, "Editor %d", int(WindowId() - 5202));
        ownCaption_ = caption;
        SetCaption(caption);
    }
    MakeEdit();
    // MakeEdit creates nothing when there is no view area, so edit_ can still be null here and in
    // the frame's other methods, which is why they test it.
    if (!edit_) return;
    edit_->SetupWindow();
    edit_->StartDialogsInWorkFolder();
}

bool EditFrame::PreProcessMsg(win::MSG& msg) {
    // The window's keys come before the main window's.
    if (msg.message == win::WM_KEYDOWN || msg.message == win::WM_SYSKEYDOWN)
        if (const win::AccelTable* keys = win::FindAccelTable(AcceleratorId()))
            if (const int command = keys->Lookup(msg)) {
                // Keys of the client's commands (the project ones) go on to it.
                win::Window::RouteCommand(this, win::UINT(command));
                // The key counts as handled even if no one acts on the command, so the text
                // control doesn't receive it as typing too.
                return true;
            }
    return DMDIChild::PreProcessMsg(msg);
}

void EditFrame::ContextMenu(int x, int y) {
    if (!edit_) return;
    const std::unique_ptr<win::Menu> menu =
        win::Menu::Load(edit_->RichText() ? kEditorRichContext : kEditorPlainContext);
    if (!menu) return;
    const int command =
        win::TrackPopupMenu(*menu, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD, x, y, this);
    // The choice takes the same route as a menu or key command and arrives in CmEdit. 0 means that
    // the menu was closed without a choice.
    if (command > 0) win::Window::RouteCommand(this, win::UINT(command));
}

void EditFrame::CmHelp() {
    if (!edit_) return;
    // The word at the caret with up to 30 characters on either side.
    const QString all = edit_->toPlainText();
    // The caret is passed relative to the cut-out piece. With the caret at 100 in a long text, the
    // piece runs from 70 to 130 and the offset is 30; with the caret at 10 it starts at 0 and the
    // offset is 10.
    const int start = std::max(0, edit_->SelStart() - 30);
    const int end = std::min(int(all.size()), edit_->SelEnd() + 30);
    const std::string around = win::FromQString(all.mid(start, end - start));
    ShowHelpForWordAt(this, kEditorHelpContext, around.c_str(), edit_->SelStart() - start);
}

// The response table sends whole id ranges here, so ids without a case can arrive and are ignored
// by the default branch.
void EditFrame::CmEdit(win::UINT id) {
    if (!edit_) return;
    switch (int(id)) {
    case CM_EDIT_UNDO:
        edit_->undo();
        return;
    case CM_EDIT_REDO:
        edit_->redo();
        return;
    case CM_EDIT_CUT:
        edit_->cut();
        return;
    case CM_EDIT_COPY:
        edit_->copy();
        return;
    case CM_EDIT_PASTE:
        edit_->paste();
        return;
    case CM_EDIT_DELETE:
        // Removes the selection only; without one nothing happens.
        edit_->textCursor().removeSelectedText();
        return;
    case CM_EDIT_CLEAR:
        // Unlike the New command, this empties the text without asking and keeps the file name.
        edit_->clear();
        return;
    case CM_EDIT_NEW:
        edit_->NewFile();
        return;
    case CM_EDIT_FIND:
    case CM_EDIT_REPLACE:
        edit_->Search();
        return;
    case CM_EDIT_FINDNEXT:
        edit_->FindNext();
        return;
    case CM_EDIT_OPEN:
        edit_->Open();
        return;
    case CM_EDIT_SAVE:
        edit_->Save();
        return;
    case CM_EDIT_SAVEAS:
        edit_->SaveAsWithFormat(true);
        return;
    case CM_EDIT_OPENFORMAT:
        edit_->InsertOrOpen();
        return;
    case CM_EDIT_SAVEFORMAT:
        edit_->SaveAsWithFormat(false);
        return;
    case CM_EDIT_PAGESETUP:
        CmPageSetup();
        return;
    case CM_EDIT_PREVIEW:
        CmPreview();
        return;
    case CM_EDIT_PRINT:
        CmPrint();
        return;
    case CM_EDIT_SELECTALL:
        edit_->selectAll();
        return;
    case CM_EDIT_TITLE:
        edit_->TitleDialog();
        return;
    case CM_EDIT_BOLD:
    case CM_EDIT_ITALIC:
    case CM_EDIT_UNDERLINE:
    case CM_EDIT_STRIKEOUT:
        edit_->ToggleCharacter(int(id));
        return;
    case CM_EDIT_HIGHLIGHT:
    case CM_EDIT_COLOR:
        edit_->ChooseColor(id == CM_EDIT_HIGHLIGHT);
        return;
    case CM_EDIT_FONT:
        edit_->ChangeFont(0);
        return;
    case CM_EDIT_FONTLARGER:
        edit_->ChangeFont(0.1);
        return;
    case CM_EDIT_FONTSMALLER:
        edit_->ChangeFont(-0.1);
        return;
    case CM_EDIT_LEFT:
        edit_->SetAlignment(Qt::AlignLeft);
        return;
    case CM_EDIT_CENTER:
        edit_->SetAlignment(Qt::AlignHCenter);
        return;
    case CM_EDIT_RIGHT:
        edit_->SetAlignment(Qt::AlignRight);
        return;
    case CM_EDIT_BULLET:
        edit_->ToggleBullet();
        return;
    case CM_EDIT_RICHTEXT:
        edit_->ToRichText();
        return;
    case CM_EDIT_PLAINTEXT:
        edit_->ToPlainText();
        return;
    default:
        return;
    }
}

void EditFrame::CeEdit(win::CommandEnabler& enabler) {
    if (!edit_) return;
    const int32_t state = edit_->CommandState(int(enabler.id));
    // Formatting commands are greyed in plain mode, where CommandState gives -1.
    if (state < 0) {
        enabler.Enable(false);
        return;
    }
    switch (int(enabler.id)) {
    case CM_EDIT_BOLD:
    case CM_EDIT_ITALIC:
    case CM_EDIT_UNDERLINE:
    case CM_EDIT_STRIKEOUT:
    case CM_EDIT_LEFT:
    case CM_EDIT_CENTER:
    case CM_EDIT_RIGHT:
    case CM_EDIT_BULLET:
    case CM_EDIT_RICHTEXT:
    case CM_EDIT_PLAINTEXT:
    case CM_EDIT_TITLE:
        // The state goes on unchanged, so 2 reaches SetCheck for a selection that is only partly
        // bold, italic, underlined or struck out.
        enabler.SetCheck(state);
        return;
    default:
        enabler.Enable(true);
        return;
    }
}

bool EditFrame::DocumentCanClose() {
    // Without a control there is no text to lose, so closing is allowed.
    return !edit_ || edit_->CanClose();
}

bool EditFrame::ModifiedState(int32_t code) {
    if (!edit_) return DMDIChild::ModifiedState(code);
    // Code -4 separates the text from its file. The taken over mark is set and the name emptied
    // before SetDocTitle, which needs both to choose the "(~ ...)" form of the caption. The text
    // then counts as unmodified.
    if (code == -4) {
        if (!edit_->FileName().empty()) {
            edit_->SetTakenOver(true);
            edit_->SetFileName("");
            edit_->SetDocTitle();
        }
        edit_->SetModified(false);
        return DMDIChild::ModifiedState(code);
    }
    if (code < 0) {
        // Before a negative code goes to the base class, the base is brought in line with the
        // document's flag, so that it answers from the present state of the text.
        DMDIChild::ModifiedState(edit_->IsModified() ? 1 : 0);
        return DMDIChild::ModifiedState(code);
    }
    // Codes from 0 upwards set the document's flag. If that turns it on, the connection made in
    // FileEdit's constructor already reports 1 to the base class, and the call below then passes
    // on the code itself.
    edit_->SetModified(code != 0);
    return DMDIChild::ModifiedState(code);
}
