// find: one token by its designator.
#include "Commands.h"
#include "Output.h"

namespace tokencat {

int RunFind(Context& context, const CommandArguments& arguments) {
    const std::string& designator = arguments[0];
    auto& manager = context.Manager();
    auto definition = manager.FindTokenDefinition(designator);
    if (!definition) definition = manager.FindProtocolDefinition(designator);
    // An old name the registry still takes (--live): the token of its current name.
    std::string current;
    if (!definition) {
        if (const auto facts = context.Facts(designator); facts && !facts->aliasOf.empty()) {
            current = facts->aliasOf;
            definition = manager.FindTokenDefinition(current);
            if (!definition) definition = manager.FindProtocolDefinition(current);
        }
    }
    if (!definition) return context.NotFound(designator);
    Table table({"property", "value"});
    if (!current.empty()) table.Add({"alias of", current});
    table.Add({"designator", Text(definition->Designator())});
    table.Add({"display name", Text(definition->DisplayName())});
    table.Add({"type", NameOf(definition->Type())});
    table.Add({"format", NameOf(definition->Format())});
    table.Add({"scope", definition->Scope() ? Text(definition->Scope()->Designator()) : "(none)"});
    // The field's type where the catalogue tells it (the dump's type column, the registry).
    if (const auto facts = context.Facts(Text(definition->Designator()));
        facts && facts->type != Halvik::Dorrant::IP::FieldType::Unknown) {
        table.Add({"field type", std::string(FieldTypeName(facts->type))});
    }
    context.Print(table);
    return kOk;
}

}  // namespace tokencat
