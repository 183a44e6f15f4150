// Reading image array elements in their data formats, signed dRGB16 channels,
// grey values and the Bayer sub-lattice index.
#include "image/calib/pixels/pixel_formats.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Indexed by channel, so the order has to match dRGB16::Word: 0 red, 1 green, 2 blue.
constexpr uint16_t kNegativeBits[3] = {dRGB16::kNegativeRed, dRGB16::kNegativeGreen,
                                       dRGB16::kNegativeBlue};

// A double truncated toward zero; NaN and values outside int32 give 0.
int32_t TruncDouble(double v) {
    // The test is negated so that NaN, which fails both comparisons, also gives 0. The bounds lie
    // one outside int32 because truncation brings a value such as -2147483648.5 back into range.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
    return static_cast<int32_t>(v);
}

double LoadDouble(const char* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Takes the byte at bit `shift` and places it in the high byte of a 16-bit channel, so that 8-bit
// data shares the scale of 16-bit data: a byte of 200 becomes 51200.
uint16_t Rgb8Byte(int32_t i, int32_t shift) {
    return static_cast<uint16_t>(((static_cast<uint32_t>(i) >> shift) & 0xFF) << 8);
}

// Converts to 8.8 fixed point: 1.5 gives 384. The upper limit is tested before the cast, because
// converting a double outside the range of uint16_t is undefined.
uint16_t Grey88Value(double v) {
    const double scaled = v * 256.0;
    if (!(scaled > 0.0)) return 0; // negative and NaN
    if (scaled >= 65535.0) return 65535;
    return static_cast<uint16_t>(scaled);
}

// One element; the switch on the format is resolved by the caller's loop.
template <ImageDataFormat F> dRGB16 ReadElement(const char* p) {
    if constexpr (F == ImageDataFormat::Rgb8) {
        const int32_t i = TruncDouble(LoadDouble(p));
        // Red is the lowest byte: the value 66051 (0x010203) gives r = 768, g = 512 and b = 256.
        return MakeRGB16(Rgb8Byte(i, 0), Rgb8Byte(i, 8), Rgb8Byte(i, 16));
    } else if constexpr (F == ImageDataFormat::Rgb16) {
        dRGB16 px;
        std::memcpy(&px, p, sizeof px);
        // Rebuilding the pixel sets the tag to kTag, so negative bits or other data in the
        // element's fourth word do not reach the output.
        return MakeRGB16(px.r, px.g, px.b);
    } else if constexpr (F == ImageDataFormat::Grey88) {
        const uint16_t v = Grey88Value(LoadDouble(p));
        return MakeRGB16(v, v, v);
    } else if constexpr (F == ImageDataFormat::Bayer8) {
        const uint16_t v = Rgb8Byte(TruncDouble(LoadDouble(p)), 0);
        return MakeRGB16(v, v, v);
    } else {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return MakeRGB16(v, v, v);
    }
}

template <ImageDataFormat F> void ReadRun(const char* p, int64_t step, int32_t count, dRGB16* out) {
    for (int32_t i = 0; i < count; ++i, p += step)
        out[i] = ReadElement<F>(p);
}

} // namespace

// An index outside 0 … 2 has no negative bit and gives the plain word. With its bit set, a stored
// 65531 reads as 65531 - 65536 = -5.
int32_t dRGB16::Signed(int32_t c) const {
    if (c < 0 || c > 2) return Word(c);
    const int32_t w = Word(c);
    return (tag & kNegativeBits[c]) ? w - 65536 : w;
}

ImageDataFormat DataFormatOfWord(uint32_t word) {
    const uint32_t code = word & 7;
    // The Bayer bit is tested first because it changes what the code means: 0x02 is Grey88, but
    // 0x12 is Bayer16.
    if (word & 0x10) return code == 0 ? ImageDataFormat::Bayer8 : ImageDataFormat::Bayer16;
    if (code == 0) return ImageDataFormat::Rgb8;
    if (code == 2) return ImageDataFormat::Grey88;
    return ImageDataFormat::Rgb16;
}

const char* DataFormatName(ImageDataFormat format) {
    switch (format) {
    case ImageDataFormat::Rgb8:
        return "RGB, 8 Bit";
    case ImageDataFormat::Rgb16:
        return "RGB, 16 Bit";
    case ImageDataFormat::Grey88:
        return "Graustufen, 8.8 Bit";
    case ImageDataFormat::Bayer8:
        return "Bayer-Pattern, 8 Bit";
    case ImageDataFormat::Bayer16:
        return "Bayer-Pattern, 16 Bit";
    }
    return "";
}

// `out` must have room for `count` pixels; a count of 0 or less writes nothing.
void ReadImageElements(const char* elements, int64_t step, int32_t count, ImageDataFormat format,
                       dRGB16* out) {
    switch (format) {
    case ImageDataFormat::Rgb8:
        ReadRun<ImageDataFormat::Rgb8>(elements, step, count, out);
        return;
    case ImageDataFormat::Rgb16:
        ReadRun<ImageDataFormat::Rgb16>(elements, step, count, out);
        return;
    case ImageDataFormat::Grey88:
        ReadRun<ImageDataFormat::Grey88>(elements, step, count, out);
        return;
    case ImageDataFormat::Bayer8:
        ReadRun<ImageDataFormat::Bayer8>(elements, step, count, out);
        return;
    case ImageDataFormat::Bayer16:
        ReadRun<ImageDataFormat::Bayer16>(elements, step, count, out);
        return;
    }
}

int32_t GreyFromColour(int32_t r, int32_t g, int32_t b) {
    // The sum is cut, not rounded: green 1000 alone gives 586.977 and returns 586.
    return TruncDouble((b * 0.0004453125 + g * 0.002292879184406859 + r * 0.00116796875) * 256.0);
}

const char* const kBayerMatrixNames[4] = {"GB/RG", "BG/GR", "RG/GB", "GR/BG"};

BayerPhase BayerPhase::FromCode(int32_t code) {
    if (code < 0 || code > 3) return BayerPhase{};
    return BayerPhase{static_cast<uint8_t>(code & 1), static_cast<uint8_t>(code >> 1)};
}

// The shift rounds towards minus infinity and the divisions towards zero, so for negative
// coordinates the branch matters: x = -1 becomes -1 (odd) at a = 2 but 0 (even) at a = 3.
int32_t SubLatticeIndex(int32_t x, int32_t y, int32_t a) {
    int64_t xs = x;
    int64_t ys = y;
    if (a >= 2 && std::has_single_bit(static_cast<uint32_t>(a))) {
        const int k = std::countr_zero(static_cast<uint32_t>(a));
        xs = x >> k;
        ys = y >> k;
    } else if (a > 2) {
        xs = x / a;
        ys = y / a;
    } else if (a < 0) {
        // A fractional scale in 1/256; -a is at least 1 in 64 bits.
        const int64_t d = -int64_t{a};
        // The product needs 64 bits, since x * 256 leaves int32 from x = 8388608. With a = -384, a
        // scale of 1.5, x = 3 gives 768 / 384 = 2, an even column.
        xs = int64_t{x} * 256 / d;
        ys = int64_t{y} * 256 / d;
    }
    return static_cast<int32_t>(((ys & 1) << 1) | (xs & 1));
}
