// Keys held while a window's owner is busy and delivered again afterwards.
#include "platform/qt/held_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// Qt Gui's entry that hands a key to a window as the window system does: the
// shortcut check first, then the key press to the window's focus widget, with
// the application's event filters on the way. Qt exports it for its test
// module; no public header declares it.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text,
                                    bool autoRepeat, ushort count);

namespace win {

namespace {

// How long held keys wait before they look again whether a modal window still
// blocks theirs.
constexpr int kModalRetryMs = 50;

} // namespace

HeldKeys::HeldKeys(QWidget* owner, std::function<bool()> busy, std::function<bool(int key)> passes)
    : owner_(owner), busy_(std::move(busy)), passes_(std::move(passes)) {
    if (qApp) qApp->installEventFilter(this);
}

HeldKeys::~HeldKeys() {
    if (qApp) qApp->removeEventFilter(this);
}

bool HeldKeys::ForOwner(QObject* watched) const {
    if (!owner_ || !watched->isWidgetType()) return false;
    return static_cast<QWidget*>(watched)->window() == owner_->window();
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    if (!ForOwner(watched)) return false;
    const bool busy = busy_();
    // The key being delivered goes its way; work that it starts holds the keys
    // that come meanwhile.
    if (delivering_ && !busy) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (busy ? passes_(key->key()) : keys_.empty()) return false;
    event->accept();
    // An accepted override keeps the key from shortcuts and accelerators now;
    // its key press follows and is held, and delivered it meets them again.
    if (type == QEvent::ShortcutOverride) return true;
    keys_.push_back(Key{type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                        ushort(key->count())});
    if (!busy) DeliverLater();
    return true;
}

void HeldKeys::DeliverLater() {
    if (scheduled_ || keys_.empty()) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { Deliver(); });
}

void HeldKeys::Deliver() {
    scheduled_ = false;
    if (delivering_) return;
    delivering_ = true;
    while (!keys_.empty() && owner_ && !busy_()) {
        QWidget* top = owner_->window();
        QWindow* window = top->windowHandle();
        if (const QWindow* modal = QGuiApplication::modalWindow(); modal && modal != window) {
            scheduled_ = true;
            QTimer::singleShot(kModalRetryMs, this, [this] { Deliver(); });
            break;
        }
        const Key key = keys_.front();
        keys_.pop_front();
        if (window) {
            qt_handleKeyEvent(window, key.type, key.key, key.modifiers, key.text, key.autoRepeat,
                              key.count);
            continue;
        }
        // A window not shown yet has no window-system window: its focus widget
        // takes the key directly.
        QKeyEvent event(key.type, key.key, key.modifiers, key.text, key.autoRepeat, key.count);
        QWidget* focus = top->focusWidget();
        QCoreApplication::sendEvent(focus ? focus : top, &event);
    }
    if (!owner_) keys_.clear();
    delivering_ = false;
}

} // namespace win
