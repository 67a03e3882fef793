// Compact renderings of the in-memory model's journal, so that a test states a whole sequence of
// native calls in one readable line: "Create:1 Next:0 GetCurrent:0 Designator:3 ...".
#pragma once

#include <string>

#include "MemoryNetworkModel.h"

namespace testing_support {

inline const char* ShortName(memorymodel::Call call) {
    using memorymodel::Call;
    switch (call) {
        case Call::CreateDefinitionIterator:
            return "Create";
        case Call::ReleaseDefinitionIterator:
            return "Release";
        case Call::Next:
            return "Next";
        case Call::GetCurrent:
            return "Current";
        case Call::GetDesignator:
            return "Designator";
        case Call::GetDisplayName:
            return "DisplayName";
        case Call::GetType:
            return "Type";
        case Call::GetFormat:
            return "Format";
        case Call::GetProtocol:
            return "Protocol";
        case Call::Reserved:
            return "Reserved";
    }
    return "?";
}

// Every journalled call as "Name:target", space-separated.
inline std::string Trace(const memorymodel::MemoryNetworkModel& model) {
    std::string out;
    for (const auto& entry : model.Journal()) {
        if (!out.empty()) out += ' ';
        out += ShortName(entry.call);
        out += ':';
        out += std::to_string(entry.target);
    }
    return out;
}

// The native calls a TokenDefinition constructor makes on definition `id` whose protocol is
// `protocol` (-1: none), as Trace renders them.
inline std::string DefinitionReads(int id, int protocol) {
    const std::string i = std::to_string(id);
    std::string out =
        "Designator:" + i + " DisplayName:" + i + " Type:" + i + " Format:" + i + " Protocol:" + i;
    if (protocol >= 0) out += " Designator:" + std::to_string(protocol);
    return out;
}

}  // namespace testing_support
