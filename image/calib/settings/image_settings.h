// ImageSettings, the format and display settings of one image window: the stored
// 252-byte record (XDF record type 39) with its free gradation curve, and the small
// functions that derive working values (format word, channel offsets and gains,
// RAW decoding, gradation, Bayer phase and block counts) from it.
#pragma once

#include "core/datasets/dset.h"

#include <cstddef>
#include <cstdint>

class Arry;
class NewStr;
class xdfile;
struct ArrRect;

// Histogram flags (ImageSettingsRecord::histFlags).
enum : uint16_t {
    kHistLogY = 0x0001,
    kHistKeepHue = 0x0002,
    kHistApplyRed = 0x0004,
    kHistApplyGreen = 0x0008,
    kHistApplyBlue = 0x0010,
    kHistChannelsTogether = 0x0400,
    kHistLogX = 0x4000,
};

// Processing flags (ImageSettingsRecord::procFlags).
enum : uint16_t {
    kProcBackgroundRed = 0x0004,
    kProcBackgroundGreen = 0x0008,
    kProcBackgroundBlue = 0x0010,
    kProcBackgroundAll = 0x001C,
    kProcDebayer = 0x0020,
    kProcDebayerBalance = 0x0040,
    kProcDarkSubtraction = 0x0080,
    kProcOldDarkSwitch = 0x0100, // meaning of records before version 6
    kProcFlatField = 0x0200,
    kProcNegativeSums = 0x0800,
    kProcNonLinearSaturation = 0x1000,
    kProcMaskGiven = 0x8000,
};

// Format word (ImageSettingsRecord::format and the effective word of
// GetImageFormatFlags).
enum : uint16_t {
    kFormatDataMask = 0x0007, // 0 8 bits, 1 16 bits, 2 grey 8.8
    kFormatBayer = 0x0010,
    kFormatMatrixMask = 0x0060, // Bayer matrix code << 5
    kFormatMatrixShift = 5,
    kFormatFromCode = 0x0200,
    kFormatNoDebayer = 0x0400,
    kFormatDebayerBalance = 0x0800,
    kFormatNoCalibration = 0x1000,
    kFormatDark = 0x2000,
    kFormatFlat = 0x4000,
};

// RAW flags (ImageSettingsRecord::rawFlags).
enum : uint16_t {
    // Values beyond the 16-bit range are clipped without a message.
    kRawSilentOverflow = 0x0001,
    // Integer samples may be negative: their smallest value is measured (the
    // offset that lifts them above 0) and no clipping message is left.
    kRawSignedData = 0x0002,
    kRawCameraWhiteBalanceOff = 0x0004,
    kRawDarkIsRaw = 0x0008,
    kRawAutoSaturationOff = 0x0010,
    kRawBlackLevelMask = 0x0060, // 0 automatic, 1 never correct, 2 always adjust
    kRawBlackLevelShift = 5,
    kRawMonochrome = 0x0080,
    kRawNoFlatOffset = 0x0100,
};

// Gradation types (ImageSettingsRecord::gradType).
enum : uint16_t {
    kGradGamma = 0,
    kGradLinear = 1,
    kGradAsinh = 2,
    kGradCurve = 3,
    kGradCurveSpline = 4,
    kGradMidtone = 5,
};

// Decoding word (ImageSettingsRecord::decoding): bits 0-6 the decoding code, bits
// 7-15 the hot-pixel rejection count of binning.
enum : uint16_t {
    kDecodingCodeMask = 0x007F,
    kDecodingRejectShift = 7,
};

constexpr uint16_t kImageSettingsVersion = 6;
constexpr uint32_t kImageSettingsSize = 252;
// A temperature of 20 °C, switched off.
constexpr int16_t kDefaultTemperatureCode = -18816;
// 5.0 °C per doubling of the dark current, times 256.
constexpr int16_t kDefaultTemperatureCoefficient = 1280;
// 192.0 times 256.
constexpr uint16_t kDefaultHotPixelLimit = 49152;

#pragma pack(push, 1)
// The stored part of the settings, little-endian, written and read unchanged.
struct ImageSettingsRecord {
    double redBlueMin;      // "Rot/Blau Minimum", 0 to 1
    double gradParam;       // gamma, asinh strength or midtone point
    double level;           // common level factor
    double channelLevel[2]; // colour channels 0 and 1, times the common factor
    double darkScale;       // dark scaling factor
    double bayerBalanceRed; // "Bayerbalance: Rot"
    double bayerBalanceGreen;
    uint32_t blackPoint; // 0 to 65535
    uint32_t whitePoint;
    int16_t offset;           // common offset, 16-bit units
    int16_t channelOffset[2]; // added for colour channels 0 and 1
    uint16_t edgeCompression; // "Randverdichtung", 1 to 1000
    uint16_t histFlags;
    uint16_t procFlags;
    uint16_t format;
    int16_t fringeSuppression; // times 10000
    uint16_t reserved88;       // kept and stored
    uint16_t version;
    int16_t saturation;      // "Farbsättigung"
    uint16_t noiseThreshold; // 0 to 255
    double rawGain;
    double rawOffset; // the dialog shows its negation
    uint16_t rawFlags;
    uint16_t decoding;
    uint16_t histView;   // histogram view of the settings dialog
    uint16_t subRecords; // bit 0: a curve data set follows the record
    uint16_t gradType;
    uint16_t flatCutoff;    // 0 to 255, compared times 256
    int16_t darkTemp;       // temperature code, positive = interpolation on
    int16_t biasTemp;       // temperature code, positive = bias as second dark
    int16_t tempCoeff;      // °C per doubling of the dark current, times 256
    uint16_t hotPixelLimit; // times 256
    int32_t biasLevel;      // "Bias (16 Bit)"
    uint8_t reserved[116];
};
#pragma pack(pop)
static_assert(sizeof(ImageSettingsRecord) == kImageSettingsSize);
static_assert(offsetof(ImageSettingsRecord, gradParam) == 8);
static_assert(offsetof(ImageSettingsRecord, level) == 16);
static_assert(offsetof(ImageSettingsRecord, channelLevel) == 24);
static_assert(offsetof(ImageSettingsRecord, darkScale) == 40);
static_assert(offsetof(ImageSettingsRecord, bayerBalanceRed) == 48);
static_assert(offsetof(ImageSettingsRecord, bayerBalanceGreen) == 56);
static_assert(offsetof(ImageSettingsRecord, blackPoint) == 64);
static_assert(offsetof(ImageSettingsRecord, whitePoint) == 68);
static_assert(offsetof(ImageSettingsRecord, offset) == 72);
static_assert(offsetof(ImageSettingsRecord, channelOffset) == 74);
static_assert(offsetof(ImageSettingsRecord, edgeCompression) == 78);
static_assert(offsetof(ImageSettingsRecord, histFlags) == 80);
static_assert(offsetof(ImageSettingsRecord, procFlags) == 82);
static_assert(offsetof(ImageSettingsRecord, format) == 84);
static_assert(offsetof(ImageSettingsRecord, fringeSuppression) == 86);
static_assert(offsetof(ImageSettingsRecord, reserved88) == 88);
static_assert(offsetof(ImageSettingsRecord, version) == 90);
static_assert(offsetof(ImageSettingsRecord, saturation) == 92);
static_assert(offsetof(ImageSettingsRecord, noiseThreshold) == 94);
static_assert(offsetof(ImageSettingsRecord, rawGain) == 96);
static_assert(offsetof(ImageSettingsRecord, rawOffset) == 104);
static_assert(offsetof(ImageSettingsRecord, rawFlags) == 112);
static_assert(offsetof(ImageSettingsRecord, decoding) == 114);
static_assert(offsetof(ImageSettingsRecord, histView) == 116);
static_assert(offsetof(ImageSettingsRecord, subRecords) == 118);
static_assert(offsetof(ImageSettingsRecord, gradType) == 120);
static_assert(offsetof(ImageSettingsRecord, flatCutoff) == 122);
static_assert(offsetof(ImageSettingsRecord, darkTemp) == 124);
static_assert(offsetof(ImageSettingsRecord, biasTemp) == 126);
static_assert(offsetof(ImageSettingsRecord, tempCoeff) == 128);
static_assert(offsetof(ImageSettingsRecord, hotPixelLimit) == 130);
static_assert(offsetof(ImageSettingsRecord, biasLevel) == 132);
static_assert(offsetof(ImageSettingsRecord, reserved) == 136);

// The record followed by the free gradation curve: X the input levels, Y the
// output levels, both one-dimensional of equal length with values in 0 … 1; empty
// unless a free curve was set. A new object holds zero bytes and an empty curve;
// InitImageSettings gives it its defaults.
class ImageSettings : public ImageSettingsRecord {
public:
    ImageSettings();
    ImageSettings(const ImageSettings&) = delete;
    ImageSettings& operator=(const ImageSettings&) = delete;

    ImageSettingsRecord& Record() { return *this; }
    const ImageSettingsRecord& Record() const { return *this; }

    d2DSet curve;
};

// The settings an image reader takes for RAW decoding.
struct RawReadSettings {
    double gain = 1.0;
    double offset = 0.0;
    int32_t bias = 0;
    uint16_t rawFlags = 0;
    uint16_t decoding = 0;
};

// --- Record operations.
// Every default, zero reserved bytes; the curve is left as it is.
void InitImageSettings(ImageSettings& settings);
// The 252 bytes and the curve (X, Y and the no-Z flag).
void CopyImageSettings(ImageSettings& dst, const ImageSettings& src);
// Sets the sub-record flags word (1 when the curve's X exists), appends the record
// as type 39 and, with a curve, its data set. The container's error text, null on
// success.
const char* WriteImageSettings(ImageSettings& settings, xdfile& file);
// Reads type-39 record n (17237 when it is not 252 bytes), brings older versions
// up to version 6 and reads the curve that follows (or clears it). Further
// sub-records of a newer program are skipped and reported by the empty text ""
// with the record and curve taken. An error before that leaves the settings
// unchanged.
const char* ReadImageSettings(ImageSettings& settings, xdfile& file, int32_t n);
// The older-version upgrade on a record as read; sets the version to 6. A record
// of version 6 or more is not changed.
void UpgradeImageSettings(ImageSettingsRecord& record);
// The "Neutral" reset of the preview adjustments.
void ResetImageAdjustments(ImageSettings& settings);
void ResetBlackWhitePoints(ImageSettings& settings);

// --- Temperatures: T in °C is stored as (T + 274) × 64, positive when the option
// is on, negative when it is off.
int16_t TemperatureToCode(double celsius, bool on);
inline bool IsTemperatureOn(int16_t code) {
    return code > 0;
}

// --- Channel values; channels 0 and 1 have their own part, every other index
// uses the common value alone.
int32_t GetChannelOffset(const ImageSettings& settings, int32_t channel);
double GetChannelGain(const ImageSettings& settings, int32_t channel);
double GetChannelGainScaled(const ImageSettings& settings, int32_t channel, double x);
// The saturation strength for the channels with background correction; `out`
// (may be null) receives the non-linear knee or -1.
int32_t SaturationParams(const ImageSettings& settings, int32_t* out);

// --- Format word.
uint16_t FormatWordFromCode(uint32_t code, uint16_t defaultWord);
uint16_t GetImageFormatFlags(const ImageSettings& settings, uint32_t code);

// --- RAW decoding.
// -1 no demosaicing, -2 superpixel, 0 to 3 the interpolation qualities, below -2
// the negative binning factor.
int32_t DecodingToRawQuality(uint32_t code);
int32_t GetReaderDecodingQuality(const RawReadSettings& reader);
uint16_t BinningToDecoding(int32_t n);
// Without settings: gain 1.0 and the rest 0.
void CopyRawReadSettings(RawReadSettings& dst, const ImageSettings* settings);

// --- Gradation.
bool GradationHasCurve(const ImageSettings& settings);
inline bool IsCurveGradationType(uint32_t type) {
    return type == kGradCurve || type == kGradCurveSpline;
}
bool HasFreeCurveGradation(const ImageSettings& settings);
// A curve type becomes linear; true when changed.
bool DropCurveGradation(ImageSettings& settings);
bool IsParametricGradation(const ImageSettings& settings);
bool IsGradationParamActive(const ImageSettings& settings);
bool HasLevelStretch(const ImageSettings& settings);
bool IsGradationNeutral(const ImageSettings& settings);
// Converts the parameter into or out of the midtone form when the type changes
// between midtone and another; true after a conversion.
bool SetGradationType(ImageSettings& settings, uint16_t type);
// a = 0 linear, 1 free curve, other free curve spline-interpolated.
void SetCurveGradationType(ImageSettings& settings, int32_t a);
// The message, null on success; on a message nothing is changed.
const char* SetGradationCurve(ImageSettings& settings, const Arry& x, const Arry& y, bool spline);
// Appends the gradation's description; true when text was appended.
bool GradationDescription(const ImageSettings& settings, NewStr& text);

// --- Bayer helpers.
// Bit 0 flipped for an odd x, bit 1 for an odd y.
int32_t ShiftBayerPhase(int32_t phase, int32_t x, int32_t y);
// The origin of a rectangle (start0 = x, start1 = y); unchanged without one.
int32_t ShiftBayerPhase(int32_t phase, const ArrRect* origin);
// The two row-code tables of a Bayer reader.
struct BayerRowCodes {
    uint8_t first[2];
    uint8_t second[2];
};
BayerRowCodes ComputeBayerRowCodes(uint32_t phase, int32_t parity);
int32_t BayerGreenCount(int32_t n);
int32_t BayerBlockGreenCount(int32_t n, int32_t b);
int32_t BayerBlockRedCount(int32_t n, int32_t b);
int32_t BayerBlockPixelCount(int32_t n, int32_t b);
