// The automatic date or time format of an axis whose range holds day numbers.
#include "plot/model/axis.h"

#include "core/strings/day_number.h"

namespace {

// Day numbers of dates the program can meet: about 1982 to 2036.
constexpr double kFirstDateDay = 30000;
constexpr double kLastDateDay = 50000;
// How far back and ahead of today a range still counts as dates.
constexpr double kDaysBack = 3650;
constexpr double kDaysAhead = 365;

struct SpanFormat {
    double minimumSpan; // in days
    const char* format;
};

// The finest format whose span the range reaches, coarsest first.
constexpr SpanFormat kSpanFormats[] = {
    {5, "%[tt.MM.jj]"},          {0.5, "\\/-5\\ %[tt.MM.jj hh:mm]"}, {1.0 / 24, "%[hh:mm]"},
    {1.0 / 1440, "%[hh:mm:ss]"}, {10.0 / 86400, "%[mm:ss]"},         {1.0 / 86400, "%[mm:ss.0]"},
};

} // namespace

bool Axis::AutoDateFormat(double today) {
    const double low = rangeMin, high = rangeMax;
    if (low > kFirstDateDay && high < kLastDateDay && low > today - kDaysBack &&
        high < today + kDaysAhead) {
        const double span = high - low;
        for (const SpanFormat& entry : kSpanFormats) {
            if (span >= entry.minimumSpan) {
                SetLabelFormat(entry.format);
                return true;
            }
        }
    }
    SetLabelFormat(nullptr);
    return false;
}

bool Axis::AutoDateFormat() {
    return AutoDateFormat(TodayDayNumber());
}
