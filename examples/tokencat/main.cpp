// tokencat: a small host that browses a protocol catalogue through the library.
//
// It does what a real host does: makes a native model (here the in-memory one, loaded from a
// catalogue file or the built-in sample), creates a TokenManager over it, looks tokens up, lists
// and walks them, finds them by prefix, words and near spelling through a TokenFinder, and reads
// a value table through a VValueTableConsumer. With --live, built with the live registry model,
// the native model is libwireshark's dissector registry (Live.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "Commands.h"
#include "Context.h"
#include "Options.h"

namespace {

using namespace tokencat;

int Dispatch(Context& context) {
    const auto& command = context.Parsed().command;
    if (command.empty()) return RunTour(context);
    const Command* found = FindCommand(command[0]);
    const std::size_t count = command.size() - 1;
    if (!found || count < found->minArguments || count > found->maxArguments) {
        context.Err() << "tokencat: unknown command or wrong arguments: '" << command[0] << "'\n"
                      << UsageText();
        return kUsage;
    }
    return found->run(context, CommandArguments(command.begin() + 1, command.end()));
}

// Runs the command line in context (made here, from options).
int Run(int argc, char** argv, Options& options, std::optional<Context>& context) {
    int code = ParseOptions(argc, argv, options, std::cout, std::cerr);
    if (code == kOk) {
        context.emplace(options, std::cout, std::cerr);
        code = context->Load();
        if (code == kOk) code = Dispatch(*context);
    } else if (code < 0) {
        code = kOk;  // --help or --version answered
    }
    std::cout.flush();
    const int error = context ? context->WriteError() : (std::cout ? 0 : errno);
    // A reader that went away early (| head) is not an error of ours.
    if (error == 0 || error == EPIPE) return code;
    std::cerr << "tokencat: cannot write the output: " << std::strerror(error) << '\n';
    return kWriteFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::optional<Context> context;
    const int code = Run(argc, argv, options, context);
    // The output is written: the process ends without freeing what the context loaded (a
    // catalogue of 200,000 definitions and its index take a tenth of a second to free, for
    // nothing). The library frees all of it when a host destroys what it made.
    std::cout.flush();
    std::cerr.flush();
    (void)std::fflush(nullptr);
    std::_Exit(code);
}
