// Arbitrary bytes describe an in-memory model (protocols, fields, socket properties, packet
// types, protocol links with cycles and self-links, faults on any native call) and a sequence of
// manager and enumerator operations. After every operation:
// - every native iterator created has been handed back exactly once, and none used afterwards;
// - every listed definition has a designator, no designator is listed twice, and looking a
//   listed designator up answers that very definition;
// - once a listing was answered, asking again makes no native call.
#include <fuzzer/FuzzedDataProvider.h>

#include "Require.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenDefinitionEnumerator.h"
#include "catalogue/TokenManager.h"

namespace {

using Halvik::Dorrant::IP::IEnumerableOf;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenDefinitionEnumerator;
using Halvik::Dorrant::IP::TokenManager;
using memorymodel::Call;
using memorymodel::Fault;
using memorymodel::MemoryNetworkModel;
using memorymodel::Write;

// Texts from a small alphabet with dots, so that designators collide, qualify and nest; now and
// then one that fills the whole native buffer; sometimes none at all.
std::optional<std::string> Text(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) return std::nullopt;
    if (in.ConsumeIntegralInRange(0, 15) == 0)
        return std::string(in.ConsumeIntegralInRange<std::size_t>(199, 210), 'x');
    std::string text;
    const auto length = in.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t i = 0; i < length; ++i)
        text.push_back("ab.c"[in.ConsumeIntegralInRange(0, 3)]);
    return text;
}

void CheckListing(TokenManager& manager, IEnumerableOf<TokenDefinition>& listing, bool protocols) {
    std::set<std::string> seen;
    for (const auto& definition : listing) {
        REQUIRE(definition && definition->Designator());
        const std::string& designator = *definition->Designator();
        REQUIRE(seen.insert(designator).second);
        const auto found = protocols ? manager.FindProtocolDefinition(designator)
                                     : manager.FindTokenDefinition(designator);
        REQUIRE(found == definition);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    MemoryNetworkModel model;
    constexpr KOSM::VTokenType kTypes[] = {KOSM::kProtocolType, KOSM::kProtocolFieldType,
                                           KOSM::kSocketPropertyType, KOSM::kPacketTypeType};
    const int definitions = in.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < definitions; ++i) {
        memorymodel::DefinitionSpec spec;
        spec.designator = Text(in);
        spec.displayName = Text(in);
        spec.typeCode = in.ConsumeIntegralInRange<KOSM::VTokenType>(0, 5);
        spec.formatCode = in.ConsumeIntegralInRange<KOSM::VTokenFormat>(0, 10);
        model.Add(kTypes[in.ConsumeIntegralInRange(0, 3)], spec);
    }
    for (int i = 0; i < definitions; ++i) {
        if (in.ConsumeBool()) model.SetProtocol(i, in.ConsumeIntegralInRange(-1, definitions - 1));
    }
    const int faults = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < faults; ++i) {
        Fault fault{static_cast<Call>(in.ConsumeIntegralInRange(0, 8))};
        fault.target = in.ConsumeBool() ? Fault::kAny : in.ConsumeIntegralInRange(0, definitions);
        fault.occurrence = in.ConsumeBool() ? Fault::kAny : in.ConsumeIntegralInRange(0, 6);
        fault.result =
            in.ConsumeBool() ? MemoryNetworkModel::kFailure : in.ConsumeIntegral<KOSM::VResult>();
        fault.write = static_cast<Write>(in.ConsumeIntegralInRange(0, 4));
        // Native code does not throw: a thrown std::bad_alloc stands for memory running out in a
        // text read, and nowhere else.
        if (fault.write == Write::Throw && fault.call != Call::GetDesignator &&
            fault.call != Call::GetDisplayName) {
            fault.write = Write::Normal;
        }
        // A creation that reports failure hands out no iterator the caller could know of: the
        // model must not make one that it then counts as handed out.
        if (fault.call == Call::CreateDefinitionIterator && fault.result != KOSM::kSuccess &&
            fault.write == Write::Normal) {
            fault.write = Write::Nothing;
        }
        // Poison stands for what a failed call leaves behind; a successful call's out-value is
        // what the caller must use, so poison there would only test the model.
        if (fault.result == KOSM::kSuccess && fault.write == Write::Poison)
            fault.write = Write::Normal;
        // A Next that succeeds on every call is an endless catalogue, which no walk can finish.
        if (fault.call == Call::Next && fault.result == KOSM::kSuccess &&
            fault.occurrence == Fault::kAny) {
            fault.result = MemoryNetworkModel::kFailure;
        }
        fault.code = in.ConsumeIntegral<std::int32_t>();
        model.AddFault(fault);
    }

    std::optional<Halvik::Dorrant::IP::TokenManager> manager(std::in_place, &model);
    bool protocolsCached = false;  // a request that needs the protocol cache was answered
    bool fieldsCached = false;     // one that needs the definitions cache was answered
    while (in.remaining_bytes() > 0) {
        const int operation = in.ConsumeIntegralInRange(0, 6);
        const KOSM::VTokenType type = in.ConsumeIntegralInRange<KOSM::VTokenType>(0, 5);
        const std::size_t calls = model.Journal().size();
        const bool needsFields = operation == 0 || operation == 2;
        const bool cached = needsFields ? fieldsCached : protocolsCached;
        bool requested = true;
        try {
            switch (operation) {
                case 0:
                case 1: {
                    const auto listing =
                        operation == 0 ? manager->Definitions() : manager->Protocols();
                    CheckListing(*manager, *listing, operation == 1);
                    break;
                }
                case 2:
                case 3: {
                    // An absent designator finds nothing and needs no cache.
                    const auto text = Text(in);
                    requested = text.has_value();
                    const auto found = operation == 2 ? manager->FindTokenDefinition(text)
                                                      : manager->FindProtocolDefinition(text);
                    REQUIRE(requested || !found);
                    if (found) REQUIRE(found->Designator() == text);
                    break;
                }
                case 4: {
                    TokenDefinitionEnumerable all(&model, type);
                    // A definition whose read failed is walked as none; the walk goes on.
                    for (const auto& definition : all) {
                        if (definition) REQUIRE(definition->Scope() == nullptr);
                    }
                    break;
                }
                case 5: {
                    TokenDefinitionEnumerator walk(&model, type);
                    for (int steps = in.ConsumeIntegralInRange(0, 8); steps > 0 && walk.MoveNext();
                         --steps) {
                        walk.Current();
                    }
                    if (in.ConsumeBool()) walk.Dispose();  // and again by the destructor: a no-op
                    break;
                }
                default:
                    manager.emplace(&model);
                    protocolsCached = fieldsCached = false;
                    break;
            }
            if (operation <= 3 && requested) {
                if (cached) REQUIRE(model.Journal().size() == calls);  // no native call again
                protocolsCached = true;
                fieldsCached = fieldsCached || needsFields;
            }
        } catch (const std::bad_alloc&) {
            // A walk that ran out of memory answers nothing; its cache is walked again later.
            protocolsCached = fieldsCached = false;
        }
        REQUIRE(model.IteratorsLive() == 0);
        REQUIRE(model.Violations().empty());
    }
    return 0;
}
