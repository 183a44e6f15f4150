// win::Dialog: template building, dialog keyboard and the modal runs.
#include "platform/qt/dialog.h"

#include "platform/qt/activation_p.h"
#include "platform/qt/app.h"
#include "platform/qt/keys.h"
#include "platform/qt/mnemonic_p.h"
#include "platform/qt/qtext.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace win {
namespace {

// What Escape does: IDCANCEL with the cancel button's handle, also while that
// button is disabled. The dialog decides what a cancel means in its state (a
// running job takes it as a request to pause).
void PressEscape(Dialog& dialog) {
    Window* button = dialog.GetDlgItem(IDCANCEL);
    const HWND handle = button ? button->GetHandle() : HWND::Null;
    dialog.Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED),
                HandleToLParam(handle));
}

// The dialog's widget: Enter, Escape and the close box become the dialog's
// commands instead of QDialog's own accept and reject.
class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* owner) : QDialog(owner) { ActivateWhenShown(this); }

protected:
    bool event(QEvent* e) override {
        const bool done = QDialog::event(e);
        // Shown by a modal run (the platform window is visible by now): active
        // before the run's loop deals its first event.
        if (e->type() == QEvent::ShowToParent)
            if (auto* owner = dynamic_cast<Dialog*>(Window::FromExactWidget(this));
                owner && owner->IsInExecute())
                ActivateNow(this);
        return done;
    }
    void keyPressEvent(QKeyEvent* e) override {
        auto* owner = dynamic_cast<Dialog*>(Window::FromExactWidget(this));
        if (!owner) return QDialog::keyPressEvent(e);
        if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
                owner->PressDialogButton(owner->DefaultCommandId());
                return;
            }
            if (e->key() == Qt::Key_Escape) {
                PressEscape(*owner);
                return;
            }
        }
        QDialog::keyPressEvent(e);
    }
    void reject() override {
        if (auto* owner = dynamic_cast<Dialog*>(Window::FromExactWidget(this)))
            owner->Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
        else
            QDialog::reject();
    }
    // A caption that changes while the dialog shows (a fit's model named after
    // it was chosen) widens it as the first one did.
    void changeEvent(QEvent* e) override {
        QDialog::changeEvent(e);
        if (e->type() != QEvent::WindowTitleChange || !isVisible()) return;
        if (auto* owner = dynamic_cast<Dialog*>(Window::FromExactWidget(this))) owner->FitCaption();
    }
    void showEvent(QShowEvent* e) override {
        auto* owner = dynamic_cast<Dialog*>(Window::FromExactWidget(this));
        if (owner && !e->spontaneous()) {
            owner->FitStaticTexts();
            owner->FitCaption();
            owner->ApplyResizePolicy();
        }
        // A dialog that the program did not place is centred over its owner.
        // Qt's own centring assumes a title bar of a guessed height where it
        // cannot see one, which puts the dialog too high without a window manager.
        if (!e->spontaneous() && !testAttribute(Qt::WA_Moved)) CentreOverOwner(this);
        QDialog::showEvent(e);
    }
};

// The extent a label's text needs at a width (its wrapped height, or its
// one-line width when it does not wrap).
QSize NeededSize(const QLabel& label, int width) {
    if (label.wordWrap()) return QSize(width, label.heightForWidth(width));
    return label.sizeHint();
}

// The width of a label's text on one line (its longest line).
int OneLineWidth(const QLabel& label) {
    const QFontMetrics fm(label.font());
    int widest = 0;
    const QString shown = label.buddy() ? WithoutMnemonics(label.text()) : label.text();
    for (const QString& line : shown.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest + 2 * label.margin() + 1;
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(Dialog, Window, OnCommand<&Dialog::CmOk>(IDOK),
                         OnCommand<&Dialog::CmCancel>(IDCANCEL))

Dialog::Dialog(Window* parent, int templateId) : Window(parent, 0), templateId_(templateId) {
    Attr().style = 0; // a top-level window owned by the parent
    if (const DialogTemplate* t = Template()) Attr().text = t->caption;
}

Dialog::~Dialog() = default;

const DialogTemplate* Dialog::Template() const {
    return FindDialogTemplate(templateId_);
}

QFont DefaultDialogFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    return font;
}

QFont Dialog::DialogFont() const {
    const DialogTemplate* t = Template();
    QFont font = DefaultDialogFont();
    if (t && !t->fontName.empty() && t->fontName != "MS Shell Dlg" &&
        t->fontName != "MS Sans Serif")
        font.setFamily(ToQString(t->fontName));
    font.setPointSize(t && t->fontSize > 0 ? t->fontSize : 8);
    return font;
}

int Dialog::DialogUnitsX(int units) const {
    if (baseX_ == 0) {
        const QFontMetrics fm(DialogFont());
        const int width = fm.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX_ = std::max((width / 26 + 1) / 2, 1);
        baseY_ = std::max(fm.height(), 1);
    }
    return units * baseX_ / 4;
}

int Dialog::DialogUnitsY(int units) const {
    if (baseY_ == 0) DialogUnitsX(0);
    return units * baseY_ / 8;
}

QWidget* Dialog::MakeWidget(QWidget* parentWidget) {
    QWidget* owner = parentWidget ? parentWidget->window() : nullptr;
    auto* d = new DialogWidget(owner);
    d->setFont(DialogFont());
    d->setWindowTitle(ToQString(Attr().text));
    if (const DialogTemplate* t = Template()) {
        Attr().w = DialogUnitsX(t->cx);
        Attr().h = DialogUnitsY(t->cy);
        // Template positions count from the owner's client area; a template
        // without a position is centred over its owner when it is shown.
        if (t->x != 0 || t->y != 0) {
            QPoint origin = owner ? owner->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
            Attr().x = origin.x() + DialogUnitsX(t->x);
            Attr().y = origin.y() + DialogUnitsY(t->y);
        }
    }
    return d;
}

void Dialog::ApplyTemplate() {
    const DialogTemplate* t = Template();
    if (!t) return;
    std::vector<Window*> ordered;
    for (const ControlTemplate& item : t->controls) {
        Window* w = nullptr;
        // Statics often share the id -1; match those by position in the list.
        for (Window* c : Children())
            if (c->GetId() == item.id &&
                std::find(ordered.begin(), ordered.end(), c) == ordered.end()) {
                w = c;
                break;
            }
        if (!w) w = Control::Make(EffectiveKind(item), this, item.id, item.className);
        if (!w) continue;
        WindowAttr& a = w->Attr();
        const uint32_t keepType = a.style & 0xFFFF;
        a.style = WS_CHILD | WS_VISIBLE | item.style;
        // An own control object keeps the type bits it set when the template gives none.
        if ((item.style & 0xFFFF) == 0) a.style |= keepType;
        a.x = DialogUnitsX(item.x);
        a.y = DialogUnitsY(item.y);
        a.w = DialogUnitsX(item.cx);
        a.h = DialogUnitsY(item.cy);
        if (a.text.empty()) a.text = item.text;
        ordered.push_back(w);
    }
    // Template order is creation, tab and group order; other children follow.
    std::vector<Window*>& kids = MutableChildren();
    std::vector<Window*> rest;
    for (Window* c : kids)
        if (std::find(ordered.begin(), ordered.end(), c) == ordered.end()) rest.push_back(c);
    kids = ordered;
    kids.insert(kids.end(), rest.begin(), rest.end());
}

void Dialog::SetupWindow() {
    ApplyTemplate();
    Window::SetupWindow();
    const auto& kids = Children();
    for (std::size_t i = 0; i < kids.size(); ++i) {
        Window* c = kids[i];
        if (auto* gb = dynamic_cast<GroupBox*>(c); gb && gb->Widget()) gb->Widget()->lower();
        if (auto* st = dynamic_cast<Static*>(c)) st->UpdateMnemonic();
    }
    // The first enabled tab stop starts with the focus.
    for (Window* c : kids)
        if ((c->GetStyle() & WS_TABSTOP) && c->IsCreated() && c->IsWindowEnabled() &&
            (c->GetStyle() & WS_VISIBLE)) {
            c->SetFocus();
            break;
        }
}

void Dialog::SetDlgItemText(int id, std::string_view text) {
    if (Window* w = GetDlgItem(id)) w->SetWindowText(text);
}

std::string Dialog::GetDlgItemText(int id) const {
    Window* w = GetDlgItem(id);
    return w ? w->GetWindowText() : std::string();
}

void Dialog::SetDlgItemInt(int id, int32_t value) {
    SetDlgItemText(id, std::to_string(value));
}

void Dialog::CheckDlgButton(int id, uint32_t state) {
    SendDlgItemMessage(id, BM_SETCHECK, state, 0);
}

uint32_t Dialog::IsDlgButtonChecked(int id) const {
    auto* cb = dynamic_cast<CheckBox*>(GetDlgItem(id));
    return cb ? cb->GetCheck() : 0;
}

void Dialog::PressDialogButton(int id) {
    // The command carries the button's handle, as a click does; a disabled
    // button cannot be pressed by its key either.
    Window* button = GetDlgItem(id);
    if (button && button->IsCreated() && !button->IsWindowEnabled()) return;
    const HWND handle = button ? button->GetHandle() : HWND::Null;
    Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(id), BN_CLICKED), HandleToLParam(handle));
}

int Dialog::DefaultCommandId() const {
    Window* focus = GetFocusWindow();
    if (auto* b = dynamic_cast<Button*>(focus);
        b && b->Parent() == this && b->Kind() == ControlKind::Button)
        return b->GetId();
    for (Window* c : Children())
        if (auto* b = dynamic_cast<Button*>(c);
            b && b->Kind() == ControlKind::Button && b->IsDefault())
            return b->GetId();
    return IDOK;
}

bool Dialog::PreProcessMsg(MSG& msg) {
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) &&
        !(CurrentModifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
        // A control that handles the key itself keeps it.
        Window* focus = Window::FromHandle(msg.hwnd);
        if (focus && focus != this &&
            (focus->Send(WM_GETDLGCODE, msg.wParam, 0) & DLGC_WANTALLKEYS))
            return false;
        if (msg.wParam == VK_RETURN)
            PressDialogButton(DefaultCommandId());
        else
            PressEscape(*this);
        return true;
    }
    if (msg.message != WM_SYSKEYDOWN && msg.message != WM_SYSCHAR) return false;
    // The virtual key of a letter or digit is its upper-case character; other
    // virtual keys (keypad, punctuation) are no characters and wait for their
    // character message, which is folded to upper case.
    const auto vk = static_cast<uint32_t>(msg.wParam & 0xFFFF);
    if (msg.message == WM_SYSKEYDOWN && !((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')))
        return false;
    const char key = msg.message == WM_SYSCHAR ? UpperCp1252(static_cast<char>(msg.wParam & 0xFF))
                                               : static_cast<char>(vk);
    if (!key) return false;
    // Visible buttons have Qt's own mnemonics; hidden ones only have ours.
    for (Window* c : Children()) {
        auto* b = dynamic_cast<Button*>(c);
        if (!b || b->Kind() != ControlKind::Button || !b->IsCreated() || !b->Widget()->isHidden())
            continue;
        if (!b->IsWindowEnabled() || MnemonicOf(b->GetWindowText()) != key) continue;
        Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(b->GetId()), BN_CLICKED),
             HandleToLParam(b->GetHandle()));
        return true;
    }
    return false;
}

void Dialog::FitStaticTexts() {
    for (Window* c : std::vector<Window*>(Children()))
        if (auto* st = dynamic_cast<Static*>(c)) FitStaticText(*st);
}

void Dialog::FitStaticText(Static& label) {
    auto* l = qobject_cast<QLabel*>(label.Widget());
    QWidget* self = Widget();
    if (!l || !self || l->isHidden() || l->text().isEmpty()) return;
    QRect r = l->geometry();
    const QSize need = NeededSize(*l, r.width());
    if (need.width() <= r.width() && need.height() <= r.height()) return;
    const auto overlapsOther = [&](const QRect& area) {
        for (Window* c : Children())
            if (c != &label && c->Widget() && !c->Widget()->isHidden() &&
                !qobject_cast<QGroupBox*>(c->Widget()) && c->Widget()->geometry().intersects(area))
                return true;
        return false;
    };
    // Widen a left-aligned label when its lines fit beside it, keeping the
    // dialog's right margin as wide as the left one.
    const uint32_t align = label.GetStyle() & 3;
    const int oneLine = OneLineWidth(*l);
    const int rightLimit = std::max(self->width() - r.left(), r.right() + 1);
    if (align == SS_LEFT && oneLine > r.width() && oneLine <= rightLimit - r.left() &&
        l->fontMetrics().height() <= r.height()) {
        const QRect wider(r.left(), r.top(), oneLine, r.height());
        if (!overlapsOther(wider.adjusted(r.width(), 0, 0, 0))) {
            l->setGeometry(wider);
            r = wider;
        }
    }
    // A text of more lines than the label holds (or one that wraps) makes the
    // label grow downwards, and what lies below moves.
    GrowDownwards(label, r, NeededSize(*l, r.width()).height() - r.height());
}

void Dialog::FitCheckBox(Button& box) {
    QWidget* b = box.Widget();
    QWidget* self = Widget();
    if (!b || !self || b->isHidden() || box.GetWindowText().empty()) return;
    QRect r = b->geometry();
    const QSize need = b->sizeHint();
    // Wider, with the dialog keeping its right margin as wide as the left one.
    if (need.width() > r.width()) {
        r.setWidth(need.width());
        b->setGeometry(r);
        const int width = r.right() + 1 + r.left();
        if (width > self->width()) {
            Attr().w = width;
            ApplySize(width, self->height());
        }
    }
    GrowDownwards(box, r, need.height() - r.height());
}

void Dialog::GrowDownwards(Window& control, const QRect& r, int dy) {
    QWidget* self = Widget();
    if (dy <= 0 || !self || !control.Widget()) return;
    for (Window* c : Children()) {
        QWidget* w = c->Widget();
        if (c == &control || !w || w->isWindow()) continue;
        const QRect g = w->geometry();
        if (g.top() > r.bottom())
            w->move(g.x(), g.y() + dy);
        else if (g.top() <= r.top() && g.bottom() >= r.bottom() && g.right() >= r.left() &&
                 g.left() <= r.right())
            w->resize(g.width(), g.height() + dy); // a frame around the control
    }
    control.Widget()->resize(r.width(), r.height() + dy);
    Attr().h += dy;
    // Told first, so that a layout of the dialog takes the growth as its own.
    ClientGrown(dy);
    ApplySize(self->width(), self->height() + dy);
}

int WidthForCaption(const QWidget& window) {
    if (window.windowTitle().isEmpty()) return 0;
    // Window managers draw titles in the desktop's sans-serif font, bold, which
    // runs wider than the dialogs' own, and at the screen's own resolution, which
    // may be a tenth above the one the program takes; the icon and the three
    // buttons of the title bar need room of their own.
    QFont bold(QStringLiteral("Sans"));
    bold.setPointSizeF(window.font().pointSizeF() > 0 ? window.font().pointSizeF() : 8);
    bold.setBold(true);
    const QFontMetrics fm(bold);
    return fm.horizontalAdvance(window.windowTitle()) * 11 / 10 + 5 * fm.height() + 24;
}

void Dialog::FitCaption() {
    QWidget* self = Widget();
    if (!self) return;
    const int need = WidthForCaption(*self);
    if (need <= self->width()) return;
    int width = need;
    if (const QScreen* screen = self->screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    if (width > self->width()) ApplySize(width, self->height());
}

bool Dialog::IsResizable() const {
    const DialogTemplate* t = Template();
    return t && (t->style & WS_THICKFRAME);
}

void Dialog::ApplyResizePolicy() {
    QWidget* w = Widget();
    if (!w) return;
    if (!IsResizable()) {
        w->setFixedSize(w->size());
        return;
    }
    w->setMinimumSize(minTrackWidth_, minTrackHeight_);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void Dialog::SetMinimumTrackSize(int width, int height) {
    minTrackWidth_ = std::max(width, 0);
    minTrackHeight_ = std::max(height, 0);
    QWidget* w = Widget();
    if (w && w->minimumSize() != w->maximumSize())
        w->setMinimumSize(minTrackWidth_, minTrackHeight_);
}

void Dialog::ApplySize(int width, int height) {
    Window::ApplySize(std::max(width, minTrackWidth_), std::max(height, minTrackHeight_));
}

LRESULT Dialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
        return 0;
    }
    return Window::DefWindowProc(msg, wParam, lParam);
}

void Dialog::CmOk() {
    CloseWindow(IDOK);
}
void Dialog::CmCancel() {
    Destroy(IDCANCEL);
}

void Dialog::CloseWindow(int retValue) {
    if (CanClose()) Destroy(retValue);
}

void Dialog::Destroy(int retValue) {
    if (inExecute_) {
        executeResult_ = retValue;
        if (auto* d = qobject_cast<QDialog*>(Widget())) d->done(retValue);
    }
    if (inOwnLoop_) {
        inOwnLoop_ = false;
        App::Instance().EndModal(*this, retValue);
    }
    Window::Destroy(retValue);
}

int Dialog::Execute() {
    if (!Create()) return -1;
    auto* d = qobject_cast<QDialog*>(Widget());
    if (!d) return -1;
    inExecute_ = true;
    executeResult_ = IDCANCEL;
    App::Instance().ScheduleModalHook(*this);
    d->setWindowModality(Qt::ApplicationModal);
    if (!(GetStyle() & WS_DISABLED)) d->setEnabled(true); // even when its owner is disabled
    const QPointer<QWidget> widget = d, owner = d->parentWidget();
    ModalRunStarted(d);
    d->exec();
    inExecute_ = false;
    if (IsCreated()) Window::Destroy(executeResult_);
    ModalRunEnded(widget, owner);
    return executeResult_;
}

int Dialog::RunOverMainWindow() {
    if (!Create()) return -1;
    if (!IsWindowVisible()) ShowWindow(SW_SHOW);
    inOwnLoop_ = true;
    const int result = App::Instance().RunModalLoop(*this);
    inOwnLoop_ = false;
    return result;
}

} // namespace win
