/*
 * Turns raw version, processor and display values into names and an ordered list, working only on
 * its arguments. The version name is chosen by platform id first, then by version numbers. The
 * display list is built in two passes, because the place of the first entry depends on whether a
 * primary device follows later.
 */
#include "system/system_facts.h"

namespace batkit::system {

namespace {
const char kFuture[] = "Future Windows version";

const char* ntName(const OsVersionFacts& v) {
    switch (v.major) {
    case 3: return "Windows NT3";
    case 4: return "Windows NT4";
    case 5:
        if (v.minor == 0) return "Windows 2000";
        if (v.minor == 1) return "Windows XP";
        // The only minor version of 5 where the product type matters: 5.2 is also the 64-bit XP.
        if (v.minor == 2) return v.workstation ? "Windows XP" : "Windows Server 2003";
        return kFuture;
    case 6:
        if (v.minor == 0) return v.workstation ? "Windows Vista" : "Windows Server 2008";
        if (v.minor == 1) return v.workstation ? "Windows 7" : "Windows Server 2008 R2";
        if (v.minor == 2) return v.workstation ? "Windows 8" : "Windows Server 2012";
        return kFuture;
    // Major 10 ends here too, as does anything below 3.
    default: return kFuture;
    }
}

const char* nineXName(uint32_t minor) {
    switch (minor) {
    case 0: return "Windows 95";
    case 10: return "Windows 98";
    case 90: return "Windows ME";
    default: return kFuture;
    }
}
}  // namespace

std::string osVersionName(const std::optional<OsVersionFacts>& facts, bool sixtyFourBit) {
    // This name stays when facts is empty or the platform id is neither 1 nor 2.
    std::string name = kFuture;
    if (facts && facts->platformId == 1) name = nineXName(facts->minor);
    else if (facts && facts->platformId == 2) name = ntName(*facts);
    // The fallback name gets the suffix as well.
    if (sixtyFourBit) name += " 64 Bit";
    return name;
}

std::string cpuName(const std::optional<std::string_view>& brand) {
    if (!brand) return "Unknown CPU";
    // Without a zero byte find gives npos, and substr then keeps the whole text.
    std::string_view s = brand->substr(0, brand->find('\0'));
    const size_t first = s.find_first_not_of(" \t");
    // A brand of only blanks gives an empty string, not "Unknown CPU".
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::vector<DisplaySize> desktopList(const std::vector<DisplayDevice>& devices) {
    std::vector<const DisplayDevice*> attached;
    bool anyPrimary = false;
    for (const DisplayDevice& d : devices) {
        if (!(d.stateFlags & kAttachedToDesktop)) continue;
        attached.push_back(&d);
        if (d.stateFlags & kPrimaryDevice) anyPrimary = true;
    }
    std::vector<DisplaySize> list(attached.size());
    // Entry 0 is held back for the primary: attached devices A, B (primary), C get entries 1, 0,
    // 2.
    size_t next = anyPrimary ? 1 : 0;
    bool primaryPlaced = false;
    for (const DisplayDevice* d : attached) {
        size_t slot;
        if ((d->stateFlags & kPrimaryDevice) && !primaryPlaced) {
            slot = 0;
            primaryPlaced = true;
        } else {
            slot = next++;  // also a second device flagged primary
        }
        // The slot is used up even without a mode, so later devices keep their positions.
        if (slot < list.size() && d->mode) list[slot] = *d->mode;
    }
    return list;
}

}  // namespace batkit::system
