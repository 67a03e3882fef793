// tokencat serve's request handling, over a small catalogue whose names hold markup and bytes
// that are not UTF-8.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "CatalogueLoader.h"
#include "MemoryNetworkModel.h"
#include "ServeHandler.h"
#include "catalogue/TokenManager.h"

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using nlohmann::json;
using tokencat::serve::Response;
using tokencat::serve::ServeHandler;

std::string Read(const std::string& name) {
    std::ifstream in(std::string(HDIP_SERVE_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServeHandlerTest : public ::testing::Test {
  protected:
    bool Load() {
        loader.Load(Read("escape-fields.tsv"), "fields");
        loader.Load(Read("escape-values.tsv"), "values");
        // A hexadecimal field whose table holds a value past 2^31, and an octal one.
        loader.Load(
            "P\tWide\twide\n"
            "F\tType\twide.type\tFT_UINT32\twide\tBASE_HEX\t0x0\t\n"
            "F\tMode\twide.mode\tFT_UINT32\twide\tBASE_OCT\t0x0\t\n"
            "V\twide.type\t0x800\tIPv4\n"
            "V\twide.type\t0xffffffff\tAll\n"
            "V\twide.mode\t0x1ff\tEvery bit\n",
            "wide");
        // A table longer than an analysis carries.
        std::string many = "F\tCode\twide.code\tFT_UINT16\twide\tBASE_DEC\t0x0\t\n";
        for (int value = 0; value < 150; ++value)
            many +=
                "V\twide.code\t" + std::to_string(value) + "\tCode " + std::to_string(value) + "\n";
        loader.Load(many, "many");
        loader.Finish();
        return true;
    }

    Response Get(const std::string& target) const { return handler.Handle("GET", target); }
    json GetJson(const std::string& target, int status = 200) const {
        const Response response = Get(target);
        EXPECT_EQ(response.status, status) << target << ": " << response.body;
        EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
        return json::parse(response.body);
    }

    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader{model};
    bool loaded = Load();  // before the finder takes the manager's listings
    TokenManager manager{&model};
    ServeHandler handler{TokenFinder(manager),
                         [this](const TokenDefinition& definition, VValueTableConsumer& consumer) {
                             const int id = loader.IdOf(*definition.Designator());
                             return id >= 0 && !model.ReportValueTable(id, consumer).empty();
                         }};
};

// A keystroke's answer carries the first values of the current field, /api/token all of them.
TEST_F(ServeHandlerTest, AnAnalysisCarriesTheFirstValuesOfTheCurrentField) {
    const json current = GetJson("/api/analyze?filter=wide.code%20%3D%3D%20")["current"];
    EXPECT_EQ(current["designator"], "wide.code");
    EXPECT_EQ(current["values"].size(), ServeHandler::kCurrentValues);
    EXPECT_EQ(current["values_total"], 150);
    EXPECT_EQ(current["values"][99]["name"], "Code 99");
    const json token = GetJson("/api/token?designator=wide.code");
    EXPECT_EQ(token["values"].size(), 150u);
    EXPECT_EQ(token["values_total"], 150);
    EXPECT_EQ(token["values"][149]["name"], "Code 149");
}

TEST_F(ServeHandlerTest, AnswersEachEndpoint) {
    json answer = GetJson("/api/complete?prefix=tcp.f&limit=2");
    EXPECT_EQ(answer["total"], 3);
    ASSERT_EQ(answer["matches"].size(), 2u);
    EXPECT_EQ(answer["matches"][0], json({{"designator", "tcp.flags"},
                                          {"display_name", "Flags"},
                                          {"kind", "field"},
                                          {"format", "hexadecimal"},
                                          {"scope", "tcp"}}));
    EXPECT_EQ(GetJson("/api/complete?prefix=TCP.F&fold=1")["total"], 3);
    EXPECT_EQ(GetJson("/api/complete?prefix=TCP.F")["total"], 0);
    EXPECT_EQ(GetJson("/api/complete?prefix=t&kind=protocol")["total"], 2);

    answer = GetJson("/api/components?prefix=tcp.");
    EXPECT_EQ(answer["components"][1],
              json({{"text", "tcp.flags"}, {"designator", true}, {"below", 2}}));

    answer = GetJson("/api/search?q=port&within=tcp");
    EXPECT_EQ(answer["matches"].size(), 2u);
    EXPECT_EQ(GetJson("/api/search?q=port&within=tiny")["matches"].size(), 0u);
    EXPECT_EQ(GetJson("/api/suggest?text=tcp.flgs")["matches"][0]["distance"], 1);

    answer = GetJson("/api/token?designator=tiny.kind");
    EXPECT_EQ(answer["values"],
              json::parse(R"([{"value":1,"text":"1","name":"<script>alert(1)</script>"},
                              {"value":2,"text":"2","name":"A & B"}])"));
    answer = GetJson("/api/token?designator=tiny");
    EXPECT_EQ(answer["fields"], 3);
    EXPECT_EQ(answer["scope"], nullptr);
    EXPECT_FALSE(GetJson("/api/token?designator=tcp.flags").contains("values"));

    answer = GetJson("/api/fields?protocol=tcp&offset=1&limit=2");
    EXPECT_EQ(answer["total"], 5);
    EXPECT_EQ(answer["matches"][0]["designator"], "tcp.dstport");
    EXPECT_EQ(GetJson("/api/fields?protocol=tcp&offset=99")["matches"].size(), 0u);
}

TEST_F(ServeHandlerTest, DecodesParameters) {
    EXPECT_EQ(GetJson("/api/search?q=source+port")["matches"].size(), 1u);
    EXPECT_EQ(GetJson("/api/search?q=source%20port&&")["matches"].size(), 1u);
    EXPECT_EQ(GetJson("/api/complete?prefix=tcp%2Ef")["total"], 3);
    EXPECT_EQ(GetJson("/api/complete?prefix=%00")["total"], 0);
    EXPECT_EQ(GetJson("/api/%63omplete?prefix=tcp.")["total"], 5);
    EXPECT_EQ(GetJson("/api/complete?prefix")["total"], 14);  // the empty prefix: everything
}

TEST_F(ServeHandlerTest, RefusesBadInputWithJson) {
    const std::string long_text(ServeHandler::kMaxText + 1, 'a');
    const struct {
        std::string method, target;
        int status;
        std::string error;
    } cases[] = {
        {"GET", "/api/complete", 400, "missing parameter 'prefix'"},
        {"GET", "/api/complete?prefix=t&limit=x", 400, "takes a count"},
        {"GET", "/api/complete?prefix=t&limit=-1", 400, "takes a count"},
        {"GET", "/api/complete?prefix=t&limit=10001", 400, "at most 10000"},
        {"GET", "/api/complete?prefix=t&limit=5x", 400, "takes a count"},
        {"GET", "/api/complete?prefix=t&limit=5%00", 400, "takes a count"},
        {"GET", "/api/complete?prefix=t&limit=+5", 400, "takes a count"},
        {"GET", "/api/complete?prefix=t&limit=", 400, "takes a count"},
        {"GET", "/api/fields?protocol=tcp&offset=1.5", 400, "takes a count"},
        {"GET", "/api/complete?prefix=t&limit=99999999999999999999999", 400, "takes a count"},
        {"GET", "/api/complete?prefix=t&fold=yes", 400, "0 or 1"},
        {"GET", "/api/complete?prefix=t&kind=rock", 400, "any, protocol or field"},
        {"GET", "/api/complete?prefix=t&prefix=u", 400, "given twice"},
        {"GET", "/api/complete?prefix=t&colour=red", 400, "unknown parameter 'colour'"},
        {"GET", "/api/complete?prefix=%zz", 400, "percent-encoding"},
        {"GET", "/api/complete?prefix=%4", 400, "percent-encoding"},
        {"GET", "/api/complete?prefix=" + long_text, 400, "longer than 4096"},
        {"GET", "/api/search?q=a&within=nope", 404, "no protocol 'nope'"},
        {"GET", "/api/fields?protocol=tcpp", 404, "no protocol 'tcpp'"},
        {"GET", "/api/token?designator=tcp.flgs", 404, "no token 'tcp.flgs'"},
        {"GET", "/api/nothing", 404, "no such path"},
        {"GET", "/etc/passwd", 404, "no such path"},
        {"GET", "/api/analyze", 400, "missing parameter 'filter'"},
        {"GET", "/api/analyze?filter=tcp&cursor=x", 400, "takes a count"},
        {"GET", "/api/analyze?filter=tcp&cursor=-1", 400, "takes a count"},
        {"GET", "/api/analyze?filter=tcp&limit=10001", 400, "at most 10000"},
        {"GET", "/api/analyze?filter=tcp&prefix=t", 400, "unknown parameter 'prefix'"},
        {"GET", "/api/analyze?filter=" + long_text, 400, "longer than 4096"},
        // A path that exists refuses other methods; one that does not is 404 whatever the
        // method, since nothing there could be allowed.
        {"POST", "/api/complete?prefix=t", 405, "only GET"},
        {"DELETE", "/", 405, "only GET"},
        {"BREW", "/api/analyze?filter=", 405, "only GET"},
        {"POST", "/api/nothing", 404, "no such path"},
        {"BREW", "/nothing", 404, "no such path"},
    };
    for (const auto& c : cases) {
        const Response response = handler.Handle(c.method, c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        const json body = json::parse(response.body);
        EXPECT_NE(body["error"].get<std::string>().find(c.error), std::string::npos)
            << c.target << ": " << body["error"];
    }
    EXPECT_EQ(
        json::parse(Get("/api/token?designator=tcp.flgs").body)["suggestions"][0]["designator"],
        "tcp.flags");
    EXPECT_EQ(handler.Handle("POST", "/").headers.at(0),
              std::make_pair(std::string("Allow"), std::string("GET, HEAD")));
}

TEST_F(ServeHandlerTest, TakesCountsUpToTheLimitExactly) {
    for (const std::string target :
         {"/api/complete?prefix=&limit=10000", "/api/components?prefix=&limit=10000",
          "/api/search?q=port&limit=10000", "/api/suggest?text=tcp&limit=10000",
          "/api/fields?protocol=tcp&limit=10000", "/api/analyze?filter=t&limit=10000",
          "/api/complete?prefix=&limit=0", "/api/complete?prefix=&limit=00013"})
        EXPECT_EQ(Get(target).status, 200) << target;
    EXPECT_EQ(GetJson("/api/complete?prefix=&limit=10000")["matches"].size(), 14u);
    EXPECT_EQ(GetJson("/api/complete?prefix=&limit=0")["matches"].size(), 0u);
}

TEST_F(ServeHandlerTest, PrintsValuesAsTheirFieldsFormatReadsThem) {
    EXPECT_EQ(GetJson("/api/token?designator=wide.type")["values"],
              json::parse(R"([{"value":2048,"text":"0x800","name":"IPv4"},
                              {"value":4294967295,"text":"0xffffffff","name":"All"}])"));
    EXPECT_EQ(GetJson("/api/token?designator=wide.mode")["values"],
              json::parse(R"([{"value":511,"text":"0777","name":"Every bit"}])"));
}

TEST_F(ServeHandlerTest, AnalyzesTheFilterAtTheCursor) {
    // A comparison waiting for its value: incomplete, and the field is the current token with
    // its value table, so that the page needs no second request.
    json answer = GetJson("/api/analyze?filter=wide.type+%3D%3D+");
    EXPECT_EQ(answer["verdict"], "incomplete");
    ASSERT_EQ(answer["tokens"].size(), 2u);
    EXPECT_EQ(answer["tokens"][0],
              json({{"kind", "field"},
                    {"start", 0},
                    {"length", 9},
                    {"token", GetJson("/api/complete?prefix=wide.type")["matches"][0]}}));
    EXPECT_EQ(answer["tokens"][1]["kind"], "comparison");
    EXPECT_EQ(answer["tokens"][1]["token"], nullptr);
    EXPECT_TRUE(answer["error"].is_object());
    EXPECT_EQ(answer["current"]["designator"], "wide.type");
    EXPECT_EQ(answer["current"]["values"][1]["text"], "0xffffffff");
    EXPECT_EQ(answer["current"]["values_total"], 2);
    EXPECT_EQ(answer["completion"]["start"], 13);
    for (const auto& suggestion : answer["completion"]["suggestions"])
        EXPECT_EQ(suggestion["kind"], "value") << suggestion;

    // An unknown name: invalid, its span in bytes, its near matches.
    answer = GetJson("/api/analyze?filter=tcp.flgs+%3D%3D+1&cursor=3");
    EXPECT_EQ(answer["verdict"], "invalid");
    EXPECT_EQ(answer["error"]["start"], 0);
    EXPECT_EQ(answer["error"]["length"], 8);
    EXPECT_FALSE(answer["error"]["message"].get<std::string>().empty());
    EXPECT_EQ(answer["error"]["suggestions"][0]["designator"], "tcp.flags");
    EXPECT_EQ(answer["tokens"][0]["kind"], "unknown");
    EXPECT_EQ(answer["current"], nullptr);

    // A valid filter; the current token follows the cursor, and a cursor past the end is the end.
    const std::string filter = "/api/analyze?filter=tcp.srcport+%3D%3D+80+%26%26+tiny";
    answer = GetJson(filter + "&cursor=2");
    EXPECT_EQ(answer["verdict"], "valid");
    EXPECT_EQ(answer["error"], nullptr);
    EXPECT_EQ(answer["tokens"].size(), 5u);
    EXPECT_EQ(answer["current"]["designator"], "tcp.srcport");
    EXPECT_EQ(GetJson(filter + "&cursor=16")["current"]["designator"], "tcp.srcport");  // 80
    EXPECT_EQ(GetJson(filter + "&cursor=19")["current"], nullptr);                      // &&
    EXPECT_EQ(GetJson(filter + "&cursor=999")["current"]["fields"], 3);                 // tiny
    EXPECT_EQ(GetJson(filter)["completion"]["start"], 21);

    // Completion of a designator being typed.
    answer = GetJson("/api/analyze?filter=tcp.f&limit=1");
    EXPECT_EQ(answer["completion"]["start"], 0);
    EXPECT_EQ(answer["completion"]["length"], 5);
    ASSERT_EQ(answer["completion"]["suggestions"].size(), 1u);
    EXPECT_EQ(answer["completion"]["suggestions"][0]["kind"], "field");
    EXPECT_GE(answer["completion"]["total"], 1);

    answer = GetJson("/api/analyze?filter=");
    EXPECT_EQ(answer["verdict"], "valid");
    EXPECT_EQ(answer["tokens"], json::array());
    EXPECT_EQ(answer["current"], nullptr);
}

TEST_F(ServeHandlerTest, InvalidUtf8BecomesReplacementCharacters) {
    const Response response = Get("/api/token?designator=tiny.bytes");
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(json::parse(response.body)["display_name"], "Bad \xEF\xBF\xBD\xEF\xBF\xBD name");
    // Echoed parameters too.
    EXPECT_EQ(Get("/api/token?designator=%FF").status, 404);
    EXPECT_TRUE(json::accept(Get("/api/token?designator=%FF").body));
}

TEST_F(ServeHandlerTest, ServesThePageWithoutParameters) {
    const Response page = Get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<script src=\"/page.js\""), std::string::npos);
    EXPECT_EQ(Get("/page.js").contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(Get("/page.css").status, 200);
    EXPECT_EQ(Get("/?x=1").status, 400);
    EXPECT_EQ(Get("/favicon.ico").status, 204);
    EXPECT_NE(ServeHandler::SecurityHeaders().at(0).second.find("default-src 'none'"),
              std::string::npos);
}

}  // namespace

namespace {

TEST_F(ServeHandlerTest, StaysSoundMovedFromCopiedAndSelfAssigned) {
    ServeHandler copy = handler;
    ServeHandler moved = std::move(copy);
    // A moved-from handler answers as one over an empty catalogue.
    const Response empty =
        copy.Handle("GET", "/api/complete?prefix=t");  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(json::parse(empty.body)["total"], 0);
    EXPECT_EQ(copy.Handle("GET", "/api/token?designator=tiny.kind").status, 404);
    copy = moved;
    auto& alias = copy;
    copy = alias;
    EXPECT_EQ(
        json::parse(copy.Handle("GET", "/api/token?designator=tiny.kind").body)["values"].size(),
        2u);
    EXPECT_EQ(json::parse(moved.Handle("GET", "/api/complete?prefix=t").body)["total"], 10);
    EXPECT_EQ(json::parse(moved.Handle("GET", "/api/analyze?filter=tcp").body)["verdict"], "valid");
    EXPECT_EQ(json::parse(copy.Handle("GET", "/api/analyze?filter=tcp").body)["current"]["fields"],
              5);
}

}  // namespace

namespace {

// A protocol lists the fields the dump puts under it whose designators the library cannot
// qualify with it (no scope): by the protocol their designator names, '-' and '_' alike.
TEST(ServeHandlerFields, AProtocolListsTheFieldsWithoutAScopeItsDesignatorNames) {
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader{model};
    loader.Load(
        "P\tLTE RRC\tlte_rrc\n"
        "P\tACN\tacn\n"
        "P\tMagic\tmagic\n"
        "P\tTCG\ttcg-cp-oids\n"
        "P\tTCG too\ttcg_cp_oids\n"
        "F\tOwn\tlte_rrc.own\tFT_UINT8\tlte_rrc\tBASE_DEC\t0x0\t\n"
        "F\tA\tlte-rrc.a\tFT_UINT8\tlte_rrc\tBASE_DEC\t0x0\t\n"
        "F\tB\tlte-rrc.b.c\tFT_UINT8\tlte_rrc\tBASE_DEC\t0x0\t\n"
        "F\tKey\tacn.security.key\tFT_UINT8\tmagic\tBASE_DEC\t0x0\t\n"
        "F\tLost\tnowhere.x\tFT_UINT8\tmagic\tBASE_DEC\t0x0\t\n"
        "F\tOid\ttcg-cp-oids.x\tFT_UINT8\ttcg_cp_oids\tBASE_DEC\t0x0\t\n",
        "fields");
    loader.Finish();
    TokenManager manager{&model};
    const ServeHandler handler{TokenFinder(manager), {}};
    const auto get = [&](const std::string& target) {
        const Response response = handler.Handle("GET", target);
        EXPECT_EQ(response.status, 200) << target;
        return json::parse(response.body);
    };
    const auto designators = [](const json& answer) {
        std::vector<std::string> out;
        for (const auto& token : answer["matches"]) out.push_back(token["designator"]);
        return out;
    };
    json answer = get("/api/fields?protocol=lte_rrc");
    EXPECT_EQ(answer["total"], 3);
    EXPECT_EQ(designators(answer),
              (std::vector<std::string>{"lte_rrc.own", "lte-rrc.a", "lte-rrc.b.c"}));
    EXPECT_EQ(designators(get("/api/fields?protocol=lte_rrc&offset=1&limit=1")),
              (std::vector<std::string>{"lte-rrc.a"}));
    EXPECT_EQ(designators(get("/api/fields?protocol=lte_rrc&offset=2")),
              (std::vector<std::string>{"lte-rrc.b.c"}));
    EXPECT_EQ(get("/api/token?designator=lte_rrc")["fields"], 3);
    EXPECT_EQ(get("/api/analyze?filter=lte_rrc")["current"]["fields"], 3);
    EXPECT_EQ(designators(get("/api/fields?protocol=acn")),
              (std::vector<std::string>{"acn.security.key"}))
        << "the protocol the designator names";
    EXPECT_EQ(get("/api/fields?protocol=magic")["total"], 0) << "nowhere.x names none";
    EXPECT_EQ(designators(get("/api/fields?protocol=tcg-cp-oids")),
              (std::vector<std::string>{"tcg-cp-oids.x"}))
        << "the designator as written before one with '-' and '_' alike";
    EXPECT_EQ(get("/api/fields?protocol=tcg_cp_oids")["total"], 0);
}

// Every completion is reachable: offset skips those already shown.
TEST_F(ServeHandlerTest, AnAnalysisPagesItsCompletions) {
    const json all = GetJson("/api/analyze?filter=tcp.&limit=100")["completion"];
    ASSERT_GE(all["suggestions"].size(), 3u);
    const json page = GetJson("/api/analyze?filter=tcp.&offset=1&limit=2")["completion"];
    EXPECT_EQ(page["offset"], 1);
    EXPECT_EQ(page["total"], all["total"]);
    ASSERT_EQ(page["suggestions"].size(), 2u);
    EXPECT_EQ(page["suggestions"][0], all["suggestions"][1]);
    EXPECT_EQ(page["suggestions"][1], all["suggestions"][2]);
    EXPECT_EQ(GetJson("/api/analyze?filter=tcp.&offset=9999999")["completion"]["suggestions"],
              json::array());
    EXPECT_EQ(
        GetJson(
            "/api/analyze?filter=tcp.&offset=18446744073709551615")["completion"]["suggestions"],
        json::array());
    GetJson("/api/analyze?filter=tcp.&offset=x", 400);
}

}  // namespace
