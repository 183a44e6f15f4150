// The basic types of the window layer: message parameters, window handles and the
// geometry records with the Windows layout (RECT keeps its exclusive right and
// bottom edges). No Qt here: stored records hold these types; the conversions to
// and from Qt's inclusive rectangles live in platform/qt/win_types.h.
#pragma once

#include <cstdint>

namespace win {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using BOOL = int32_t;
using COLORREF = uint32_t;

// A window handle: an opaque number that stays unique for the life of the process,
// so a stale handle never reaches another window. 0 is no window.
enum class HWND : uintptr_t { Null = 0 };

inline LPARAM HandleToLParam(HWND h) {
    return static_cast<LPARAM>(h);
}
inline HWND LParamToHandle(LPARAM l) {
    return static_cast<HWND>(static_cast<uintptr_t>(l));
}

inline constexpr uint16_t LOWORD(uintptr_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}
inline constexpr uint16_t HIWORD(uintptr_t v) {
    return static_cast<uint16_t>((v >> 16) & 0xFFFF);
}
inline constexpr WPARAM MAKEWPARAM(uint32_t lo, uint32_t hi) {
    return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
inline constexpr LPARAM MAKELPARAM(uint32_t lo, uint32_t hi) {
    return static_cast<LPARAM>(static_cast<int32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// Signed coordinates packed into a message parameter.
inline constexpr int GET_X_LPARAM(LPARAM l) {
    return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l)));
}
inline constexpr int GET_Y_LPARAM(LPARAM l) {
    return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l)));
}
inline constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) {
    return static_cast<int16_t>(HIWORD(w));
}
inline constexpr uint32_t GET_KEYSTATE_WPARAM(WPARAM w) {
    return LOWORD(w);
}

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Right and bottom are exclusive, as on Windows.
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16);

// The record of WM_WINDOWPOSCHANGED: the new place and size and the SWP_* flags.
struct WINDOWPOS {
    HWND hwnd = HWND::Null;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t flags = 0;
};

// The record of WM_GETMINMAXINFO.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// The record of WM_HELP.
struct HELPINFO {
    uint32_t cbSize = sizeof(HELPINFO);
    int32_t iContextType = 0; // 1 = window, 2 = menu item
    int32_t iCtrlId = 0;
    HWND hItemHandle = HWND::Null;
    uintptr_t dwContextId = 0;
    POINT MousePos;
};

// One message as the pre-filter of a window sees it.
struct MSG {
    HWND hwnd = HWND::Null;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

} // namespace win
