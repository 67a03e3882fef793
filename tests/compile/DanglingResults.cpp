// Compiled, never run: each result below is kept past the end of what it refers into. A line
// marked "warns" is one clang reports (-Wdangling, on by default), because the library marks the
// call HDIP_LIFETIMEBOUND; a line marked "silent" dangles just as much, and clang says nothing.
// The test (dangling_results) holds clang to exactly these marks, so that the README's account of
// what clang catches stays true.
#include <span>
#include <string>
#include <string_view>

#include "catalogue/DesignatorMap.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenDefinitionEnumerator.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"
#include "values/TokenValueDefinition.h"
#include "values/VValueTableConsumer.h"

using namespace Halvik::Dorrant::IP;

struct DerivedManager : TokenManager {
    using TokenManager::ReloadDefinitions;
    using TokenManager::ReloadProtocols;
    using TokenManager::TokenManager;
};

using Entries = std::span<const std::shared_ptr<TokenDefinition>>;

// A reference, pointer or span returned straight from a marked call on a temporary.
std::size_t Caught(KOSM::ITokenDefinition* native, TokenManager& manager) {
    std::size_t n = 0;
    const auto& designator = TokenDefinition(nullptr, native).Designator();       // warns
    const auto& displayName = TokenDefinition(nullptr, native).DisplayName();     // warns
    const auto& scope = TokenDefinition(nullptr, native).Scope();                 // warns
    const auto& value = TokenValueDefinition(nullptr).Designator();               // warns
    const auto& protocols = DerivedManager(nullptr).ReloadProtocols();            // warns
    const auto& definitions = DerivedManager(nullptr).ReloadDefinitions();        // warns
    Entries span = TokenDefinitionEnumerable(nullptr, 1).Contiguous();            // warns
    const auto* found = DesignatorMap().Find("tcp");                              // warns
    Entries entries = DesignatorMap().Entries();                                  // warns
    const auto* chained = DerivedManager(nullptr).ReloadProtocols().Find("tcp");  // warns
    auto fields = TokenFinder(manager).FieldsOf("tcp");                           // warns
    for (const auto& field : TokenFinder(manager).FieldsOf("tcp")) n += !!field;  // warns
    return n + designator->size() + displayName->size() + (scope ? 1 : 0) + value->size() +
           protocols.Size() + definitions.Size() + span.size() + (found ? 1 : 0) + entries.size() +
           (chained ? 1 : 0) + fields.size();
}

// Through a shared_ptr, an optional, a container or a view object clang does not follow the mark,
// a data member of a temporary result carries none, and a named object that goes out of scope is
// no temporary. A std::shared_ptr in particular is neither an owner nor a pointer to clang's
// analysis (what it points to may have other owners), so range-for over *Values() draws nothing.
std::size_t Uncaught(KOSM::INetworkModel* model, TokenManager& manager,
                     const FilterAnalyzer& analyzer, const TokenDefinition& definition) {
    std::size_t n = 0;
    TokenDefinitionEnumerator enumerator(model, 1);
    enumerator.MoveNext();
    const std::string& current = *enumerator.Current()->Designator();                    // silent
    Entries listed = TokenManager(model).Definitions()->Contiguous();                    // silent
    const TokenDefinition& port = *TokenManager(model).FindTokenDefinition("tcp.port");  // silent
    std::string_view text = *TokenDefinition(nullptr, nullptr).Designator();             // silent
    const auto& first = TokenFinder(manager).Complete("tcp", 20).matches[0];             // silent
    for (const auto& d : *TokenManager(model).Definitions()) n += !!d;                   // silent
    for (const auto& v : *definition.Values()) n += !!v;                                 // silent
    std::string_view message = analyzer.Analyze("tcp.").error.message;                   // silent
    const auto& offered = analyzer.Analyze("tcp.", 4).completion.suggestions.front();    // silent
    const auto& values = *VValueTableConsumer().GetValueDefinitions();                   // silent
    TokenFinder::Fields kept;
    {
        TokenFinder finder(manager);
        kept = finder.FieldsOf("tcp");  // silent
    }
    return n + current.size() + listed.size() + (port.Designator() ? 1 : 0) + text.size() +
           (first ? 1 : 0) + kept.size() + message.size() + offered.text.size() + values.size();
}
