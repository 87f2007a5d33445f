// Which HTTP proxy a download goes through: the proxy environment
// variables as curl reads them, else the user's system proxy setting (a
// fixed proxy and its bypass list). Pure: the values come in through a
// lookup and a reader, so the rules are tested on the host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace batkit::settings {

struct ProxyServer {
    std::string host;         // a name or an address; an IPv6 literal without its brackets
    uint16_t port = 0;
    std::string credentials;  // "user:password" with percent escapes decoded ("user:" without one); empty for none
};

struct ProxyRoute {
    enum class Kind {
        Direct,   // no proxy applies
        Proxy,    // through server
        Refused,  // a proxy is set but cannot be used (another scheme, a malformed value): no download
    };
    Kind kind = Kind::Direct;
    ProxyServer server;
    std::string variable;  // Refused: the variable that named the proxy
    std::string value;     // Refused: its value
};

// The user's system proxy setting: the proxy list and the bypass list as
// the system keeps them ("host:port", or "http=host:port;https=host:port";
// "<local>;*.example.com"). Empty strings when no fixed proxy is set.
struct SystemProxy {
    std::string proxies;
    std::string bypass;
};

// A proxy environment variable's value: "[http://][user[:password]@]host[:port][/]",
// the port 1080 when none is given; a user without a password has the
// empty one. Nothing for another scheme or a value that is no such URL (a
// bracketed host must be a valid IPv6 address).
std::optional<ProxyServer> parseProxyVariable(std::string_view value);

// no_proxy: entries separated by commas or blanks; "*" alone matches every
// host; an entry matches the host itself and every name below it (a
// leading "." is ignored: "example.com" and ".example.com" both match
// "example.com" and "a.example.com"); an address matches itself. Letters
// in any case; an IPv6 entry with or without brackets; a trailing "." of
// the host or the entry (the root of a fully qualified name) is ignored.
bool noProxyMatches(std::string_view list, std::string_view host);

// The system list's entry for the scheme: "https=" (or "http=") when the
// list names schemes, else the entry without a scheme; the port 80 when
// none is given. Nothing when the list has none for the scheme.
std::optional<ProxyServer> pickSystemProxy(std::string_view proxies, bool secure);

// The system bypass list: entries separated by ";" (or blanks or commas);
// "<local>" matches a host name without a dot; an entry with "*" matches
// as a pattern ("*.corp", "10.*"), any other one matches the host as it
// stands; letters in any case.
bool systemBypassMatches(std::string_view list, std::string_view host);

// Names of the proxy variables, in the order they are asked for.
inline constexpr const char* kHttpsProxyVariables[] = {"https_proxy", "HTTPS_PROXY"};
inline constexpr const char* kHttpProxyVariables[] = {"http_proxy", "HTTP_PROXY"};
inline constexpr const char* kAllProxyVariables[] = {"all_proxy", "ALL_PROXY"};
inline constexpr const char* kNoProxyVariables[] = {"no_proxy", "NO_PROXY"};

using VariableLookup = std::function<std::optional<std::string>(const char* name)>;
using SystemProxyReader = std::function<SystemProxy()>;

// Why a proxy variable's value cannot be used, in words for a reason
// ("" when it can be used; an empty or blank value counts as unset).
std::string proxyValueRefusal(std::string_view value);

// Why a no_proxy value cannot be used: an entry that is neither "*", a
// host name nor an address ("*.example.com", "10.0.0.0/8", "host:8080").
// "" when every entry can be used.
std::string noProxyRefusal(std::string_view list);

// A variable whose value cannot be used, and why.
struct RefusedSetting {
    std::string name;
    std::string value;
    std::string why;
};

// The first of the proxy variables a download goes by, for http or https
// URLs alike (a redirect may change the scheme), whose value cannot be
// used: the first set of https_proxy and HTTPS_PROXY, of http_proxy and
// HTTP_PROXY, of all_proxy and ALL_PROXY where one of the other two is not
// set, and, when any of those is set, of no_proxy and NO_PROXY. Nothing
// when each can be used.
std::optional<RefusedSetting> refusedProxySetting(const VariableLookup& variable);

// The route for a request to host (without brackets) over https (secure)
// or http. The first proxy variable set to something other than blanks
// for the scheme (https_proxy, HTTPS_PROXY, or http_proxy, HTTP_PROXY,
// then all_proxy, ALL_PROXY) decides, with no_proxy (or NO_PROXY) making
// hosts direct; when none is set, the system setting (read only then)
// decides with its bypass list.
ProxyRoute chooseProxy(bool secure, std::string_view host, const VariableLookup& variable,
                       const SystemProxyReader& system);

}  // namespace batkit::settings
