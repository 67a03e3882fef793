// Brute-force answers of a TokenFinder's queries, written as plainly as possible from what the
// finder's header promises, and generated catalogues that crowd designators together. Shared by
// the finder's tests and its fuzz target.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MemoryNetworkModel.h"
#include "catalogue/TokenManager.h"
#include "finder/TokenFinder.h"

namespace finder_brute {

using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using memorymodel::DefinitionSpec;
using memorymodel::MemoryNetworkModel;
using Definition = std::shared_ptr<TokenDefinition>;

// ---- The brute-force answers, written as plainly as possible ------------------------------

inline std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

inline bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

inline std::size_t OptimalAlignment(std::string_view a, std::string_view b) {
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * width);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1,
                                 at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}

// Every designator once, the field winning over a protocol of the same designator.
inline std::vector<Definition> EntriesOf(TokenManager& manager) {
    std::map<std::string, Definition> byDesignator;
    const auto protocols = manager.Protocols();
    const auto fields = manager.Definitions();
    for (const auto& protocol : *protocols) byDesignator[*protocol->Designator()] = protocol;
    for (const auto& field : *fields) byDesignator[*field->Designator()] = field;
    std::vector<Definition> out;
    for (auto& [designator, definition] : byDesignator) out.push_back(definition);
    return out;  // std::map orders std::string byte by byte, as unsigned bytes
}

inline TokenFinder::Completion BruteComplete(const std::vector<Definition>& entries,
                                             std::string_view prefix, std::size_t limit) {
    TokenFinder::Completion out;
    for (const auto& entry : entries) {
        if (!entry->Designator()->starts_with(prefix)) continue;
        if (out.matches.size() < limit) out.matches.push_back(entry);
        ++out.total;
    }
    return out;
}

// The runs of word bytes in text, folded, as a set.
inline std::set<std::string> WordSet(std::string_view text) {
    std::set<std::string> out;
    std::string run;
    for (const char c : std::string(text) + " ") {
        if (IsWordByte(static_cast<unsigned char>(c))) {
            run += c;
        } else if (!run.empty()) {
            out.insert(Folded(run));
            run.clear();
        }
    }
    return out;
}

inline std::vector<Definition> BruteSearch(const std::vector<Definition>& entries,
                                           std::string_view text, std::size_t limit) {
    std::set<std::string> words;
    std::string word;
    for (const char c : std::string(text) + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.insert(Folded(word));
            word.clear();
        } else {
            word += c;
        }
    }
    struct Match {
        int tier;
        std::size_t length;
        std::size_t order;
        Definition entry;
    };
    std::vector<Match> matches;
    for (const auto& entry : entries) {
        const std::string designator = Folded(*entry->Designator());
        const std::string name = Folded(entry->DisplayName().value_or(""));
        bool all = true;
        for (const auto& w : words)
            all = all &&
                  (designator.find(w) != std::string::npos || name.find(w) != std::string::npos);
        if (!all) continue;
        const std::string last = designator.substr(designator.rfind('.') + 1);
        const auto lastWords = WordSet(last);
        const auto nameWords = WordSet(name);
        // A whole word is a plain word: two bytes or more (WordSet holds only word bytes).
        bool plain = true;
        for (const auto& w : words) plain = plain && w.size() >= 2;
        bool whole = true;
        for (const auto& w : words)
            whole = whole && w.size() >= 2 && (lastWords.count(w) || nameWords.count(w));
        bool starts = false;
        for (const auto& w : words) starts = starts || designator.starts_with(w);
        bool nameStarts = false;
        for (const auto& w : words)
            for (std::size_t s = 0; s < name.size(); ++s)
                if ((s == 0 || !IsWordByte(name[s - 1])) && name.compare(s, w.size(), w) == 0)
                    nameStarts = true;
        int tier = 5;
        if (words.count(designator) || (plain && !words.empty() && lastWords == words) ||
            (plain && words.size() > 1 && nameWords == words))
            tier = 0;
        else if (plain && !words.empty() && nameWords == words)
            tier = 1;
        else if (whole)
            tier = 2;
        else if (starts)
            tier = 3;
        else if (nameStarts)
            tier = 4;
        if (words.empty()) tier = 5;
        matches.push_back({tier, tier <= 2 ? designator.size() : 0, matches.size(), entry});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.tier != b.tier ? a.tier < b.tier : a.length < b.length;
    });
    std::vector<Definition> out;
    for (const auto& match : matches)
        if (out.size() < limit) out.push_back(match.entry);
    return out;
}

inline std::vector<TokenFinder::NearMatch> BruteNear(const std::vector<Definition>& entries,
                                                     std::string_view text, std::size_t limit) {
    std::vector<TokenFinder::NearMatch> out;
    for (const auto& entry : entries) {
        const std::size_t distance = OptimalAlignment(*entry->Designator(), text);
        if (distance <= 2) out.push_back({entry, static_cast<unsigned>(distance)});
    }
    // std::sort: the test binary's operator new leaves stable_sort's nothrow buffer to the
    // sanitizer.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : *a.definition->Designator() < *b.definition->Designator();
    });
    if (out.size() > limit) out.resize(limit);
    return out;
}

inline std::vector<Definition> BruteFields(TokenManager& manager, const Definition& protocol) {
    std::vector<Definition> out;
    const auto fields = manager.Definitions();
    for (const auto& field : *fields)
        if (field->Scope() == protocol) out.push_back(field);
    return out;
}

inline std::vector<std::string> Designators(const std::vector<Definition>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(*d->Designator());
    return out;
}

inline std::vector<std::string> Designators(const TokenFinder::Fields& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(*d->Designator());
    return out;
}

inline std::vector<std::string> Designators(const std::vector<TokenFinder::NearMatch>& list) {
    std::vector<std::string> out;
    for (const auto& m : list)
        out.push_back(*m.definition->Designator() + "@" + std::to_string(m.distance));
    return out;
}

// ---- The new queries: kinds, folded completion, components, search within, Find ---------------

using Kind = TokenFinder::Kind;

// The entries of a kind in designator order: every entry (as EntriesOf); each protocol designator
// once, as the first protocol the listing gives for it; the field entries.
inline std::vector<Definition> EntriesOf(TokenManager& manager, Kind kind) {
    if (kind == Kind::Protocol) {
        std::map<std::string, Definition> first;
        for (const auto& protocol : *manager.Protocols())
            first.emplace(*protocol->Designator(), protocol);
        std::vector<Definition> out;
        for (auto& [designator, protocol] : first) out.push_back(protocol);
        return out;
    }
    std::vector<Definition> out = EntriesOf(manager);
    if (kind == Kind::Field) {
        std::set<const TokenDefinition*> protocols;
        for (const auto& protocol : *manager.Protocols()) protocols.insert(protocol.get());
        std::erase_if(out, [&](const Definition& d) { return protocols.count(d.get()) != 0; });
    }
    return out;
}

inline TokenFinder::Completion BruteFoldedComplete(const std::vector<Definition>& entries,
                                                   std::string_view prefix, std::size_t limit) {
    const std::string wanted = Folded(prefix);
    std::vector<std::pair<std::string, Definition>> matches;
    for (const auto& entry : entries)
        if (Folded(*entry->Designator()).starts_with(wanted))
            matches.emplace_back(Folded(*entry->Designator()), entry);
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first
                                  : *a.second->Designator() < *b.second->Designator();
    });
    TokenFinder::Completion out;
    out.total = matches.size();
    for (std::size_t i = 0; i < matches.size() && i < limit; ++i)
        out.matches.push_back(matches[i].second);
    return out;
}

inline TokenFinder::Components BruteComponents(const std::vector<Definition>& entries,
                                               const std::string& prefix, std::size_t limit) {
    std::map<std::string, TokenFinder::Component> byText;
    for (const auto& entry : entries) {
        const std::string& designator = *entry->Designator();
        if (designator.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string text = designator.substr(0, designator.find('.', prefix.size()));
        byText[text].text = text;
    }
    for (auto& [text, component] : byText) {
        for (const auto& entry : entries) {
            component.designator = component.designator || *entry->Designator() == text;
            component.below += entry->Designator()->rfind(text + ".", 0) == 0;
        }
    }
    TokenFinder::Components out;
    out.total = byText.size();
    for (auto& [text, component] : byText)
        if (out.components.size() < limit) out.components.push_back(component);
    return out;
}

// The first protocol of the listing with this designator.
inline Definition BruteProtocol(TokenManager& manager, std::string_view designator) {
    for (const auto& protocol : *manager.Protocols())
        if (*protocol->Designator() == designator) return protocol;
    return nullptr;
}

// The entries of kind among the fields of the protocol with designator within.
inline std::vector<Definition> BruteWithin(TokenManager& manager, Kind kind,
                                           std::string_view within) {
    std::vector<Definition> entries = EntriesOf(manager, kind);
    const Definition protocol = BruteProtocol(manager, within);
    std::set<const TokenDefinition*> fields;
    if (protocol)
        for (const auto& field : BruteFields(manager, protocol)) fields.insert(field.get());
    std::erase_if(entries, [&](const Definition& d) { return fields.count(d.get()) == 0; });
    return entries;
}

inline Definition BruteFind(const std::vector<Definition>& entries, std::string_view designator) {
    for (const auto& entry : entries)
        if (*entry->Designator() == designator) return entry;
    return nullptr;
}

inline std::vector<std::string> Texts(const TokenFinder::Components& components) {
    std::vector<std::string> out;
    for (const auto& c : components.components)
        out.push_back(c.text + (c.designator ? "=" : "") + "/" + std::to_string(c.below));
    return out;
}

// ---- Generated catalogues -----------------------------------------------------------------

// A catalogue whose designators crowd together: few letters, case twins, long shared prefixes,
// non-ASCII bytes, protocols whose fields are scattered over the listing, fields without a
// protocol, a designator that is both a protocol and a field, and the empty designator.
inline void Generate(MemoryNetworkModel& model, std::uint64_t seed, std::size_t fieldCount) {
    std::mt19937_64 random(seed);
    static const std::string kBytes[] = {"a",
                                         "b",
                                         "c",
                                         "A",
                                         "B",
                                         ".",
                                         "_",
                                         "-",
                                         "1",
                                         "\xc3\xa9",
                                         "\xff",
                                         "ab",
                                         "longer_common_prefix_"};
    static const std::string kWords[] = {"Source",       "source", "port",        "Port",
                                         "Address",      "flags",  "Caf\xc3\xa9", "(ping)",
                                         "Time-to-live", "ID",     "srcport",     "Zone"};
    const auto text = [&](std::size_t pieces) {
        std::string out;
        for (std::size_t i = 0; i < pieces; ++i) out += kBytes[random() % std::size(kBytes)];
        return out;
    };
    const auto name = [&] {
        std::string out;
        for (std::size_t i = 0, n = 1 + random() % 3; i < n; ++i)
            out += (i ? " " : "") + kWords[random() % std::size(kWords)];
        return out;
    };
    std::vector<int> protocols;
    for (const char* fixed : {"tcp", "TCP", "tcq", "tc", "x.y"})
        protocols.push_back(model.AddProtocol(fixed, name()));
    for (std::size_t i = 0; i < 12; ++i) {
        std::string designator = text(1 + random() % 4);  // before the name: one order everywhere
        protocols.push_back(model.AddProtocol(std::move(designator), name()));
    }
    for (const char* fixed : {"port", "Port", "portx", "porty", "srcport", ""})
        model.AddField(protocols[0], fixed, name());
    model.Add(KOSM::kProtocolFieldType, DefinitionSpec{"x.y", "Both a protocol and a field"});
    model.Add(KOSM::kProtocolFieldType, DefinitionSpec{"", "The empty designator"});
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const std::string own = text(random() % 6);
        if (random() % 8 == 0) {
            model.Add(KOSM::kProtocolFieldType, DefinitionSpec{own, name()});
        } else {
            const std::size_t p = random() % 4 == 0 ? random() % protocols.size()
                                                    : (i * protocols.size()) / fieldCount;
            model.AddField(protocols[p], own, name());
        }
    }
    model.SetJournaling(false);
}

inline std::string Mutated(std::string text, std::mt19937_64& random, std::size_t edits) {
    static const char kBytes[] = {'a', 'b', 'A', '.', '_', '\xc3', '\xff', 'z'};
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
            case 0:
                text.insert(at, 1, kBytes[random() % std::size(kBytes)]);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            case 2:
                if (at < text.size()) text[at] = kBytes[random() % std::size(kBytes)];
                break;
            default:
                if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
        }
    }
    return text;
}

}  // namespace finder_brute
