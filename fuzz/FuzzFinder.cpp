// Arbitrary bytes describe a small catalogue (protocols, fields in and out of a protocol, display
// names, designators from a crowded alphabet with dots, dashes, capitals and non-ASCII bytes) and
// a sequence of finder queries: completion in both cases and by kind, components, search by kind
// and within a protocol, near matches, fields of a protocol and Find. Every answer is compared
// with a brute force written here from what the finder's header promises; a difference aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include "Require.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MemoryNetworkModel.h"
#include "catalogue/TokenManager.h"
#include "finder/TokenFinder.h"

namespace {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using memorymodel::DefinitionSpec;
using memorymodel::MemoryNetworkModel;
using Definition = std::shared_ptr<TokenDefinition>;
using Kind = TokenFinder::Kind;
using Case = TokenFinder::Case;

std::string Text(FuzzedDataProvider& in, std::size_t longest) {
    static const char kBytes[] = {'a', 'b', 'A', 'B', '.', '-', '_', ' ', '1', '\xc3', '\xff'};
    std::string text;
    const auto length = in.ConsumeIntegralInRange<std::size_t>(0, longest);
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(kBytes[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kBytes - 1)]);
    return text;
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsWordByte(char c) {
    const auto u = static_cast<unsigned char>(Folded(std::string(1, c))[0]);
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u >= 0x80;
}

std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The catalogue as the brute force sees it.
struct Brute {
    explicit Brute(TokenManager& manager) {
        std::map<std::string, Definition> any, protocol;
        for (const auto& p : *manager.Protocols()) {
            protocols.push_back(p);
            any[*p->Designator()] = p;
            protocol.emplace(*p->Designator(), p);  // the first of a designator
        }
        for (const auto& f : *manager.Definitions()) {
            fields.push_back(f);
            any[*f->Designator()] = f;
        }
        std::set<const TokenDefinition*> isProtocol;
        for (const auto& p : protocols) isProtocol.insert(p.get());
        for (auto& [d, e] : any) {
            entries[0].push_back(e);
            if (!isProtocol.count(e.get())) entries[2].push_back(e);
        }
        for (auto& [d, p] : protocol) entries[1].push_back(p);
    }

    const std::vector<Definition>& Of(Kind kind) const {
        return entries[static_cast<std::size_t>(kind)];
    }

    Definition Protocol(const std::string& designator) const {
        for (const auto& p : protocols)
            if (*p->Designator() == designator) return p;
        return nullptr;
    }

    std::vector<Definition> FieldsOf(const std::string& designator) const {
        std::vector<Definition> out;
        const Definition protocol = Protocol(designator);
        if (!protocol) return out;
        for (const auto& f : fields)
            if (f->Scope() == protocol) out.push_back(f);
        return out;
    }

    std::vector<Definition> protocols, fields;
    std::vector<Definition> entries[3];  // by Kind, in designator order
};

TokenFinder::Completion Complete(const Brute& brute, const std::string& prefix, std::size_t limit,
                                 Kind kind, Case letterCase) {
    std::vector<Definition> matches;
    for (const auto& e : brute.Of(kind)) {
        if (letterCase == Case::Exact ? e->Designator()->starts_with(prefix)
                                      : Folded(*e->Designator()).starts_with(Folded(prefix)))
            matches.push_back(e);
    }
    if (letterCase == Case::Folded)
        std::sort(matches.begin(), matches.end(), [](const Definition& a, const Definition& b) {
            const auto fa = Folded(*a->Designator()), fb = Folded(*b->Designator());
            return fa != fb ? fa < fb : *a->Designator() < *b->Designator();
        });
    TokenFinder::Completion out;
    out.total = matches.size();
    for (std::size_t i = 0; i < matches.size() && i < limit; ++i) out.matches.push_back(matches[i]);
    return out;
}

void CheckComponents(const Brute& brute, const TokenFinder& finder, const std::string& prefix,
                     std::size_t limit, Kind kind) {
    std::set<std::string> texts;
    for (const auto& e : brute.Of(kind)) {
        const std::string& d = *e->Designator();
        if (d.starts_with(prefix)) texts.insert(d.substr(0, d.find('.', prefix.size())));
    }
    const auto actual = finder.CompleteComponents(prefix, limit, kind);
    REQUIRE(actual.total == texts.size());
    REQUIRE(actual.components.size() == std::min(limit, texts.size()));
    auto text = texts.begin();
    for (const auto& component : actual.components) {
        REQUIRE(component.text == *text);
        std::size_t below = 0;
        bool designator = false;
        for (const auto& e : brute.Of(kind)) {
            designator = designator || *e->Designator() == *text;
            below += e->Designator()->starts_with(*text + ".");
        }
        REQUIRE(component.designator == designator);
        REQUIRE(component.below == below);
        ++text;
    }
}

// The runs of word bytes of a folded text, as a set.
std::set<std::string> WordSet(const std::string& text) {
    std::set<std::string> out;
    std::string run;
    for (const char c : text + " ") {
        if (IsWordByte(c)) {
            run += c;
        } else if (!run.empty()) {
            out.insert(run);
            run.clear();
        }
    }
    return out;
}

// The finder's ranking, plainly: tier 0 a designator equal to a word, or the last component's
// words (for two words or more, also the display name's) are the words; 1 the display name's are
// the one word; 2 each word (two bytes or more) a whole word of the last component or the display
// name; 3 the designator starts with a word; 4 a display-name word does; 5 the rest. Shorter
// designators first in tiers 0 to 2, then the entries' order.
std::vector<Definition> Search(const std::vector<Definition>& entries, const std::string& text,
                               std::size_t limit) {
    std::set<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsSpace(text[at])) ++at;
        if (at > start) words.insert(Folded(text.substr(start, at - start)));
    }
    bool plain = !words.empty();
    for (const auto& w : words) {
        plain = plain && w.size() >= 2;
        for (const char c : w) plain = plain && IsWordByte(c);
    }
    std::vector<std::pair<std::pair<int, std::size_t>, Definition>> ranked;
    for (const auto& e : entries) {
        const std::string d = Folded(*e->Designator()),
                          name = Folded(e->DisplayName().value_or(""));
        bool all = true, first = false, word = false, equal = false, whole = plain;
        const auto lastWords = WordSet(d.substr(d.rfind('.') + 1));
        const auto nameWords = WordSet(name);
        for (const auto& w : words) {
            all = all && (d.find(w) != std::string::npos || name.find(w) != std::string::npos);
            first = first || d.starts_with(w);
            equal = equal || d == w;
            whole = whole && (lastWords.count(w) || nameWords.count(w));
            for (std::size_t at = 0; at + w.size() <= name.size(); ++at)
                word = word || ((at == 0 || !IsWordByte(name[at - 1])) &&
                                name.compare(at, w.size(), w) == 0);
        }
        if (!all) continue;
        int tier = words.empty() ? 5
                   : equal || (plain && lastWords == words) ||
                           (plain && words.size() > 1 && nameWords == words)
                       ? 0
                   : plain && nameWords == words ? 1
                   : whole                       ? 2
                   : first                       ? 3
                   : word                        ? 4
                                                 : 5;
        ranked.push_back({{tier, tier <= 2 ? d.size() : 0}, e});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Definition> out;
    for (const auto& [key, e] : ranked)
        if (out.size() < limit) out.push_back(e);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    MemoryNetworkModel model;
    model.SetJournaling(false);
    std::vector<int> protocols;
    const auto protocolCount = in.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < protocolCount; ++i)
        protocols.push_back(model.AddProtocol(Text(in, 5), Text(in, 8)));
    const auto fieldCount = in.ConsumeIntegralInRange<std::size_t>(0, 40);
    for (std::size_t i = 0; i < fieldCount; ++i) {
        if (protocols.empty() || in.ConsumeIntegralInRange(0, 4) == 0)
            model.Add(KOSM::kProtocolFieldType, DefinitionSpec{Text(in, 7), Text(in, 8)});
        else
            model.AddField(
                protocols[in.ConsumeIntegralInRange<std::size_t>(0, protocols.size() - 1)],
                Text(in, 5), Text(in, 8));
    }
    TokenManager manager(&model);
    const TokenFinder finder(manager);
    if (in.ConsumeBool()) finder.BuildIndex();
    const Brute brute(manager);
    std::vector<std::string> designators;
    for (const auto& e : brute.Of(Kind::Any)) designators.push_back(*e->Designator());

    for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        const auto query = in.ConsumeIntegralInRange(0, 6);
        const auto kind = static_cast<Kind>(in.ConsumeIntegralInRange(0, 2));
        const auto limit = in.ConsumeIntegralInRange<std::size_t>(0, 12);
        std::string text = Text(in, 6);
        if (!designators.empty() && in.ConsumeBool()) {  // a designator's prefix, or one edited
            const std::string& d =
                designators[in.ConsumeIntegralInRange<std::size_t>(0, designators.size() - 1)];
            text = d.substr(0, in.ConsumeIntegralInRange<std::size_t>(0, d.size())) + text;
        }
        switch (query) {
            case 0: {
                const auto letterCase = in.ConsumeBool() ? Case::Folded : Case::Exact;
                const auto actual = finder.Complete(text, limit, kind, letterCase);
                const auto expected = Complete(brute, text, limit, kind, letterCase);
                REQUIRE(actual.matches == expected.matches);
                REQUIRE(actual.total == expected.total);
                if (kind == Kind::Any && letterCase == Case::Exact)
                    REQUIRE(finder.Complete(text, limit).matches == expected.matches);
                break;
            }
            case 1:
                CheckComponents(brute, finder, text, limit, kind);
                break;
            case 2:
                REQUIRE(finder.Search(text, limit, kind) == Search(brute.Of(kind), text, limit));
                if (kind == Kind::Any)
                    REQUIRE(finder.Search(text, limit) == Search(brute.Of(kind), text, limit));
                break;
            case 3: {
                const std::string within =
                    in.ConsumeBool() || brute.protocols.empty()
                        ? Text(in, 4)
                        : *brute
                               .protocols[in.ConsumeIntegralInRange<std::size_t>(
                                   0, brute.protocols.size() - 1)]
                               ->Designator();
                const auto fields = brute.FieldsOf(within);
                std::vector<Definition> inside;
                for (const auto& e : brute.Of(kind))
                    if (std::find(fields.begin(), fields.end(), e) != fields.end())
                        inside.push_back(e);
                REQUIRE(finder.Search(text, limit, kind, within) == Search(inside, text, limit));
                std::vector<Definition> listed;
                for (const auto& f : finder.FieldsOf(within)) listed.push_back(f);
                REQUIRE(listed == fields);
                break;
            }
            case 4: {
                std::vector<std::pair<std::size_t, Definition>> near;
                for (const auto& e : brute.Of(Kind::Any)) {
                    const std::size_t distance = Distance(*e->Designator(), text);
                    if (distance <= TokenFinder::kNearDistance) near.emplace_back(distance, e);
                }
                std::stable_sort(near.begin(), near.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                const auto actual = finder.NearMatches(text, limit);
                REQUIRE(actual.size() == std::min(limit, near.size()));
                for (std::size_t i = 0; i < actual.size(); ++i)
                    REQUIRE(actual[i].definition == near[i].second &&
                            actual[i].distance == near[i].first);
                break;
            }
            default: {
                Definition expected;
                for (const auto& e : brute.Of(kind))
                    if (*e->Designator() == text) expected = e;
                REQUIRE(finder.Find(text, kind) == expected);
                break;
            }
        }
    }
    return 0;
}
