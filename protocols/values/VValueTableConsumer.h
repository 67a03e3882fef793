// VValueTableConsumer: the adapter through which native code hands over the values of a value
// table, one AddValueDefinition call per value.
//
//   VValueTableConsumer consumer;
//   nativeCode.ReportValues(&consumer);   // calls AddValueDefinition once per value
//   for (const auto& value : *consumer.GetValueDefinitions()) { ... }
//
// Each record is copied into a new TokenValueDefinition during its call and appended to the
// consumer's list; the consumer keeps no pointer into any record, so native code may free or
// reuse a record and its text as soon as the call returns. Nothing is deduplicated.
//
// Ownership: the consumer holds its list through a std::shared_ptr and GetValueDefinitions hands
// out further shares of that same list: live (later values appear in it) and valid after the
// consumer is destroyed. The destructor is virtual (its slot follows AddValueDefinition's, which
// native code calls), so the standard owners hold a consumer without a warning. Not copyable.
//
// Threading: calls of AddValueDefinition must not overlap one another or any use of the list.
//
// Failures: AddValueDefinition never lets an exception reach its native caller. It returns 0 for
// every value it added and for a call without a record; when memory runs out it returns
// kOutOfMemory and leaves the list as it was.
#pragma once

#include <memory>
#include <vector>

#include "ProtocolsExport.h"
#include "contracts/kosm/IValueTableDefinition.h"
#include "contracts/kosm/Types.h"
#include "contracts/kosm/VValueDefinition.h"
#include "values/TokenValueDefinition.h"

class HDIP_PROTOCOLS_EXPORT VValueTableConsumer : public KOSM::IValueTableDefinition {
  public:
    using ValueList = std::vector<std::shared_ptr<Halvik::Dorrant::IP::TokenValueDefinition>>;

    // The result of an AddValueDefinition that could not store its value for want of memory.
    static constexpr KOSM::VResult kOutOfMemory = -1;

    // A consumer with a new, empty list. Throws std::bad_alloc when the list cannot be made.
    VValueTableConsumer();

    VValueTableConsumer(const VValueTableConsumer&) = delete;
    VValueTableConsumer& operator=(const VValueTableConsumer&) = delete;
    virtual ~VValueTableConsumer() = default;

    // Appends a definition built from definition; a call without a record adds nothing. Returns 0,
    // or kOutOfMemory (list unchanged). REQUIRES: definition, when given, is valid for the call.
    KOSM::VResult AddValueDefinition(KOSM::VValueDefinition* definition) noexcept override;

    // The consumer's own list, the same object on every call.
    std::shared_ptr<ValueList> GetValueDefinitions() const noexcept { return mValueDefinitions; }

  private:
    std::shared_ptr<ValueList> mValueDefinitions;
};
