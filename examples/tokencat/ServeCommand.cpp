// tokencat serve: the web page and JSON API of examples/serve/ over the loaded catalogue.
#include <iostream>
#include <mutex>

#include "Commands.h"

#ifdef HDIP_SERVE
#include "Serve.h"
#endif

namespace tokencat {

int RunServe(Context& context, const CommandArguments&) {
#ifdef HDIP_SERVE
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
    auto facts = [&context, &native](std::string_view name) {
        const std::lock_guard lock(native);
        return context.Facts(name);
    };
    return serve::RunServe(context.Finder(), values,
                           {.listen = context.Parsed().listen, .facts = facts});
#else
    context.Err() << "tokencat: built without the server (needs nlohmann-json3-dev)\n";
    return kUsage;
#endif
}

}  // namespace tokencat
