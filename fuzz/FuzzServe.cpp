// Arbitrary requests for tokencat serve's request handling, over the sample catalogue with a few
// names that hold markup and bytes that are not UTF-8: paths, query strings, percent-encoding,
// repeated and unknown parameters, numbers and lengths, filters to analyse at any cursor. Every
// answer must carry a status a client understands and, except the page's files and the empty
// favicon answer, a body that is valid JSON; every error is a JSON object with an "error" text;
// an analysis's token spans lie inside the target, and its error is null exactly when valid.
// The same request is also read as a request head, with field lines the input picks (Host,
// Connection, Content-Length, Transfer-Encoding, values with control characters, a line repeated
// up to past the field limit, a value long enough for the head limit), whole and cut where the
// input says: complete, or refused with a status, the same however it was cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "CatalogueLoader.h"
#include "HttpHead.h"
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
    static const char* const fields[] = {"Host: 127.0.0.1:8080\r\n",
                                         "host: LOCALHOST:8080\r\n",
                                         "Connection: keep-alive, close\r\n",
                                         "Content-Length: 0\r\n",
                                         "Content-Length: 12\r\n",
                                         "Content-Length: 1x\r\n",
                                         "Transfer-Encoding: gzip, chunked\r\n",
                                         "Transfer-Encoding: chunked, gzip\r\n",
                                         "X-Control: a\rb\r\n",
                                         "X-Control: a\x7f\r\n",
                                         "X-Tab: a\tb\r\n",
                                         " folded\r\n",
                                         "Bad Name: x\r\n",
                                         "X: y\n"};
    using tokencat::serve::HttpHead;
    const std::string method = input.PickValueInArray(methods);
    const char* const version = input.ConsumeBool() ? " HTTP/1.1\r\n" : " HTTP/1.0\n";
    std::string lines;
    for (int count = input.ConsumeIntegralInRange<int>(0, 4); count > 0; --count)
        lines += input.PickValueInArray(fields);
    // One line repeated about the field limit, or a value about the head limit.
    const int repeat = input.ConsumeIntegralInRange<int>(0, 70);
    if (repeat > 40) {
        const std::string line = input.PickValueInArray(fields);
        for (int i = 0; i < repeat; ++i) lines += line;
    } else if (repeat == 40) {
        lines += "X-Long: " + std::string(HttpHead::kMaxHead - 40, 'v') + "\r\n";
    }
    const std::size_t cut = input.ConsumeIntegral<std::uint16_t>();
    const std::string target =
        input.PickValueInArray(paths) + input.ConsumeRemainingBytesAsString();
    // The request as a connection reads it: whole, and in two pieces.
    const std::string bytes = method + " " + target + version + lines + "\r\n";
    const HttpHead head = HttpHead::Parse(bytes);
    HttpHead::Reader reader;
    reader.Read(std::string_view(bytes).substr(0, cut % (bytes.size() + 1)));
    const HttpHead& pieces = reader.Read(bytes);
    REQUIRE(pieces.outcome == head.outcome && pieces.status == head.status &&
            pieces.size == head.size && pieces.target == head.target &&
            pieces.fields == head.fields && pieces.hosts == head.hosts);
    if (head.outcome == HttpHead::Outcome::Complete) {
        REQUIRE(head.size <= bytes.size() && !head.method.empty() && !head.target.empty());
        REQUIRE(head.target.size() <= HttpHead::kMaxTarget && head.target.front() == '/');
        REQUIRE(head.fields <= HttpHead::kMaxFields);
    } else {
        REQUIRE(head.outcome == HttpHead::Outcome::Malformed);
        REQUIRE(head.status == 400 || head.status == 414 || head.status == 431 ||
                head.status == 505);
    }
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
