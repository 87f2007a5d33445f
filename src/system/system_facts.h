// The text rules of the system queries, apart from the platform calls that
// supply their raw values: the version name, the processor name and the
// order of the attached displays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batkit::system {

struct OsVersionFacts {
    uint32_t platformId = 0;  // 1: Windows 9x, 2: NT
    uint32_t major = 0;
    uint32_t minor = 0;
    bool workstation = false;  // NT product type 1
};

// The name from the version table ("Future Windows version" for anything
// not listed, and when the version could not be read at all), followed by
// " 64 Bit" when sixtyFourBit (the system says it is 64-bit Windows).
std::string osVersionName(const std::optional<OsVersionFacts>& facts, bool sixtyFourBit);

// The processor's 48-byte brand string up to its first zero byte, without
// leading spaces and tabs; "Unknown CPU" when there is none.
std::string cpuName(const std::optional<std::string_view>& brand);

struct DisplaySize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const DisplaySize&) const = default;
};

constexpr uint32_t kAttachedToDesktop = 1;  // DISPLAY_DEVICE_ATTACHED_TO_DESKTOP
constexpr uint32_t kPrimaryDevice = 4;      // DISPLAY_DEVICE_PRIMARY_DEVICE

struct DisplayDevice {
    uint32_t stateFlags = 0;
    std::optional<DisplaySize> mode;  // the current mode, when it could be read
};

// One entry per device attached to the desktop, in enumeration order except
// that the primary device takes entry 0. A device whose mode could not be
// read keeps a 0 x 0 entry. With no device marked primary the first attached
// one leads.
std::vector<DisplaySize> desktopList(const std::vector<DisplayDevice>& devices);

}  // namespace batkit::system
