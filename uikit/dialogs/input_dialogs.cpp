// The one-value input dialogs and the button dialog.
#include "uikit/dialogs/input_dialogs.h"

#include "uikit/dialogs/uikit_resources.h"

#include "platform/qt/qtext.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace win;

namespace {

// Template of a mode by column: help, extra button, plain.
constexpr int kTemplates[3][3] = {{1271, 1280, 1270}, {1273, 1297, 1272}, {1295, 1296, 1294}};

// Builds the definition that the HDialog base is constructed from, so it runs before any member of
// the dialog exists. The resources are registered first because the definition names a template
// among them. F1 gets a positive help id from the union; failing that, a positive topic of the
// spec.
HDialogDef DefFor(const InputDlgSpec& spec, int mode) {
    RegisterUikitResources();
    HDialogDef def{0, InputTemplateId(spec, mode), nullptr, nullptr};
    // The flag decides which union member may be read: the id only with kInputHelpId, the text
    // only without it. A negative id selects a template and is not passed on as a help topic.
    if ((spec.flags & kInputHelpId) && spec.help.helpId > 0)
        def.helpId = spec.help.helpId;
    else if (!(spec.flags & kInputHelpId) && (spec.flags & kInputHintText))
        def.hint = spec.help.text;
    if (def.helpId == 0 && spec.topic > 0) def.helpId = spec.topic;
    return def;
}

// A null hint leaves the flags 0 and the union text null, which InputTemplateId answers with the
// plain template.
InputDlgSpec CaptionSpec(const char* caption, const char* prompt, const char* hint) {
    InputDlgSpec s{};
    s.InitText(caption, prompt, hint, nullptr, hint ? kInputHintText : 0);
    return s;
}

// Init sets kInputHelpId even for id 0, so the union is read as a number and never as a pointer.
InputDlgSpec CaptionSpec(const char* caption, const char* prompt, int32_t helpId) {
    InputDlgSpec s{};
    s.Init(caption, prompt, helpId, nullptr, false);
    return s;
}

void ShowItem(Dialog& d, int id, bool show) {
    if (Window* w = d.GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

} // namespace

// ---------------------------------------------------------------------------
// InputDlgSpec

void InputDlgSpec::Init(const char* caption_, const char* prompt_, int32_t helpId,
                        const char* optionText_, bool optionState, const char* extraText_) {
    caption = caption_;
    prompt = prompt_;
    help.helpId = helpId;
    optionText = optionText_;
    // The flags are replaced, not merged: a caller that wants kInputScrollBar must add it after
    // Init.
    flags = (optionState ? kInputOptionChecked : 0) | kInputHelpId;
    extraText = extraText_;
    topic = 0;
}

void InputDlgSpec::InitText(const char* caption_, const char* prompt_, const char* text,
                            const char* optionText_, int32_t flags_, const char* extraText_) {
    caption = caption_;
    prompt = prompt_;
    help.text = text;
    optionText = optionText_;
    // The caller's flags are taken as they are. They must not contain kInputHelpId, or the text
    // pointer just stored would be read as a number.
    flags = flags_;
    extraText = extraText_;
    topic = 0;
}

// Picks the row of kTemplates by mode and the column by what the union holds. For kInputNumber,
// help id 500 gives 1271, id 0 gives 1270, id -1500 gives the caller's template 1500, and a text
// without either flag gives 1280 with the extra button. A mode outside 0 to 2 is clamped to the
// nearest row.
int InputTemplateId(const InputDlgSpec& spec, int mode) {
    const int m = std::clamp(mode, 0, 2);
    if (spec.flags & kInputHelpId) {
        if (spec.help.helpId > 0) return kTemplates[m][0];
        // The negation of the most negative id does not exist: the plain template.
        if (spec.help.helpId < 0 && spec.help.helpId != std::numeric_limits<int32_t>::min())
            return -spec.help.helpId;
        return kTemplates[m][2];
    }
    // The flag alone selects the help template, even when the text is null.
    if (spec.flags & kInputHintText) return kTemplates[m][0];
    return spec.help.text ? kTemplates[m][1] : kTemplates[m][2];
}

// ---------------------------------------------------------------------------
// xxxInputDialog

xxxInputDialog::xxxInputDialog(Window* parent, InputDlgSpec* spec, int mode)
    : HDialog(parent, DefFor(*spec, mode)), spec_(spec), mode_(mode) {
    // The dialog keeps the caller's record by pointer, reads it again in SetupWindow and writes
    // the option state back to it, so the record must outlive the dialog.
    if (spec_->caption) SetWindowText(spec_->caption);
}

// The spec is built twice because the base needs a definition before own_ is constructed. After
// that spec_ points to own_, inside this same object, so the other methods need not know whether
// the caller supplied a record.
xxxInputDialog::xxxInputDialog(Window* parent, const char* caption, const char* prompt,
                               const char* hint, int mode)
    : HDialog(parent, DefFor(CaptionSpec(caption, prompt, hint), mode)),
      own_(CaptionSpec(caption, prompt, hint)), spec_(&own_), mode_(mode) {
    if (caption) SetWindowText(caption);
}

xxxInputDialog::xxxInputDialog(Window* parent, const char* caption, const char* prompt,
                               int32_t helpId, int mode)
    : HDialog(parent, DefFor(CaptionSpec(caption, prompt, helpId), mode)),
      own_(CaptionSpec(caption, prompt, helpId)), spec_(&own_), mode_(mode) {
    if (caption) SetWindowText(caption);
}

// Fills the template's controls from the spec. The number dialogs extend it and rely on its order:
// it hides the edit controls last, and they show their own afterwards.
void xxxInputDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (spec_->caption) SetWindowText(spec_->caption);
    // A text in the union is the caption of the extra button only when it is not flagged as a
    // hint; a hint has already gone into the dialog definition.
    if (const char* text = spec_->UnionText(); text && !(spec_->flags & kInputHintText))
        SetDlgItemText(IDC_INPUT_EXTRA, text);
    if (spec_->optionText) {
        SetDlgItemText(IDC_INPUT_OPTION, spec_->optionText);
        ShowItem(*this, IDC_INPUT_OPTION, true);
        CheckDlgButton(IDC_INPUT_OPTION,
                       (spec_->flags & kInputOptionChecked) ? BST_CHECKED : BST_UNCHECKED);
        // Must follow the setting of the option text, since the size hint it measures depends on
        // that text.
        FitOptionBox();
    } else {
        ShowItem(*this, IDC_INPUT_OPTION, false);
    }
    // A null prompt blanks the control, so no placeholder of the template shows.
    SetDlgItemText(IDC_INPUT_PROMPT, spec_->prompt ? spec_->prompt : "");
    if (mode_ == kInputNumber) {
        // The edit controls start hidden; each dialog shows its own.
        ShowItem(*this, IDC_INPUT_EDIT, false);
        ShowItem(*this, IDC_INPUT_EDIT2, false);
        ShowItem(*this, IDC_INPUT_SCROLL, false);
    }
}

// Measures the box with its text set and makes room for it. For a box at x 10 with size 150 by 12
// in a dialog 200 wide and a hint of 180 by 26, the box becomes 180 by 26, what lies below moves
// down 14, and the dialog grows to 231 wide and 14 higher.
void xxxInputDialog::FitOptionBox() {
    Window* option = GetDlgItem(IDC_INPUT_OPTION);
    QWidget* dialog = Widget();
    QWidget* box = option ? option->Widget() : nullptr;
    if (!dialog || !box) return;
    const QRect r = box->geometry();
    const QSize hint = box->sizeHint();
    const int dy = std::max(0, hint.height() - r.height());
    const int width = std::max(r.width(), hint.width());
    // Only direct children are moved: deeper ones go along with their parents, and moving them too
    // would shift them twice.
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != box && child->y() > r.bottom()) child->move(child->x(), child->y() + dy);
    box->resize(width, r.height() + dy);
    // QRect::right() is x + width - 1, so this margin is one pixel more than the visible gap: 200
    // - 159 = 41 in the example above.
    const int right = dialog->width() - r.right();
    ApplySize(std::max(dialog->width(), r.x() + width + right), dialog->height() + dy);
}

void xxxInputDialog::StoreOption() {
    // Without an option box the flag keeps the value the caller gave it.
    if (spec_->optionText)
        spec_->SetOption(kInputOptionChecked, IsDlgButtonChecked(IDC_INPUT_OPTION) == BST_CHECKED);
}

// The option is stored only once the base agrees to close. Derived dialogs call this first and
// then take over their own fields.
bool xxxInputDialog::CanClose() {
    if (!HDialog::CanClose()) return false;
    StoreOption();
    return true;
}

// ---------------------------------------------------------------------------
// IntInputDialog

VQ_DEFINE_RESPONSE_TABLE(IntInputDialog, HDialog,
                         OnCommand<&IntInputDialog::CmExtra>(IDC_INPUT_EXTRA))

IntInputDialog::IntInputDialog(Window* parent, InputDlgSpec* spec, int32_t* value, int32_t min,
                               int32_t max)
    : xxxInputDialog(parent, spec, kInputNumber), value_(value) {
    // The flag decides between two sets of controls: the scrolled field uses IDC_INPUT_EDIT2 with
    // the scroll bar, the plain one IDC_INPUT_EDIT. Both write to the caller's value, which must
    // outlive the dialog.
    if (spec->flags & kInputScrollBar)
        field_ = new IntEditScrl(this, IDC_INPUT_EDIT2, IDC_INPUT_SCROLL, value, min, max);
    else
        field_ = new IntEdit(this, IDC_INPUT_EDIT, value, min, max);
}

IntInputDialog::IntInputDialog(Window* parent, const char* caption, const char* prompt,
                               int32_t* value, int32_t min, int32_t max, int32_t helpId)
    : xxxInputDialog(parent, caption, prompt, helpId, kInputNumber), value_(value) {
    field_ = new IntEdit(this, IDC_INPUT_EDIT, value, min, max);
}

void IntInputDialog::SetupWindow() {
    xxxInputDialog::SetupWindow();
    // Has to come after the base set-up, which hides all the number controls. The cast finds out
    // whether a scroll bar belongs to the field and must be shown with it.
    field_->ShowWindow(SW_SHOW);
    if (auto* s = dynamic_cast<IntEditScrl*>(field_)) s->SetVisible(true);
    field_->Refresh();
}

bool IntInputDialog::CanClose() {
    // The field is committed only when the base has agreed, and a failed commit keeps the dialog
    // open.
    return xxxInputDialog::CanClose() && field_->Commit();
}

// Ends the dialog through the extra button. The closing code is that of a cancel, so the caller
// tells the two apart by the marker left in its value. The option box is stored here as well.
void IntInputDialog::CmExtra() {
    StoreOption();
    // The caller recognises the extra button by minimum - 2 (saturated).
    const int64_t marker = static_cast<int64_t>(field_->Minimum()) - 2;
    *value_ = static_cast<int32_t>(std::max<int64_t>(marker, std::numeric_limits<int32_t>::min()));
    field_->Refresh();
    Destroy(IDCANCEL);
}

// The spec made from these arguments never carries kInputScrollBar, so the base constructor builds
// a plain field first. SetupWindow needs no override, since the base recognises the scrolled type
// by its cast.
IntScrollDialog::IntScrollDialog(Window* parent, const char* caption, const char* prompt,
                                 int32_t* value, int32_t min, int32_t max, int32_t helpId)
    : IntInputDialog(parent, caption, prompt, value, min, max, helpId) {
    // The plain field of the base gives way to the scrolled one.
    delete field_;
    field_ = new IntEditScrl(this, IDC_INPUT_EDIT2, IDC_INPUT_SCROLL, value, min, max);
}

// ---------------------------------------------------------------------------
// DblInputDialog

VQ_DEFINE_RESPONSE_TABLE(DblInputDialog, HDialog,
                         OnCommand<&DblInputDialog::CmExtra>(IDC_INPUT_EXTRA))

DblInputDialog::DblInputDialog(Window* parent, InputDlgSpec* spec, double* value, const double* min,
                               const double* max)
    : xxxInputDialog(parent, spec, kInputNumber), value_(value) {
    // The same choice of controls as for integers. The limits come as pointers and are handed on
    // to the field unread.
    if (spec->flags & kInputScrollBar)
        field_ = new DblEditScrl(this, IDC_INPUT_EDIT2, IDC_INPUT_SCROLL, value, min, max);
    else
        field_ = new DblEdit(this, IDC_INPUT_EDIT, value, min, max);
}

DblInputDialog::DblInputDialog(Window* parent, const char* caption, const char* prompt,
                               double* value, const double* min, const double* max, int32_t helpId)
    : xxxInputDialog(parent, caption, prompt, helpId, kInputNumber), value_(value) {
    field_ = new DblEdit(this, IDC_INPUT_EDIT, value, min, max);
}

void DblInputDialog::SetupWindow() {
    xxxInputDialog::SetupWindow();
    // As for integers, the field is shown after the base has hidden the number controls.
    field_->ShowWindow(SW_SHOW);
    if (auto* s = dynamic_cast<DblEditScrl*>(field_)) s->SetVisible(true);
    field_->Refresh();
}

bool DblInputDialog::CanClose() {
    return xxxInputDialog::CanClose() && field_->Commit();
}

// Leaves the minimum less 2 as the marker of the extra button, as the integer dialog does: a
// minimum of 1.5 gives -0.5.
void DblInputDialog::CmExtra() {
    StoreOption();
    *value_ = field_->Minimum() - 2;
    field_->Refresh();
    Destroy(IDCANCEL);
}

// ---------------------------------------------------------------------------
// TxtInputDialog

TxtInputDialog::TxtInputDialog(Window* parent, InputDlgSpec* spec, NewStr* first, NewStr* second)
    : xxxInputDialog(parent, spec, kInputTwoTexts) {
    first_ = new TxtEdit(this, IDC_INPUT_EDIT, first);
    // Without a second string second_ stays null, though the mode and its template are still those
    // of two texts; CanClose tests for this.
    if (second) second_ = new TxtEdit(this, IDC_INPUT_EDIT2, second);
}

TxtInputDialog::TxtInputDialog(Window* parent, const char* caption, const char* prompt,
                               NewStr* text, const char* hint)
    : xxxInputDialog(parent, caption, prompt, hint, kInputText) {
    first_ = new TxtEdit(this, IDC_INPUT_EDIT, text);
}

TxtInputDialog::TxtInputDialog(Window* parent, const char* caption, const char* prompt,
                               NewStr* text, int32_t helpId)
    : xxxInputDialog(parent, caption, prompt, helpId, kInputText) {
    first_ = new TxtEdit(this, IDC_INPUT_EDIT, text);
}

void TxtInputDialog::SetupWindow() {
    xxxInputDialog::SetupWindow();
    // In this mode IDC_INPUT_EXTRA is the label of the second field. Setting it after the base
    // set-up lets the label replace a union text that the base may have put there.
    if (mode_ == kInputTwoTexts)
        SetDlgItemText(IDC_INPUT_EXTRA, spec_->extraText ? spec_->extraText : "");
}

bool TxtInputDialog::CanClose() {
    if (!xxxInputDialog::CanClose()) return false;
    // The texts reach the caller's strings only here, after the base has agreed to close, so a
    // refused close leaves them untouched.
    first_->Store();
    if (second_) second_->Store();
    return true;
}

// ---------------------------------------------------------------------------
// ButtonDialog

VQ_DEFINE_RESPONSE_TABLE(ButtonDialog, HDialog,
                         OnCommandRange<&ButtonDialog::CmChoice>(IDC_CHOICE1, IDC_CHOICE3),
                         OnSize<&ButtonDialog::EvSize>())

ButtonDialog::ButtonDialog(Window* parent, ButtonDlgSpec* spec)
    : HDialog(parent, (RegisterUikitResources(),
                       HDialogDef{spec->helpId, kButtonDialogTemplate, nullptr, nullptr})),
      spec_(spec) {
    if (spec_->caption) SetWindowText(spec_->caption);
}

void ButtonDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (spec_->caption) SetWindowText(spec_->caption);
    SetDlgItemText(IDC_INPUT_PROMPT, spec_->prompt ? spec_->prompt : "");
    for (int i = 0; i < 3; ++i) {
        const int id = IDC_CHOICE1 + i;
        if (spec_->buttonText[i]) {
            SetDlgItemText(id, spec_->buttonText[i]);
            // Bit i disables button i + 1, so 0x02 greys the second. This applies only to a button
            // with a text; one without is hidden.
            if (spec_->flags & (1u << i))
                if (Window* w = GetDlgItem(id)) w->EnableWindow(false);
        } else {
            ShowItem(*this, id, false);
        }
    }
    if (spec_->checkText) {
        SetDlgItemText(IDC_INPUT_OPTION, spec_->checkText);
        if (spec_->flags & 0x80)
            if (Window* w = GetDlgItem(IDC_INPUT_OPTION)) w->EnableWindow(false);
        CheckDlgButton(IDC_INPUT_OPTION, spec_->checkState ? BST_CHECKED : BST_UNCHECKED);
    } else {
        ShowItem(*this, IDC_INPUT_OPTION, false);
    }
    // Cleared up front, so a dialog closed without a choice button reports 0.
    spec_->result = 0;
    // Comes last because it measures the texts set above.
    FitToTexts();
}

// Grows the controls to their texts, then the dialog to the controls, and makes the result the
// smallest size the user can drag to.
void ButtonDialog::FitToTexts() {
    QWidget* dialog = Widget();
    Window* promptWindow = GetDlgItem(IDC_INPUT_PROMPT);
    QWidget* prompt = promptWindow ? promptWindow->Widget() : nullptr;
    if (!dialog || !prompt) return;
    // Taken from the template's layout before anything is resized, and kept because Arrange holds
    // the same margin at later sizes.
    rightMargin_ = std::max(0, dialog->width() - prompt->geometry().right());
    const QFontMetrics metrics(prompt->font());
    // No word-wrap flag is given, so the text breaks only at its own line feeds and the width is
    // that of its longest line.
    const QRect lines = metrics.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::AlignTop,
                                             win::ToQString(spec_->prompt ? spec_->prompt : ""));
    int width = std::max(prompt->width(), lines.width() + 4);
    const int grow = std::max(0, lines.height() - prompt->height());
    QWidget* check = nullptr;
    if (spec_->checkText) {
        if (Window* c = GetDlgItem(IDC_INPUT_OPTION)) check = c->Widget();
    }
    if (check) width = std::max(width, check->x() - prompt->x() + check->sizeHint().width());
    prompt->resize(width, prompt->height() + grow);
    // Everything below the question moves down by its growth.
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Controls level with the top of the question or above it stay in place.
        if (child != prompt && child->y() >= prompt->y() + 1)
            child->move(child->x(), child->y() + grow);
    }
    if (check) check->resize(std::max(check->width(), check->sizeHint().width()), check->height());
    // Each button shows its whole text: a narrow one grows, those to its right
    // move along.
    int shift = 0;
    int buttonsRight = 0;
    for (int i = 0; i < 3; ++i) {
        Window* b = GetDlgItem(IDC_CHOICE1 + i);
        QWidget* button = b ? b->Widget() : nullptr;
        if (!button) continue;
        // The buttons are handled in id order, which must be left to right. If the first grows by
        // 20 and the second by 5, the second moves 20 and the third 25. A hidden button moves too
        // but does not count towards the needed width.
        button->move(button->x() + shift, button->y());
        if (!spec_->buttonText[i]) continue;
        const int wanted = button->sizeHint().width();
        if (wanted > button->width()) {
            shift += wanted - button->width();
            button->resize(wanted, button->height());
        }
        buttonsRight = std::max(buttonsRight, button->x() + button->width());
    }
    const int neededWidth = std::max(prompt->x() + width, buttonsRight) + rightMargin_;
    dialog->resize(std::max(dialog->width(), neededWidth), dialog->height() + grow);
    SetMinimumTrackSize(dialog->width(), dialog->height());
}

void ButtonDialog::EvSize(win::UINT sizeType, const win::SIZE& size) {
    HDialog::EvSize(sizeType, size);
    Arrange();
}

void ButtonDialog::Arrange() {
    QWidget* dialog = Widget();
    if (!dialog) return;
    for (const int id : {IDC_INPUT_PROMPT, IDC_INPUT_OPTION}) {
        Window* control = GetDlgItem(id);
        QWidget* w = control ? control->Widget() : nullptr;
        if (!w) continue;
        // For a dialog 300 wide with a question at x 40 and width 200, the margin is 61 and 199 is
        // wanted, so nothing changes; at 400 wide it grows to 299. Controls are only widened here.
        const int wanted = dialog->width() - w->x() - rightMargin_;
        if (wanted > w->width()) w->resize(wanted, w->height());
    }
}

void ButtonDialog::CmChoice(UINT id) {
    // IDC_CHOICE2 (1287) gives 2. The dialog always closes with the cancel code, so the caller
    // must read the choice from result. The check state is written back only on this path; any
    // other close leaves it as it was.
    spec_->result = static_cast<int16_t>(id - IDC_CHOICE1 + 1);
    if (spec_->checkText)
        spec_->checkState =
            static_cast<int16_t>(IsDlgButtonChecked(IDC_INPUT_OPTION) == BST_CHECKED ? 1 : 0);
    Destroy(IDCANCEL);
}
