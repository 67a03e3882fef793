// Every native call of a walk, a first lookup, a listing and an enumeration is made to fail in
// turn, with several failure codes, and with the failed call writing nothing, what a success would
// write, or poison. Each run is compared with a reference that follows the library's failure
// rules call by call (TokenDefinition and TokenManager headers): a failed text read leaves its
// text absent, a failed type or format read keeps whatever the call left in its variable, a failed
// GetProtocol or protocol designator read leaves the definition unscoped, a failed GetCurrent
// skips one element, a failed Next ends the walk, a failed creation leaves the cache empty, and a
// finished cache is never walked again. The reference also predicts the exact number of native
// calls, so a call made after a failure, or a walk retried, shows. Every iterator must be back
// with the model, nothing poisoned may be used, and no allocation may outlive the run.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"

namespace {

using namespace testing_support;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;

// What a host can see of one definition.
struct Seen {
    std::optional<std::string> designator;
    std::optional<std::string> displayName;
    int type = 1;
    int format = 3;
    std::optional<std::string> scope;
    bool none = false;  // an enumeration's element whose GetCurrent failed

    bool operator==(const Seen&) const = default;
};

Seen None() {
    Seen seen;
    seen.none = true;
    return seen;
}

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    if (seen.none) return out << "<none>";
    return out << seen.designator.value_or("<absent>") << " '"
               << seen.displayName.value_or("<absent>") << "' type " << seen.type << " format "
               << seen.format << " scope " << seen.scope.value_or("<none>");
}

Seen SeenOf(const std::shared_ptr<TokenDefinition>& definition) {
    if (!definition) return None();
    return {definition->Designator(), definition->DisplayName(),
            static_cast<int>(definition->Type()), static_cast<int>(definition->Format()),
            definition->Scope() ? definition->Scope()->Designator() : std::nullopt};
}

std::vector<Seen> SeenOf(IEnumerableOf<TokenDefinition>& sequence) {
    std::vector<Seen> out;
    for (const auto& definition : sequence) out.push_back(SeenOf(definition));
    return out;
}

// Protocols eth, ip (whose protocol is eth, met earlier: "eth.ip") and tcp; fields of ip (which
// the field walk cannot find under "ip"), of tcp and of eth; one socket property.
void Fill(MemoryNetworkModel& model) {
    model.Add(KOSM::kProtocolType, {"eth", "Ethernet", 0, 0, -1});           // 0
    model.Add(KOSM::kProtocolType, {"ip", "Internet Protocol", 0, 2, 0});    // 1
    model.Add(KOSM::kProtocolType, {"tcp", "TCP", 0, 0, -1});                // 2
    model.Add(KOSM::kProtocolFieldType, {"ttl", "Time to live", 0, 1, 1});   // 3
    model.Add(KOSM::kProtocolFieldType, {"port", "Port", 0, 4, 2});          // 4
    model.Add(KOSM::kProtocolFieldType, {"flags.syn", "SYN", 0, 8, 2});      // 5
    model.Add(KOSM::kProtocolFieldType, {"src", "Source", 0, 6, 0});         // 6
    model.Add(KOSM::kSocketPropertyType, {"sock.rcvbuf", "Receive", 0, 0});  // 7
}

int TypeOf(KOSM::VTokenType code) {
    return code >= 1 && code <= 4 ? code - 1 : 1;
}
int FormatOf(KOSM::VTokenFormat code) {
    constexpr int kByCode[] = {3, 4, 5, 6, 7, 8, 9, 2, 1};
    return code >= 0 && code <= 8 ? kByCode[code] : 0;
}

// The library's behaviour, written from its documented failure rules, over a model in which the
// call numbered failAt fails with fault.
class Reference {
  public:
    Reference(const MemoryNetworkModel& model, std::size_t failAt, Fault fault)
        : mModel(model), mFailAt(failAt), mFault(fault) {}

    std::size_t Calls() const { return mCalls; }

    const std::vector<Seen>& Protocols() {
        Walk(mProtocols, KOSM::kProtocolType);
        return mProtocols.entries;
    }
    const std::vector<Seen>& Definitions() {
        Protocols();
        Walk(mFields, KOSM::kProtocolFieldType);
        return mFields.entries;
    }
    std::optional<Seen> Find(const std::string& designator) {
        Definitions();
        return mFields.Find(designator);
    }
    std::vector<Seen> Enumerate(KOSM::VTokenType type) {
        std::vector<Seen> out;
        if (!Succeeds()) return out;  // CreateDefinitionIterator
        const auto& ids = mModel.IdsOf(type);
        for (std::size_t at = 0; Next(at, ids.size());) {
            out.push_back(Succeeds() ? Build(ids[at - 1], false) : None());
        }
        Succeeds();  // ReleaseDefinitionIterator
        return out;
    }

  private:
    struct Cache {
        bool built = false;
        std::vector<Seen> entries;
        std::optional<Seen> Find(const std::string& designator) const {
            for (const auto& entry : entries)
                if (entry.designator == designator) return entry;
            return std::nullopt;
        }
    };

    // Whether the next native call succeeds.
    bool Succeeds() { return mCalls++ != mFailAt; }

    // What a code read that failed leaves in its variable, preset to 0.
    std::int32_t LeftBy(std::int32_t normal) const {
        if (mFault.write == Write::Normal) return normal;
        if (mFault.write == Write::Poison) return mFault.code;
        return 0;
    }

    // A Next call: true when the walk stands on element `at` - 1 afterwards.
    bool Next(std::size_t& at, std::size_t size) {
        const bool succeeded = Succeeds();
        if (at >= size) return false;  // the model's own end
        ++at;
        return succeeded;
    }

    void Walk(Cache& cache, KOSM::VTokenType type) {
        if (cache.built) return;
        cache.built = true;
        if (!Succeeds()) return;  // CreateDefinitionIterator
        const auto& ids = mModel.IdsOf(type);
        for (std::size_t at = 0; Next(at, ids.size());) {
            if (!Succeeds()) continue;  // GetCurrent
            Seen seen = Build(ids[at - 1], true);
            if (seen.designator && !cache.Find(*seen.designator)) cache.entries.push_back(seen);
        }
        Succeeds();  // ReleaseDefinitionIterator
    }

    Seen Build(int id, bool withManager) {
        const auto& spec = mModel.Spec(id);
        Seen seen;
        if (Succeeds()) seen.designator = spec.designator;
        if (Succeeds()) seen.displayName = spec.displayName;
        seen.type = TypeOf(Succeeds() ? spec.typeCode : LeftBy(spec.typeCode));
        seen.format = FormatOf(Succeeds() ? spec.formatCode : LeftBy(spec.formatCode));
        if (!Succeeds() || spec.protocol < 0) return seen;  // GetProtocol
        if (!Succeeds() || !withManager) return seen;       // the protocol's GetDesignator
        Walk(mProtocols, KOSM::kProtocolType);  // a definition built before any walk starts one
        const auto scope = mProtocols.Find(*mModel.Spec(spec.protocol).designator);
        if (!scope) return seen;
        seen.scope = scope->designator;
        seen.designator = *scope->designator + "." + seen.designator.value_or("");
        return seen;
    }

    const MemoryNetworkModel& mModel;
    std::size_t mFailAt;
    Fault mFault;
    std::size_t mCalls = 0;
    Cache mProtocols;
    Cache mFields;
};

enum class Operation { Walk, FirstLookup, Listing, Enumeration };

// Runs operation against the library and the reference with call failAt failing (none when
// failAt is past the last call), then the later requests a host would make, and compares every
// answer and the number of native calls. Returns the number of calls the operation alone made.
std::size_t RunAndCompare(Operation operation, std::size_t failAt, Fault fault) {
    const std::ptrdiff_t live = testing_support::LiveAllocations();
    std::size_t operationCalls = 0;
    {
        MemoryNetworkModel model;
        model.SetJournaling(false);
        Fill(model);
        model.FailCall(failAt, fault);
        Reference reference(model, failAt, fault);
        TokenManager manager(&model);
        TokenDefinitionEnumerable fields(&model, KOSM::kProtocolFieldType);

        switch (operation) {
            case Operation::Walk: {
                const auto listing = manager.Definitions();
                EXPECT_EQ(SeenOf(*listing), reference.Definitions());
                break;
            }
            case Operation::FirstLookup: {
                const auto found = manager.FindDefinition("tcp.port");
                const auto expected = reference.Find("tcp.port");
                EXPECT_EQ(found != nullptr, expected.has_value());
                if (found && expected) {
                    EXPECT_EQ(SeenOf(manager.FindTokenDefinition("tcp.port")), *expected);
                }
                break;
            }
            case Operation::Listing:
                EXPECT_EQ(SeenOf(*manager.Protocols()), reference.Protocols());
                break;
            case Operation::Enumeration:
                EXPECT_EQ(SeenOf(fields), reference.Enumerate(KOSM::kProtocolFieldType));
                break;
        }
        operationCalls = model.CallsSeen();
        EXPECT_EQ(model.CallsSeen(), reference.Calls()) << "native calls of the operation";

        // Later requests: the caches as the failure left them (walked once, never again), and a
        // new enumeration in full.
        EXPECT_EQ(SeenOf(*manager.Protocols()), reference.Protocols());
        EXPECT_EQ(SeenOf(*manager.Definitions()), reference.Definitions());
        for (const auto& entry : reference.Definitions()) {
            EXPECT_EQ(SeenOf(manager.FindTokenDefinition(*entry.designator)), entry);
        }
        for (const auto& entry : reference.Protocols()) {
            EXPECT_EQ(SeenOf(manager.FindProtocolDefinition(*entry.designator)), entry);
        }
        EXPECT_EQ(SeenOf(fields), reference.Enumerate(KOSM::kProtocolFieldType));
        EXPECT_EQ(model.CallsSeen(), reference.Calls()) << "native calls of the later requests";

        EXPECT_EQ(model.IteratorsLive(), 0u);
        EXPECT_EQ(model.IteratorsCreated(), model.IteratorsReleased());
        EXPECT_TRUE(model.Violations().empty()) << model.Violations().front();
    }
    EXPECT_EQ(testing_support::LiveAllocations(), live) << "allocations outlive the run";
    return operationCalls;
}

struct SweepCase {
    Operation operation;
    KOSM::VResult code;
    Write write;
};

std::string NameOf(const SweepCase& sweep) {
    const char* operations[] = {"Walk", "FirstLookup", "Listing", "Enumeration"};
    const char* writes[] = {"WritesNothing", "WritesNormally", "WritesPoison"};
    const std::string code = sweep.code == 1    ? "Code1"
                             : sweep.code == -1 ? "CodeMinus1"
                                                : "CodeLargeNegative";
    return std::string(operations[static_cast<int>(sweep.operation)]) + "_" + code + "_" +
           writes[static_cast<int>(sweep.write)];
}

// For gtest's messages (which would otherwise print the bytes, padding included).
void PrintTo(const SweepCase& sweep, std::ostream* out) {
    *out << NameOf(sweep);
}

class NativeFailureSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(NativeFailureSweep, EveryCallMayFailAndTheAnswersFollowTheFailureRules) {
    const SweepCase& sweep = GetParam();
    // Poison writes a type and format code that differ from every definition's own.
    const Fault fault{Call::Reserved, Fault::kAny, Fault::kAny, sweep.code, sweep.write, 3};
    const std::size_t calls = RunAndCompare(sweep.operation, SIZE_MAX, fault);
    EXPECT_GT(calls, 10u);
    for (std::size_t k = 0; k < calls && !HasFailure(); ++k) {
        SCOPED_TRACE("native call " + std::to_string(k) + " fails");
        RunAndCompare(sweep.operation, k, fault);
    }
}

std::vector<SweepCase> AllCases() {
    std::vector<SweepCase> out;
    for (auto operation :
         {Operation::Walk, Operation::FirstLookup, Operation::Listing, Operation::Enumeration}) {
        for (KOSM::VResult code : {1, -1, static_cast<KOSM::VResult>(0x80004005u)}) {
            for (Write write : {Write::Nothing, Write::Normal, Write::Poison})
                out.push_back({operation, code, write});
        }
    }
    return out;
}

std::string CaseName(const testing::TestParamInfo<SweepCase>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllOperations, NativeFailureSweep, testing::ValuesIn(AllCases()),
                         CaseName);

}  // namespace
