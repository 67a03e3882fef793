// tokencat serve: the web page and JSON API of examples/serve/ over the loaded catalogue, with the
// HTTP layer's limits as the command's own options (ServeUsageText).
#include <charconv>
#include <chrono>
#include <iostream>
#include <mutex>

#include "Commands.h"

#ifdef HDIP_SERVE
#include "Serve.h"
#endif

namespace tokencat {

std::string_view ServeUsageText() {
    return "\nserve's limits, after the command (a duration is N ms or N s):\n"
           "  --max-connections N   open connections at most (default 512; one more is\n"
           "                        answered 503); no more than the descriptor limit allows\n"
           "  --max-per-peer N      connections from one address (default: none on\n"
           "                        loopback, else an eighth of --max-connections)\n"
           "  --threads N           poll loops (default one a CPU, 4 to 16)\n"
           "  --head-timeout D      a request head's time from its first byte (default 5s)\n"
           "  --idle-timeout D      a connection's time with nothing asked (default 5s)\n"
           "  --write-timeout D     an answer's time to be read whole (default 10s)\n"
           "  --linger-timeout D    input read and dropped after a closing answer (1s)\n"
           "  --linger-bytes N      and at most so many bytes of it (default 65536)\n";
}

#ifdef HDIP_SERVE
namespace {

// A decimal count, whole; false when text is not one.
bool Count(std::string_view text, std::size_t& count) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && at == end && !text.empty();
}

// "N ms" or "N s", written together ("300ms", "5s"), at most a day.
bool Duration(std::string_view text, std::chrono::milliseconds& duration) {
    std::size_t scale = 0;
    if (text.ends_with("ms")) {
        scale = 1;
        text.remove_suffix(2);
    } else if (text.ends_with("s")) {
        scale = 1000;
        text.remove_suffix(1);
    }
    std::size_t count = 0;
    if (scale == 0 || !Count(text, count) || count > 86400000 / scale) return false;
    duration = std::chrono::milliseconds(static_cast<long long>(count * scale));
    return true;
}

// serve's arguments into options; false (a message on err) when one is not an option or value.
bool ParseServeArguments(const CommandArguments& arguments, serve::ServeOptions& options,
                         std::ostream& err) {
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        if (i + 1 == arguments.size()) {
            err << "tokencat: serve: '" << name << "' needs a value\n";
            return false;
        }
        const std::string& value = arguments[i + 1];
        bool valid = true;
        if (name == "--max-connections") {
            valid = Count(value, options.maxConnections) && options.maxConnections > 0;
        } else if (name == "--max-per-peer") {
            valid = Count(value, options.maxPerPeer) && options.maxPerPeer > 0;
        } else if (name == "--threads") {
            valid = Count(value, options.threads) && options.threads > 0 && options.threads <= 256;
        } else if (name == "--head-timeout") {
            valid = Duration(value, options.headTimeout) && options.headTimeout.count() > 0;
        } else if (name == "--idle-timeout") {
            valid = Duration(value, options.idleTimeout) && options.idleTimeout.count() > 0;
        } else if (name == "--write-timeout") {
            valid = Duration(value, options.writeTimeout) && options.writeTimeout.count() > 0;
        } else if (name == "--linger-timeout") {
            valid = Duration(value, options.lingerTimeout);
        } else if (name == "--linger-bytes") {
            valid = Count(value, options.lingerBytes);
        } else {
            err << "tokencat: serve: unknown option '" << name << "'" << ServeUsageText();
            return false;
        }
        if (!valid) {
            err << "tokencat: serve: " << name << " takes "
                << (name.ends_with("timeout") ? "a duration (300ms, 5s)"
                    : name.ends_with("bytes") ? "a count"
                                              : "a count over 0")
                << ", not '" << value << "'\n";
            return false;
        }
    }
    return true;
}

}  // namespace
#endif

int RunServe(Context& context, const CommandArguments& arguments) {
#ifdef HDIP_SERVE
    serve::ServeOptions options;
    options.listen = context.Parsed().listen;
    if (!ParseServeArguments(arguments, options, context.Err())) return kUsage;
    // The server answers from many threads; the native model reports one value table at a time.
    std::mutex native;
    auto values = [&context, &native](const Halvik::Dorrant::IP::TokenDefinition& definition,
                                      ::VValueTableConsumer& consumer) {
        if (!definition.Designator()) return false;
        const std::lock_guard lock(native);
        return context.ReportValueTable(*definition.Designator(), consumer) &&
               !consumer.GetValueDefinitions()->empty();
    };
    context.Facts("");  // the catalogue's facts read before the first client waits for them
    options.facts = [&context, &native](std::string_view name) {
        const std::lock_guard lock(native);
        return context.Facts(name);
    };
    // The value tables and facts the catalogue files give on first use, read ahead once listening.
    options.warm = [&context, &native] { context.Warm(native); };
    return serve::RunServe(context.Finder(), values, options);
#else
    (void)arguments;
    context.Err() << "tokencat: built without the server (needs nlohmann-json3-dev)\n";
    return kUsage;
#endif
}

}  // namespace tokencat
