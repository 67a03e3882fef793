// TokenFinder: the finding a filter editor or a field picker does over a manager's catalogue:
// the fields of one protocol, completion of a designator as it is typed, search by words, and the
// near matches of a mistyped designator.
//
//   TokenManager manager(model);
//   TokenFinder finder(manager);
//   for (const auto& field : finder.FieldsOf("tcp")) { ... }       // tcp.port, tcp.flags, ...
//   const auto completion = finder.Complete("tcp.fl", 20);         // tcp.flags, tcp.flags.ack, ...
//   const auto found = finder.Search("source port", 20);           // tcp.port, tcp.srcport, ...
//   const auto near = finder.NearMatches("tcp.prot", 5);           // tcp.port (distance 1)
//
// What it finds. The entries are the manager's protocols and protocol fields, each designator
// once: a designator that is both a protocol and a field is listed once, as the field (the
// definition that FindTokenDefinition gives for it); FieldsOf still finds the protocol. Texts are
// bytes: designators are ordered and compared byte by byte, as unsigned bytes, and non-ASCII
// bytes stand as they are. Search folds ASCII letters only. An absent text (std::nullopt, or a
// null const char*) finds nothing; the empty text is a text.
//
// Ownership and lifetime. Construction takes the manager's two listings (Protocols() and
// Definitions(), which walk the model unless the manager has already) and shares them: the
// finder needs neither the manager nor the model afterwards and stays valid, with the same
// answers, after both are gone. Copies of a finder share one index. A Fields view borrows from
// the finder's index: it is valid while the finder or a copy of it lives.
//
// The index. Nothing is built at construction. The first query builds the index, which is then
// kept, unchanged, for the finder's life. It holds no text and no definition of its own: positions
// into the manager's listings in designator order and by designator length, a letter signature,
// and three bytes of shared prefix an entry, and the protocols' runs of fields: about 15.5 bytes
// an entry, and 8 more for each run, that is for each break in a protocol's fields in the model's
// order. Building it reads every definition once, in the model's order, and sorts the designators.
//
// Threading. A finder may be used from any number of threads at once. Concurrent first queries
// build the index once: one thread builds, the others wait for it. Once built, queries take no
// lock and change nothing shared; only the shared pointers in their results count references.
// Construction calls the manager and is bound by the manager's own threading rules.
//
// Failures. Nothing is thrown of its own and nothing is logged. When memory runs out,
// std::bad_alloc propagates; if that happens while the index is built, the index stays unbuilt and
// the next query builds it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ProtocolsExport.h"
#include "catalogue/TokenDefinition.h"

namespace Halvik::Dorrant::IP {

class TokenManager;

namespace internal {
struct FinderIndex;
struct FinderState;
}  // namespace internal

class HDIP_PROTOCOLS_EXPORT TokenFinder {
  public:
    // The fields of one protocol, in the model's order: a view into the finder's index that copies
    // nothing. Elements are the very definitions the manager lists. The fields stand in runs of
    // the manager's field listing: one run when the model lists them together.
    class Fields {
      public:
        // A run of the manager's field listing: count fields from begin.
        struct Run {
            std::uint32_t begin = 0;
            std::uint32_t count = 0;
        };

        class Iterator {
          public:
            using iterator_concept = std::forward_iterator_tag;
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::shared_ptr<TokenDefinition>;
            using difference_type = std::ptrdiff_t;
            using pointer = const std::shared_ptr<TokenDefinition>*;
            using reference = const std::shared_ptr<TokenDefinition>&;

            Iterator() = default;
            reference operator*() const noexcept { return *mAt; }
            pointer operator->() const noexcept { return mAt; }
            Iterator& operator++() noexcept {
                if (++mAt == mRunEnd && mRun != mLastRun) {
                    ++mRun;
                    mAt = mBase + mRun->begin;
                    mRunEnd = mAt + mRun->count;
                }
                return *this;
            }
            Iterator operator++(int) noexcept {
                Iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const Iterator& other) const noexcept { return mAt == other.mAt; }

          private:
            friend class Fields;
            pointer mBase = nullptr;
            pointer mAt = nullptr;
            pointer mRunEnd = nullptr;
            const Run* mRun = nullptr;
            const Run* mLastRun = nullptr;
        };

        Fields() = default;
        std::size_t size() const noexcept { return mCount; }
        bool empty() const noexcept { return mCount == 0; }
        // Constant time when the fields stand in one run, else linear in the runs.
        const std::shared_ptr<TokenDefinition>& operator[](std::size_t at) const noexcept {
            const Run* run = mFirstRun;
            for (; at >= run->count; ++run) at -= run->count;
            return mBase[run->begin + at];
        }
        Iterator begin() const noexcept {
            Iterator it;
            if (mCount == 0) return it;
            it.mBase = mBase;
            it.mAt = mBase + mFirstRun->begin;
            it.mRunEnd = it.mAt + mFirstRun->count;
            it.mRun = mFirstRun;
            it.mLastRun = mLastRun;
            return it;
        }
        Iterator end() const noexcept {
            Iterator it;
            if (mCount != 0) it.mAt = mBase + mLastRun->begin + mLastRun->count;
            return it;
        }

      private:
        friend class TokenFinder;
        Fields(const std::shared_ptr<TokenDefinition>* base, const Run* firstRun,
               const Run* lastRun, std::size_t count) noexcept
            : mBase(base), mFirstRun(firstRun), mLastRun(lastRun), mCount(count) {}
        const std::shared_ptr<TokenDefinition>* mBase = nullptr;  // the manager's field listing
        const Run* mFirstRun = nullptr;
        const Run* mLastRun = nullptr;
        std::size_t mCount = 0;
    };

    // The first designators that start with a prefix, and how many start with it in all.
    struct Completion {
        std::vector<std::shared_ptr<TokenDefinition>> matches;
        std::size_t total = 0;
    };

    // A designator near a text, and its distance from it (0, 1 or 2).
    struct NearMatch {
        std::shared_ptr<TokenDefinition> definition;
        unsigned distance = 0;
    };

    // The greatest distance NearMatches reaches.
    static constexpr unsigned kNearDistance = 2;

    // Takes manager's listings (see Ownership); builds nothing of its own.
    // Throws std::bad_alloc when memory runs out.
    explicit TokenFinder(TokenManager& manager);

    // The fields whose Scope is the protocol with this designator (or this very definition), in
    // the model's order. Empty when there is no such protocol, or it has no fields. Constant
    // time beyond the answer: one hash of the designator.
    Fields FieldsOf(std::optional<std::string_view> protocolDesignator) const;
    Fields FieldsOf(const char* protocolDesignator) const {
        return FieldsOf(Present(protocolDesignator));
    }
    Fields FieldsOf(const TokenDefinition& protocol) const;

    // The designators that start with prefix, byte by byte, in byte order: the first limit of them
    // and the count of all. The empty prefix lists from the first designator. Logarithmic time
    // beyond the answer.
    Completion Complete(std::optional<std::string_view> prefix, std::size_t limit) const;
    Completion Complete(const char* prefix, std::size_t limit) const {
        return Complete(Present(prefix), limit);
    }

    // The definitions whose designator or display name contains every word of words (runs of bytes
    // other than ASCII white space), ASCII letters matched regardless of case. Ranked: first those
    // whose designator starts with a word, then those whose display name has a word that starts
    // with one (at the name's start or after a byte other than an ASCII letter or digit or a
    // non-ASCII byte), then the rest; each rank in designator order; at most limit. Text without
    // a word lists from the first designator.
    std::vector<std::shared_ptr<TokenDefinition>> Search(std::optional<std::string_view> words,
                                                         std::size_t limit) const;
    std::vector<std::shared_ptr<TokenDefinition>> Search(const char* words,
                                                         std::size_t limit) const {
        return Search(Present(words), limit);
    }

    // Every designator within optimal-string-alignment distance kNearDistance of text (an
    // insertion, deletion, substitution or transposition of two neighbouring bytes each count
    // one, and no byte is edited twice), nearest first, then in designator order; at most limit.
    // A designator equal to text is among them, at distance 0.
    std::vector<NearMatch> NearMatches(std::optional<std::string_view> text,
                                       std::size_t limit) const;
    std::vector<NearMatch> NearMatches(const char* text, std::size_t limit) const {
        return NearMatches(Present(text), limit);
    }

  private:
    static std::optional<std::string_view> Present(const char* text) noexcept {
        return text ? std::optional<std::string_view>(text) : std::nullopt;
    }

    // The index, built on first call.
    const internal::FinderIndex& Index() const;
    static Fields FieldsAt(const internal::FinderIndex& index, std::int64_t protocol) noexcept;

    std::shared_ptr<internal::FinderState> mState;
};

}  // namespace Halvik::Dorrant::IP
