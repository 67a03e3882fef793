// MemoryNetworkModel: an in-memory native network model, shared by the tests, the benchmarks,
// the fuzzers and the example host.
//
// - Definitions are added per token type and listed in the order added. Each is a native
//   KOSM::ITokenDefinition whose texts, codes and protocol come from a DefinitionSpec (or, added
//   by AddKept, from views into a text the model keeps: no copy a definition).
// - Value tables are set whole, or as a function that makes one on its first use (a loader's
//   tables are read from the kept text so).
// - Iterators stand before the first definition; Next past the end keeps failing; GetCurrent
//   before the first Next or after the end fails and writes nothing.
// - Text reads write the text and a NUL when it fits in the capacity, else exactly capacity bytes
//   with no NUL (a text that fills the buffer).
// - Every native call is journalled in order (Journal), unless journalling is switched off.
// - Faults make any call return another result and write its out-value or not (AddFault).
// - The model checks its caller: an iterator released twice, or used after release, and any use
//   of the poison objects that faulty calls write, are recorded as Violations. A creation that
//   fails but writes its iterator all the same (Write::Normal) counts that iterator as handed
//   back at once: the caller cannot know of it, and any use of it is a violation.
//
// Owns every iterator it creates, and every text it keeps, until it is destroyed. One thread at a
// time (Spec and ValuesOf may make what they return on their first call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/kosm/INetworkModel.h"
#include "contracts/kosm/IValueTableDefinition.h"

namespace memorymodel {

// The native calls the model answers.
enum class Call : std::uint8_t {
    CreateDefinitionIterator,
    ReleaseDefinitionIterator,
    Next,
    GetCurrent,
    GetDesignator,
    GetDisplayName,
    GetType,
    GetFormat,
    GetProtocol,
    Reserved,
};
const char* NameOf(Call call) noexcept;

// What a definition holds. An absent text makes its read fail (writing nothing).
struct DefinitionSpec {
    std::optional<std::string> designator{};
    std::optional<std::string> displayName{};
    KOSM::VTokenType typeCode = 0;  // 0: the token type it is listed under
    KOSM::VTokenFormat formatCode = 0;
    int protocol = -1;  // id of the protocol's definition; -1: GetProtocol succeeds with none
};

// One value of a value table. An absent designator is passed as a null text pointer.
struct ValueSpec {
    std::optional<std::string> designator{};
    KOSM::VTokenFormat format = 0;
    std::string bytes{};                          // the value bytes, least significant first
    std::optional<std::uint32_t> sizeOverride{};  // a valueSize that differs from bytes.size()
};

struct JournalEntry {
    Call call;
    int target;  // definition id; iterator number; the token type for CreateDefinitionIterator
    KOSM::VResult result;
    std::string bufferOnEntry;  // text reads: the whole buffer as the caller handed it in
};

// What a faulty call writes into its out-parameter.
enum class Write : std::uint8_t {
    Nothing,  // leaves it as the caller set it
    Normal,   // what a successful call would write
    Poison,   // a poison object or "POISON" text; GetType and GetFormat write `code`
    Null,     // a null pointer
    Throw,    // throws std::bad_alloc instead of returning, as if memory ran out mid-call
};

struct Fault {
    static constexpr int kAny = -1;
    Call call;
    int target = kAny;      // as in JournalEntry
    int occurrence = kAny;  // the 0-based count among calls this fault matches; kAny: every one
    KOSM::VResult result = 1;
    Write write = Write::Nothing;
    std::int32_t code = 0;
};

class MemoryNetworkModel final : public KOSM::INetworkModel {
  public:
    static constexpr KOSM::VResult kFailure = 1;
    static constexpr int kPoisonTarget = -2;

    MemoryNetworkModel();
    MemoryNetworkModel(const MemoryNetworkModel&) = delete;
    MemoryNetworkModel& operator=(const MemoryNetworkModel&) = delete;
    ~MemoryNetworkModel();

    // Adds a definition listed under type; returns its id (0, 1, ... across all types).
    int Add(KOSM::VTokenType type, DefinitionSpec spec);
    // The same over texts the model keeps (Keep), which a definition reads in place: the texts of
    // its DefinitionSpec are copies made when Spec is first asked for.
    int AddKept(KOSM::VTokenType type, std::string_view designator, std::string_view displayName,
                KOSM::VTokenFormat format = 0, int protocol = -1);
    int AddProtocol(std::string designator, std::string displayName = {});
    int AddField(int protocol, std::string designator, std::string displayName = {},
                 KOSM::VTokenFormat format = 0);

    // Makes definition name protocol (any id, itself or one added later included; -1: none).
    void SetProtocol(int definition, int protocol);

    // Sets the value table of a definition.
    void SetValues(int definition, std::vector<ValueSpec> values);
    // Sets the value table of a definition as what make returns, called on the table's first use
    // (ValuesOf, ReportValueTable) and then kept; an exception from it propagates and the table
    // is made again at its next use.
    void SetValues(int definition, std::function<std::vector<ValueSpec>()> make);
    const std::vector<ValueSpec>* ValuesOf(int definition) const;
    // Keeps text as long as the model lives and returns it (where it stays: a lazy value table
    // may read it).
    std::string_view Keep(std::string text);
    // Keeps owner, which holds text (a file mapped into memory, say), as long as the model
    // lives; returns text.
    std::string_view Keep(std::shared_ptr<const void> owner, std::string_view text);

    // Hands the value table of definition to sink, one AddValueDefinition per value. Each record
    // and its text are valid only during the call: right after it, both are overwritten. Returns
    // the results of the calls.
    std::vector<KOSM::VResult> ReportValueTable(int definition, KOSM::IValueTableDefinition& sink);

    const DefinitionSpec& Spec(int definition) const;
    KOSM::VTokenFormat FormatOf(int definition) const;
    std::size_t DefinitionCount() const noexcept;
    std::size_t CountOf(KOSM::VTokenType type) const;
    const std::vector<int>& IdsOf(KOSM::VTokenType type) const;
    // The native definition itself, as the model would hand it out.
    KOSM::ITokenDefinition* Native(int definition);

    void AddFault(Fault fault) { mFaults.push_back(fault); }
    // Makes the native call `index` (0-based, counting every call from now, whatever it is and
    // whichever object it reaches) meet fault; fault.call and fault.target are not looked at.
    // It takes precedence over the faults added with AddFault.
    void FailCall(std::size_t index, Fault fault) {
        mCallFault = fault;
        mCallFaultAt = mCallsSeen + index;
    }
    void ClearFaults() {
        mFaults.clear();
        mFaultMatches.clear();
        mCallFault.reset();
    }
    // Calls hook(call, target) at the start of every native call (reserved slots excepted), as a
    // model that calls back into its host from inside a call would; an empty hook removes it.
    void SetCallHook(std::function<void(Call, int)> hook) { mCallHook = std::move(hook); }

    // Native calls answered so far (reserved slots not counted).
    std::size_t CallsSeen() const noexcept { return mCallsSeen; }

    void SetJournaling(bool on) noexcept { mJournaling = on; }
    const std::vector<JournalEntry>& Journal() const noexcept { return mJournal; }
    void ClearJournal() { mJournal.clear(); }
    // The calls of the journal, in order, without their details.
    std::vector<Call> Calls() const;

    std::size_t IteratorsCreated() const noexcept { return mIterators.size(); }
    std::size_t IteratorsReleased() const noexcept { return mReleased; }
    std::size_t IteratorsLive() const noexcept { return mIterators.size() - mReleased; }
    const std::vector<std::string>& Violations() const noexcept { return mViolations; }

    KOSM::VResult Reserved0() override;
    KOSM::VResult Reserved1() override;
    KOSM::VResult CreateDefinitionIterator(std::uint32_t selector, KOSM::VTokenType type,
                                           KOSM::IDefinitionIterator** iterator) override;
    KOSM::VResult ReleaseDefinitionIterator(KOSM::IDefinitionIterator* iterator) override;

  private:
    class Node;
    class Iterator;
    friend class Node;
    friend class Iterator;

    KOSM::ITokenDefinition* NodeAt(int definition);
    // The fault that this call meets, if any (counting the call for every fault it matches).
    const Fault* FaultFor(Call call, int target);
    KOSM::VResult Record(Call call, int target, KOSM::VResult result, const char* buffer = nullptr,
                         std::uint32_t capacity = 0);
    void Violation(std::string what);

    struct Nodes;                   // the definitions in blocks: no allocation a definition
    std::unique_ptr<Nodes> mNodes;  // never null
    std::map<KOSM::VTokenType, std::vector<int>> mByType;
    // A value table, made on first use when it has a maker.
    struct Table {
        std::optional<std::vector<ValueSpec>> values;
        std::function<std::vector<ValueSpec>()> make;
    };
    mutable std::map<int, Table> mValues;
    std::vector<std::shared_ptr<const void>> mKept;
    std::vector<std::unique_ptr<Iterator>> mIterators;
    std::size_t mReleased = 0;
    std::unique_ptr<Node> mPoisonDefinition;
    std::unique_ptr<Iterator> mPoisonIterator;
    std::vector<Fault> mFaults;
    std::vector<int> mFaultMatches;
    std::optional<Fault> mCallFault;
    std::size_t mCallFaultAt = 0;
    std::size_t mCallsSeen = 0;
    std::function<void(Call, int)> mCallHook;
    bool mJournaling = true;
    std::vector<JournalEntry> mJournal;
    std::vector<std::string> mViolations;
};

}  // namespace memorymodel
