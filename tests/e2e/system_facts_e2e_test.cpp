// System facts, language names and special folders through batkit.exe,
// each checked against what the platform reports to this test program by
// another road (environment, registry, screen metrics).
#include <gtest/gtest.h>

#include <optional>

#include "e2e/harness.h"
#include "system/languages.h"
#include "system/system_facts.h"

using namespace e2e;

namespace {

// An unset variable and one set to an empty text both give nullopt, because n is 0 for either.
// When the buffer is too small, the call returns the needed size instead of the copied length, so
// the second check keeps a cut value from being used.
std::optional<std::string> env(const char* name) {
    char buf[32768];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return std::nullopt;
    return std::string(buf, n);
}

bool equalNoCase(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Restores an environment variable of this process (inherited by the runs).
}  // namespace

TEST(SystemQueries, NamesMatchTheEnvironmentAndRegistry) {
    // The checks below pick results by index, so a new query belongs at the end of this list.
    std::vector<RunResult> r = runMany({"/getcomputername", "/getusername", "/getcpuname", "/is64bit"});
    for (const RunResult& x : r) EXPECT_EQ(x.err, "");

    const auto computer = env("COMPUTERNAME");
    ASSERT_TRUE(computer);
    // A NetBIOS computer name holds at most 15 characters, so a longer name in the environment is
    // cut before comparing; substr leaves a shorter one whole.
    EXPECT_TRUE(equalNoCase(r[0].out, computer->substr(0, 15))) << r[0].out;
    const auto user = env("USERNAME");
    ASSERT_TRUE(user);
    EXPECT_TRUE(equalNoCase(r[1].out, *user)) << r[1].out;

    char brand[256] = {};
    // One byte is held back from the zeroed array, so the text stays terminated however long the
    // value is.
    DWORD size = sizeof brand - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString",
                     RRF_RT_REG_SZ, nullptr, brand, &size) == ERROR_SUCCESS) {
        std::string expected = brand;
        // Leading blanks go from the expected name. Were it all blanks, find_first_not_of would
        // give npos and erase would empty it.
        expected.erase(0, expected.find_first_not_of(" \t"));
        // The registry copy may lose trailing blanks that the brand string keeps.
        EXPECT_EQ(r[2].out.substr(0, expected.size()), expected);
        // Past the expected name only blanks may follow. With equal lengths the search starts at
        // the end and also gives npos.
        EXPECT_EQ(r[2].out.find_first_not_of(" \t", expected.size()), std::string::npos) << r[2].out;
    }
    // These two checks also run when the registry value cannot be read, so the processor name is
    // never left wholly unchecked.
    EXPECT_FALSE(r[2].out.empty());
    EXPECT_NE(r[2].out[0], ' ');

    // The expected answer is 1 only when this test itself runs as a 32-bit process on 64-bit
    // Windows. If the call fails, wow stays FALSE and 0 is expected.
    BOOL wow = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow);
    EXPECT_EQ(r[3].out, wow ? "1" : "0");
}

TEST(SystemQueries, OsVersionAndTheSixtyFourBitVariable) {
    OSVERSIONINFOEXA ex{};
    // The size must be set before the call: it tells Windows that the larger structure is passed,
    // the one with wProductType.
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
    const batkit::system::OsVersionFacts facts{ex.dwPlatformId, ex.dwMajorVersion, ex.dwMinorVersion,
                                            ex.wProductType == VER_NT_WORKSTATION};
    const std::string base = batkit::system::osVersionName(facts, false);

    // A path, a value of blanks only, and no value. Just the first may add " 64 Bit"; blanks count
    // the same as no value.
    const std::optional<std::string> values[] = {"C:\\Program Files", "   ", std::nullopt};
    std::vector<std::string> outs;
    for (const auto& v : values) {
        RunOptions o;
        o.environment = {{"ProgramW6432", v}};
        outs.push_back(run({"/osversion"}, o).out);
    }
    EXPECT_EQ(outs[0], base + " 64 Bit");
    EXPECT_EQ(outs[1], base);
    EXPECT_EQ(outs[2], base);
}

TEST(SystemQueries, DesktopSizeIsThePrimaryScreen) {
    std::vector<RunResult> r = runMany({"/getdesktopwidth", "/getdesktopheight"});
    // SM_CXSCREEN and SM_CYSCREEN cover the primary monitor only. On a scaled display they depend
    // on the DPI awareness of the asking process, so both programs need the same one to agree.
    EXPECT_EQ(r[0].out, std::to_string(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(r[1].out, std::to_string(GetSystemMetrics(SM_CYSCREEN)));
}

TEST(LanguageCommands, NamesOfTheUiLanguages) {
    std::vector<RunResult> r = runMany({"/getsystemlanguage", "/getuserlanguage"});
    // The expected name comes from the same languageName function, so this checks which language
    // is asked for and printed, not the names themselves.
    EXPECT_EQ(r[0].out, batkit::system::languageName(GetSystemDefaultUILanguage()));
    EXPECT_EQ(r[1].out, batkit::system::languageName(GetUserDefaultUILanguage()));
    EXPECT_EQ(r[0].err, "");
}

TEST(SpecialFolders, KeywordsResolveToTheKnownFolders) {
    const struct {
        const char* keyword;
        const char* variable;  // the environment's copy of the same folder
    } known[] = {
        {"appdata", "APPDATA"},        {"  AppData  ", "APPDATA"}, {"LOCAL_APPDATA", "LOCALAPPDATA"},
        {"windows", "windir"},         {"PROFILE", "USERPROFILE"}, {"COMMON_APPDATA", "ProgramData"},
        {"PROGRAM_FILESX86", "ProgramFiles(x86)"},
    };
    // The order of tails is the order of the checks: the known folders, then the keywords that
    // give nothing, then the two desktop spellings, read from the end of r.
    std::vector<std::string> tails;
    for (const auto& k : known) tails.push_back(quoteArgs({"/getspecialfolder", k.keyword}));
    // These print nothing: a CSIDL_ prefix, a blank inside the keyword, an unknown or empty
    // keyword, and virtual folders such as DRIVES that have no path on disk.
    const std::vector<std::string> empty = {"CSIDL_APPDATA", "APP DATA", "NOSUCHFOLDER", "", "DRIVES", "NETWORK",
                                            "BITBUCKET", "CONTROLS"};
    for (const std::string& k : empty) tails.push_back(quoteArgs({"/getspecialfolder", k}));
    tails.push_back("/getspecialfolder DESKTOP");
    tails.push_back("/getspecialfolder desktopdirectory");
    std::vector<RunResult> r = runMany(tails);

    for (size_t i = 0; i < std::size(known); ++i) {
        const auto value = env(known[i].variable);
        if (!value) continue;  // ProgramFiles(x86) exists on 64-bit systems only
        std::string expected = *value;
        // Results end in a backslash, so "C:\Windows" is expected as "C:\Windows\". Calling back()
        // is allowed because env never returns an empty string.
        if (expected.back() != '\\') expected += '\\';
        EXPECT_TRUE(equalNoCase(r[i].out, expected)) << tails[i] << " -> " << r[i].out;
    }
    for (size_t i = std::size(known); i < std::size(known) + empty.size(); ++i) EXPECT_EQ(r[i].out, "") << tails[i];
    const RunResult& desktop = r[r.size() - 2];
    ASSERT_FALSE(desktop.out.empty());
    EXPECT_EQ(desktop.out.back(), '\\');
    EXPECT_NE(desktop.out.substr(desktop.out.size() - 2), "\\\\");
    EXPECT_EQ(desktop.out, r.back().out);
}
