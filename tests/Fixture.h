// What most test files open with: the names they use of the library and of the in-memory model,
// the small catalogue many of them walk, a listing rendered as its designators, and the check that
// a model got every iterator back and saw no misuse.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MemoryNetworkModel.h"
#include "catalogue/TokenDefinition.h"
#include "catalogue/TokenManager.h"
#include "contracts/sequence/IEnumerableOf.h"

namespace testing_support {

using Halvik::Dorrant::IP::IEnumerableOf;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenManager;
using Halvik::Dorrant::IP::TokenType;
using memorymodel::Call;
using memorymodel::DefinitionSpec;
using memorymodel::Fault;
using memorymodel::MemoryNetworkModel;
using memorymodel::Write;

// Two protocols and three fields, with display names; ids 0 to 4 in the comments. The journal is
// cleared afterwards, so a test sees only its own calls.
inline void AddSmallCatalogue(MemoryNetworkModel& model) {
    model.AddProtocol("ip", "Internet Protocol");      // 0
    model.AddProtocol("tcp", "Transmission Control");  // 1
    model.AddField(0, "ttl", "Time to live");          // 2
    model.AddField(1, "port", "Port");                 // 3
    model.AddField(1, "flags.syn", "SYN");             // 4
    model.ClearJournal();
}

// The designators of a sequence in the order it yields them; "<absent>" for none.
inline std::vector<std::string> DesignatorsOf(IEnumerableOf<TokenDefinition>& sequence) {
    std::vector<std::string> out;
    for (const auto& definition : sequence)
        out.push_back(definition->Designator().value_or("<absent>"));
    return out;
}
inline std::vector<std::string> DesignatorsOf(
    const std::shared_ptr<IEnumerableOf<TokenDefinition>>& sequence) {
    return DesignatorsOf(*sequence);
}

// Every iterator the model handed out is back, and no call misused the model.
inline void ExpectEveryIteratorBack(const MemoryNetworkModel& model) {
    EXPECT_EQ(model.IteratorsLive(), 0u);
    EXPECT_TRUE(model.Violations().empty()) << model.Violations().front();
}

}  // namespace testing_support
