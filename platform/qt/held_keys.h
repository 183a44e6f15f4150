// Keys typed while a window's owner is busy: held in the order they were typed
// and delivered again, as the window system delivers keys (shortcuts and
// accelerators included), once the owner is idle. A person may so type ahead
// while the program works, and every key lands where it would have landed had
// the program been waiting for it. Keys typed into other windows, which do not
// wait for the owner's work, reach them at once.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QKeyEvent;
class QWidget;
class QWindow;

namespace win {

class ClipboardMoment;

// One key event kept to be delivered later. A paste keeps the clipboard of the
// moment it was pressed: what the program put there meanwhile is not what the
// person saw.
class KeptKey {
public:
    explicit KeptKey(const QKeyEvent& event);
    // Hands the key to `window` as the window system does: the shortcut check
    // first, then the key press to the window's focus widget, with the
    // application's event filters on the way. A window not shown yet has no
    // window-system window: `top`'s focus widget takes the key directly then.
    void Deliver(QWindow* window, QWidget* top) const;

private:
    QEvent::Type type_;
    int key_;
    Qt::KeyboardModifiers modifiers_;
    QString text_;
    bool autoRepeat_;
    ushort count_;
    std::shared_ptr<const ClipboardMoment> clipboard_;
};

class HeldKeys : public QObject {
public:
    // Holds the keys typed into `owner` (or a widget inside it) while `busy`
    // says so; keys for which `passes` is true (one that stops the work) reach
    // it at once while it is busy. Watches the application's key events from
    // its construction on.
    HeldKeys(QWidget* owner, std::function<bool()> busy, std::function<bool(int key)> passes);
    ~HeldKeys() override;
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // The owner's work has ended: the held keys are delivered from the event
    // loop, in order, into the owner even when the person has gone on in
    // another window meanwhile; that window gets the keys back afterwards.
    // Keys typed into the owner meanwhile queue behind them; a key that starts
    // new work holds the rest again until it ends. While a modal window blocks
    // the owner's window, the keys wait until it is gone.
    void DeliverLater();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Deliver();
    // Whether `widget` is the owner or lies inside it.
    bool Within(const QWidget* widget) const;

    QPointer<QWidget> owner_;
    std::function<bool()> busy_;
    std::function<bool(int)> passes_;
    std::deque<KeptKey> keys_;
    // Where the keys were when the held ones were taken back to the owner, and
    // where the last delivered key left them.
    QPointer<QWidget> elsewhere_;
    QPointer<QWidget> leftAt_;
    // A key of the queue is being delivered (it passes the filter).
    bool delivering_ = false;
    bool scheduled_ = false;
};

// A wait that paints the windows but takes no input (a save waiting for
// another program's lock on its file): so that nothing starts under the work
// that waits, the input waits too. Called on every pause of the wait; close
// requests of the window system that come meanwhile are kept.
void KeepInputWhileWaiting();
// The wait is over. When it gave up (a box that says so follows), the keys
// typed meanwhile are taken from the window system's queue and kept, so the box
// does not swallow them; clicks made then are dropped, as they would meet the
// box. The kept keys and close requests reach their windows as typed once no
// modal window blocks them, as keys typed before any other box do.
void WaitOver(bool gaveUp);
// A box is about to ask about the key just handled (Escape during a run): the
// keys typed after it that the window system already holds are kept as those
// of a wait that gave up, and reach their windows once the box is gone, so
// that keys typed before the box appeared do not answer it.
void KeepKeysTypedBeforeBox();

} // namespace win
