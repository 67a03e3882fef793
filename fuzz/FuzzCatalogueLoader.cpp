// Arbitrary file contents for the example host's catalogue loader: a row it cannot take must
// end in LoadError, never in a crash, and whatever loads must walk cleanly.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "CatalogueLoader.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    memorymodel::MemoryNetworkModel model;
    model.SetJournaling(false);
    memorymodel::CatalogueLoader loader(model);
    try {
        loader.Load(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const memorymodel::LoadError&) {
        return 0;
    }
    loader.Finish();
    Halvik::Dorrant::IP::TokenManager manager(&model);
    const auto fields = manager.Definitions();  // held: a listing lives as long as its pointer
    for (const auto& definition : *fields) {
        if (!definition->Designator()) std::abort();  // a walk leaves out what has no designator
    }
    if (model.IteratorsLive() != 0 || !model.Violations().empty()) std::abort();
    return 0;
}
