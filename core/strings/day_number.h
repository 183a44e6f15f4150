// Day numbers: dates as doubles counting days with 1 January 1900 as day 1 and the
// time of day as fraction (0.5 = noon); calendar helpers, day and month names and
// the reading of dates and times.
#pragma once

#include <cstdint>

// The day number of a calendar date (Gregorian calendar).
double DateToDayNumber(int32_t year, int32_t month, int32_t day);
// Today's day number (local time), without a fraction.
double TodayDayNumber();
// Today's day number plus the current local time of day.
double NowDayNumber();
// The day number of a moment given in seconds since 1 January 1970 (a file's
// modification time), as local date and time of day.
double UnixSecondsToLocalDayNumber(int64_t seconds);
// The current local time of day as a fraction of a day.
double TimeOfDayFraction();
// seconds / 86400 - 109205 for seconds counted from 1 January 1601 (file times).
// This counts from 30 December 1899, so for the same calendar date it is one more
// than DateToDayNumber.
double FileSecondsToDayNumber(double seconds);
// The seconds from 1 January 1601, where file times count from, to 1 January 1970.
inline constexpr int64_t kFileSecondsAt1970 = 11644473600;

// Calendar helpers of a day number (its fraction is ignored).
int32_t MonthOfDay(double dayNumber); // 1 to 12
int32_t DayOfMonth(double dayNumber); // 1 to 31
int32_t WeekdayOf(double dayNumber);  // 1 = Monday ... 7 = Sunday
int32_t DayOfYear(double dayNumber);  // 1 to 366
int32_t WeekOfYear(double dayNumber); // ISO 8601 calendar week
// The year; for a width below 4 only its last `width` digits, below 2 its last digit.
int32_t YearDigits(double dayNumber, int32_t width);
// "Montag" ... "Sonntag" with german, else "Monday" ... "Sunday".
const char* WeekdayName(double dayNumber, bool german);
// "Januar" ... "Dezember" with german, else "January" ... "December".
const char* MonthName(double dayNumber, bool german);

// Reads day "." month "." year (digit runs, after leading blanks); a year below 100
// lies in the current century. Returns the day number and sets `end` behind the
// year, or returns 0 with `end` at the start when the text is no valid date.
double ParseDate(const char* text, const char** end);
// Reads hours ":" minutes, optionally ":" seconds with decimals (after leading
// blanks); returns the fraction of a day (above 1 for 24 hours and more), or 0 with
// `end` at the start when the text does not fit.
double ParseTime(const char* text, const char** end);
