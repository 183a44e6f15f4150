// The clipboard requests of the command language: for a paste, what a target
// can take and the buffers the host fills with what it delivered.
#pragma once

#include <cstdint>

class Arry;

// Request types of a copy of a value to the clipboard and of a paste into a
// variable.
inline constexpr int32_t kReqCopyToClipboard = 33;
inline constexpr int32_t kReqPaste = 34;

// What a target can take (the request's param2, added up).
enum : int32_t {
    kPasteTakesText = 1,
    kPasteTakesArray = 4,
    kPasteTakesNumber = 8,
};

// What the host delivered (its answer).
enum : int32_t {
    kPastedArray = 4,
    kPastedText = 8,
};

// param1 of the request: the host stores a number or fills the array (an empty
// double array owned by the caller).
struct CmdPasteSlots {
    double number = 0;
    Arry* array = nullptr;
};
