// The document-window base: window ids by kind, layer word, change state,
// activation and destruction notices, Ctrl+wheel zoom.
#include "shell/docwin/dmdi_child.h"

#include "platform/qt/accel.h"
#include "platform/qt/app.h"
#include "platform/qt/ended_widgets.h"
#include "platform/qt/icon.h"
#include "platform/qt/keys.h"
#include "platform/qt/qtext.h"
#include "shell/client/projects.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/docwin/window_icons.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

using namespace win;
using namespace shell;

namespace {

constexpr uint32_t kStyleMinimized = 0x20000000;

// Upper bounds of the id ranges and the kind numbers of the ranges below them.
constexpr int32_t kBounds[10] = {100, 5099, 5101, 5102, 5202, 5302, 10302, 15302, 20302, 25302};
constexpr int32_t kKinds[11] = {-1, 0, 1, -1, 0, 2, 3, 4, 5, 6, -1};

struct Range {
    int32_t first, last, projectKind;
};
constexpr Range kRanges[] = {
    {100, 5098, 0},   {5099, 5100, 6},   {5101, 5101, 7},   {5102, 5201, 2},   {5202, 5301, 3},
    {5302, 10301, 4}, {10302, 15301, 5}, {15302, 20301, 1}, {20302, 25301, 8},
};
// The ranges counters run through: their last and first ids.
constexpr int32_t kCounterLast[] = {5098, 5100, 5201, 5301, 10301, 15301, 20301, 25301, 30301};
constexpr int32_t kCounterFirst[] = {100, 5099, 5102, 5202, 5302, 10302, 15302, 20302, 25302};

const Range* RangeOf(int32_t id) {
    for (const Range& r : kRanges)
        if (id >= r.first && id <= r.last) return &r;
    return nullptr;
}

bool IdInUse(int32_t id, void* data) {
    return static_cast<Velquo*>(data)->Windows().FindChildById(id) != nullptr;
}

// Activates a document window once it is enabled again, then goes.
class ActivateWhenEnabled : public QObject {
public:
    explicit ActivateWhenEnabled(QMdiSubWindow& sub) : QObject(&sub), sub_(sub) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &sub_ && event->type() == QEvent::EnabledChange && sub_.isEnabled()) {
            sub_.removeEventFilter(this);
            if (QMdiArea* area = sub_.mdiArea(); area && sub_.isVisible())
                area->setActiveSubWindow(&sub_);
            deleteLater();
        }
        return false;
    }

private:
    QMdiSubWindow& sub_;
};

// The place of a new window that brings none of its own: each one step
// (the height of a title bar) right of and below the one made before, back at
// the area's top left corner once the window would reach beyond the area.
QPoint NextCascadePlace(QMdiArea& area, QMdiSubWindow& sub, QSize size) {
    const char* const kLast = "velquoCascadeStep";
    const int step = sub.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &sub) +
                     sub.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &sub);
    const QSize room = area.viewport() ? area.viewport()->size() : area.size();
    int n = area.property(kLast).isValid() ? area.property(kLast).toInt() + 1 : 0;
    QPoint at(n * step, n * step);
    if (n > 0 && (at.x() + size.width() > room.width() || at.y() + size.height() > room.height())) {
        n = 0;
        at = QPoint(0, 0);
    }
    area.setProperty(kLast, n);
    return at;
}

} // namespace

int32_t KindIndexOfId(int32_t id) {
    int i = 0;
    while (i < 10 && kBounds[i] <= id)
        ++i;
    return kKinds[i] < 0 ? 0 : kKinds[i];
}

int32_t ProjectWindowKind(int32_t id) {
    const Range* r = RangeOf(id);
    return r ? r->projectKind : 9;
}

int32_t WindowIdBase(int32_t id) {
    const Range* r = RangeOf(id);
    return r ? r->first : 0;
}

uint32_t WindowKindBit(int32_t id) {
    return 1u << ProjectWindowKind(id);
}

int32_t NextWindowId(int32_t& counter, bool (*inUse)(int32_t, void*), void* data) {
    // The range's size bounds the search, so a full range still ends.
    for (int guard = 0; guard < 5001; ++guard) {
        for (std::size_t i = 0; i < std::size(kCounterLast); ++i)
            if (counter == kCounterLast[i]) {
                counter = kCounterFirst[i];
                break;
            }
        ++counter;
        if (!inUse || !inUse(counter, data)) return counter;
    }
    return counter;
}

VQ_DEFINE_RESPONSE_TABLE(
    DMDIChild, Window, OnMessage<&DMDIChild::EvWindowId>(WM_WINDOWID),
    OnMessage<&DMDIChild::EvChangeState>(WM_CHANGESTATE), OnMessage<&DMDIChild::EvLayer>(WM_LAYER),
    OnMessage<&DMDIChild::EvLayerFilter>(WM_LAYERFILTER), OnMessage<&DMDIChild::EvZRank>(WM_ZRANK),
    OnMouseWheel<&DMDIChild::EvMouseWheel>(), OnMessage<&DMDIChild::EvSizeOrMove>(WM_SIZE),
    OnMessage<&DMDIChild::EvSizeOrMove>(WM_MOVE),
    OnMessage<&DMDIChild::EvDataSetDrag>(WM_DROPDATASETS),
    OnMouseWheel<&DMDIChild::EvHorizontalWheel>(WM_MOUSEHWHEEL),
    OnCommand<&DMDIChild::CmTargetWindow>(CM_TARGETWINDOW),
    OnCommandRange<&DMDIChild::CmRecent>(CM_WINRECENT_FIRST, CM_WINRECENT_LAST),
    OnCommandRange<&DMDIChild::CmRecentSecond>(CM_WINRECENT2_FIRST, CM_WINRECENT2_LAST))

DMDIChild::DMDIChild(Velquo* client, const char* caption, int32_t windowId)
    : Window(client, 0), client_(client), windowId_(windowId) {
    Attr().text = caption ? caption : "";
    Attr().style = WS_CHILD | WS_VISIBLE;
}

DMDIChild::DMDIChild(Velquo* client, const char* caption, int32_t* counter)
    : DMDIChild(client, caption, 0) {
    int32_t* c = counter ? counter : client->Windows().OtherCounter();
    windowId_ = NextWindowId(*c, IdInUse, client);
}

DMDIChild::~DMDIChild() = default;

QWidget* DMDIChild::MakeWidget(QWidget* parentWidget) {
    auto* area = qobject_cast<QMdiArea*>(parentWidget);
    auto* sub = new QMdiSubWindow;
    sub->setWidget(new QWidget);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    if (area)
        area->addSubWindow(sub);
    else
        sub->setParent(parentWidget);
    return sub;
}

QWidget* DMDIChild::ViewArea() const {
    auto* sub = qobject_cast<QMdiSubWindow*>(Widget());
    return sub ? sub->widget() : nullptr;
}

bool DMDIChild::FillViewArea(win::Window& view) {
    QWidget* area = ViewArea();
    if (!area || !view.Create()) return false;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view.Widget());
    view.Widget()->show();
    return true;
}

void DMDIChild::SetupWindow() {
    Window::SetupWindow();
    // A kind that names no icon of its own gets the one of its id range.
    if (!iconId_) iconId_ = WindowIconOfId(WindowId());
    if (iconId_) SetIcon(iconId_);
}

void DMDIChild::SetIcon(int32_t resourceId) {
    iconId_ = resourceId;
    if (!IsCreated()) return;
    // The icons are pictures and need the running application: they are made
    // when the first window is.
    RegisterWindowIcons();
    std::unique_ptr<Icon> big = LoadIconResource(resourceId);
    std::unique_ptr<Icon> small =
        LoadIconResource(resourceId, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    // The window keeps its own copies of the images.
    if (big) Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    if (small) Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
}

bool DMDIChild::CreateWithSize(int32_t width, int32_t height, int32_t layer,
                               const POINT* position) {
    Attr().w = width;
    Attr().h = height;
    if (position && position->x >= 0 && position->y >= 0) {
        Attr().x = position->x;
        Attr().y = position->y;
    }
    if (layer >= 0 && layer < 16) layerWord_ |= 1u << layer;
    // While the active window is maximized, a new window fills the area too.
    QMdiSubWindow* before = nullptr;
    if (client_)
        if (auto* area = qobject_cast<QMdiArea*>(client_->Widget()))
            before = area->activeSubWindow();
    const bool maximized = before && before->isMaximized();
    if (!Create()) return false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(Widget())) {
        // The area maximizes a window that shows while the active one is
        // maximized; sized then, it would keep the maximized state at this
        // small size in the corner, and maximizing it again would change
        // nothing. The size asked for is its restored size.
        if (sub->isMaximized()) sub->showNormal();
        sub->resize(width, height);
        auto* area = sub->mdiArea();
        if (position && position->x >= 0 && position->y >= 0)
            sub->move(position->x, position->y);
        else if (area && !maximized)
            sub->move(NextCascadePlace(*area, *sub, sub->size()));
        if (maximized)
            sub->showMaximized();
        else
            sub->show();
        // A new window is the active one, with the menu bar and the keys;
        // made while a dialog holds the main window, it becomes active as the
        // main window comes back.
        if (area && area->activeSubWindow() != sub) {
            if (sub->isEnabled())
                area->setActiveSubWindow(sub);
            else
                sub->installEventFilter(new ActivateWhenEnabled(*sub));
        }
    }
    return true;
}

WindowPlacement PlacementFromRecord(const ProjectWindowRecord& record, int32_t width,
                                    int32_t height) {
    WindowPlacement placement;
    placement.x = record.x;
    placement.y = record.y;
    const bool sized = record.w > 0 && record.h > 0;
    placement.w = sized ? record.w : width;
    placement.h = sized ? record.h : height;
    placement.style = record.style;
    return placement;
}

bool DMDIChild::CreateRestored(const WindowPlacement& placement, uint32_t layerWord) {
    Attr().x = placement.x;
    Attr().y = placement.y;
    Attr().w = placement.w;
    Attr().h = placement.h;
    Attr().style = (placement.style & ~WS_VISIBLE) | WS_CHILD;
    layerWord_ = layerWord;
    if (!Create()) return false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(Widget())) {
        sub->setGeometry(placement.x, placement.y, placement.w, placement.h);
        if (placement.style & kStyleMinimized) sub->showMinimized();
        if (placement.style & WS_VISIBLE) sub->show();
    }
    return true;
}

bool DMDIChild::ShowStatusText(const char* text, int32_t width, bool force) {
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (force) {
        forcedTipAt_ = now;
    } else if (forcedTipAt_ >= 0) {
        if (now - forcedTipAt_ < 500) return false;
        forcedTipAt_ = -1;
    }
    QWidget* view = view_ && view_->Widget() ? view_->Widget() : ViewArea();
    if (!view) return false;
    if (!text || !*text) {
        view->setToolTip(QString());
        return false;
    }
    QString tip = ToQString(text).toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
    // A width makes a block of that width, which Qt's tooltip wraps.
    if (width > 0)
        tip =
            QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(width).arg(tip);
    else
        tip = QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(tip);
    view->setToolTip(tip);
    view->setToolTipDuration(10000);
    return true;
}

bool DMDIChild::OpenRecent(UINT id) {
    if (int(id) >= CM_RECENTCLIENT_FIRST && int(id) <= CM_RECENTCLIENT_LAST) {
        if (client_) client_->Post(WM_COMMAND, WPARAM(id), 0);
        return true;
    }
    const auto code = WPARAM(KindIndex() * 256 + (int32_t(id) - CM_WINRECENT_FIRST));
    // The recent-lists object joins the message once the lists exist; the
    // receivers find their lists themselves meanwhile.
    const LPARAM lists = 0;
    if (view_ && view_->Send(WM_OPENRECENT, code, lists) != 0) return true;
    if (client_) client_->Send(WM_OPENRECENT, code, lists);
    return true;
}

void DMDIChild::CmTargetWindow() {
    if (Parent())
        Parent()->Send(WM_COMMAND, MAKEWPARAM(uint32_t(kTargetWindowNotice), uint32_t(windowId_)),
                       HandleToLParam(GetHandle()));
}

LRESULT DMDIChild::EvDataSetDrag(WPARAM wParam, LPARAM lParam) {
    const LRESULT r = view_ ? view_->Send(WM_DROPDATASETS, wParam, lParam) : 0;
    return r != 0 ? r : 8;
}

bool DMDIChild::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::Close && target == Widget()) {
        // The close query decides; the widget goes through Destroy.
        event->ignore();
        CloseWindow(0);
        return true;
    }
    return Window::NativeEvent(target, event);
}

void DMDIChild::Activated() {
    MainFrameMessage(this, WM_SWITCHTOOLBAR, WPARAM(ToolBarId()), 0, kMfmPost);
    if (client_) client_->Send(WM_WINDOWACTIVE, WPARAM(windowId_), LPARAM(this));
    // The keys stay where they were inside the window (its text field, its
    // view) when it becomes active again.
    QWidget* own = Widget();
    QWidget* focus = own ? own->window()->focusWidget() : nullptr;
    if (!focus || !own->isAncestorOf(focus)) SetFocus();
    MainFrameMessage(this, WM_STATUSTEXT, 1, LPARAM(tip_.c_str()), kMfmPost);
}

void DMDIChild::SetMenuDescr(const win::MenuDescr& descr, bool withProjectMenu) {
    menuDescr_ = descr;
    // The project menu goes in as a pop-up of the first pop-up.
    if (withProjectMenu && client_ && !menuDescr_.IsEmpty())
        client_->Send(WM_PROJECTMENU, 0, LPARAM(&menuDescr_.menu));
    if (client_ && client_->Windows().ActiveChild() == this)
        client_->Layers().UpdateLayerMenu(this, false);
}

win::Window* DMDIChild::CommandStart() {
    // The focused window inside this one (the frame itself passes it on).
    Window* focus = Window::GetFocusWindow();
    if (focus != this)
        for (Window* w = focus; w; w = w->Parent())
            if (w == this) return focus;
    if (view_ && view_->IsCreated()) return view_;
    // The window that fills the view area (the plot of a plot frame).
    if (QWidget* area = ViewArea())
        for (Window* child : Children())
            if (child->IsCreated() && area->isAncestorOf(child->Widget())) return child;
    return this;
}

bool DMDIChild::PreProcessMsg(win::MSG& msg) {
    if (accelTable_ != 0)
        if (const win::AccelTable* keys = win::FindAccelTable(accelTable_))
            if (const int command = keys->Lookup(msg)) {
                win::Window::RouteCommand(CommandStart(), win::UINT(command));
                return true;
            }
    return Window::PreProcessMsg(msg);
}

void DMDIChild::SetStatusText(const char* text) {
    if (text) tip_ = text;
    MainFrameMessage(this, WM_STATUSTEXT, 1, LPARAM(tip_.c_str()), kMfmPost);
}

bool DMDIChild::CanClose() {
    if (state_ & kWinRecorded) return true;
    return DocumentCanClose() && Window::CanClose();
}

void DMDIChild::Destroy(int retValue) {
    if (destroying_ || !IsCreated()) {
        Window::Destroy(retValue);
        return;
    }
    destroying_ = true;
    // The widgets go with the window object when nothing of theirs runs below
    // this close but the close itself: a command file that closes the windows
    // it made, cycle after cycle, gets their memory back while it runs. A
    // window whose handler started the work that closes it keeps its widgets
    // until the event loop that runs that handler has its turn.
    EndingWidget widget(*this, 1);
    layerWord_ &= 0xFFFF0000u;
    MainFrameMessage(this, WM_SWITCHTOOLBAR, WPARAM(windowId_), -1, 0);
    if (client_) client_->Send(WM_WINDOWACTIVE, WPARAM(windowId_), 0);
    if ((state_ & kWinEverRecorded) && client_) client_->Send(WM_CHANGESTATE, 1, 1);
    Window::Destroy(retValue);
    // The window's menu leaves the main menu with it; the next active window's
    // comes in when it is activated. A client that is going itself is left alone.
    if (client_ && Velquo::Global() == client_) client_->Layers().UpdateLayerMenu(nullptr, false);
    // The client owns its children; the object goes once the event loop runs.
    widget.Condemn();
    App::Instance().Condemn(this);
}

bool DMDIChild::ModifiedState(int32_t code) {
    const bool modified = state_ & kWinModified;
    switch (code) {
    case -5:
        return state_ & kWinRecorded;
    case -4:
        state_ = (state_ | kWinRecorded | kWinEverRecorded) & ~kWinChanged;
        return true;
    case -3:
        return state_ & kWinChanged;
    case -2:
        return CanClose();
    case 0:
        state_ &= ~kWinModified;
        return modified;
    case 1:
        state_ = ((state_ | kWinModified) & ~kWinRecorded) | kWinChanged;
        return modified;
    default:
        return modified;
    }
}

bool DMDIChild::Show(int cmd) {
    if (view_) {
        view_->Send(WM_VIEWSHOW, WPARAM(cmd), 0);
        return true;
    }
    if (!ViewArea()) return false;
    ViewArea()->setProperty("velquo_show", cmd);
    return true;
}

bool DMDIChild::ShowWindowForLayer(int cmd) {
    if (cmd != SW_HIDE && (state_ & kWinLayerHidden)) return false;
    Show(cmd);
    return ShowWindow(cmd);
}

bool DMDIChild::IsOnCurrentLayer() {
    int32_t layer = -1;
    if (client_) client_->Send(WM_LAYER, 0, LPARAM(&layer));
    if (state_ & kWinLayerHidden) return false;
    return layer < 0 || (LayerMask() & (1u << layer));
}

bool DMDIChild::ShowForLayer(int32_t layer) {
    if (state_ & kWinLayerHidden) return false;
    const bool shown = layer < 0 || (LayerMask() & (1u << layer));
    ShowWindowForLayer(shown ? SW_SHOW : SW_HIDE);
    return shown;
}

LRESULT DMDIChild::EvWindowId(WPARAM, LPARAM) {
    return windowId_;
}

LRESULT DMDIChild::EvChangeState(WPARAM type, LPARAM value) {
    if (value < 0) {
        switch (type) {
        case 0:
            return (state_ & kWinModified) ? 1 : 0;
        case 1:
            return (state_ & kWinChanged) ? 1 : 0;
        case 2:
            return (state_ & kWinRecorded) ? 1 : 0;
        default:
            return 0;
        }
    }
    switch (type) {
    case 0:
        ModifiedState(value ? 1 : 0);
        break;
    case 1:
        state_ = value ? (state_ | kWinChanged) : (state_ & ~kWinChanged);
        break;
    case 2:
        if (value)
            state_ = (state_ | kWinRecorded | kWinEverRecorded) & ~kWinChanged;
        else
            state_ &= ~kWinRecorded;
        break;
    default:
        break;
    }
    return 0;
}

LRESULT DMDIChild::EvLayer(WPARAM query, LPARAM layerParam) {
    const auto layer = int32_t(layerParam);
    const bool outside =
        (layer >= 0 && !(LayerMask() & (1u << layer))) || (state_ & kWinLayerHidden);
    switch (query) {
    case 6:
        return outside ? 1 : 2;
    case 7:
        return ShowForLayer(layer) + 1;
    case 8:
        if (!outside) ShowWindowForLayer(SW_SHOW);
        return outside ? 1 : 2;
    case 9:
        ShowWindowForLayer(outside ? SW_HIDE : SW_SHOW);
        return outside ? 1 : 2;
    default:
        return 0;
    }
}

LRESULT DMDIChild::EvLayerFilter(WPARAM hide, LPARAM layer) {
    if (hide) {
        state_ |= kWinLayerHidden;
        ShowWindowForLayer(SW_HIDE);
        return 0;
    }
    if (layer == -2 && client_) {
        int32_t current = -1;
        client_->Send(WM_LAYER, 0, LPARAM(&current));
        if (current >= 0) layerWord_ |= 1u << current;
        layer = current;
    }
    state_ &= ~kWinLayerHidden;
    return ShowForLayer(int32_t(layer));
}

LRESULT DMDIChild::EvZRank(WPARAM rank, LPARAM out) {
    if (out)
        *reinterpret_cast<int32_t*>(out) = int32_t(layerWord_ >> 16);
    else
        layerWord_ = (layerWord_ & 0xFFFF) | (uint32_t(rank) << 16);
    return 0;
}

bool DMDIChild::EvMouseWheel(UINT keys, int delta, const POINT&) {
    if (GetKeyState(VK_MENU) < 0 || !(keys & MK_CONTROL)) return true;
    QWidget* w = Widget();
    if (!w) return true;
    const int h = w->height(), width = w->width();
    if (h <= 0) return true;
    const int limit = h / 10;
    const int d = std::clamp(delta, -limit, limit);
    w->resize(width + width * d / h, h + d);
    return true;
}

LRESULT DMDIChild::EvSizeOrMove(WPARAM, LPARAM) {
    state_ |= kWinChanged;
    return 0;
}
