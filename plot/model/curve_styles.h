// The style blocks of a curve: line, bars, colours, colour reference, data labels
// and contour parameters, as they are copied between curves, data sets and
// dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr int32_t kDefaultColor = -5;

#pragma pack(push, 1)

struct LineStyle {
    int16_t patternCode;
    int16_t patternDensity;
    int16_t lineWidth;
    int16_t interpolation;
};
static_assert(sizeof(LineStyle) == 8);
inline constexpr LineStyle DefaultLineStyle = {-1111, 30, 100, 0};

struct BarParams {
    double barWidth;
    double barBase;
    int16_t barsShown;
    int16_t barDepth;
};
static_assert(sizeof(BarParams) == 20);
inline constexpr BarParams DefaultBarParams = {0.01, 0, 0, 100};

// Colour-coding targets in dialog form.
enum : uint16_t {
    kCodeLines = 0x1,
    kCodeAreas = 0x2,
    kCodeSymbols = 0x4,
    kCodeBars = 0x8,
};

struct CurveColors {
    int16_t colorIndex;
    int16_t indexSelector; // -1: take colorIndex; anything else: colour index 2
    int32_t underSideLineColor;
    int32_t borderColor;
    int32_t topColor;
    int32_t bottomColor;
    int32_t lowerLimitColor;
    int32_t upperLimitColor;
    uint16_t targets; // dialog form
    int16_t colorSource;
    int16_t colorPathExtension;
    int16_t colorEmphasis;
    int16_t directionalLight;
};
static_assert(sizeof(CurveColors) == 38);
static_assert(offsetof(CurveColors, underSideLineColor) == 4);
static_assert(offsetof(CurveColors, targets) == 28);
inline constexpr CurveColors DefaultCurveColors = {
    1, -1, 0x0000C0, 0, 0xA00000, kDefaultColor, 0xFF0080, 0xFF00C0, 0, 0, -1, 70, 0};

// Flags of CurveOptionBlock.
enum : uint16_t { kOptionShown = 0x1, kOptionFramed = 0x2, kOptionLabelled = 0x4 };

// The colour reference (colour scale bar) of a curve.
struct CurveOptionBlock {
    double x;
    double y;
    double z;
    int16_t width;
    int16_t height;
    int16_t depth;
    int16_t fields;
    uint16_t flags;
};
static_assert(sizeof(CurveOptionBlock) == 34);
inline constexpr CurveOptionBlock DefaultCurveOptions = {1.0, 1.0, 0, 100, 100, 0, 128, 7};

struct DataLabelParams {
    int32_t interval; // label every n-th point; the sign is the on/off state
    int16_t angle;
    int16_t size;
    uint16_t alignment;
    int16_t colorAsCurve;
    char format[64];
    uint8_t reserved[32];

    // Whether the format ends inside its field; a stored record whose format
    // runs past it is damaged.
    bool FormatTerminated() const { return std::memchr(format, 0, sizeof format) != nullptr; }
};
static_assert(sizeof(DataLabelParams) == 108);
static_assert(offsetof(DataLabelParams, format) == 12);
extern const DataLabelParams DefaultDataLabelParams;

// Contour and surface settings of a curve with a Z matrix; the fields beyond the
// few named here belong to the contour painter.
struct ContourParams {
    uint8_t bytes[454];

    uint16_t OptionWord() const;
    void SetOptionWord(uint16_t word);
    int16_t Angle() const;
    void SetAngle(int16_t angle);
    int32_t ColorAt(int32_t offset) const;
    void SetColorAt(int32_t offset, int32_t colour);
    int16_t Int16At(int32_t offset) const;
    double DoubleAt(int32_t offset) const;
};
static_assert(sizeof(ContourParams) == 454);
extern const ContourParams DefaultContourParams;

#pragma pack(pop)

// Offsets inside ContourParams.
enum : int32_t {
    kContourOptionOffset = 0,
    kContourAngleOffset = 84,
    kContourColorOffset = 86,
    kContourColor2Offset = 90,
    kContourLevelOffsetA = 150,
    kContourLevelOffsetB = 158,
};

// Dialog form <-> stored form of the low two colour-coding target bits.
uint16_t StoredCodeTargets(uint16_t dialogTargets);
uint16_t DialogCodeTargets(uint16_t storedTargets);

// 0 for mode 0; bits & word for 3; also & word >> 3 for 2; & ~(word >> 3) for 1.
uint16_t ContourFlagTest(uint16_t optionWord, uint16_t bits, int32_t mode);
// The level offset at 150 when (mask & 0x421) is 0x20, else the one at 158.
double ContourLevelOffset(const ContourParams& params, uint16_t mask);
