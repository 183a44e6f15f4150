// The pointer read-out of the diagram windows: the block of values a window sends
// to the client's user tools while the mouse moves, and the sending that skips a
// block equal to the last one sent.
#pragma once

#include <cstdint>

namespace win {
class Window;
}

// 17 doubles: [0] header length 5, [1] window number, [2] source kind (17 diagram
// window, 33 diagram control), [3] 0, [4] count of values 12, [5] mode bits,
// [6..8] pointer relative to the diagram frame, [9..11] data values, [12] 0,
// [13..15] marked element (type bits, index, sub-index), [16] 0.
struct PointerReport {
    static constexpr int32_t kSize = 17;
    double values[kSize] = {};
};

// The last block a window class sent, in the block layout: header length h, h - 1
// header values whose last is the count n, then n values.
struct ValueBlockCopy {
    static constexpr int32_t kCapacity = 64;
    double values[kCapacity] = {};
};

// Sends the block to the MDI client (request 18) unless its first value is 0, it
// does not fit the copy, or (unless forced) it equals the copy; the copy then
// holds it. True when sent.
bool ForwardValueBlock(win::Window* sender, const double* block, ValueBlockCopy& lastSent,
                       bool force);
