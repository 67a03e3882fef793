// complete, search and suggest: the finder's queries, capped by --limit.
#include "Commands.h"
#include "Output.h"

namespace tokencat {

int RunComplete(Context& context, const CommandArguments& arguments) {
    const auto completion = context.Finder().Complete(arguments[0], context.Parsed().limit);
    Table table({"designator", "display name", "type"});
    for (const auto& definition : completion.matches)
        table.Add({Text(definition->Designator()), Text(definition->DisplayName()),
                   NameOf(definition->Type())});
    // The limit caps the matches, not the total: 20 matches out of 134 give the comment "20 of
    // 134".
    context.Print(table, std::to_string(completion.matches.size()) + " of " +
                             std::to_string(completion.total));
    return kOk;
}

int RunSearch(Context& context, const CommandArguments& arguments) {
    std::string text;
    // Joins the words with single spaces: "tcp" and "port" become "tcp port". An empty first word
    // adds no space, since text is still empty after it.
    for (const auto& word : arguments) text += (text.empty() ? "" : " ") + word;
    Table table = DefinitionTable();
    for (const auto& definition : context.Finder().Search(text, context.Parsed().limit))
        AddRow(table, *definition);
    context.Print(table);
    return kOk;
}

// Makes the same finder query as the hint in Context::NotFound, with the cap taken from --limit
// where the hint asks for 5. With no match the table has no rows and the exit code is still kOk.
int RunSuggest(Context& context, const CommandArguments& arguments) {
    Table table({"designator", "distance", "display name", "type"});
    for (const auto& match : context.Finder().NearMatches(arguments[0], context.Parsed().limit))
        table.Add({Text(match.definition->Designator()), std::to_string(match.distance),
                   Text(match.definition->DisplayName()), NameOf(match.definition->Type())});
    context.Print(table);
    return kOk;
}

}  // namespace tokencat
