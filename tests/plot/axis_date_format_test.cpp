// The automatic date and time formats of axes whose range holds day numbers.
#include "plot/model/axis.h"

#include "core/strings/day_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double kToday = 46000; // a day of 2025

struct DateCase {
    const char* what;
    double low, high;   // relative to kToday
    const char* format; // null: the standard format
};

const DateCase kCases[] = {
    {"weeks", -30, -10, "%[tt.MM.jj]"},
    {"a day", -2, -1, "\\/-5\\ %[tt.MM.jj hh:mm]"},
    {"a few hours", -1, -0.7, "%[hh:mm]"},
    {"minutes", -1, -1 + 5.0 / 1440, "%[hh:mm:ss]"},
    {"half a minute", -1, -1 + 30.0 / 86400, "%[mm:ss]"},
    {"seconds", -1, -1 + 3.0 / 86400, "%[mm:ss.0]"},
    {"under a second", -1, -1 + 0.5 / 86400, nullptr},
    {"older than ten years", -4000, -3990, nullptr},
    {"more than a year ahead", 300, 400, nullptr},
    {"not day numbers", -kToday, -kToday + 10, nullptr},
};

TEST(AxisDateFormat, TheSpanOfARecentRangeChoosesTheFormat) {
    for (const DateCase& c : kCases) {
        Axis axis;
        axis.SetLabelFormat("%g"); // a format of the user's that the standard replaces
        axis.rangeMin = kToday + c.low;
        axis.rangeMax = kToday + c.high;
        EXPECT_EQ(axis.AutoDateFormat(kToday), c.format != nullptr) << c.what;
        if (c.format) {
            EXPECT_EQ(axis.freeLabelFormat, 1) << c.what;
            EXPECT_EQ(std::string(axis.labelFormat), c.format) << c.what;
        } else {
            EXPECT_EQ(axis.freeLabelFormat, 0) << c.what;
        }
    }
}

TEST(AxisDateFormat, WithoutADayTodaysDateIsTaken) {
    Axis axis;
    axis.rangeMin = TodayDayNumber() - 1;
    axis.rangeMax = TodayDayNumber() - 0.7;
    EXPECT_TRUE(axis.AutoDateFormat());
    EXPECT_EQ(std::string(axis.labelFormat), "%[hh:mm]");
}

} // namespace
