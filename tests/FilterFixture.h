// The catalogue the filter analyser's tests read: the sample catalogue, and a few rows that show
// what it lacks (designators that start with a digit or '_', a boolean without texts of its own,
// the frame protocol), with a value-table reader that counts its calls.
#pragma once

#include <atomic>
#include <string_view>

#include "CatalogueLoader.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"

namespace testing_support {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenFinder;

inline constexpr std::string_view kFilterRows =
    "P\tFrame\tframe\n"
    "F\tFrame length\tframe.len\tFT_UINT32\tframe\tBASE_DEC\t0x0\t\n"
    "P\t6LoWPAN\t6lowpan\n"
    "F\tPattern\t6lowpan.pattern\tFT_UINT8\t6lowpan\tBASE_HEX\t0x0\t\n"
    "P\tWireshark\t_ws\n"
    "F\tExpert Info\t_ws.expert\tFT_NONE\t_ws\tBASE_NONE\t0x0\t\n"
    "F\tAcknowledged\ttcp.flags.ackd\tFT_BOOLEAN\ttcp\t8\t0x0\t\n"
    "F\tTime\tframe.time\tFT_ABSOLUTE_TIME\tframe\tABSOLUTE_TIME_LOCAL\t0x0\t\n";

// The model, loaded before any manager reads it.
class LoadedFilterModel {
  protected:
    LoadedFilterModel() : mLoader(mModel) {
        mModel.SetJournaling(false);
        mLoader.Load(memorymodel::SampleCatalogue(), "sample");
        mLoader.Load(kFilterRows, "filter rows");
        mLoader.Finish();
    }
    memorymodel::MemoryNetworkModel mModel;
    memorymodel::CatalogueLoader mLoader;
};

class FilterCatalogue : private LoadedFilterModel {
  public:
    FilterAnalyzer Analyzer() {
        return FilterAnalyzer(mFinder,
                              [this](const Halvik::Dorrant::IP::TokenDefinition& definition,
                                     ::VValueTableConsumer& consumer) {
                                  ++reads;
                                  const int id = mLoader.IdOf(definition.Designator().value_or(""));
                                  if (id < 0) return false;
                                  mModel.ReportValueTable(id, consumer);
                                  return true;
                              });
    }

    const TokenFinder& Finder() const { return mFinder; }

    std::atomic<int> reads{0};

  private:
    Halvik::Dorrant::IP::TokenManager mManager{&mModel};
    TokenFinder mFinder{mManager};
};

}  // namespace testing_support
