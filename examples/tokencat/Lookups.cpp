// find: one token by its designator.
#include "Commands.h"
#include "Output.h"

namespace tokencat {

int RunFind(Context& context, const CommandArguments& arguments) {
    const std::string& designator = arguments[0];
    auto& manager = context.Manager();
    auto definition = manager.FindTokenDefinition(designator);
    if (!definition) definition = manager.FindProtocolDefinition(designator);
    if (!definition) return context.NotFound(designator);
    Table table({"property", "value"});
    table.Add({"designator", Text(definition->Designator())});
    table.Add({"display name", Text(definition->DisplayName())});
    table.Add({"type", NameOf(definition->Type())});
    table.Add({"format", NameOf(definition->Format())});
    table.Add({"scope", definition->Scope() ? Text(definition->Scope()->Designator()) : "(none)"});
    context.Print(table);
    return kOk;
}

}  // namespace tokencat
