// win::App: main window, modal loops, deferred deletion and the keyboard
// pre-filter that gives windows their PreProcessMsg.
#include "platform/qt/app.h"

#include "platform/files/native_path.h"
#include "platform/qt/activation_p.h"
#include "platform/qt/ended_widgets.h"
#include "platform/qt/held_keys.h"
#include "platform/qt/keys.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"

#include <QApplication>
#include <QEventLoop>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer, LeakSanitizer's list of leaks it does not report, for
// every program with windows (this object is in each of them): blocks allocated
// inside libraries that keep them for the process's life and are built without
// the sanitizers and frame pointers, so that a report names no caller of ours.
// fontconfig's font patterns, which Qt's font database and font dialog leave to
// it, and the type descriptions and strings of the office's UNO runtime, which
// it caches for a connection (calc_app.cpp), and the message buffer that D-Bus
// keeps for the session bus Qt's xcb platform connects to under an X server.
// Compiled in, so that every run has the list whatever its environment says.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n"
           "leak:libuno_cppu.so\nleak:libuno_sal.so\nleak:libuno_cppuhelpergcc3.so\n";
}
#endif

namespace win {
namespace {

// Whether a key is one of the standard editing keys that a text field keeps for
// itself while it has the focus: select all, copy, paste, cut, undo and redo, and
// the keys that move the caret or delete. Accelerators of the windows around it
// must not take them (Ctrl+A in a number field selects its text, it does not run
// the command that Ctrl+A means elsewhere).
bool IsEditingKey(const QKeyEvent* ke) {
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (ke->key()) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_Insert:
        return mods == Qt::KeyboardModifiers(Qt::ControlModifier);
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// A field the person types text into: a line edit, a number field, or the
// multi-line text box of a dialog. Read-only fields keep no keys.
bool IsTextField(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    return false;
}

// The active document window of the area that holds `widget`, when another
// one than the window around it became active; else `widget` itself.
QWidget* ActiveDocumentWindow(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            QMdiArea* area = sub->mdiArea();
            QMdiSubWindow* active = area ? area->currentSubWindow() : nullptr;
            return active && active != sub && active->isVisible() ? active : widget;
        }
    return widget;
}

// Runs the pre-filter of the window that owns the key's top-level widget and its
// parents, as the message loop of the class library does before dispatching.
class KeyPreFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::KeyRelease) passing_ = {};
        if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        if (IsPassedOn(event, widget)) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        if (t == QEvent::KeyPress && swallow_ && ke->key() == swallowKey_) {
            swallow_ = false;
            return true;
        }
        // Only keys with Alt or Ctrl can be accelerators before Qt's shortcuts see them.
        if (t == QEvent::ShortcutOverride &&
            !(ke->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && ke->key() != Qt::Key_F1)
            return false;
        // Editing keys in a text field are the field's own.
        if (IsTextField(widget) && IsEditingKey(ke)) return false;
        // A window that a modal run holds disabled takes no keys, as none
        // reach a disabled window on Windows: its accelerators would start
        // commands under the box (the application's filters see the key
        // before Qt drops it).
        if (!widget->isEnabled()) return false;
        Window* target = Window::FromWidget(widget);
        // Keys of a window that Qt made (a message box, a file dialog, a combo
        // box's list) are not the program's, even when it is owned by one of ours.
        if (!target || !target->Widget() || target->Widget()->window() != widget->window())
            return false;
        const EventModifierScope keyState(ke->modifiers());
        const bool alt = ke->modifiers() & Qt::AltModifier;
        const LPARAM lp = KeyMessageLParam(alt, false, ke->isAutoRepeat());
        // The key-down message, then (with Alt) the character message that
        // character accelerators and mnemonics such as Alt+ä are matched against.
        MSG msg{target->GetHandle(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN,
                VirtualKeyFromQtKey(ke->key(), ke->modifiers()), lp};
        bool consumed = msg.wParam != 0 && PreProcess(target, msg);
        if (!consumed && alt && !ke->text().isEmpty()) {
            const std::string ch = FromQString(ke->text().left(1));
            if (!ch.empty() && ch[0] != '\0') {
                MSG charMsg{target->GetHandle(), WM_SYSCHAR, static_cast<unsigned char>(ch[0]), lp};
                consumed = PreProcess(target, charMsg);
            }
        }
        if (!consumed) return false;
        if (t == QEvent::ShortcutOverride) {
            event->accept();
            swallow_ = true;
            swallowKey_ = ke->key();
        }
        return true;
    }

    // The press of a key whose shortcut stage a window took: it is swallowed.
    bool Swallows(const QKeyEvent& key) const { return swallow_ && key.key() == swallowKey_; }

private:
    // The pre-filters of the window and its parents up to its top level.
    static bool PreProcess(Window* target, MSG& msg) {
        for (Window* w = target; w; w = w->Parent()) {
            if (w->PreProcessMsg(msg)) return true;
            if (w->Widget() && w->Widget()->isWindow()) break;
        }
        return false;
    }

    // Qt hands a key that a widget left unhandled on to its parent widgets. For
    // the program that is still the one key message of the window it was sent
    // to, translated once: the parents' pre-filters must not act on it again
    // (a dialog would otherwise press its button for a key its control took).
    bool IsPassedOn(const QEvent* event, QWidget* widget) {
        const bool passedOn = passing_.event == event && passing_.type == event->type() &&
                              passing_.widget && passing_.widget->parentWidget() == widget;
        passing_ = {event, event->type(), widget};
        return passedOn;
    }
    struct Delivery {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        QPointer<QWidget> widget;
    };

    bool swallow_ = false;
    int swallowKey_ = 0;
    Delivery passing_;
};

// Deletes condemned windows when the event loop reaches it.
class DeferredDeleter : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != EventType()) return QObject::event(e);
        App::Instance().DeleteCondemned();
        return true;
    }
    static QEvent::Type EventType() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
};

DeferredDeleter& Deleter() {
    static DeferredDeleter* deleter = new DeferredDeleter;
    return *deleter;
}

// The widgets of ended windows that go with the condemned windows.
std::vector<QPointer<QWidget>>& EndedWidgets() {
    static std::vector<QPointer<QWidget>> widgets;
    return widgets;
}

} // namespace

namespace {

// A save waiting for another program's lock on its file keeps the windows
// painted. Typed keys and clicks stay queued: they arrive in order once the
// save is done, and the keys also when the wait gives up with a box.
void PaintWhileWaitingForALock() {
    if (!qApp || QThread::currentThread() != qApp->thread()) return;
    KeepInputWhileWaiting();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
}

} // namespace

App& App::Instance() {
    static App app;
    return app;
}

App::App() {
    InstallKeyFilter();
}

void App::InstallKeyFilter() {
    if (keyFilter_ || !qApp) return;
    keyFilter_ = new KeyPreFilter;
    qApp->installEventFilter(keyFilter_);
    KeepActivationOffDisabledWindows();
}

bool App::KeyTakenByWindow(const QKeyEvent& key) const {
    return keyFilter_ && static_cast<const KeyPreFilter*>(keyFilter_)->Swallows(key);
}

Window* App::GetMainWindow() const {
    return Window::FromHandle(mainWindow_);
}

void App::SetMainWindow(Window* window) {
    InstallKeyFilter();
    SetLockWaitPump(&PaintWhileWaitingForALock, &WaitOver);
    mainWindow_ = window ? window->GetHandle() : HWND::Null;
}

int App::RunModalLoop(Window& dialog) {
    InstallKeyFilter();
    Window* main = GetMainWindow();
    const bool mainWasEnabled = main && main->IsWindowEnabled();
    // Disabling the main window takes the keyboard focus from its widgets;
    // without it the activation after the run would give the keys to the first
    // widget that takes them (another document window than the one in front).
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && (!main || !main->Widget() || focus->window() != main->Widget())) focus = nullptr;
    // A box that follows another window of its own (the file dialog before a
    // save's description) finds the keys outside the main window: the widget
    // that had them there is the one they go back to, else Qt would give them
    // to the first document window when the main window is active again.
    if (!focus && main && main->Widget()) focus = main->Widget()->focusWidget();
    // The focus is taken first: Qt would pass it on to the next widget not yet
    // disabled, and a document window behind the active one would become the
    // active window with its menus and keys.
    if (focus) focus->clearFocus();
    if (main) main->EnableWindow(false);
    // Qt disables a disabled widget's child windows too; the dialog is enabled
    // explicitly, as an owned window stays enabled on Windows.
    QPointer<QWidget> window, owner;
    if (QWidget* w = dialog.Widget(); w && w->isWindow()) {
        w->setEnabled(true);
        window = w;
        owner = w->parentWidget();
        ModalRunStarted(w); // the keys go to the dialog from its first event on
    }
    QEventLoop loop;
    Loop entry{&dialog, &loop, 0, false};
    loops_.push_back(&entry);
    ScheduleModalHook(dialog);
    if (!entry.ended) loop.exec(QEventLoop::DialogExec);
    loops_.erase(std::remove(loops_.begin(), loops_.end(), &entry), loops_.end());
    if (Window* m = GetMainWindow(); m && mainWasEnabled) {
        m->EnableWindow(true);
        // Unless a window made during the run took the keys meanwhile. A
        // document window activated during the run (made by the dialog's
        // choice) could not take them while the main window was disabled:
        // they go to it, not back to the one that had them before.
        QWidget* top = m->Widget();
        if (focus && top && !top->focusWidget() && focus->isVisible() && focus->isEnabled())
            ActiveDocumentWindow(focus)->setFocus(Qt::OtherFocusReason);
    }
    if (window || owner) ModalRunEnded(window, owner);
    return entry.result;
}

void App::EndModal(Window& dialog, int result) {
    for (Loop* l : loops_)
        if (l->dialog == &dialog && !l->ended) {
            l->ended = true;
            l->result = result;
            l->loop->exit(result);
            return;
        }
}

void App::ScheduleModalHook(Window& dialog) {
    if (!modalHook_) return;
    const HWND handle = dialog.GetHandle();
    QTimer::singleShot(0, [this, handle] {
        if (Window* w = Window::FromHandle(handle))
            if (modalHook_) modalHook_(*w);
    });
}

void App::Condemn(Window* window) {
    if (!window) return;
    if (std::find(condemned_.begin(), condemned_.end(), window) == condemned_.end())
        condemned_.push_back(window);
    if (!deletionPosted_) {
        deletionPosted_ = true;
        QCoreApplication::postEvent(&Deleter(), new QEvent(DeferredDeleter::EventType()));
    }
}

void App::KeepAlive(Window* window) {
    if (window) kept_.push_back(window);
}

void App::LetGo(Window* window) {
    const auto at = std::find(kept_.begin(), kept_.end(), window);
    if (at == kept_.end()) return;
    kept_.erase(at);
    // Condemned while it was kept: its deletion is due now.
    if (std::find(kept_.begin(), kept_.end(), window) == kept_.end() &&
        std::find(condemned_.begin(), condemned_.end(), window) != condemned_.end() &&
        !deletionPosted_) {
        deletionPosted_ = true;
        QCoreApplication::postEvent(&Deleter(), new QEvent(DeferredDeleter::EventType()));
    }
}

void App::Uncondemn(Window* window) {
    condemned_.erase(std::remove(condemned_.begin(), condemned_.end(), window), condemned_.end());
    // Deleted with its parent while kept: no later window of that address is kept.
    kept_.erase(std::remove(kept_.begin(), kept_.end(), window), kept_.end());
}

void App::DeleteCondemned() {
    deletionPosted_ = false;
    std::vector<Window*> waiting;
    while (!condemned_.empty()) {
        Window* w = condemned_.back();
        condemned_.pop_back();
        if (std::find(kept_.begin(), kept_.end(), w) != kept_.end())
            waiting.push_back(w);
        else
            delete w;
    }
    condemned_.swap(waiting);
    // A widget deleted meanwhile (with its parent) has left a null pointer.
    std::vector<QPointer<QWidget>> widgets;
    widgets.swap(EndedWidgets());
    for (QPointer<QWidget>& widget : widgets)
        delete widget.data();
}

void CondemnWidget(QWidget* widget) {
    if (!widget) return;
    EndedWidgets().emplace_back(widget);
    // The deleter's turn deletes the widgets with the windows.
    QCoreApplication::postEvent(&Deleter(), new QEvent(DeferredDeleter::EventType()));
}

EndingWidget::EndingWidget(const Window& window, int ending)
    : widget_(window.Widget()), goesNow_(RunningHandlersBelow(window) <= ending) {}

void EndingWidget::Condemn() {
    if (goesNow_) CondemnWidget(widget_.data());
}

void App::PumpWaitingMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace win
