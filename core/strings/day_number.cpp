// Day numbers, calendar helpers and the reading of dates and times.
#include "core/strings/day_number.h"

#include "core/strings/calendar.h"
#include "core/strings/number_format.h"
#include "core/strings/char_class.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

namespace {

// Day number of 1 January 1970.
constexpr int64_t kDayNumberOf1970 = 25568;
// Day numbers beyond this are clamped, so that every helper has a defined result.
constexpr double kLimit = 1e12;

// floor rather than a cast, so that times before day 0 stay on their own day: -0.25 belongs to day
// -1, not day 0. NaN and huge values are dealt with first because casting them to an integer is
// undefined.
int64_t WholeDay(double dayNumber) {
    if (std::isnan(dayNumber)) return 0;
    return static_cast<int64_t>(std::floor(std::clamp(dayNumber, -kLimit, kLimit)));
}

// Day number 1 becomes 1 - 25568 = -25567 days from 1970, which is 1 January 1900.
CivilDate DateOf(double dayNumber) {
    return CivilFromDays(WholeDay(dayNumber) - kDayNumberOf1970);
}

std::tm LocalAt(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::tm LocalNow() {
    return LocalAt(std::time(nullptr));
}

double LocalDayNumber(const std::tm& local) {
    // tm_year counts from 1900 and tm_mon from 0. The time is nested from seconds up: 18:30:00
    // gives (18 + 30 / 60) / 24 = 0.7708.
    return DateToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           (local.tm_hour + (local.tm_min + local.tm_sec / 60.0) / 60.0) / 24.0;
}

// Reads a run of digits; false when there is none. Values beyond 10^9 saturate.
bool ReadDigits(const char*& p, int64_t* value) {
    if (!IsDigit(*p)) return false;
    int64_t v = 0;
    while (IsDigit(*p)) {
        // Capping at each step keeps the product within 64 bits however long the run is; the
        // remaining digits are still consumed.
        v = std::min<int64_t>(v * 10 + (*p - '0'), 1000000000);
        ++p;
    }
    *value = v;
    return true;
}

} // namespace

double DateToDayNumber(int32_t year, int32_t month, int32_t day) {
    // A month outside 1 to 12 moves into the neighbouring years; days count on
    // from the first of the month.
    int64_t y = year;
    // Month 14 of 2023 gives m = 13, one year forward and m = 1, so February 2024. Month 0 gives m
    // = -1, one year back and m = 11, so December.
    int64_t m = month - 1;
    y += m >= 0 ? m / 12 : -((-m + 11) / 12);
    m -= (y - year) * 12;
    // The day is added after the conversion and so may lie outside the month: 31 April becomes 1
    // May, and day 0 is the last day of the month before.
    return static_cast<double>(DaysFromCivil(y, static_cast<int32_t>(m + 1), 1) + (day - 1) +
                               kDayNumberOf1970);
}

double TodayDayNumber() {
    const std::tm local = LocalNow();
    return DateToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

double NowDayNumber() {
    // Date and time come from a single reading of the clock; two readings around midnight could
    // pair the old date with the new time.
    return LocalDayNumber(LocalNow());
}

double UnixSecondsToLocalDayNumber(int64_t seconds) {
    return LocalDayNumber(LocalAt(std::time_t(seconds)));
}

double TimeOfDayFraction() {
    const std::tm local = LocalNow();
    return (local.tm_hour + (local.tm_min + local.tm_sec / 60.0) / 60.0) / 24.0;
}

// 1 January 1970 is 11644473600 seconds, or 134774 days, after the start of the count, and so
// gives 25569 here against 25568 from DateToDayNumber.
double FileSecondsToDayNumber(double seconds) {
    return seconds / 86400.0 - 109205.0;
}

int32_t MonthOfDay(double dayNumber) {
    return DateOf(dayNumber).month;
}

int32_t DayOfMonth(double dayNumber) {
    return DateOf(dayNumber).day;
}

int32_t WeekdayOf(double dayNumber) {
    return WeekdayFromDays(WholeDay(dayNumber) - kDayNumberOf1970);
}

int32_t DayOfYear(double dayNumber) {
    const int64_t days = WholeDay(dayNumber) - kDayNumberOf1970;
    // The distance to 1 January of the same year, counted from 1; 31 December of a leap year gives
    // 366.
    return static_cast<int32_t>(days - DaysFromCivil(CivilFromDays(days).year, 1, 1) + 1);
}

int32_t WeekOfYear(double dayNumber) {
    // The week belongs to the year of its Thursday; week 1 holds the first Thursday.
    const double day = static_cast<double>(WholeDay(dayNumber));
    // Friday, 1 January 2021: weekday 5, so the Thursday is day - 4 + 3, 31 December 2020. That is
    // day 366 of its year, and 365 / 7 + 1 = 53.
    const double thursday = day - (WeekdayOf(day) - 1) + 3;
    return (DayOfYear(thursday) - 1) / 7 + 1;
}

int32_t YearDigits(double dayNumber, int32_t width) {
    int64_t year = DateOf(dayNumber).year;
    if (year < 0) year = -year;
    if (width < 2) return static_cast<int32_t>(year % 10);
    if (width == 2) return static_cast<int32_t>(year % 100);
    if (width == 3) return static_cast<int32_t>(year % 1000);
    // The cap can be reached: the 1e12 days that WholeDay lets through are about 2.7e9 years.
    return static_cast<int32_t>(std::min<int64_t>(year, INT32_MAX));
}

const char* WeekdayName(double dayNumber, bool german) {
    static const char* const kGerman[7] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                           "Freitag", "Samstag",  "Sonntag"};
    // WeekdayOf yields 1 to 7 for every input, NaN included, so the table index needs no check.
    const int32_t weekday = WeekdayOf(dayNumber);
    return german ? kGerman[weekday - 1] : EnglishWeekdayName(weekday);
}

const char* MonthName(double dayNumber, bool german) {
    static const char* const kGerman[12] = {"Januar",    "Februar", "März",     "April",
                                            "Mai",       "Juni",    "Juli",     "August",
                                            "September", "Oktober", "November", "Dezember"};
    const int32_t month = MonthOfDay(dayNumber);
    return german ? kGerman[month - 1] : EnglishMonthName(month);
}

double ParseDate(const char* text, const char** end) {
    // Set before anything is read, so that each early return below reports failure with the end at
    // the start.
    if (end) *end = text;
    if (!text) return 0.0;
    const char* p = text;
    while (*p == ' ')
        ++p;
    int64_t day = 0, month = 0, year = 0;
    if (!ReadDigits(p, &day) || *p++ != '.') return 0.0;
    if (!ReadDigits(p, &month) || *p++ != '.') return 0.0;
    if (!ReadDigits(p, &year)) return 0.0;
    // Decided by the value, not by the number of digits written: in 2024 both "5" and "05" become
    // 2005.
    if (year < 100) {
        const std::tm local = LocalNow();
        year += (local.tm_year + 1900) / 100 * 100;
    }
    // A day or month that the calendar does not have makes the text no date.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, static_cast<int32_t>(month)))
        return 0.0;
    if (end) *end = p;
    return static_cast<double>(
        DaysFromCivil(year, static_cast<int32_t>(month), static_cast<int32_t>(day)) +
        kDayNumberOf1970);
}

double ParseTime(const char* text, const char** end) {
    if (end) *end = text;
    if (!text) return 0.0;
    const char* p = text;
    while (*p == ' ')
        ++p;
    int64_t hours = 0, minutes = 0;
    if (!ReadDigits(p, &hours) || *p++ != ':') return 0.0;
    if (!ReadDigits(p, &minutes)) return 0.0;
    double seconds = 0.0;
    if (*p == ':') {
        ++p;
        // Seconds: digits with an optional decimal part, nothing else (no sign,
        // no exponent).
        const char* start = p;
        while (IsDigit(*p))
            ++p;
        // The point belongs to the number when a digit follows; in "12:30:15." the end is left on
        // the point. A part such as ".5" without leading digits is accepted.
        if (*p == '.' && IsDigit(p[1])) {
            ++p;
            while (IsDigit(*p))
                ++p;
        }
        if (p == start) return 0.0;
        // Just the scanned characters are converted, so an exponent or other text behind them
        // cannot be taken into the number.
        seconds = AtofX(std::string(start, p).c_str());
    }
    if (end) *end = p;
    // "1:30" gives (30 / 60 + 1) / 24 = 0.0625.
    return ((seconds / 60.0 + static_cast<double>(minutes)) / 60.0 + static_cast<double>(hours)) /
           24.0;
}
