// A TokenManager that std::optional or std::unique_ptr can hold and replace. TokenManager's
// destructor is not virtual (the host's interfaces fix its vtable), so clang warns when one is
// destroyed through such a holder; a final class is destroyed exactly, and says so.
#pragma once

#include "catalogue/TokenManager.h"

namespace memorymodel {

struct HeldManager final : Halvik::Dorrant::IP::TokenManager {
    using TokenManager::TokenManager;
};

}  // namespace memorymodel
