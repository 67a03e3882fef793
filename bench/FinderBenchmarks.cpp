// TokenFinder beside the plain scans a host would write, on the same catalogues and in the same
// run as the other benchmarks. Names read finder/<metric>/<contender>/<size>:
//   build (library: the first query's index build; walk: the manager's two walks), memory,
//   complete, search1, search2, near1, near2 (library or scan: the first 50 answers), fields
//   (library: FieldsOf by designator and a walk; vector: a walk over a vector of the same fields).
// bench/finder_report.py turns a JSON run into the table of ratios.
//
// The benchmarks register themselves before main and build their worlds when first run: the
// generated sizes of HDIP_BENCH_SIZES (default 10^3 to 10^6) and the HDIP_BENCH_CATALOGUE file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FinderScans.h"
#include "HeapCounter.h"
#include "World.h"
#include "catalogue/TokenManager.h"
#include "finder/TokenFinder.h"

namespace bench {

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Definition = std::shared_ptr<TokenDefinition>;

// Passed to the library and the scans alike, so both sides of a ratio stop at the same number of
// answers.
constexpr std::size_t kAnswers = 50;
constexpr std::size_t kQueries = 64;

// Applies the edits one after another to its own copy, drawing each position from the length the
// text has by then, so the text must never be empty here. The callers pass at least three
// characters, which leaves one or more even after two erasures. The edit count is an upper bound:
// a letter may be replaced by itself, and a swap at the last position does nothing.
std::string Edited(std::string text, std::mt19937_64& random, std::size_t edits) {
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = random() % text.size();
        const char letter = static_cast<char>('a' + random() % 26);
        switch (random() % 4) {
            case 0:
                text.insert(at, 1, letter);
                break;
            case 1:
                if (text.size() > 1) text.erase(at, 1);
                break;
            case 2:
                text[at] = letter;
                break;
            default:
                if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
        }
    }
    return text;
}

// One world's finder, listings and queries.
struct FinderWorld {
    // Takes both listings first, since every query below is drawn from them; this way the queries
    // resemble what the catalogue holds. The world is referred to and not owned, so it must
    // outlive this object.
    explicit FinderWorld(World& from) : world(from), finder(*from.manager) {
        protocolListing = world.manager->Protocols();
        fieldListing = world.manager->Definitions();
        protocols = protocolListing->Contiguous();
        fields = fieldListing->Contiguous();
        // The fixed seed gives the same queries for the same catalogue in every run, which keeps
        // runs comparable. Adding or reordering draws below changes all the queries that follow.
        std::mt19937_64 random(7);
        // Treats protocols and fields as one list with the protocols first: with 3 protocols and
        // 10 fields, a draw of 5 gives fields[2]. The two lists must not both be empty, as their
        // joint size is the divisor.
        const auto some = [&]() -> const Definition& {
            const std::size_t at = random() % (protocols.size() + fields.size());
            return at < protocols.size() ? protocols[at] : fields[at - protocols.size()];
        };
        // Prefixes are 2 to 6 characters long and never longer than their designator: 2 characters
        // allow only length 2, 4 allow 2 to 4, and 12 allow 2 to 6. Shorter designators are drawn
        // again.
        while (prefixes.size() < kQueries) {
            const std::string& designator = *some()->Designator();
            if (designator.size() >= 2)
                prefixes.push_back(designator.substr(
                    0, 2 + random() % std::min<std::size_t>(5, designator.size() - 1)));
        }
        // Goes on until both lists are full; one name can feed both, and a full list takes no
        // more. To end, it needs some display names that yield two words of three or more bytes.
        while (oneWord.size() < kQueries || twoWords.size() < kQueries) {
            std::vector<std::string> words;
            std::string word;
            // The appended space closes the last word, which would otherwise never reach the list
            // because words are stored only when a non-word byte follows.
            for (const char c : some()->DisplayName().value_or("") + " ") {
                if (IsWordByte(c)) {
                    word += Lower(c);
                } else {
                    // Short words are dropped, but the buffer is cleared in either case so that
                    // their letters do not run into the next word.
                    if (word.size() >= 3) words.push_back(word);
                    word.clear();
                }
            }
            if (words.empty()) continue;
            if (oneWord.size() < kQueries) oneWord.push_back({words[random() % words.size()]});
            if (words.size() >= 2 && twoWords.size() < kQueries) {
                // Takes two neighbouring entries of the kept words, wrapping at the end: with
                // three words and first = 2, the pair is words[2] and words[0]. As short words
                // were dropped, the two need not be adjacent in the name itself.
                const std::size_t first = random() % words.size();
                twoWords.push_back({words[first], words[(first + 1) % words.size()]});
            }
        }
        // Joins each word list into the text that the library's Search takes, in the same order,
        // so that query i is the same question for the library and for the scan, which gets the
        // words already split.
        for (const auto* list : {&oneWord, &twoWords}) {
            auto& texts = list == &oneWord ? oneWordText : twoWordsText;
            for (const auto& words : *list)
                texts.push_back(words.size() == 1 ? words[0] : words[0] + " " + words[1]);
        }
        // Both lists grow together, so checking one size is enough. The two-edit text starts again
        // from the designator and is not a further edit of the one-edit text.
        while (oneEdit.size() < kQueries) {
            const std::string& designator = *some()->Designator();
            if (designator.size() < 3) continue;
            oneEdit.push_back(Edited(designator, random, 1));
            twoEdits.push_back(Edited(designator, random, 2));
        }
        // Groups fields by the address of their scope object, so a field is found below only if
        // its scope is the very object that the protocol listing holds.
        std::map<const TokenDefinition*, std::vector<Definition>> byScope;
        for (const auto& field : fields)
            if (field->Scope()) byScope[field->Scope().get()].push_back(field);
        // Walks the protocols and not the map, whose order follows addresses and could change
        // between runs. Protocols without fields are left out, so every entry of fieldsOf has at
        // least one field.
        for (const auto& protocol : protocols) {
            const auto found = byScope.find(protocol.get());
            if (found == byScope.end()) continue;
            fieldsOf.push_back({*protocol->Designator(), found->second});
        }
    }

    World& world;
    TokenFinder finder;
    std::shared_ptr<Halvik::Dorrant::IP::IEnumerableOf<TokenDefinition>> protocolListing,
        fieldListing;
    Listing protocols, fields;
    std::vector<std::string> prefixes;
    std::vector<std::vector<std::string>> oneWord, twoWords;
    std::vector<std::string> oneWordText, twoWordsText;
    std::vector<std::string> oneEdit, twoEdits;
    struct ProtocolFields {
        std::string designator;
        std::vector<Definition> fields;
    };
    // The designator is the library's query and the vector is the baseline's data, so both
    // contenders visit the same protocols in the same order.
    std::vector<ProtocolFields> fieldsOf;
};

// Builds a world at the first request for its label and keeps it for the rest of the process, so
// later benchmarks of that label share its finder, including the index parts that earlier queries
// have built. A label is either "file" or a decimal field count. Callers ask before their timing
// loop starts, which keeps the building out of the figures.
FinderWorld& Get(const std::string& label) {
    static std::map<std::string, std::unique_ptr<FinderWorld>> worlds;
    auto& world = worlds[label];
    if (!world)
        world = std::make_unique<FinderWorld>(label == "file" ? *FileWorld()
                                                              : GeneratedWorld(std::stoul(label)));
    return *world;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration needs a new finder, because only the first query builds the index. Construction
// and destruction stay outside the manual time, and the total for an empty prefix serves as the
// number of entries.
void BuildLibrary(benchmark::State& state, FinderWorld& w) {
    std::size_t entries = 0;
    for (auto _ : state) {
        TokenFinder finder(*w.world.manager);
        const auto start = std::chrono::steady_clock::now();
        entries = finder.Complete("", 0).total;
        state.SetIterationTime(Seconds(start));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
}

// A part built on top of the index by its first query: what a first NearMatches (near), a first
// Search (search) or a first CompleteComponents (completion) adds.
enum class IndexPart { Near, Search, Completion };
// The Complete call before the clock starts builds the base index; without it, that cost would be
// counted as part of the measured one. The part is chosen at compile time, so no branch is timed.
template <IndexPart kPart>
void BuildPart(benchmark::State& state, FinderWorld& w) {
    std::size_t entries = 0;
    for (auto _ : state) {
        TokenFinder finder(*w.world.manager);
        entries = finder.Complete("", 0).total;
        const auto start = std::chrono::steady_clock::now();
        if constexpr (kPart == IndexPart::Near)
            benchmark::DoNotOptimize(finder.NearMatches("", 1));
        else if constexpr (kPart == IndexPart::Search)
            benchmark::DoNotOptimize(finder.Search("x", 1));
        else
            benchmark::DoNotOptimize(finder.CompleteComponents("", 1));
        state.SetIterationTime(Seconds(start));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
}

// Uses a fresh manager, since the world's own one has already been asked for its listings. Items
// count protocols as well as fields, because the time covers both walks.
void BuildWalk(benchmark::State& state, FinderWorld& w) {
    for (auto _ : state) {
        Halvik::Dorrant::IP::TokenManager manager(&w.world.model);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(manager.Definitions());
        state.SetIterationTime(Seconds(start));
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * (w.protocols.size() + w.fields.size())));
}

// Reads the live heap between steps and charges each difference to the step just made: growth from
// 1000 to 5000 bytes over 100 entries is 40 bytes per entry. The order of the queries matters, as
// anything two parts share is charged to the first. The finder stays alive throughout, so nothing
// it holds is subtracted.
void Memory(benchmark::State& state, FinderWorld& w) {
    for (auto _ : state) {
        const std::size_t before = Heap().liveBytes;
        TokenFinder finder(*w.world.manager);
        const std::size_t entries = finder.Complete("", 0).total;
        const std::size_t after = Heap().liveBytes;
        state.counters["index_bytes_per_entry"] =
            static_cast<double>(after - before) / static_cast<double>(entries);
        // The near matches' part, then Search's, then completion's, each built by its first
        // query.
        benchmark::DoNotOptimize(finder.NearMatches("", 1));
        const std::size_t afterNear = Heap().liveBytes;
        state.counters["near_bytes_per_entry"] =
            static_cast<double>(afterNear - after) / static_cast<double>(entries);
        benchmark::DoNotOptimize(finder.Search("x", 1));
        const std::size_t afterSearch = Heap().liveBytes;
        state.counters["search_bytes_per_entry"] =
            static_cast<double>(afterSearch - afterNear) / static_cast<double>(entries);
        benchmark::DoNotOptimize(finder.CompleteComponents("", 1));
        state.counters["completion_bytes_per_entry"] =
            static_cast<double>(Heap().liveBytes - afterSearch) / static_cast<double>(entries);
        state.counters["entries"] = static_cast<double>(entries);
    }
}

// One query per iteration, cycling over queries.
template <class Queries, class Run>
void Cycle(benchmark::State& state, const Queries& queries, Run&& run) {
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(queries[at]));
        // Wraps by comparison, which spares the timed loop a division: with 64 queries, the 65th
        // iteration uses the first again. The list must not be empty, since it is indexed before
        // this check.
        if (++at == queries.size()) at = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Summing the types makes the loop read every field. The count of walked fields comes from the
// prepared vector, as in FieldsVector, so the two item rates share one basis.
void FieldsLibrary(benchmark::State& state, FinderWorld& w) {
    std::size_t at = 0, walked = 0;
    for (auto _ : state) {
        unsigned types = 0;
        for (const auto& field : w.finder.FieldsOf(w.fieldsOf[at].designator))
            types += static_cast<unsigned>(field->Type());
        benchmark::DoNotOptimize(types);
        walked += w.fieldsOf[at].fields.size();
        if (++at == w.fieldsOf.size()) at = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(walked));
}

// The same loop as FieldsLibrary with the finder taken out, so the difference between them is the
// cost of FieldsOf and of walking its result.
void FieldsVector(benchmark::State& state, FinderWorld& w) {
    std::size_t at = 0, walked = 0;
    for (auto _ : state) {
        unsigned types = 0;
        for (const auto& field : w.fieldsOf[at].fields)
            types += static_cast<unsigned>(field->Type());
        benchmark::DoNotOptimize(types);
        walked += w.fieldsOf[at].fields.size();
        if (++at == w.fieldsOf.size()) at = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(walked));
}

// The label and body are captured by value because the benchmark runs long after this call has
// returned. Get is called inside the lambda, so registering builds no world.
template <class Body>
void Add(const std::string& name, const std::string& label, Body body) {
    benchmark::RegisterBenchmark(
        name.c_str(), [label, body](benchmark::State& state) { body(state, Get(label)); });
}

void RegisterFinder(const std::string& n) {
    const std::string f = "finder/";
    // The build benchmarks register directly and not through Add, which returns nothing, because
    // they need the returned handle to switch to manual time.
    benchmark::RegisterBenchmark((f + "build/library/" + n).c_str(), [n](benchmark::State& s) {
        BuildLibrary(s, Get(n));
    })->UseManualTime();
    benchmark::RegisterBenchmark((f + "build/near/" + n).c_str(), [n](benchmark::State& s) {
        BuildPart<IndexPart::Near>(s, Get(n));
    })->UseManualTime();
    benchmark::RegisterBenchmark((f + "build/search/" + n).c_str(), [n](benchmark::State& s) {
        BuildPart<IndexPart::Search>(s, Get(n));
    })->UseManualTime();
    benchmark::RegisterBenchmark((f + "build/completion/" + n).c_str(), [n](benchmark::State& s) {
        BuildPart<IndexPart::Completion>(s, Get(n));
    })->UseManualTime();
    benchmark::RegisterBenchmark((f + "build/walk/" + n).c_str(), [n](benchmark::State& s) {
        BuildWalk(s, Get(n));
    })->UseManualTime();
    // One iteration is enough, as the results are sizes and not times.
    benchmark::RegisterBenchmark((f + "memory/library/" + n).c_str(), [n](benchmark::State& s) {
        Memory(s, Get(n));
    })->Iterations(1);
    Add(f + "complete/library/" + n, n, [](benchmark::State& s, FinderWorld& w) {
        Cycle(s, w.prefixes,
              [&](const std::string& p) { return w.finder.Complete(p, kAnswers).total; });
    });
    Add(f + "complete/scan/" + n, n, [](benchmark::State& s, FinderWorld& w) {
        // Declared outside the cycle, so one result object serves all the queries.
        Result out;
        Cycle(s, w.prefixes, [&](const std::string& p) {
            return ScanComplete(w.protocols, w.fields, p, kAnswers, out);
        });
    });
    // The flag picks the one-word or two-word queries. It is copied into a local so that each
    // lambda can hold its own value after the loop has moved on.
    const std::pair<const char*, bool> searches[] = {{"search1", false}, {"search2", true}};
    for (const auto& search : searches) {
        const char* metric = search.first;
        const bool two = search.second;
        Add(f + metric + "/library/" + n, n, [two](benchmark::State& s, FinderWorld& w) {
            Cycle(s, two ? w.twoWordsText : w.oneWordText,
                  [&](const std::string& t) { return w.finder.Search(t, kAnswers).size(); });
        });
        Add(f + metric + "/scan/" + n, n, [two](benchmark::State& s, FinderWorld& w) {
            Cycle(s, two ? w.twoWords : w.oneWord, [&](const std::vector<std::string>& words) {
                return ScanSearch(w.protocols, w.fields, words, kAnswers).size();
            });
        });
    }
    // Library and scan read the same edited texts here, since both take the query as a single
    // string.
    const std::pair<const char*, bool> nears[] = {{"near1", false}, {"near2", true}};
    for (const auto& near : nears) {
        const char* metric = near.first;
        const bool two = near.second;
        Add(f + metric + "/library/" + n, n, [two](benchmark::State& s, FinderWorld& w) {
            Cycle(s, two ? w.twoEdits : w.oneEdit,
                  [&](const std::string& t) { return w.finder.NearMatches(t, kAnswers).size(); });
        });
        Add(f + metric + "/scan/" + n, n, [two](benchmark::State& s, FinderWorld& w) {
            Cycle(s, two ? w.twoEdits : w.oneEdit, [&](const std::string& t) {
                return ScanNear(w.protocols, w.fields, t, kAnswers).size();
            });
        });
    }
    Add(f + "fields/library/" + n, n, FieldsLibrary);
    Add(f + "fields/vector/" + n, n, FieldsVector);
}

// Initialising this constant is what runs the registration; its value carries no information.
const bool kRegistered = [] {
    std::string sizes = "1000,10000,100000,1000000";
    if (const char* only = std::getenv("HDIP_BENCH_SIZES")) sizes = only;
    // A missing comma counts as one at the end, so the last size needs no special case. Empty
    // pieces are skipped: "1000,,5" registers 1000 and 5.
    for (std::size_t at = 0; at < sizes.size();) {
        const std::size_t comma = std::min(sizes.find(',', at), sizes.size());
        // Converting to a number and back gives one spelling per size, so "0100" becomes the label
        // "100", which Get parses again.
        if (comma > at) RegisterFinder(std::to_string(std::stoul(sizes.substr(at, comma - at))));
        at = comma + 1;
    }
    // Registered only if the file can be opened, because Get dereferences the file's world without
    // a check.
    if (const char* file = std::getenv("HDIP_BENCH_CATALOGUE");
        file && *file && std::ifstream(file))
        RegisterFinder("file");
    return true;
}();

}  // namespace

}  // namespace bench
