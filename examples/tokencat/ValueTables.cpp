// values: the value table of a token, through a VValueTableConsumer.
#include "Commands.h"
#include "Output.h"

namespace tokencat {

int RunValues(Context& context, const CommandArguments& arguments) {
    const std::string& designator = arguments[0];
    ::VValueTableConsumer consumer;
    if (!context.ReportValueTable(designator, consumer)) return context.NotFound(designator);
    Table table({"value", "designator", "format"});
    for (const auto& value : *consumer.GetValueDefinitions())
        table.Add({ValueText(*value), Text(value->Designator()), NameOf(value->Format())});
    context.Print(table);
    return kOk;
}

}  // namespace tokencat
