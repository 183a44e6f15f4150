// The image settings record: defaults, copies, resets and the values derived
// from it (channel offsets and gains, format word, RAW decoding, Bayer helpers).
#include "image/calib/settings/image_settings.h"

#include "core/arrays/arry_cursor.h"
#include "image/calib/settings/image_settings_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The record starts as zero bytes, which means type gamma with parameter 0 and level 0, so
// InitImageSettings has to run before the values are useful.
ImageSettings::ImageSettings() : ImageSettingsRecord{} {
    // The curve is a pair X, Y without Z.
    curve.noZ = 1;
}

namespace {

// The adjustments of a new record, to which a reset of the adjustments returns.
void SetDefaultAdjustments(ImageSettingsRecord& r) {
    r.gradParam = 1.0;
    r.level = 1.0;
    r.channelLevel[0] = 1.0;
    r.channelLevel[1] = 1.0;
    r.darkScale = 1.0;
    r.bayerBalanceRed = 0.8;
    r.bayerBalanceGreen = 0.7;
    r.blackPoint = 0;
    r.whitePoint = 65535;
}

} // namespace

void InitImageSettings(ImageSettings& settings) {
    ImageSettingsRecord& r = settings.Record();
    r = ImageSettingsRecord{};
    r.redBlueMin = 0.0;
    SetDefaultAdjustments(r);
    r.edgeCompression = 100;
    // 0x001D is the logarithmic Y axis (0x0001) plus the three apply flags (0x001C).
    r.histFlags = 0x001D;
    // 0x083C is negative sums (0x0800), debayering (0x0020) and background correction of all three
    // channels (0x001C).
    r.procFlags = 0x083C;
    r.version = kImageSettingsVersion;
    r.rawGain = 1.0;
    r.rawOffset = 0.0;
    r.rawFlags = kRawDarkIsRaw;
    r.gradType = kGradAsinh;
    r.darkTemp = kDefaultTemperatureCode;
    r.biasTemp = kDefaultTemperatureCode;
    r.tempCoeff = kDefaultTemperatureCoefficient;
    r.hotPixelLimit = kDefaultHotPixelLimit;
}

void CopyImageSettings(ImageSettings& dst, const ImageSettings& src) {
    if (&dst == &src) return;
    dst.Record() = src.Record();
    dst.curve.CopyFrom(src.curve, 0);
}

void ResetBlackWhitePoints(ImageSettings& settings) {
    settings.blackPoint = 0;
    settings.whitePoint = 65535;
}

void ResetImageAdjustments(ImageSettings& settings) {
    SetDefaultAdjustments(settings.Record());
    settings.offset = 0;
    settings.channelOffset[0] = 0;
    settings.channelOffset[1] = 0;
    // The flags are added with OR, so the debayer, dark and flat switches keep their state.
    settings.procFlags |= kProcBackgroundAll;
    settings.histFlags |= kHistApplyRed | kHistApplyGreen | kHistApplyBlue;
    if (settings.gradType == kGradMidtone) settings.gradParam = MidtoneToParam(settings.gradParam);
    settings.gradType = kGradLinear;
    settings.saturation = 0;
    settings.noiseThreshold = 0;
}

// --- Temperatures ------------------------------------------------------------------

int16_t TemperatureToCode(double celsius, bool on) {
    // The code's range: (T + 274) × 64 within 1 … 32767.
    double v = (celsius + 274.0) * 64.0;
    // The negated test also sends NaN to 1. The lower limit is 1 and not 0 because the sign
    // carries the on/off state, and 0 has none.
    if (!(v >= 1.0)) v = 1.0;
    if (v > 32767.0) v = 32767.0;
    // The fraction is cut off. 20 °C gives 294 × 64 = 18816, stored as -18816 when off, which is
    // kDefaultTemperatureCode.
    const auto code = static_cast<int16_t>(v);
    return on ? code : static_cast<int16_t>(-code);
}

// --- Channel values ----------------------------------------------------------------

int32_t GetChannelOffset(const ImageSettings& settings, int32_t channel) {
    int32_t value = settings.offset;
    if (channel == 0 || channel == 1) value += settings.channelOffset[channel];
    // The sum is formed in 32 bits and then limited to the 16-bit range: 30000 + 10000 gives 32767
    // instead of wrapping to a negative offset.
    return std::clamp(value, -32768, 32767);
}

double GetChannelGain(const ImageSettings& settings, int32_t channel) {
    if (channel == 0 || channel == 1) return settings.level * settings.channelLevel[channel];
    return settings.level;
}

double GetChannelGainScaled(const ImageSettings& settings, int32_t channel, double x) {
    return GetChannelGain(settings, channel) * x;
}

int32_t SaturationParams(const ImageSettings& settings, int32_t* out) {
    if (out) *out = -1;
    // k is the number of channels with background correction, 0 to 3.
    const int32_t k = (settings.procFlags & kProcBackgroundRed ? 1 : 0) +
                      (settings.procFlags & kProcBackgroundGreen ? 1 : 0) +
                      (settings.procFlags & kProcBackgroundBlue ? 1 : 0);
    if (k == 0) return 0;
    // The sign is reversed: a positive saturation gives a negative c, which is returned unchanged,
    // but only when all three channels take part.
    const auto c = static_cast<int32_t>(settings.saturation * (-256.0 / 99.0));
    if (c <= 0) return k == 3 ? c : 0;
    // c reaches about 84700 for the most negative saturation: square in 64 bits.
    const int64_t strength = (int64_t{c} * c + 15) >> 4;
    if (out && (settings.procFlags & kProcNonLinearSaturation) && k >= 2) *out = (256 - c) >> 1;
    return static_cast<int32_t>(strength);
}

// --- Format word -------------------------------------------------------------------

uint16_t FormatWordFromCode(uint32_t code, uint16_t defaultWord) {
    if (!(code & 1)) return defaultWord;
    // Bits 1 to 3 of the code move to bits 4 to 6, the Bayer flag and matrix code; 0x201 adds
    // kFormatFromCode and 16-bit data. Code 0x13 gives 0x0211, and code 0x03, without bit 4, gives
    // 0x1211.
    uint32_t word = ((code >> 1) & 7) * 16 + 0x201;
    if (!(code & 0x10)) word += kFormatNoCalibration;
    return static_cast<uint16_t>(word);
}

uint16_t GetImageFormatFlags(const ImageSettings& settings, uint32_t code) {
    uint32_t w = FormatWordFromCode(code, settings.format);
    // A word marked as uncalibrated gets neither the dark nor the flat flag, whatever the switches
    // say.
    if (!(w & kFormatNoCalibration)) {
        if (settings.procFlags & kProcDarkSubtraction) w |= kFormatDark;
        if (settings.procFlags & kProcFlatField) w |= kFormatFlat;
    }
    if ((settings.format & kFormatBayer) && !(settings.procFlags & kProcDebayer))
        w |= kFormatNoDebayer;
    if (settings.procFlags & kProcDebayerBalance) w |= kFormatDebayerBalance;
    return static_cast<uint16_t>(w);
}

// --- RAW decoding ------------------------------------------------------------------

int32_t DecodingToRawQuality(uint32_t code) {
    // The mask removes the hot-pixel rejection count, which shares the word. Codes 2 to 5 then
    // give qualities 0 to 3, and code 6 gives -3, binning by 3.
    const auto c = static_cast<int32_t>(code & kDecodingCodeMask);
    if (c == 0) return -1;
    if (c == 1) return -2;
    if (c <= 5) return c - 2;
    return 3 - c;
}

int32_t GetReaderDecodingQuality(const RawReadSettings& reader) {
    const int32_t q = DecodingToRawQuality(reader.decoding);
    // Monochrome data turns off the interpolating qualities only; superpixel and binning (-2 and
    // below) stay in force.
    if ((reader.rawFlags & kRawMonochrome) && q > -1) return -1;
    return q;
}

uint16_t BinningToDecoding(int32_t n) {
    if (n <= 1) return 0;
    // Inverse of DecodingToRawQuality for binning: n = 3 gives code 6 and back -3. A factor of 2
    // needs its own case, because 2 + 3 = 5 would be read as interpolation quality 3.
    if (n == 2) return 1;
    // The decoding code has 7 bits.
    return static_cast<uint16_t>(std::min(n, 32) + 3);
}

void CopyRawReadSettings(RawReadSettings& dst, const ImageSettings* settings) {
    dst = RawReadSettings{};
    if (!settings) return;
    dst.gain = settings->rawGain;
    dst.offset = settings->rawOffset;
    dst.bias = settings->biasLevel;
    dst.rawFlags = settings->rawFlags;
    dst.decoding = settings->decoding;
}

// --- Bayer helpers -----------------------------------------------------------------

int32_t ShiftBayerPhase(int32_t phase, int32_t x, int32_t y) {
    // Only the parity counts, so an even shift changes nothing and the same shift applied twice
    // cancels out.
    if (x & 1) phase ^= 1;
    if (y & 1) phase ^= 2;
    return phase;
}

int32_t ShiftBayerPhase(int32_t phase, const ArrRect* origin) {
    if (!origin) return phase;
    return ShiftBayerPhase(phase, static_cast<int32_t>(origin->start0),
                           static_cast<int32_t>(origin->start1));
}

BayerRowCodes ComputeBayerRowCodes(uint32_t phase, int32_t parity) {
    const uint32_t b = phase;
    // c depends on the row: phase 0 gives c = 1 for even parity and 0 for odd.
    const uint32_t c = ((b >> 1) & 1) ^ (static_cast<uint32_t>(parity) & 1) ^ 1;
    const auto d0 = static_cast<uint8_t>(((b ^ c) & 1) | (2 * c));
    // b and b - 1 differ in their lowest bit, so the two columns get different codes; the wrap at
    // b = 0 does no harm under the mask. Phase 0 gives 3, 2 in even rows and 0, 1 in odd ones.
    const auto d1 = static_cast<uint8_t>(((c ^ (b - 1)) & 1) | (2 * c));
    BayerRowCodes codes{};
    codes.first[0] = d0;
    codes.first[1] = d1;
    // The second table merges code 3 into 1, so it has three distinct codes where the first has
    // four.
    codes.second[0] = d0 == 3 ? 1 : d0;
    codes.second[1] = d1 == 3 ? 1 : d1;
    return codes;
}

int32_t BayerGreenCount(int32_t n) {
    // Counts one colour of a checkerboard of n × n cells, the one holding the corners when n is
    // odd: n = 5 gives 3 × 3 + 2 × 2 = 13. The 64-bit squares are limited before narrowing.
    const int64_t a = (int64_t{n} + 1) / 2;
    const int64_t b = int64_t{n} / 2;
    return static_cast<int32_t>(std::min<int64_t>(a * a + b * b, INT32_MAX));
}

int32_t BayerBlockGreenCount(int32_t n, int32_t b) {
    // Returning b itself below 2 also keeps zero out of the division. For n = 5 and b = 4 the
    // result is 13 / 4 = 3.
    if (b < 2) return b;
    return std::min(BayerGreenCount(n) / b, 32);
}

int32_t BayerBlockRedCount(int32_t n, int32_t b) {
    if (b < 2) return b;
    // Counts the cells at every second row and column: n = 5 gives 3 × 3 = 9, and b = 2 leaves 4.
    const int64_t a = (int64_t{n} + 1) / 2;
    return static_cast<int32_t>(std::min<int64_t>(a * a / b, 16));
}

int32_t BayerBlockPixelCount(int32_t n, int32_t b) {
    if (b < 2) return b;
    // The limit is applied to the 64-bit quotient, so a large n × n cannot overflow. For n = 5 and
    // b = 2 the result is 12.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{n} * n / b, 32));
}
