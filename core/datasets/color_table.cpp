// The document colour table and the colour helpers.
#include "core/datasets/color_table.h"

#include <cmath>
#include <cstring>

namespace {

// Fractions are truncated, and the negated test sends NaN to 0 along with zero and negative
// values.
int32_t ClampByte(double v) {
    if (!(v > 0)) return 0;
    return v > 255 ? 255 : int32_t(v);
}

// Red takes the low byte, so (255, 224, 0) packs to 0x00E0FF. Nothing is masked: a component
// outside 0 to 255 would spill into its neighbours, hence the clamping of computed values
// beforehand.
uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

} // namespace

uint32_t ClampRGB(int32_t red, int32_t green, int32_t blue) {
    return Rgb(ClampByte(red), ClampByte(green), ClampByte(blue));
}

uint32_t ScaleColor(uint32_t colour, double factor) {
    // The reserved value is returned untouched, since scaling its bytes as channels would turn it
    // into another colour.
    if (colour == kColorReserved || factor == 1.0) return colour;
    const double r = double(colour & 0xFF), g = double((colour >> 8) & 0xFF),
                 b = double((colour >> 16) & 0xFF);
    // Rounding up keeps faint channels alive: 1 at factor 0.5 stays 1, and 200 at 1.5 gives 300,
    // clamped to 255.
    return Rgb(ClampByte(std::ceil(r * factor)), ClampByte(std::ceil(g * factor)),
               ClampByte(std::ceil(b * factor)));
}

void ColorTable::InitDefault() {
    static const uint8_t kDefault[kCount][3] = {
        {0, 0, 0},       {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
        {255, 224, 0},   {255, 0, 255}, {0, 255, 255}, {255, 160, 0},
        {176, 176, 176}, {192, 0, 0},   {0, 144, 0},   {0, 0, 128},
        {208, 160, 0},   {128, 0, 128}, {0, 128, 128}, {255, 128, 128},
    };
    for (int32_t i = 0; i < kCount; ++i)
        entries[i] = Rgb(kDefault[i][0], kDefault[i][1], kDefault[i][2]);
}

void ColorTable::Set(int32_t i, uint32_t colour) {
    // An index outside the table is ignored without any signal to the caller.
    if (i < 0 || i >= kCount) return;
    entries[i] = colour;
}

void ColorTable::SetRGB(int32_t i, int32_t red, int32_t green, int32_t blue) {
    if (i < 0 || i >= kCount) return;
    entries[i] = ClampRGB(red, green, blue);
}

bool ColorTable::Differs(const ColorTable& other) const {
    return std::memcmp(entries, other.entries, sizeof entries) != 0;
}
