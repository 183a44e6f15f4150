// win::Dialog: template building, dialog keyboard and the modal runs.
#include "platform/qt/dialog.h"

#include "platform/qt/app.h"
#include "platform/qt/qtext.h"

#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

namespace win {
namespace {

// The dialog's widget: Enter, Escape and the close box become the dialog's
// commands instead of QDialog's own accept and reject.
class DialogWidget : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        auto* owner = dynamic_cast<Dialog*>(Window::FromExactWidget(this));
        if (!owner) return QDialog::keyPressEvent(e);
        if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
                owner->Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(owner->DefaultCommandId()), BN_CLICKED), 0);
                return;
            }
            if (e->key() == Qt::Key_Escape) {
                owner->Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
                return;
            }
        }
        QDialog::keyPressEvent(e);
    }
    void reject() override {
        if (auto* owner = dynamic_cast<Dialog*>(Window::FromExactWidget(this)))
            owner->Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
        else QDialog::reject();
    }
};

// A Windows-1252 character in upper case (ASCII letters and the accented letters
// of the Latin-1 range and their 0x8A-0x9F pairs).
char UpperCp1252(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
    if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 0x10);
    if (u == 0xFF) return static_cast<char>(0x9F);
    return c;
}

// The mnemonic character of a text ("&x"), upper-cased; 0 when none.
char MnemonicOf(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return UpperCp1252(text[i + 1]);
    }
    return 0;
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(Dialog, Window,
    OnCommand<&Dialog::CmOk>(IDOK),
    OnCommand<&Dialog::CmCancel>(IDCANCEL))

Dialog::Dialog(Window* parent, int templateId) : Window(parent, 0), templateId_(templateId) {
    Attr().style = 0; // a top-level window owned by the parent
    if (const DialogTemplate* t = Template()) Attr().text = t->caption;
}

Dialog::~Dialog() = default;

const DialogTemplate* Dialog::Template() const { return FindDialogTemplate(templateId_); }

QFont Dialog::DialogFont() const {
    const DialogTemplate* t = Template();
    QFont font(QStringLiteral("Liberation Sans"));
    if (t && !t->fontName.empty() && t->fontName != "MS Shell Dlg" && t->fontName != "MS Sans Serif")
        font.setFamily(ToQString(t->fontName));
    font.setPointSize(t && t->fontSize > 0 ? t->fontSize : 8);
    return font;
}

int Dialog::DialogUnitsX(int units) const {
    if (baseX_ == 0) {
        const QFontMetrics fm(DialogFont());
        const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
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
        // Template positions count from the owner's client area.
        QPoint origin = owner ? owner->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        Attr().x = origin.x() + DialogUnitsX(t->x);
        Attr().y = origin.y() + DialogUnitsY(t->y);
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
            if (c->GetId() == item.id && std::find(ordered.begin(), ordered.end(), c) == ordered.end()) {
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
        // A label with a mnemonic gives the next control the focus.
        if (auto* st = dynamic_cast<Static*>(c); st && MnemonicOf(st->GetWindowText()) && i + 1 < kids.size())
            st->SetBuddy(kids[i + 1]);
    }
    // The first enabled tab stop starts with the focus.
    for (Window* c : kids)
        if ((c->GetStyle() & WS_TABSTOP) && c->IsCreated() && c->IsWindowEnabled() &&
            (c->GetStyle() & WS_VISIBLE)) {
            c->SetFocus();
            break;
        }
}

HWND Dialog::GetDlgItemHandle(int id) const {
    Window* w = GetDlgItem(id);
    return w ? w->GetHandle() : HWND::Null;
}

void Dialog::SetDlgItemText(int id, std::string_view text) {
    if (Window* w = GetDlgItem(id)) w->SetWindowText(text);
}

std::string Dialog::GetDlgItemText(int id) const {
    Window* w = GetDlgItem(id);
    return w ? w->GetWindowText() : std::string();
}

void Dialog::SetDlgItemInt(int id, int32_t value) { SetDlgItemText(id, std::to_string(value)); }

int32_t Dialog::GetDlgItemInt(int id, bool* ok) const {
    const std::string t = GetDlgItemText(id);
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    const bool good = !t.empty() && end && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX;
    if (ok) *ok = good;
    return good ? static_cast<int32_t>(v) : 0;
}

void Dialog::CheckDlgButton(int id, uint32_t state) { SendDlgItemMessage(id, BM_SETCHECK, state, 0); }

uint32_t Dialog::IsDlgButtonChecked(int id) const {
    auto* cb = dynamic_cast<CheckBox*>(GetDlgItem(id));
    return cb ? cb->GetCheck() : 0;
}

int Dialog::DefaultCommandId() const {
    Window* focus = GetFocusWindow();
    if (auto* b = dynamic_cast<Button*>(focus);
        b && b->Parent() == this && b->Kind() == ControlKind::Button)
        return b->GetId();
    for (Window* c : Children())
        if (auto* b = dynamic_cast<Button*>(c); b && b->Kind() == ControlKind::Button && b->IsDefault())
            return b->GetId();
    return IDOK;
}

bool Dialog::PreProcessMsg(MSG& msg) {
    if (msg.message != WM_SYSKEYDOWN && msg.message != WM_SYSCHAR) return false;
    // The virtual key of a letter or digit is its upper-case character; other
    // virtual keys (keypad, punctuation) are no characters and wait for their
    // character message, which is folded to upper case.
    const auto vk = static_cast<uint32_t>(msg.wParam & 0xFFFF);
    if (msg.message == WM_SYSKEYDOWN && !((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))) return false;
    const char key = msg.message == WM_SYSCHAR ? UpperCp1252(static_cast<char>(msg.wParam & 0xFF))
                                               : static_cast<char>(vk);
    if (!key) return false;
    // Visible buttons have Qt's own mnemonics; hidden ones only have ours.
    for (Window* c : Children()) {
        auto* b = dynamic_cast<Button*>(c);
        if (!b || b->Kind() != ControlKind::Button || !b->IsCreated() || !b->Widget()->isHidden()) continue;
        if (!b->IsWindowEnabled() || MnemonicOf(b->GetWindowText()) != key) continue;
        Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(b->GetId()), BN_CLICKED), HandleToLParam(b->GetHandle()));
        return true;
    }
    return false;
}

LRESULT Dialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
        return 0;
    }
    return Window::DefWindowProc(msg, wParam, lParam);
}

void Dialog::CmOk() { CloseWindow(IDOK); }
void Dialog::CmCancel() { Destroy(IDCANCEL); }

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
    d->exec();
    inExecute_ = false;
    if (IsCreated()) Window::Destroy(executeResult_);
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
