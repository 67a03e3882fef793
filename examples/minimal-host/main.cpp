// A minimal host: the library over the host's own native model (here TinyModel, the example of
// examples/native-model/), with a lookup, a listing, the finder and the filter analyzer.
#include <cstdio>
#include <string>

#include "TinyModel.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "filter/FilterText.h"
#include "finder/TokenFinder.h"
#include "values/VValueTableConsumer.h"

using namespace Halvik::Dorrant::IP;

namespace {

const char* Text(const std::optional<std::string>& text) {
    return text ? text->c_str() : "-";
}

}  // namespace

int main() {
    tiny::TinyModel model;         // the host's own model; it outlives everything made from it
    TokenManager manager(&model);  // borrows the model, walks it on the first request

    // A lookup: a shared, immutable definition, or null.
    if (const auto port = manager.FindTokenDefinition("tcp.port")) {
        std::printf("%s: %s, of %s\n", Text(port->Designator()), Text(port->DisplayName()),
                    Text(port->Scope()->Designator()));
    }

    // A listing: range-for over the pointer keeps the listing alive for the loop.
    for (const auto& protocol : manager.Protocols()) {
        std::printf("protocol %s\n", Text(protocol->Designator()));
    }

    // The finder: what a filter toolbar offers for a prefix, and how many there are in all.
    const TokenFinder finder(manager);
    const auto completion = finder.Complete("tcp.", 20);
    for (const auto& match : completion.matches) std::printf("  %s\n", Text(match->Designator()));
    std::printf("%zu of %zu\n", completion.matches.size(), completion.total);

    // The analyzer: a display filter at every keystroke; the host reads value tables for it.
    const FilterAnalyzer analyzer(
        finder, [&model](const TokenDefinition& field, VValueTableConsumer& values) {
            return model.ReportValueTable(field.Designator().value_or(""), values) > 0;
        });
    const auto typed = analyzer.Analyze("ip.proto == ", 12);  // the cursor at the end
    std::printf("%s\n", std::string(VerdictName(typed.verdict)).c_str());
    for (const auto& suggestion : typed.completion.suggestions) {
        std::printf("  %s %s\n", suggestion.text.c_str(), suggestion.detail.c_str());
    }
    const auto mistyped = analyzer.Analyze("udp && tcp.prot");
    std::printf("%s at byte %zu: %s\n", std::string(VerdictName(mistyped.verdict)).c_str(),
                mistyped.error.begin, mistyped.error.message.c_str());
    for (const auto& near : mistyped.error.nearMatches) {
        std::printf("  did you mean %s?\n", Text(near->Designator()));
    }
    return 0;
}
