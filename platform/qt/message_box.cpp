// Message boxes: a small dialog of our own, so that the Help button asks the
// owner for help without closing the box.
#include "platform/qt/message_box.h"

#include "platform/qt/activation_p.h"
#include "platform/qt/dialog.h"
#include "platform/qt/end_signals.h"
#include "platform/qt/mnemonic_p.h"
#include "platform/qt/qtext.h"
#include "platform/base/win_constants.h"
#include "platform/qt/window.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace win {
namespace {

MessageBoxHook& MessageBoxHookSlot() {
    static MessageBoxHook hook;
    return hook;
}

QStyle::StandardPixmap IconOf(uint32_t type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION:
        return QStyle::SP_MessageBoxWarning;
    case MB_ICONINFORMATION:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_CustomBase;
    }
}

// The result of Escape and the close box: Cancel where there is one, OK for a
// box with OK alone, else nothing.
int EscapeId(uint32_t type) {
    const std::vector<int> ids = MessageBoxButtonIds(type);
    for (int id : ids)
        if (id == IDCANCEL) return id;
    return ids.size() == 1 ? ids[0] : 0;
}

class BoxDialog : public QDialog {
public:
    BoxDialog(QWidget* owner, uint32_t type) : QDialog(owner), type_(type) {}
    int result_ = 0;
    // A button of the box's own with the letter of its label.
    void AddLetter(char letter, QPushButton* button) {
        if (letter) letters_.emplace_back(letter, button);
    }
    // What Ctrl+C puts on the clipboard: caption, text and buttons between
    // dashed lines, as the system's message boxes copy themselves.
    void SetCopyText(const std::string& caption, const std::string& text) {
        const std::string line = "---------------------------\r\n";
        std::string buttons;
        for (int id : MessageBoxButtonIds(type_))
            buttons += std::string(MessageBoxButtonText(id)) + "   ";
        copyText_ = ToQString(line + caption + "\r\n" + line + text + "\r\n" + line + buttons +
                              "\r\n" + line);
    }

protected:
    bool event(QEvent* e) override {
        const bool done = QDialog::event(e);
        // Shown by its modal run: active before the run's loop deals its first
        // event, so that its letters work from the first key on.
        if (e->type() == QEvent::ShowToParent) ActivateNow(this);
        return done;
    }
    void keyPressEvent(QKeyEvent* e) override {
        // A button's letter presses it, alone or with Alt: nothing in the box
        // takes letters for itself.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if ((mods == Qt::NoModifier || mods == Qt::AltModifier) && e->key() >= Qt::Key_A &&
            e->key() <= Qt::Key_Z) {
            for (const auto& [letter, button] : letters_)
                if (letter == static_cast<char>(e->key())) {
                    button->click();
                    return;
                }
        }
        if (e->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(copyText_);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            if (const int id = EscapeId(type_)) {
                result_ = id;
                done(id);
            }
            return;
        }
        QDialog::keyPressEvent(e);
    }
    void reject() override {
        if (const int id = EscapeId(type_)) {
            result_ = id;
            done(id);
        }
    }

private:
    uint32_t type_;
    QString copyText_;
    std::vector<std::pair<char, QPushButton*>> letters_;
};

// The widest a box may get with its frame, as a part of the screen's width, and
// the room kept for the frame that the window manager adds.
constexpr int kMaxBoxWidthNumerator = 2, kMaxBoxWidthDenominator = 3;
constexpr int kFrameAllowance = 16;

} // namespace

QString WrapMessageText(const QString& text, const QFontMetrics& fm, int maxWidth) {
    maxWidth = std::max(maxWidth, fm.horizontalAdvance(QLatin1Char('W')));
    QStringList out;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        const auto flush = [&] {
            out << line;
            line.clear();
        };
        int i = 0;
        const int n = static_cast<int>(paragraph.size());
        while (i < n) {
            // The next word with the blanks in front of it.
            int j = i;
            while (j < n && paragraph[j] == QLatin1Char(' '))
                ++j;
            while (j < n && paragraph[j] != QLatin1Char(' '))
                ++j;
            const QString piece = paragraph.mid(i, j - i);
            if (fm.horizontalAdvance(line + piece) <= maxWidth) {
                line += piece;
                i = j;
                continue;
            }
            if (!line.isEmpty()) {
                // The blanks at a break vanish, as they do on Windows.
                flush();
                while (i < n && paragraph[i] == QLatin1Char(' '))
                    ++i;
                continue;
            }
            // A word wider than the box breaks where the width ends.
            int k = i + 1;
            while (k < j && fm.horizontalAdvance(paragraph.mid(i, k + 1 - i)) <= maxWidth)
                ++k;
            line = paragraph.mid(i, k - i);
            i = k;
            if (i < n) flush();
        }
        flush();
    }
    return out.join(QLatin1Char('\n'));
}

std::vector<int> MessageBoxButtonIds(uint32_t type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

const char* MessageBoxButtonLabel(int id) {
    // Yes, No and the buttons of the abort/retry/ignore set carry a letter;
    // OK and Cancel have Return and Escape instead.
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Abbrechen";
    case IDABORT:
        return "&Abbrechen";
    case IDRETRY:
        return "&Wiederholen";
    case IDIGNORE:
        return "&Ignorieren";
    case IDYES:
        return "&Ja";
    case IDNO:
        return "&Nein";
    case IDHELP:
        return "Hilfe";
    default:
        return "";
    }
}

const char* MessageBoxButtonText(int id) {
    // Every letter is the first character of its label.
    const char* label = MessageBoxButtonLabel(id);
    return label[0] == '&' ? label + 1 : label;
}

int MessageBoxDefaultId(uint32_t type) {
    const std::vector<int> ids = MessageBoxButtonIds(type);
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < ids.size() ? ids[index] : ids[0];
}

void SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHookSlot() = std::move(hook);
}

int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t type) {
    MessageBoxRequest request{owner, std::string(text), std::string(caption), type};
    // A hook that answers 0 lets the box show as to a person.
    if (MessageBoxHookSlot())
        if (const int answer = MessageBoxHookSlot()(request)) return answer;
    // An ending program has nobody to ask: the box is not shown, and its
    // answer is the one that does nothing (Cancel, else No, else OK).
    if (AskingNobody()) {
        const std::vector<int> ids = MessageBoxButtonIds(type);
        if (const int escape = EscapeId(type)) return escape;
        return std::find(ids.begin(), ids.end(), IDNO) != ids.end() ? IDNO : IDCANCEL;
    }

    QWidget* ownerWidget = owner && owner->Widget() ? owner->Widget()->window() : nullptr;
    // A box whose owner is minimised shows on its own, as the system shows it
    // (the window manager would hide it with its owner).
    if (ownerWidget && ownerWidget->isMinimized()) ownerWidget = nullptr;
    BoxDialog box(ownerWidget, type);
    // A system-modal box stays above the windows of other programs.
    if (type & (MB_SYSTEMMODAL | MB_TOPMOST))
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    ActivateWhenShown(&box);
    box.setWindowTitle(ToQString(caption));
    box.SetCopyText(std::string(caption), std::string(text));
    box.setModal(true);
    auto* layout = new QVBoxLayout(&box);
    auto* row = new QHBoxLayout;
    const QStyle::StandardPixmap icon = IconOf(type);
    if (icon != QStyle::SP_CustomBase) {
        auto* iconLabel = new QLabel(&box);
        iconLabel->setPixmap(box.style()->standardIcon(icon).pixmap(32, 32));
        row->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto* label = new QLabel(&box);
    label->setTextFormat(Qt::PlainText);
    // Long lines wrap, so that the box stays within two thirds of the screen.
    const QScreen* screen = ownerWidget ? ownerWidget->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int spacing = std::max(box.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing), 0);
    const int iconRoom = icon != QStyle::SP_CustomBase ? 32 + spacing : 0;
    const QMargins margins = layout->contentsMargins();
    const int maxBoxWidth =
        screenWidth * kMaxBoxWidthNumerator / kMaxBoxWidthDenominator - kFrameAllowance;
    const int textWidth = maxBoxWidth - iconRoom - margins.left() - margins.right();
    label->setText(WrapMessageText(ToQString(text), label->fontMetrics(), textWidth));
    row->addWidget(label, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const int defaultId = MessageBoxDefaultId(type);
    for (int id : MessageBoxButtonIds(type)) {
        const std::string label = MessageBoxButtonLabel(id);
        auto* b = new QPushButton(ToQString(label), &box);
        box.AddLetter(MnemonicOf(label), b);
        b->setDefault(id == defaultId);
        // The default button starts with the keys, so that Return answers it:
        // a push button with the keys is the one Return presses.
        if (id == defaultId) b->setFocus();
        QObject::connect(b, &QPushButton::clicked, &box, [&box, id] {
            box.result_ = id;
            box.done(id);
        });
        buttons->addWidget(b);
    }
    if (type & MB_HELP) {
        auto* b = new QPushButton(ToQString(MessageBoxButtonText(IDHELP)), &box);
        const HWND ownerHandle = owner ? owner->GetHandle() : HWND::Null;
        QObject::connect(b, &QPushButton::clicked, &box, [ownerHandle] {
            HELPINFO info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = IDHELP;
            SendMessage(ownerHandle, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The layout's own room is known only now: wrap again by what is too wide.
    const QString full = ToQString(text);
    box.ensurePolished();
    layout->activate();
    box.adjustSize();
    if (const int excess = box.width() - maxBoxWidth; excess > 0) {
        label->setText(WrapMessageText(full, label->fontMetrics(), textWidth - excess));
        box.adjustSize();
    }
    // A short text under a long caption: the box is as wide as its title.
    if (const int title = std::min(WidthForCaption(box), maxBoxWidth); title > box.width())
        box.resize(title, box.height());
    CentreOverOwner(&box);
    ModalRunStarted(&box);
    box.exec();
    ModalRunEnded(&box, ownerWidget);
    return box.result_ ? box.result_ : EscapeId(type);
}

} // namespace win
