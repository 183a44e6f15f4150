// Colour-fringe suppression of rendered images.
#include "image/calib/render/colour_fringe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Truncates towards zero. NaN gives 0 and values at or beyond 9.0e18 in size saturate, since
// casting a double outside the int64_t range is undefined.
int64_t FringeTrunc(double v) {
    if (!(v > -9.0e18)) return v != v ? 0 : INT64_MIN;
    if (v >= 9.0e18) return INT64_MAX;
    return static_cast<int64_t>(v);
}

} // namespace

void SuppressColourFringe(const Arr2DIter& cursor, bool dibBytes, double a, double b) {
    // The negated test also turns away a NaN strength.
    if (!(a > 0) || !cursor.ptr) return;
    const double c = b + 0.33;
    const double top = dibBytes ? 255.0 : 65535.0;
    Arr2DIter it = cursor;
    it.Rewind();
    if (!it.ptr || it.end) return;
    do {
        char* p = it.ptr;
        int64_t r, g, bl;
        if (dibBytes) {
            r = uint8_t(p[2]);
            g = uint8_t(p[1]);
            bl = uint8_t(p[0]);
        } else {
            uint16_t w[3];
            std::memcpy(w, p, sizeof w);
            r = w[0];
            g = w[1];
            bl = w[2];
        }
        int64_t redExcess = std::max<int64_t>(r - g, 0);
        const int64_t blueExcess = std::max<int64_t>(bl - g, 0);
        // Blue's cut never exceeds its excess, so blue stays at or above green.
        int64_t m = std::min(FringeTrunc(std::min(top, double(bl) * a)), blueExcess);
        redExcess = std::min(redExcess, FringeTrunc(double(m) * c));
        // Red's cut limits blue's in turn: with b > 0, a pixel without red excess keeps its blue.
        // For r 1200, g 1000, bl 3000 and a = b = 0.5, m falls from 1500 to 400, giving red 1000,
        // blue 2600.
        if (b > 0) m = std::min(m, FringeTrunc(double(redExcess) / b));
        r -= redExcess;
        bl -= m;
        if (dibBytes) {
            p[2] = static_cast<char>(r);
            p[0] = static_cast<char>(bl);
        } else {
            const uint16_t w0 = static_cast<uint16_t>(r);
            const uint16_t w2 = static_cast<uint16_t>(bl);
            std::memcpy(p, &w0, 2);
            std::memcpy(p + 4, &w2, 2);
        }
    } while (it.Next());
}
