// The stream time drawn on frames: a calendar written out by hand.
#include <gtest/gtest.h>

#include "core/players/utc_text.h"

namespace {

TEST(UtcText, CalendarEdges) {
    constexpr int64_t kDay = 86400000;
    const struct {
        int64_t ms;
        const char *text;
    } cases[] = {
        {0, "1970-01-01 00:00:00.000 UTC"},
        {1714564800000 + 45296789, "2024-05-02 00:34:56.789 UTC"},
        {951868800000 - 1, "2000-02-29 23:59:59.999 UTC"}, // a leap day of a year divisible by 400
        {951868800000, "2000-03-01 00:00:00.000 UTC"},
        {4107542400000, "2100-03-01 00:00:00.000 UTC"}, // 2100 has no leap day
        {4107542400000 - kDay, "2100-02-28 00:00:00.000 UTC"},
        {1735689600000 - 1, "2024-12-31 23:59:59.999 UTC"},
        {int64_t{INT32_MAX} * 1000, "2038-01-19 03:14:07.000 UTC"}, // the last PlayTime second
        {-1, "1969-12-31 23:59:59.999 UTC"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(orvane::sim::utc_text(c.ms), c.text) << c.ms;
}

} // namespace
