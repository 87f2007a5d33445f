#include "settings/proxy_win.h"

#include <windows.h>
#include <winhttp.h>

#include "settings/environment_win.h"
#include "settings/settings.h"
#include "win32/wide_text.h"

namespace batkit::settings {

namespace {

// The text of a string WinHTTP allocated, which is freed here.
std::string takeText(LPWSTR text) {
    if (!text) return {};
    std::string out = win32::toCodePage(std::wstring_view(text), CP_ACP);  // as the variables are read
    GlobalFree(text);
    return out;
}

// The fixed proxy of the user's setting; an automatic configuration (a
// script or detection) is not followed, so it reads as no proxy.
SystemProxy readSystemProxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
    takeText(config.lpszAutoConfigUrl);
    SystemProxy setting;
    setting.proxies = takeText(config.lpszProxy);
    setting.bypass = takeText(config.lpszProxyBypass);
    return setting;
}

}  // namespace

ProxyRoute proxyRoute(bool secure, const std::string& host) {
    return chooseProxy(secure, host, readVariable, readSystemProxy);
}

std::optional<std::string> refusedProxyReason() {
    const std::optional<RefusedSetting> refused = refusedProxySetting(readVariable);
    if (!refused) return std::nullopt;
    // The words again from the values in the line's own code page: the
    // rules look at ASCII alone, so they refuse the same setting.
    const std::optional<RefusedSetting> shown = refusedProxySetting(
        [](const char* name) -> std::optional<std::string> { return shownVariable(name); });
    const RefusedSetting& words = shown && shown->name == refused->name ? *shown : *refused;
    return badSettingReason(words.name, words.value, words.why);
}

}  // namespace batkit::settings
