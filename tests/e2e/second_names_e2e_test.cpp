// Second names through batkit.exe: each runs beside its command on the
// same cases, and must print the same, end with the same code and give the
// same reason under its own name. A second name of a file command is held
// to the file rules with its command's fixture instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/command_list.h"
#include "e2e/harness.h"

using namespace e2e;

namespace {

// The cases of each command that has a second name and takes no file: the
// argument lists both names run with. A command without them here fails.
const std::map<std::string_view, std::vector<std::vector<std::string>>> kCases = {
    {"/help", {{"md5"}, {"/MD5"}, {" Left "}, {"?"}, {"nosuch"}, {""}}},
};

}  // namespace

TEST(SecondNames, EverySecondNameDoesWhatItsCommandDoes) {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> names;  // second name, command
    for (const auto& c : testdata::kCommandList) {
        const std::string_view command = testdata::commandOf(c);
        if (command == c.name || !c.files.empty()) continue;
        const auto cases = kCases.find(command);
        ASSERT_NE(cases, kCases.end()) << c.name << ": give " << command << " its cases here";
        // Its cases, no arguments, and one argument too many.
        std::vector<std::vector<std::string>> all = cases->second;
        all.emplace_back();
        all.emplace_back(std::count(c.arguments.begin(), c.arguments.end(), ' ') + (c.arguments.empty() ? 1 : 2), "x");
        for (const std::vector<std::string>& args : all)
            for (const std::string_view name : {c.name, command}) {
                std::vector<std::string> line = args;
                line.insert(line.begin(), std::string(name));
                lines.push_back(quoteArgs(line));
                names.emplace_back(c.name, command);
            }
    }
    ASSERT_FALSE(lines.empty());
    RunOptions o;
    o.environment = {{"BATKIT_ERRORS", "2"}};
    const std::vector<RunResult> results = runMany(lines, o);
    for (size_t i = 0; i + 1 < results.size(); i += 2) {
        const RunResult &second = results[i], &command = results[i + 1];
        const auto& [secondName, commandName] = names[i];
        SCOPED_TRACE(lines[i]);
        EXPECT_FALSE(second.timedOut || command.timedOut);
        EXPECT_EQ(second.out, command.out);
        EXPECT_EQ(second.exitCode, command.exitCode);
        // The reason names the command as it was called, in its usage too.
        std::string reason = command.err;
        for (const std::string& form : {"batkit " + commandName + ":", "usage: " + commandName + " "}) {
            const size_t at = reason.find(form);
            if (at != std::string::npos) reason.replace(at + form.find('/'), commandName.size(), secondName);
        }
        EXPECT_EQ(second.err, reason);
    }
}
