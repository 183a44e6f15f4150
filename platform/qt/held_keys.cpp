// Keys held while a window's owner is busy and delivered again afterwards.
#include "platform/qt/held_keys.h"

#include "platform/qt/system_clipboard.h"
#include "platform/qt/xcb_atom_p.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <utility>

// Qt Gui's entry that hands a key to a window as the window system does: the
// shortcut check first, then the key press to the window's focus widget, with
// the application's event filters on the way. Qt exports it for its test
// module; no public header declares it.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text,
                                    bool autoRepeat, ushort count);

namespace win {

namespace {

// How long kept keys wait before they look again whether a modal window still
// blocks theirs.
constexpr int kModalRetryMs = 50;

bool BlockedByModal(const QWindow* window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    return modal && modal != window;
}

// Gives the keys to `widget`, its document window becoming the active one.
void GiveKeysTo(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = sub->mdiArea(); area && area->currentSubWindow() != sub)
                area->setActiveSubWindow(sub);
            break;
        }
    }
    widget->setFocus(Qt::OtherFocusReason);
}

} // namespace

KeptKey::KeptKey(const QKeyEvent& event)
    : type_(event.type()), key_(event.key()), modifiers_(event.modifiers()), text_(event.text()),
      autoRepeat_(event.isAutoRepeat()), count_(ushort(event.count())) {
    if (type_ == QEvent::KeyPress && event.matches(QKeySequence::Paste))
        clipboard_ = ClipboardMoment::Now();
}

void KeptKey::Deliver(QWindow* window, QWidget* top) const {
    const auto hand = [&] {
        if (window) {
            qt_handleKeyEvent(window, type_, key_, modifiers_, text_, autoRepeat_, count_);
            return;
        }
        if (!top) return;
        QKeyEvent event(type_, key_, modifiers_, text_, autoRepeat_, count_);
        QWidget* focus = top->focusWidget();
        QCoreApplication::sendEvent(focus ? focus : top, &event);
    };
    if (clipboard_) {
        clipboard_->PasteWith(hand);
    } else {
        hand();
    }
}

HeldKeys::HeldKeys(QWidget* owner, std::function<bool()> busy, std::function<bool(int key)> passes)
    : owner_(owner), busy_(std::move(busy)), passes_(std::move(passes)) {
    if (qApp) qApp->installEventFilter(this);
}

HeldKeys::~HeldKeys() {
    if (qApp) qApp->removeEventFilter(this);
}

bool HeldKeys::Within(const QWidget* widget) const {
    return owner_ && widget && (widget == owner_ || owner_->isAncestorOf(widget));
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    if (!watched->isWidgetType() || !Within(static_cast<QWidget*>(watched))) return false;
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
    keys_.emplace_back(*key);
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
        if (BlockedByModal(window)) {
            scheduled_ = true;
            QTimer::singleShot(kModalRetryMs, this, [this] { Deliver(); });
            break;
        }
        // The person went on in another window while the owner worked: the
        // keys typed into the owner go there all the same. A key delivered
        // before that took them elsewhere itself (a shortcut that opened a
        // window) leaves the next one there, as typing ahead would have. A
        // window whose keys went nowhere gives them to the owner.
        if (QWidget* focus = top->focusWidget(); !Within(focus) && (!focus || focus != leftAt_)) {
            if (!elsewhere_) elsewhere_ = focus;
            GiveKeysTo(owner_);
        }
        const KeptKey key = keys_.front();
        keys_.pop_front();
        key.Deliver(window, top);
        if (owner_) leftAt_ = owner_->window()->focusWidget();
    }
    if (!owner_) keys_.clear();
    if (keys_.empty() && owner_ && !busy_()) {
        // Back to the window the person went on in, unless the keys went
        // elsewhere themselves.
        if (elsewhere_ && Within(owner_->window()->focusWidget())) GiveKeysTo(elsewhere_);
        elsewhere_ = nullptr;
        leftAt_ = nullptr;
    }
    delivering_ = false;
}

namespace {

// Watches for the mark that TakeInputAside puts on a window.
class MarkWatch : public QAbstractNativeEventFilter {
public:
    MarkWatch(xcb_atom_t mark, QEventLoop& loop) : mark_(mark), loop_(loop) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == mark_)
            loop_.quit();
        return false;
    }

private:
    xcb_atom_t mark_;
    QEventLoop& loop_;
};

// Lets the input that a wait left in the window system's queue through the
// application's filters now. On X, Qt hands out input set aside that way only
// when another event arrives: a mark put on one of the program's windows from
// a connection of its own is that event, and once it has come everything
// before it has been handed out.
void TakeInputAside() {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window)
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) window = w;
    xcb_connection_t* c = nullptr;
    if (window && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        const QByteArray display = qgetenv("DISPLAY");
        c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    }
    const xcb_atom_t mark = c && !xcb_connection_has_error(c) ? XcbAtom(c, "VELQUO_INPUT_MARK")
                                                              : xcb_atom_t(XCB_ATOM_NONE);
    if (mark != XCB_ATOM_NONE) {
        QEventLoop loop;
        MarkWatch watch(mark, loop);
        QCoreApplication::instance()->installNativeEventFilter(&watch);
        const uint32_t value = 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), mark,
                            XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(c);
        // Should the mark never come, the wait for it ends all the same.
        constexpr int kMarkWaitMs = 1000;
        QTimer::singleShot(kMarkWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeSocketNotifiers);
        QCoreApplication::instance()->removeNativeEventFilter(&watch);
    }
    if (c) xcb_disconnect(c);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

// What came during a wait that took no input: a key for a window, or without
// one the window system's request to close the window.
struct KeptInput {
    QPointer<QWidget> window;
    std::optional<KeptKey> key;
};

class WaitKeeper : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Close:
            // Only the window system's: the program's own closes go their way.
            if (!widget->isWindow() || !event->spontaneous()) return false;
            event->ignore();
            kept_.push_back(KeptInput{widget, std::nullopt});
            return true;
        case QEvent::ShortcutOverride:
            if (!draining_) return false;
            // Its key press follows and is kept; delivered it meets the
            // shortcuts again.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (!draining_) return false;
            kept_.push_back(KeptInput{widget->window(), KeptKey(*static_cast<QKeyEvent*>(event))});
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return draining_;
        default:
            return false;
        }
    }

    void Begin() {
        if (waiting_) return;
        waiting_ = true;
        // The last filter installed sees the events first, before the held
        // keys of a busy window and the accelerators.
        qApp->installEventFilter(this);
    }

    void End(bool gaveUp) {
        if (!waiting_) return;
        if (gaveUp) {
            draining_ = true;
            TakeInputAside();
            draining_ = false;
        }
        waiting_ = false;
        qApp->removeEventFilter(this);
        DeliverLater(0);
    }

private:
    void DeliverLater(int ms) {
        if (scheduled_ || kept_.empty()) return;
        scheduled_ = true;
        QTimer::singleShot(ms, this, [this] { Deliver(); });
    }

    void Deliver() {
        scheduled_ = false;
        if (delivering_) return;
        delivering_ = true;
        while (!kept_.empty()) {
            QWidget* top = kept_.front().window;
            QWindow* window = top ? top->windowHandle() : nullptr;
            // Another wait, or a box, holds them again.
            if (waiting_ || (top && BlockedByModal(window))) {
                DeliverLater(kModalRetryMs);
                break;
            }
            const KeptInput next = kept_.front();
            kept_.pop_front();
            if (!top) continue;
            if (next.key) {
                next.key->Deliver(window, top);
            } else {
                top->close();
            }
        }
        delivering_ = false;
    }

    std::deque<KeptInput> kept_;
    bool waiting_ = false;
    bool draining_ = false;
    bool scheduled_ = false;
    bool delivering_ = false;
};

WaitKeeper* Keeper() {
    if (!qApp || QThread::currentThread() != qApp->thread()) return nullptr;
    static auto* keeper = new WaitKeeper; // lives for the process
    return keeper;
}

} // namespace

void KeepInputWhileWaiting() {
    if (WaitKeeper* keeper = Keeper()) keeper->Begin();
}

void WaitOver(bool gaveUp) {
    if (WaitKeeper* keeper = Keeper()) keeper->End(gaveUp);
}

void KeepKeysTypedBeforeBox() {
    if (WaitKeeper* keeper = Keeper()) {
        keeper->Begin();
        keeper->End(true);
    }
}

} // namespace win
