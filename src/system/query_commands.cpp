// The system queries. None takes an argument; the text rules (version
// table, processor name, display order) are in system/system_facts.h.
#include <windows.h>
#include <cpuid.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "frontend/result_text_win.h"
#include "settings/environment_win.h"
#include "system/system_facts.h"
#include "win32/device_context.h"

namespace batkit {

namespace {
std::vector<system::DisplaySize> desktopDisplays() {
    std::vector<system::DisplayDevice> devices;
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEA dd{};
        dd.cb = sizeof dd;
        if (!EnumDisplayDevicesA(nullptr, i, &dd, 0)) break;
        system::DisplayDevice dev;
        dev.stateFlags = dd.StateFlags;
        if (dd.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
            DEVMODEA dm{};
            dm.dmSize = sizeof dm;
            if (EnumDisplaySettingsA(dd.DeviceName, ENUM_CURRENT_SETTINGS, &dm))
                dev.mode = system::DisplaySize{static_cast<int32_t>(dm.dmPelsWidth), static_cast<int32_t>(dm.dmPelsHeight)};
        }
        devices.push_back(dev);
    }
    std::vector<system::DisplaySize> list = system::desktopList(devices);
    if (list.empty()) {
        // No display enumeration (or nothing attached): the primary screen's
        // metrics, provided a display device context can be made at all.
        if (const win32::CreatedDC dc(CreateDCA("DISPLAY", nullptr, nullptr, nullptr)); dc)
            list.push_back({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    }
    return list;
}
}  // namespace

// /getcomputername: the computer's name (at most 15 characters); nothing on
// failure, also when the name does not fit.
void cmdGetComputerName(Invocation& inv) {
    wchar_t buf[16] = {};
    DWORD size = 16;
    if (GetComputerNameW(buf, &size) && size < 16) inv.result = resultText(inv, std::wstring_view(buf, size));
    else inv.failSystem("the system gave no computer name", GetLastError());
}

// /getusername: the name of the user the process runs as; nothing on failure.
void cmdGetUserName(Invocation& inv) {
    std::vector<wchar_t> buf(1024, L'\0');
    DWORD size = static_cast<DWORD>(buf.size());
    if (GetUserNameW(buf.data(), &size) && size > 0 && size <= buf.size())
        inv.result = resultText(inv, std::wstring_view(buf.data(), size - 1));
    else inv.failSystem("the system gave no user name", GetLastError());
}

// /getcpuname: the processor's CPUID brand string without leading blanks;
// "Unknown CPU" when the processor has none.
void cmdGetCpuName(Invocation& inv) {
    unsigned regs[12] = {};
    unsigned top = __get_cpuid_max(0x80000000u, nullptr);
    if (top < 0x80000004u) {
        inv.result = system::cpuName(std::nullopt);
        return;
    }
    for (unsigned i = 0; i < 3; ++i)
        __cpuid(0x80000002u + i, regs[4 * i], regs[4 * i + 1], regs[4 * i + 2], regs[4 * i + 3]);
    char brand[48];
    std::memcpy(brand, regs, sizeof brand);
    inv.result = system::cpuName(std::string_view(brand, sizeof brand));
}

// /osversion: the version's name ("Windows 7", "Windows Server 2012",
// "Future Windows version" for any version not known) followed by " 64 Bit"
// when the variable ProgramW6432 is set to something other than spaces.
void cmdOsVersion(Invocation& inv) {
    std::optional<system::OsVersionFacts> facts;
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    if (GetVersionExA(&vi)) {
        facts = system::OsVersionFacts{vi.dwPlatformId, vi.dwMajorVersion, vi.dwMinorVersion, false};
        if (vi.dwPlatformId == VER_PLATFORM_WIN32_NT) {
            OSVERSIONINFOEXA ex{};
            ex.dwOSVersionInfoSize = sizeof ex;
            facts->workstation = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)) && ex.wProductType == VER_NT_WORKSTATION;
        }
    }
    inv.result = system::osVersionName(facts, settings::programW6432Set());
}

// /is64bit: "1" when the native processor architecture is not 32-bit x86,
// else "0".
void cmdIs64Bit(Invocation& inv) {
    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    inv.result = si.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL ? "1" : "0";
}

// /getdesktopwidth: the width of the primary display's current mode; the
// screen metrics when the displays cannot be listed, "0" when there is no
// display at all.
void cmdGetDesktopWidth(Invocation& inv) {
    const std::vector<system::DisplaySize> list = desktopDisplays();
    inv.result = formatDecimal(list.empty() ? 0 : list[0].width);
}

// /getdesktopheight: the height of the same mode, found the same way.
void cmdGetDesktopHeight(Invocation& inv) {
    const std::vector<system::DisplaySize> list = desktopDisplays();
    inv.result = formatDecimal(list.empty() ? 0 : list[0].height);
}

}  // namespace batkit
