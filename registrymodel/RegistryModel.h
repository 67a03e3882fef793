// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark and is therefore GPL-2.0-or-later, as is every
// program built with it (see LICENSE-NOTE.md). The rest of the project is MIT.
//
// RegistryModel: the live dissector registry of libwireshark as a native network model, answering
// the KOSM calls as a host's own model would.
//
// - Token type 1, protocols: every protocol of the registry in its own order
//   (proto_get_first_protocol / proto_get_next_protocol). Designator: the filter name ("tcp");
//   display name: the long name ("Transmission Control Protocol"); format code 0; GetProtocol
//   succeeds with none.
// - Token type 2, protocol fields: the fields of each protocol in turn, protocol by protocol in
//   the order above, each protocol's fields in the order the registry hands them
//   (proto_get_first_protocol_field / proto_get_next_protocol_field): the order of registration,
//   except for a few protocols that register fields made at set-up from a hash table (list, llc,
//   xml, ...), whose order differs from one process to the next; so does every listing made of
//   them, and the first of equal designators in them. Every registration comes
//   through, duplicate abbreviations included; a registration whose abbreviation others share
//   reads as the registration the registry's by-name lookup answers (proto_registrar_get_byname,
//   what the analyser's display filters take the abbreviation for), with that registration's
//   name, format and protocol; and where that answer is a protocol's own record (c15.tone,
//   c15.inc_gwe and c15.out_gwe are protocols and FT_PROTOCOL fields of c15 both), as that
//   protocol: type 1, its filter name whole, its long name, format 0, no protocol. A field whose
//   abbreviation starts with its protocol's filter name and "." has the rest as its designator
//   ("port") and that protocol from GetProtocol; any other field has its whole abbreviation as its
//   designator and GetProtocol succeeds with none. So the library's qualified designator of every
//   field is its abbreviation. Display name: the field's name. Format code: from the field's type
//   and display base, as the catalogue loader maps a dump (FieldFormat.h).
// - Any other token type: an iterator with no definitions.
//
// Native calls:
// - Results: 0 success, else one of the k... codes below. An out-parameter is written only on
//   success; a null out-parameter or buffer fails with kBadArgument.
// - Text reads write the text and its NUL into the buffer and never touch a byte past capacity.
//   A designator that does not fit with its NUL fails with kTextTooLong: a cut designator could
//   name another token. A display name that does not fit is cut at a UTF-8 character boundary to
//   capacity - 1 bytes and NUL-terminated (some names of the registry run to 300 bytes; with the
//   library's 200-byte buffer they read as their first 199 bytes or fewer). Capacity 0 fails.
// - An iterator stands before the first definition. Next past the end keeps returning kEnd.
//   GetCurrent before the first Next or after the end fails with kNoCurrent. A definition from
//   GetCurrent is valid until the next call on its iterator; the protocol from its GetProtocol
//   as long as that definition. Reserved slots return kNotImplemented.
// - CreateDefinitionIterator fails with kBadArgument for a selector other than 0.
//   ReleaseDefinitionIterator frees an iterator of this model; one it did not make, or one
//   already handed back, gives kUnknownIterator and is left alone.
//
// Once per process: libwireshark can be set up only once in a process (a second set-up aborts
// it), so there is one RegistryModel per process. Open sets libwireshark up and makes it; Close
// ends libwireshark for good (it also runs at exit when not called before).
//
// Threading: libwireshark is not thread-safe. The model, its iterators and definitions are used
// from one thread at a time, as is everything else that calls libwireshark in the process.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "contracts/kosm/INetworkModel.h"
#include "contracts/kosm/IValueTableDefinition.h"
#include "filter/FieldFacts.h"

namespace registrymodel {

class ByNameAnswers;
class RegistryIterator;

struct RegistryOptions {
    // false (the default), hermetic: before libwireshark reads its environment, HOME and
    // WIRESHARK_CONFIG_DIR are pointed at a path that does not exist, so that no personal
    // configuration and no personal (Lua) plugin changes what the registry holds: it holds what
    // the installed package registers. The two variables stay so for the rest of the process
    // (libwireshark may read them again later), for the host's code too. true: the user's own
    // HOME, configuration and plugins, untouched.
    bool userConfiguration = false;
    // Load the installed plugins (dissector and file-format plugins), as tshark does.
    bool loadPlugins = true;
    // Build the registry's prefix index of every protocol up front
    // (proto_initialize_all_prefixes), as tshark -G does.
    bool initializeAllPrefixes = true;

    bool operator==(const RegistryOptions&) const = default;
};

class RegistryModel final : public KOSM::INetworkModel {
  public:
    // Failure codes of the native calls.
    static constexpr KOSM::VResult kEnd = 1;              // Next: no further definition
    static constexpr KOSM::VResult kNoCurrent = 2;        // GetCurrent off a definition
    static constexpr KOSM::VResult kBadArgument = 3;      // a null out-parameter, a bad selector
    static constexpr KOSM::VResult kTextTooLong = 4;      // a designator longer than capacity - 1
    static constexpr KOSM::VResult kNoText = 5;           // the registry holds no such text
    static constexpr KOSM::VResult kNotImplemented = 6;   // a reserved slot
    static constexpr KOSM::VResult kUnknownIterator = 7;  // released twice, or not ours
    static constexpr KOSM::VResult kNoMemory = 8;         // no memory for a new iterator

    // Sets libwireshark up with options on the first call and returns the process's model; every
    // later call returns the same model. Throws std::logic_error when a later call's options
    // differ from the first's, or after Close; std::runtime_error when the set-up failed (then
    // and on every later call: it cannot be tried again in this process).
    static RegistryModel& Open(const RegistryOptions& options = {});

    // Ends libwireshark (epan_cleanup, wtap_cleanup, free_progdirs) and destroys the model, with
    // any iterator not handed back. Nothing may use the model afterwards, and it cannot be opened
    // again in this process. Does nothing when the model is not open. Runs at exit when the
    // model is still open then.
    static void Close() noexcept;

    RegistryModel(const RegistryModel&) = delete;
    RegistryModel& operator=(const RegistryModel&) = delete;

    const RegistryOptions& Options() const noexcept { return mOptions; }
    // Wall-clock seconds that the set-up took (from the first libwireshark call to the last).
    double SetUpSeconds() const noexcept { return mSetUpSeconds; }

    // Hands the value table of the field whose abbreviation is abbreviation to sink, one
    // AddValueDefinition per value, each record and its value bytes valid only during that call,
    // the text the registry's own. As `tshark -G values` lists them: when several fields share
    // the abbreviation, the values of each in the order they were registered, one after the
    // other. value_string, extended value_string, 64-bit value_string (plain and extended),
    // range_string (one value per range: its low end, with the range's text) and true/false
    // strings (1 with the true text, then 0 with the false text). A value that fits in 32 bits,
    // signed or unsigned, is handed over in 4 bytes, a wider one in 8 (FieldFormat.h); each
    // value takes its field's format code. Fields with unit strings, custom formatting, frame
    // numbers or no strings have no table, nor do protocols (0 values). Returns the number of
    // values handed over, or none when nothing has that abbreviation. The sink's results are
    // not examined.
    std::optional<std::size_t> ReportValueTable(std::string_view abbreviation,
                                                KOSM::IValueTableDefinition& sink) const;

    // What the registry tells a filter analysis of a name (FilterAnalyzer::FieldFactsReader): the
    // field's type (a protocol's record: FieldType::Protocol); for an alias the registry
    // registers (ssl, bootp.option.type), the current name and its type; and the value tables
    // the native 32-bit values cannot carry (a 64-bit table, ranges, or a designator several
    // registrations share, each table named after its registration's description or name).
    // None for a name the registry does not know.
    std::optional<Halvik::Dorrant::IP::FieldFacts> FieldFactsOf(std::string_view name) const;

    // How many fields the registry registers under the protocols with this filter name (each
    // registration, whether or not its abbreviation starts with the filter name; a protocol
    // registered in name only has none), or none when no protocol has it.
    std::optional<std::size_t> FieldsRegisteredUnder(std::string_view filterName) const;

    // Iterators made and not handed back yet.
    std::size_t IteratorsLive() const noexcept { return mIterators.size(); }

    KOSM::VResult Reserved0() override;
    KOSM::VResult Reserved1() override;
    KOSM::VResult CreateDefinitionIterator(std::uint32_t selector, KOSM::VTokenType type,
                                           KOSM::IDefinitionIterator** iterator) override;
    KOSM::VResult ReleaseDefinitionIterator(KOSM::IDefinitionIterator* iterator) override;

  private:
    RegistryModel(const RegistryOptions& options, double setUpSeconds);
    ~RegistryModel();

    RegistryOptions mOptions;
    double mSetUpSeconds;
    std::unordered_map<const KOSM::IDefinitionIterator*, std::unique_ptr<RegistryIterator>>
        mIterators;
    std::unique_ptr<ByNameAnswers> mByName;  // shared by the field iterators
};

}  // namespace registrymodel
