#include "FilterCases.h"
namespace registrytest {
const char* CauseName(Cause) { return "x"; }
bool CatalogueKnows(Cause) { return true; }
Cause Classify(const FilterCase&, const registrymodel::DisplayFilterCompiler::Verdict&) { return Cause::Other; }
std::vector<FilterCase> GenerateFilterCases(unsigned long, std::size_t) { return {}; }
}
