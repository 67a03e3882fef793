// values: the value table of a token, through a VValueTableConsumer.
#include "Commands.h"
#include "Output.h"

namespace tokencat {

int RunValues(Context& context, const CommandArguments& arguments) {
    const std::string& designator = arguments[0];
    ::VValueTableConsumer consumer;
    if (!context.ReportValueTable(designator, consumer)) return context.NotFound(designator);
    // A table the native values cannot carry (64 bits, ranges, several tables under one
    // designator) as the catalogue has it.
    if (const auto facts = context.Facts(designator); facts && !facts->values.empty()) {
        const auto definition = context.Manager().FindTokenDefinition(designator);
        const bool hexadecimal =
            definition &&
            (definition->Format() == Halvik::Dorrant::IP::TokenFormat::Hexadecimal ||
             definition->Format() == Halvik::Dorrant::IP::TokenFormat::HexadecimalDecimal);
        Table table({"value", "designator", "table"});
        for (const auto& value : facts->values)
            table.Add({value.Text(hexadecimal), value.name, value.table});
        context.Print(table);
        return kOk;
    }
    Table table({"value", "designator", "format"});
    for (const auto& value : *consumer.GetValueDefinitions())
        table.Add({ValueText(*value), Text(value->Designator()), NameOf(value->Format())});
    context.Print(table);
    return kOk;
}

}  // namespace tokencat
