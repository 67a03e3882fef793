// Arbitrary requests for tokencat serve's request handling, over the sample catalogue with a few
// names that hold markup and bytes that are not UTF-8: paths, query strings, percent-encoding,
// repeated and unknown parameters, numbers and lengths, filters to analyse at any cursor. Every
// answer must carry a status a client understands and, except the page's files and the empty
// favicon answer, a body that is valid JSON; every error is a JSON object with an "error" text;
// an analysis's token spans lie inside the target, and its error is null exactly when valid.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "CatalogueLoader.h"
#include "MemoryNetworkModel.h"
#include "Require.h"
#include "ServeHandler.h"
#include "catalogue/TokenManager.h"

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using tokencat::serve::ServeHandler;

struct World {
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader{model};
    std::unique_ptr<TokenManager> manager;
    std::unique_ptr<ServeHandler> handler;

    World() {
        model.SetJournaling(false);
        loader.Load(memorymodel::SampleCatalogue(), "sample");
        loader.Load(
            "P\tTiny <b>&amp;</b>\ttiny\n"
            "F\tBad \xff\xfe name\ttiny.bytes\tFT_UINT8\ttiny\tBASE_DEC\t0x0\t\n"
            "V\ttiny.bytes\t1\t<script>\xc3(1)\n",
            "extra");
        loader.Finish();
        manager = std::make_unique<TokenManager>(&model);
        handler = std::make_unique<ServeHandler>(
            TokenFinder(*manager),
            [this](const TokenDefinition& definition, VValueTableConsumer& consumer) {
                const int id = loader.IdOf(*definition.Designator());
                return id >= 0 && !model.ReportValueTable(id, consumer).empty();
            });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    FuzzedDataProvider input(data, size);
    static const char* const methods[] = {"GET", "GET", "GET", "POST", "HEAD", "OPTIONS", ""};
    static const char* const paths[] = {"/api/complete?",
                                        "/api/components?",
                                        "/api/search?",
                                        "/api/suggest?",
                                        "/api/token?",
                                        "/api/fields?",
                                        "/",
                                        "/page.js",
                                        "",
                                        "/api/analyze?filter=",
                                        "/api/analyze?cursor=3&filter="};
    const std::string method = input.PickValueInArray(methods);
    const std::string target =
        input.PickValueInArray(paths) + input.ConsumeRemainingBytesAsString();
    const auto response = world.handler->Handle(method, target);
    REQUIRE(response.status >= 200 && response.status < 600);
    if (response.status == 204) return 0;
    if (response.status == 200 && response.contentType.rfind("application/json", 0) != 0) {
        REQUIRE(method == "GET");
        return 0;  // a page file
    }
    REQUIRE(response.contentType == "application/json; charset=utf-8");
    REQUIRE(nlohmann::json::accept(response.body));
    const auto body = nlohmann::json::parse(response.body);
    REQUIRE(body.is_object());
    if (response.status >= 400) REQUIRE(body.contains("error") && body["error"].is_string());
    if (response.status == 200 && body.contains("verdict")) {
        // An analysis: every span inside the filter's bytes.
        for (const auto& token : body["tokens"])
            REQUIRE(token["start"].get<std::size_t>() + token["length"].get<std::size_t>() <=
                    target.size());
        REQUIRE(body["error"].is_null() == (body["verdict"] == "valid"));
    }
    return 0;
}
