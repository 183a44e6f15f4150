// What the platform knows about windows that end while work is running: how
// many of a window's handlers are running, and the deletion of an ended
// window's widgets together with the condemned window objects.
#pragma once

#include <QPointer>
#include <QWidget>

namespace win {

class Window;

// How many of the window's own handlers are running now, one inside the other
// (a handler that started work which ends up here counts as well).
int RunningHandlers(const Window& window);

// How many handlers of the window and of the windows below it are running now.
int RunningHandlersBelow(const Window& window);

// Deletes the widget of a window that has ended together with the condemned
// windows (App::Condemn), at the event loop's next turn or at the next pump of
// work that lets waiting messages through. Qt's own deferred deletion waits
// until control returns to the event loop that asked for it, which a command
// file running from a handler never does while it runs: each window it closes
// would keep its widgets until the file ends. The caller makes sure that none of
// the widget's handlers is running below the work that pumps.
void CondemnWidget(QWidget* widget);

// The widget of a window that is ending, taken before the window's Destroy and
// condemned after it (Condemn) when no more handlers run below the window than
// `ending`, the ones that take part in ending it; otherwise Qt's deferred
// deletion takes the widget once those handlers have returned.
class EndingWidget {
public:
    EndingWidget(const Window& window, int ending);
    void Condemn();

private:
    QPointer<QWidget> widget_; // null once the widget went with its parent
    bool goesNow_;
};

} // namespace win
