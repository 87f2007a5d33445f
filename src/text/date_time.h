// Calendar arithmetic and date formatting for /now, without any regional
// setting: the proleptic Gregorian calendar in 64-bit integers, English
// names, and a small format language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/characters.h"

namespace batkit::text {

struct CivilTime {
    int64_t year = 1970;
    int month = 1;        // 1..12
    int day = 1;          // 1..31
    int hour = 0;         // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;      // 0 = Sunday .. 6 = Saturday
};

// Days from 1970-01-01 to the date (negative before it), for any year.
int64_t daysFromCivil(int64_t year, int month, int day);

// The calendar fields of a count of milliseconds since 1970-01-01 00:00
// (negative before it). Valid for the whole int64 range.
CivilTime civilFromMilliseconds(int64_t ms);

// Milliseconds from 1970-01-01 00:00 to the fields (weekday is ignored).
int64_t millisecondsFromCivil(const CivilTime& t);

// Windows file times count 100 ns from 1601-01-01 00:00.
constexpr int64_t kMs1601To1970 = 11644473600000;

// The first and the last millisecond /now prints: 0001-01-01 00:00:00.000
// to 9999-12-31 23:59:59.999.
constexpr int64_t kFirstMs = -62135596800000;
constexpr int64_t kLastMs = 253402300799999;

// Formats the fields with these tokens, longest first at each position:
// yyyy yy MM MMM dd ddd dddd HH hh mm ss fff tt unix; any other character
// stands for itself. An empty format is "yyyy-MM-dd HH:mm:ss". unixSeconds
// is what "unix" prints. The format is read in whole characters of its
// encoding, so the second byte of a double-byte character is never taken
// for a token's letter.
std::string formatDateTime(std::string_view format, const CivilTime& t, int64_t unixSeconds,
                           const Encoding& encoding = singleByteEncoding());

// A format that most likely says something else than its writer meant:
// "mm" (minutes) with no hour, as in "yyyy-mm-dd", or "YYYY", "YY" or "DD",
// which are text and not fields. The words that say so, after the format
// in quotes; nullptr for a format without such a slip.
const char* formatMistake(std::string_view format, const Encoding& encoding = singleByteEncoding());

// /now's core. clockMs is the current clock reading of the chosen zone
// (local or UTC) as milliseconds since 1970 counted as if every day had
// 86400 seconds; instantMs is the same moment in UTC. The offset moves the
// clock reading by whole calendar seconds (so -86400 is the same clock time
// the day before, whatever daylight saving change lies between) and the
// "unix" count by the same seconds. nullopt when the shifted reading falls
// outside the years 1 to 9999.
std::optional<std::string> formatNow(std::string_view format, int64_t clockMs, int64_t instantMs,
                                     int64_t offsetSeconds, const Encoding& encoding = singleByteEncoding());

}  // namespace batkit::text
