// The clock reading of a time zone at a UTC instant, through the system's
// own conversion (its daylight saving rules included).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "text/date_time.h"

namespace batkit::text {

// Milliseconds since 1970, counted as if every day had 86400 seconds, that
// the zone's clock shows at utcMs (milliseconds since 1970 in UTC). zone
// nullptr is the system's current zone. nullopt when the system cannot
// convert the moment.
inline std::optional<int64_t> zoneClockMs(int64_t utcMs, const TIME_ZONE_INFORMATION* zone) {
    const uint64_t ticks = static_cast<uint64_t>(utcMs + kMs1601To1970) * 10000;
    const FILETIME utcFile{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{}, local{};
    FILETIME localFile{};
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(zone, &utc, &local) ||
        !SystemTimeToFileTime(&local, &localFile))
        return std::nullopt;
    const uint64_t localTicks = (uint64_t{localFile.dwHighDateTime} << 32) | localFile.dwLowDateTime;
    return static_cast<int64_t>(localTicks / 10000) - kMs1601To1970;
}

}  // namespace batkit::text
