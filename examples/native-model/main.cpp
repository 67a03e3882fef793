// Checks TinyModel against the library, the way a host checks its own native model: every
// protocol and field found under its qualified designator with its scope, a lazy walk of another
// token type, a value table through the consumer, and every native iterator handed back.
#include <cstdio>
#include <string>

#include "TinyModel.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenManager.h"
#include "values/VValueTableConsumer.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "ok    " : "FAILED", what.c_str());
    failures += !ok;
}

}  // namespace

int main() {
    using namespace Halvik::Dorrant::IP;
    tiny::TinyModel model;
    {
        TokenManager manager(&model);

        // Every native protocol and field is found, a field under "<protocol>.<own designator>"
        // and with that protocol as its scope.
        for (const auto& native : model.Definitions()) {
            if (native.Type() == KOSM::kProtocolType) {
                Check(manager.FindProtocolDefinition(native.Designator()) != nullptr,
                      "protocol " + native.Designator());
            }
        }
        const auto fields = manager.Definitions();
        int listed = 0;
        for (const auto& field : *fields) {
            ++listed;
            const auto scope = field->Scope();
            const std::string designator = *field->Designator();
            Check(scope && designator.starts_with(*scope->Designator() + ".") &&
                      manager.FindTokenDefinition(designator) == field,
                  "field " + designator + " (" + field->DisplayName().value_or("") + ")");
        }
        Check(listed == 7, "7 fields listed, got " + std::to_string(listed));
        Check(manager.FindTokenDefinition("tcp.flags.syn") != nullptr, "a dotted own designator");

        // Socket properties and packet types are walked lazily, without the manager.
        TokenDefinitionEnumerable properties(&model, KOSM::kSocketPropertyType);
        int walked = 0;
        for (const auto& property : properties) walked += property->Designator() == "socket.rcvbuf";
        Check(walked == 1, "socket properties walked");

        // A value table, handed over by the model's own code.
        VValueTableConsumer consumer;
        model.ReportValueTable("ip.proto", consumer);
        bool tcp = false;
        for (const auto& value : *consumer.GetValueDefinitions())
            tcp |= value->Designator() == "TCP" && value->ValueAsInt() == 6;
        Check(tcp, "ip.proto's value table holds 6 \"TCP\"");
    }
    // Every iterator the library made was handed back exactly once.
    Check(model.LiveIterators() == 0, "every native iterator handed back");
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
