/*
 * Serves a catalogue of token definitions from memory through the KOSM model, definition and
 * iterator interfaces, and watches how its caller uses them. Adding a definition appends a node
 * and lists its id under a type; CreateDefinitionIterator hands out a cursor over that list, and
 * the cursor's GetCurrent turns ids back into nodes. Apart from the reserved slots, these
 * interface calls go through FaultFor, which counts the call and may pick a fault to inject, and
 * end as a journal entry when journaling is on. Misuse, such as touching a released iterator or a
 * poison object, is noted as a violation while the call still gets an answer. Value tables are
 * kept by definition id and pushed into a sink by ReportValueTable, outside the journal and the
 * faults.
 */
#include "MemoryNetworkModel.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <stdexcept>

namespace memorymodel {

namespace {

// Put into a name buffer by a poison fault; it needs a capacity of 7 to arrive with its
// terminator.
constexpr const char kPoisonText[] = "POISON";

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is left out; a value
// outside the enumeration gives "?".
const char* NameOf(Call call) noexcept {
    switch (call) {
        case Call::CreateDefinitionIterator:
            return "CreateDefinitionIterator";
        case Call::ReleaseDefinitionIterator:
            return "ReleaseDefinitionIterator";
        case Call::Next:
            return "Next";
        case Call::GetCurrent:
            return "GetCurrent";
        case Call::GetDesignator:
            return "GetDesignator";
        case Call::GetDisplayName:
            return "GetDisplayName";
        case Call::GetType:
            return "GetType";
        case Call::GetFormat:
            return "GetFormat";
        case Call::GetProtocol:
            return "GetProtocol";
        case Call::Reserved:
            return "Reserved";
    }
    return "?";
}

// One definition, with its texts either owned in mSpec or, while mViews is set, read through views
// of text that must outlive the node. The node refers back to its model to look up its protocol,
// its faults and the journal.
class MemoryNetworkModel::Node final : public KOSM::ITokenDefinition {
  public:
    Node(MemoryNetworkModel& model, int id, DefinitionSpec spec)
        : mModel(model), mId(id), mSpec(std::move(spec)) {}
    // Over texts the model keeps: copied into its DefinitionSpec only when Spec asks for it.
    Node(MemoryNetworkModel& model, int id, KOSM::VTokenType type, KOSM::VTokenFormat format,
         int protocol, std::string_view designator, std::string_view displayName)
        : mModel(model),
          mId(id),
          mDesignatorView(designator),
          mDisplayNameView(displayName),
          mViews(true) {
        // The codes go into mSpec at once, so GetType, GetFormat and GetProtocol work the same
        // whether or not the texts have been copied.
        mSpec.typeCode = type;
        mSpec.formatCode = format;
        mSpec.protocol = protocol;
    }

    // The first call on a node over views copies both texts, and from then on the text getters
    // read mSpec too. mViews is cleared last, so if a copy throws, the views stay in use. Although
    // const, it writes mutable members, so it counts as a write for threading.
    const DefinitionSpec& Spec() const {
        if (mViews) {
            mSpec.designator = std::string(mDesignatorView);
            mSpec.displayName = std::string(mDisplayNameView);
            mViews = false;
        }
        return mSpec;
    }
    KOSM::VTokenFormat Format() const noexcept { return mSpec.formatCode; }

    KOSM::VResult Reserved0() override { return Unused(); }
    KOSM::VResult Reserved4() override { return Unused(); }
    KOSM::VResult Reserved6() override { return Unused(); }
    KOSM::VResult Reserved7() override { return Unused(); }

    KOSM::VResult GetDesignator(std::uint32_t capacity, char* buffer) override {
        // A view counts as a present text even when empty and gives success; only an absent text
        // in mSpec makes the call fail.
        return Text(Call::GetDesignator, mViews ? mDesignatorView : View(mSpec.designator),
                    capacity, buffer);
    }
    KOSM::VResult GetDisplayName(std::uint32_t capacity, char* buffer) override {
        return Text(Call::GetDisplayName, mViews ? mDisplayNameView : View(mSpec.displayName),
                    capacity, buffer);
    }
    KOSM::VResult GetType(KOSM::VTokenType* type) override {
        return Code(Call::GetType, mSpec.typeCode, type);
    }
    KOSM::VResult GetFormat(KOSM::VTokenFormat* format) override {
        return Code(Call::GetFormat, mSpec.formatCode, format);
    }
    KOSM::VResult GetProtocol(KOSM::ITokenDefinition** protocol) override {
        CheckPoison(Call::GetProtocol);
        // Looked up at each call, so a later SetProtocol takes effect. A negative index means no
        // protocol, which is a success with null; an index past the last node throws
        // std::out_of_range, even when a fault is due.
        KOSM::ITokenDefinition* normal =
            mSpec.protocol >= 0 ? mModel.NodeAt(mSpec.protocol) : nullptr;
        if (const Fault* fault = mModel.FaultFor(Call::GetProtocol, mId)) {
            WritePointer(fault->write, normal, mModel.mPoisonDefinition.get(), protocol);
            return mModel.Record(Call::GetProtocol, mId, fault->result);
        }
        *protocol = normal;
        return mModel.Record(Call::GetProtocol, mId, KOSM::kSuccess);
    }

  private:
    // Only records the misuse; the poison definition then answers like any other, so the caller's
    // run goes on.
    void CheckPoison(Call call) {
        if (mId == kPoisonTarget)
            mModel.Violation(std::string("poison definition used: ") + NameOf(call));
    }

    // Does not go through FaultFor, so reserved calls neither advance the call count nor meet
    // faults.
    KOSM::VResult Unused() {
        mModel.Violation("a reserved definition slot was called");
        return mModel.Record(Call::Reserved, mId, kFailure);
    }

    // Keeps an absent text apart from an empty one. The view points into the given string, so it
    // holds only while that string is unchanged.
    static std::optional<std::string_view> View(const std::optional<std::string>& text) {
        if (!text) return std::nullopt;
        return std::string_view(*text);
    }

    // Success does not promise a terminator: "tcp" with capacity 4 is written with its NUL, but
    // with capacity 3 it fills the buffer and has none. With capacity 0 nothing is written.
    static void WriteText(std::string_view text, std::uint32_t capacity, char* buffer) {
        if (text.size() < capacity) {
            std::memcpy(buffer, text.data(), text.size());
            buffer[text.size()] = '\0';
        } else {
            std::memcpy(buffer, text.data(), capacity);  // fills the buffer, no room for a NUL
        }
    }

    // Shared by both text getters. An absent text fails and leaves the buffer as it was, even
    // under a fault that asks for the normal write.
    KOSM::VResult Text(Call call, std::optional<std::string_view> text, std::uint32_t capacity,
                       char* buffer) {
        CheckPoison(call);
        // Journalled before anything is written, because the entry keeps what the buffer held on
        // entry.
        if (mModel.mJournaling)
            mModel.Record(call, mId, 0, buffer, capacity);  // result patched below
        KOSM::VResult result = text ? KOSM::kSuccess : kFailure;
        if (const Fault* fault = mModel.FaultFor(call, mId)) {
            result = fault->result;
            if (fault->write == Write::Normal && text) WriteText(*text, capacity, buffer);
            if (fault->write == Write::Poison) WriteText(kPoisonText, capacity, buffer);
            if (fault->write == Write::Null && capacity > 0) buffer[0] = '\0';
        } else if (text) {
            WriteText(*text, capacity, buffer);
        }
        // Patches the last entry, so nothing else may be journalled between the Record above and
        // this line.
        if (mModel.mJournaling) mModel.mJournal.back().result = result;
        return result;
    }

    // As Text does for strings, but a poison fault writes the code carried by the fault itself. A
    // write kind not listed here leaves the output untouched.
    KOSM::VResult Code(Call call, std::int32_t code, std::int32_t* out) {
        CheckPoison(call);
        if (const Fault* fault = mModel.FaultFor(call, mId)) {
            if (fault->write == Write::Normal) *out = code;
            if (fault->write == Write::Poison) *out = fault->code;
            if (fault->write == Write::Null) *out = 0;
            return mModel.Record(call, mId, fault->result);
        }
        *out = code;
        return mModel.Record(call, mId, KOSM::kSuccess);
    }

    // Also used by Iterator::GetCurrent. A write kind other than these three leaves the caller's
    // pointer as it was, which shows whether the caller relies on it after a failure.
    static void WritePointer(Write write, KOSM::ITokenDefinition* normal,
                             KOSM::ITokenDefinition* poison, KOSM::ITokenDefinition** out) {
        if (write == Write::Normal) *out = normal;
        if (write == Write::Poison) *out = poison;
        if (write == Write::Null) *out = nullptr;
    }

    // Lets the model's SetProtocol change mSpec and the nested Iterator call WritePointer.
    friend class MemoryNetworkModel;
    MemoryNetworkModel& mModel;
    int mId;
    // Mutable because Spec fills in the texts on demand.
    mutable DefinitionSpec mSpec;
    std::string_view mDesignatorView;
    std::string_view mDisplayNameView;
    mutable bool mViews = false;  // the texts are the views, not yet in mSpec
};

// A deque, because appending to it leaves references to its elements valid: callers hold pointers
// to nodes while more definitions are added.
struct MemoryNetworkModel::Nodes : std::deque<Node> {};

// A negative id becomes a huge index in the cast, so it throws std::out_of_range just as one past
// the end does.
KOSM::ITokenDefinition* MemoryNetworkModel::NodeAt(int definition) {
    return &mNodes->at(static_cast<std::size_t>(definition));
}

// A cursor that starts before the first id, so Next must succeed before GetCurrent can. It reads
// the model's own id list rather than a copy: ids added to that list are still met, unless the end
// was reached first.
class MemoryNetworkModel::Iterator final : public KOSM::IDefinitionIterator {
  public:
    Iterator(MemoryNetworkModel& model, int number, const std::vector<int>* ids)
        : mModel(model), mNumber(number), mIds(ids) {}

    // The index in mIterators, or kPoisonTarget; journal entries and faults name the iterator by
    // it.
    int Number() const noexcept { return mNumber; }
    bool Released() const noexcept { return mReleased; }
    void MarkReleased() noexcept { mReleased = true; }

    // With ids {4, 9}, the first two calls move onto 4 and then 9, and the third fails and sets
    // mEnded. The end is final: later calls fail even if the list has grown.
    KOSM::VResult Next() override {
        Check(Call::Next);
        KOSM::VResult result = kFailure;
        if (!mEnded && mIds && mPosition < mIds->size()) {
            ++mPosition;
            result = KOSM::kSuccess;
        } else {
            mEnded = true;
        }
        // The fault replaces only the result, after the move: a Next made to fail has still passed
        // over an element.
        if (const Fault* fault = mModel.FaultFor(Call::Next, mNumber)) result = fault->result;
        return mModel.Record(Call::Next, mNumber, result);
    }

    KOSM::VResult GetCurrent(KOSM::ITokenDefinition** definition) override {
        Check(Call::GetCurrent);
        // OnElement implies a non-null mIds, since mPosition grows only when there is a list.
        KOSM::ITokenDefinition* normal =
            OnElement() ? mModel.NodeAt((*mIds)[mPosition - 1]) : nullptr;
        if (const Fault* fault = mModel.FaultFor(Call::GetCurrent, mNumber)) {
            Node::WritePointer(fault->write, normal, mModel.mPoisonDefinition.get(), definition);
            return mModel.Record(Call::GetCurrent, mNumber, fault->result);
        }
        // Before the first element or at the end, the call fails and the caller's pointer is not
        // written.
        if (!normal) return mModel.Record(Call::GetCurrent, mNumber, kFailure);
        *definition = normal;
        return mModel.Record(Call::GetCurrent, mNumber, KOSM::kSuccess);
    }

  private:
    // Whether the iterator stands on an element (not before the first, not at the end).
    bool OnElement() const noexcept { return !mEnded && mPosition > 0; }

    // Released iterators stay in mIterators, so a late use reaches a live object and is recorded
    // instead of touching freed memory.
    void Check(Call call) {
        if (mNumber == kPoisonTarget) {
            mModel.Violation(std::string("poison iterator used: ") + NameOf(call));
        } else if (mReleased) {
            mModel.Violation(std::string("iterator ") + std::to_string(mNumber) +
                             " used after release: " + NameOf(call));
        }
    }

    MemoryNetworkModel& mModel;
    int mNumber;
    // Null when the type had no definitions at creation; the iterator then stays empty even if
    // some are added later.
    const std::vector<int>* mIds;
    std::size_t mPosition = 0;  // elements moved onto; the current one is mPosition - 1
    bool mEnded = false;
    bool mReleased = false;
};

// The poison objects live outside mNodes and mIterators, so they are not counted as definitions,
// and releasing the poison iterator is reported as one the model did not make.
MemoryNetworkModel::MemoryNetworkModel()
    : mNodes(std::make_unique<Nodes>()),
      mPoisonDefinition(std::make_unique<Node>(*this, kPoisonTarget, DefinitionSpec{})),
      mPoisonIterator(std::make_unique<Iterator>(*this, kPoisonTarget, nullptr)) {}

// Defined here, where Node, Nodes and Iterator are complete, as std::unique_ptr needs to destroy
// them.
MemoryNetworkModel::~MemoryNetworkModel() = default;

// The id is the node's index, so it stays fixed as definitions are added. The type decides which
// list the definition is in, while a nonzero spec.typeCode decides what GetType reports, so the
// two can be made to differ.
int MemoryNetworkModel::Add(KOSM::VTokenType type, DefinitionSpec spec) {
    const int id = static_cast<int>(mNodes->size());
    if (spec.typeCode == 0) spec.typeCode = type;
    mNodes->emplace_back(*this, id, std::move(spec));
    mByType[type].push_back(id);
    return id;
}

// Copies no text: both views must stay valid as long as the model, for instance by coming from
// Keep. Here the listed type and the reported one are the same.
int MemoryNetworkModel::AddKept(KOSM::VTokenType type, std::string_view designator,
                                std::string_view displayName, KOSM::VTokenFormat format,
                                int protocol) {
    const int id = static_cast<int>(mNodes->size());
    mNodes->emplace_back(*this, id, type, format, protocol, designator, displayName);
    mByType[type].push_back(id);
    return id;
}

// Avoids Spec, so asking for the format does not make a node copy its texts.
KOSM::VTokenFormat MemoryNetworkModel::FormatOf(int definition) const {
    return mNodes->at(static_cast<std::size_t>(definition)).Format();
}

int MemoryNetworkModel::AddProtocol(std::string designator, std::string displayName) {
    // Type code 0 lets Add fill in the type, and -1 stands for no protocol.
    return Add(KOSM::kProtocolType, {std::move(designator), std::move(displayName), 0, 0, -1});
}

int MemoryNetworkModel::AddField(int protocol, std::string designator, std::string displayName,
                                 KOSM::VTokenFormat format) {
    return Add(KOSM::kProtocolFieldType,
               {std::move(designator), std::move(displayName), 0, format, protocol});
}

// The protocol index is not checked here but when GetProtocol uses it; a negative one removes the
// protocol.
void MemoryNetworkModel::SetProtocol(int definition, int protocol) {
    mNodes->at(static_cast<std::size_t>(definition)).mSpec.protocol = protocol;
}

void MemoryNetworkModel::SetValues(int definition, std::vector<ValueSpec> values) {
    mValues[definition] = {std::move(values), {}};
}

// Defers building the table until ValuesOf first needs it, so whatever the function captures must
// stay valid until then. Like the other overload, it replaces an earlier table.
void MemoryNetworkModel::SetValues(int definition, std::function<std::vector<ValueSpec>()> make) {
    mValues[definition] = {std::nullopt, std::move(make)};
}

// Null means no table was set, which differs from a pointer to an empty table.
const std::vector<ValueSpec>* MemoryNetworkModel::ValuesOf(int definition) const {
    const auto found = mValues.find(definition);
    if (found == mValues.end()) return nullptr;
    Table& table = found->second;
    if (!table.values) {
        // If the function throws, the table stays unbuilt and the next call tries again; once it
        // succeeds, it is dropped together with what it captured.
        table.values = table.make();
        table.make = nullptr;
    }
    return &*table.values;
}

std::string_view MemoryNetworkModel::Keep(std::string text) {
    // The string gets its own heap object because a short text may be stored inside the string
    // itself: moving it as mKept grows would leave the view dangling.
    auto kept = std::make_shared<const std::string>(std::move(text));
    mKept.push_back(kept);
    return *kept;
}

// The text must lie in memory that the owner keeps alive; this is not checked, and nothing is
// copied.
std::string_view MemoryNetworkModel::Keep(std::shared_ptr<const void> owner,
                                          std::string_view text) {
    mKept.push_back(std::move(owner));
    return text;
}

// Returns the sink's results in table order and goes on after a failing one. Without a table the
// result is empty.
std::vector<KOSM::VResult> MemoryNetworkModel::ReportValueTable(int definition,
                                                                KOSM::IValueTableDefinition& sink) {
    std::vector<KOSM::VResult> results;
    const auto* values = ValuesOf(definition);
    if (!values) return results;
    KOSM::VValueDefinition record{};
    std::string text;
    std::string bytes;
    for (const ValueSpec& value : *values) {
        // Works on copies, so the scribbling below spoils what the sink was shown but not the
        // model's table.
        text = value.designator.value_or(std::string());
        bytes = value.bytes;
        record = {};
        // An absent designator goes out as null, an empty one as a pointer to an empty string.
        record.designator = value.designator ? text.c_str() : nullptr;
        record.format = value.format;
        // An override can announce a size other than the number of bytes really behind valueData.
        record.valueSize = value.sizeOverride.value_or(static_cast<std::uint32_t>(bytes.size()));
        record.valueData = bytes.empty() ? nullptr : bytes.data();
        results.push_back(sink.AddValueDefinition(&record));
        // The record was the caller's for the call only: scribble over all of it.
        std::fill(text.begin(), text.end(), '#');
        std::fill(bytes.begin(), bytes.end(), '\xA5');
        std::memset(static_cast<void*>(&record), 0x5A, sizeof record);
    }
    return results;
}

std::size_t MemoryNetworkModel::DefinitionCount() const noexcept {
    return mNodes->size();
}

const DefinitionSpec& MemoryNetworkModel::Spec(int definition) const {
    return mNodes->at(static_cast<std::size_t>(definition)).Spec();
}

std::size_t MemoryNetworkModel::CountOf(KOSM::VTokenType type) const {
    const auto found = mByType.find(type);
    return found == mByType.end() ? 0 : found->second.size();
}

const std::vector<int>& MemoryNetworkModel::IdsOf(KOSM::VTokenType type) const {
    // Gives a type without definitions an empty list to refer to, since the method returns a
    // reference.
    static const std::vector<int> kNone;
    const auto found = mByType.find(type);
    return found == mByType.end() ? kNone : found->second;
}

// Hands out the node directly, with no iterator, journal entry or fault involved.
KOSM::ITokenDefinition* MemoryNetworkModel::Native(int definition) {
    return &mNodes->at(static_cast<std::size_t>(definition));
}

std::vector<Call> MemoryNetworkModel::Calls() const {
    std::vector<Call> calls;
    calls.reserve(mJournal.size());
    for (const auto& entry : mJournal) calls.push_back(entry.call);
    return calls;
}

KOSM::VResult MemoryNetworkModel::Reserved0() {
    Violation("a reserved model slot was called");
    return Record(Call::Reserved, -1, kFailure);
}

KOSM::VResult MemoryNetworkModel::Reserved1() {
    return Reserved0();
}

KOSM::VResult MemoryNetworkModel::CreateDefinitionIterator(std::uint32_t selector,
                                                           KOSM::VTokenType type,
                                                           KOSM::IDefinitionIterator** iterator) {
    // Only noted: the iterator is still made as for selector 0.
    if (selector != 0)
        Violation("CreateDefinitionIterator with selector " + std::to_string(selector));
    // No iterator number exists yet, so faults and journal entries for this call take the type as
    // their target.
    const Fault* fault = FaultFor(Call::CreateDefinitionIterator, type);
    // Such a fault makes no iterator, so mIterators does not grow and no number is used up.
    if (fault && fault->write != Write::Normal) {
        if (fault->write == Write::Poison) *iterator = mPoisonIterator.get();
        if (fault->write == Write::Null) *iterator = nullptr;
        return Record(Call::CreateDefinitionIterator, type, fault->result);
    }
    const auto found = mByType.find(type);
    const int number = static_cast<int>(mIterators.size());
    // A type without definitions still gets an iterator; its first Next fails.
    mIterators.push_back(std::make_unique<Iterator>(
        *this, number, found == mByType.end() ? nullptr : &found->second));
    *iterator = mIterators.back().get();
    if (fault && fault->result != KOSM::kSuccess) {
        // A failed creation that wrote an iterator all the same: the caller must not know of it,
        // so it counts as handed back already, and any use of it is a violation.
        mIterators.back()->MarkReleased();
        // Keeps the count of releases in step with the iterators made, although the caller cannot
        // release this one.
        ++mReleased;
    }
    return Record(Call::CreateDefinitionIterator, type, fault ? fault->result : KOSM::kSuccess);
}

KOSM::VResult MemoryNetworkModel::ReleaseDefinitionIterator(KOSM::IDefinitionIterator* iterator) {
    // Compares addresses without dereferencing the argument, so a null or foreign pointer ends as
    // a violation.
    const auto found = std::find_if(mIterators.begin(), mIterators.end(),
                                    [&](const auto& own) { return own.get() == iterator; });
    int number = kPoisonTarget;
    if (found == mIterators.end()) {
        Violation("released an iterator the model did not make");
    } else if ((*found)->Released()) {
        number = (*found)->Number();
        Violation("iterator " + std::to_string(number) + " released twice");
    } else {
        number = (*found)->Number();
        (*found)->MarkReleased();
        ++mReleased;
    }
    // A wrong release also returns success unless a fault says otherwise; the misuse shows only
    // among the violations.
    KOSM::VResult result = KOSM::kSuccess;
    if (const Fault* fault = FaultFor(Call::ReleaseDefinitionIterator, number))
        result = fault->result;
    return Record(Call::ReleaseDefinitionIterator, number, result);
}

// Returns the fault to apply to this call, or null. The target is a definition id, an iterator
// number or a type, depending on the call. The pointer refers to the model's own fault settings,
// so it must be used before they change.
const Fault* MemoryNetworkModel::FaultFor(Call call, int target) {
    const std::size_t index = mCallsSeen++;
    if (mCallHook) mCallHook(call, target);
    // A fault set for an exact position in the whole sequence of counted calls, from 0, takes
    // precedence over those in mFaults.
    const Fault* met = mCallFault && index == mCallFaultAt ? &*mCallFault : nullptr;
    if (mFaults.empty()) {
        if (met && met->write == Write::Throw) throw std::bad_alloc();
        return met;
    }
    // Faults added since the last call start at zero matches; the earlier ones keep their counts.
    mFaultMatches.resize(mFaults.size(), 0);
    for (std::size_t i = 0; i < mFaults.size(); ++i) {
        const Fault& fault = mFaults[i];
        if (fault.call != call || (fault.target != Fault::kAny && fault.target != target)) continue;
        // Counts only calls that fit this fault's call and target: with occurrence 1, the first
        // such call passes and the second meets it. The count rises even when an earlier fault in
        // the list was already chosen, so the faults count independently.
        const int occurrence = mFaultMatches[i]++;
        if (!met && (fault.occurrence == Fault::kAny || fault.occurrence == occurrence))
            met = &fault;
    }
    if (met && met->write == Write::Throw) throw std::bad_alloc();  // unjournalled
    return met;
}

// Hands the result back unchanged so that callers can return through it. With a buffer, all
// capacity bytes are copied, not just those up to a NUL, so the whole buffer must be readable.
KOSM::VResult MemoryNetworkModel::Record(Call call, int target, KOSM::VResult result,
                                         const char* buffer, std::uint32_t capacity) {
    if (mJournaling) {
        JournalEntry entry{call, target, result, {}};
        if (buffer) entry.bufferOnEntry.assign(buffer, capacity);
        mJournal.push_back(std::move(entry));
    }
    return result;
}

// Collects without throwing and regardless of mJournaling, so one run can show several violations.
void MemoryNetworkModel::Violation(std::string what) {
    mViolations.push_back(std::move(what));
}

}  // namespace memorymodel
