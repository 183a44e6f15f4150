// The change notification the client sends its windows: the flag words, and the
// record a data-set notice to fit, plot and image windows points to.
#pragma once

#include <cstdint>

class Velquo;

// Flag words of the change notification.
inline constexpr uint32_t kNotifyContents = 525;
inline constexpr uint32_t kNotifyRemoved = 517;
inline constexpr uint32_t kNotifyCountChanged = 16;
inline constexpr uint32_t kNotifyMarks = 32;
inline constexpr uint32_t kNotifyNames = 288;

// The sets that a data-set notice is about: those of the client's sets that
// carry any of the flag bits.
struct DataSetFlagQuery {
    Velquo* client;
    uint32_t bits;
};
