// The codes of the window requests that the command language and the windows
// send and the client, the data sets and the windows answer: one enumerator per
// line of window_requests.def, so sender and receivers share one name.
#pragma once

#include <cstdint>

enum WindowRequest : int32_t {
#define VQ_WINDOW_REQUEST(Name, number, text) kWinReq##Name = number,
#include "cmdlang/window_requests.def"
};

// One line of the table, for listings and checks.
struct WindowRequestInfo {
    int32_t code;
    const char* name;
    const char* text;
};

inline constexpr WindowRequestInfo kWindowRequestTable[] = {
#define VQ_WINDOW_REQUEST(Name, number, text) {number, #Name, text},
#include "cmdlang/window_requests.def"
};

// SETPARAM's flags on the parameter word, above the parameter's number: the
// value stays, the free state stays, the parameter is made free.
enum : int32_t { kParKeepValue = 0x2000, kParKeepFree = 0x4000, kParFree = 0x8000 };

// FIND's flags beside the handle-type index in the low byte: search by caption,
// every kind that shows diagrams.
enum : int32_t { kWinFindByCaption = 0x100, kWinFindDiagramKinds = 0x200 };
