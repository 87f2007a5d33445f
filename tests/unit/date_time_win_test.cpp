// The local clock of /now through the system's zone conversion: instants on
// both sides of the daylight saving changes of two zones, checked against
// Python's zoneinfo, and the offset applied to such a local clock.
#include <gtest/gtest.h>

#include <windows.h>

#include "text/date_time.h"
#include "text/local_time_win.h"

using namespace batkit::text;

namespace {

// A zone with yearly rules: standard time from the wDay-th (5: last)
// wDayOfWeek of stdMonth at stdHour local time, daylight time likewise.
TIME_ZONE_INFORMATION zone(LONG bias, WORD stdMonth, WORD stdDay, WORD stdHour, WORD dstMonth, WORD dstDay,
                           WORD dstHour) {
    TIME_ZONE_INFORMATION z{};
    z.Bias = bias;
    z.StandardDate = SYSTEMTIME{0, stdMonth, 0, stdDay, stdHour, 0, 0, 0};
    z.DaylightDate = SYSTEMTIME{0, dstMonth, 0, dstDay, dstHour, 0, 0, 0};
    z.DaylightBias = -60;
    return z;
}

std::string clockText(int64_t utcMs, const TIME_ZONE_INFORMATION& z) {
    const auto clock = zoneClockMs(utcMs, &z);
    if (!clock) return "(no conversion)";
    return formatDateTime("yyyy-MM-dd HH:mm:ss.fff", civilFromMilliseconds(*clock), 0);
}

}  // namespace

TEST(LocalTime, DaylightSavingChangesMatchPython) {
    const TIME_ZONE_INFORMATION berlin = zone(-60, 10, 5, 3, 3, 5, 2);   // last Sundays of October and March
    const TIME_ZONE_INFORMATION newYork = zone(300, 11, 1, 2, 3, 2, 2);  // first Sunday of November, second of March
    const std::pair<int64_t, const char*> berlinCases[] = {
        {1711846799999LL, "2024-03-31 01:59:59.999"}, {1711846800000LL, "2024-03-31 03:00:00.000"},
        {1729990799000LL, "2024-10-27 02:59:59.000"}, {1729990800000LL, "2024-10-27 02:00:00.000"},
        {1705361400000LL, "2024-01-16 00:30:00.000"}, {1719872100000LL, "2024-07-02 00:15:00.000"},
    };
    const std::pair<int64_t, const char*> newYorkCases[] = {
        {1710053999000LL, "2024-03-10 01:59:59.000"}, {1710054000000LL, "2024-03-10 03:00:00.000"},
        {1730613599000LL, "2024-11-03 01:59:59.000"}, {1730613600000LL, "2024-11-03 01:00:00.000"},
        {1735621199500LL, "2024-12-30 23:59:59.500"},
    };
    for (const auto& [ms, text] : berlinCases) EXPECT_EQ(clockText(ms, berlin), text) << ms;
    for (const auto& [ms, text] : newYorkCases) EXPECT_EQ(clockText(ms, newYork), text) << ms;
}

// Noon on the day summer time began: a day back is noon the day before on
// the local clock (23 real hours earlier), and the unix count moves by the
// full 86400 seconds.
TEST(LocalTime, OffsetAcrossTheChangeKeepsTheClockTime) {
    const TIME_ZONE_INFORMATION berlin = zone(-60, 10, 5, 3, 3, 5, 2);
    const int64_t instant = 1711879200000LL;  // 2024-03-31 10:00 UTC
    const auto clock = zoneClockMs(instant, &berlin);
    ASSERT_TRUE(clock);
    EXPECT_EQ(formatNow("", *clock, instant, 0), "2024-03-31 12:00:00");
    EXPECT_EQ(formatNow("yyyy-MM-dd HH:mm unix", *clock, instant, -86400),
              "2024-03-30 12:00 " + std::to_string(instant / 1000 - 86400));
    EXPECT_EQ(clockText(instant - 86400000, berlin), "2024-03-30 11:00:00.000");
}
