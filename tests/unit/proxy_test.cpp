// The proxy rules: the variables' form, no_proxy, the system list and its
// bypass list, and which source decides.
#include "settings/proxy.h"

#include <gtest/gtest.h>

#include <map>

#include "settings/settings.h"

using namespace batkit::settings;

TEST(Proxy, VariableForms) {
    struct Case {
        const char* value;
        bool valid;
        const char* host = "";
        uint16_t port = 0;
        const char* credentials = "";
    };
    const Case cases[] = {
        {"proxy.corp:3128", true, "proxy.corp", 3128},
        {"http://proxy.corp:3128/", true, "proxy.corp", 3128},
        {"HTTP://proxy.corp", true, "proxy.corp", 1080},
        {"  10.0.0.1:8080  ", true, "10.0.0.1", 8080},
        {"http://[::1]:3128", true, "::1", 3128},
        {"http://user:pa%40ss@p:1", true, "p", 1, "user:pa@ss"},
        {"http://a@b:c@p:1", true, "p", 1, "a@b:c"},  // the last "@" ends the credentials
        // A user without a password sends the empty one, as Basic credentials have it.
        {"http://user@p", true, "p", 1080, "user:"},
        {"http://:pw@p", true, "p", 1080, ":pw"},
        {"http://u%3Ax@p", true, "p", 1080, "u:x:"},  // split where written, then decoded
        {"http://@p", true, "p", 1080, ""},
        {"[2001:db8::1]:3128", true, "2001:db8::1", 3128},
        {"[:::::1]:3128", false},  // brackets around no valid address
        {"[1:2:3:4:5:6:7:8:9]", false},
        {"socks5://p:1080", false},
        {"https://p:443", false},
        {"p:0", false},
        {"p:65536", false},
        {"p:x", false},
        {"p q:1", false},
        {"http://", false},
        {"[::1", false},
        {"http://u:%4@p", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::optional<ProxyServer> s = parseProxyVariable(c.value);
        ASSERT_EQ(s.has_value(), c.valid);
        if (!s) continue;
        EXPECT_EQ(s->host, c.host);
        EXPECT_EQ(s->port, c.port);
        EXPECT_EQ(s->credentials, c.credentials);
    }
}

TEST(Proxy, NoProxyAndBypassLists) {
    const std::tuple<const char*, const char*, bool> noProxy[] = {
        {"*", "anything.example", true},
        {"example.com", "example.com", true},
        {"example.com", "a.b.Example.COM", true},
        {".example.com", "example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil", false},
        {"localhost, 127.0.0.1,::1", "127.0.0.1", true},
        {"localhost, 127.0.0.1,::1", "::1", true},
        {"[::1]", "::1", true},
        {"127.0.0.1", "127.0.0.12", false},
        {"a,b , c", "c", true},
        {"", "h", false},
        {"*.example.com", "a.example.com", false},  // no patterns here; "*" stands alone
        // The root's "." of a fully qualified name, on either side.
        {"example.com", "example.com.", true},
        {"example.com", "a.Example.com.", true},
        {"example.com.", "example.com", true},
        {".example.com.", "a.example.com", true},
        {"example.com", "example.com..", false},
        {"example.com.", "badexample.com", false},
    };
    for (const auto& [list, host, match] : noProxy) EXPECT_EQ(noProxyMatches(list, host), match) << list << " " << host;

    const std::tuple<const char*, const char*, bool> bypass[] = {
        {"<local>", "intranet", true},
        {"<local>", "intranet.corp", false},
        {"<local>", "::1", false},
        {"*.corp;10.*", "wiki.CORP", true},
        {"*.corp;10.*", "10.1.2.3", true},
        {"*.corp;10.*", "corp", false},
        {"host.example", "host.example", true},
        {"host.example", "a.host.example", false},
        {"  a ; b ", "b", true},
        {"", "h", false},
    };
    for (const auto& [list, host, match] : bypass)
        EXPECT_EQ(systemBypassMatches(list, host), match) << list << " " << host;
}

TEST(Proxy, SystemListEntries) {
    // Returns "-" when no entry fits, so that a missing proxy can be compared as text like the
    // others.
    auto pick = [](const char* list, bool secure) {
        const std::optional<ProxyServer> s = pickSystemProxy(list, secure);
        return s ? s->host + ":" + std::to_string(s->port) : std::string("-");
    };
    EXPECT_EQ(pick("proxy:3128", false), "proxy:3128");
    EXPECT_EQ(pick("proxy:3128", true), "proxy:3128");
    // The default port here is 80, unlike the 1080 of the variables.
    EXPECT_EQ(pick("proxy", true), "proxy:80");
    EXPECT_EQ(pick("http=h1:1;https=h2:2", false), "h1:1");
    EXPECT_EQ(pick("http=h1:1;https=h2:2", true), "h2:2");
    EXPECT_EQ(pick("http=h1:1", true), "-");
    // An entry without a scheme name serves both kinds of request, while one named for another
    // scheme is passed over.
    EXPECT_EQ(pick("ftp=f:1;p:2", true), "p:2");
    EXPECT_EQ(pick("https=http://h2:2/", true), "h2:2");
    EXPECT_EQ(pick("socks=s:1", true), "-");
    EXPECT_EQ(pick("", false), "-");
}

TEST(Proxy, TheVariablesDecideBeforeTheSystemSetting) {
    struct Case {
        std::map<std::string, std::string> variables;
        SystemProxy system;
        bool secure;
        const char* host;
        const char* route;  // "direct", "refused" or host:port
        bool readsSystem = false;
    };
    const SystemProxy none;
    const SystemProxy corp{"sys:8080", "<local>;*.corp"};
    const Case cases[] = {
        {{}, none, true, "h", "direct", true},
        {{{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}}, none, true, "h", "a:1"},
        {{{"HTTPS_PROXY", "b:2"}}, none, true, "h", "b:2"},
        {{{"https_proxy", "  "}, {"HTTPS_PROXY", "b:2"}}, none, true, "h", "b:2"},  // blank counts as unset
        {{{"http_proxy", "a:1"}}, none, true, "h", "direct", true},                       // not for https
        {{{"https_proxy", "a:1"}}, none, false, "h", "direct", true},
        {{{"HTTP_PROXY", "c:3"}}, none, false, "h", "c:3"},
        {{{"all_proxy", "d:4"}, {"ALL_PROXY", "e:5"}}, none, false, "h", "d:4"},
        {{{"ALL_PROXY", "e:5"}}, none, true, "h", "e:5"},
        {{{"https_proxy", "a:1"}, {"all_proxy", "d:4"}}, none, true, "h", "a:1"},
        {{{"https_proxy", "a:1"}, {"no_proxy", "h"}}, corp, true, "h", "direct"},  // no fallback to the system
        {{{"https_proxy", "a:1"}, {"NO_PROXY", "*"}}, none, true, "h", "direct"},
        {{{"https_proxy", "a:1"}, {"no_proxy", "x"}, {"NO_PROXY", "h"}}, none, true, "h", "a:1"},
        {{{"https_proxy", "socks5://a:1"}}, corp, true, "h", "refused https_proxy=socks5://a:1"},
        {{{"ALL_PROXY", "[:::1]:8"}}, none, false, "h", "refused ALL_PROXY=[:::1]:8"},
        {{}, corp, true, "h.example", "sys:8080", true},
        {{}, corp, false, "wiki.corp", "direct", true},
        {{}, corp, false, "intranet", "direct", true},
        {{{"no_proxy", "h.example"}}, corp, true, "h.example", "sys:8080", true},  // no_proxy is for the variables
        {{}, SystemProxy{"http=p:1", ""}, true, "h", "direct", true},
        {{}, SystemProxy{"socks=s:1", ""}, false, "h", "direct", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        bool systemRead = false;
        const ProxyRoute r = chooseProxy(
            c.secure, c.host,
            [&](const char* name) -> std::optional<std::string> {
                auto it = c.variables.find(name);
                if (it == c.variables.end()) return std::nullopt;
                return it->second;
            },
            [&] {
                systemRead = true;
                return c.system;
            });
        std::string got = r.kind == ProxyRoute::Kind::Direct    ? "direct"
                          : r.kind == ProxyRoute::Kind::Refused ? "refused " + r.variable + "=" + r.value
                                                                : r.server.host + ":" + std::to_string(r.server.port);
        EXPECT_EQ(got, c.route);
        EXPECT_EQ(systemRead, c.readsSystem);  // only when no variable decides
    }
}

// Every proxy variable the rules ask for is in the list of variables the program reads.
TEST(Proxy, EveryVariableIsListed) {
    // The braced list compiles only while the four arrays have the same type, so they must keep
    // equal lengths.
    for (const auto* names : {&kHttpsProxyVariables, &kHttpProxyVariables, &kAllProxyVariables, &kNoProxyVariables})
        for (const char* name : *names) {
            bool listed = false;
            // The view makes this compare characters rather than pointers. The spelling must match
            // exactly, so each upper-case and lower-case form needs its own entry in kVariables.
            for (const Variable& v : kVariables) listed |= std::string_view(v.name) == name;
            EXPECT_TRUE(listed) << name;
        }
}
