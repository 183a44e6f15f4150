// The dark and flat correction of one mosaic or grey sample as the row decoder
// and the pipeline's undecoded road apply it: the dark's first word, the flat's
// Bayer sample (its fourth word) and the correction's grey offset.
#pragma once

#include "core/arrays/arry_cursor.h"
#include "image/calib/correction/corr_iter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// A float truncated toward zero, held inside the int32 range (a conversion out
// of range would be undefined).
inline int32_t TruncFloatToInt(float v) {
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}

inline uint16_t WordOfElement(const char* p, int32_t i) {
    uint16_t w;
    std::memcpy(&w, p + 2 * i, sizeof w);
    return w;
}

inline void StepIfLive(Arr2DIter& c) {
    if (!c.end) c.Next();
}

// The sample corrected (mode 1 dark, 2 flat, 3 both) and the used cursors
// stepped. With negative sums results may be negative and a dark of 65535 (a
// marked pixel) makes 0; without them results are at least 0. The whole value is
// corrected, also above 65535 (a level above 1).
inline int32_t CorrectSample(CorrIter& corr, int64_t v) {
    const int32_t mode = corr.mode;
    if (mode == 0) return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    const int32_t d = (mode & 1) && !corr.dark.end && corr.darkLayout != kDarkUnbound
                          ? WordOfElement(corr.dark.ptr, 0)
                          : 0;
    const uint16_t f = (mode & 2) && !corr.flat.end ? corr.FlatWord(3) : 0;
    const float t = corr.flatTable ? corr.flatTable[f] : 1.0f;
    const int32_t o = corr.meanOffset;
    int64_t r;
    if (corr.negativeSums) {
        if (mode == 1)
            r = d == 65535 ? 0 : v - d;
        else if (mode == 2)
            r = o + int64_t{TruncFloatToInt(static_cast<float>(v - o) * t)};
        else
            r = d == 65535 ? 0 : o + int64_t{TruncFloatToInt(static_cast<float>(v - d - o) * t)};
    } else {
        if (mode == 1)
            r = v - d;
        else if (mode == 2)
            r = TruncFloatToInt(static_cast<float>(v - o) * t + static_cast<float>(o));
        else
            r = o + int64_t{TruncFloatToInt(static_cast<float>(v - d - o) * t)};
        r = std::max<int64_t>(r, 0);
    }
    if (mode & 1) StepIfLive(corr.dark);
    if (mode & 2) StepIfLive(corr.flat);
    return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}
