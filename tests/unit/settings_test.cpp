// The settings parsers, and the README's list of environment variables
// against the program's own list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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

#ifdef BATKIT_README_PATH
// Every variable the program reads has its row in the README's
// "Environment variables" section, and the section names no other.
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
    for (const Variable& v : kVariables)
        EXPECT_NE(section.find(std::string("\n| `") + v.name + "` |"), std::string::npos) << v.name;
}
#endif
