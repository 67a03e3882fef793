// What a filter editor asks the finder at each keystroke, timed query by query: names read
// finder-keys/<query>/<size>, with counters p50_us, p99_us and max_us over every query of the
// workload (the first 20 answers each) and queries (how many). The workloads, from designators and
// display names drawn at random from the catalogue:
//   complete     every prefix of a designator as it is typed, the empty one included
//   folded       the same prefixes with letters in the other case, Case::Folded
//   field, protocol   the same prefixes, Kind::Field and Kind::Protocol
//   components   CompleteComponents of the same prefixes
//   search       one to three words of a display name typed character by character
//   within       the same, within the protocol of the field the name is drawn from
//   near         a designator with one or two edits
//   find         Find of a designator, and of the same with one edit
// One iteration runs the whole workload; bench/finder_report.py prints the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "World.h"
#include "finder/TokenFinder.h"
#include "catalogue/TokenManager.h"

namespace bench {

namespace {

using Halvik::Dorrant::IP::TokenFinder;
using Kind = TokenFinder::Kind;
using Case = TokenFinder::Case;

constexpr std::size_t kLimit = 20;
constexpr std::size_t kTyped = 150;  // designators and names typed per workload

struct Keys {
    explicit Keys(World& world) : finder(*world.manager) {
        finder.BuildIndex();
        std::mt19937_64 random(11);
        const auto& fields = world.definitions;
        for (std::size_t i = 0; i < kTyped; ++i) {
            const auto& field = fields[random() % fields.size()];
            const std::string designator = *field->Designator();
            for (std::size_t n = 0; n <= designator.size(); ++n) {
                prefixes.push_back(designator.substr(0, n));
                std::string other = prefixes.back();
                for (char& c : other)
                    if (std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
                swapped.push_back(other);
            }
            std::string edited = designator;
            const std::size_t at = random() % edited.size();
            edited[at] = static_cast<char>('a' + random() % 26);
            nears.push_back(edited);
            if (edited.size() > 3) edited.erase(random() % edited.size(), 1);
            nears.push_back(edited);
            finds.push_back(designator);
            finds.push_back(nears[nears.size() - 2]);
        }
        for (std::size_t i = 0; names.size() < kTyped && i < 100 * kTyped; ++i) {
            const auto& field = fields[random() % fields.size()];
            const std::string name = field->DisplayName().value_or("");
            std::vector<std::string> words;
            std::string word;
            for (const char c : name + " ") {
                if (c == ' ') {
                    if (!word.empty()) words.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            if (words.empty() || !field->Scope() || !field->Scope()->Designator()) continue;
            const std::size_t count = 1 + random() % std::min<std::size_t>(3, words.size());
            const std::size_t from = random() % (words.size() - count + 1);
            std::string text;
            for (std::size_t w = 0; w < count; ++w) text += (w ? " " : "") + words[from + w];
            names.push_back(text);
            withinOf.push_back(*field->Scope()->Designator());
        }
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t n = 1; n <= names[i].size(); ++n) {
                typedNames.push_back(names[i].substr(0, n));
                typedWithin.push_back(withinOf[i]);
            }
    }

    TokenFinder finder;
    std::vector<std::string> prefixes, swapped, nears, finds, names, withinOf, typedNames,
        typedWithin;
};

Keys& Get(const std::string& label) {
    static std::map<std::string, std::unique_ptr<Keys>> all;
    auto& keys = all[label];
    if (!keys)
        keys = std::make_unique<Keys>(label == "file" ? *FileWorld()
                                                      : GeneratedWorld(std::stoul(label)));
    return *keys;
}

// Times query(i) for every i below count, each on its own; the iteration's time is their sum.
void Timed(benchmark::State& state, std::size_t count,
           const std::function<std::size_t(std::size_t)>& query) {
    std::vector<double> micros(count);
    std::vector<double> all;
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(query(i));
            micros[i] =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count();
            total += micros[i];
        }
        all.insert(all.end(), micros.begin(), micros.end());
        state.SetIterationTime(total / 1e6);
    }
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) {
        return all[std::min(all.size() - 1,
                            static_cast<std::size_t>(q * static_cast<double>(all.size())))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = all.back();
    state.counters["queries"] = static_cast<double>(count);
}

void Register(const std::string& n) {
    const auto add = [&](const char* query, std::function<void(benchmark::State&, Keys&)> body) {
        benchmark::RegisterBenchmark((std::string("finder-keys/") + query + "/" + n).c_str(),
                                     [n, body](benchmark::State& s) { body(s, Get(n)); })
            ->UseManualTime()
            ->Iterations(3);
    };
    add("complete", [](benchmark::State& s, Keys& k) {
        Timed(s, k.prefixes.size(),
              [&](std::size_t i) { return k.finder.Complete(k.prefixes[i], kLimit).total; });
    });
    add("folded", [](benchmark::State& s, Keys& k) {
        Timed(s, k.swapped.size(), [&](std::size_t i) {
            return k.finder.Complete(k.swapped[i], kLimit, Kind::Any, Case::Folded).total;
        });
    });
    add("field", [](benchmark::State& s, Keys& k) {
        Timed(s, k.prefixes.size(), [&](std::size_t i) {
            return k.finder.Complete(k.prefixes[i], kLimit, Kind::Field).total;
        });
    });
    add("protocol", [](benchmark::State& s, Keys& k) {
        Timed(s, k.prefixes.size(), [&](std::size_t i) {
            return k.finder.Complete(k.prefixes[i], kLimit, Kind::Protocol).total;
        });
    });
    add("components", [](benchmark::State& s, Keys& k) {
        Timed(s, k.prefixes.size(), [&](std::size_t i) {
            return k.finder.CompleteComponents(k.prefixes[i], kLimit).total;
        });
    });
    add("search", [](benchmark::State& s, Keys& k) {
        Timed(s, k.typedNames.size(),
              [&](std::size_t i) { return k.finder.Search(k.typedNames[i], kLimit).size(); });
    });
    add("within", [](benchmark::State& s, Keys& k) {
        Timed(s, k.typedNames.size(), [&](std::size_t i) {
            return k.finder.Search(k.typedNames[i], kLimit, Kind::Any, k.typedWithin[i]).size();
        });
    });
    add("near", [](benchmark::State& s, Keys& k) {
        Timed(s, k.nears.size(),
              [&](std::size_t i) { return k.finder.NearMatches(k.nears[i], kLimit).size(); });
    });
    add("find", [](benchmark::State& s, Keys& k) {
        Timed(s, k.finds.size(), [&](std::size_t i) {
            return static_cast<std::size_t>(k.finder.Find(k.finds[i]) != nullptr);
        });
    });
}

const bool kRegistered = [] {
    std::string sizes = "100000";
    if (const char* only = std::getenv("HDIP_BENCH_KEY_SIZES")) sizes = only;
    for (std::size_t at = 0; at < sizes.size();) {
        const std::size_t comma = std::min(sizes.find(',', at), sizes.size());
        if (comma > at) Register(std::to_string(std::stoul(sizes.substr(at, comma - at))));
        at = comma + 1;
    }
    if (const char* file = std::getenv("HDIP_BENCH_CATALOGUE");
        file && *file && std::ifstream(file))
        Register("file");
    return true;
}();

}  // namespace

}  // namespace bench
