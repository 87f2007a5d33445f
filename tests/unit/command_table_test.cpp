// The command list the program's table is built from: the order its lookup
// needs, and which commands pay for the desktop start-up.
#include <gtest/gtest.h>

#include <set>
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
        "/mouseclick", "/sendkeys", "/setcursor", "/getcursorposx", "/getcursorposy",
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
