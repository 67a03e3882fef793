// Arbitrary bytes are a filter, a cursor and a limit, analysed against the sample catalogue (with
// its value tables, and designators that start with a digit or '_'). The analysis must never
// crash, every span must lie inside the text (tokens in order, none overlapping; the error's; the
// completion's, holding the cursor), and the same filter must give the same answer twice, from the
// analyser and from a copy of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CatalogueLoader.h"
#include "MemoryNetworkModel.h"
#include "Require.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;

struct World {
    World() : loader(model) {
        model.SetJournaling(false);
        loader.Load(memorymodel::SampleCatalogue(), "sample");
        loader.Load(
            "P\t6LoWPAN\t6lowpan\n"
            "F\tPattern\t6lowpan.pattern\tFT_UINT8\t6lowpan\tBASE_HEX\t0x0\t\n"
            "P\tWireshark\t_ws\n"
            "F\tExpert Info\t_ws.expert\tFT_NONE\t_ws\tBASE_NONE\t0x0\t\n",
            "filter rows");
        loader.Finish();
    }
    memorymodel::MemoryNetworkModel model;
    memorymodel::CatalogueLoader loader;
};

World& TheWorld() {
    static World world;
    return world;
}

const FilterAnalyzer& TheAnalyzer() {
    static TokenManager manager(&TheWorld().model);
    static const FilterAnalyzer analyzer(TokenFinder(manager), [](const TokenDefinition& definition,
                                                                  ::VValueTableConsumer& consumer) {
        const int id = TheWorld().loader.IdOf(definition.Designator().value_or(""));
        if (id < 0) return false;
        TheWorld().model.ReportValueTable(id, consumer);
        return true;
    });
    return analyzer;
}

bool Inside(std::size_t begin, std::size_t length, std::size_t size) {
    return begin <= size && length <= size - begin;
}

void RequireSound(const FilterAnalyzer::Analysis& a, std::size_t size, std::size_t cursor,
                  std::size_t limit) {
    std::size_t last = 0;
    for (const auto& token : a.tokens) {
        REQUIRE(Inside(token.begin, token.length, size));
        REQUIRE(token.begin >= last);
        last = token.begin + token.length;
    }
    REQUIRE(Inside(a.error.begin, a.error.length, size));
    REQUIRE((a.verdict == FilterAnalyzer::Verdict::Valid) == a.error.message.empty());
    const auto& c = a.completion;
    REQUIRE(Inside(c.begin, c.length, size));
    const std::size_t at = cursor < size ? cursor : size;
    REQUIRE(c.begin <= at && at <= c.begin + c.length);
    REQUIRE(c.suggestions.size() <= limit && c.suggestions.size() <= c.total);
}

bool Same(const FilterAnalyzer::Analysis& a, const FilterAnalyzer::Analysis& b) {
    if (a.verdict != b.verdict || a.error.begin != b.error.begin ||
        a.error.length != b.error.length || a.error.message != b.error.message ||
        a.error.nearMatches != b.error.nearMatches || a.tokens.size() != b.tokens.size() ||
        a.completion.begin != b.completion.begin || a.completion.length != b.completion.length ||
        a.completion.total != b.completion.total ||
        a.completion.suggestions.size() != b.completion.suggestions.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.tokens.size(); ++i) {
        const auto &x = a.tokens[i], &y = b.tokens[i];
        if (x.kind != y.kind || x.begin != y.begin || x.length != y.length ||
            x.definition != y.definition) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.completion.suggestions.size(); ++i) {
        const auto &x = a.completion.suggestions[i], &y = b.completion.suggestions[i];
        if (x.kind != y.kind || x.text != y.text || x.detail != y.detail ||
            x.definition != y.definition) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte places the cursor (255: past the end), the second is the limit.
    const std::size_t cursorByte = data[0];
    const std::size_t limit = data[1] % 32;
    const std::string_view filter(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cursor = cursorByte == 255 ? filter.size() + 7 : cursorByte;

    const FilterAnalyzer& analyzer = TheAnalyzer();
    const auto first = analyzer.Analyze(filter, cursor, limit);
    RequireSound(first, filter.size(), cursor, limit);
    const FilterAnalyzer copy = analyzer;
    REQUIRE(Same(first, copy.Analyze(filter, cursor, limit)));
    const auto plain = analyzer.Analyze(filter);
    REQUIRE(plain.verdict == first.verdict && plain.error.begin == first.error.begin &&
            plain.error.message == first.error.message &&
            plain.tokens.size() == first.tokens.size());
    REQUIRE(plain.completion.suggestions.empty());
    return 0;
}
