// win::Window: handles, sending and posting, response-table dispatch and the
// translation of Qt events into the program's messages.
#include "platform/qt/window.h"

#include "platform/base/drop_handle.h"
#include "platform/qt/activation_p.h"
#include "platform/qt/modal_keys.h"
#include "platform/qt/command_route.h"

#include "platform/qt/app.h"
#include "platform/qt/ended_widgets.h"
#include "platform/qt/icon.h"
#include "platform/qt/keys.h"
#include "platform/qt/qtext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win {

// The QObject side of a window: filters its widget's events and is the context of
// every signal connection, so nothing reaches a window object that is gone.
class WindowBridge : public QObject {
public:
    explicit WindowBridge(Window* owner) : owner_(owner) {}
    Window* owner_;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!owner_ || watched != owner_->widget_.data()) return false;
        return owner_->NativeEvent(owner_->widget_.data(), event);
    }
};

namespace {

// The windows whose handlers are running, with how many (windows that have none
// are not listed).
std::unordered_map<const Window*, int>& RunningHandlerCounts() {
    static std::unordered_map<const Window*, int> counts;
    return counts;
}

} // namespace

int RunningHandlers(const Window& window) {
    const auto& counts = RunningHandlerCounts();
    const auto it = counts.find(&window);
    return it == counts.end() ? 0 : it->second;
}

int RunningHandlersBelow(const Window& window) {
    int running = RunningHandlers(window);
    for (const Window* child : window.Children())
        running += RunningHandlersBelow(*child);
    return running;
}

namespace {

// The handles of the windows whose close request is being decided now.
std::unordered_set<uintptr_t>& ClosingWindows() {
    static std::unordered_set<uintptr_t> windows;
    return windows;
}

std::unordered_map<uintptr_t, Window*>& HandleTable() {
    static std::unordered_map<uintptr_t, Window*> table;
    return table;
}

uintptr_t NextHandleValue() {
    static uintptr_t next = 0x10000;
    return next++;
}

const char* const kWindowProperty = "velquo_window_handle";

// Posted messages travel as events to one receiver, so they keep their order.
class PostedMessage : public QEvent {
public:
    static QEvent::Type EventType() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    PostedMessage(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(EventType()), handle(h), msg(m), wParam(w), lParam(l) {}
    HWND handle;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    // The text a posted text message carries, owned by the message.
    std::optional<std::string> text;
};

class MessagePump : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != PostedMessage::EventType()) return QObject::event(e);
        auto* pm = static_cast<PostedMessage*>(e);
        const LPARAM l = pm->text ? LPARAM(pm->text->c_str()) : pm->lParam;
        if (Window* w = Window::FromHandle(pm->handle)) w->Send(pm->msg, pm->wParam, l);
        return true;
    }
};

MessagePump& Pump() {
    static MessagePump* pump = new MessagePump; // lives for the process
    return *pump;
}

uint32_t SizeType(const QWidget* w) {
    if (w->isWindow() && w->isMinimized()) return SIZE_MINIMIZED;
    if (w->isWindow() && w->isMaximized()) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and the tree.

const ResponseTable& Window::ClassResponseTable() {
    static const ResponseTable table{nullptr, nullptr, 0};
    return table;
}

Window::Window(Window* parent, int id) : parent_(parent), id_(id) {
    if (parent_) parent_->children_.push_back(this);
}

Window::~Window() {
    App::Instance().Uncondemn(this);
    // Children still listed are owned by this window.
    while (!children_.empty()) {
        Window* child = children_.back();
        delete child; // removes itself from children_
    }
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    if (handle_ != HWND::Null) HandleTable().erase(static_cast<uintptr_t>(handle_));
    handle_ = HWND::Null;
    for (auto& [id, timer] : timers_)
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    timers_.clear();
    if (bridge_) {
        bridge_->owner_ = nullptr;
        bridge_->deleteLater();
    }
    if (QWidget* w = widget_.data()) {
        widget_ = nullptr;
        w->removeEventFilter(bridge_.data());
        w->hide();
        w->deleteLater();
    }
}

Window* Window::ChildWithId(int id) const {
    for (Window* c : children_)
        if (c->id_ == id) return c;
    return nullptr;
}

Window* Window::FromHandle(HWND handle) {
    auto it = HandleTable().find(static_cast<uintptr_t>(handle));
    return it == HandleTable().end() ? nullptr : it->second;
}

Window* Window::FromWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kWindowProperty);
        if (v.isValid())
            if (Window* win = FromHandle(static_cast<HWND>(v.toULongLong()))) return win;
    }
    return nullptr;
}

Window* Window::FromExactWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    const QVariant v = widget->property(kWindowProperty);
    return v.isValid() ? FromHandle(static_cast<HWND>(v.toULongLong())) : nullptr;
}

Window* Window::GetFocusWindow() {
    return FromWidget(QApplication::focusWidget());
}

// ---------------------------------------------------------------------------
// Creation and destruction.

QWidget* Window::MakeWidget(QWidget* parentWidget) {
    return new QWidget(parentWidget);
}

bool Window::Create() {
    if (IsCreated()) return true;
    QWidget* parentWidget = parent_ ? parent_->Widget() : nullptr;
    if (parent_ && !parentWidget && (attr_.style & WS_CHILD)) return false;
    // A top-level window with a parent (a dialog) is owned by the parent's window.
    QWidget* w = MakeWidget(parentWidget);
    if (!w) return false;
    widget_ = w;
    if (!bridge_) bridge_ = new WindowBridge(this);
    handle_ = static_cast<HWND>(NextHandleValue());
    HandleTable()[static_cast<uintptr_t>(handle_)] = this;
    w->setProperty(kWindowProperty,
                   QVariant::fromValue<qulonglong>(static_cast<uintptr_t>(handle_)));
    w->installEventFilter(bridge_.data());
    QObject::connect(w, &QObject::destroyed, bridge_.data(), [bridge = bridge_.data()] {
        if (bridge->owner_) bridge->owner_->WidgetGone();
    });
    if (!attr_.text.empty() && GetWindowText().empty()) SetWindowText(attr_.text);
    ApplyAttrGeometry();
    if (attr_.style & WS_DISABLED) w->setEnabled(false);
    if (acceptFiles_) w->setAcceptDrops(true);
    SetupWindow();
    if (IsCreated() && (attr_.style & WS_VISIBLE) && w->parentWidget() && !w->isWindow()) w->show();
    return IsCreated();
}

void Window::ApplyAttrGeometry() {
    QWidget* w = widget_.data();
    if (!w) return;
    if (attr_.w > 0 && attr_.h > 0) ApplySize(attr_.w, attr_.h);
    if (!w->isWindow() || attr_.x != 0 || attr_.y != 0) w->move(attr_.x, attr_.y);
}

void Window::ApplySize(int width, int height) {
    QWidget* w = widget_.data();
    if (!w) return;
    // The program may resize a window that the user cannot.
    if (w->isWindow() && w->minimumSize() == w->maximumSize())
        w->setFixedSize(width, height);
    else
        w->resize(width, height);
}

void Window::SetupWindow() {
    // Copy: creating a child may add windows.
    const std::vector<Window*> kids = children_;
    for (Window* c : kids)
        if (!c->IsCreated() && (c->attr_.style & WS_CHILD)) c->Create();
}

void Window::WidgetGone() {
    widget_ = nullptr;
    if (handle_ != HWND::Null) HandleTable().erase(static_cast<uintptr_t>(handle_));
    handle_ = HWND::Null;
}

void Window::Destroy(int /*retValue*/) {
    for (Window* c : std::vector<Window*>(children_))
        c->Destroy(0);
    if (!widget_) {
        WidgetGone();
        return;
    }
    CleanupWindow();
    for (auto& [id, timer] : timers_)
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    timers_.clear();
    QWidget* w = widget_.data();
    w->removeEventFilter(bridge_.data());
    WidgetGone();
    w->hide();
    w->deleteLater();
}

bool Window::CanClose() {
    for (Window* c : children_)
        if (c->IsCreated() && !c->CanClose()) return false;
    return true;
}

void Window::CloseWindow(int retValue) {
    if (CanClose()) Destroy(retValue);
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT Window::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsCreated()) return 0;
    return WindowProc(msg, wParam, lParam);
}

bool Window::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessage(GetHandle(), msg, wParam, lParam);
}

bool Window::PostText(UINT msg, WPARAM wParam, const char* text) {
    if (!Window::FromHandle(GetHandle())) return false;
    auto* posted = new PostedMessage(GetHandle(), msg, wParam, 0);
    if (text) posted->text.emplace(text);
    QCoreApplication::postEvent(&Pump(), posted);
    return true;
}

LRESULT Window::SendDlgItemMessage(int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* c = ChildWithId(id);
    return c ? c->Send(msg, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Window::FromHandle(window);
    return w ? w->Send(msg, wParam, lParam) : 0;
}

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!Window::FromHandle(window)) return false;
    QCoreApplication::postEvent(&Pump(), new PostedMessage(window, msg, wParam, lParam));
    return true;
}

bool IsWindow(HWND window) {
    return Window::FromHandle(window) != nullptr;
}

const Response* Window::FindResponse(UINT msg, WPARAM wParam, LPARAM lParam) const {
    const bool isCommand = msg == WM_COMMAND;
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    for (const ResponseTable* t = &GetResponseTable(); t; t = t->base) {
        for (std::size_t i = 0; i < t->count; ++i) {
            const Response& r = t->entries[i];
            switch (r.kind) {
            case Response::Kind::Message:
                if (!isCommand && r.msg == msg) return &r;
                break;
            case Response::Kind::Command:
                // Menus and accelerators carry no control; a control's click is code 0.
                if (isCommand && r.id == id && (code == BN_CLICKED || lParam == 0)) return &r;
                break;
            case Response::Kind::CommandRange:
                if (isCommand && id >= r.id && id <= r.last && (code == BN_CLICKED || lParam == 0))
                    return &r;
                break;
            case Response::Kind::Notify:
                if (isCommand && r.id == id && r.code == code) return &r;
                break;
            default:
                break;
            }
        }
    }
    return nullptr;
}

bool Window::HandlesCommand(UINT id) const {
    return FindResponse(WM_COMMAND, id, 0) != nullptr;
}

LRESULT Window::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
    const Response* r = FindResponse(msg, wParam, lParam);
    if (!r) {
        *handled = false;
        return 0;
    }
    Current cur{msg, wParam, lParam, false, false};
    if (current_ && current_->native && current_->msg == msg) cur.native = true;
    Current* saved = current_;
    current_ = &cur;
    ++RunningHandlerCounts()[this];
    const LRESULT result = r->call(*this, wParam, lParam);
    // The handler may have run work that counted other windows' handlers.
    if (--RunningHandlerCounts()[this] == 0) RunningHandlerCounts().erase(this);
    current_ = saved;
    *handled = !cur.defaultWanted;
    if (cur.defaultWanted && !cur.native) return DefWindowProc(msg, wParam, lParam);
    return result;
}

LRESULT Window::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        EvCommand(LOWORD(wParam), LParamToHandle(lParam), HIWORD(wParam));
        return 0;
    }
    bool handled = false;
    const LRESULT result = Dispatch(msg, wParam, lParam, &handled);
    if (handled) return result;
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT Window::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE: {
        // A close requested again while the first one is still being decided
        // (its question whether to save is open) is the same request: the
        // question comes forward instead of a second one over it.
        const auto self = static_cast<uintptr_t>(GetHandle());
        if (!ClosingWindows().insert(self).second) {
            if (QWidget* question = QApplication::activeModalWidget()) ActivateNow(question);
            return 0;
        }
        struct Decided {
            uintptr_t handle;
            ~Decided() { ClosingWindows().erase(handle); }
        } decided{self};
        CloseWindow(0);
        return 0;
    }
    case WM_SETTEXT:
        SetWindowText(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 1;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(GetWindowText().size());
    case WM_GETTEXT: {
        if (wParam == 0 || lParam == 0) return 0;
        const std::string t = GetWindowText();
        const std::size_t n = std::min<std::size_t>(t.size(), wParam - 1);
        char* out = reinterpret_cast<char*>(lParam);
        t.copy(out, n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_SETICON:
        // The widget keeps its own copy of the image; the caller keeps the icon.
        // The large and the small icon are sizes of the widget's one icon: a new
        // one replaces the image of its own size and keeps the other sizes.
        if (widget_) {
            const auto* icon = reinterpret_cast<const Icon*>(lParam);
            if (!icon) {
                widget_->setWindowIcon(QIcon());
                return 0;
            }
            QIcon merged = icon->GetQIcon();
            const QSize own(icon->Width(), icon->Height());
            const QIcon before = widget_->windowIcon();
            for (const QSize& size : before.availableSizes())
                if (size != own) merged.addPixmap(before.pixmap(size));
            widget_->setWindowIcon(merged);
        }
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_HELP:
    case WM_CONTEXTMENU:
        // Passed on to the parent, as the system does for child windows.
        if (parent_ && widget_ && !widget_->isWindow()) return parent_->Send(msg, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

bool Window::EvCommand(UINT id, HWND control, UINT notifyCode) {
    bool handled = false;
    Dispatch(WM_COMMAND, MAKEWPARAM(id, notifyCode), HandleToLParam(control), &handled);
    return handled;
}

bool Window::EvCommandEnable(CommandEnabler& ce) {
    for (const ResponseTable* t = &GetResponseTable(); t; t = t->base)
        for (std::size_t i = 0; i < t->count; ++i) {
            const Response& r = t->entries[i];
            if (r.kind == Response::Kind::Enabler && ce.id >= r.id && ce.id <= r.last) {
                r.call(*this, 0, reinterpret_cast<LPARAM>(&ce));
                return true;
            }
        }
    return false;
}

bool Window::PreProcessMsg(MSG&) {
    return false;
}

LRESULT Window::DefaultProcessing() {
    if (!current_) return 0;
    current_->defaultWanted = true;
    if (current_->native) return 0;
    // Run it now and keep the dispatcher from running it again.
    current_->defaultWanted = false;
    return DefWindowProc(current_->msg, current_->wParam, current_->lParam);
}

void Window::NotifyParent(UINT code) {
    if (parent_)
        parent_->Send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id_), code),
                      HandleToLParam(GetHandle()));
}

bool Window::RouteCommand(Window* start, UINT id) {
    if (!CommandEnabled(start, id)) return false;
    for (Window* w = start; w; w = w->Parent())
        if (w->IsCreated() && w->EvCommand(id, HWND::Null, 0)) return true;
    Window* main = App::Instance().GetMainWindow();
    if (main && main != start) {
        if (Window* client = main->GetClientWindow())
            if (client->EvCommand(id, HWND::Null, 0)) return true;
        if (main->EvCommand(id, HWND::Null, 0)) return true;
    }
    return false;
}

namespace {
CommandAnswerCheck& AnswerCheck() {
    static CommandAnswerCheck check;
    return check;
}
} // namespace

void SetCommandAnswerCheck(CommandAnswerCheck check) {
    AnswerCheck() = std::move(check);
}

bool CommandAnswered(Window* start, UINT id) {
    return !AnswerCheck() || AnswerCheck()(start, id);
}

bool CommandEnabled(Window* start, UINT id) {
    CommandEnabler ce;
    ce.id = id;
    return !Window::RouteCommandEnable(start, ce) || !ce.handled || ce.enabled;
}

bool Window::RouteCommandEnable(Window* start, CommandEnabler& ce) {
    for (Window* w = start; w; w = w->Parent())
        if (w->EvCommandEnable(ce)) return true;
    Window* main = App::Instance().GetMainWindow();
    if (main && main != start) {
        if (Window* client = main->GetClientWindow())
            if (client->EvCommandEnable(ce)) return true;
        if (main->EvCommandEnable(ce)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Qt events into messages.

namespace {

// The widget property that remembers a right click answered by a handler.
constexpr const char* kRightButtonTaken = "velquo_rbutton_taken";

// The local files a drag carries, as program text; empty when it carries none.
std::vector<std::string> DroppedFileNames(const QMimeData* data) {
    std::vector<std::string> names;
    if (!data || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names.push_back(FromQString(url.toLocalFile()));
    return names;
}

} // namespace

void Window::DragAcceptFiles(bool accept) {
    acceptFiles_ = accept;
    if (widget_) widget_->setAcceptDrops(accept);
}

bool Window::NativeEvent(QWidget* target, QEvent* event) {
    // Handlers read the key state that came with their event.
    std::optional<EventModifierScope> keyState;
    if (event->isInputEvent()) keyState.emplace(static_cast<QInputEvent*>(event)->modifiers());
    auto dispatchNative = [this](UINT msg, WPARAM wp, LPARAM lp) {
        if (!FindResponse(msg, wp, lp)) return false;
        Current marker{msg, wp, lp, true, false};
        Current* saved = current_;
        current_ = &marker; // tells Dispatch that this message is native
        bool handled = false;
        Dispatch(msg, wp, lp, &handled);
        current_ = saved;
        return handled;
    };
    switch (event->type()) {
    case QEvent::Resize: {
        WINDOWPOS wp{GetHandle(),
                     0,
                     0,
                     target->frameGeometry().width(),
                     target->frameGeometry().height(),
                     SWP_NOMOVE | SWP_NOZORDER};
        dispatchNative(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
        if (IsCreated())
            dispatchNative(WM_SIZE, SizeType(target),
                           MAKELPARAM(static_cast<uint32_t>(target->width()),
                                      static_cast<uint32_t>(target->height())));
        return false;
    }
    case QEvent::Move: {
        const QRect fg = target->frameGeometry();
        WINDOWPOS wp{GetHandle(), fg.x(),      fg.y(),
                     fg.width(),  fg.height(), SWP_NOSIZE | SWP_NOZORDER};
        dispatchNative(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
        if (IsCreated())
            dispatchNative(
                WM_MOVE, 0,
                MAKELPARAM(static_cast<uint32_t>(target->x()), static_cast<uint32_t>(target->y())));
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        UINT msg = WM_MOUSEMOVE;
        const bool left = me->button() == Qt::LeftButton, right = me->button() == Qt::RightButton;
        if (event->type() == QEvent::MouseButtonPress)
            msg = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        else if (event->type() == QEvent::MouseButtonRelease)
            msg = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
        else if (event->type() == QEvent::MouseButtonDblClick)
            msg = left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDOWN;
        const QPoint p = me->position().toPoint();
        const bool rightDown = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
        const bool handled =
            dispatchNative(msg, MouseKeyState(me->modifiers(), me->buttons()),
                           MAKELPARAM(static_cast<uint32_t>(p.x()), static_cast<uint32_t>(p.y())));
        // A window that answered the right button itself (with its context menu)
        // gets no context-menu message for the same click.
        if (rightDown) target->setProperty(kRightButtonTaken, handled);
        return handled;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(event);
        const bool horizontal = we->angleDelta().x() != 0 && we->angleDelta().y() == 0;
        const int delta = horizontal ? we->angleDelta().x() : we->angleDelta().y();
        const QPoint g = we->globalPosition().toPoint();
        const UINT keys = MouseKeyState(we->modifiers(), we->buttons());
        const WPARAM wp = MAKEWPARAM(keys, static_cast<uint32_t>(static_cast<uint16_t>(delta)));
        const LPARAM lp = MAKELPARAM(static_cast<uint32_t>(g.x()), static_cast<uint32_t>(g.y()));
        const UINT msg = horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
        if (dispatchNative(msg, wp, lp)) return true;
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const bool release = event->type() == QEvent::KeyRelease;
        const bool alt = ke->modifiers() & Qt::AltModifier;
        const uint32_t vk = VirtualKeyFromQtKey(ke->key(), ke->modifiers());
        const LPARAM lp = KeyMessageLParam(alt, release, ke->isAutoRepeat());
        const UINT msg =
            release ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
        if (vk && dispatchNative(msg, vk, lp)) return true;
        if (!release && !ke->text().isEmpty()) {
            const std::string ch = FromQString(ke->text().left(1));
            if (!ch.empty() &&
                dispatchNative(alt ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(ch[0]), lp))
                return true;
        }
        return false;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const bool in = event->type() == QEvent::FocusIn;
        // A combo box's list belongs to the box: the focus going into it and
        // back as it opens and closes is no change of the focus (a box that
        // opens its list when it gets the focus would open it again as it
        // closes).
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason &&
            qobject_cast<QComboBox*>(target))
            return false;
        dispatchNative(in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
        FocusChanged(in);
        return false;
    }
    case QEvent::Close:
        if (target->isWindow()) {
            event->ignore();
            Send(WM_CLOSE);
            return true;
        }
        return false;
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        if (ce->reason() == QContextMenuEvent::Mouse &&
            target->property(kRightButtonTaken).toBool()) {
            target->setProperty(kRightButtonTaken, false);
            return true;
        }
        const QPoint g = ce->globalPos();
        return dispatchNative(
            WM_CONTEXTMENU, static_cast<WPARAM>(GetHandle()),
            MAKELPARAM(static_cast<uint32_t>(g.x()), static_cast<uint32_t>(g.y())));
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        if (!acceptFiles_) return false;
        auto* de = static_cast<QDragMoveEvent*>(event);
        if (DroppedFileNames(de->mimeData()).empty()) return false;
        de->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        if (!acceptFiles_) return false;
        auto* de = static_cast<QDropEvent*>(event);
        DropHandle drop{DroppedFileNames(de->mimeData()), {}};
        if (drop.names.empty()) return false;
        const QPoint p = de->position().toPoint();
        drop.point = POINT{p.x(), p.y()};
        de->acceptProposedAction();
        // The drag ends first, so that its source is not held while the handler
        // asks questions. A window deleted by then has left its bridge without
        // an owner; one only destroyed answers Send with 0.
        WindowBridge* bridge = bridge_.data();
        QMetaObject::invokeMethod(
            bridge,
            [bridge, drop = std::move(drop)] {
                if (bridge->owner_) bridge->owner_->Send(WM_DROPFILES, DropHandleToWParam(drop), 0);
            },
            Qt::QueuedConnection);
        return true;
    }
    case QEvent::Show:
    case QEvent::Hide:
        dispatchNative(WM_SHOWWINDOW, event->type() == QEvent::Show ? 1 : 0, 0);
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Text, state and geometry.

void Window::SetWindowText(std::string_view text) {
    // The text may be a view of attr_.text itself (Create passes it): the title
    // is taken before the old text is replaced.
    std::string copy(text);
    if (widget_) widget_->setWindowTitle(ToQString(copy));
    attr_.text = std::move(copy);
}

std::string Window::GetWindowText() const {
    if (widget_) return FromQString(widget_->windowTitle());
    return attr_.text;
}

bool Window::EnableWindow(bool enable) {
    const bool wasDisabled = widget_ ? !widget_->isEnabled() : (attr_.style & WS_DISABLED) != 0;
    if (enable)
        attr_.style &= ~WS_DISABLED;
    else
        attr_.style |= WS_DISABLED;
    if (widget_) widget_->setEnabled(enable);
    return wasDisabled;
}

bool Window::IsWindowEnabled() const {
    return widget_ ? widget_->isEnabled() : (attr_.style & WS_DISABLED) == 0;
}

bool Window::ShowWindow(int cmd) {
    const bool wasVisible = IsWindowVisible();
    if (cmd == SW_HIDE)
        attr_.style &= ~WS_VISIBLE;
    else
        attr_.style |= WS_VISIBLE;
    if (!widget_) return wasVisible;
    switch (cmd) {
    case SW_HIDE:
        widget_->hide();
        break;
    case SW_MINIMIZE:
        widget_->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        widget_->showMaximized();
        break;
    case SW_RESTORE:
        widget_->showNormal();
        break;
    default:
        widget_->show();
        break;
    }
    return wasVisible;
}

bool Window::IsWindowVisible() const {
    if (widget_) return widget_->isVisible();
    return false;
}

void Window::SetFocus() {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const {
    return widget_ && widget_->hasFocus();
}

void Window::Invalidate(bool) {
    if (widget_) widget_->update();
}

void Window::BringWindowToTop() {
    if (!widget_) return;
    QWidget* top = widget_->window();
    top->raise();
    top->activateWindow();
}

bool Window::IsIconic() const {
    return widget_ && widget_->isWindow() && widget_->isMinimized();
}

RECT Window::GetWindowRect() const {
    if (!widget_) return RECT{};
    if (IsIconic()) {
        const QRect fg = widget_->frameGeometry();
        return RECT{kMinimizedParkPosition, kMinimizedParkPosition,
                    kMinimizedParkPosition + fg.width(), kMinimizedParkPosition + fg.height()};
    }
    if (widget_->isWindow()) return RectFromQRect(widget_->frameGeometry());
    const QPoint tl = widget_->mapToGlobal(QPoint(0, 0));
    return RectFromQRect(QRect(tl, widget_->size()));
}

RECT Window::GetClientRect() const {
    if (!widget_) return RECT{0, 0, attr_.w, attr_.h};
    return RECT{0, 0, widget_->width(), widget_->height()};
}

POINT Window::ScreenToClient(POINT p) const {
    if (!widget_) return p;
    const QPoint q = widget_->mapFromGlobal(QPoint(p.x, p.y));
    return POINT{q.x(), q.y()};
}

POINT Window::ClientToScreen(POINT p) const {
    if (!widget_) return p;
    const QPoint q = widget_->mapToGlobal(QPoint(p.x, p.y));
    return POINT{q.x(), q.y()};
}

bool Window::SetWindowPos(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    if (!(flags & SWP_NOMOVE)) {
        attr_.x = x;
        attr_.y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        attr_.w = std::max(cx, 0);
        attr_.h = std::max(cy, 0);
    }
    if (!widget_) return true;
    QWidget* w = widget_.data();
    if (!(flags & SWP_NOSIZE)) {
        // The window size includes the frame for top-level windows.
        const QRect fg = w->frameGeometry();
        const int dw = w->isWindow() ? fg.width() - w->width() : 0;
        const int dh = w->isWindow() ? fg.height() - w->height() : 0;
        ApplySize(std::max(cx - dw, 0), std::max(cy - dh, 0));
    }
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    if (flags & SWP_SHOWWINDOW) w->show();
    if (flags & SWP_HIDEWINDOW) w->hide();
    return true;
}

// ---------------------------------------------------------------------------
// Timers.

bool Window::SetTimer(UINT id, UINT milliseconds) {
    if (!IsCreated()) return false;
    QPointer<QTimer>& slot = timers_[id];
    if (!slot) {
        slot = new QTimer(bridge_.data());
        QObject::connect(slot.data(), &QTimer::timeout, bridge_.data(), [b = bridge_.data(), id] {
            if (b->owner_ && b->owner_->IsCreated()) b->owner_->Send(WM_TIMER, id, 0);
        });
    }
    slot->start(static_cast<int>(milliseconds));
    return true;
}

bool Window::KillTimer(UINT id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    timers_.erase(it);
    return true;
}

namespace {

class ActivateOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || event->spontaneous()) return false;
        if (event->type() == QEvent::Show) {
            ++Shows();
            w->raise();
            w->activateWindow();
        } else if (event->type() == QEvent::Hide && w->parentWidget() &&
                   (!QApplication::activeWindow() || QApplication::activeWindow() == w)) {
            // The owner takes over, as it does when an owned window closes: once
            // the window system has taken the activation from the hidden one,
            // and unless another window was shown meanwhile.
            QWidget* owner = w->parentWidget()->window();
            QTimer::singleShot(0, owner, [owner = QPointer<QWidget>(owner), shows = Shows()] {
                if (owner && owner->isVisible() && shows == Shows() &&
                    !QApplication::activeWindow())
                    owner->activateWindow();
            });
        }
        return false;
    }

private:
    static int& Shows() {
        static int shows = 0;
        return shows;
    }
};

} // namespace

void CentreOverOwner(QWidget* window) {
    if (!window || !window->isWindow()) return;
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect around = owner && owner->isVisible() ? owner->frameGeometry() : area;
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull() && owner && owner->windowHandle())
        frame = owner->windowHandle()->frameMargins();
    const QSize outer = window->size().grownBy(frame);
    QPoint topLeft(around.center().x() - outer.width() / 2,
                   around.center().y() - outer.height() / 2);
    topLeft.setX(std::clamp(topLeft.x(), area.left(),
                            std::max(area.left(), area.right() + 1 - outer.width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(),
                            std::max(area.top(), area.bottom() + 1 - outer.height())));
    // move() places the client area; the frame lies around it.
    window->move(topLeft + QPoint(frame.left(), frame.top()));
}

bool FocusLeftWithoutMovingOn(const Window& control) {
    const QWidget* w = control.Widget();
    if (!w) return true;
    // A window that is being hidden is already marked hidden as it lets the
    // keys go.
    if (w->window()->isHidden() || !w->window()->isVisible()) return true;
    const QWidget* active = QApplication::activeWindow();
    if (!active || active == w->window()) return false;
    return active->isModal() || active == QApplication::activeModalWidget();
}

void ActivateWhenShown(QWidget* window) {
    if (window) window->installEventFilter(new ActivateOnShow(window));
}

void ActivateNow(QWidget* window) {
    if (!window || !window->isWindow() || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
    // The window system answers the request in a later pass of the event loop;
    // until then keys sent to the window would find it inactive and its
    // letters would do nothing.
    if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
}

namespace {

// The windows of the modal runs in progress, the innermost last.
std::vector<QPointer<QWidget>>& ModalRunWindows() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// Whether `window` is `top` or owned by it through its owners.
bool OwnedBy(const QWidget* window, const QWidget* top) {
    for (const QWidget* w = window; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == top) return true;
    return false;
}

} // namespace

namespace {

class DisabledWindowActivation : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::WindowActivate && t != QEvent::KeyPress && t != QEvent::KeyRelease)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        if (t != QEvent::WindowActivate) {
            // A key typed between the click and the activation's return came
            // to the clicked window, which would drop it: it goes on to the
            // window taking the activation back, at once, so that it comes
            // before the keys typed after it. Keys of other disabled windows
            // (a menu of the held window, closing) are left alone.
            if (!event->spontaneous() || w->window() != clicked_ || clicked_->isEnabled())
                return false;
            QWidget* back = WindowTakingBack(w->window());
            if (!back || back != takingBack_) return false;
            QWidget* to = back->focusWidget() ? back->focusWidget() : back;
            const auto* key = static_cast<const QKeyEvent*>(event);
            QKeyEvent copy(t, key->key(), key->modifiers(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                           key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(to, &copy);
            return true;
        }
        if (!w->isWindow() || w->isEnabled()) return false;
        QWidget* back = WindowTakingBack(w);
        if (!back) return false;
        clicked_ = w;
        takingBack_ = back;
        // Once the activation has been dealt: asked inside it, the window
        // system would answer before Qt has finished with the first one.
        QTimer::singleShot(0, back, [back = QPointer<QWidget>(back), w = QPointer<QWidget>(w)] {
            if (back && back->isVisible() && (!w || !w->isEnabled())) ActivateNow(back);
        });
        return false;
    }

private:
    // The window that takes the activation back from the disabled `window`:
    // the innermost modal run's. A window disabled while a job runs (with a
    // window of its progress beside it) keeps what it is given.
    static QWidget* WindowTakingBack(const QWidget* window) {
        // A dialog of Qt's modality (a file dialog) over the run's own comes first.
        QWidget* back = QApplication::activeModalWidget();
        if (back && (!back->isVisible() || !back->isEnabled())) back = nullptr;
        const auto& runs = ModalRunWindows();
        for (auto it = runs.rbegin(); it != runs.rend() && !back; ++it)
            if (*it && (*it)->isVisible() && (*it)->isEnabled()) back = *it;
        return back == window ? nullptr : back;
    }

    // The disabled window last activated and the window that took it back.
    QPointer<QWidget> clicked_, takingBack_;
};

} // namespace

void KeepActivationOffDisabledWindows() {
    static DisabledWindowActivation* filter = nullptr;
    if (filter || !qApp) return;
    filter = new DisabledWindowActivation;
    qApp->installEventFilter(filter);
}

void ModalRunStarted(QWidget* window) {
    ModalRunWindows().emplace_back(window);
    ActivateNow(window);
}

void ModalRunEnded(QWidget* window, QWidget* owner) {
    auto& runs = ModalRunWindows();
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [window](const QPointer<QWidget>& w) { return !w || w == window; }),
               runs.end());
    // Back from the last run, the window system gives the keys back as it
    // always has; within another run they go on at once.
    QWidget* top = nullptr;
    for (auto it = runs.rbegin(); it != runs.rend() && !top; ++it)
        if ((*it)->isVisible()) top = *it;
    if (!top) return;
    const QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible()) return; // a window the run opened has the keys
    // As the system does when a dialog ends: its owner, unless the owner waits
    // for the run still going on, whose window then takes them.
    QWidget* next = owner ? owner->window() : nullptr;
    if (!next || !next->isVisible() || !next->isEnabled() || !OwnedBy(next, top)) next = top;
    ActivateNow(next);
}

int GetSystemMetrics(int index) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    switch (index) {
    case SM_CXSCREEN:
        return g.width();
    case SM_CYSCREEN:
        return g.height();
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXFRAME:
    case SM_CYFRAME:
        // The sizing border of a framed window as the desktop styles draw it.
        return 4;
    default:
        return 0;
    }
}

} // namespace win
