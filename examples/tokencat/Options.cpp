#include "Options.h"

#include <string_view>

#include "Commands.h"
#include "Live.h"

namespace tokencat {

std::string UsageText() {
    std::string text =
        "usage: tokencat [--catalogue FILE]... [--live] [--format table|tsv] [--limit N] "
        "[--listen ADDRESS:PORT] [COMMAND]\n\n"
        "Browses a protocol catalogue: the built-in sample, or the files given (the\n"
        "tab-separated text of `tshark -G fields` and `tshark -G values`, in any order).\n\n"
        "commands:\n"
        "  (none)                 a short tour of the catalogue\n";
    for (const Command& command : Commands()) {
        std::string head = "  " + std::string(command.name);
        if (!command.arguments.empty()) head += " " + std::string(command.arguments);
        if (head.size() < 25)
            head.resize(25, ' ');
        else
            head += "\n" + std::string(25, ' ');
        std::string_view help = command.help;
        for (std::size_t line = 0; !help.empty(); ++line) {
            const auto end = help.find('\n');
            text += (line ? std::string(25, ' ') : head) + std::string(help.substr(0, end)) + "\n";
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    text +=
        "\n"
        "--limit N caps complete, search and suggest (default 20).\n"
        "--listen ADDRESS:PORT is where serve listens (default 127.0.0.1 and a free port,\n"
        "printed as 'listening on http://ADDRESS:PORT/'; [IPV6]:PORT for IPv6).\n"
        "--version prints the version and the licence of this binary.\n"
        "--format tsv prints a header line, then one line per row with the header's\n"
        "columns (both formats escape tab, newline, carriage return and backslash in a\n"
        "text as \\t, \\n, \\r and \\\\); complete adds a line '# N of TOTAL' after the\n"
        "header. A command is needed with --format tsv.\n\n"
        "check FILTER prints 'valid', or the compiler's message on stderr with the filter\n"
        "and a caret line under the fault. check with no filter reads filters from the\n"
        "standard input, one a line, and prints a row each: verdict (valid, incomplete,\n"
        "invalid), start and length of the fault in bytes, message; so does\n"
        "--format tsv check FILTER, for its one filter (exit 0 or 2).\n\n"
        "exit codes: 0 done, 1 usage error, 2 designator not found (or, for check FILTER,\n"
        "the filter not valid), 3 catalogue unreadable (or the live registry not set up),\n"
        "4 output not written (e.g. a full disk; a reader that stops early, as `| head`\n"
        "does, is not an error)\n";
    text += ServeUsageText();
    text += LiveUsageText();
    return text;
}

int ParseOptions(int argc, char** argv, Options& options, std::ostream& out, std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            out << UsageText();
            return -1;
        }
        if (argument == "--version") {
            out << VersionText();
            return -1;
        }
        if (argument == "--live") {
            options.live = true;
        } else if (argument == "--user-config") {
            options.userConfiguration = true;
        } else if (argument == "--catalogue" && hasValue) {
            options.catalogues.emplace_back(argv[++i]);
        } else if (argument == "--listen" && hasValue) {
            options.listen = argv[++i];
        } else if (argument == "--format" && hasValue) {
            const std::string_view format = argv[++i];
            if (format != "table" && format != "tsv") {
                err << "tokencat: unknown format '" << format << "' (table or tsv)\n";
                return kUsage;
            }
            options.tsv = format == "tsv";
        } else if (argument == "--limit" && hasValue) {
            const std::string limit = argv[++i];
            std::size_t used = 0;
            try {
                if (!limit.empty() && limit[0] != '-') options.limit = std::stoul(limit, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != limit.size()) {
                err << "tokencat: --limit takes a count, not '" << limit << "'\n";
                return kUsage;
            }
        } else if (!options.command.empty() && options.command.front() == "serve") {
            options.command.emplace_back(argument);  // serve's own options (ServeCommand.cpp)
        } else if (argument.starts_with("-")) {
            err << "tokencat: unknown option or missing value: '" << argument << "'\n"
                << UsageText();
            return kUsage;
        } else {
            options.command.emplace_back(argument);
        }
    }
    if (options.userConfiguration && !options.live) {
        err << "tokencat: --user-config goes with --live\n";
        return kUsage;
    }
    if (options.live && !options.catalogues.empty()) {
        err << "tokencat: --live browses the live registry in place of a catalogue\n";
        return kUsage;
    }
    if (options.tsv && options.command.empty()) {
        err << "tokencat: --format tsv needs a command (the tour is for people); see --help\n";
        return kUsage;
    }
    return kOk;
}

}  // namespace tokencat
