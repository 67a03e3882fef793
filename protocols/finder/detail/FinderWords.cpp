#include "finder/detail/FinderWords.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "finder/detail/FinderIndex.h"

namespace Halvik::Dorrant::IP::internal {

namespace {

unsigned char Fold(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool IsWordByte(char c) noexcept {
    const unsigned char folded = Fold(c);
    return (folded >= 'a' && folded <= 'z') || (folded >= '0' && folded <= '9') || folded >= 0x80;
}

// The runs of word bytes in text, folded, in order (repeats included).
void RunsOf(std::string_view text, std::vector<std::string>& runs) {
    runs.clear();
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && !IsWordByte(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && IsWordByte(text[at])) ++at;
        if (at == start) break;
        std::string& run = runs.emplace_back();
        run.reserve(at - start);
        for (std::size_t i = start; i < at; ++i) run.push_back(static_cast<char>(Fold(text[i])));
    }
}

// Whether every run is word, and there is one.
bool AllAre(const std::vector<std::string>& runs, const std::string& word) noexcept {
    if (runs.empty()) return false;
    for (const auto& run : runs)
        if (run != word) return false;
    return true;
}

struct Posting {
    std::uint32_t word;
    std::uint64_t key;  // class, designator length, rank
};

}  // namespace

std::span<const std::uint32_t> FinderWords::Find(std::string_view word) const noexcept {
    std::size_t low = 0, high = wordStart.empty() ? 0 : wordStart.size() - 1;
    const auto wordAt = [&](std::size_t w) {
        return std::string_view(text).substr(wordStart[w], wordStart[w + 1] - wordStart[w]);
    };
    while (low < high) {  // the first word not below `word`
        const std::size_t mid = low + (high - low) / 2;
        if (wordAt(mid) < word)
            low = mid + 1;
        else
            high = mid;
    }
    if (low + 1 >= wordStart.size() || wordAt(low) != word) return {};
    return std::span<const std::uint32_t>(postings).subspan(
        postingStart[low], postingStart[low + 1] - postingStart[low]);
}

std::size_t FinderWords::Bytes() const noexcept {
    return text.capacity() +
           (wordStart.capacity() + postingStart.capacity() + postings.capacity()) *
               sizeof(std::uint32_t);
}

void BuildFinderWords(FinderIndex& index) {
    FinderWords& words = index.words;
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<std::string> texts;
    std::vector<Posting> found;
    std::vector<std::string> lastRuns, nameRuns, mine;
    constexpr std::uint64_t kLongest = std::numeric_limits<std::uint32_t>::max() >> 2;
    for (std::size_t rank = 0; rank < index.sorted.size(); ++rank) {
        const TokenDefinition& definition = index.At(index.sorted[rank]);
        const std::string_view designator = index.DesignatorAt(index.sorted[rank]);
        const std::size_t dot = designator.rfind('.');
        RunsOf(dot == std::string_view::npos ? designator : designator.substr(dot + 1), lastRuns);
        const auto& name = definition.DisplayName();
        RunsOf(name ? std::string_view(*name) : std::string_view(), nameRuns);
        mine.clear();
        for (const auto* runs : {&lastRuns, &nameRuns})
            for (const auto& run : *runs)
                if (run.size() >= 2 && std::find(mine.begin(), mine.end(), run) == mine.end())
                    mine.push_back(run);
        const std::uint64_t length = std::min<std::uint64_t>(designator.size(), kLongest);
        for (const auto& word : mine) {
            const unsigned kind = AllAre(lastRuns, word)   ? FinderWords::kLastIsWord
                                  : AllAre(nameRuns, word) ? FinderWords::kNameIsWord
                                                           : FinderWords::kHasWord;
            const auto [at, added] =
                ids.try_emplace(word, static_cast<std::uint32_t>(texts.size()));
            if (added) texts.push_back(word);
            found.push_back({at->second, std::uint64_t{kind} << 62 | length << 32 | rank});
        }
    }
    ids.clear();
    // Words in byte order.
    std::vector<std::uint32_t> order(texts.size());
    for (std::uint32_t w = 0; w < order.size(); ++w) order[w] = w;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    std::vector<std::uint32_t> renamed(texts.size());
    words.wordStart.assign(texts.size() + 1, 0);
    std::size_t bytes = 0;
    for (const auto& text : texts) bytes += text.size();
    words.text.reserve(bytes);
    for (std::uint32_t w = 0; w < order.size(); ++w) {
        renamed[order[w]] = w;
        words.text += texts[order[w]];
        words.wordStart[w + 1] = static_cast<std::uint32_t>(words.text.size());
    }
    std::vector<std::string>().swap(texts);
    for (Posting& posting : found) posting.word = renamed[posting.word];
    std::sort(found.begin(), found.end(), [](const Posting& a, const Posting& b) {
        return a.word != b.word ? a.word < b.word : a.key < b.key;
    });
    words.postingStart.assign(order.size() + 1, 0);
    words.postings.resize(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        ++words.postingStart[found[i].word + 1];
        words.postings[i] = static_cast<std::uint32_t>(found[i].key);
    }
    for (std::size_t w = 0; w < order.size(); ++w)
        words.postingStart[w + 1] += words.postingStart[w];
}

}  // namespace Halvik::Dorrant::IP::internal
