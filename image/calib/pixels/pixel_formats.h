// The pixel layouts that all image code shares: the 8-byte image array element in
// its five data formats, the 16-bit RGB pixel dRGB16, the sum pixels of the
// accumulator, the 24-bit display DIB pixel, and the Bayer mosaic with its phase.
#pragma once

#include <cstddef>
#include <cstdint>

// --- dRGB16: red, green, blue and a tag word. A negative channel (signed output
// only) holds the low 16 bits of its two's-complement value and sets its bit in
// the tag. Some producers use word 3 for other data (a flat's Bayer sample, a
// count or weight).
#pragma pack(push, 1)
struct dRGB16 {
    static constexpr uint16_t kTag = 0xBF8D;
    static constexpr uint16_t kNegativeRed = 0x10;
    static constexpr uint16_t kNegativeGreen = 0x20;
    static constexpr uint16_t kNegativeBlue = 0x40;

    uint16_t r;
    uint16_t g;
    uint16_t b;
    uint16_t tag;

    // Word c (0 red, 1 green, 2 blue, 3 tag).
    uint16_t& Word(int32_t c) {
        switch (c & 3) {
        case 0:
            return r;
        case 1:
            return g;
        case 2:
            return b;
        default:
            return tag;
        }
    }
    uint16_t Word(int32_t c) const { return const_cast<dRGB16*>(this)->Word(c); }
    // Channel c as a signed value by the tag's negative bits.
    int32_t Signed(int32_t c) const;
};
static_assert(sizeof(dRGB16) == 8);
static_assert(offsetof(dRGB16, g) == 2);
static_assert(offsetof(dRGB16, b) == 4);
static_assert(offsetof(dRGB16, tag) == 6);

inline dRGB16 MakeRGB16(uint16_t r, uint16_t g, uint16_t b) {
    return dRGB16{r, g, b, dRGB16::kTag};
}

// HiRes: the accumulator's sum pixel. The sums are unsigned, or signed (read them
// as int32_t) when negative intermediate sums are allowed; the count is the number
// of contributions or a weight in 1/256.
struct HiRes {
    uint32_t r;
    uint32_t g;
    uint32_t b;
    uint32_t count;
};
static_assert(sizeof(HiRes) == 16);
static_assert(offsetof(HiRes, count) == 12);

// The channel-weighted sum pixel of Bayer drizzle: three sums, then three weights
// in 1/256 (a whole contribution adds 256).
struct HiResWeighted {
    uint32_t sum[3];
    uint32_t weight[3];
};
static_assert(sizeof(HiResWeighted) == 24);
static_assert(offsetof(HiResWeighted, weight) == 12);

// A pixel of a 24-bit DIB: blue, green, red.
struct Dib24 {
    uint8_t b;
    uint8_t g;
    uint8_t r;
};
static_assert(sizeof(Dib24) == 3);
#pragma pack(pop)

// The bytes of a 24-bit DIB row, padded to a multiple of 4.
inline int64_t Dib24RowStride(int32_t width) {
    return ((int64_t{width} * 24 + 31) & ~int64_t{31}) / 8;
}

// --- The data formats of an image array's 8-byte elements (bits 0-2 of the
// settings' format word together with its Bayer bit 0x10).
enum class ImageDataFormat : uint8_t {
    Rgb8,    // "RGB, 8 Bit": a double R + 256 G + 65536 B
    Rgb16,   // "RGB, 16 Bit": a dRGB16 pixel
    Grey88,  // "Graustufen, 8.8 Bit": a double 0 ≤ v < 256
    Bayer8,  // "Bayer-Pattern, 8 Bit": a double holding one 8-bit sample
    Bayer16, // "Bayer-Pattern, 16 Bit": a dRGB16 whose first word is the sample
};

// The data format of a format word. Data codes above 2 name no format of their
// own and are read as 16-bit data.
ImageDataFormat DataFormatOfWord(uint32_t word);
// The dialog's text of a data format.
const char* DataFormatName(ImageDataFormat format);

// A run of `count` elements `step` bytes apart into dRGB16 pixels; the format is
// chosen once for the run.
void ReadImageElements(const char* elements, int64_t step, int32_t count, ImageDataFormat format,
                       dRGB16* out);

// Grey from colour, 0.299 R + 0.587 G + 0.114 B in the program's fixed factors.
int32_t GreyFromColour(int32_t r, int32_t g, int32_t b);

// --- The Bayer mosaic: two phase bits px and py held as two bytes; 255 = no mosaic.
enum : int32_t { kBayerRed = 0, kBayerGreen = 1, kBayerBlue = 2 };
constexpr uint8_t kNoBayerPhase = 255;

struct BayerPhase {
    uint8_t px = kNoBayerPhase;
    uint8_t py = kNoBayerPhase;

    // The phase of a matrix code px + 2 py (0 "GB/RG", 1 "BG/GR", 2 "RG/GB",
    // 3 "GR/BG"); a code outside 0 … 3 gives no mosaic.
    static BayerPhase FromCode(int32_t code);
    bool IsMosaic() const { return px != kNoBayerPhase; }
    int32_t Code() const { return IsMosaic() ? (px & 1) + 2 * (py & 1) : kNoBayerPhase; }
    bool IsGreen(int32_t x, int32_t y) const { return ((px + x) & 1) == ((py + y) & 1); }
    // kBayerRed, kBayerGreen or kBayerBlue of pixel (x, y).
    int32_t ColourAt(int32_t x, int32_t y) const {
        const int32_t r = (py + y) & 1;
        if (((px + x) & 1) == r) return kBayerGreen;
        return r ? kBayerRed : kBayerBlue;
    }
};

// The matrix names of the codes 0 … 3 as the settings dialog shows them.
extern const char* const kBayerMatrixNames[4];

// The sub-lattice index ((y' & 1) × 2) + (x' & 1) of pixel (x, y) at scale a:
// a = 0 and 1 take x, y; a power of two 2^k shifts by k; another positive a
// divides; a negative a is a fractional scale in 1/256 (x × 256 / −a).
int32_t SubLatticeIndex(int32_t x, int32_t y, int32_t a);
