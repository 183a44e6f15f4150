// Other programs' windows through the X server, on a connection of its own.
#include "platform/qt/desktop_windows.h"

#include "platform/qt/xcb_atom_p.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace win {

namespace {

// EWMH's source indication of a request made by a task bar or pager.
constexpr uint32_t kSourcePager = 2;
// Properties longer than this are cut: a title or a window list never is.
constexpr uint32_t kMaxPropertyWords = 1 << 16;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// A connection to the desktop's X server; null off X.
Connection Connect() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
    const QByteArray display = qgetenv("DISPLAY");
    Connection c(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr));
    if (!c || xcb_connection_has_error(c.get())) return nullptr;
    return c;
}

xcb_window_t Root(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : xcb_window_t(XCB_NONE);
}

// The property's bytes when it has the type and a format of `bits`; empty
// when the window has none of that kind.
QByteArray Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                    uint8_t bits) {
    if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, kMaxPropertyWords), nullptr);
    QByteArray bytes;
    if (reply && reply->type == type && reply->format == bits) {
        const int length = xcb_get_property_value_length(reply);
        if (length > 0)
            bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    return bytes;
}

} // namespace

std::vector<DesktopWindow> DesktopWindows() {
    std::vector<DesktopWindow> windows;
    const Connection c = Connect();
    if (!c) return windows;
    const xcb_window_t root = Root(c.get());
    const xcb_atom_t clientList = XcbAtom(c.get(), "_NET_CLIENT_LIST");
    const xcb_atom_t pidAtom = XcbAtom(c.get(), "_NET_WM_PID");
    const xcb_atom_t nameAtom = XcbAtom(c.get(), "_NET_WM_NAME");
    const xcb_atom_t utf8 = XcbAtom(c.get(), "UTF8_STRING");
    const QByteArray list = Property(c.get(), root, clientList, XCB_ATOM_WINDOW, 32);
    const auto count = size_t(list.size()) / sizeof(uint32_t);
    for (size_t i = 0; i < count; ++i) {
        DesktopWindow w;
        std::memcpy(&w.id, list.constData() + i * sizeof(uint32_t), sizeof(uint32_t));
        const QByteArray pid = Property(c.get(), w.id, pidAtom, XCB_ATOM_CARDINAL, 32);
        if (pid.size() >= int(sizeof(uint32_t))) {
            uint32_t value = 0;
            std::memcpy(&value, pid.constData(), sizeof value);
            w.pid = value;
        }
        QByteArray title = Property(c.get(), w.id, nameAtom, utf8, 8);
        // Without the desktop's title the old one, in Latin-1.
        if (title.isEmpty())
            title =
                QString::fromLatin1(Property(c.get(), w.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8))
                    .toUtf8();
        w.title.assign(title.constData(), size_t(title.size()));
        windows.push_back(std::move(w));
    }
    return windows;
}

bool ActivateDesktopWindow(uint32_t id) {
    const Connection c = Connect();
    if (!c || id == 0) return false;
    const xcb_atom_t active = XcbAtom(c.get(), "_NET_ACTIVE_WINDOW");
    const xcb_window_t root = Root(c.get());
    if (active == XCB_ATOM_NONE || root == XCB_NONE) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = active;
    event.data.data32[0] = kSourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_NONE;
    xcb_send_event(c.get(), 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // A round trip: the server has taken the request before the connection ends.
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    return !xcb_connection_has_error(c.get());
}

} // namespace win
