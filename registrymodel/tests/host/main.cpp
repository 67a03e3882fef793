// SPDX-License-Identifier: GPL-2.0-or-later
// The README's live-model snippet, in a host outside the source tree.
#include <cstdio>

#include "RegistryModel.h"
#include "catalogue/TokenManager.h"
#include "values/VValueTableConsumer.h"

int main() {
    auto& model = registrymodel::RegistryModel::Open();  // once per process; hermetic
    Halvik::Dorrant::IP::TokenManager manager(&model);
    const auto port = manager.FindTokenDefinition("tcp.port");
    if (!port || !port->Scope() || port->Scope()->Designator() != "tcp") return 1;
    VValueTableConsumer consumer;
    model.ReportValueTable("ip.proto", consumer);
    for (const auto& value : *consumer.GetValueDefinitions()) {
        if (value->ValueAsInt() == 6)
            std::printf("tcp.port has scope tcp; ip.proto 6 is %s\n", value->Designator()->c_str());
    }
    return 0;
}
