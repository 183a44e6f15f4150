// Keys typed while a window's owner is busy: held in the order they were typed
// and delivered again, as the window system delivers keys (shortcuts and
// accelerators included), once the owner is idle. A person may so type ahead
// while the program works, and every key lands where it would have landed had
// the program been waiting for it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class QWidget;

namespace win {

class HeldKeys : public QObject {
public:
    // Holds the keys of the top-level window around `owner` while `busy` says
    // so; keys for which `passes` is true (one that stops the work) reach the
    // window at once while it is busy. Watches the application's key events
    // from its construction on.
    HeldKeys(QWidget* owner, std::function<bool()> busy, std::function<bool(int key)> passes);
    ~HeldKeys() override;
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // The owner's work has ended: the held keys are delivered from the event
    // loop, in order. Keys typed meanwhile queue behind them; a key that starts
    // new work holds the rest again until it ends. While a modal window blocks
    // the owner's window, the keys wait until it is gone.
    void DeliverLater();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        ushort count;
    };
    void Deliver();
    // Whether a key event to `watched` goes to the owner's top-level window.
    bool ForOwner(QObject* watched) const;

    QPointer<QWidget> owner_;
    std::function<bool()> busy_;
    std::function<bool(int)> passes_;
    std::deque<Key> keys_;
    // A key of the queue is being delivered (it passes the filter).
    bool delivering_ = false;
    bool scheduled_ = false;
};

} // namespace win
