// Day numbers: the Gregorian calendar, calendar helpers, names and the reading of
// dates and times in number input.
#include "core/strings/day_number.h"

#include "core/strings/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Checks day numbers, doubles that count 1 January 1900 as 1 and carry the time of day as their
// fraction, and the civil calendar functions. Expected values come from the C library, from fixed
// dates or from DateToDayNumber, whose own anchor values have a separate test. The parser tests
// compare both the value and the end pointer, which shows how much text was read. CurrentCentury
// rounds the local year down to a full hundred, 2026 to 2000, for the expected value of a
// two-digit year.
int32_t CurrentCentury() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) / 100 * 100;
}

TEST(Calendar, AgreesWithTheCLibraryOverManyCenturies) {
    // The range reaches about 2190 years to either side of 1970, so negative years are covered
    // too. As 97 is no multiple of 7, the samples run through all weekdays.
    for (int64_t days = -800000; days <= 800000; days += 97) {
        // The cast comes before the multiplication because 800000 days are about 6.9e10 seconds,
        // more than 32 bits hold.
        const std::time_t seconds = static_cast<std::time_t>(days) * 86400;
        std::tm utc{};
        ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
        const CivilDate date = CivilFromDays(days);
        ASSERT_EQ(date.year, utc.tm_year + 1900) << days;
        ASSERT_EQ(date.month, utc.tm_mon + 1) << days;
        ASSERT_EQ(date.day, utc.tm_mday) << days;
        // The C library numbers Sunday 0, the calendar here 7, with Monday as 1.
        ASSERT_EQ(WeekdayFromDays(days), utc.tm_wday == 0 ? 7 : utc.tm_wday) << days;
        ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
    }
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
    EXPECT_STREQ(EnglishWeekdayName(7), "Sunday");
    EXPECT_STREQ(EnglishMonthName(9), "September");
}

TEST(DayNumber, OriginAndConversions) {
    EXPECT_EQ(DateToDayNumber(1900, 1, 1), 1.0);
    EXPECT_EQ(DateToDayNumber(1899, 12, 31), 0.0);
    EXPECT_EQ(DateToDayNumber(2024, 1, 1), 45291.0);
    // Months outside 1 to 12 and days beyond the month count on.
    EXPECT_EQ(DateToDayNumber(2023, 13, 1), 45291.0);
    EXPECT_EQ(DateToDayNumber(2024, 0, 1), DateToDayNumber(2023, 12, 1));
    EXPECT_EQ(DateToDayNumber(2024, 2, 30), DateToDayNumber(2024, 3, 1));

    // File times count from 30 December 1899: one more for the same date.
    const double seconds2024 = (109205.0 + 45292.0) * 86400.0;
    // The 109205 days drop out and 45292 remains, against 45291 for the same date above.
    EXPECT_EQ(FileSecondsToDayNumber(seconds2024), DateToDayNumber(2024, 1, 1) + 1);
    EXPECT_EQ(FileSecondsToDayNumber(seconds2024 + 43200), 45292.5);
}

TEST(DayNumber, FileModificationTimesGiveTheirLocalDateAndTime) {
    // Seconds since 1970 of moments built from local calendar values: the day
    // number gives the same date and time of day back.
    struct Case {
        int year, month, day, hour, minute;
    };
    // 2 January keeps the 1970 case at positive seconds even in time zones ahead of UTC.
    const Case cases[] = {{2026, 12, 13, 22, 15}, {1970, 1, 2, 0, 0}, {2000, 2, 29, 12, 30}};
    for (const Case& c : cases) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        // -1 lets mktime find out whether daylight saving time applies on that date.
        local.tm_isdst = -1;
        const double day = UnixSecondsToLocalDayNumber(int64_t(std::mktime(&local)));
        EXPECT_EQ(YearDigits(day, 4), c.year) << c.year;
        EXPECT_EQ(MonthOfDay(day), c.month) << c.year;
        EXPECT_EQ(DayOfMonth(day), c.day) << c.year;
        // The fraction of a day is rounded in a double, hence the tolerance; 22:15 is expected as
        // 22.25 hours.
        EXPECT_NEAR((day - std::floor(day)) * 24.0, c.hour + c.minute / 60.0, 1e-6) << c.year;
    }
}

TEST(DayNumber, CalendarHelpers) {
    // The added 0.75, 18:00, must not change any of the calendar answers.
    const double leapDay = DateToDayNumber(2024, 2, 29) + 0.75;
    EXPECT_EQ(MonthOfDay(leapDay), 2);
    EXPECT_EQ(DayOfMonth(leapDay), 29);
    EXPECT_EQ(WeekdayOf(leapDay), 4);
    // 31 days of January and 29 of February make 60.
    EXPECT_EQ(DayOfYear(leapDay), 60);
    EXPECT_EQ(DayOfYear(DateToDayNumber(2024, 12, 31)), 366);
    EXPECT_EQ(DayOfYear(DateToDayNumber(2023, 12, 31)), 365);
    EXPECT_EQ(WeekdayOf(1), 1); // 1 January 1900 was a Monday
    EXPECT_EQ(WeekdayOf(45291), 1);

    // The result is the year's last digits as a number, so 2024 gives 24 for three digits as well
    // as for two, while 1987 gives 987. A count of 0 acts like 1.
    EXPECT_EQ(YearDigits(45291, 4), 2024);
    EXPECT_EQ(YearDigits(45291, 2), 24);
    EXPECT_EQ(YearDigits(45291, 3), 24);
    EXPECT_EQ(YearDigits(DateToDayNumber(1987, 5, 1), 3), 987);
    EXPECT_EQ(YearDigits(45291, 1), 4);
    EXPECT_EQ(YearDigits(45291, 0), 4);

    // 45291 is a Monday, so adding 6 gives the Sunday; the flag chooses German names over English
    // ones.
    EXPECT_STREQ(WeekdayName(45291, true), "Montag");
    EXPECT_STREQ(WeekdayName(45291 + 6, true), "Sonntag");
    EXPECT_STREQ(WeekdayName(45291 + 2, false), "Wednesday");
    EXPECT_STREQ(MonthName(DateToDayNumber(2024, 3, 1), true), "März");
    EXPECT_STREQ(MonthName(DateToDayNumber(2024, 3, 1), false), "March");
    EXPECT_STREQ(MonthName(DateToDayNumber(2024, 12, 1), true), "Dezember");

    // Absurd day numbers still give defined answers.
    EXPECT_GE(MonthOfDay(std::nan("")), 1);
    EXPECT_GE(WeekdayOf(1e300), 1);
}

TEST(DayNumber, IsoCalendarWeek) {
    struct Case {
        int32_t year, month, day, week;
    };
    // An ISO week belongs to the year that holds its Thursday: Monday, 31 December 2012 is already
    // in week 1 of 2013, while Friday, 1 January 2016 is still in week 53 of 2015.
    const Case cases[] = {
        {2012, 12, 31, 1},  {2016, 1, 1, 53}, {2021, 1, 4, 1},    {2021, 1, 3, 53},
        {2020, 12, 31, 53}, {2024, 1, 1, 1},  {2024, 12, 29, 52}, {2026, 6, 15, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeekOfYear(DateToDayNumber(c.year, c.month, c.day)), c.week)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(DayNumber, CurrentTime) {
    const double now = NowDayNumber();
    const double today = TodayDayNumber();
    EXPECT_EQ(today, std::floor(today));
    EXPECT_GE(now, today);
    EXPECT_LT(now, today + 1.0001);
    EXPECT_GT(today, DateToDayNumber(2020, 1, 1));
    const double fraction = TimeOfDayFraction();
    EXPECT_GE(fraction, 0.0);
    // A fraction of 1 would already be the next day, so the bound is exclusive.
    EXPECT_LT(fraction, 1.0);
}

TEST(ParseDate, ReadsDayMonthYear) {
    const char* end = nullptr;
    const char* text = "5.3.24";
    EXPECT_EQ(ParseDate(text, &end), DateToDayNumber(CurrentCentury() + 24, 3, 5));
    EXPECT_EQ(end, text + 6);
    text = "  24.12.2023 18:30";
    EXPECT_EQ(ParseDate(text, &end), DateToDayNumber(2023, 12, 24));
    // The two leading blanks count as read, the blank and the time after the date do not: 2 + 10 =
    // 12.
    EXPECT_EQ(end, text + 12);
    // Three digits are taken as the full year, with no century added.
    EXPECT_EQ(ParseDate("1.1.100", &end), DateToDayNumber(100, 1, 1));

    // Unlike DateToDayNumber, the parser does not carry 31 February over into March. Since 0 is
    // also the number of 31 December 1899, only the end pointer left at the start marks a failure.
    for (const char* bad :
         {"", "abc", "5.3.", "5..2024", "5.3", "31.2.2024", "5.13.2024", "0.1.2024", "-5.3.2024"}) {
        EXPECT_EQ(ParseDate(bad, &end), 0.0) << bad;
        EXPECT_EQ(end, bad) << bad;
    }
}

TEST(ParseTime, ReadsHoursMinutesAndSeconds) {
    struct Case {
        const char* text;
        double value;
        int32_t used;
    };
    // Hours may pass 24, so 25:00 gives more than one day. Reading stops at the first character
    // that does not belong to the time: the x after 11 characters, the blank before Uhr after 4.
    const Case cases[] = {
        {"1:30", 0.0625, 4},
        {"25:00", 25.0 / 24.0, 5},
        {" 12:30:15.5x", (12 + (30 + 15.5 / 60) / 60) / 24, 11},
        {"0:00:30", 30.0 / 86400.0, 7},
        {"8:05 Uhr", (8 + 5.0 / 60) / 24, 4},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(ParseTime(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
    // A colon without a valid number after it spoils the whole text: "1:30:" is not read as 1:30.
    for (const char* bad : {"", "1:", ":30", "1:30:", "1:30:x", "1:30:-5", "abc", "1.30"}) {
        // Starting from null shows that the parser sets the end pointer on failure too.
        const char* end = nullptr;
        EXPECT_EQ(ParseTime(bad, &end), 0.0) << bad;
        EXPECT_EQ(end, bad) << bad;
    }
}

} // namespace
