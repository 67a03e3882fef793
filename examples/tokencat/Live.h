// The live registry of libwireshark behind --live (registrymodel/), when tokencat is built with it
// (HDIP_LIVE_REGISTRY); without it every function here answers that the live model is not built.
//
// Built with it, tokencat links libwireshark and the binary is GPL-2.0-or-later (this source
// stays MIT); VersionText and LiveUsageText say which licence the binary is under.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "Options.h"
#include "contracts/kosm/INetworkModel.h"
#include "filter/FieldFacts.h"
#include "values/VValueTableConsumer.h"

namespace tokencat {

class Context;

// The process's live registry, set up as options say (--user-config); nullptr after a message on
// err, with code set to kUsage (not built in) or kBadCatalogue (the set-up failed). The standard
// input and output are the same descriptors afterwards as before, and what the set-up prints
// (a plugin's output) goes to the standard error.
KOSM::INetworkModel* OpenLive(const Options& options, std::ostream& err, int& code);

// live is the model OpenLive returned (as it was opened: the user's configuration or not).

// The value table of the field with this abbreviation from the live registry; false when none.
bool LiveValueTable(KOSM::INetworkModel& live, const std::string& abbreviation,
                    ::VValueTableConsumer& consumer);

// What the live registry tells of a name (RegistryModel::FieldFactsOf); none when not built in.
std::optional<Halvik::Dorrant::IP::FieldFacts> LiveFieldFacts(KOSM::INetworkModel& live,
                                                              std::string_view name);

// How many field registrations the registry itself holds under the protocol with this filter
// name (scoped or not), or none.
std::optional<std::size_t> LiveFieldsRegisteredUnder(KOSM::INetworkModel& live,
                                                     std::string_view protocol);

// stats over the live registry.
int LiveStats(Context& context);

// The lines --help adds about --live, and the --version text (with the binary's licence).
std::string_view LiveUsageText();
std::string VersionText();

}  // namespace tokencat
