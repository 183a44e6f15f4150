// The image window's canvas and the display's own events: the canvas with its
// scroll bars, painting, the character keys and the context menu.
#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/window/bitmap_view.h"
#include "image/window/view/compute_image.h"
#include "image/window/view/image_commands.h"
#include "image/window/view/window_display.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/image_window_codes.h"
#include "platform/qt/menu.h"

#include <QEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <memory>

// The canvas takes move events with no button held and gets keyboard focus by click or Tab, which
// the character keys need. Because it is marked opaque, Qt does not erase it before a paint event,
// so Paint must cover the whole exposed rectangle itself.
QWidget* BitmapView::MakeImageCanvas(QWidget* host) {
    auto* canvas = new QWidget(host);
    canvas->setMouseTracking(true);
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setAttribute(Qt::WA_OpaquePaintEvent);
    Display().MakeScrollBars(canvas);
    return canvas;
}

// Both bars are children of the canvas and start hidden. The canvas is also the context of the
// connections, so Qt drops them when it goes; until then the captured display must stay alive.
void WindowDisplay::MakeScrollBars(QWidget* canvas) {
    hBar_ = new QScrollBar(Qt::Horizontal, canvas);
    vBar_ = new QScrollBar(Qt::Vertical, canvas);
    hBar_->hide();
    vBar_->hide();
    QObject::connect(hBar_, &QScrollBar::valueChanged, canvas, [this](int v) {
        scrollX_ = v;
        // A bar can change before the window exists; the offset is then only stored.
        if (window_.AsWindow().IsCreated()) window_.Invalidate(false);
    });
    QObject::connect(vBar_, &QScrollBar::valueChanged, canvas, [this](int v) {
        scrollY_ = v;
        if (window_.AsWindow().IsCreated()) window_.Invalidate(false);
    });
}

bool BitmapView::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::Paint && target && target == Widget()) {
        Paint(target, static_cast<QPaintEvent*>(event)->rect());
        return true;
    }
    return win::Window::NativeEvent(target, event);
}

// The character keys of the window's table ("+", "-", "#"), which the keyboard
// gives as characters.
win::LRESULT BitmapView::EvChar(win::WPARAM ch, win::LPARAM) {
    const int command = ch == '+'   ? CM_BV_ZOOMIN
                        : ch == '-' ? CM_BV_ZOOMOUT
                        : ch == '#' ? CM_BV_ZOOMTOFIT
                                    : 0;
    // Zero stands for no command, so other characters end here without effect.
    if (command) win::Window::RouteCommand(this, win::UINT(command));
    return 0;
}

win::LRESULT WindowDisplay::EvRButtonDown(win::WPARAM, win::LPARAM point) {
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(kImageContextMenu);
    if (!menu || menu->Items().empty()) return 0;
    // The popup is made from the entries below the first top-level item of the loaded menu.
    const win::Menu popup(menu->Items().front().items);
    const win::POINT screen = window_.AsWindow().ClientToScreen(
        win::POINT{win::GET_X_LPARAM(point), win::GET_Y_LPARAM(point)});
    // TPM_RETURNCMD makes the call return the chosen id instead of sending it, so it is routed
    // here; a dismissed menu gives 0.
    const int command = win::TrackPopupMenu(popup, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                            screen.x, screen.y, &window_.AsWindow());
    if (command > 0) win::Window::RouteCommand(&window_.AsWindow(), win::UINT(command));
    return 0;
}
