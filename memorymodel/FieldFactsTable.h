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
// Rows it does not read (P, E, U, the native model's own kinds, the lines that continue a value's
// text) and rows it cannot read are skipped: the CatalogueLoader reports their errors.
//
// Made over a loader's rows (CatalogueLoader::Rows, after its Finish), the table reads nothing at
// start: a field's facts are read from the kept text when first asked for, and kept. They are
// those the same sources loaded into a table give; Load and Finish add nothing to such a table.
//
//   memorymodel::FieldFactsTable facts(loader.Rows());   // the model must outlive it
//
// Ownership: Reader() shares the table, which lives while the reader or the table does; copies
// share it; a moved-from table is empty (and loads afresh). A table over a loader's rows reads the
// texts the loader's model keeps: the model must outlive it and its readers. Threading: loading on
// one thread; after Finish (or once made over rows), Find and the reader from any number of
// threads. Failures: std::bad_alloc.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CatalogueLoader.h"
#include "filter/FieldFacts.h"
#include "filter/FilterAnalyzer.h"

namespace memorymodel {

class FieldFactsTable {
  public:
    FieldFactsTable();
    explicit FieldFactsTable(std::shared_ptr<const CatalogueRows> rows);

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
