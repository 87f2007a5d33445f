// The command list the program's table is built from: the order its lookup
// needs, which commands pay for the desktop start-up, and the usage that
// /help prints and the README's reference shows.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "common/command_list.h"

using testdata::kCommandList;

TEST(CommandTable, NamesAreSortedUniqueAndFindable) {
    // The lookup halves the table, so a name out of order or listed twice
    // could not be found; the command is lower-cased before the lookup, so a
    // name with an upper-case letter could not be found either.
    for (size_t i = 0; i < std::size(kCommandList); ++i) {
        const std::string_view name = kCommandList[i].name;
        ASSERT_GE(name.size(), 2u);
        EXPECT_EQ(name[0], '/') << name;
        if (name == "/?") continue;  // the one sign name, kept for /help's second name
        for (char c : name.substr(1)) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << name;
        if (i > 0) EXPECT_LT(kCommandList[i - 1].name, name) << "out of order or twice";
    }
}

TEST(CommandTable, DesktopStartUpIsForExactlyTheCommandsThatUseTheDesktop) {
    // Initialising the common controls and COM costs several times a plain
    // start-up, and a command that needs them fails without them.
    const std::set<std::string_view> expected = {
        // Show a dialog of their own (common controls, visual styles).
        "/browseforfile", "/browseforfolder", "/inputbox", "/maskedinputbox", "/messagebox", "/messageboxcheck",
        "/savefiledialog",
        // Change other windows, or the console's own window.
        "/closewindow", "/disablewindow", "/enablewindow", "/hidewindow", "/showwindow", "/maximizewindow",
        "/minimizewindow", "/movewindow", "/resizewindow", "/setforegroundwindow", "/setwindowtitle",
        "/setwindowtransparency", "/windowontop", "/maketoolwindow", "/hideself", "/showself",
        "/setconsoletransparency",
        // Inject input or read and move the cursor.
        "/mouseclick", "/presskeys", "/sendkeys", "/setcursor", "/getcursorposx", "/getcursorposy",
        // The clipboard.
        "/getclipboardtext", "/setclipboardtext",
        // The screen.
        "/getdesktopwidth", "/getdesktopheight", "/screenshot",
        // Sound and speech.
        "/play", "/speak",
        // COM and the shell.
        "/findexecutable", "/getspecialfolder", "/makeguid", "/makeshortcut",
    };
    std::set<std::string_view> marked;
    for (const auto& command : kCommandList)
        if (command.flags & batkit::kDesktop) marked.insert(command.name);
    EXPECT_EQ(marked, expected);
}

TEST(CommandTable, UsageIsOneWordPerArgumentAndOneAsciiSentence) {
    // The front end counts the words for the missing and extra argument
    // checks, so a word must be a name or a bracketed name, and at most
    // five of them; /help prints the description as ANSI text.
    for (const auto& command : kCommandList) {
        std::istringstream words{std::string(command.arguments)};
        std::string word;
        size_t count = 0;
        while (words >> word) {
            ++count;
            const bool optional = word.front() == '[';
            const std::string inner = optional ? word.substr(1, word.size() - 2) : word;
            EXPECT_TRUE(!optional || word.back() == ']') << command.name << " " << word;
            EXPECT_FALSE(inner.empty()) << command.name;
            for (char c : inner) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << command.name << " " << word;
        }
        EXPECT_LE(count, 5u) << command.name;
        const std::string_view d = command.description;
        ASSERT_FALSE(d.empty()) << command.name;
        EXPECT_EQ(d.back(), '.') << command.name;
        for (unsigned char c : d) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << command.name;
    }
}

#ifdef BATKIT_README_PATH
// Every command has exactly one row in the README's command reference, and
// the row's arguments are the usage /help prints ("—" for none).
TEST(CommandTable, ReadmeReferenceRowsShowTheTablesUsage) {
    std::ifstream in(BATKIT_README_PATH);
    ASSERT_TRUE(in) << BATKIT_README_PATH;
    std::stringstream all;
    all << in.rdbuf();
    const std::string readme = all.str();
    const size_t start = readme.find("\n## Command reference\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    std::map<std::string, std::string> rows;  // name -> arguments cell
    for (size_t at = section.find("\n| `/"); at != std::string::npos; at = section.find("\n| `/", at + 1)) {
        const size_t nameEnd = section.find("` | ", at + 4);
        ASSERT_NE(nameEnd, std::string::npos);
        const std::string name = section.substr(at + 4, nameEnd - at - 4);
        const size_t cellEnd = section.find(" | ", nameEnd + 4);
        EXPECT_TRUE(rows.emplace(name, section.substr(nameEnd + 4, cellEnd - nameEnd - 4)).second) << name << " twice";
    }
    EXPECT_EQ(rows.size(), std::size(kCommandList));
    for (const auto& command : kCommandList) {
        const auto row = rows.find(std::string(command.name));
        ASSERT_NE(row, rows.end()) << command.name << " has no row";
        const std::string expected =
            command.arguments.empty() ? std::string("\xE2\x80\x94") : "`" + std::string(command.arguments) + "`";
        EXPECT_EQ(row->second, expected) << command.name;
    }
}
#endif
