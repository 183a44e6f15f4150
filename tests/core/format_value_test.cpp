// Label templates: format prefixes and specifications, SI prefixes, superscript
// powers of ten and date and time patterns.
#include "core/strings/format_value.h"

#include "core/strings/day_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Every call through this helper also checks that the returned length equals the text's length in
// bytes, without the terminator.
std::string Format(const char* templ, double x, char mode = 0, bool log = false,
                   double zeroLimit = 0.0) {
    char buffer[128];
    const int32_t length = FormatValue(buffer, sizeof buffer, templ, x, mode, log, zeroLimit);
    EXPECT_EQ(length, static_cast<int32_t>(std::string(buffer).size()));
    return buffer;
}

TEST(FormatValue, SiPrefixes) {
    // The value is divided by the prefix's power of ten and shown with three significant digits:
    // 0.0123 is 12.3 thousandths. Each underscore puts a blank before the letter, and that blank
    // stays even if no letter is written, as for 0.5.
    EXPECT_EQ(Format("%.3_P", 0.0123), "12.3 m");
    EXPECT_EQ(Format("%.3_P", 1234), "1.23 k");
    EXPECT_EQ(Format("%.3_P", 0.5), "0.5 ");
    EXPECT_EQ(Format("%.3_P", 0.05), "50 m");
    EXPECT_EQ(Format("%.3_P", -0.0123), "-12.3 m");
    EXPECT_EQ(Format("%.3P", 2.5e-6), "2.5µ");
    EXPECT_EQ(Format("%.3__p", 4.7e9), "4.7  G");
    // The prefix is chosen before rounding: 999.999 is shown as 0.999999 k, which three digits
    // round to 1.
    EXPECT_EQ(Format("%.3_P", 999.999), "1 k"); // the table's own threshold
    // Outside 1e-25 to 1e27 the letter becomes "G" and the mode rules apply.
    EXPECT_EQ(Format("%.3_P", 1e30), "1E+30 ");
    EXPECT_EQ(Format("%.3_P", 0.0), "0 ");
    // With log the value shown is 10^x.
    EXPECT_EQ(Format("%.3_P", -2, 0, true), "10 m");
    // Below the zero limit: "0" and the text after the letter.
    EXPECT_EQ(Format("%.3_P", 1e-12, 0, false, 1e-9), "0 ");
}

TEST(FormatValue, PlainModeZero) {
    EXPECT_EQ(Format("%.2f", 1.5), "1.50");
    EXPECT_EQ(Format("%.2f", 1e15), "1e+15"); // "f" becomes "g" above 1e14
    // The limit itself still uses "f"; only values above it change to "g".
    EXPECT_EQ(Format("%.2f", 1e14), "100000000000000.00");
    EXPECT_EQ(Format("%g", 3, 0, true), "1000");
    EXPECT_EQ(Format("%g", 1e-12, 0, false, 1e-9), "1e-12"); // no zero limit in mode 0
    EXPECT_EQ(Format("%.3_P", -std::numeric_limits<double>::infinity()), "-INF ");
    // NaN and infinity bypass the mode, so no power of ten appears even with 'e'. The sign is
    // written for positive values too.
    EXPECT_EQ(Format("%.2f", std::numeric_limits<double>::quiet_NaN(), 'e'), "+NAN");
}

TEST(FormatValue, SuperscriptPowerOfTen) {
    // The template formats the mantissa only: 12345 is 1.2345×10^4, shown with two decimals as
    // 1.23. The exponent is enclosed by \^ and \v.
    EXPECT_EQ(Format("%.2f", 12345, 'e'), "1.23×10\\^4\\v");
    EXPECT_EQ(Format("%.2f", -0.00125, 'e'), "-1.25×10\\^-3\\v");
    EXPECT_EQ(Format("%.1_f", 2.0, 'e', true), "1.0×10\\^2\\v "); // log: x is the exponent
    // Zero has no power of ten, so it is written as a bare "0" without the two decimals asked for.
    // A value below the zero limit gets the same text.
    EXPECT_EQ(Format("%.2f", 0.0, 'e'), "0");
    EXPECT_EQ(Format("%.2f", 1e-12, 'e', false, 1e-9), "0");
    // Other modes rewrite the exponent of an exponential result.
    EXPECT_EQ(Format("%.2e", 12345, 'x'), "1.23×10\\^4\\v");
    // The exponent loses its padding and plus sign: e-07 becomes -7, e+20 becomes 20 and e+00
    // becomes 0.
    EXPECT_EQ(Format("%.3g", 1.5e-7, 'x'), "1.5×10\\^-7\\v");
    EXPECT_EQ(Format("%.1e", 1.0, 'x'), "1.0×10\\^0\\v");
    EXPECT_EQ(Format("%.2_E", -2e20, 'x'), "-2.00×10\\^20\\v ");
    EXPECT_EQ(Format("%.2f", 2.5, 'x'), "2.50");
    // Above 1e14 the "f" has already turned into "g", so there is an exponent to rewrite. For 2.5
    // there is none and the text stays as it is.
    EXPECT_EQ(Format("%.2f", 1e15, 'x'), "1×10\\^15\\v");
}

TEST(FormatValue, DateAndTimePatterns) {
    // Whole days count the date and the fraction the time: 45291 is 1 January 2024 and 0.75 of a
    // day is 18:00.
    EXPECT_EQ(Format("[tt.MM.jjjj hh:mm:ss", 45291.75), "01.01.2024 18:00:00");
    EXPECT_EQ(Format("[ttt, t. MMMM jjjj", 45291), "Mo, 1. Januar 2024");
    EXPECT_EQ(Format("[ddd, d. MMMM yyyy", 45291), "Mon, 1. January 2024");
    // Text before the bracket is not part of the output. Letters t and j give German names, d and
    // y English ones, and one pattern may mix them.
    EXPECT_EQ(Format("Datum: [tttt dddd", 45291), "Montag Monday");
    EXPECT_EQ(Format("[MMM MM M", DateToDayNumber(2024, 3, 5)), "Mär 03 3");
    // The yy switches the month to English; with month letters alone, as in the line above, it is
    // the German "Mär".
    EXPECT_EQ(Format("[MMM yy", DateToDayNumber(2024, 3, 5)), "Mar 24");
    // Five and six t give the weekday number, 2 for a Tuesday, and the day of the year, 366 in a
    // leap year. The week is 01 because by ISO counting this Tuesday belongs to the first week of
    // 2025.
    EXPECT_EQ(Format("[ttttt tttttt ww", DateToDayNumber(2024, 12, 31)), "2 366 01");
    EXPECT_EQ(Format("[jj|j|jjj", 45291), "24||24");
    // 1 hour, 2 minutes and 3.25 seconds as a fraction of a day.
    const double time = (3600.0 + 2 * 60 + 3.25) / 86400.0;
    EXPECT_EQ(Format("[hh:mm:ss.000", 45291 + time), "01:02:03.250");
    EXPECT_EQ(Format("[H:mm", 45291 + time), "1:02");
    // Just below a full minute rounds up when the seconds are shown without decimals.
    EXPECT_EQ(Format("[hh:mm:ss", 45291 + (59.99999 / 86400.0)), "00:01:00");
    EXPECT_EQ(Format("[tt.MM.jjjj", -std::numeric_limits<double>::infinity()), "-INF");
}

TEST(FormatValue, OutputIsBounded) {
    char small[5];
    // The result counts the characters written, not those the full text "12.3 m" would need: five
    // bytes hold four and the terminator.
    EXPECT_EQ(FormatValue(small, sizeof small, "%.3_P", 0.0123, 0, false, 0.0), 4);
    EXPECT_STREQ(small, "12.3");
    // Only the first 60 characters of a template are used.
    const std::string longTemplate = std::string(70, 'x') + "%g";
    char buffer[128];
    FormatValue(buffer, sizeof buffer, longTemplate.c_str(), 1.0, 0, false, 0.0);
    // The "%g" begins after 70 characters, beyond the part that is used, so the value never
    // appears.
    EXPECT_EQ(std::string(buffer), std::string(60, 'x'));
}

TEST(FormatTemplates, CopyFormatPrefix) {
    const char* format = "Wert 100%% \\%x %.3f m";
    char prefix[64];
    // Copies the text up to the first real format and moves the pointer past its percent sign. On
    // the way "%%" becomes one "%", while "\%" is kept as it stands and does not end the prefix.
    EXPECT_EQ(CopyFormatPrefix(prefix, sizeof prefix, &format), 1);
    EXPECT_STREQ(prefix, "Wert 100% \\%x ");
    EXPECT_STREQ(format, ".3f m");

    const char* plain = "nur Text";
    EXPECT_EQ(CopyFormatPrefix(prefix, sizeof prefix, &plain), 0);
    EXPECT_STREQ(prefix, "nur Text");
    EXPECT_EQ(*plain, '\0');

    const char* cut = "abcdef%g";
    char small[4];
    EXPECT_EQ(CopyFormatPrefix(small, sizeof small, &cut), 1);
    EXPECT_STREQ(small, "abc");
    // A prefix that is cut off must not stop the scan: the pointer still gets past the "%", so the
    // format itself can be parsed.
    EXPECT_STREQ(cut, "g");
}

TEST(FormatTemplates, ParseFormatSpec) {
    struct Case {
        const char* format;
        bool allowCaret;
        const char* spec;
        int32_t result;
        const char* rest;
    };
    const Case cases[] = {
        {"-08.3^_e rest", true, "%-08.3_f", 'e', "e rest"},
        {".2^E", true, "%.2E", 'e', "E"},
        {".3_P", false, "%.3_P", 0, "P"},
        {"+ #5g", false, "%+ #5g", 0, "g"},
        {"%.1f", false, "%.1f", 0, "f"},
        {"[tt.MM]x", true, "%[tt.MM", 0, "]x"},
    };
    for (const Case& c : cases) {
        char spec[kFormatSpecMax + 1];
        const char* cursor = c.format;
        // The spec always starts with one "%", whether the input has it or not, and the cursor
        // stops on the conversion letter. An allowed caret is left out of the spec and reported as
        // 'e'. What follows it decides the letter added: "_e" gives "_f", "E" gives "E".
        EXPECT_EQ(ParseFormatSpec(spec, &cursor, c.allowCaret), c.result) << c.format;
        EXPECT_STREQ(spec, c.spec) << c.format;
        EXPECT_STREQ(cursor, c.rest) << c.format;
    }
    const std::string wide = std::string(50, '9') + "f";
    const char* cursor = wide.c_str();
    char spec[kFormatSpecMax + 1];
    ParseFormatSpec(spec, &cursor, false);
    // Surplus characters are skipped without being stored, so the cursor reaches the "f" although
    // 50 digits do not fit.
    EXPECT_EQ(std::string(spec).size(), static_cast<size_t>(kFormatSpecMax));
    EXPECT_STREQ(cursor, "f");
}

} // namespace
