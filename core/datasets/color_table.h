// The sixteen-entry colour table of a document, and colour helpers. Colours are
// COLORREF values 0x00BBGGRR; the value -5 is reserved (no colour).
#pragma once

#include <cstdint>

inline constexpr uint32_t kColorReserved = uint32_t(-5);

// A COLORREF with each component clamped to 0 .. 255.
uint32_t ClampRGB(int32_t red, int32_t green, int32_t blue);
// Each component times `factor`, rounded up and clamped; -5 and a factor of
// exactly 1 leave the colour unchanged.
uint32_t ScaleColor(uint32_t colour, double factor);

class ColorTable {
public:
    static constexpr int32_t kCount = 16;

    void InitDefault();
    // Entry i & 15; -5 for a negative index.
    uint32_t Get(int32_t i) const { return i < 0 ? kColorReserved : entries[i & 15]; }
    // Only for 0 <= i <= 15.
    void Set(int32_t i, uint32_t colour);
    void SetRGB(int32_t i, int32_t red, int32_t green, int32_t blue);
    bool Differs(const ColorTable& other) const;

    uint32_t entries[kCount] = {};
};
static_assert(sizeof(ColorTable) == 64, "sixteen COLORREF entries");
