// The command window.
#include "docwin/cmd_frame.h"

#include "core/strings/str_printf.h"

#include "docwin/cmd_access.h"
#include "cmdlang/data_set_access.h"
#include "docwin/text_record.h"
#include "platform/files/native_path.h"
#include "cmdlang/cmd_dialog_requests.h"
#include "cmdlang/clipboard_request.h"
#include "cmdlang/cmd_symbols.h"
#include "cmdlang/file_requests.h"
#include "core/strings/new_str.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "platform/qt/system_clipboard.h"
#include "shell/client/client_request.h"
#include "docwin/client_forward.h"
#include "docwin/cmd_text_view.h"
#include "docwin/docwin_resources.h"
#include "platform/qt/accel.h"
#include "platform/qt/desktop_trash.h"
#include "platform/qt/held_keys.h"
#include "platform/qt/keys.h"
#include "platform/qt/menu.h"
#include "shell/app/app_services.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/settings/profile_key.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_print.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/grid/grid_input_dialog.h"
#include "uikit/dialogs/message_boxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kRunCaption = "Befehldatei ausführen:";
constexpr const char* kCloseCaption = "Befehldatei schließen:";
constexpr const char* kLineCaption = "Befehlszeile:";
// F1 in a question of INPUT whose command file gave no hint: the help of INPUT.
constexpr int32_t kInputStatementHelp = 7802;
// The key WM_CMDRUNFILE carries in wParam; other values run nothing.
constexpr win::WPARAM kRunFileKey = 17;

// Statements run with the edit's painting held back. A window that comes up
// meanwhile (a box or file dialog of the run, of the client or of Qt) waits for
// the person: the edit paints again while it stands, as the window under it.
class WindowShownWatch : public QObject {
public:
    WindowShownWatch(QWidget* edit, std::function<void()> shown)
        : QObject(edit), edit_(edit), shown_(std::move(shown)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && !edit_->updatesEnabled()) {
            auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && w != edit_->window() && type != Qt::ToolTip && type != Qt::Popup)
                shown_();
        }
        return false;
    }

private:
    QWidget* edit_;
    std::function<void()> shown_;
};

// The edit control: Enter and Escape go to the frame, keys are swallowed while a
// PAUSE or a message box waits (keys typed during a run wait in the frame's held
// keys and do not get here before it ends), and dropped files go to the frame.
class CmdEditWidget : public CmdTextView {
    // Whether the key types a character or takes one away: only such keys change
    // the window. Ctrl, Shift or an arrow key alone (as Strg+Umschalt+O begins)
    // leave the project as it was saved.
    static bool TypesOrDeletes(const QKeyEvent& event) {
        switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Tab:
            return true;
        default:
            return !event.text().isEmpty();
        }
    }

public:
    explicit CmdEditWidget(CmdFrame* frame) : frame_(frame) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (frame_->WaitState() != 0 && key != Qt::Key_Escape) return;
        if (frame_->TranslateKey(key, event->modifiers())) return;
        if (key == Qt::Key_Escape) {
            frame_->OnEscape();
            return;
        }
        if (TypesOrDeletes(*event)) frame_->ModifiedState(1);
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (event->modifiers() & Qt::ControlModifier) {
                frame_->InsertLineBreak();
            } else {
                frame_->OnEnter();
            }
            return;
        }
        CmdTextView::keyPressEvent(event);
    }
    void PasteRefused() override {
        ErrorBoxTitled(frame_, win::kClipboardOwnerSilentText, "Fehler beim Einfügen");
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        frame_->ContextMenu(event->globalPos().x(), event->globalPos().y());
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
            return;
        }
        CmdTextView::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
            return;
        }
        CmdTextView::dragMoveEvent(event);
    }
    void dropEvent(QDropEvent* event) override {
        if (!event->mimeData()->hasUrls()) {
            CmdTextView::dropEvent(event);
            return;
        }
        std::vector<std::string> names;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) names.push_back(win::FromQString(url.toLocalFile()));
        event->acceptProposedAction();
        frame_->DropFiles(names, (event->modifiers() & Qt::ControlModifier) != 0);
    }

private:
    CmdFrame* frame_;
};

// Program text with "\r\n" line ends as the input of the statement runner,
// which takes "\n".
std::string RunnerInput(std::string_view text) {
    std::string input;
    input.reserve(text.size());
    for (char c : text)
        if (c != '\r') input.push_back(c);
    return input;
}

// Milliseconds of the coarse monotonic clock. Pump reads it after every line of
// a command file, where the precise clock costs a good part of a short line;
// its resolution of a few milliseconds is well below the intervals it measures.
int64_t CoarseMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool HasExtension(const std::string& name, const char* extension) {
    const QString suffix = QFileInfo(win::ToQString(name)).suffix();
    return suffix.compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

// The program's print function: printed arrays and other formatted output go to
// the command window, which is opened when needed.
int PrintToCommandWindow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = StrPrintfV(format, args);
    va_end(args);
    return OpenCommandWindow(Velquo::Global(), text.c_str());
}

bool MoveToTrash(const char* programPath) {
    return win::MoveToTrash(programPath);
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(CmdFrame, DMDIChild,
                         win::OnCommand<&CmdFrame::CmRunCommandFile>(CM_CMD_RUNFILE),
                         win::OnCommand<&CmdFrame::CmRunBlock>(CM_CMD_RUNBLOCK),
                         win::OnCommand<&CmdFrame::CmLineBreak>(CM_CMD_LINEBREAK),
                         win::OnCommand<&CmdFrame::CmRedrawViews>(CM_CMD_REDRAWVIEWS),
                         win::OnCommand<&CmdFrame::CmClear>(CM_CMD_CLEAR),
                         win::OnCommandRange<&CmdFrame::CmFont>(CM_CMD_FONT, CM_CMD_FONTSMALLER),
                         win::OnCommand<&CmdFrame::CmSelectAll>(CM_CMD_SELECTALL),
                         win::OnCommand<&CmdFrame::CmHelp>(shell::CM_HELPACTIVE),
                         win::OnCommandRange<&CmdFrame::CmEdit>(CM_CMD_UNDO, CM_CMD_REDO),
                         win::OnMessage<&CmdFrame::EvPrint>(WM_CMDPRINT),
                         win::OnMessage<&CmdFrame::EvRunCommandFile>(WM_CMDRUNFILE),
                         win::OnMessage<&CmdFrame::EvSaveSettings>(WM_SAVESETTINGS))

CmdFrame::CmdFrame(Velquo* client, const char* caption)
    : DMDIChild(client, caption, kWindowId), access_(NewCmdAccess(), &DeleteCmdAccess),
      runner_(this, access_.get()), recentFiles_(-CM_CMD_RUNFILE, shell::CM_WINRECENT_FIRST),
      recentFolders_(-CM_CMD_RUNFILE, shell::CM_WINRECENT2_FIRST), client_(client) {
    pumpClock_ = &pumpTicks_;
    recentFiles_.AddExtraItem("Bereinigen");
    recentFolders_.SetPopup("Ver&zeichnisse", "&Suchen", 0);
    recentFolders_.AddExtraItem("S&ortieren");
    recentFolders_.AddExtraItem("Be&reinigen");
    if (client) access_->SetDataSets(client->ScriptChain());
    commandFiles_.SetFilter("Befehlsdateien (*.dcm, *.txt)|*.dcm;*.txt|Alle Dateien (*.*)|*.*|");
    commandFiles_.SetDefaultExtension("dcm");
    commandFiles_.SetFileType(kFileTypeText);
    commandFiles_.SetDialogFlags(kOfnHideReadOnly | kOfnFileMustExist);
    ownFiles_.SetFilter("Alle Dateien (*.*)|*.*|");
    RegisterDocwinResources();
    // The window's edit pop-up takes the main menu's edit group; the main menu's
    // file pop-up, with the project menu, stays.
    SetMenuDescr(win::MenuDescr::Load(kCmdEditMenu, {0, 1, 0, 0, 0, 0}), false);
    target_ = client;
    // Deleting a file with undo moves it into the desktop's trash.
    SetCmdTrashFunction(&MoveToTrash);
    if (!ArryGetPrintFunc()) ArrySetPrintFunc(&PrintToCommandWindow);
}

CmdFrame::~CmdFrame() {
    runner_.CloseAllSources();
}

QWidget* CmdFrame::MakeWidget(QWidget* parentWidget) {
    return DMDIChild::MakeWidget(parentWidget);
}

void CmdFrame::SetupWindow() {
    runner_.ClearExitRequest();
    DMDIChild::SetupWindow();
    // A command file reaches the command window through THIS from the start.
    SetThisWindow(WindowId());
    QWidget* area = ViewArea();
    if (!area) return;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new CmdEditWidget(this);
    edit_->setObjectName(QStringLiteral("CmdEdit"));
    layout->addWidget(edit_);
    // What a person types while statements run goes to the next input line,
    // whole and in order, not into the output; Escape still asks to end the run.
    new WindowShownWatch(edit_, [this] { ShowOutput(); });
    heldKeys_ = std::make_unique<win::HeldKeys>(
        edit_, [this] { return runner_.Running(); }, [](int key) { return key == Qt::Key_Escape; });
    budget_ = kStartBudget;
    checkPoint_ = kStartCheckPoint;
    // The command-file dialog starts in the work folder of the settings, else in
    // the folder used last.
    const ProfileKey key(SettingsRoot(), "Cmd", true);
    recentFolders_.Load(std::make_unique<ProfileKey>(SettingsRoot(), "Cmd", true), "MRU%dDir", 20,
                        1024);
    recentFiles_.Load(std::make_unique<ProfileKey>(SettingsRoot(), "Cmd", true), "MRU%dFile", 10,
                      1024);
    std::string folder;
    if (key.WorkDir(folder)) commandFiles_.SetName((folder + "/").c_str(), 0);
}

bool CmdFrame::TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    const win::AccelTable* keys = win::FindAccelTable(kCmdAccelerators);
    if (!keys) return false;
    win::MSG msg;
    msg.message = win::WM_KEYDOWN;
    msg.wParam = win::VirtualKeyFromQtKey(qtKey, modifiers);
    msg.lParam = win::KeyMessageLParam(false, false, false);
    const int command = keys->Lookup(msg);
    if (command == 0) return false;
    Send(win::WM_COMMAND, win::WPARAM(command), 0);
    return true;
}

void CmdFrame::ContextMenu(int x, int y) {
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(kCmdContextMenu);
    if (!menu) return;
    // The folders go in first so that the files stand right behind the run
    // command and the folders' pop-up behind them.
    recentFolders_.UpdateMenu(*menu);
    recentFiles_.UpdateMenu(*menu);
    const int command =
        win::TrackPopupMenu(*menu, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD, x, y, this);
    if (command <= 0 || OpenRecentCommandFile(command) || OpenRecentCommandFolder(command)) return;
    Send(win::WM_COMMAND, win::WPARAM(command), 0);
}

void CmdFrame::CmRunCommandFile() {
    RunFile(nullptr, true, false);
}

void CmdFrame::CmHelp() {
    if (!edit_) return;
    // The help topic of the command window's statements.
    constexpr int32_t kHelpContext = 7684;
    std::string line(edit_->LineText(edit_->CaretLine()));
    int32_t column = edit_->CaretColumn();
    if (line.size() > 1023) {
        ShowHelpOnId(this, kHelpContext);
        return;
    }
    if (!line.empty() && line[0] == '>') {
        line.erase(0, 1);
        column = std::max(column - 1, 0);
    }
    ShowHelpForWordAt(this, kHelpContext, line.c_str(), column);
}

void CmdFrame::CmRunBlock() {
    if (!edit_) return;
    if (!edit_->HasSelection()) return;
    ExecuteInput(RunnerInput(edit_->SelectedText()));
}

void CmdFrame::CmLineBreak() {
    InsertLineBreak();
}

void CmdFrame::CmRedrawViews() {
    PostClientNotice(caller_, kCrSetChanged, kSetChangedAll);
    PostClientNotice(target_, kCrSetChanged, kSetChangedAll);
}

void CmdFrame::CmClear() {
    ClearWindow();
    ShowPrompt();
}

void CmdFrame::CmFont(win::UINT id) {
    if (!edit_) return;
    if (!font_.font) font_.font = std::make_unique<QFont>(edit_->font());
    const double step = id == CM_CMD_FONTLARGER ? 0.1 : id == CM_CMD_FONTSMALLER ? -0.1 : 0.0;
    ChangeWindowFont(font_, this, step);
    if (font_.font) edit_->setFont(*font_.font);
}

void CmdFrame::CmSelectAll() {
    if (edit_) edit_->SelectAll();
}

void CmdFrame::CmEdit(win::UINT id) {
    if (!edit_) return;
    // The window keeps no undo history (a long run's output would fill it):
    // undo and redo change nothing.
    switch (id) {
    case CM_CMD_CUT:
        edit_->Cut();
        return;
    case CM_CMD_COPY:
        edit_->Copy();
        return;
    case CM_CMD_PASTE:
        edit_->Paste();
        return;
    case CM_CMD_DELETE:
        edit_->RemoveSelectedText();
        return;
    case CM_CMD_CLEARALL:
        ClearWindow();
        return;
    default:
        return;
    }
}

win::LRESULT CmdFrame::EvPrint(win::WPARAM, win::LPARAM text) {
    return PrintText(reinterpret_cast<const char*>(text));
}

win::LRESULT CmdFrame::EvRunCommandFile(win::WPARAM code, win::LPARAM name) {
    if (code != kRunFileKey) return 0;
    const char* file = reinterpret_cast<const char*>(name);
    if (!runner_.OpenSource(file)) return -201;
    return runner_.RunSources(true, false);
}

win::LRESULT CmdFrame::EvSaveSettings(win::WPARAM, win::LPARAM) {
    WriteRecentDir();
    return 0;
}

void CmdFrame::WriteRecentDir() {
    ProfileKey key(SettingsRoot(), "Cmd", true);
    const std::string name = commandFiles_.NameBuffer();
    const size_t slash = name.find_last_of("\\/");
    key.WriteRecentDir(slash == std::string::npos ? nullptr : name.substr(0, slash).c_str());
}

std::string CmdFrame::Text() const {
    FlushOutput();
    return edit_ ? edit_->Text() : std::string();
}

int32_t CmdFrame::TextLength() const {
    return edit_ ? pending_.Length(edit_->Text()) : 0;
}

void CmdFrame::TrimHead() {
    // The first kTrimSize characters of the window text go, line ends counted
    // as two. A line that reaches the limit is cut inside; a line end is never
    // split. A text shorter than the trim (its user deleted some) is kept whole.
    const std::string_view shown = edit_->Text();
    if (pending_.Length(shown) >= kTrimSize) pending_.RemoveHead(shown, kTrimSize);
    pending_.MoveCaretToEnd();
}

void CmdFrame::ReachCheckPoint() {
    if (budget_ < kTrimSize) {
        TrimHead();
        budget_ = kTextLimit - TextLength();
        if (edit_->updatesEnabled()) FlushOutput();
    }
    Pump();
    checkPoint_ = budget_ - kCheckPointGap;
}

void CmdFrame::FlushOutput() const {
    if (edit_ && !pending_.Empty()) pending_.ApplyTo(*edit_);
}

void CmdFrame::AppendText(const char* piece, size_t size, int32_t length) {
    if (!edit_) return;
    // While a run hides the text its output is held back until the text is
    // shown: one piece of a line, or one line end.
    const std::string_view text(piece, size);
    if (!edit_->updatesEnabled() && size_t(length) == size &&
        (text == "\r\n" || text.find_first_of("\r\n") == std::string_view::npos)) {
        AppendHidden(piece, size);
        return;
    }
    FlushOutput();
    edit_->Append(text);
    if (edit_->updatesEnabled()) edit_->MoveCaretToEnd();
    budget_ -= length;
    if (budget_ >= checkPoint_) return;
    ReachCheckPoint();
}

void CmdFrame::AppendHidden(const char* text, size_t size) {
    // AppendOutput hands the text over in pieces: each line's characters, then
    // its line end. The budget is looked at after a piece, so the check point
    // falls behind the piece that holds the character bringing the budget under it.
    size_t pos = 0;
    while (pos < size) {
        const int64_t toCheckPoint = std::max<int64_t>(int64_t{budget_} - checkPoint_ + 1, 1);
        if (toCheckPoint > int64_t(size - pos)) {
            pending_.Append(text + pos, size - pos);
            budget_ -= int32_t(size - pos);
            return;
        }
        const size_t at = pos + size_t(toCheckPoint) - 1;
        size_t end = size;
        if (text[at] == '\r') {
            end = at + 2;
        } else if (text[at] == '\n') {
            end = at + 1;
        } else if (const void* cr = std::memchr(text + at, '\r', size - at)) {
            end = size_t(static_cast<const char*>(cr) - text);
        }
        pending_.Append(text + pos, end - pos);
        budget_ -= int32_t(end - pos);
        pos = end;
        ReachCheckPoint();
    }
}

void CmdFrame::AppendRepeated(const std::string& text, int64_t count) {
    if (count <= 0 || text.empty()) return;
    if (AppendRepeatedHidden(text, count)) return;
    std::string chunk;
    for (int64_t k = 0; k < count; ++k) {
        chunk += text;
        if (chunk.size() >= 8192 || k + 1 == count) {
            AppendOutput(chunk.c_str());
            chunk.clear();
        }
    }
}

bool CmdFrame::AppendRepeatedHidden(const std::string& text, int64_t count) {
    // The text stays a few lines long only where each copy ends a line; then
    // the copies of which the trims leave nothing need not be written.
    const int64_t unit = int64_t(text.size());
    if (!edit_ || edit_->updatesEnabled() || text.find('\r') == std::string::npos ||
        unit * count < 4 * int64_t{kTextLimit} || !OnlyCrLfLineEnds(text.data(), text.size()))
        return false;
    // For each place in a copy, how far the next "\r" is (in this copy or the next).
    std::vector<int64_t> toReturn(text.size());
    int64_t next = int64_t(text.find('\r')) + unit;
    for (int64_t i = unit - 1; i >= 0; --i) {
        if (text[size_t(i)] == '\r') next = i;
        toReturn[size_t(i)] = next - i;
    }
    // The window text now, then the copies: `head` is where the trims have
    // brought its start, `pos` how much of the copies AppendHidden has taken.
    const std::string_view shown = edit_->Text();
    const int64_t before = pending_.Length(shown), total = unit * count;
    const auto charAt = [&](int64_t at) {
        return at < before ? pending_.At(shown, int32_t(at)) : text[size_t((at - before) % unit)];
    };
    int64_t head = 0, pos = 0, length = before;
    int32_t budget = budget_, checkPoint = checkPoint_;
    bool trimmed = false, reached = false;
    while (pos < total) {
        const int64_t toCheckPoint = std::max<int64_t>(int64_t{budget} - checkPoint + 1, 1);
        if (toCheckPoint > total - pos) {
            budget -= int32_t(total - pos);
            length += total - pos;
            break;
        }
        // The piece ends behind the line end at the check point, or before
        // the next line's "\r".
        const int64_t at = pos + toCheckPoint - 1;
        const char c = text[size_t(at % unit)];
        int64_t end = c == '\r' ? at + 2 : c == '\n' ? at + 1 : at + toReturn[size_t(at % unit)];
        end = std::min(end, total);
        budget -= int32_t(end - pos);
        length += end - pos;
        pos = end;
        // ReachCheckPoint, without its pumps.
        if (budget < kTrimSize) {
            if (length >= kTrimSize) {
                int64_t cut = kTrimSize;
                if (cut < length && charAt(head + cut) == '\n') ++cut;
                head += cut;
                length -= cut;
            }
            trimmed = true;
            budget = kTextLimit - int32_t(length);
        }
        checkPoint = budget - kCheckPointGap;
        reached = true;
    }
    if (head < before) return false;
    std::string kept;
    kept.reserve(size_t(length));
    for (int64_t at = head - before; at < total;) {
        const int64_t from = at % unit, n = std::min(unit - from, total - at);
        kept.append(text, size_t(from), size_t(n));
        at += n;
    }
    pending_.RemoveHead(shown, int32_t(before));
    pending_.Append(kept.data(), kept.size());
    if (trimmed) pending_.MoveCaretToEnd();
    budget_ = budget;
    checkPoint_ = checkPoint;
    if (reached) Pump();
    return true;
}

void CmdFrame::AppendOutput(const char* text) {
    if (!text) return;
    const size_t size = std::strlen(text);
    if (edit_ && !edit_->updatesEnabled() && OnlyCrLfLineEnds(text, size)) {
        AppendHidden(text, size);
        return;
    }
    const char* p = text;
    for (;;) {
        const char* lf = std::strchr(p, '\n');
        if (!lf) {
            if (*p) {
                const size_t n = std::strlen(p);
                AppendText(p, n, int32_t(n));
            }
            return;
        }
        size_t n = size_t(lf - p);
        if (n > 0 && p[n - 1] == '\r') --n;
        if (n > 0) AppendText(p, n, int32_t(n));
        NewLine();
        p = lf + 1;
    }
}

void CmdFrame::NewLine() {
    AppendText("\r\n", 2, 2);
}

void CmdFrame::ShowPrompt() {
    AppendText(">", 1, 1);
}

void CmdFrame::InsertLineBreak() {
    if (!edit_) return;
    FlushOutput();
    edit_->InsertText("\r\n");
    budget_ -= 2;
}

void CmdFrame::ClearWindow() {
    pending_.Discard();
    if (edit_) edit_->Clear();
    budget_ = kStartBudget;
    checkPoint_ = kStartCheckPoint;
}

int32_t CmdFrame::PrintText(const char* text) {
    if (runner_.Stopped()) return -1;
    AppendOutput(text);
    return 0;
}

std::vector<uint8_t> CmdFrame::ProjectRecord() const {
    const std::string text = Text();
    if (!edit_) return TextRecord::FromWindowText(text, 0, 0);
    return TextRecord::FromWindowText(text, edit_->SelectionStart(), edit_->SelectionEnd());
}

void CmdFrame::RestoreProjectRecord(const uint8_t* blob, size_t size) {
    if (!edit_) return;
    const WindowText restored = TextRecord::ToWindowText(blob, size);
    ClearWindow();
    edit_->SetText(restored.text);
    budget_ = kTextLimit - TextLength();
    checkPoint_ = budget_ - kCheckPointGap;
    // A lone "\r" or "\n" of the record became a line end of two characters.
    auto viewOffset = [&](int32_t offset) {
        int32_t position = 0;
        const int32_t size = int32_t(restored.text.size());
        for (int32_t k = 0; k < offset && k < size; ++k) {
            const char c = restored.text[size_t(k)];
            const bool lone =
                (c == '\r' && (k + 1 == size || restored.text[size_t(k) + 1] != '\n')) ||
                (c == '\n' && (k == 0 || restored.text[size_t(k) - 1] != '\r'));
            position += lone ? 2 : 1;
        }
        return position;
    };
    edit_->SetSelection(viewOffset(restored.selStart), viewOffset(restored.selEnd));
}

void CmdFrame::ErrorBox(const char* text) {
    ShowOutput();
    ::ErrorBox(this, text);
}

void CmdFrame::FileErrorBox(const char* name, const char* text) {
    ShowOutput();
    ::FileErrorBox(this, name, text, nullptr, 0);
}

bool CmdFrame::AskLongLine(const char* question, const char* caption) {
    ShowOutput();
    return win::ShowMessageBox(this, question, caption, win::MB_YESNO) == win::IDYES;
}

void CmdFrame::ShowOutput() {
    if (!edit_) return;
    FlushOutput();
    if (edit_->updatesEnabled()) return;
    edit_->MoveCaretToEnd();
    edit_->setUpdatesEnabled(true);
}

void CmdFrame::Pump() {
    // Runs after every line of a command file: the clock is read only when the
    // pump clock has ticked since the last look.
    if (waitState_ == 0 && !pumpTicks_.Due()) return;
    pumpTicks_.Take();
    const int64_t now = CoarseMilliseconds();
    if (waitState_ == 0 && now <= quietUntil_) return;
    if (edit_ && !edit_->updatesEnabled() &&
        (waitState_ > 0 || now - lastRepaint_ > kRepaintInterval)) {
        ShowOutput();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (waitState_ == 0) edit_->setUpdatesEnabled(false);
        lastRepaint_ = CoarseMilliseconds();
        NoteQuietTime();
    }
    if (waitState_ > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    // Input is looked at every few milliseconds, not after every line; what
    // it does with the text sees the output so far.
    if (lastPump_ >= 0 && now - lastPump_ <= kPumpInterval) return;
    FlushOutput();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump_ = CoarseMilliseconds();
    NoteQuietTime();
}

void CmdFrame::Restore() {
    if (QWidget* w = Widget(); w && (w->isMinimized() || !w->isVisible())) w->showNormal();
}

void CmdFrame::Activate() {
    Restore();
    // Output printed during a run activates the window again and again: only a
    // change of the active window goes to the MDI area.
    if (auto* client = dynamic_cast<Velquo*>(Parent());
        client && client->Windows().ActiveChild() != this)
        client->Windows().ActivateWindow(this);
    if (edit_) edit_->setFocus();
}

void CmdFrame::BeginStatement() {
    // Commands outside the script may have changed the chain since the last line.
    if (client_) client_->ScriptChain();
    // While statements run the edit is not repainted; Pump shows the output now
    // and then, and the end of the run shows it all.
    if (edit_ && edit_->updatesEnabled()) {
        edit_->setUpdatesEnabled(false);
        lastRepaint_ = CoarseMilliseconds();
        NoteQuietTime();
    }
}

void CmdFrame::RunFinished() {
    if (!runner_.Running()) {
        pumpTicks_.Stop();
        if (heldKeys_) heldKeys_->DeliverLater();
    }
    if (edit_ && !edit_->updatesEnabled()) ShowOutput();
}

void CmdFrame::CloseAfterExit() {
    if (!runner_.ExitRequested()) return;
    runner_.CloseAllSources();
    Post(win::WM_CLOSE);
}

bool CmdFrame::CheckWaitState(bool forStart) {
    if (waitState_ == 1 && forStart) {
        ErrorBoxTitled(this,
                       "Die Kommandozeile befindet sich in einer Warteschleife. Bitte zuerst mit "
                       "'Escape' beenden!",
                       kRunCaption);
        return false;
    }
    if (waitState_ == 2) {
        if (forStart) {
            ErrorBoxTitled(this,
                           "Die Kommandozeile befindet sich in einer Befehlsausführung und "
                           "erwartet eine Eingabe.\nBis zu dieser Eingabe kann keine neue Datei "
                           "ausgeführt werden!",
                           kRunCaption);
        } else {
            ErrorBoxTitled(this,
                           "Die Kommandozeile befindet sich in einer Befehlsausführung und "
                           "erwartet eine Eingabe.\nBis zu dieser Eingabe kann sie nicht "
                           "geschlossen werden!",
                           kCloseCaption);
        }
        return false;
    }
    return true;
}

bool CmdFrame::CanClose() {
    if (!DMDIChild::CanClose() || !CheckWaitState(false)) return false;
    if (waitState_ == 1) waitState_ = 0;
    runner_.CloseAllSources();
    runner_.Stop();
    WriteRecentDir();
    return true;
}

void CmdFrame::ExecuteInput(std::string text) {
    FlushOutput();
    if (edit_) edit_->MoveCaretToEnd();
    NewLine();
    size_t start = 0;
    while (start < text.size() && text[start] == '>')
        ++start;
    text.erase(0, start);
    if (!text.empty()) {
        // The person typing here goes on typing here: a window that the line
        // made or activated stays shown, and the keys come back to this one.
        auto* client = dynamic_cast<Velquo*>(Parent());
        const bool hadKeys = client && client->Windows().ActiveChild() == this;
        const bool echo = runner_.Echo();
        runner_.SetEcho(false);
        runner_.RunText(text.c_str(), false);
        if (!runner_.Echo()) runner_.SetEcho(echo);
        if (hadKeys && IsCreated() && client->Windows().ActiveChild() != this &&
            !runner_.ExitRequested())
            Activate();
        return;
    }
    if (runner_.ExitRequested()) {
        CloseAfterExit();
        return;
    }
    if (waitState_ == 0) ShowPrompt();
}

void CmdFrame::OnEnter() {
    if (!edit_) return;
    if (edit_->HasSelection()) {
        ExecuteInput(RunnerInput(edit_->SelectedText()));
        return;
    }
    const std::string_view line = edit_->LineText(edit_->CaretLine());
    if (line.size() > size_t(kTextLimit)) {
        ErrorBox("Zeile zu lang");
        NewLine();
        return;
    }
    ExecuteInput(std::string(line));
}

void CmdFrame::OnEscape() {
    if (runner_.Running()) {
        // What the person typed after Escape, before the question showed, is
        // the next input line: it waits for the box's answer and does not give it.
        win::KeepKeysTypedBeforeBox();
        if (waitState_ != 0) {
            const int answer =
                win::ShowMessageBox(this,
                                    "Pause beenden?\n<Abbrechen>, um die Programmausführung zu "
                                    "beenden?",
                                    kLineCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            if (answer == win::IDYES) {
                if (waitState_ == 1) waitState_ = 0;
                return;
            }
            if (answer != win::IDCANCEL) return;
            waitState_ = 0;
        } else if (win::ShowMessageBox(this, "Programmausführung beenden?", kLineCaption,
                                       win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES) {
            return;
        }
        runner_.CloseAllSources();
        runner_.Stop();
        return;
    }
    if (waitState_ == 1) {
        waitState_ = 0;
    } else if (waitState_ == 0) {
        runner_.Stop();
    }
}

void CmdFrame::DropFiles(const std::vector<std::string>& names, bool ctrl) {
    if (names.size() == 1 && !ctrl && HasExtension(names[0], "dcm")) {
        // A dropped command file is loaded into the window for the user to look
        // at and run (select and Enter), not executed unasked.
        std::string content;
        if (const FileRead read = ReadCommandFile(names[0], content); read != FileRead::kDone) {
            FileErrorBox(names[0].c_str(),
                         WholeFileReadText(read, "Kann Befehlsdatei nicht öffnen!"));
        } else {
            AppendOutput(content.c_str());
            RememberCommandFile(names[0]);
        }
    } else {
        if (!ctrl) selectedFiles_.clear();
        selectedFiles_.insert(selectedFiles_.end(), names.begin(), names.end());
        char text[96];
        const size_t count = selectedFiles_.size();
        std::snprintf(text, sizeof text, "%d %s bereit zur Bearbeitung.\n", int(count),
                      count == 1 ? "Dateiname" : "Dateinamen");
        AppendOutput(text);
    }
    if (waitState_ == 1) waitState_ = 0;
    CloseAfterExit();
}

void CmdFrame::MessageBoxRequest(CmdRequest& request) {
    const int32_t options = request.result;
    ShowOutput();
    FlushDataChanges();
    const char* text = reinterpret_cast<const char*>(request.param1);
    const char* caption = reinterpret_cast<const char*>(request.param2);
    uint32_t style = uint32_t(request.param3);
    int answer;
    if (options & 2) {
        answer = win::ShowMessageBox(this, text ? text : "", caption ? caption : "", style);
    } else {
        waitState_ = 2;
        answer = win::ShowMessageBox(nullptr, text ? text : "", caption ? caption : "",
                                     style | win::MB_TOPMOST);
        waitState_ = 0;
    }
    request.result = answer;
    if (answer == win::IDCANCEL && !(options & 1)) runner_.Stop();
}

void CmdFrame::InputNumbers(CmdRequest& request) {
    const int32_t options = request.result;
    ShowOutput();
    FlushDataChanges();
    const auto* texts = reinterpret_cast<const CmdInputTexts*>(request.param1);
    auto** targets = reinterpret_cast<double**>(request.param2);
    const int32_t count =
        int32_t(std::clamp<intptr_t>(request.param3, 0, AutoNEditDialog::kMaxRows));
    AutoItem rows[AutoNEditDialog::kMaxRows];
    AutoItem* items[AutoNEditDialog::kMaxRows + 1] = {};
    AutoText labels[AutoNEditDialog::kMaxRows];
    for (int32_t k = 0; k < count; ++k) {
        AutoItem::InitDouble(rows[k], targets[k], -1.797693e308, 1.797693e308, 1);
        items[k] = &rows[k];
        const char* label = texts && texts->prompts[k] ? texts->prompts[k] : "";
        // A label with one leading dot is shown without it as a switch row.
        const bool dotted = label[0] == '.' && label[1] != '.';
        labels[k] = AutoText{dotted ? label + 1 : label, dotted ? 1 : 0};
    }
    const char* hint = texts ? texts->hint : nullptr;
    AutoNEditDialog dialog(
        this, HDialogDef{hint && *hint ? 0 : kInputStatementHelp, 0, hint, nullptr}, items, labels);
    if (texts && texts->title && *texts->title) dialog.SetCaption(texts->title);
    dialog.RunModal();
    InputAnswered(request, options, AutoNEditDialog::Confirmed());
}

void CmdFrame::InputAnswered(CmdRequest& request, int32_t options, bool confirmed) {
    request.result = confirmed ? 1 : 0;
    if (!confirmed && !(options & kMsgBoxGoOn)) runner_.Stop();
}

void CmdFrame::InputDialog(CmdRequest& request) {
    const int32_t options = request.result;
    ShowOutput();
    FlushDataChanges();
    const auto* texts = reinterpret_cast<const CmdInputTexts*>(request.param1);
    const char* caption = texts && texts->title ? texts->title : "";
    const char* label = texts && texts->prompts[0] ? texts->prompts[0] : "";
    const char* hint = texts ? texts->hint : nullptr;
    // F1 shows the hint the command file gave; without one, the help of INPUT.
    const bool hinted = hint && *hint;
    int answer = win::IDCANCEL;
    if (request.type == kReqInputString) {
        auto* text = reinterpret_cast<NewStr*>(request.param3);
        auto dialog = hinted ? std::make_unique<TxtInputDialog>(this, caption, label, text, hint)
                             : std::make_unique<TxtInputDialog>(this, caption, label, text,
                                                                kInputStatementHelp);
        answer = dialog->RunModal();
    } else if (request.type == kReqInputArray) {
        auto* array = reinterpret_cast<Arry*>(request.param3);
        auto dialog = hinted ? std::make_unique<GridInputDialog>(this, caption, label, array, hint)
                             : std::make_unique<GridInputDialog>(this, caption, label, array,
                                                                 kInputStatementHelp);
        dialog->SetEditorFlag(true);
        answer = dialog->RunModal();
    } else {
        GridInputDialog dialog(this, caption, label, reinterpret_cast<d2DSet*>(request.param3),
                               hint, kInputStatementHelp);
        dialog.SetEditorFlag(true);
        answer = dialog.RunModal();
    }
    InputAnswered(request, options, answer == win::IDOK);
}

void CmdFrame::HandleRequest(CmdRequest& request) {
    if (ForwardObjectRequest(request)) return;
    switch (request.type) {
    case kReqExec:
        ExecRequest(request);
        return;
    case kReqTextFile:
        request.result = TextFileRequest(request);
        return;
    case kReqOpenDialog:
    case kReqSaveDialog:
    case kReqPipeDialog:
        FileDialogRequest(request);
        return;
    case kReqFileInfo:
        ServeFileInfoRequest(request);
        return;
    case kReqDelete:
        ServeDeleteRequest(request);
        return;
    case kReqClear:
        ClearWindow();
        request.result = 1;
        return;
    case kReqMessageBox:
        MessageBoxRequest(request);
        return;
    case kReqWindowNumber:
        request.result = int32_t(request.param1 - WindowIdBase(int32_t(request.param1)));
        return;
    case kReqPause: {
        waitState_ = 1;
        FlushDataChanges();
        QTimer::singleShot(int(std::max<intptr_t>(0, request.param1)), Widget(), [this] {
            if (waitState_ == 1) waitState_ = 0;
        });
        request.result = 1;
        return;
    }
    case kReqInputNumbers:
        InputNumbers(request);
        return;
    case kReqInputArray:
    case kReqInputDataSet:
    case kReqInputString:
        InputDialog(request);
        return;
    case kReqPrintArray:
        // The elements reach the window through the program's print function,
        // below the echoed statement like every other answer.
        if (auto* array = reinterpret_cast<Arry*>(request.param1)) {
            runner_.BeginAnswer();
            array->Print(reinterpret_cast<const char*>(request.param2));
        }
        request.result = 1;
        return;
    case kReqSelectedFile:
        if (request.param1 >= 0 && request.param1 < intptr_t(selectedFiles_.size()) &&
            request.param2)
            reinterpret_cast<NewStr*>(request.param2)
                ->Assign(selectedFiles_[size_t(request.param1)].c_str());
        request.result = 1;
        return;
    case kReqSelectFiles: {
        selectedFiles_.clear();
        for (const char* name = reinterpret_cast<const char*>(request.param2); name && *name;
             name += std::strlen(name) + 1)
            selectedFiles_.emplace_back(name);
        request.result = int32_t(selectedFiles_.size());
        return;
    }
    case kReqSelectedCount:
        request.result = int32_t(selectedFiles_.size());
        return;
    default:
        CmdRunnerHost::HandleRequest(request);
        return;
    }
}

CmdFrame* FindCommandWindow(Velquo* client) {
    if (!client) return nullptr;
    return dynamic_cast<CmdFrame*>(client->Windows().FindCommandWindow());
}

void CmdFrame::SetToolBarId(int32_t id) {
    toolBarId_ = id;
    auto* client = dynamic_cast<Velquo*>(Parent());
    if (client && client->Windows().ActiveChild() == this)
        MainFrameMessage(this, shell::WM_SWITCHTOOLBAR, win::WPARAM(id), 0, kMfmPost);
}

void CmdFrame::TakeOpener(Velquo* client) {
    target_ = client;
    if (client) access_->SetDataSets(client->ScriptChain());
    SetToolBarId(kOpenedToolBar);
}

namespace {

// The command window found and put on the current layer, or made there with
// the caption and its prompt; null when it cannot be made.
CmdFrame* FindOrCreateCommandWindow(Velquo* client, const char* caption) {
    if (!client) return nullptr;
    if (CmdFrame* frame = FindCommandWindow(client)) {
        client->Layers().AddToCurrentLayer(frame);
        return frame;
    }
    auto* frame = new CmdFrame(client, caption);
    if (!frame->CreateWithSize(500, 200, client->Layers().CurrentLayer() - 1)) {
        delete frame;
        return nullptr;
    }
    frame->TakeOpener(client);
    frame->ShowPrompt();
    return frame;
}

} // namespace

CmdFrame* EnsureCommandWindow(Velquo* client) {
    return FindOrCreateCommandWindow(client, "Befehlseingabe");
}

int32_t OpenCommandWindow(Velquo* client, const char* text) {
    CmdFrame* frame = EnsureCommandWindow(client);
    if (!frame) return -1;
    frame->Activate();
    return frame->PrintText(text);
}

CmdFrame* RunCommandFile(Velquo* client, bool asFile, const char* name) {
    CmdFrame* frame = EnsureCommandWindow(client);
    if (!frame) return nullptr;
    frame->SetWindowText("Befehlseingabe");
    frame->TakeOpener(client);
    frame->Activate();
    frame->RunFile(name, asFile, false);
    return frame;
}

bool ToggleCommandLine(Velquo* client) {
    CmdFrame* frame = FindCommandWindow(client);
    if (frame && frame->Widget() && !frame->Widget()->isMinimized()) {
        const QWidget* focus = QApplication::focusWidget();
        const bool focused =
            focus && (focus == frame->Widget() || frame->Widget()->isAncestorOf(focus));
        if (focused && client->Layers().RemoveFromCurrentLayer(frame)) return false;
    }
    return RunCommandFile(client, false, nullptr) != nullptr;
}

CmdFrame* CommandLineText(Velquo* client, const char* caption, const CommandLineCaller& caller) {
    CmdFrame* frame = FindCommandWindow(client);
    if (!caption) {
        if (frame && caller.window && frame->Caller() == caller.window) {
            frame->SetWindowText("Befehlszeile");
            frame->Access().SetArrays(0, nullptr, 0, nullptr);
            frame->SetCaller(nullptr);
        }
        return frame;
    }
    frame = FindOrCreateCommandWindow(client, caption);
    if (!frame) return nullptr;
    frame->SetWindowText(caption);
    frame->SetTarget(client);
    if (client) frame->Access().SetDataSets(client->ScriptChain());
    if (caller.toolBarId != 0) frame->SetToolBarId(caller.toolBarId);
    frame->Activate();
    const bool named = caller.fileName && *caller.fileName;
    frame->RunFile(named ? caller.fileName : nullptr, named, false);
    // The run pumps messages: the window may have closed itself (EXIT).
    frame = FindCommandWindow(client);
    if (!frame) return nullptr;
    frame->Access().SetArrays(caller.count, caller.sets, caller.columns, caller.names);
    frame->SetCaller(caller.window);
    return frame;
}

namespace {

// The command window for a run that was not asked for in it: a new one is
// shown minimized, without taking the focus.
CmdFrame* EnsureQuietCommandWindow(Velquo* client) {
    const bool existed = FindCommandWindow(client) != nullptr;
    CmdFrame* frame = EnsureCommandWindow(client);
    if (frame && !existed && frame->Widget()) frame->Widget()->showMinimized();
    return frame;
}

} // namespace

bool RunUserCommand(Velquo* client, const char* text, bool asFile, std::string* nameOut) {
    static bool running = false;
    if (running) return false;
    CmdFrame* frame = FindCommandWindow(client);
    if (!frame) frame = EnsureQuietCommandWindow(client);
    if (!frame) return false;
    running = true;
    struct Leave {
        ~Leave() { running = false; }
    } leave;
    frame->RunFile(text, asFile, true, nameOut);
    return true;
}

int32_t RunCommandText(Velquo* client, const char* name) {
    CmdFrame* frame = EnsureQuietCommandWindow(client);
    if (!frame) return 0;
    std::string found;
    if (name && *name && !frame->FindCommandFile(name, found)) {
        // A named script that is not there: where it is looked for, before the
        // user may choose a file in its place.
        const std::string text =
            std::string("Die Befehlsdatei \"") + name +
            "\" wurde nicht gefunden.\r\n\r\nSie wird im Arbeitsverzeichnis, im Ordner der "
            "zuletzt ausgeführten Befehlsdatei und im Script-Ordner des Programms gesucht:\r\n" +
            ProgramScriptFolder() +
            "\r\n\r\nDie Datei dort ablegen oder im folgenden Dialog auswählen.";
        win::ShowMessageBox(client, text, "Script", win::MB_OK | win::MB_ICONINFORMATION);
    }
    frame->RunFile(name, true, true);
    return 1;
}
