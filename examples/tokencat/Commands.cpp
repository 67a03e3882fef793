#include "Commands.h"

namespace tokencat {

namespace {

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// The one list of commands: name, arguments, help, argument counts, function.
constexpr Command kCommands[] = {
    {"protocols", "", "every protocol", 0, 0, &RunProtocols},
    {"fields", "[PROTOCOL]", "every protocol field, or those of one protocol", 0, 1, &RunFields},
    {"find", "DESIGNATOR", "one token by its designator, e.g. tcp.port", 1, 1, &RunFind},
    {"complete", "PREFIX", "the designators that start with PREFIX, in byte order", 1, 1,
     &RunComplete},
    {"search", "WORD...",
     "the tokens whose designator or display name holds\nevery word (ASCII case ignored), best "
     "first",
     1, kAny, &RunSearch},
    {"suggest", "TEXT", "the designators within two edits of TEXT, nearest first", 1, 1,
     &RunSuggest},
    {"walk", "TYPE",
     "walk one token type lazily: protocols, fields,\nsocket-properties, packet-types, or a "
     "native code",
     1, 1, &RunWalk},
    {"values", "DESIGNATOR", "the value table of a token", 1, 1, &RunValues},
    {"stats", "", "counts, load time and walk time", 0, 0, &RunStats},
    {"check", "[FILTER...]",
     "whether a display filter is valid (its words joined\nby spaces); with none, each line of "
     "the standard input",
     0, kAny, &RunCheck},
    {"serve", "[--LIMIT VALUE]...",
     "a web page and JSON API over the catalogue, until\nSIGINT or SIGTERM (see --listen and "
     "serve's limits)",
     0, kAny, &RunServe},
};

}  // namespace

std::span<const Command> Commands() {
    return kCommands;
}

const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace tokencat
