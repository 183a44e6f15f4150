// Response tables: per window class, a static table that maps window messages,
// command ids, control notifications and command enablers to member functions,
// chained to the table of the base class so that a derived class handles first.
//
// Declare in the class (the macro declares public members):
//     VQ_DECLARE_RESPONSE_TABLE(MyDialog);
// Define in the source, naming the base class whose table is searched next:
//     VQ_DEFINE_RESPONSE_TABLE(MyDialog, win::Dialog,
//         win::OnCommand<&MyDialog::CmApply>(1111),
//         win::OnNotify<&MyDialog::ListChanged>(101, win::LBN_SELCHANGE),
//         win::OnMessage<&MyDialog::EvFocusRequest>(win::WM_USER + 163));
#pragma once

#include "platform/base/win_constants.h"
#include "platform/qt/win_types.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

namespace win {

class Window;

// What a command enabler asks of the window that handles a command id: whether the
// command is enabled, its check state and optionally a new text.
struct CommandEnabler {
    UINT id = 0;
    bool enabled = true;
    int checked = -1; // -1 = not set, 0 = unchecked, 1 = checked, 2 = indeterminate
    std::string text;
    bool textSet = false;
    bool handled = false;

    void Enable(bool on = true) {
        enabled = on;
        handled = true;
    }
    void SetCheck(int state) {
        checked = state;
        handled = true;
    }
    void SetText(std::string newText) {
        text = std::move(newText);
        textSet = true;
        handled = true;
    }
};

struct Response {
    enum class Kind : uint8_t { None, Message, Command, CommandRange, Notify, Enabler };
    Kind kind = Kind::None;
    UINT msg = 0;  // Message
    UINT id = 0;   // Command, Notify, Enabler; first id of a range
    UINT last = 0; // last id of a CommandRange or of an Enabler
    UINT code = 0; // Notify
    LRESULT (*call)(Window&, WPARAM, LPARAM) = nullptr;
};

struct ResponseTable {
    const ResponseTable* base = nullptr;
    const Response* entries = nullptr;
    std::size_t count = 0;
};

namespace detail {
template <class T> struct MemberOf;
template <class C, class R, class... A> struct MemberOf<R (C::*)(A...)> { using Class = C; };
template <auto Method> using ClassOf = typename MemberOf<decltype(Method)>::Class;
// The object a handler runs on: the window itself, unless the handler's class is
// a part that the window owns; such a part specialises this with the way there.
template <class C> struct HandlerTarget {
    static C& Of(Window& w) { return static_cast<C&>(w); }
};
} // namespace detail

// A message handler: LRESULT C::Handler(WPARAM, LPARAM).
template <auto Method> Response OnMessage(UINT msg) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Message, msg, 0, 0, 0, [](Window& w, WPARAM wp, LPARAM lp) -> LRESULT {
                return (detail::HandlerTarget<C>::Of(w).*Method)(wp, lp);
            }};
}

// A command (menu, accelerator, button click): void C::Handler().
template <auto Method> Response OnCommand(UINT id) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Command, 0, id, id, 0, [](Window& w, WPARAM, LPARAM) -> LRESULT {
                (detail::HandlerTarget<C>::Of(w).*Method)();
                return 0;
            }};
}

// A range of commands: void C::Handler(UINT id).
template <auto Method> Response OnCommandRange(UINT first, UINT last) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::CommandRange,
            0,
            first,
            last,
            0,
            [](Window& w, WPARAM wp, LPARAM) -> LRESULT {
                (detail::HandlerTarget<C>::Of(w).*Method)(LOWORD(wp));
                return 0;
            }};
}

// A control notification (control id and notification code): void C::Handler().
template <auto Method> Response OnNotify(UINT id, UINT code) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Notify, 0, id, id, code, [](Window& w, WPARAM, LPARAM) -> LRESULT {
                (detail::HandlerTarget<C>::Of(w).*Method)();
                return 0;
            }};
}

// A command enabler: void C::Handler(CommandEnabler&).
template <auto Method> Response OnCommandEnable(UINT id) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Enabler, 0, id, id, 0, [](Window& w, WPARAM, LPARAM lp) -> LRESULT {
                (detail::HandlerTarget<C>::Of(w).*Method)(*reinterpret_cast<CommandEnabler*>(lp));
                return 0;
            }};
}

// An enabler of a range of commands: void C::Handler(CommandEnabler&) (ce.id tells
// which).
template <auto Method> Response OnCommandEnableRange(UINT first, UINT last) {
    using C = detail::ClassOf<Method>;
    return {
        Response::Kind::Enabler, 0, first, last, 0, [](Window& w, WPARAM, LPARAM lp) -> LRESULT {
            (detail::HandlerTarget<C>::Of(w).*Method)(*reinterpret_cast<CommandEnabler*>(lp));
            return 0;
        }};
}

// A part the window owns (a feature object reached through an accessor of the
// window, `Part& C::Accessor()`) takes its own commands: the window's source names
// the way there once, and its table then names the part's handlers as any other:
//     template <> struct win::detail::HandlerTarget<Printing>
//         : win::detail::PartTarget<&MyWindow::Printing> {};
//     ... win::OnCommand<&Printing::CmPrint>(1234) ...
namespace detail {
template <class T> struct PartAccessor;
template <class C, class P> struct PartAccessor<P& (C::*)()> { using Window = C; };
template <class C, class P> struct PartAccessor<P& (C::*)() const> { using Window = C; };
template <auto Accessor> struct PartTarget {
    static auto& Of(Window& w) {
        using C = typename PartAccessor<decltype(Accessor)>::Window;
        return (static_cast<C&>(w).*Accessor)();
    }
};
} // namespace detail

// Cracked forms of the native messages.
// void C::EvSize(UINT sizeType, const SIZE& clientSize)
template <auto Method> Response OnSize() {
    using C = detail::ClassOf<Method>;
    return {
        Response::Kind::Message, WM_SIZE, 0, 0, 0, [](Window& w, WPARAM wp, LPARAM lp) -> LRESULT {
            (detail::HandlerTarget<C>::Of(w).*
             Method)(static_cast<UINT>(wp),
                     SIZE{LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp))});
            return 0;
        }};
}
// void C::EvTimer(UINT timerId)
template <auto Method> Response OnTimer() {
    using C = detail::ClassOf<Method>;
    return {
        Response::Kind::Message, WM_TIMER, 0, 0, 0, [](Window& w, WPARAM wp, LPARAM) -> LRESULT {
            (detail::HandlerTarget<C>::Of(w).*Method)(static_cast<UINT>(wp));
            return 0;
        }};
}
// void C::EvWindowPosChanged(const WINDOWPOS&)
template <auto Method> Response OnWindowPosChanged() {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Message,
            WM_WINDOWPOSCHANGED,
            0,
            0,
            0,
            [](Window& w, WPARAM, LPARAM lp) -> LRESULT {
                (detail::HandlerTarget<C>::Of(w).*Method)(*reinterpret_cast<const WINDOWPOS*>(lp));
                return 0;
            }};
}
// void C::EvGetMinMaxInfo(MINMAXINFO&)
template <auto Method> Response OnGetMinMaxInfo() {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Message,
            WM_GETMINMAXINFO,
            0,
            0,
            0,
            [](Window& w, WPARAM, LPARAM lp) -> LRESULT {
                (detail::HandlerTarget<C>::Of(w).*Method)(*reinterpret_cast<MINMAXINFO*>(lp));
                return 0;
            }};
}
// bool C::EvMouseWheel(UINT keys, int delta, const POINT& screenPos): true = handled
template <auto Method> Response OnMouseWheel(UINT msg = WM_MOUSEWHEEL) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Message, msg, 0, 0, 0, [](Window& w, WPARAM wp, LPARAM lp) -> LRESULT {
                return (detail::HandlerTarget<C>::Of(w).*
                        Method)(GET_KEYSTATE_WPARAM(wp), GET_WHEEL_DELTA_WPARAM(wp),
                                POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})
                           ? 1
                           : 0;
            }};
}
// void C::EvMouse(UINT keys, const POINT& clientPos) for the button and move messages
template <auto Method> Response OnMouse(UINT msg) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Message, msg, 0, 0, 0, [](Window& w, WPARAM wp, LPARAM lp) -> LRESULT {
                (detail::HandlerTarget<C>::Of(w).*
                 Method)(static_cast<UINT>(wp), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
                return 0;
            }};
}
// void C::EvKey(UINT virtualKey, UINT repeatCount, UINT flags) for the key messages
template <auto Method> Response OnKey(UINT msg) {
    using C = detail::ClassOf<Method>;
    return {Response::Kind::Message, msg, 0, 0, 0, [](Window& w, WPARAM wp, LPARAM lp) -> LRESULT {
                const auto bits = static_cast<uintptr_t>(lp);
                (detail::HandlerTarget<C>::Of(w).*Method)(static_cast<UINT>(wp), LOWORD(bits),
                                                          HIWORD(bits));
                return 0;
            }};
}

} // namespace win

#define VQ_DECLARE_RESPONSE_TABLE(Class)                                                           \
public:                                                                                            \
    static const ::win::ResponseTable& ClassResponseTable();                                       \
    const ::win::ResponseTable& GetResponseTable() const override {                                \
        return ClassResponseTable();                                                               \
    }

#define VQ_DEFINE_RESPONSE_TABLE(Class, Base, ...)                                                 \
    const ::win::ResponseTable& Class::ClassResponseTable() {                                      \
        static const ::win::Response entries[] = {::win::Response{}, __VA_ARGS__};                 \
        static const ::win::ResponseTable table{&Base::ClassResponseTable(), entries,              \
                                                std::size(entries)};                               \
        return table;                                                                              \
    }
