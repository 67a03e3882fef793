// FieldFactsTable: what a `tshark -G fields` / `tshark -G values` dump tells of its fields beyond
// the native model's designators and formats, for a filter analysis (FieldFacts): each field's
// type (the F row's fourth column, FT_*), and the value tables the native model's 32-bit values
// cannot carry: those with a value past 32 bits (V64), with ranges (R: low and high), and those
// of a designator that several registrations share, whose tables the dump lists one after the
// other (a table is taken to end where a value of it comes again, as in tls.handshake.type,
// SSLv2's table then TLS's). The first of several tables is named after the F row's description
// (its eighth column), the others "table 2", "table 3", ...; a single table is not named. A value
// is signed when its field's type is. Every other table is left to the model's value tables. A
// later source listing values of a field an earlier one listed (the same dump twice) adds none.
//
// A dump lists no aliases: a name the analyser takes as an old one (ssl for tls) stays unknown.
//
//   memorymodel::FieldFactsTable facts;
//   facts.Load(dumpText);                  // the same sources as the CatalogueLoader, any order
//   facts.Finish();
//   FilterAnalyzer analyzer(manager, values, facts.Reader());
//
// Rows it does not read (P, E, U, the native model's own kinds) and rows it cannot read are
// skipped: the CatalogueLoader reports their errors. Ownership: Reader() shares the table, which
// lives while the reader or the table does; copies share it; a moved-from table is empty (and
// loads afresh). Threading: loading on one thread; after Finish, Find
// and the reader from any number of threads. Failures: std::bad_alloc.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "filter/FieldFacts.h"
#include "filter/FilterAnalyzer.h"

namespace memorymodel {

class FieldFactsTable {
  public:
    FieldFactsTable();

    void Load(std::string_view text);
    void Load(std::istream& in);
    // Ends the loads: the tables read are split and kept. Call once, after the last Load.
    void Finish();

    // The facts of the field with this full abbreviation, or none.
    std::optional<Halvik::Dorrant::IP::FieldFacts> Find(std::string_view designator) const;
    // A reader for FilterAnalyzer over this table (shared).
    Halvik::Dorrant::IP::FilterAnalyzer::FieldFactsReader Reader() const;

    // Fields with a type, and value tables kept.
    std::size_t Types() const;
    std::size_t Tables() const;

  private:
    struct Data;
    void Line(std::string_view line);
    std::shared_ptr<Data> mData;
};

}  // namespace memorymodel
