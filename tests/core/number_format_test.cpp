// Numbers as text: the signed forms of infinity and NaN, number and integer
// tests, fixed-point formatting, and independence of the process locale.
#include "core/strings/number_format.h"

#include "core/strings/format_value.h"
#include "core/strings/new_str.h"
#include "core/strings/non_finite.h"
#include "support/special_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Both NaNs are built from their bits, which differ only in the top one, the sign. Arithmetic that
// yields a NaN gives no guarantee about that sign.
const double kPlusNaN = std::bit_cast<double>(uint64_t{0x7FF8000000000000});
const double kMinusNaN = std::bit_cast<double>(uint64_t{0xFFF8000000000000});

std::string Written(double x) {
    char buffer[8] = "unused";
    const int32_t n = FormatNonFinite(buffer, x);
    // A result of 0 means that nothing was written, so the buffer's old text must not be returned
    // as if it were output.
    return n ? std::string(buffer) : std::string();
}

TEST(NonFinite, FourSignedTextForms) {
    EXPECT_EQ(Written(kInf), "+INF");
    EXPECT_EQ(Written(-kInf), "-INF");
    EXPECT_EQ(Written(kPlusNaN), "+NAN");
    EXPECT_EQ(Written(kMinusNaN), "-NAN");
    // A signalling NaN with a payload is a NaN all the same.
    EXPECT_EQ(Written(std::bit_cast<double>(uint64_t{0x7FF0000000000001})), "+NAN");
    char buffer[8] = "keep";
    // A finite value returns 0 and leaves the buffer alone, so the caller can go on to format the
    // number there.
    EXPECT_EQ(FormatNonFinite(buffer, 1.5), 0);
    EXPECT_STREQ(buffer, "keep");
}

TEST(NonFinite, ReadBackOnlyWithTheirSign) {
    struct Case {
        const char* text;
        int32_t used;
        uint64_t bits;
    };
    const Case accepted[] = {
        {"+INF", 4, 0x7FF0000000000000},   {"-INF", 4, 0xFFF0000000000000},
        {"+NAN", 4, 0x7FF8000000000000},   {"-NAN", 4, 0xFFF8000000000000},
        {"+INF,2", 4, 0x7FF0000000000000}, {"-INF 3", 4, 0xFFF0000000000000},
    };
    for (const Case& c : accepted) {
        double value = 0;
        EXPECT_EQ(ParseNonFinite(c.text, &value), c.used) << c.text;
        // The bits are compared because a NaN is unequal even to itself, and because == would not
        // show its sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(value), c.bits) << c.text;
    }
    // Sign and capitals are required, no blank may come first, and no letter or digit may follow
    // directly, whereas the comma in "+INF,2" above is accepted. A refused text must leave the
    // caller's value untouched, hence the 7.0.
    for (const char* text :
         {"INF", "NAN", "+INFINITY", "-NAN1", "+inf", "-nan", "+IN", "", " +INF"}) {
        double value = 7.0;
        EXPECT_EQ(ParseNonFinite(text, &value), 0) << text;
        EXPECT_EQ(value, 7.0) << text;
    }
}

TEST(NonFinite, RoundTripThroughSprintfXAndStrToDoubleX) {
    for (const double x : {kInf, -kInf, kPlusNaN, kMinusNaN}) {
        char text[16];
        SprintfX(text, sizeof text, "%g", x);
        const char* end = nullptr;
        const double back = StrToDoubleX(text, &end);
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << text;
        // Each of the four forms has four characters, and the reader must stop right behind them.
        EXPECT_EQ(end, text + 4);
    }
}

TEST(NonFinite, ClassificationCarriesTheSign) {
    // The sign of the result is the sign of the NaN; 0 means no NaN at all, which includes
    // infinity.
    EXPECT_EQ(IsNaNSigned(kPlusNaN), 1);
    EXPECT_EQ(IsNaNSigned(kMinusNaN), -1);
    EXPECT_EQ(IsNaNSigned(kInf), 0);
    EXPECT_EQ(NegInfinityF, -std::numeric_limits<float>::infinity());

    // The constant carries a set sign bit, so it is the NaN written as "-NAN".
    EXPECT_EQ(std::bit_cast<uint64_t>(NaNValue), uint64_t{0xFFF8000000000000});
    EXPECT_EQ(*NegInfinityPtr, -kInf);
}

TEST(SprintfX, FiniteByFormatNonFiniteByTextForm) {
    char text[32];
    // Two characters before the number, eight for its width and two for " m" give 12.
    EXPECT_EQ(SprintfX(text, sizeof text, "x=%8.3f m", 2.5), 12);
    EXPECT_STREQ(text, "x=   2.500 m");
    // Width and unit are dropped; the blanks that end the format stay.
    EXPECT_EQ(SprintfX(text, sizeof text, "x=%8.3f m", kInf), 6);
    EXPECT_STREQ(text, "x=+INF");
    // Only blanks at the very end survive: four characters for "-INF" and the two blanks make 6.
    // In "x=%8.3f m" the blank comes before the unit and goes with it.
    EXPECT_EQ(SprintfX(text, sizeof text, "%.3G  ", -kInf), 6);
    EXPECT_STREQ(text, "-INF  ");
    EXPECT_EQ(SprintfX(text, sizeof text, "%g", kMinusNaN), 4);
    EXPECT_STREQ(text, "-NAN");
}

TEST(SprintfX, BoundedAndSafeWithForeignTemplates) {
    char small[6];
    // "123.250000" is cut to the five characters that fit, and the result counts those and not the
    // full length.
    EXPECT_EQ(SprintfX(small, sizeof small, "%f", 123.25), 5);
    EXPECT_STREQ(small, "123.2");
    // A template that does not take one double cannot read a missing argument.
    char text[32];
    // Handing a double to "%s" would be undefined behaviour in the C library. The text before the
    // format is kept and the number written in a general form instead.
    SprintfX(text, sizeof text, "Wert %s", 1.5);
    EXPECT_STREQ(text, "Wert 1.5");
    // Only one value exists for two formats, so a single number is written.
    SprintfX(text, sizeof text, "%g %g", 2.0);
    EXPECT_STREQ(text, "2");
    SprintfX(text, sizeof text, "%.2lf", 2.0);
    EXPECT_STREQ(text, "2.00");
}

TEST(StrToDoubleX, ReadsTheProgramsNumbersOnly) {
    struct Case {
        const char* text;
        double value;
        int32_t used;
    };
    const Case cases[] = {
        {"1.5", 1.5, 3},  {"  -2e3x", -2000.0, 6}, {"+.5", 0.5, 3},
        {"7.", 7.0, 2},   {"1e", 1.0, 1},          {"1e+", 1.0, 1},
        {"0x10", 0.0, 1}, {"12,5", 12.0, 2},       {"-INF", -kInf, 4},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToDoubleX(c.text, &end), c.value) << c.text;
        // The end position shows how far a number reaches. An exponent without digits is not
        // taken, so "1e" uses 1 character; "0x10" is read as 0 and stops at the x; the comma in
        // "12,5" ends the number.
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
    // Nothing read: 0 and the end stays at the start.
    for (const char* text : {"", "abc", "inf", "nan", "INF", "infinity", ".", "-", " +INF", "e5"}) {
        const char* end = nullptr;
        // Since 0 is also a valid number, only the unmoved end pointer tells a failure from a real
        // zero. Blanks may precede a finite number, as in "  -2e3x", but not "+INF".
        EXPECT_EQ(StrToDoubleX(text, &end), 0.0) << text;
        EXPECT_EQ(end, text) << text;
    }
    char* mutableEnd = nullptr;
    char text[] = "3.25 m";
    EXPECT_EQ(StrToDoubleX(text, &mutableEnd), 3.25);
    EXPECT_EQ(mutableEnd, text + 4);
    EXPECT_EQ(IsNaNSigned(AtofX("-NAN")), -1);
    EXPECT_EQ(AtofX("2.5e-1"), 0.25);
}

TEST(NumberTexts, CheckNumberText) {
    // Three results: 1 for a number with nothing but blanks around it, -1 for other text, and 0
    // for a null pointer or blank text.
    EXPECT_EQ(CheckNumberText(" 1.5e3  ", false), 1);
    EXPECT_EQ(CheckNumberText("1.5 a", false), -1);
    EXPECT_EQ(CheckNumberText("", false), 0);
    EXPECT_EQ(CheckNumberText("   ", true), 0);
    EXPECT_EQ(CheckNumberText(nullptr, true), 0);
    // The second argument admits the signed forms of infinity and NaN; without it the same text
    // counts as no number. Lower-case "inf" is refused even then.
    EXPECT_EQ(CheckNumberText("-INF", true), 1);
    EXPECT_EQ(CheckNumberText("-INF", false), -1);
    EXPECT_EQ(CheckNumberText(" +NAN ", true), 1);
    EXPECT_EQ(CheckNumberText("abc", true), -1);
    EXPECT_EQ(CheckNumberText("inf", true), -1);
}

TEST(NumberTexts, CheckIntegerText) {
    EXPECT_EQ(CheckIntegerText("-12", true), 1);
    // With false as second argument a minus sign is refused, while a plus sign is still accepted,
    // as in "  +7  ".
    EXPECT_EQ(CheckIntegerText("-12", false), -1);
    EXPECT_EQ(CheckIntegerText("12 34", true), -1);
    EXPECT_EQ(CheckIntegerText("+", false), 1);
    EXPECT_EQ(CheckIntegerText("  +7  ", false), 1);
    EXPECT_EQ(CheckIntegerText("1.0", true), -1);
    EXPECT_EQ(CheckIntegerText("", true), 0);
    EXPECT_EQ(CheckIntegerText("  ", true), 0);
}

TEST(FormatFixed, RoundsAndWritesTheStatedForms) {
    struct Case {
        double x;
        int32_t decimals;
        bool noLeadingZero;
        const char* text;
    };
    // A value that rounds to zero loses its minus sign: -0.004 gives "0.00", but -0.006 gives
    // "-0.01". Very large values such as 5e9 change to exponent form whatever decimals are asked
    // for, and 30 decimals are limited to nine.
    const Case cases[] = {
        {-0.004, 2, false, "0.00"}, {0.05, 2, false, "0.05"},        {0.05, 2, true, ".05"},
        {3.14159, 0, false, "3"},   {5e9, 2, false, "5e+09"},        {-5e9, 0, false, "-5e+09"},
        {-1.005, 1, false, "-1.0"}, {-0.006, 2, false, "-0.01"},     {123.456, 2, false, "123.46"},
        {0.999, 2, false, "1.00"},  {1.0, 30, false, "1.000000000"}, {-12.5, 0, false, "-13"},
        {kInf, 2, false, "+INF"},   {kMinusNaN, 2, false, "-NAN"},
    };
    for (const Case& c : cases) {
        char text[64];
        const char* end = FormatFixed(c.x, text, sizeof text, c.decimals, c.noLeadingZero);
        EXPECT_STREQ(text, c.text) << c.x << " with " << c.decimals;
        // The returned pointer is at the terminator, so a caller can append there without
        // measuring the text.
        EXPECT_EQ(end, text + std::strlen(text));
    }
    // Many decimals of a small value never run beyond the buffer.
    char small[8];
    const char* end = FormatFixed(0.0, small, sizeof small, 200, false);
    EXPECT_STREQ(small, "0.00000");
    // Eight bytes hold seven characters and the terminator, and the returned end stays inside the
    // buffer.
    EXPECT_EQ(end, small + 7);
}

TEST(FormatFixed, RoundTo) {
    EXPECT_EQ(RoundTo(0.125, 2), 0.13);
    // Halves go upwards, not away from zero: 2.5 becomes 3 but -2.5 becomes -2. FormatFixed
    // differs, writing -12.5 without decimals as "-13".
    EXPECT_EQ(RoundTo(-2.5, 0), -2.0);
    EXPECT_EQ(RoundTo(2.5, 0), 3.0);
    // Negative decimals round before the point: 1249 is 12.49 hundreds, which gives 12 hundreds.
    EXPECT_DOUBLE_EQ(RoundTo(1249.0, -2), 1200.0);
}

// Sets a German numeric locale for the test's duration, or skips the test.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is copied into a string because a later setlocale call may overwrite the text
        // behind the returned pointer.
        saved = std::setlocale(LC_NUMERIC, nullptr);
        // Locale names differ between systems, so the first one that can be set is used.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro"}) {
            if (std::setlocale(LC_NUMERIC, name)) return;
        }
        GTEST_SKIP() << "no German locale installed";
    }
    // The locale belongs to the whole process; left in place, it would change the results of tests
    // that run afterwards. This also runs after a skip, which is why SetUp saves the name first.
    void TearDown() override { std::setlocale(LC_NUMERIC, saved.c_str()); }

private:
    std::string saved;
};

TEST_F(GermanLocale, NumbersStayInTheCLocale) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    // Proves that the C library now writes a comma. Without this the checks below could pass in a
    // "C" locale and show nothing, so a failure ends the test here.
    ASSERT_STREQ(text, "1,5") << "the locale did not take effect";

    SprintfX(text, sizeof text, "%.2f", 1.5);
    EXPECT_STREQ(text, "1.50");
    const char* end = nullptr;
    EXPECT_EQ(StrToDoubleX("1.5", &end), 1.5);
    // A reader that followed the locale would stop at the point and return 1.
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(CheckNumberText("2.25", false), 1);
    // The comma stays refused even though it is the decimal sign of the active locale.
    EXPECT_EQ(CheckNumberText("2,25", false), -1);
    FormatFixed(5e9, text, sizeof text, 2, false);
    EXPECT_STREQ(text, "5e+09");
    FormatValue(text, sizeof text, "%.3_P", 0.0123, 0, false, 0.0);
    EXPECT_STREQ(text, "12.3 m");
    NewStr s;
    s.AssignFmtD("%.3f", 0.125);
    EXPECT_STREQ(s.Data(), "0.125");
}

} // namespace
