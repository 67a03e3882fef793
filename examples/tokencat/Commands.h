// tokencat's commands: the table main dispatches on, and the commands of each group.
//
// To add a command, write its function (int(Context&, const std::vector<std::string>&)) in a
// file of its own group and add one row to the table in Commands.cpp; --help lists it from there.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Context.h"

namespace tokencat {

using CommandArguments = std::vector<std::string>;

struct Command {
    std::string_view name;
    std::string_view arguments;  // as --help shows them, e.g. "DESIGNATOR"
    std::string_view help;       // for --help; lines parted by '\n'
    std::size_t minArguments;
    std::size_t maxArguments;
    int (*run)(Context& context, const CommandArguments& arguments);
};

// Every command, in the order --help lists them.
std::span<const Command> Commands();

// The command named name, or nullptr.
const Command* FindCommand(std::string_view name);

// Lookups.cpp
int RunFind(Context& context, const CommandArguments& arguments);
// Listings.cpp
int RunProtocols(Context& context, const CommandArguments& arguments);
int RunFields(Context& context, const CommandArguments& arguments);
int RunWalk(Context& context, const CommandArguments& arguments);
int RunStats(Context& context, const CommandArguments& arguments);
int RunTour(Context& context);
// FinderCommands.cpp
int RunComplete(Context& context, const CommandArguments& arguments);
int RunSearch(Context& context, const CommandArguments& arguments);
int RunSuggest(Context& context, const CommandArguments& arguments);
// FilterCommands.cpp
int RunCheck(Context& context, const CommandArguments& arguments);
// ValueTables.cpp
int RunValues(Context& context, const CommandArguments& arguments);
// ServeCommand.cpp
int RunServe(Context& context, const CommandArguments& arguments);
std::string_view ServeUsageText();  // serve's own options, for --help

}  // namespace tokencat
