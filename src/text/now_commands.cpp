// /now: the current date and time in a fixed format language, independent
// of the regional settings.
#include <windows.h>

#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "text/date_time.h"
#include "text/local_time_win.h"
#include "text/text_encoding_win.h"

namespace batkit {

namespace {

bool isUtcKeyword(const std::string& text) {
    if (text.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if ((text[i] | 0x20) != "utc"[i]) return false;
    return true;
}

}  // namespace

// /now [format] [offset] [utc]: prints the local date and time (UTC when
// arg3 is "utc" in any letter case), with the clock moved by offset seconds
// (parseInteger; -86400 is the same clock time yesterday, also across a
// daylight saving change), in the format of arg1 (tokens yyyy yy MM MMM dd
// ddd dddd HH hh mm ss fff tt unix; other characters stand for themselves;
// empty means "yyyy-MM-dd HH:mm:ss"). "unix" is the real count of seconds
// since 1970 (UTC) plus the offset. Prints nothing when the moved clock
// leaves the years 1 to 9999, or when the system cannot convert the time to
// the local zone.
void cmdNow(Invocation& inv) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    const int64_t instantMs = static_cast<int64_t>(ticks / 10000) - text::kMs1601To1970;
    int64_t clockMs = instantMs;
    const int64_t offset = readNumber(inv, inv.arg2, true);
    if (!inv.arg3.empty() && !isUtcKeyword(inv.arg3))
        inv.fail(Outcome::Usage, inQuotes(inv.arg3) + " is not utc (leave it out for local time)");
    const text::Encoding& encoding = text::textEncoding();
    if (const char* hint = text::formatMistake(inv.text(1), encoding)) inv.fail(Outcome::Usage, inQuotes(inv.arg1) + hint);
    if (!isUtcKeyword(inv.arg3)) {
        const auto local = text::zoneClockMs(instantMs, nullptr);
        if (!local) return inv.fail(Outcome::Access, "the system cannot convert the time to the local zone");
        clockMs = *local;
    }
    if (auto shown = text::formatNow(inv.arg1, clockMs, instantMs, offset, encoding)) inv.result = *shown;
    else inv.fail(Outcome::Usage, "the clock moved by " + inQuotes(inv.arg2) + " seconds leaves the years 1 to 9999");
}

}  // namespace batkit
