#include "settings/proxy.h"

#include <vector>

#include "text/ascii.h"
#include "text/ip_address.h"

namespace batkit::settings {

namespace {

using text::equalsNoCase;
using text::hexDigitValue;
using text::lowerAscii;
using text::trimBlanks;

// The size test comes first because the subtraction would wrap for a tail longer than text.
bool endsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && equalsNoCase(text.substr(text.size() - tail.size()), tail);
}

bool onlyBlanks(std::string_view text) { return trimBlanks(text).empty(); }

// The pieces of list between any of the separators, blanks trimmed, empty ones skipped.
std::vector<std::string_view> entries(std::string_view list, std::string_view separators) {
    // The views point into list, so they are valid only as long as its characters are.
    std::vector<std::string_view> out;
    size_t start = 0;
    // A list ending in a separator leaves start equal to its size; substr accepts that and gives
    // an empty piece, which is skipped.
    while (start <= list.size()) {
        const size_t end = list.find_first_of(separators, start);
        const size_t length = end == std::string_view::npos ? end : end - start;
        const std::string_view entry = trimBlanks(list.substr(start, length));
        if (!entry.empty()) out.push_back(entry);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// Strips only a complete pair: "[::1]" gives "::1", while "[::1" stays as it is.
std::string_view withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// Decodes in a single pass, so "%2540" becomes "%40" and is not decoded again. One bad escape
// rejects the whole text.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" fails here, with i + 2 equal to the size of
        // 2.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return out;
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// "host[:port]" or "[v6]:port" as proxies are written, with the port when
// none is given.
std::optional<ProxyServer> hostAndPort(std::string_view text, uint16_t defaultPort) {
    ProxyServer server;
    std::string_view host = text, port;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
        if (!text::isIpv6Address(host)) return std::nullopt;
    } else {
        const size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
        for (char c : host)
            if (!isHostChar(c)) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (!port.empty() && value == 0) return std::nullopt;
    server.host = std::string(host);
    server.port = port.empty() ? defaultPort : static_cast<uint16_t>(value);
    return server;
}

// A proxy written as a URL or as its authority alone: the text without
// "http://" (any case) and a trailing "/"; nothing for another scheme.
std::optional<std::string_view> proxyAuthority(std::string_view text) {
    const size_t marker = text.find("://");
    if (marker != std::string_view::npos) {
        if (!equalsNoCase(text.substr(0, marker), "http")) return std::nullopt;
        text.remove_prefix(marker + 3);
    }
    // Only one slash goes; a path left behind fails later, since hostAndPort takes "/" neither in
    // a host nor in a port.
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

// A "*" pattern against text, letters in any case.
bool patternMatches(std::string_view pattern, std::string_view text) {
    // star is the last "*" seen and resume the text position where its run ends. On a mismatch
    // that run grows by one character and matching restarts after the star. With "*.corp" and
    // "a.b.corp", the "." at 1 matches, "b" fails against "c", and the run grows until the "." at
    // 3 fits.
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Text is used up here, so the pattern matches only if nothing but stars was left of it.
    return p == pattern.size();
}

struct SetVariable {
    const char* name;
    std::string value;
};

// The first of the variables set to something other than blanks.
std::optional<SetVariable> firstSet(const VariableLookup& variable, const char* const (&names)[2]) {
    for (const char* name : names) {
        std::optional<std::string> value = variable(name);
        if (value && !onlyBlanks(*value)) return SetVariable{name, std::move(*value)};
    }
    return std::nullopt;
}

// A host name without the "." that ends a fully qualified one.
std::string_view withoutRootDot(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    return host;
}

// A no_proxy entry names a host or an address: "*", a host name (with or
// without a leading or a trailing "."), an IPv4 address, or an IPv6 one
// with or without its brackets.
bool usableNoProxyEntry(std::string_view entry) {
    if (entry == "*") return true;
    const std::string_view bare = withoutBrackets(entry);
    if (bare.find(':') != std::string_view::npos) return text::isIpv6Address(bare);
    if (bare.size() != entry.size()) return false;  // brackets around no IPv6 address
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (withoutRootDot(entry).empty()) return false;
    for (char c : entry)
        if (!isHostChar(c)) return false;
    return true;
}

// A missing server means Refused, not Direct, so a malformed proxy variable stops the download
// instead of silently going around the proxy.
ProxyRoute routeThrough(std::optional<ProxyServer> server) {
    ProxyRoute route;
    if (!server) {
        route.kind = ProxyRoute::Kind::Refused;
        return route;
    }
    route.kind = ProxyRoute::Kind::Proxy;
    route.server = std::move(*server);
    return route;
}

}  // namespace

std::optional<ProxyServer> parseProxyVariable(std::string_view text) {
    const std::optional<std::string_view> authority = proxyAuthority(trimBlanks(text));
    if (!authority) return std::nullopt;
    std::string_view value = *authority;
    std::string credentials;
    const size_t at = value.rfind('@');
    if (at != std::string_view::npos) {
        // The user and the password are split at the first ":" as
        // written, before decoding, so "%3A" stays part of a name; Basic
        // credentials are "user:password" also when the password is empty.
        const std::string_view userInfo = value.substr(0, at);
        const size_t colon = userInfo.find(':');
        const std::optional<std::string> user = percentDecoded(userInfo.substr(0, colon));
        const std::optional<std::string> password =
            percentDecoded(colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1));
        if (!user || !password) return std::nullopt;
        if (!userInfo.empty()) credentials = *user + ":" + *password;
        value.remove_prefix(at + 1);
    }
    std::optional<ProxyServer> server = hostAndPort(value, 1080);
    if (server) server->credentials = std::move(credentials);
    return server;
}

bool noProxyMatches(std::string_view list, std::string_view host) {
    host = withoutRootDot(withoutBrackets(host));
    for (std::string_view entry : entries(list, ", \t")) {
        if (entry == "*") return true;
        entry = withoutRootDot(withoutBrackets(entry));
        while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        if (entry.empty()) continue;
        if (equalsNoCase(host, entry)) return true;
        if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' && endsWithNoCase(host, entry))
            return true;
    }
    return false;
}

std::optional<ProxyServer> pickSystemProxy(std::string_view proxies, bool secure) {
    const std::string_view wanted = secure ? "https" : "http";
    std::optional<std::string_view> plain, named;
    for (std::string_view entry : entries(proxies, "; \t")) {
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (!plain) plain = entry;
        } else if (!named && equalsNoCase(trimBlanks(entry.substr(0, equals)), wanted)) {
            named = trimBlanks(entry.substr(equals + 1));
        }
    }
    // An entry naming the scheme wins wherever it stands in the list; among equals the first one
    // counts.
    std::optional<std::string_view> chosen = named ? named : plain;
    if (!chosen) return std::nullopt;
    const std::optional<std::string_view> authority = proxyAuthority(*chosen);
    if (!authority) return std::nullopt;
    return hostAndPort(*authority, 80);
}

bool systemBypassMatches(std::string_view list, std::string_view host) {
    host = withoutBrackets(host);
    for (std::string_view entry : entries(list, "; \t,")) {
        if (equalsNoCase(entry, "<local>")) {
            // The colon test keeps IPv6 literals, which may have no dot, from passing as local
            // names.
            if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos) return true;
            continue;
        }
        if (patternMatches(withoutBrackets(entry), host)) return true;
    }
    return false;
}

std::string proxyValueRefusal(std::string_view value) {
    if (onlyBlanks(value) || parseProxyVariable(value)) return {};
    const std::string_view text = trimBlanks(value);
    const size_t marker = text.find("://");
    if (marker != std::string_view::npos && !equalsNoCase(text.substr(0, marker), "http"))
        return "only an http:// proxy can be used";
    return "a proxy is host[:port] with the port 1 to 65535, with user:password@ and http:// in front where needed";
}

std::string noProxyRefusal(std::string_view list) {
    for (std::string_view entry : entries(list, ", \t"))
        if (!usableNoProxyEntry(entry))
            return "\"" + std::string(entry) + "\" is no host name or address (\"*\" stands alone for every host)";
    return {};
}

std::optional<RefusedSetting> refusedProxySetting(const VariableLookup& variable) {
    const std::optional<SetVariable> https = firstSet(variable, kHttpsProxyVariables);
    const std::optional<SetVariable> http = firstSet(variable, kHttpProxyVariables);
    const std::optional<SetVariable> all = firstSet(variable, kAllProxyVariables);
    for (const std::optional<SetVariable>* set : {&https, &http, &all}) {
        if (!*set || (set == &all && https && http)) continue;
        if (std::string why = proxyValueRefusal((*set)->value); !why.empty())
            return RefusedSetting{(*set)->name, (*set)->value, std::move(why)};
    }
    if (!https && !http && !all) return std::nullopt;  // no_proxy only counts beside a proxy
    const std::optional<SetVariable> noProxy = firstSet(variable, kNoProxyVariables);
    if (!noProxy) return std::nullopt;
    std::string why = noProxyRefusal(noProxy->value);
    if (why.empty()) return std::nullopt;
    return RefusedSetting{noProxy->name, noProxy->value, std::move(why)};
}

ProxyRoute chooseProxy(bool secure, std::string_view host, const VariableLookup& variable,
                       const SystemProxyReader& system) {
    std::optional<SetVariable> set = firstSet(variable, secure ? kHttpsProxyVariables : kHttpProxyVariables);
    if (!set) set = firstSet(variable, kAllProxyVariables);
    if (set) {
        const std::optional<SetVariable> noProxy = firstSet(variable, kNoProxyVariables);
        if (noProxy && noProxyMatches(noProxy->value, host)) return {};
        ProxyRoute route = routeThrough(parseProxyVariable(set->value));
        if (route.kind == ProxyRoute::Kind::Refused) {
            route.variable = set->name;
            route.value = std::move(set->value);
        }
        return route;
    }
    const SystemProxy setting = system();
    if (onlyBlanks(setting.proxies) || systemBypassMatches(setting.bypass, host)) return {};
    std::optional<ProxyServer> server = pickSystemProxy(setting.proxies, secure);
    if (!server) return {};  // the list names no proxy for this scheme: direct, as the system goes
    return routeThrough(std::move(server));
}

}  // namespace batkit::settings
