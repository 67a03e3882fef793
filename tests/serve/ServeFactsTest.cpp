// tokencat serve told the catalogue's facts: a token's type, full value rows with their table,
// and a deprecated alias's current name.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "CatalogueLoader.h"
#include "FieldFactsTable.h"
#include "MemoryNetworkModel.h"
#include "ServeHandler.h"
#include "catalogue/TokenManager.h"

namespace {

using Halvik::Dorrant::IP::FieldFacts;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using nlohmann::json;
using tokencat::serve::ServeHandler;

constexpr std::string_view kRows =
    "P\tTransport Layer Security\ttls\n"
    "F\tHandshake Type\ttls.handshake.type\tFT_UINT8\ttls\tBASE_DEC\t0x0\tSSLv2 type\n"
    "V\ttls.handshake.type\t4\tServer Hello\n"
    "V\ttls.handshake.type\t4\tNew Session Ticket\n"
    "P\tSMB2\tsmb2\n"
    "F\tMessage ID\tsmb2.msg_id\tFT_UINT64\tsmb2\tBASE_HEX\t0x0\t\n"
    "V64\tsmb2.msg_id\t18446744073709551615\tunsolicited response\n"
    "F\tSubtype\tsmb2.subtype\tFT_UINT8\tsmb2\tBASE_HEX\t0x0\t\n"
    "R\tsmb2.subtype\t0x8\t0x6d\tReserved\n";

class ServeFactsTest : public ::testing::Test {
  protected:
    bool Load() {
        loader.Load(kRows, "rows");
        loader.Finish();
        facts.Load(kRows);
        facts.Finish();
        return true;
    }
    json Get(const std::string& target) const {
        const auto response = handler.Handle("GET", target);
        EXPECT_EQ(response.status, 200) << response.body;
        return json::parse(response.body);
    }

    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader{model};
    memorymodel::FieldFactsTable facts;
    bool loaded = Load();
    TokenManager manager{&model};
    ServeHandler handler{TokenFinder(manager), {}, [this](std::string_view name) {
                             if (name == "ssl.handshake.type") {
                                 FieldFacts alias;
                                 alias.aliasOf = "tls.handshake.type";
                                 return std::optional<FieldFacts>(alias);
                             }
                             return facts.Find(name);
                         }};
};

TEST_F(ServeFactsTest, ATokenCarriesItsTypeAndItsFullValues) {
    json token = Get("/api/token?designator=smb2.msg_id");
    EXPECT_EQ(token["type"], "uint64");
    EXPECT_EQ(token["values"], json::parse(R"([{"value": 18446744073709551615,
        "text": "0xffffffffffffffff", "name": "unsolicited response"}])"));
    token = Get("/api/token?designator=smb2.subtype");
    EXPECT_EQ(token["values"][0]["text"], "0x8-0x6d");
    EXPECT_EQ(token["values"][0]["value"], 8);
    token = Get("/api/token?designator=tls.handshake.type");
    EXPECT_EQ(token["values"][0]["table"], "SSLv2 type");
    EXPECT_EQ(token["values"][1]["table"], "table 2");
    EXPECT_FALSE(Get("/api/token?designator=tls").contains("type"));  // a protocol: none told
}

TEST_F(ServeFactsTest, AnAliasTokenSaysItsCurrentName) {
    const json answer = Get("/api/analyze?filter=ssl.handshake.type%20%3D%3D%204&cursor=0");
    EXPECT_EQ(answer["verdict"], "valid");
    EXPECT_EQ(answer["tokens"][0]["alias_of"], "tls.handshake.type");
    EXPECT_EQ(answer["tokens"][0]["token"]["designator"], "tls.handshake.type");
    EXPECT_FALSE(answer["tokens"][2].contains("alias_of"));
    EXPECT_EQ(answer["current"]["type"], "uint8");
}

}  // namespace
