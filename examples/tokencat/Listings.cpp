// protocols, fields, walk, stats and the tour: listings of the manager and lazy walks.
#include <chrono>
#include <stdexcept>

#include "Commands.h"
#include "Live.h"
#include "Output.h"
#include "catalogue/TokenDefinitionEnumerable.h"

namespace tokencat {

namespace {

using Halvik::Dorrant::IP::IEnumerableOf;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;

// Shared by RunProtocols and RunFields: gathers a manager sequence into one table, then prints it.
// The sequence must not be null.
int List(Context& context, const std::shared_ptr<IEnumerableOf<TokenDefinition>>& sequence) {
    Table table = DefinitionTable();
    for (const auto& definition : *sequence) AddRow(table, *definition);
    context.Print(table);
    return kOk;
}

// The fields of one protocol: those whose scope it is.
int FieldsOf(Context& context, const std::string& name) {
    auto& manager = context.Manager();
    // Tries name as a protocol first. When that fails, a lookup as a token of whatever type tells
    // a wrong kind, explained below, from an unknown name, which goes to NotFound for near
    // matches; both end in kNotFound.
    const auto protocol = manager.FindProtocolDefinition(name);
    if (!protocol) {
        const auto token = manager.FindTokenDefinition(name);
        if (!token) return context.NotFound(name);
        context.Err() << "tokencat: '" << name << "' is a " << NameOf(token->Type())
                      << ", not a protocol";
        // The hint is a command to type: for tcp.port with scope tcp, the message ends in ": try
        // fields tcp". A token without a scope gets no hint.
        if (const auto scope = token->Scope())
            context.Err() << ": try fields " << Text(scope->Designator());
        context.Err() << '\n';
        return kNotFound;
    }
    Table table = DefinitionTable();
    const auto fields = context.Finder().FieldsOf(*protocol);
    for (const auto& field : fields) AddRow(table, *field);
    std::string comment;
    // The registry's own count may differ from the table's, so the comment sets the two side by
    // side and says why. It stays empty for an in-memory catalogue or when the registry gives no
    // count.
    if (context.Live()) {
        if (const auto registered = LiveFieldsRegisteredUnder(*context.Model(), name)) {
            comment = std::to_string(fields.size()) + " fields with scope " + name +
                      "; the registry registers " + std::to_string(*registered) + " under " + name +
                      " (a field whose abbreviation does not start with '" + name +
                      ".' has no scope)";
        }
    }
    context.Print(table, comment);
    return kOk;
}

}  // namespace

int RunProtocols(Context& context, const CommandArguments&) {
    return List(context, context.Manager().Protocols());
}

int RunFields(Context& context, const CommandArguments& arguments) {
    if (arguments.empty()) return List(context, context.Manager().Definitions());
    return FieldsOf(context, arguments[0]);
}

// Turns a type word or a number into a native code, then walks the model directly rather than
// through the manager. A number is not compared with the four named types.
int RunWalk(Context& context, const CommandArguments& arguments) {
    const std::string& type = arguments[0];
    KOSM::VTokenType code = 0;
    if (type == "protocols")
        code = KOSM::kProtocolType;
    else if (type == "fields")
        code = KOSM::kProtocolFieldType;
    else if (type == "socket-properties")
        code = KOSM::kSocketPropertyType;
    else if (type == "packet-types")
        code = KOSM::kPacketTypeType;
    else {
        try {
            std::size_t used = 0;
            code = std::stoi(type, &used);
            // std::stoi stops at the first character that does not fit: "12abc" gives 12 with used
            // at 2 while the size is 5, so it is refused here. The throw joins stoi's own, for
            // text without a number or one out of range, and they all end in kUsage.
            if (used != type.size()) throw std::invalid_argument(type);
        } catch (const std::exception&) {
            context.Err() << "tokencat: unknown token type '" << type << "'\n";
            return kUsage;
        }
    }
    TokenDefinitionEnumerable definitions(context.Model(), code);
    Table table = DefinitionTable();
    for (const auto& definition : definitions) AddRow(table, *definition);
    context.Print(table);
    return kOk;
}

int RunStats(Context& context, const CommandArguments&) {
    // A live context has zero load counts and load time, so its figures come from LiveStats
    // instead.
    if (context.Live()) return LiveStats(context);
    auto& manager = context.Manager();
    const auto start = std::chrono::steady_clock::now();
    const auto fields = manager.Definitions();
    const double walk =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t listed = 0;
    for (const auto& field : *fields) listed += field != nullptr;
    std::size_t protocols = 0;
    const auto all = manager.Protocols();
    for (const auto& protocol : *all) protocols += protocol != nullptr;
    // Two sources meet in the table: the loader's counts of what it read, and the counts just made
    // from the manager's sequences. That is why rows and listed tokens can differ.
    const auto& counts = context.Counts();
    Table table({"what", "count"});
    table.Add({"protocol rows", std::to_string(counts.protocols)});
    table.Add({"protocols listed (designators distinct)", std::to_string(protocols)});
    table.Add({"field rows", std::to_string(counts.fields)});
    table.Add({"fields listed", std::to_string(listed)});
    table.Add({"fields without a scope", std::to_string(counts.unscopedFields)});
    table.Add({"socket properties", std::to_string(counts.socketProperties)});
    table.Add({"packet types", std::to_string(counts.packetTypes)});
    table.Add({"value tables", std::to_string(counts.valueTables)});
    table.Add({"values", std::to_string(counts.values)});
    table.Add({"values of unknown fields (skipped)", std::to_string(counts.valuesOfUnknownFields)});
    table.Add(
        {"rows repeating an earlier catalogue (skipped)", std::to_string(counts.repeatedRows)});
    // The cast drops the fraction: 0.0129 s becomes 12.9 and prints as 12.
    table.Add(
        {"catalogue load (ms)", std::to_string(static_cast<long>(context.LoadSeconds() * 1000))});
    table.Add({"manager walks (ms)", std::to_string(static_cast<long>(walk * 1000))});
    context.Print(table);
    return kOk;
}

// Has no row in the command table. It runs other commands with fixed arguments and writes its
// headings straight to the stream that Print uses, so the order of the statements is the order of
// the output.
int RunTour(Context& context) {
    auto& manager = context.Manager();
    auto& out = context.Out();
    const auto protocols = manager.Protocols();
    const auto fields = manager.Definitions();
    std::size_t protocolCount = 0, fieldCount = 0;
    for (const auto& protocol : *protocols) protocolCount += protocol != nullptr;
    for (const auto& field : *fields) fieldCount += field != nullptr;
    out << "Catalogue: " << protocolCount << " protocols, " << fieldCount << " protocol fields, "
        << context.Counts().socketProperties << " socket properties, "
        << context.Counts().packetTypes << " packet types.\n\nThe first protocols:\n";
    Table first = DefinitionTable();
    for (const auto& protocol : *protocols) {
        // Tested before adding, so the table ends at five rows, or fewer if there are fewer
        // protocols.
        if (first.Size() == 5) break;
        AddRow(first, *protocol);
    }
    context.Print(first);
    out << "\nLooking up \"tcp.port\":\n";
    // If this lookup fails the tour ends here, with the parts above already written.
    if (RunFind(context, {"tcp.port"}) != kOk) return kNotFound;
    out << "\nWalking the socket properties:\n";
    RunWalk(context, {"socket-properties"});
    // Unlike tcp.port, ip.proto is optional: a catalogue without it skips this section and the
    // tour still returns kOk.
    if (context.Manager().FindTokenDefinition("ip.proto")) {
        out << "\nThe value table of \"ip.proto\":\n";
        RunValues(context, {"ip.proto"});
    }
    out << "\nMore: tokencat --help\n";
    return kOk;
}

}  // namespace tokencat
