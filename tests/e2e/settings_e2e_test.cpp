// Settings from the environment through batkit.exe: a value that cannot be
// used fails the command it affects with code 1 and one line that names
// the variable and the value, before any work is done; an unknown
// BATKIT_ERRORS is the default.
#include "e2e/loopback.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <cctype>

#include "e2e/harness.h"
#include "settings/settings.h"

using namespace e2e;

namespace {

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A run with a variable that cannot be used: the variable first in its
// environment, the command it affects, and what that prints on failure.
// Every variable the program can refuse a value of needs a run here.
struct BadSetting {
    Environment environment;
    std::vector<std::string> command;
    std::string printed;
    std::string line = {};  // the whole reason line, where the run checks it byte for byte
};

}  // namespace

TEST(Settings, AValueThatCannotBeUsedStopsTheCommandBeforeItsWork) {
    const SocketLayer sockets;
    // Nothing may connect here: neither to the URL nor through a proxy.
    const LoopbackServer server(std::vector<Conversation>{});
    const std::string port = std::to_string(server.port()), at = "127.0.0.1:" + port;
    const std::string dir = makeTempSubdir("settings");
    const std::string out = joinPath(dir, "out.bin");
    const std::vector<std::string> download = {"/download", "http://" + at + "/x", out};
    const std::vector<BadSetting> runs = {
        // Also for an http URL: a redirect may lead to https.
        {{{"https_proxy", "socks5://user:secret@" + at}}, download, "0",
         "batkit /download: https_proxy=\"socks5://user:***@" + at +
             "\" cannot be used: only an http:// proxy can be used\r\n"},
        {{{"HTTPS_PROXY", "127.0.0.1:0"}}, download, "0"},
        {{{"http_proxy", "http://127.0.0.1:99999"}}, download, "0"},
        {{{"HTTP_PROXY", "proxy host:1"}}, download, "0"},
        {{{"all_proxy", "ftp://" + at}}, download, "0"},
        {{{"ALL_PROXY", "[::1:" + port}}, download, "0"},
        // Beside a proxy that works: the download would go through it.
        {{{"no_proxy", "*.corp"}, {"http_proxy", at}}, download, "0"},
        {{{"NO_PROXY", "10.0.0.0/8"}, {"HTTP_PROXY", at}}, download, "0"},
        {{{"BATKIT_TITLE_MATCH", "begin"}}, {"/closewindow", "no window has this title 4711"}, "",
         "batkit /closewindow: BATKIT_TITLE_MATCH=\"begin\" cannot be used: it is none of exact, start and contains; "
         "no window was looked for\r\n"},
        {{{"BATKIT_DIALOG_TIMEOUT", "30s"}}, {"/inputbox", "T", "Question", "default"}, "",
         "batkit /inputbox: BATKIT_DIALOG_TIMEOUT=\"30s\" cannot be used: a time-out is a whole number of seconds "
         "from 0 to 86400\r\n"},
    };
    for (const batkit::settings::Variable& v : batkit::settings::kVariables) {
        if (!v.refusal) continue;
        bool run = false;
        for (const BadSetting& r : runs) run |= r.environment.front().first == v.name;
        EXPECT_TRUE(run) << v.name << " has no run with a value it cannot use";
    }
    for (const BadSetting& bad : runs) {
        const auto& [name, value] = bad.environment.front();
        SCOPED_TRACE(name + "=" + *value);
        RunOptions o;
        o.workDir = dir;
        // The proxy variables of this program's own environment stay out.
        for (const batkit::settings::Variable& v : batkit::settings::kVariables)
            if (v.refusal) o.environment.emplace_back(v.name, std::nullopt);
        o.environment.insert(o.environment.end(), bad.environment.begin(), bad.environment.end());
        o.environment.emplace_back("BATKIT_ERRORS", "2");
        const RunResult r = run(bad.command, o);
        EXPECT_EQ(r.out, bad.printed);
        EXPECT_EQ(r.exitCode, 1u) << r.err;
        // Windows knows a variable's name in any letter case, so HTTPS_PROXY
        // is read as https_proxy.
        const auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        const std::string start = "batkit " + bad.command[0] + ": " + name + "=\"";
        EXPECT_EQ(lower(r.err).rfind(lower(start), 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\" cannot be used: "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\r\n"), r.err.size() - 2) << "one line: " << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
        if (!bad.line.empty()) EXPECT_EQ(r.err, bad.line);
        EXPECT_FALSE(fileExists(out));
        EXPECT_FALSE(server.connectionPending()) << "the run connected";
    }
}

TEST(Settings, AnUnknownErrorModeIsTheDefault) {
    // BATKIT_ERRORS decides whether anything is reported, so a value it
    // does not know cannot be reported either: the run is as without it.
    for (const std::string mode : {"3", "x", "yes", "12", "\t2"}) {
        RunOptions o;
        o.environment = {{"BATKIT_ERRORS", mode}};
        const RunResult r = runRaw("/md5 missing.txt", o);
        expectQuiet(r, "BATKIT_ERRORS=" + mode);
        EXPECT_EQ(r.out, "");
    }
}
