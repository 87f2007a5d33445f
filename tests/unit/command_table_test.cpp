// The command list the program's table is built from: the order its lookup
// needs, which commands pay for the desktop start-up, the usage that /help
// prints and the README's reference shows, second names, and the file
// rules each file letter brings as the list's header and the design notes
// state them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_list.h"
#include "common/file_rules.h"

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

TEST(CommandTable, ASecondNameIsItsCommandInAllButName) {
    // Entries that share a handler: all but one say "As /name." of that
    // one, and take exactly its flags, files and usage.
    std::map<std::string_view, std::vector<const testdata::ListedCommand*>> byHandler;
    for (const auto& command : kCommandList) byHandler[command.handler].push_back(&command);
    size_t seconds = 0;
    for (const auto& [handler, entries] : byHandler) {
        if (entries.size() < 2) continue;
        std::set<std::string_view> commands;
        for (const auto* entry : entries) commands.insert(testdata::commandOf(*entry));
        ASSERT_EQ(commands.size(), 1u) << handler << ": every second name says \"As /name.\" of the one command";
        for (const auto* entry : entries) {
            if (testdata::commandOf(*entry) == entry->name) continue;
            ++seconds;
            const auto* command = *std::find_if(entries.begin(), entries.end(), [&](const auto* e) {
                return e->name == testdata::commandOf(*entry);
            });
            EXPECT_EQ(entry->flags, command->flags) << entry->name;
            EXPECT_EQ(entry->files, command->files) << entry->name;
            EXPECT_EQ(entry->arguments, command->arguments) << entry->name;
        }
    }
    EXPECT_GE(seconds, 1u);  // /? for /help
}

#ifdef BATKIT_README_PATH
// Every command has exactly one row in the README's command reference, and
// the row's arguments are the usage /help prints ("—" for none); a second
// name's row says it prints as its command.
TEST(CommandTable, ReadmeReferenceRowsShowTheTablesUsage) {
    std::ifstream in(BATKIT_README_PATH);
    ASSERT_TRUE(in) << BATKIT_README_PATH;
    std::stringstream all;
    all << in.rdbuf();
    const std::string readme = all.str();
    const size_t start = readme.find("\n## Command reference\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    std::map<std::string, std::pair<std::string, std::string>> rows;  // name -> arguments and prints cells
    for (size_t at = section.find("\n| `/"); at != std::string::npos; at = section.find("\n| `/", at + 1)) {
        const size_t nameEnd = section.find("` | ", at + 4);
        ASSERT_NE(nameEnd, std::string::npos);
        const std::string name = section.substr(at + 4, nameEnd - at - 4);
        const size_t cellEnd = section.find(" | ", nameEnd + 4), printsEnd = section.find(" | ", cellEnd + 3);
        EXPECT_TRUE(rows.emplace(name, std::pair(section.substr(nameEnd + 4, cellEnd - nameEnd - 4),
                                                 section.substr(cellEnd + 3, printsEnd - cellEnd - 3)))
                        .second)
            << name << " twice";
    }
    EXPECT_EQ(rows.size(), std::size(kCommandList));
    for (const auto& command : kCommandList) {
        const auto row = rows.find(std::string(command.name));
        ASSERT_NE(row, rows.end()) << command.name << " has no row";
        const std::string expected =
            command.arguments.empty() ? std::string("\xE2\x80\x94") : "`" + std::string(command.arguments) + "`";
        EXPECT_EQ(row->second.first, expected) << command.name;
        if (testdata::commandOf(command) != command.name)
            EXPECT_EQ(row->second.second, "as `" + std::string(testdata::commandOf(command)) + "`") << command.name;
    }
}
#endif

#ifdef BATKIT_SOURCE_DIR
namespace {

std::string sourceFile(const std::string& relative) {
    std::ifstream in(std::string(BATKIT_SOURCE_DIR) + "/" + relative);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "a, b, c" (or "none") as a set of rule names.
std::set<std::string> ruleList(std::string list) {
    std::set<std::string> names;
    if (list == "none") return names;
    for (size_t at = 0; at <= list.size();) {
        const size_t comma = list.find(", ", at);
        names.insert(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 2;
    }
    return names;
}

}  // namespace

// Which rules each file letter brings is stated beside the list and in the
// design notes, under the names the rules test gives them: a contributor
// choosing a letter reads there what it checks.
TEST(CommandTable, FileLettersBringTheRulesTheHeaderAndTheNotesState) {
    std::map<char, std::set<std::string>> expected;
    for (const auto& [letter, rules] : testdata::kRulesOfLetter) {
        std::set<std::string>& names = expected[letter];
        for (unsigned rule : testdata::kEveryFileRule)
            if (rules & rule) names.insert(testdata::fileRuleName(rule));
    }

    // The header: "//   r  what it names" starts a letter's lines, and
    // "//      rules: a, b" lists its rules.
    std::map<char, std::set<std::string>> header;
    char letter = 0;
    for (const std::string& line : linesOf(sourceFile("src/frontend/command_table.inc"))) {
        if (line.rfind("BATKIT_COMMAND(", 0) == 0) break;
        if (line.size() > 8 && line.rfind("//   ", 0) == 0 && line[5] != ' ' && line.compare(6, 2, "  ") == 0)
            letter = line[5];
        else if (line.rfind("//      rules: ", 0) == 0)
            EXPECT_TRUE(header.emplace(letter, ruleList(line.substr(15))).second) << "rules twice for " << letter;
    }
    EXPECT_EQ(header, expected) << "the header of src/frontend/command_table.inc";

    // The notes: a table row "| `r` | what it names | a, b |" per letter,
    // and a line "- **rule**: " that says what each rule asks.
    const std::string design = sourceFile("docs/design.md");
    std::map<char, std::set<std::string>> notes;
    for (const std::string& line : linesOf(design)) {
        if (line.size() < 8 || line.rfind("| `", 0) != 0 || line.compare(4, 4, "` | ") != 0) continue;
        const size_t last = line.rfind(" | ");
        ASSERT_EQ(line.substr(line.size() - 2), " |") << line;
        EXPECT_TRUE(notes.emplace(line[3], ruleList(line.substr(last + 3, line.size() - last - 5))).second) << line;
    }
    EXPECT_EQ(notes, expected) << "the letters' table of docs/design.md";
    for (unsigned rule : testdata::kEveryFileRule)
        EXPECT_NE(design.find(std::string("\n- **") + testdata::fileRuleName(rule) + "**: "), std::string::npos)
            << "docs/design.md does not say what \"" << testdata::fileRuleName(rule) << "\" asks";
}
#endif
