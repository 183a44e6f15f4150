// The comment dialog, the save query, their templates and the comment-line helpers.
#include "datafiles/dialogs/save_query_dialogs.h"

#include "core/strings/new_str.h"
#include "platform/qt/accel.h"
#include "platform/qt/app.h"
#include "platform/qt/qtext.h"
#include "uikit/dialogs/help_services.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

using namespace win;

// ---------------------------------------------------------------------------
// The edit of one comment line: bound to a growing string or to a fixed buffer
// of a given width, shown from its target when the dialog is set up and stored
// back only when the dialog is confirmed.
class CommentLineEdit : public Edit {
public:
    CommentLineEdit(Window* parent, int id, NewStr* text)
        : Edit(parent, id), target_(text), width_(-1) {}
    CommentLineEdit(Window* parent, int id, char* buffer, int32_t width)
        : Edit(parent, id), target_(buffer), width_(std::max<int32_t>(width, 0)) {
        // Room for the terminating zero; a buffer without room takes no text.
        LimitText(width_ > 1 ? width_ - 1 : 1);
    }

    // Shows the target's text; a buffer that is not terminated within its width
    // shows its first width - 1 characters.
    void Refresh() {
        if (!target_) return;
        if (width_ < 0) {
            SetWindowText(static_cast<NewStr*>(target_)->Text());
        } else if (width_ > 0) {
            const char* b = static_cast<const char*>(target_);
            SetWindowText(std::string(b, strnlen(b, static_cast<size_t>(width_ - 1))));
        } else {
            SetWindowText("");
        }
    }

    // Copies the text into the target: the string grows to fit, a buffer takes
    // at most width - 1 characters and is always terminated.
    void Store() {
        if (!target_) return;
        const std::string text = GetWindowText();
        if (width_ < 0) {
            static_cast<NewStr*>(target_)->Assign(text.c_str());
        } else if (width_ > 0) {
            const size_t n = std::min(text.size(), static_cast<size_t>(width_ - 1));
            char* b = static_cast<char*>(target_);
            std::memcpy(b, text.data(), n);
            b[n] = 0;
        }
    }

protected:
    void SetupWindow() override {
        Edit::SetupWindow();
        Refresh();
    }

private:
    void* target_;
    int32_t width_;
};

namespace {

// The two small statics in the lower right corner of a resizable dialog.
constexpr int kCornerStatic1 = 65401, kCornerStatic2 = 65402;

// A bounded copy into one 80-character line; a null text empties it.
void CopyLine(char* line, const char* text) {
    const size_t n = text ? strnlen(text, kCommentLineWidth - 1) : 0;
    if (n) std::memcpy(line, text, n);
    line[n] = 0;
}

// The template of each constructor form, registered on first use so that a
// dialog built before the start-up registration still finds it.
// The part of the help on comments and descriptions: F1 in a comment dialog
// whose caller named no topic of its own.
constexpr int32_t kCommentHelp = 7769;

HDialogDef DefFor(int templateId, int32_t helpId = kCommentHelp) {
    RegisterDatafilesResources();
    return HDialogDef{helpId != 0 ? helpId : kCommentHelp, templateId, nullptr, nullptr};
}

} // namespace

// ---------------------------------------------------------------------------
// Comment lines.

void ClearCommentLines(CommentLines& lines, const char* text) {
    for (auto& line : lines)
        line[0] = 0;
    CopyLine(lines[0], text);
}

void SetCommentLine(CommentLines& lines, int i, const char* text) {
    if (i < 0 || i >= kCommentLineCount) return;
    CopyLine(lines[i], text);
}

// ---------------------------------------------------------------------------
// CmntDialog

VQ_DEFINE_RESPONSE_TABLE(CmntDialog, HDialog, OnCommand<&CmntDialog::CmSkip>(IDC_COMMENT_SKIP),
                         OnCommand<&CmntDialog::CmFontLarger>(CM_COMMENT_FONT_LARGER),
                         OnCommand<&CmntDialog::CmFontSmaller>(CM_COMMENT_FONT_SMALLER))

CmntDialog::CmntDialog(Window* parent, NewStr* text, CmntCheck* check, const char* caption)
    : HDialog(parent, DefFor(kCommentTextTemplate)), lineWidth_(-1), text_(text) {
    Build(caption, check);
}

CmntDialog::CmntDialog(Window* parent, NewStr* text, const char* caption, int32_t helpId)
    : HDialog(parent, DefFor(kCommentLongTextTemplate, helpId)), lineWidth_(-1), text_(text) {
    Build(caption, nullptr);
}

CmntDialog::CmntDialog(Window* parent, NewStr* text, const HDialogDef& def, const char* caption)
    : HDialog(parent, (RegisterDatafilesResources(), def)), lineWidth_(-1), text_(text) {
    Build(caption, nullptr);
}

CmntDialog::CmntDialog(Window* parent, char* line, CmntCheck* check, const char* caption)
    : HDialog(parent, DefFor(kCommentLinesTemplate)), lineWidth_(kCommentLineWidth), lines_(line),
      text_(line) {
    Build(caption, check);
}

CmntDialog::CmntDialog(Window* parent, int32_t n, char (*lines)[kCommentLineWidth],
                       CmntCheck* check, const char* caption)
    : HDialog(parent, DefFor(kCommentLinesTemplate)),
      lineCount_(lines ? std::clamp<int32_t>(n, 0, kCommentLineCount) : 0),
      lineWidth_(kCommentLineWidth), lines_(lines ? lines[0] : nullptr), text_(lines_) {
    Build(caption, check);
}

CmntDialog::CmntDialog(Window* parent, char* line, int32_t width, CmntCheck* check,
                       const char* caption)
    : HDialog(parent, DefFor(kCommentLinesTemplate)), lineCount_(line ? 1 : 0),
      lineWidth_(std::max<int32_t>(width, 0)), lines_(line), text_(line) {
    Build(caption, check);
}

CmntDialog::~CmntDialog() = default;

void CmntDialog::Build(const char* caption, CmntCheck* check) {
    if (lineWidth_ < 0 && !text_) lineCount_ = 0; // no string to bind
    if (lineWidth_ >= 0 && !lines_) lineCount_ = 0;
    if (caption) SetCommentCaption(caption);
    for (int i = 0; i < lineCount_; ++i) {
        const int id = IDC_COMMENT_LINE1 + i;
        if (lineWidth_ < 0)
            edits_[i] = new CommentLineEdit(this, id, static_cast<NewStr*>(text_));
        else
            edits_[i] = new CommentLineEdit(
                this, id, lines_ + static_cast<ptrdiff_t>(i) * lineWidth_, lineWidth_);
    }
    check_ = check;
    if (check_) checkBox_ = new CheckBox(this, IDC_COMMENT_CHECK);
    skipEnabled_ = 0;
    skipText_ = nullptr;
}

void CmntDialog::SetCommentCaption(const char* caption) {
    SetCaption(caption ? caption : "");
    captionSet_ = 1;
}

Edit* CmntDialog::LineEdit(int i) const {
    return i >= 0 && i < lineCount_ ? edits_[i] : nullptr;
}

bool CmntDialog::OwnTemplate() const {
    return TemplateId() == kCommentLinesTemplate || TemplateId() == kCommentTextTemplate ||
           TemplateId() == kCommentLongTextTemplate || TemplateId() == kCommentResultTemplate;
}

void CmntDialog::SetupWindow() {
    HDialog::SetupWindow();
    // Every template item is made visible; the unbound lines and an unused check
    // box of the own templates stay hidden.
    if (OwnTemplate()) {
        for (int i = lineCount_; i < kCommentLineCount; ++i)
            ShowDlgItem(this, IDC_COMMENT_LINE1 + i, false);
        if (!checkBox_) ShowDlgItem(this, IDC_COMMENT_CHECK, false);
    }
    for (int i = 0; i < lineCount_; ++i)
        edits_[i]->ShowWindow(SW_SHOW);
    if (checkBox_ && check_) {
        checkBox_->SetWindowText(check_->label ? check_->label : "");
        checkBox_->SetCheck(check_->state > 0 ? BST_CHECKED : BST_UNCHECKED);
        checkBox_->EnableWindow(check_->state >= 0);
        checkBox_->ShowWindow(SW_SHOW);
    }
    ApplySkipButton();
    if (TemplateId() == kCommentLongTextTemplate || TemplateId() == kCommentResultTemplate)
        FitLongestLine();
    if (lineCount_ > 0 && edits_[0]->IsCreated()) edits_[0]->SetFocus();
}

void CmntDialog::FitLongestLine() {
    QWidget* self = Widget();
    auto* edit = lineCount_ > 0 ? qobject_cast<QAbstractScrollArea*>(edits_[0]->Widget()) : nullptr;
    if (!self || !edit) return;
    const QFontMetrics fm(edit->font());
    int widest = 0;
    QString text = ToQString(edits_[0]->GetWindowText());
    text.remove(QLatin1Char('\r')).replace(QLatin1Char('\t'), QStringLiteral("        "));
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // The text's margins, the frame and the vertical scroll bar besides the text.
    const int need = widest + 2 * fm.averageCharWidth() + 2 * edit->frameWidth() +
                     edit->verticalScrollBar()->sizeHint().width();
    int width = self->width() + need - edit->width();
    if (const QScreen* screen = self->screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    if (width <= self->width()) return;
    InitLayout();
    ApplySize(width, self->height());
}

void CmntDialog::SetupLayout() {
    // The first line grows with the dialog; further lines and the check box keep
    // their distance to the bottom edge and grow in width; the buttons keep their
    // distance to the bottom at a place in proportion to the width.
    SetCtrlLayout(IDC_COMMENT_LINE1, kLayoutNone, kLayoutNone, kLayoutKeepDistance,
                  kLayoutKeepDistance);
    for (int id = IDC_COMMENT_LINE1 + 1; id < IDC_COMMENT_LINE1 + kCommentLineCount; ++id)
        SetCtrlLayout(id, kLayoutNone, kLayoutKeepDistance, kLayoutKeepDistance,
                      kLayoutKeepDistance);
    SetCtrlLayout(IDC_COMMENT_CHECK, kLayoutNone, kLayoutKeepDistance, kLayoutKeepDistance,
                  kLayoutKeepDistance);
    for (int id : {IDOK, IDCANCEL, CM_DLGHELP, IDC_COMMENT_SKIP})
        SetCtrlLayout(id, kLayoutPercent, kLayoutKeepDistance, kLayoutPercent, kLayoutKeepDistance);
    for (int id : {kCornerStatic1, kCornerStatic2})
        SetCtrlLayout(id, kLayoutKeepDistance, kLayoutKeepDistance, kLayoutKeepDistance,
                      kLayoutKeepDistance);
}

void CmntDialog::SetSkipButton(bool enable, const char* text) {
    skipEnabled_ = enable ? 1 : 0;
    skipText_ = text;
    if (IsCreated()) ApplySkipButton();
}

void CmntDialog::ApplySkipButton() {
    EnableDlgItem(this, IDC_COMMENT_SKIP, skipEnabled_ != 0);
    if (skipText_) SetDlgItemText(IDC_COMMENT_SKIP, skipText_);
}

void CmntDialog::CmOk() {
    if (!CanClose()) return;
    for (int i = 0; i < lineCount_; ++i)
        edits_[i]->Store();
    // A disabled note (state below 0) keeps its state.
    if (check_ && checkBox_ && check_->state >= 0)
        check_->state = checkBox_->GetCheck() == BST_CHECKED ? 1 : 0;
    Destroy(IDOK);
}

void CmntDialog::CmSkip() {
    Destroy(kCommentSkipResult);
}

void CmntDialog::CmFontLarger() {
    ChangeFont(0.1);
}
void CmntDialog::CmFontSmaller() {
    ChangeFont(-0.1);
}

// The first line's font 10 % larger or smaller (by at least one unit, never
// below one); the other lines get the same font.
void CmntDialog::ChangeFont(double step) {
    if (lineCount_ < 1 || !edits_[0]->Widget()) return;
    QFont font = edits_[0]->Widget()->font();
    const bool inPoints = font.pointSize() > 0;
    const int size = inPoints ? font.pointSize() : font.pixelSize();
    if (size <= 0) return;
    int next = static_cast<int>(std::lround(size * (1.0 + step)));
    if (next == size) next += step > 0 ? 1 : -1;
    next = std::max(next, 1);
    if (inPoints)
        font.setPointSize(next);
    else
        font.setPixelSize(next);
    for (int i = 0; i < lineCount_; ++i)
        if (QWidget* w = edits_[i]->Widget()) w->setFont(font);
}

bool CmntDialog::PreProcessMsg(MSG& msg) {
    if (const AccelTable* accel = FindAccelTable(kCommentAccelId);
        accel && accel->Translate(*this, msg))
        return true;
    return HDialog::PreProcessMsg(msg);
}

// ---------------------------------------------------------------------------
// SaveAppDialog

VQ_DEFINE_RESPONSE_TABLE(SaveAppDialog, Dialog, OnCommand<&SaveAppDialog::CmFirst>(IDC_SAVE_FIRST),
                         OnCommand<&SaveAppDialog::CmOverwrite>(IDC_SAVE_OVERWRITE))

namespace {
int SaveTemplateFor(const int32_t* mode) {
    RegisterDatafilesResources();
    return mode && *mode == kSaveModeAskNumbered ? kSaveNumberTemplate : kSaveAppendTemplate;
}
} // namespace

SaveAppDialog::SaveAppDialog(Window* parent, int32_t* mode, const char* fileName)
    : Dialog(parent, SaveTemplateFor(mode)), mode_(mode ? mode : &ownMode_) {
    firstAnswer_ = TemplateId() == kSaveNumberTemplate ? kSaveModeNumbered : kSaveModeAppend;
    *mode_ = kSaveModeCancelled;
    if (fileName) SetCaption(fileName);
}

int SaveAppDialog::RunModal() {
    Window* main = App::Instance().GetMainWindow();
    if (main && main->IsWindowEnabled()) return RunOverMainWindow();
    return Execute();
}

// F1 in the question what becomes of a file that is there already.
constexpr int32_t kExistingFileHelp = 7805;

void SaveAppDialog::SetupWindow() {
    Dialog::SetupWindow();
    MarkHelpTopic(*this, kExistingFileHelp);
}

bool SaveAppDialog::PreProcessMsg(MSG& msg) {
    return HelpKeyOpensTopic(*this, msg, kExistingFileHelp) || Dialog::PreProcessMsg(msg);
}

void SaveAppDialog::CmFirst() {
    *mode_ = firstAnswer_;
    CloseWindow(IDOK);
}

void SaveAppDialog::CmOverwrite() {
    *mode_ = kSaveModeOverwrite;
    CloseWindow(IDOK);
}
