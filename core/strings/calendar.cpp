// The Gregorian calendar and the English day and month names.
#include "core/strings/calendar.h"

namespace {

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Days from 1 March of year 0 to 1 January 1970.
constexpr int64_t kEpochFromMarch0 = 719468;
constexpr int64_t kDaysPer400Years = 146097;

} // namespace

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int64_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The year is counted from March, so that the leap day falls at its end: a month's
// first day then lies (153 * m + 2) / 5 days into the year for m = 0 (March) to 11
// (February), and a 400-year cycle always holds the same number of days.
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) {
    if (month <= 2) --year;
    const int64_t cycle = FloorDiv(year, 400);
    const int64_t yearOfCycle = year - cycle * 400;
    const int64_t monthFromMarch = (month + 9) % 12;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfCycle = yearOfCycle * 365 + yearOfCycle / 4 - yearOfCycle / 100 + dayOfYear;
    return cycle * kDaysPer400Years + dayOfCycle - kEpochFromMarch0;
}

CivilDate CivilFromDays(int64_t days) {
    days += kEpochFromMarch0;
    const int64_t cycle = FloorDiv(days, kDaysPer400Years);
    const int64_t dayOfCycle = days - cycle * kDaysPer400Years;
    // Years of 365 days, corrected for the leap days of 4, 100 and 400 years.
    const int64_t yearOfCycle =
        (dayOfCycle - dayOfCycle / 1460 + dayOfCycle / 36524 - dayOfCycle / 146096) / 365;
    const int64_t dayOfYear =
        dayOfCycle - (365 * yearOfCycle + yearOfCycle / 4 - yearOfCycle / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    date.month =
        static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    date.year = yearOfCycle + cycle * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

int32_t WeekdayFromDays(int64_t days) {
    // 1 January 1970 was a Thursday (4).
    const int64_t fromMonday = (days + 3) % 7;
    return static_cast<int32_t>(fromMonday < 0 ? fromMonday + 7 : fromMonday) + 1;
}

const char* EnglishWeekdayName(int32_t weekday) {
    static const char* const kNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
    return weekday >= 1 && weekday <= 7 ? kNames[weekday - 1] : "";
}

const char* EnglishMonthName(int32_t month) {
    static const char* const kNames[12] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}
