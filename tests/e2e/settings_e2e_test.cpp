// Settings from the environment through batkit.exe: a value that cannot be
// used fails the command it affects with code 1 and one line that names
// the variable and the value, before any work is done; an unknown
// BATKIT_ERRORS is the default.
#include "e2e/loopback.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "common/command_list.h"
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

namespace {

// The commands a variable's row names ("/a, /b"); none for a row that says
// it in words ("every command").
std::set<std::string> commandsNamed(std::string_view readBy) {
    std::set<std::string> names;
    std::istringstream words{std::string(readBy)};
    for (std::string word; words >> word;) {
        if (word.back() == ',') word.pop_back();
        if (word.front() == '/') names.insert(word);
    }
    return names;
}

}  // namespace

// The commands each variable's row names are commands of the list. Every
// command whose first argument is a title reads one of the two window
// settings before its work: the dialogs that BATKIT_DIALOG_TIMEOUT's row
// names refuse a time-out they cannot use before they show, and every
// other titled command finds a window by its title and refuses a match
// mode it cannot use before it looks, so a window command that forgot the
// setting fails here.
TEST(Settings, EveryTitledCommandRefusesTheWindowSettingItReads) {
    std::set<std::string> listed;
    for (const auto& c : testdata::kCommandList) listed.emplace(c.name);
    for (const batkit::settings::Variable& v : batkit::settings::kVariables)
        for (const std::string& name : commandsNamed(v.readBy))
            EXPECT_TRUE(listed.count(name)) << v.name << " is read by " << name << ", which is no command";
    const std::set<std::string> dialogs = commandsNamed(
        std::find_if(std::begin(batkit::settings::kVariables), std::end(batkit::settings::kVariables),
                     [](const auto& v) { return std::string_view(v.name) == batkit::settings::kBatkitDialogTimeout; })
            ->readBy);

    // Each titled command with its required arguments only, so that a
    // dialog goes by the setting.
    const std::map<std::string, std::string> valueOf = {
        {"title", "no window has this title 4711"}, {"type", "0"}, {"valuename", "batkit-e2e-unused"},
        {"x", "0"}, {"y", "0"}, {"width", "0"}, {"height", "0"}, {"percentage", "50"}};
    std::vector<std::string> names, tails;
    for (const auto& c : testdata::kCommandList) {
        std::istringstream words{std::string(c.arguments)};
        std::vector<std::string> args = {std::string(c.name)};
        for (std::string word; words >> word && word.front() != '[';) {
            const auto value = valueOf.find(word);
            args.push_back(value == valueOf.end() ? "x" : value->second);
        }
        if (args.size() < 2 || c.arguments.substr(0, 5) != "title") continue;
        names.emplace_back(c.name);
        tails.push_back(quoteArgs(args));
    }
    for (const std::string& dialog : dialogs)
        EXPECT_NE(std::find(names.begin(), names.end(), dialog), names.end()) << dialog << " takes no title first";
    ASSERT_GE(names.size() - dialogs.size(), 16u);

    RunOptions o;
    o.timeoutMs = 15000;  // a dialog shown would wait for ever
    o.environment = {{"BATKIT_DIALOG_TIMEOUT", "abc"}, {"BATKIT_TITLE_MATCH", "begin"}, {"BATKIT_ERRORS", "2"}};
    const std::vector<RunResult> results = runMany(tails, o);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(tails[i]);
        const RunResult& r = results[i];
        EXPECT_FALSE(r.timedOut) << "a dialog was shown";
        EXPECT_EQ(r.exitCode, 1u) << r.err;
        const std::string setting = dialogs.count(names[i]) ? "BATKIT_DIALOG_TIMEOUT=\"abc\"" : "BATKIT_TITLE_MATCH=\"begin\"";
        EXPECT_EQ(r.err.rfind("batkit " + names[i] + ": " + setting + " cannot be used: ", 0), 0u) << r.err;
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
