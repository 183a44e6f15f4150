// The Gregorian calendar (proleptic, without a year 0 gap: year 0 is 1 BC) and the
// English day and month names: the date conversions the program's day numbers and
// date patterns are built on.
#pragma once

#include <cstdint>

struct CivilDate {
    int64_t year = 0;
    int32_t month = 1; // 1 to 12
    int32_t day = 1;   // 1 to 31
};

bool IsLeapYear(int64_t year);
// 28 to 31; 0 for a month outside 1 to 12.
int32_t DaysInMonth(int64_t year, int32_t month);
// Days since 1 January 1970 of a valid calendar date.
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
// The calendar date of a count of days since 1 January 1970.
CivilDate CivilFromDays(int64_t days);
// 1 = Monday ... 7 = Sunday of a count of days since 1 January 1970.
int32_t WeekdayFromDays(int64_t days);

// "Monday" ... "Sunday" for 1 to 7; "January" ... "December" for 1 to 12; the
// empty text outside.
const char* EnglishWeekdayName(int32_t weekday);
const char* EnglishMonthName(int32_t month);
