// /help and /?: the reference the program carries, made from the one
// command table, so it names every command the program has with the usage
// the front end checks. Prints like every command: text in the text code
// page (all of it ASCII), no line end after the last line.
#include "frontend/command_table.h"
#include "frontend/commands.h"
#include "frontend/tokenizer.h"

namespace batkit {

// /help [command]: every command's usage line, one per line (CR LF
// between them), sorted by name; with a command name (with or without its
// slash, any letter case, surrounding spaces ignored) that command's usage
// line, CR LF, and what it does in one sentence. An unknown name prints
// nothing and is a usage failure.
void cmdHelp(Invocation& inv) {
    const std::string_view asked = trimSpaces(inv.arg1);
    if (inv.given == 0 || asked.empty()) {
        std::string all;
        for (const CommandEntry& entry : allCommands()) {
            if (!all.empty()) all += "\r\n";
            all += usageLine(entry);
        }
        inv.result = std::move(all);
        return;
    }
    std::string name = asked.front() == '/' ? std::string() : std::string(1, '/');
    name = asciiLower(name.append(asked));
    const CommandEntry* entry = findCommand(name);
    if (!entry) {
        inv.fail(Outcome::Usage, inQuotes(inv.arg1) + " is no command; batkit /help lists them");
        return;
    }
    inv.result = usageLine(*entry) + "\r\n" + entry->description;
}

}  // namespace batkit
