// Conversions between UTC and the local time that zip archives store, all
// with one reading of the system's time zone: asked without one, the system
// reads the zone afresh for every file.
#pragma once

#include <windows.h>

namespace batkit::transform {

class LocalZone {
public:
    LocalZone() : known_(GetTimeZoneInformation(&zone_) != TIME_ZONE_ID_INVALID) {}

    bool toLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) const {
        return SystemTimeToTzSpecificLocalTime(zone(), &utc, &local);
    }
    bool toUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) const {
        return TzSpecificLocalTimeToSystemTime(zone(), &local, &utc);
    }

private:
    // Without a reading, the system's current zone at each call.
    const TIME_ZONE_INFORMATION* zone() const { return known_ ? &zone_ : nullptr; }

    TIME_ZONE_INFORMATION zone_{};
    bool known_;
};

}  // namespace batkit::transform
