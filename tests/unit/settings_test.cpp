// The settings parsers, the rule for values that cannot be used, and the
// README's list of environment variables against the program's own list.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"

using namespace batkit::settings;

TEST(Settings, ProgramW6432CountsWhenItHoldsMoreThanSpaces) {
    const struct {
        std::optional<std::string_view> value;
        bool set;
    } cases[] = {
        {std::nullopt, false}, {"", false},   {"   ", false}, {"C:\\Program Files", true},
        {" x ", true},         {"\t", true},  // only spaces are blank
    };
    for (const auto& c : cases) EXPECT_EQ(parseProgramW6432(c.value), c.set) << (c.value ? *c.value : "(unset)");
}

TEST(Settings, ErrorModeIsQuietUnlessOneOrTwo) {
    // Scripts that never heard of the setting keep exit code 0 and a
    // silent standard error, whatever else the variable holds.
    const struct {
        std::optional<std::string_view> value;
        ErrorMode mode;
    } cases[] = {
        {std::nullopt, ErrorMode::Quiet}, {"", ErrorMode::Quiet},       {"0", ErrorMode::Quiet},
        {"1", ErrorMode::ExitCode},       {" 1 ", ErrorMode::ExitCode}, {"2", ErrorMode::Reason},
        {"3", ErrorMode::Quiet},          {"yes", ErrorMode::Quiet},    {"12", ErrorMode::Quiet},
        {"\t2", ErrorMode::Quiet},
    };
    for (const auto& c : cases) EXPECT_EQ(parseErrorMode(c.value), c.mode) << (c.value ? *c.value : "(unset)");
}

TEST(Settings, DialogTimeoutIsDecimalSecondsUpToADay) {
    const struct {
        std::optional<std::string_view> value;
        std::optional<uint32_t> seconds;  // nullopt: cannot be used
    } cases[] = {
        {std::nullopt, 0u}, {"", 0u},     {"  ", 0u},    {"0", 0u},           {"30", 30u},
        {" 30 ", 30u},      {"1", 1u},    {"86400", 86400u}, {"00030", 30u},
        {"86401", std::nullopt}, {"-1", std::nullopt}, {"+30", std::nullopt}, {"abc", std::nullopt},
        {"1.5", std::nullopt},   {"30s", std::nullopt}, {"3 0", std::nullopt}, {"\t30", std::nullopt},
        {"$1E", std::nullopt},   {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDialogTimeout(c.value), c.seconds) << (c.value ? *c.value : "(unset)");
}

TEST(Settings, TitleMatchIsOneOfThreeWordsOrRefused) {
    // A value that names no mode is refused rather than read as exact, so
    // a misspelt "contains" cannot quietly act on whole titles only.
    const struct {
        std::optional<std::string_view> value;
        std::optional<TitleMatch> match;
    } cases[] = {
        {std::nullopt, TitleMatch::Exact}, {"", TitleMatch::Exact},          {"  ", TitleMatch::Exact},
        {"exact", TitleMatch::Exact},      {"EXACT", TitleMatch::Exact},     {"start", TitleMatch::Start},
        {" Start ", TitleMatch::Start},    {"contains", TitleMatch::Contains}, {"Contains\t", TitleMatch::Contains},
        {"begin", std::nullopt},           {"starts", std::nullopt},         {"contain", std::nullopt},
        {"start contains", std::nullopt},  {"0", std::nullopt},              {"st\xE4rt", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseTitleMatch(c.value), c.match) << (c.value ? *c.value : "(unset)");
}

namespace {

// Every variable's values against the rule for values that cannot be used.
// A variable with unusable values lists some (bad) and some it uses
// (good); one of which every value means something says why in `none`.
// A variable of kVariables without a row here fails.
struct VariableCases {
    const char* name;
    std::vector<std::string_view> bad;
    std::vector<std::string_view> good;
    const char* none = nullptr;
};

const std::vector<std::string_view> kBadProxies = {"socks5://p:1080", "https://p:443", "p:0",     "p:65536", "p:x",
                                                   "p q:1",           "http://",       "[::1",    "http://u:%4@p"};
const std::vector<std::string_view> kGoodProxies = {"proxy.corp:3128", "HTTP://p", "http://u:pa%40ss@p:1/",
                                                    "[::1]:8080", " 10.0.0.1 "};
const std::vector<std::string_view> kBadNoProxies = {"*.example.com", "10.0.0.0/8", "host:8080", "a, http://b",
                                                     "[host]"};
const std::vector<std::string_view> kGoodNoProxies = {"*", "example.com, .corp", "localhost,127.0.0.1,::1,[::1]",
                                                      "a b\tc"};

const VariableCases kCases[] = {
    {kBatkitErrors, {}, {}, "it decides whether anything is reported: an unknown value is the default"},
    {kProgramW6432, {}, {}, "any text but spaces means a 64-bit Windows"},
    {kBatkitTitleMatch, {"begin", "starts", "0", "start contains"}, {"exact", " Start ", "CONTAINS", "  "}},
    {kBatkitDialogTimeout, {"-1", "abc", "86401", "1.5", "30s", "$1E"}, {"0", "30", " 30 ", "86400", "  "}},
    {"https_proxy", kBadProxies, kGoodProxies},
    {"HTTPS_PROXY", kBadProxies, kGoodProxies},
    {"http_proxy", kBadProxies, kGoodProxies},
    {"HTTP_PROXY", kBadProxies, kGoodProxies},
    {"all_proxy", kBadProxies, kGoodProxies},
    {"ALL_PROXY", kBadProxies, kGoodProxies},
    {"no_proxy", kBadNoProxies, kGoodNoProxies},
    {"NO_PROXY", kBadNoProxies, kGoodNoProxies},
};

}  // namespace

TEST(Settings, EveryVariableRefusesTheValuesItCannotUse) {
    for (const Variable& v : kVariables) {
        SCOPED_TRACE(v.name);
        const VariableCases* cases = nullptr;
        for (const VariableCases& c : kCases)
            if (std::string_view(c.name) == v.name) cases = &c;
        ASSERT_TRUE(cases) << "add the variable's bad and good values to kCases";
        if (!v.refusal) {
            EXPECT_TRUE(cases->bad.empty()) << "a variable without a refusal uses every value";
            EXPECT_NE(cases->none, nullptr) << "say why every value can be used";
            continue;
        }
        EXPECT_EQ(cases->none, nullptr);
        ASSERT_FALSE(cases->bad.empty()) << "list values it cannot use";
        // Unset and empty mean the default.
        EXPECT_EQ(v.refusal(""), "");
        for (std::string_view good : cases->good) EXPECT_EQ(v.refusal(good), "") << good;
        for (std::string_view bad : cases->bad) {
            const std::string why = v.refusal(bad);
            ASSERT_NE(why, "") << bad;
            // One line that names the variable and the value (a password in
            // it masked) and says why.
            const std::string reason = badSettingReason(v.name, bad, why);
            const std::string shown = bad.find('@') == std::string_view::npos ? std::string(bad) : "";
            EXPECT_EQ(reason.rfind(std::string(v.name) + "=\"" + shown, 0), 0u) << reason;
            EXPECT_NE(reason.find("\" cannot be used: " + why), std::string::npos) << reason;
            EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
        }
    }
}

TEST(Settings, AReasonShowsNoPassword) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"socks5://user:secret@p:1", "x=\"socks5://user:***@p:1\" cannot be used: why"},
        {"user:s3:cr@t@p:99999", "x=\"user:***@p:99999\" cannot be used: why"},
        {"http://user@p:0", "x=\"http://user@p:0\" cannot be used: why"},  // a user alone is no secret
        {"p:0", "x=\"p:0\" cannot be used: why"},
    };
    for (const auto& [value, reason] : cases) EXPECT_EQ(badSettingReason("x", value, "why"), reason);
}

TEST(Settings, OnlyTheProxyVariablesADownloadGoesByAreChecked) {
    struct Case {
        std::map<std::string, std::string> variables;
        const char* refused;  // the variable refused, "" for none
    };
    const Case cases[] = {
        {{}, ""},
        {{{"https_proxy", "socks5://p:1"}}, "https_proxy"},
        {{{"https_proxy", "p:1"}, {"HTTPS_PROXY", "socks5://p:1"}}, ""},  // not read: https_proxy is set
        {{{"https_proxy", "  "}, {"HTTPS_PROXY", "p:0"}}, "HTTPS_PROXY"},  // blank counts as unset
        {{{"http_proxy", "p:1"}, {"https_proxy", "p:0"}}, "https_proxy"},  // a redirect may lead to https
        {{{"http_proxy", "p:1"}, {"https_proxy", "p:1"}, {"all_proxy", "p:0"}}, ""},  // never read
        {{{"http_proxy", "p:1"}, {"all_proxy", "p:0"}}, "all_proxy"},                 // read for https
        {{{"no_proxy", "*.corp"}}, ""},                                               // no proxy to bypass
        {{{"ALL_PROXY", "p:1"}, {"no_proxy", "*.corp"}}, "no_proxy"},
        {{{"ALL_PROXY", "p:1"}, {"no_proxy", "corp"}, {"NO_PROXY", "*.corp"}}, ""},
        {{{"ALL_PROXY", "p:1"}, {"NO_PROXY", "*.corp"}}, "NO_PROXY"},
    };
    for (const Case& c : cases) {
        const std::optional<RefusedSetting> refused = refusedProxySetting([&](const char* name) -> std::optional<std::string> {
            const auto it = c.variables.find(name);
            if (it == c.variables.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(refused ? refused->name : "", c.refused) << c.refused;
        if (refused) EXPECT_EQ(refused->value, c.variables.at(refused->name));
    }
}

#ifdef BATKIT_README_PATH
// Every variable the program reads has its row in the README's
// "Environment variables" section, naming the commands that read it as the
// program's list does, and the section names no other.
TEST(Settings, ReadmeListsEveryVariableTheProgramReads) {
    std::ifstream in(BATKIT_README_PATH);
    ASSERT_TRUE(in) << BATKIT_README_PATH;
    std::stringstream all;
    all << in.rdbuf();
    const std::string readme = all.str();
    const size_t start = readme.find("\n## Environment variables\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    size_t rows = 0;
    for (size_t at = section.find("\n| `"); at != std::string::npos; at = section.find("\n| `", at + 1)) ++rows;
    EXPECT_EQ(rows, std::size(kVariables));
    for (const Variable& v : kVariables) {
        const std::string head = std::string("\n| `") + v.name + "` | ";
        const size_t row = section.find(head);
        ASSERT_NE(row, std::string::npos) << v.name;
        const size_t cell = row + head.size();
        std::string readBy = section.substr(cell, section.find(" | ", cell) - cell);
        std::erase(readBy, '`');
        EXPECT_EQ(readBy, v.readBy) << v.name;
    }
}
#endif
