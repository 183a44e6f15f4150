// Tests of the image settings: defaults, copies and resets, the derived channel
// values, the effective format word, RAW decoding, gradation and Bayer helpers.
#include "image/calib/settings/image_settings.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/strings/new_str.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fills the record in place and hands back the same object. A curve already held is not touched,
// as InitImageSettings leaves it alone.
ImageSettings& Defaults(ImageSettings& s) {
    InitImageSettings(s);
    return s;
}

// Needs n of at least 2 because of the division by n - 1. With first above last the ramp falls, as
// some tests below use it.
void Ramp(Arry& a, int n, double first, double last) {
    a.Construct1D(kArryDouble, n);
    for (int i = 0; i < n; ++i)
        a.At1D<double>(i) = first + (last - first) * i / (n - 1);
}

TEST(ImageSettingsTest, DefaultsOfTheRecord) {
    ImageSettings s;
    // Fills the record with a pattern first, so a field that InitImageSettings forgets shows up as
    // 0x5A bytes. Only the record may be overwritten like this; the curve next to it consists of
    // array objects.
    std::memset(&s.Record(), 0x5A, sizeof(ImageSettingsRecord));
    InitImageSettings(s);
    EXPECT_EQ(s.redBlueMin, 0.0);
    EXPECT_EQ(s.gradParam, 1.0);
    EXPECT_EQ(s.level, 1.0);
    EXPECT_EQ(s.channelLevel[0], 1.0);
    EXPECT_EQ(s.channelLevel[1], 1.0);
    EXPECT_EQ(s.darkScale, 1.0);
    EXPECT_EQ(s.bayerBalanceRed, 0.8);
    EXPECT_EQ(s.bayerBalanceGreen, 0.7);
    EXPECT_EQ(s.blackPoint, 0u);
    EXPECT_EQ(s.whitePoint, 65535u);
    EXPECT_EQ(s.offset, 0);
    EXPECT_EQ(s.edgeCompression, 100);
    EXPECT_EQ(s.histFlags, 0x001D);
    EXPECT_EQ(s.procFlags, 0x083C);
    EXPECT_EQ(s.format, 0);
    EXPECT_EQ(s.version, 6);
    EXPECT_EQ(s.rawGain, 1.0);
    EXPECT_EQ(s.rawOffset, 0.0);
    EXPECT_EQ(s.rawFlags, 8);
    EXPECT_EQ(s.decoding, 0);
    EXPECT_EQ(s.gradType, kGradAsinh);
    // Minus (20 + 274) × 64: a temperature of 20 degrees, switched off. The sign carries the
    // switch.
    EXPECT_EQ(s.darkTemp, -18816);
    EXPECT_EQ(s.biasTemp, -18816);
    EXPECT_EQ(s.tempCoeff, 1280);
    EXPECT_EQ(s.hotPixelLimit, 49152);
    EXPECT_EQ(s.biasLevel, 0);
    EXPECT_EQ(s.reserved88, 0);
    for (uint8_t b : s.reserved)
        EXPECT_EQ(b, 0);
}

TEST(ImageSettingsTest, InitLeavesTheCurveAndCopyTakesIt) {
    ImageSettings s;
    InitImageSettings(s);
    Arry x;
    Arry y;
    Ramp(x, 4, 0.0, 1.0);
    Ramp(y, 4, 1.0, 0.0);
    ASSERT_EQ(SetGradationCurve(s, x, y, false), nullptr);
    // Called a second time with a curve held: the record is reset, but the curve stays, so a
    // caller who wants it gone has to remove it separately.
    InitImageSettings(s);
    EXPECT_TRUE(GradationHasCurve(s));

    s.level = 2.5;
    s.reserved88 = 7;
    ImageSettings copy;
    CopyImageSettings(copy, s);
    // The whole record is compared bytewise, so the copy must also take fields without a meaning
    // here, such as reserved88.
    EXPECT_EQ(std::memcmp(&copy.Record(), &s.Record(), sizeof(ImageSettingsRecord)), 0);
    ASSERT_EQ(copy.curve.Y.Length(), 4);
    EXPECT_EQ(copy.curve.Y.Value1D(0), 1.0);
    // A deep copy: changing the source's curve leaves the copy's.
    s.curve.Y.At1D<double>(0) = 0.25;
    EXPECT_EQ(copy.curve.Y.Value1D(0), 1.0);
}

TEST(ImageSettingsTest, NeutralResetOfTheAdjustments) {
    ImageSettings s;
    Defaults(s);
    // Each adjustment gets a value away from neutral, so the checks below prove that it was set
    // and not just found that way.
    s.gradParam = 0.5;
    s.gradType = kGradMidtone;
    s.level = 3.0;
    s.channelLevel[1] = 0.5;
    s.darkScale = 2.0;
    s.bayerBalanceRed = 1.1;
    s.blackPoint = 100;
    s.whitePoint = 200;
    s.offset = 5;
    s.channelOffset[0] = 6;
    s.procFlags = 0;
    // This bit does not belong to the reset: the result 0x401C keeps it and adds 0x001C.
    s.histFlags = 0x4000;
    s.saturation = 40;
    s.noiseThreshold = 9;
    s.edgeCompression = 300; // not an adjustment of the preview
    ResetImageAdjustments(s);
    // 1.0 converted out of the midtone form.
    EXPECT_DOUBLE_EQ(s.gradParam, 10.0);
    EXPECT_EQ(s.gradType, kGradLinear);
    EXPECT_EQ(s.level, 1.0);
    EXPECT_EQ(s.channelLevel[1], 1.0);
    EXPECT_EQ(s.darkScale, 1.0);
    EXPECT_EQ(s.bayerBalanceRed, 0.8);
    EXPECT_EQ(s.blackPoint, 0u);
    EXPECT_EQ(s.whitePoint, 65535u);
    EXPECT_EQ(s.offset, 0);
    EXPECT_EQ(s.channelOffset[0], 0);
    EXPECT_EQ(s.procFlags, 0x1C);
    EXPECT_EQ(s.histFlags, 0x401C);
    EXPECT_EQ(s.saturation, 0);
    EXPECT_EQ(s.noiseThreshold, 0);
    EXPECT_EQ(s.edgeCompression, 300);

    s.gradType = kGradGamma;
    s.gradParam = 2.2;
    ResetImageAdjustments(s);
    // Gamma and linear share the same parameter form, so no conversion happens here and the
    // neutral 1.0 remains.
    EXPECT_EQ(s.gradParam, 1.0);
}

TEST(ImageSettingsTest, TemperatureCoding) {
    // The code is (t + 274) × 64, negated when the temperature is switched off. 20 degrees give
    // 294 × 64 = 18816. The shift keeps the product positive for real temperatures, which leaves
    // the sign free for the switch.
    EXPECT_EQ(TemperatureToCode(20.0, false), -18816);
    EXPECT_EQ(TemperatureToCode(20.0, true), 18816);
    EXPECT_EQ(TemperatureToCode(-15.5, true), (-15.5 + 274) * 64);
    EXPECT_FALSE(IsTemperatureOn(-18816));
}

TEST(ImageSettingsTest, ChannelOffsetsAndGains) {
    ImageSettings s;
    Defaults(s);
    // The common offset and the channel's own are added and held in the 16-bit range: 30000 +
    // 10000 gives 32767 instead of wrapping round. Channel 2 has no value of its own and takes the
    // common one as it is.
    s.offset = 30000;
    s.channelOffset[0] = 10000;
    s.channelOffset[1] = -10000;
    EXPECT_EQ(GetChannelOffset(s, 0), 32767);
    EXPECT_EQ(GetChannelOffset(s, 1), 20000);
    EXPECT_EQ(GetChannelOffset(s, 2), 30000);
    s.offset = -30000;
    // The lower end is held too: -30000 - 10000 = -40000 becomes -32768.
    EXPECT_EQ(GetChannelOffset(s, 1), -32768);

    s.level = 2.0;
    s.channelLevel[0] = 1.5;
    s.channelLevel[1] = 0.25;
    // Gains multiply: 2.0 × 1.5 = 3.0 and 2.0 × 0.25 = 0.5, with channel 2 at the common 2.0. The
    // scaled form multiplies once more, 3.0 × 256 = 768.
    EXPECT_EQ(GetChannelGain(s, 0), 3.0);
    EXPECT_EQ(GetChannelGain(s, 1), 0.5);
    EXPECT_EQ(GetChannelGain(s, 2), 2.0);
    EXPECT_EQ(GetChannelGainScaled(s, 0, 256.0), 768.0);
}

// `result` is the returned strength and `out` the value stored through the pointer, where -1 says
// that the linear method applies.
struct SaturationCase {
    uint16_t procFlags;
    int16_t saturation;
    int32_t result;
    int32_t out;
};

TEST(ImageSettingsTest, SaturationParameters) {
    // The strength c comes from -saturation × 256 / 99 with the fraction cut off: -99 gives 256,
    // -50 gives 129 and 99 gives -256. A positive c is returned as (c × c + 15) >> 4, a negative
    // one as it is. The bits 0x04, 0x08 and 0x10 of the flags are the three channels, and 0x1000
    // asks for the non-linear method.
    const SaturationCase cases[] = {
        {0x0000, -99, 0, -1},            // no channel with background correction
        {0x001C, 0, 0, -1},              // c = 0
        {0x001C, 99, -256, -1},          // c < 0 with all three channels
        {0x000C, 99, 0, -1},             // c < 0 with two channels
        {0x001C, -99, 4096, -1},         // c = 256 linear: (65536 + 15) >> 4
        {0x101C, -99, 4096, 0},          // non-linear: (256 - 256) >> 1
        {0x100C, -50, 1041, 63},         // c = 129: (16641 + 15) >> 4, (256 - 129) >> 1
        {0x1004, -50, 1041, -1},         // non-linear needs two channels
        {0x001C, -32768, 448730081, -1}, // c = 84733 squared needs 64 bits
    };
    for (const SaturationCase& t : cases) {
        SCOPED_TRACE(t.saturation);
        ImageSettings s;
        Defaults(s);
        s.procFlags = t.procFlags;
        s.saturation = t.saturation;
        // A value that no case expects, so the function has to store something in every case, even
        // when it returns 0. The call with a null pointer then shows that the second result may be
        // left out.
        int32_t out = 12345;
        EXPECT_EQ(SaturationParams(s, &out), t.result);
        EXPECT_EQ(out, t.out);
        EXPECT_EQ(SaturationParams(s, nullptr), t.result);
    }
}

TEST(ImageSettingsTest, FormatWordFromFrameCodes) {
    ImageSettings s;
    Defaults(s);
    // Used as the default word below: only a frame code with bit 0 set has a format of its own,
    // any other code gives this value back unchanged.
    s.format = 0x0031;
    EXPECT_EQ(FormatWordFromCode(0x13, s.format), 0x211);
    // Without bit 0x10 in the frame code the word gains 0x1000.
    EXPECT_EQ(FormatWordFromCode(0x03, s.format), 0x1211);
    EXPECT_EQ(FormatWordFromCode(0x12, s.format), 0x0031); // bit 0 clear: default

    s.format = 0;
    s.procFlags = 0x083C & ~(kProcDarkSubtraction | kProcFlatField);
    EXPECT_EQ(GetImageFormatFlags(s, 0x13), 0x211);
    // With both corrections switched on the word gains 0x6000, but only if 0x1000 is not set: for
    // frame code 0x03 it stays 0x1211 whether the switches are on or off.
    s.procFlags |= kProcDarkSubtraction | kProcFlatField;
    EXPECT_EQ(GetImageFormatFlags(s, 0x13), 0x6211);
    EXPECT_EQ(GetImageFormatFlags(s, 0x03), 0x1211);
    s.procFlags &= ~(kProcDarkSubtraction | kProcFlatField);
    EXPECT_EQ(GetImageFormatFlags(s, 0x03), 0x1211);

    // The settings' own Bayer bit with demosaicing off, and the balance flag.
    s.format = 0x0011;
    s.procFlags = kProcDebayerBalance;
    EXPECT_EQ(GetImageFormatFlags(s, 0), 0x0011 | 0x0400 | 0x0800);
    // With demosaicing switched on neither extra bit is added, and the settings' own format word
    // comes back unchanged.
    s.procFlags = kProcDebayer;
    EXPECT_EQ(GetImageFormatFlags(s, 0), 0x0011);
}

TEST(ImageSettingsTest, RawDecoding) {
    // Codes 2 to 5 are the demosaicing methods and map to 0 to 3. Codes from 6 on are binnings and
    // map to 3 - code, so 6 gives -3 and 35 gives -32. Codes 0 and 1 have the fixed values -1 and
    // -2. Bit 0x80 is not part of the code: 0x82 counts as 2.
    const int32_t quality[][2] = {{0, -1}, {1, -2}, {2, 0},  {3, 1},    {4, 2},
                                  {5, 3},  {6, -3}, {7, -4}, {35, -32}, {0x80 | 2, 0}};
    for (const auto& q : quality)
        EXPECT_EQ(DecodingToRawQuality(q[0]), q[1]) << q[0];

    // Binning by 2 has the code 1, larger ones n + 3, and 0 or 1 means none. From 32 upwards the
    // code stays at 35. Converted on to a quality, a binning n of 2 to 32 gives -n, as the round
    // trip with 4 shows.
    EXPECT_EQ(BinningToDecoding(0), 0);
    EXPECT_EQ(BinningToDecoding(1), 0);
    EXPECT_EQ(BinningToDecoding(2), 1);
    EXPECT_EQ(BinningToDecoding(3), 6);
    EXPECT_EQ(BinningToDecoding(4), 7);
    EXPECT_EQ(BinningToDecoding(32), 35);
    EXPECT_EQ(BinningToDecoding(1000), 35); // the code keeps to its 7 bits
    EXPECT_EQ(DecodingToRawQuality(BinningToDecoding(4)), -4);

    RawReadSettings reader;
    // Without settings the reader gets neutral values, so a caller can read a RAW file before any
    // settings exist.
    CopyRawReadSettings(reader, nullptr);
    EXPECT_EQ(reader.gain, 1.0);
    EXPECT_EQ(reader.rawFlags, 0);

    ImageSettings s;
    Defaults(s);
    s.rawGain = 2.0;
    s.rawOffset = -100.0;
    s.biasLevel = 512;
    s.rawFlags = kRawMonochrome;
    s.decoding = 5; // AHD
    CopyRawReadSettings(reader, &s);
    EXPECT_EQ(reader.gain, 2.0);
    EXPECT_EQ(reader.offset, -100.0);
    EXPECT_EQ(reader.bias, 512);
    // The monochrome flag replaces only a real demosaicing method: code 5 would give 3 but turns
    // into -1. Superpixel and binning merge pixels in any case and keep their quality.
    EXPECT_EQ(GetReaderDecodingQuality(reader), -1); // monochrome: no demosaicing
    reader.decoding = 1;
    EXPECT_EQ(GetReaderDecodingQuality(reader), -2); // superpixel stays
    reader.decoding = 7;
    EXPECT_EQ(GetReaderDecodingQuality(reader), -4); // binning stays
    reader.rawFlags = 0;
    reader.decoding = 5;
    EXPECT_EQ(GetReaderDecodingQuality(reader), 3);
}

TEST(ImageSettingsTest, GradationTypeConversions) {
    ImageSettings s;
    Defaults(s);
    s.gradType = kGradMidtone;
    s.gradParam = 0.5;
    // A midtone point m and a parameter g are linked by g = 10^(2m - 1), so 0.5 corresponds to
    // 1.0. The answer is true only if the parameter was converted; setting the same type again
    // leaves it alone, as a second conversion would spoil it.
    EXPECT_TRUE(SetGradationType(s, kGradGamma));
    EXPECT_DOUBLE_EQ(s.gradParam, 1.0);
    EXPECT_TRUE(SetGradationType(s, kGradMidtone));
    EXPECT_DOUBLE_EQ(s.gradParam, 0.5);
    EXPECT_FALSE(SetGradationType(s, kGradMidtone));
    EXPECT_DOUBLE_EQ(s.gradParam, 0.5);

    // Between non-midtone types only the type changes.
    s.gradType = kGradGamma;
    s.gradParam = 2.2;
    EXPECT_FALSE(SetGradationType(s, kGradAsinh));
    EXPECT_EQ(s.gradParam, 2.2);
    EXPECT_EQ(s.gradType, kGradAsinh);

    // Into midtone the point is clamped; a parameter of 0 has no logarithm.
    s.gradParam = 1e30;
    SetGradationType(s, kGradMidtone);
    EXPECT_EQ(s.gradParam, 0.99999);
    s.gradType = kGradGamma;
    s.gradParam = 0.0;
    SetGradationType(s, kGradMidtone);
    EXPECT_EQ(s.gradParam, 1e-6);

    s.gradType = kGradMidtone;
    s.gradParam = 0.75;
    // 0 means no curve and leads to linear, 1 to a plain curve and 7 to a spline. The midtone
    // parameter is converted on the way: 10^(2 × 0.75 - 1) is the root of 10.
    SetCurveGradationType(s, 0);
    EXPECT_EQ(s.gradType, kGradLinear);
    EXPECT_NEAR(s.gradParam, std::sqrt(10.0), 1e-12);
    SetCurveGradationType(s, 1);
    EXPECT_EQ(s.gradType, kGradCurve);
    SetCurveGradationType(s, 7);
    EXPECT_EQ(s.gradType, kGradCurveSpline);
    // Answers true only when a curve type was in use; the second call finds linear and reports
    // that there was nothing to drop.
    EXPECT_TRUE(DropCurveGradation(s));
    EXPECT_EQ(s.gradType, kGradLinear);
    EXPECT_FALSE(DropCurveGradation(s));
}

TEST(ImageSettingsTest, GradationCurveChecksShapeAndRange) {
    ImageSettings s;
    Defaults(s);
    Arry x5;
    Arry y6;
    Ramp(x5, 5, 0.0, 1.0);
    Ramp(y6, 6, 0.0, 1.0);
    // Five X values against six Y values. After a refusal the settings must be as before: no curve
    // held and the type still asinh.
    const char* shape = SetGradationCurve(s, x5, y6, false);
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(shape, "Die Daten haben keine geeignete Form f\xFCr eine Gradationskurve");
    EXPECT_FALSE(GradationHasCurve(s));
    EXPECT_EQ(s.gradType, kGradAsinh);

    Arry grid;
    DimSpec spec;
    spec.Set2(5, 2);
    grid.ConstructDims(kArryDouble, spec);
    // A two-dimensional array is refused although its first dimension has the same length as the
    // other argument.
    EXPECT_NE(SetGradationCurve(s, grid, x5, false), nullptr);

    Arry y5;
    Ramp(y5, 5, 0.0, 1.25);
    const char* range = SetGradationCurve(s, x5, y5, false);
    ASSERT_NE(range, nullptr);
    // The string is split after \xDF because the following letter e is itself a hexadecimal digit
    // and would be read as part of the escape.
    EXPECT_STREQ(range, "Die Daten enthalten Werte au\xDF"
                        "erhalb des f\xFCr Gradationskurven zul\xE4ssigen Bereichs (0...1)!");
    // The other values of this ramp lie below 1, so only the NaN can cause the refusal. Every
    // comparison with a NaN is false, so a check that merely looks for values below 0 or above 1
    // would let it through.
    y5.At1D<double>(4) = std::nan("");
    EXPECT_NE(SetGradationCurve(s, x5, y5, false), nullptr);
    EXPECT_FALSE(GradationHasCurve(s));

    // A float curve is taken as double; a midtone parameter is converted back.
    Arry xf;
    xf.Construct1D(kArryFloat, 5);
    for (int i = 0; i < 5; ++i)
        xf.At1D<float>(i) = 0.25f * i;
    Ramp(y5, 5, 1.0, 0.0);
    s.gradType = kGradMidtone;
    s.gradParam = 0.5;
    ASSERT_EQ(SetGradationCurve(s, xf, y5, true), nullptr);
    EXPECT_EQ(s.gradType, kGradCurveSpline);
    EXPECT_DOUBLE_EQ(s.gradParam, 1.0);
    EXPECT_EQ(s.curve.X.Type(), kArryDouble);
    EXPECT_EQ(s.curve.X.Value1D(3), 0.75);
    EXPECT_TRUE(HasFreeCurveGradation(s));
}

TEST(ImageSettingsTest, GradationQueries) {
    ImageSettings s;
    Defaults(s);
    // asinh with parameter 1.0: the parameter is not active.
    EXPECT_TRUE(IsParametricGradation(s));
    // For this type a parameter of 1.0 changes nothing. Small deviations such as 1.0005 still
    // count as 1.0, so rounding does not make a gradation active.
    EXPECT_FALSE(IsGradationParamActive(s));
    EXPECT_TRUE(IsGradationNeutral(s));
    EXPECT_FALSE(HasLevelStretch(s));
    s.gradParam = 1.0005;
    EXPECT_FALSE(IsGradationParamActive(s));
    s.gradParam = 1.5;
    EXPECT_TRUE(IsGradationParamActive(s));
    EXPECT_FALSE(IsGradationNeutral(s));
    // The parameter stays at 1.5, but linear does not use it, so the type has to be looked at
    // before the parameter.
    s.gradType = kGradLinear; // a parameter without effect
    EXPECT_FALSE(IsParametricGradation(s));
    EXPECT_TRUE(IsGradationNeutral(s));
    s.gradType = kGradMidtone;
    s.gradParam = 0.5;
    // The neutral value depends on the type: 0.5 is the middle for midtone, where the other types
    // have 1.0.
    EXPECT_FALSE(IsGradationParamActive(s));

    s.gradType = kGradGamma;
    s.gradParam = 1.0;
    s.whitePoint = 60000;
    EXPECT_TRUE(HasLevelStretch(s));
    EXPECT_FALSE(IsGradationNeutral(s));
    // A black point above the white point is a reduced span, not a huge one.
    s.blackPoint = 65535;
    s.whitePoint = 0;
    // The span must be taken with a sign: 0 - 65535 in unsigned 32-bit arithmetic would be
    // 4294901761 and look wider than the full range.
    EXPECT_TRUE(HasLevelStretch(s));

    // An active free curve replaces the points.
    Arry x;
    Arry y;
    Ramp(x, 3, 0.0, 1.0);
    Ramp(y, 3, 0.0, 1.0);
    ASSERT_EQ(SetGradationCurve(s, x, y, false), nullptr);
    // The points are still 65535 and 0 but no longer count. The gradation is not neutral either,
    // although this curve is the straight line from 0 to 1.
    EXPECT_FALSE(HasLevelStretch(s));
    EXPECT_FALSE(IsGradationNeutral(s));
}

TEST(ImageSettingsTest, GradationDescription) {
    struct Case {
        uint16_t type;
        double param;
        bool curve;
        const char* text;
    };
    // Parameters are shown with three significant digits, 12.345 as 12.3. No text comes out for a
    // neutral parameter, for linear, or for a curve type without a curve.
    const Case cases[] = {
        {kGradGamma, 2.2, false, "Gamma = 2.2"},
        {kGradAsinh, 12.345, false, "asinh() Gradation, 12.3"},
        {kGradMidtone, 0.25, false, "Midtone Gradation, 0.25"},
        {kGradGamma, 1.0, false, ""},
        {kGradLinear, 3.0, false, ""},
        {kGradCurve, 1.0, true, "Freie Gradation"},
        {kGradCurveSpline, 1.0, true, "Freie Gradation, Spline-interpoliert"},
        {kGradCurve, 1.0, false, ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.text);
        ImageSettings s;
        Defaults(s);
        if (t.curve) {
            Arry x;
            Arry y;
            Ramp(x, 3, 0.0, 1.0);
            Ramp(y, 3, 0.0, 1.0);
            ASSERT_EQ(SetGradationCurve(s, x, y, false), nullptr);
        }
        // Set only after the curve, because SetGradationCurve chooses a type itself and would
        // overwrite the one of the case.
        s.gradType = t.type;
        s.gradParam = t.param;
        NewStr text;
        text.Assign("");
        EXPECT_EQ(GradationDescription(s, text), t.text[0] != '\0');
        EXPECT_STREQ(text.Text(), t.text);
    }
}

TEST(ImageSettingsTest, BayerPhaseShift) {
    // An odd shift in x flips bit 0 of the phase, an odd shift in y flips bit 1, and even shifts
    // change nothing since the pattern repeats every two pixels. So 3 shifted by (5, 7) loses both
    // bits and becomes 0.
    EXPECT_EQ(ShiftBayerPhase(0, 1, 0), 1);
    EXPECT_EQ(ShiftBayerPhase(0, 0, 3), 2);
    EXPECT_EQ(ShiftBayerPhase(3, 5, 7), 0);
    EXPECT_EQ(ShiftBayerPhase(2, 4, 6), 2);
    const ArrRect origin{3, 10, 1, 4, 2, 1};
    // The rectangle shifts by an odd number of columns and an even number of rows, so 1 turns into
    // 0. Without a rectangle the phase stays as it is.
    EXPECT_EQ(ShiftBayerPhase(1, &origin), 0);
    EXPECT_EQ(ShiftBayerPhase(1, nullptr), 1);
}

TEST(ImageSettingsTest, BayerRowCodes) {
    // For every phase and row parity: the second table maps 3 to 1.
    for (uint32_t b = 0; b < 4; ++b) {
        for (int32_t parity = 0; parity < 2; ++parity) {
            // Bit 1 of the phase and the row's parity together decide which kind of row it is.
            // Changing either one changes the kind, changing both brings it back.
            const uint32_t c = ((b >> 1) & 1) ^ (parity & 1) ^ 1;
            const BayerRowCodes codes = ComputeBayerRowCodes(b, parity);
            // Green and colour alternate along a row.
            EXPECT_NE(codes.first[0] & 1, codes.first[1] & 1) << b << parity;
            // Both codes of a row share the upper bit, which names the row kind; the lower bit is
            // set for green. This makes 1 and 3 green, and 0 and 2 the two colours. The second
            // table joins both greens under 1.
            EXPECT_EQ(codes.first[0] >> 1, c);
            EXPECT_EQ(codes.first[1] >> 1, c);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(codes.second[i], codes.first[i] == 3 ? 1 : codes.first[i]);
        }
    }
    // Worked values: b = 0, parity 0 gives c = 1, d0 = 3, d1 = 2.
    const BayerRowCodes a = ComputeBayerRowCodes(0, 0);
    EXPECT_EQ(a.first[0], 3);
    EXPECT_EQ(a.first[1], 2);
    EXPECT_EQ(a.second[0], 1);
    EXPECT_EQ(a.second[1], 2);
    // b = 3, parity 0: c = 0, d0 = 1, d1 = 0.
    const BayerRowCodes d = ComputeBayerRowCodes(3, 0);
    EXPECT_EQ(d.first[0], 1);
    EXPECT_EQ(d.first[1], 0);
}

TEST(ImageSettingsTest, BayerBlockCounts) {
    // Green fills half of an n × n block, rounded up: 9 pixels hold 5. Red in a block of odd size
    // is counted from a corner, 3 × 3 for size 5.
    EXPECT_EQ(BayerGreenCount(2), 2);
    EXPECT_EQ(BayerGreenCount(3), 5);
    EXPECT_EQ(BayerGreenCount(8), 32);
    // The count is divided by the second argument with the fraction cut off, 5 / 2 = 2, and then
    // capped: at 32 for green and for all pixels, at 16 for red.
    EXPECT_EQ(BayerBlockGreenCount(3, 2), 2);
    EXPECT_EQ(BayerBlockGreenCount(16, 2), 32); // 128 / 2 capped
    EXPECT_EQ(BayerBlockRedCount(5, 3), 3);     // 9 / 3
    EXPECT_EQ(BayerBlockRedCount(16, 2), 16);   // 64 / 2 capped
    EXPECT_EQ(BayerBlockPixelCount(4, 2), 8);
    EXPECT_EQ(BayerBlockPixelCount(32, 2), 32);
    // 0 and 1 are handed back without any counting, which also keeps the 0 from being used as a
    // divisor.
    for (int32_t b : {0, 1}) {
        EXPECT_EQ(BayerBlockGreenCount(8, b), b);
        EXPECT_EQ(BayerBlockRedCount(8, b), b);
        EXPECT_EQ(BayerBlockPixelCount(8, b), b);
    }
}

} // namespace
