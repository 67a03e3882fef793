// TokenFinder: the finding a filter editor or a field picker does over a manager's catalogue:
// the fields of one protocol, completion of a designator as it is typed (in either case, by kind,
// or one component at a time), search by words, the near matches of a mistyped designator, and
// one lookup by any designator.
//
//   TokenManager manager(model);
//   TokenFinder finder(manager);
//   finder.BuildIndex();                                            // ahead, on a worker thread
//   for (const auto& field : finder.FieldsOf("tcp")) { ... }       // tcp.port, tcp.flags, ...
//   const auto completion = finder.Complete("tcp.fl", 20);         // tcp.flags, tcp.flags.ack, ...
//   const auto folded = finder.Complete("TCP.FL", 20, TokenFinder::Kind::Field,
//                                       TokenFinder::Case::Folded);  // the same
//   const auto next = finder.CompleteComponents("tcp.", 20);       // tcp.flags, tcp.port, ...
//   const auto found = finder.Search("source port", 20);           // tcp.port, tcp.srcport, ...
//   const auto near = finder.NearMatches("tcp.prot", 5);           // tcp.port (distance 1)
//   const auto bssmap = finder.Find("gsm_a.bssmap");               // a two-part protocol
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
// the finder's index: it is valid while the finder or a copy of it lives (a range-for over
// FieldsOf of a temporary finder dangles; clang warns of it). A moved-from finder answers as a
// finder over an empty catalogue; copy- and self-assignment are sound.
//
// The index. Nothing is built at construction. BuildIndex, or else the first query that needs a
// part, builds that part, which is then kept, unchanged, for the finder's life. It holds no
// definition and no text of its own but words and the near matches' copies (below). Four parts:
// - what every query reads: positions into the manager's listings in designator order, a hash
//   table of them by designator, and the protocols' runs of fields (about 22 bytes an entry on a
//   real catalogue, and 8 more for each break in a protocol's fields in the model's order);
// - for completion in any letter case and by components (the first Complete with Case::Folded or
//   CompleteComponents): the positions in folded order and a tree of components (about 18 bytes
//   an entry);
// - for Search (its first call): two copies of a letter signature, a signature of neighbouring
//   byte pairs, and the whole words of the entries' last components and display names (each
//   distinct word once, folded) with, for each word, the entries holding it (about 38 bytes an
//   entry);
// - for NearMatches (its first call): the designators' bytes in two tries, forwards and
//   backwards, some of the backward trie's nodes by hashes of their first bytes, and the short
//   designators by hashes of what they give less up to two bytes (about 200 bytes an entry).
// Building a part reads every definition once, in the model's order, or reads the first part.

// Threading. A finder may be used from any number of threads at once. Concurrent first queries
// build each part once: one thread builds, the others wait for it. Once built, queries take no
// lock and change nothing shared; only the shared pointers in their results count references.
// Construction calls the manager and is bound by the manager's own threading rules.
//
// Failures. Nothing is thrown of its own and nothing is logged. When memory runs out,
// std::bad_alloc propagates; if that happens while a part is built, that part stays unbuilt and
// the next query that reads it builds it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProtocolsExport.h"
#include "catalogue/TokenDefinition.h"
#include "contracts/Lifetime.h"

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

    // Which entries a query considers: every entry, the protocols (each protocol designator
    // once, the protocol even where a field has the same designator), or the fields (the field
    // entries).
    enum class Kind : std::uint8_t { Any, Protocol, Field };
    // How completion compares letters: byte by byte, or with ASCII letters folded to lower case.
    enum class Case : std::uint8_t { Exact, Folded };

    // A distinct text up to the next dot below a prefix (see CompleteComponents).
    struct Component {
        std::string text;         // e.g. "tcp.flags"
        bool designator = false;  // text is itself a designator of the kind asked for
        std::size_t below = 0;    // designators of the kind asked for that start with text + "."
    };
    struct Components {
        std::vector<Component> components;  // the first limit, in byte order of text
        std::size_t total = 0;              // how many distinct components in all
    };

    // Takes manager's listings (see Ownership); builds nothing of its own.
    // Throws std::bad_alloc when memory runs out.
    explicit TokenFinder(const TokenManager& manager);

    // Copies share the index; a moved-from finder answers as a finder over an empty catalogue
    // (every query empty, totals 0, IndexBuilt() true). Self-assignment is sound.
    TokenFinder(const TokenFinder&) = default;
    TokenFinder(TokenFinder&&) noexcept = default;
    TokenFinder& operator=(const TokenFinder&) = default;
    TokenFinder& operator=(TokenFinder&&) noexcept = default;
    ~TokenFinder() = default;

    // The fields whose Scope is the protocol with this designator (or this very definition), in
    // the model's order. Empty when there is no such protocol, or it has no fields. Constant
    // time beyond the answer: one hash of the designator.
    // The view borrows from the index (see Ownership): keep the finder alive while it is used.
    Fields FieldsOf(std::optional<std::string_view> protocolDesignator) const HDIP_LIFETIMEBOUND;
    Fields FieldsOf(const char* protocolDesignator) const HDIP_LIFETIMEBOUND {
        return FieldsOf(Present(protocolDesignator));
    }
    // This very definition when it is one of this finder's protocols; any other definition (a
    // copy, another manager's protocol, a field) by its designator, as FieldsOf(designator).
    Fields FieldsOf(const TokenDefinition& protocol) const HDIP_LIFETIMEBOUND;

    // The designators that start with prefix, byte by byte, in byte order: the first limit of them
    // and the count of all. The empty prefix lists from the first designator. Logarithmic time
    // beyond the answer.
    Completion Complete(std::optional<std::string_view> prefix, std::size_t limit) const;
    Completion Complete(const char* prefix, std::size_t limit) const {
        return Complete(Present(prefix), limit);
    }

    // As Complete(prefix, limit) (which is Kind::Any, Case::Exact), restricted to kind. With
    // Case::Folded ASCII letters compare regardless of case: the answer is in byte order of the
    // folded (lower-cased) designator, ties by designator; total counts every match.
    // Logarithmic time beyond the answer (Kind::Field: plus the protocol entries skipped).
    Completion Complete(std::optional<std::string_view> prefix, std::size_t limit, Kind kind,
                        Case letterCase = Case::Exact) const;
    Completion Complete(const char* prefix, std::size_t limit, Kind kind,
                        Case letterCase = Case::Exact) const {
        return Complete(Present(prefix), limit, kind, letterCase);
    }

    // The distinct components below prefix: for each designator D of the kind that starts with
    // prefix, the text of D up to (not including) the first '.' at or after position
    // prefix.size(), or all of D when there is none. So "" gives "eth", "ip", "tcp", ...; "tcp."
    // gives "tcp.flags", "tcp.port", ... (not "tcp.flags.ack"); "tcp" gives "tcp", "tcp124",
    // "tcpencap", ... The first limit in byte order of text, and how many in all.
    Components CompleteComponents(std::optional<std::string_view> prefix, std::size_t limit,
                                  Kind kind = Kind::Any) const;
    Components CompleteComponents(const char* prefix, std::size_t limit,
                                  Kind kind = Kind::Any) const {
        return CompleteComponents(Present(prefix), limit, kind);
    }

    // The definitions whose designator or display name contains every word of words (runs of bytes
    // other than ASCII white space), ASCII letters matched regardless of case; at most limit. A
    // word given more than once counts once. Ranked by tier, then (in tiers 0 to 2) shorter
    // designator first, then designator order. A text's words here are its runs of ASCII letters
    // and digits and non-ASCII bytes; the last component is the designator after its last '.'; a
    // whole word is one of those runs, and only a word of two bytes or more, all of them letters,
    // digits or non-ASCII, is found as one (a single letter is in too many names to rank by). The
    // tiers:
    //   0  the designator is a word; or the last component's words are the words (as a set:
    //      "syn" finds tcp.flags.syn, "source port" smpp.source_port); or, for two words or more,
    //      the display name's words are ("source port": tcp.srcport, "Source Port");
    //   1  one word, and the display name's words are it ("retransmission": "Retransmission");
    //   2  every word is a whole word of the last component or of the display name;
    //   3  the designator starts with a word;
    //   4  the display name has a word that starts with one;
    //   5  the rest.
    // So "ttl" gives ip.ttl first, and an exact word beats a longer designator that merely holds
    // it. Text without a word lists from the first designator. The cost: a binary search for the
    // designators equal to a word or starting with one (tiers 0 and 3); when every word is made of
    // letters, digits and non-ASCII bytes only (two bytes or more), the index's list of the entries
    // that hold the word as a whole word, already in this order for one word, intersected for
    // several (tiers 0 to 2); and, when those do not fill the answer, a pass over the entries'
    // signatures that stops once tier 4 is full.
    std::vector<std::shared_ptr<TokenDefinition>> Search(std::optional<std::string_view> words,
                                                         std::size_t limit) const;
    std::vector<std::shared_ptr<TokenDefinition>> Search(const char* words,
                                                         std::size_t limit) const {
        return Search(Present(words), limit);
    }

    // As Search(words, limit), restricted to kind, and, when within is given, to the fields of
    // that protocol (those FieldsOf(within) gives; nothing when there is no such protocol).
    std::vector<std::shared_ptr<TokenDefinition>> Search(
        std::optional<std::string_view> words, std::size_t limit, Kind kind,
        std::optional<std::string_view> within = std::nullopt) const;
    std::vector<std::shared_ptr<TokenDefinition>> Search(const char* words, std::size_t limit,
                                                         Kind kind,
                                                         const char* within = nullptr) const {
        return Search(Present(words), limit, kind, Present(within));
    }

    // The protocol or field with this designator, by any designator the catalogue holds
    // (two-part protocol designators such as "gsm_a.bssmap" included). With Kind::Any a
    // designator that is both gives the field (as the finder lists it), with Kind::Protocol the
    // protocol. Null when there is none.
    std::shared_ptr<TokenDefinition> Find(std::optional<std::string_view> designator,
                                          Kind kind = Kind::Any) const;
    std::shared_ptr<TokenDefinition> Find(const char* designator, Kind kind = Kind::Any) const {
        return Find(Present(designator), kind);
    }

    // Builds the whole index now, every part, on the calling thread, unless it is built (a GUI
    // calls it on a worker thread at start-up); concurrent callers and queries wait for the one
    // build. Without it, each part is built by the first query that reads it (above): a host
    // whose names are all found, or that never searches, never pays for those parts.
    // Throws std::bad_alloc when memory runs out (the part being built then stays unbuilt).
    void BuildIndex() const;
    // Whether the whole index is built, so that no query costs a build. Never blocks.
    bool IndexBuilt() const noexcept;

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
