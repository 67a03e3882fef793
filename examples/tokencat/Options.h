// tokencat's command line: the options every command reads, and their parsing.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tokencat {

// tokencat's exit codes (the --help text and the README list them).
enum Exit : int {
    kOk = 0,
    kUsage = 1,         // a bad option, command or argument
    kNotFound = 2,      // no such token (near matches are suggested)
    kNotValid = 2,      // check: the filter is not valid (its error is printed)
    kBadCatalogue = 3,  // a catalogue file unreadable, or the live registry not set up
    kWriteFailed = 4,   // the output could not be written (e.g. a full disk)
};

struct Options {
    std::vector<std::string> catalogues;  // --catalogue FILE, in order
    bool live = false;                    // --live
    bool userConfiguration = false;       // --user-config (with --live)
    bool tsv = false;                     // --format tsv (else table)
    std::size_t limit = 20;               // --limit N
    std::string listen = "127.0.0.1:0";   // --listen ADDRESS:PORT (serve)
    std::vector<std::string> command;     // the command and its arguments
};

// Parses argv into options. Returns kOk to go on, kUsage (a message written to err) on a bad
// command line, or -1 when --help or --version was answered on out.
int ParseOptions(int argc, char** argv, Options& options, std::ostream& out, std::ostream& err);

// The --help text: usage, the commands of the command table, formats, exit codes.
std::string UsageText();

}  // namespace tokencat
