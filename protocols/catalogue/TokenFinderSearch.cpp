// TokenFinder::Search: a pass over the entries in designator order that reads a definition only
// when its letter signature holds every letter of the words, and stops once the first rank is
// full.
#include <array>
#include <string>

#include "catalogue/TokenFinder.h"
#include "internal/FinderIndex.h"

namespace Halvik::Dorrant::IP {

namespace {

unsigned char Fold(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
}

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsWordByte(char c) noexcept {
    const unsigned char folded = Fold(c);
    return (folded >= 'a' && folded <= 'z') || (folded >= '0' && folded <= '9') || folded >= 0x80;
}

// Whether text starts with word, which is folded already.
bool StartsFolded(std::string_view text, std::string_view word) noexcept {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Fold(text[i]) != static_cast<unsigned char>(word[i])) return false;
    return true;
}

bool ContainsFolded(std::string_view text, std::string_view word) noexcept {
    if (word.size() > text.size()) return false;
    const auto first = static_cast<unsigned char>(word[0]);
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (Fold(text[at]) == first && StartsFolded(text.substr(at), word)) return true;
    return false;
}

bool HasWordStarting(std::string_view name, std::string_view word) noexcept {
    for (std::size_t at = 0; at + word.size() <= name.size(); ++at)
        if ((at == 0 || !IsWordByte(name[at - 1])) && StartsFolded(name.substr(at), word))
            return true;
    return false;
}

std::vector<std::string> FoldedWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsSpace(text[at])) ++at;
        if (at == start) break;
        std::string word;
        word.reserve(at - start);
        for (std::size_t i = start; i < at; ++i) word.push_back(static_cast<char>(Fold(text[i])));
        words.push_back(std::move(word));
    }
    return words;
}

// 0: the designator starts with a word; 1: a display-name word does; 2: neither. -1: some word is
// in neither text.
int RankOf(std::string_view designator, std::string_view name,
           const std::vector<std::string>& words) noexcept {
    for (const auto& word : words)
        if (!ContainsFolded(designator, word) && !ContainsFolded(name, word)) return -1;
    for (const auto& word : words)
        if (StartsFolded(designator, word)) return 0;
    for (const auto& word : words)
        if (HasWordStarting(name, word)) return 1;
    return 2;
}

}  // namespace

std::vector<std::shared_ptr<TokenDefinition>> TokenFinder::Search(
    std::optional<std::string_view> text, std::size_t limit) const {
    std::vector<std::shared_ptr<TokenDefinition>> found;
    if (!text || limit == 0) return found;
    const std::vector<std::string> words = FoldedWords(*text);
    const auto& index = Index();
    const std::size_t count = index.sorted.size();
    if (words.empty()) {
        for (std::size_t rank = 0; rank < count && found.size() < limit; ++rank)
            found.push_back(index.Shared(index.sorted[rank]));
        return found;
    }
    std::uint32_t needed = 0;
    for (const auto& word : words) needed |= internal::SignatureOf(word);

    // Each rank keeps its first `limit` entries in designator order; once the first rank has them
    // all, nothing later can enter the answer.
    std::array<std::vector<std::uint32_t>, 3> ranked;
    for (std::size_t rank = 0; rank < count && ranked[0].size() < limit; ++rank) {
        if ((index.searchSignature[rank] & needed) != needed) continue;
        const std::uint32_t position = index.sorted[rank];
        const TokenDefinition& definition = index.At(position);
        const auto& name = definition.DisplayName();
        const int tier =
            RankOf(index.DesignatorAt(position), name ? std::string_view(*name) : "", words);
        if (tier < 0) continue;
        auto& list = ranked[static_cast<std::size_t>(tier)];
        if (list.size() < limit) list.push_back(position);
    }
    for (const auto& list : ranked) {
        for (const std::uint32_t position : list) {
            if (found.size() == limit) return found;
            found.push_back(index.Shared(position));
        }
    }
    return found;
}

}  // namespace Halvik::Dorrant::IP
