// The calendar and format core of /now: fields checked against values that
// Python's datetime computed and against the C library's own conversion,
// every day from 1601 to 9999, the format tokens, and how the offset moves
// the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "text/date_time.h"

using namespace batkit::text;

namespace {

constexpr const char* kAllFields = "yyyy-MM-dd HH:mm:ss.fff ddd dddd MMM hh tt";

std::string fields(int64_t ms) { return formatDateTime(kAllFields, civilFromMilliseconds(ms), 0); }

// The C library's UTC fields of a count of seconds since 1970, where it has
// them: glibc's 64-bit time_t covers every year here; the Windows C runtime
// covers 1970 to 3000 only.
bool libraryTime(int64_t seconds, std::tm& tm) {
#if defined(_WIN32)
    const __time64_t t = seconds;
    return seconds >= 0 && seconds <= 32535215999LL && _gmtime64_s(&tm, &t) == 0;
#else
    const time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, &tm) != nullptr;
#endif
}

}  // namespace

// Milliseconds since 1970 and the fields Python's datetime gives for them:
// century rules (1700, 1900 and 2100 are not leap years, 2000 and 2400 are),
// both sides of 1970, the first and last moment /now prints.
TEST(DateTime, FieldsMatchPython) {
    const std::pair<int64_t, const char*> cases[] = {
        {-62135596800000LL, "0001-01-01 00:00:00.000 Mon Monday Jan 12 AM"},
        {-11644473600000LL, "1601-01-01 00:00:00.000 Mon Monday Jan 12 AM"},
        {-8515238400001LL, "1700-02-28 23:59:59.999 Sun Sunday Feb 11 PM"},
        {-8515238400000LL, "1700-03-01 00:00:00.000 Mon Monday Mar 12 AM"},
        {-2209032000000LL, "1899-12-31 12:00:00.000 Sun Sunday Dec 12 PM"},
        {-2203977599000LL, "1900-02-28 00:00:01.000 Wed Wednesday Feb 12 AM"},
        {-2203844092958LL, "1900-03-01 13:05:07.042 Thu Thursday Mar 01 PM"},
        {-1LL, "1969-12-31 23:59:59.999 Wed Wednesday Dec 11 PM"},
        {0LL, "1970-01-01 00:00:00.000 Thu Thursday Jan 12 AM"},
        {951825599000LL, "2000-02-29 11:59:59.000 Tue Tuesday Feb 11 AM"},
        {1709208000000LL, "2024-02-29 12:00:00.000 Thu Thursday Feb 12 PM"},
        {4107542400000LL, "2100-03-01 00:00:00.000 Mon Monday Mar 12 AM"},
        {13574646000000LL, "2400-02-29 23:00:00.000 Tue Tuesday Feb 11 PM"},
        {253402300799999LL, "9999-12-31 23:59:59.999 Fri Friday Dec 11 PM"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(fields(ms), text) << ms;
        EXPECT_EQ(millisecondsFromCivil(civilFromMilliseconds(ms)), ms) << text;
    }
    EXPECT_EQ(kFirstMs, cases[0].first);
    EXPECT_EQ(kLastMs, std::end(cases)[-1].first);
    EXPECT_EQ(kMs1601To1970, -cases[1].first);
}

// Every day from 1601 to 9999 follows the one before it: the day number
// round-trips, the weekday advances by one, the day of month by one or it
// starts a month of the right length, and February 29 exists exactly in the
// leap years. Each day, at a different time of day, is also checked against
// the C library's own conversion.
TEST(DateTime, EveryDayFrom1601To9999AgreesWithTheCLibrary) {
    auto isLeap = [](int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t first = daysFromCivil(1601, 1, 1), last = daysFromCivil(9999, 12, 31);
    CivilTime before = civilFromMilliseconds((first - 1) * 86400000);
    int64_t leapDays = 0, libraryChecks = 0;
    for (int64_t day = first; day <= last; ++day) {
        const int64_t ms = day * 86400000 + (day * 7919 % 86400 + 86400) % 86400 * 1000 + (day % 1000 + 1000) % 1000;
        const CivilTime t = civilFromMilliseconds(ms);
        ASSERT_EQ(daysFromCivil(t.year, t.month, t.day), day);
        ASSERT_EQ(millisecondsFromCivil(t), ms);
        ASSERT_EQ(t.weekday, (before.weekday + 1) % 7) << day;
        if (t.day == before.day + 1) {
            ASSERT_EQ(t.month, before.month);
            ASSERT_EQ(t.year, before.year);
        } else {
            const int length = monthDays[before.month - 1] + (before.month == 2 && isLeap(before.year));
            ASSERT_EQ(before.day, length) << before.year << "-" << before.month;
            ASSERT_EQ(t.day, 1);
            ASSERT_EQ(t.month, before.month % 12 + 1);
            ASSERT_EQ(t.year, before.year + (before.month == 12));
        }
        if (t.month == 2 && t.day == 29) {
            ASSERT_TRUE(isLeap(t.year)) << t.year;
            ++leapDays;
        }
        std::tm tm{};
        if (libraryTime(ms / 1000 - (ms % 1000 < 0), tm)) {
            ASSERT_EQ(tm.tm_year + 1900, t.year) << ms;
            ASSERT_EQ(tm.tm_mon + 1, t.month) << ms;
            ASSERT_EQ(tm.tm_mday, t.day) << ms;
            ASSERT_EQ(tm.tm_hour, t.hour) << ms;
            ASSERT_EQ(tm.tm_min, t.minute) << ms;
            ASSERT_EQ(tm.tm_sec, t.second) << ms;
            ASSERT_EQ(tm.tm_wday, t.weekday) << ms;
            ++libraryChecks;
        }
        before = t;
    }
    EXPECT_EQ(leapDays, 2036);  // Python: leap years from 1601 to 9999
#if defined(_WIN32)
    EXPECT_EQ(libraryChecks, daysFromCivil(3001, 1, 1));  // 1970 to 3000
#else
    EXPECT_EQ(libraryChecks, last - first + 1);
#endif
}

TEST(DateTime, FormatTokens) {
    // 2024-03-05 07:08:09.045, a Tuesday.
    const CivilTime t = civilFromMilliseconds(1709622489045LL);
    const std::pair<const char*, const char*> cases[] = {
        {"", "2024-03-05 07:08:09"},
        {"yyyy yy MM dd HH mm ss fff", "2024 24 03 05 07 08 09 045"},
        {"dddd ddd MMM", "Tuesday Tue Mar"},
        {"hh:mm tt", "07:08 AM"},
        {"unix", "1709622489"},
        {"yyyyMMdd_HHmmss", "20240305_070809"},
        // Longest token first; leftovers and other characters as they are.
        {"yyyyy", "2024y"},
        {"MMMM", "MarM"},
        {"ddddd", "Tuesdayd"},
        {"ffff", "045f"},
        {"y d M H h m s f t", "y d M H h m s f t"},
        {"Unix UNIX uni", "Unix UNIX uni"},
        {"%date% \\ \" 100%", "%date% \\ \" 100%"},
    };
    for (const auto& [format, text] : cases) EXPECT_EQ(formatDateTime(format, t, 1709622489), text) << format;
    // The 12-hour clock around midnight and noon.
    const std::pair<int, const char*> hours[] = {{0, "12 AM"}, {1, "01 AM"}, {11, "11 AM"}, {12, "12 PM"},
                                                 {13, "01 PM"}, {23, "11 PM"}};
    for (const auto& [hour, text] : hours) {
        CivilTime h = t;
        h.hour = hour;
        EXPECT_EQ(formatDateTime("hh tt", h, 0), text) << hour;
    }
    EXPECT_EQ(formatDateTime("unix", t, -1), "-1");

    // In a double-byte code page the second byte of a character may be an
    // ASCII letter ("\x83\x64" is one character in 932): it is part of
    // that character, never the start of a token. UTF-8 needs no such care
    // (its later bytes are never ASCII).
    const Encoding sjis = doubleByteEncoding({{0x81, 0x9F}, {0xE0, 0xFC}});
    EXPECT_EQ(formatDateTime("\x83" "dd", t, 0, sjis), "\x83" "dd");
    EXPECT_EQ(formatDateTime("\x83" "mmm", t, 0, sjis), "\x83" "m08");
    EXPECT_EQ(formatDateTime("\x83" "dd", t, 0), "\x83" "05");
    EXPECT_EQ(formatMistake("\x83" "mm", sjis), nullptr);
    EXPECT_NE(formatMistake("\x83" "mm"), nullptr);
    EXPECT_NE(formatMistake("\x83" "mmm", sjis), nullptr);
}

// The offset moves the clock reading by calendar seconds and the unix count
// by the same seconds; a reading outside the years 1 to 9999, or an offset
// too large for the arithmetic, prints nothing.
TEST(DateTime, OffsetMovesTheClock) {
    const int64_t noon = 1711886400000LL;  // 2024-03-31 12:00:00 as a clock reading
    const int64_t instant = noon - 7200000;  // the same moment in UTC, two hours behind (summer time)
    struct Case {
        int64_t clock;
        int64_t offset;
        const char* format;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {noon, 0, "", "2024-03-31 12:00:00"},
        // The day before is the same clock time, although that day was in
        // winter time and the real interval is 23 hours.
        {noon, -86400, "yyyy-MM-dd HH:mm unix", "2024-03-30 12:00 " + std::to_string(instant / 1000 - 86400)},
        {noon, 86400 * 366, "yyyy-MM-dd", "2025-04-01"},
        {noon, -1, "HH:mm:ss", "11:59:59"},
        {noon + 999, 1, "ss.fff", "01.999"},
        // The first and the last printable moment, and one step beyond each.
        {kFirstMs + 5000, -5, "yyyy-MM-dd HH:mm:ss.fff", "0001-01-01 00:00:00.000"},
        {kFirstMs + 5000, -6, "", std::nullopt},
        {kLastMs - 4000, 4, "yyyy-MM-dd HH:mm:ss.fff", "9999-12-31 23:59:59.999"},
        {kLastMs - 4000, 5, "", std::nullopt},
        {noon, INT64_MAX, "unix", std::nullopt},
        {noon, INT64_MIN, "unix", std::nullopt},
        {noon, INT64_MAX / 1000, "unix", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(formatNow(c.format, c.clock, c.clock == noon ? instant : c.clock, c.offset), c.text)
        << c.offset << " " << c.format;
}
