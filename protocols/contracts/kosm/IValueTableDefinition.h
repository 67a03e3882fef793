// The native callback through which native code hands over the values of a value table.
//
// Native code calls AddValueDefinition once per value with a record valid only for that call.
// Implemented by VValueTableConsumer; never deleted through this interface.
#pragma once

#include "contracts/kosm/Types.h"
#include "contracts/kosm/VValueDefinition.h"

namespace KOSM {

class IValueTableDefinition {
  public:
    virtual VResult AddValueDefinition(VValueDefinition* definition) = 0;

  protected:
    IValueTableDefinition() = default;
    IValueTableDefinition(const IValueTableDefinition&) = default;
    IValueTableDefinition& operator=(const IValueTableDefinition&) = default;
    ~IValueTableDefinition() = default;
};

}  // namespace KOSM
