// A host making one lookup, one listing and one value table through the library.
#include <cstdio>

#include "MemoryNetworkModel.h"
#include "ProtocolsVersion.h"
#include "catalogue/TokenManager.h"
#include "values/VValueTableConsumer.h"

// The exit code carries the verdict, 0 for success and 1 for failure, so a script can rely on it
// without parsing the output.
int main() {
    memorymodel::MemoryNetworkModel model;
    const int tcp = model.AddProtocol("tcp", "Transmission Control Protocol");
    const int port = model.AddField(tcp, "port", "Port", 1);
    // The single byte 0x50 is 5*16 = 80, the number checked below.
    model.SetValues(port, {{"http", 1, "\x50"}});

    Halvik::Dorrant::IP::TokenManager manager(&model);
    const auto found = manager.FindDefinition("tcp.port");
    const auto protocols = manager.Protocols();
    int listed = 0;
    for (const auto& protocol : *protocols) listed += protocol->Designator() == "tcp";

    VValueTableConsumer consumer;
    model.ReportValueTable(port, consumer);
    const auto values = consumer.GetValueDefinitions();

    // The size test comes before front(), which is undefined on an empty list. No iterator may be
    // live even though the manager still exists.
    const bool ok = found && found->Designator() == "tcp.port" && listed == 1 &&
                    values->size() == 1 && values->front()->ValueAsInt() == 80 &&
                    model.IteratorsLive() == 0;
    std::printf("token host on library %s: %s\n", HDIP_PROTOCOLS_VERSION, ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
