/*
 * Turns a millisecond count into UTC text by integer arithmetic alone: utc_text splits off the
 * whole days, civil_from_days makes a date of them, and the remainder gives the time of day.
 */
#include "core/players/utc_text.h"

#include <cstdio>

namespace orvane::sim {

namespace {

int64_t floor_div(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    // C++ division truncates toward zero, which would put -1 ms on day 0. With a remainder and
    // unlike signs the quotient drops by one, so -1 / 86400000 gives -1.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

struct CivilDate {
    int64_t year;
    int month; // 1..12
    int day;   // 1..31
};

// Counts in eras of 400 years (146097 days), which repeat exactly, from
// 0000-03-01 so that the leap day is the last day of a year.
CivilDate civil_from_days(int64_t days_since_epoch) {
    const int64_t z = days_since_epoch + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t day_of_era = z - era * 146097;
    // Taking out the leap days first makes the division by 365 give 0 to 399. Day 0 has z 719468,
    // era 4, day_of_era 135080 and year_of_era 369; day_of_year 306 and shifted_month 10 follow,
    // hence 1970-01-01.
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153; // 0 = March
    const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    // January and February end the shifted year, so they belong to the next calendar year.
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day};
}

} // namespace

std::string utc_text(int64_t ms_since_epoch) {
    constexpr int64_t kMsPerDay = 86400000;
    const int64_t days = floor_div(ms_since_epoch, kMsPerDay);
    // From 0 to 86399999 even before 1970, because days was rounded down.
    const int64_t ms_of_day = ms_since_epoch - days * kMsPerDay;
    const CivilDate date = civil_from_days(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d.%03d UTC", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<int>(ms_of_day / 3600000), static_cast<int>(ms_of_day / 60000 % 60),
                  static_cast<int>(ms_of_day / 1000 % 60), static_cast<int>(ms_of_day % 1000));
    return text;
}

} // namespace orvane::sim
