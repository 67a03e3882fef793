// Loading a protocol catalogue into a MemoryNetworkModel.
//
// The format is the tab-separated text that `tshark -G fields` and `tshark -G values` print,
// read unchanged, plus two row kinds of our own for the token types that dump has no rows for.
// One line is one row; its first column names the kind:
//
//   P   <name> <abbrev>                              a protocol
//   F   <name> <abbrev> <type> <protocol> <base> ...  a protocol field (further columns ignored)
//   SP  <name> <abbrev>                              a socket property   (ours)
//   PT  <name> <abbrev>                              a packet type       (ours)
//   V / V64  <field> <value> <text>                  one value of a field's value table
//   R   <field> <low> <high> <text>                  a range: one value, its low end
//   T   <field> <true text> <false text>             two values, 1 and 0
//   E / U                                            read and ignored
//
// - A field's own designator is its abbreviation less its protocol's abbreviation and ".", so that
//   the library's qualification gives back the full abbreviation. A field whose abbreviation does
//   not start so (the dump has some 20,000) is given no protocol: it is found under its full
//   abbreviation, with no scope. So is a field whose protocol has no P row.
// - The native format code comes from the field's type and display base as FieldFormat.h maps
//   them (FieldFormatCode); the dump prints a base for integer types only.
// - A value is stored in 4 or 8 little-endian bytes as FieldFormat.h says (ValueBytes): 4 when it
//   fits in 32 bits, signed or unsigned, else 8 (wider than a value definition decodes). Values
//   take the format code of their field.
// - Texts are kept byte for byte; a value text may hold tabs. A line with no tab right after a
//   value row continues that row's text (the dump splits a text holding a newline in two).
// - Value rows may come before the rows of their fields, in the same source or an earlier one
//   (`tshark -G values` loaded before `tshark -G fields`, or alone): they are kept and matched
//   with the fields at Finish, so that any order of the sources loads the same catalogue. Value
//   rows whose field is still unknown at Finish are counted and dropped.
// - A designator that does not fit a native text buffer (KOSM::kTextCapacity bytes) is read by
//   the library as its first bytes only and is not found under its full text: each such row is
//   loaded as it is and named in Warnings().
// - A source may repeat what an earlier one holds (the same dump given twice): a definition row
//   equal to one of an earlier source in what the model keeps (kind, abbreviation, name and, for
//   a field, format), and every value row of a field whose value table an earlier source listed,
//   are skipped and counted (repeatedRows), with one warning a source naming its first such line.
//   Within one source nothing is a repeat: the dump lists the values of each field that shares
//   an abbreviation, and those tables are kept whole.
// - Protocols and the other tokens are looked up apart: a protocol's abbreviation may also be a
//   field's (the dump's c15.tone is a protocol and an FT_PROTOCOL field of c15), and the fields
//   whose protocol column names it are still that protocol's.
// - Empty lines are skipped and a trailing CR is dropped. Any other line that cannot be read is an
//   error naming the source, the line number and the reason: a row holding a NUL byte among them
//   (a native text ends at its NUL, so `tcp.a<NUL>b` would read as `tcp.a`). So is a source with
//   no row at all (an empty file) and one whose last line has no line end (a dump cut short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MemoryNetworkModel.h"

namespace memorymodel {

class LoadError : public std::runtime_error {
  public:
    LoadError(std::string source, std::size_t line, std::string reason);
    const std::string& Source() const noexcept { return mSource; }
    std::size_t Line() const noexcept { return mLine; }
    const std::string& Reason() const noexcept { return mReason; }

  private:
    std::string mSource;
    std::size_t mLine;
    std::string mReason;
};

struct CatalogueCounts {
    std::size_t protocols = 0;
    std::size_t fields = 0;
    std::size_t unscopedFields = 0;  // no protocol, or an abbreviation outside its protocol's
    std::size_t socketProperties = 0;
    std::size_t packetTypes = 0;
    std::size_t values = 0;
    std::size_t valueTables = 0;
    std::size_t valuesOfUnknownFields = 0;  // value rows naming no field: skipped
    std::size_t repeatedRows = 0;           // rows repeating an earlier source: skipped
    std::size_t lines = 0;
};

// What a loader keeps of the rows it read, for what reads them on demand (the model's value
// tables, FieldFactsTable): views into the texts of the sources, which the model keeps
// (MemoryNetworkModel::Keep), valid while the model lives. Immutable after Finish.
struct CatalogueRows {
    // The value rows of one field, from the one source that lists them: runs of lines, each from
    // the first value row of a run to the end of its last line. A run ends where a value row of
    // another field comes, or with its source; the lines of a run between the field's value rows
    // and their continuation lines are of other kinds (definition rows, E, U).
    struct ValueTable {
        std::size_t source;     // the number of the source that listed it
        std::size_t count = 0;  // the values its rows hold
        std::vector<std::string_view> runs;
    };
    struct Token {
        int id = -1;                   // the first definition of the designator; -1: none
        std::string_view fieldRow;     // the last F row of the designator, whole; empty: none
        ValueTable* values = nullptr;  // the value rows that name it, if any
    };
    using Entry = std::pair<const std::string_view, Token>;
    // Designators to tokens: an open table of hashes and entry numbers (one probe of 8 bytes a
    // lookup, mostly), the entries in blocks in the order added (they stay where they are).
    class Tokens {
      public:
        Entry* find(std::string_view designator) noexcept;
        const Entry* find(std::string_view designator) const noexcept;
        // The entry of designator, added (with a default token) when there is none.
        Entry& try_emplace(std::string_view designator);
        void reserve(std::size_t count);
        std::size_t size() const noexcept { return mEntries.size(); }
        auto begin() const noexcept { return mEntries.begin(); }
        auto end() const noexcept { return mEntries.end(); }

      private:
        std::size_t Slot(std::string_view designator, std::uint32_t hash) const noexcept;
        std::size_t Number(std::string_view designator) const noexcept;  // 0: none
        void Grow(std::size_t capacity);
        std::vector<std::uint64_t> mSlots;  // 0: empty; else the hash's low 32 bits, number + 1
        std::deque<Entry> mEntries;
    };
    // Fields, socket properties and packet types by full designator, and the names value rows
    // give (with no definition when no row defines them).
    Tokens tokens;
    std::unordered_map<std::string_view, int> protocols;
    std::deque<ValueTable> values;  // in the order of their first rows
};

class CatalogueLoader {
  public:
    // Loads into model, which must outlive the loader and whatever shares its Rows().
    explicit CatalogueLoader(MemoryNetworkModel& model)
        : mModel(model), mRows(std::make_shared<CatalogueRows>()) {}

    // Reads every row of in; source names it in errors. Throws LoadError. The model keeps a copy
    // of the text: value tables are read from it when first asked for (their rows are checked
    // here, as every other row).
    void Load(std::istream& in, std::string_view source);
    void Load(std::string_view text, std::string_view source);
    // The same without a copy, for a text the model keeps (MemoryNetworkModel::Keep): it must
    // stay as it is, unchanged, while the model lives.
    void LoadKept(std::string_view text, std::string_view source);

    // Matches every value row read so far with its field and hands the value tables to the
    // model. Call once, after the last Load.
    void Finish();

    // The counts of what was read; those of values, value tables and values of unknown fields
    // are complete after Finish.
    const CatalogueCounts& Counts() const noexcept { return mCounts; }

    // One line for each row read with something the library cannot serve as written
    // ("source:line: ..."), in the order read.
    const std::vector<std::string>& Warnings() const noexcept { return mWarnings; }

    // The definition id of a token by its full designator (a field's full abbreviation, a socket
    // property's or a packet type's, else a protocol's), or -1.
    int IdOf(std::string_view designator) const;

    // The rows read (complete after Finish), shared: views into the model's texts.
    std::shared_ptr<const CatalogueRows> Rows() const noexcept { return mRows; }

  private:
    void Take(const std::vector<std::string_view>& columns, std::string_view line);
    // Takes a V or V64 row of at least four columns; false (nothing done) for any other line.
    bool TakeValue(std::string_view line);
    void AddDefinition(KOSM::VTokenType type, const std::vector<std::string_view>& columns,
                       std::string_view line);
    void AddField(const std::vector<std::string_view>& columns, std::string_view line);
    // Whether the row (its line, its kind and columns) repeats a definition an earlier source
    // added; counted when so.
    bool RepeatsDefinition(std::string_view line, KOSM::VTokenType type,
                           const std::vector<std::string_view>& columns);
    void ReserveFor(std::string_view text);
    bool Repeated();
    // Whether a value row of field is of a table an earlier source listed; counted when so.
    // Else the row's token, when it is another than the last value row's, is left in mFound.
    bool RepeatsValues(std::string_view field);
    // A value row of field holding count values, in its table's runs.
    void AddValueRow(std::string_view field, std::string_view line, std::size_t count);
    void CheckNumber(std::string_view value) const;
    CatalogueRows::Token& AddToken(std::string_view designator, int id);
    void CheckFits(std::string_view text, std::string_view abbreviation);
    [[noreturn]] void Fail(std::string reason) const;

    // A definition row added, by the hash of its line.
    struct SeenRow {
        int id;
        std::size_t source;
    };
    struct AddedRow {
        std::string_view line;
        int id;
        std::size_t source;
    };

    std::string mSource;
    std::size_t mLine = 0;
    std::size_t mSourceNumber = 0;   // 1 for the first source loaded, ...
    std::size_t mRepeated = 0;       // rows of this source that repeat an earlier one's
    std::size_t mFirstRepeated = 0;  // the line of the first of them
    bool mSkipContinuation = false;  // after a repeated value row: its text's further lines
    bool mTakingValues = false;      // the last row was a value row kept: a line may continue it
    bool mRunOpen = false;           // the last value row of this source was mLastValueTable's

    MemoryNetworkModel& mModel;
    CatalogueCounts mCounts;
    std::shared_ptr<CatalogueRows> mRows;
    std::vector<AddedRow> mAddedRows;  // every definition row, until Finish
    std::size_t mEarlierRows = 0;      // those of the sources before this one
    std::size_t mIndexedRows = 0;      // those in mDefinitionRows
    std::unordered_map<std::size_t, SeenRow> mDefinitionRows;
    using TokenEntry = CatalogueRows::Entry;
    // The fields with value rows in the order their first row came.
    std::vector<TokenEntry*> mValueFields;
    // The token the last value row of this source went to, and the one RepeatsValues found.
    TokenEntry* mLastValueTable = nullptr;
    TokenEntry* mFound = nullptr;
    std::vector<std::string> mWarnings;
};

// The built-in sample catalogue (Ethernet, ARP, IPv4, IPv6, ICMP, TCP, UDP, DNS, HTTP, TLS and a
// few more, with socket properties, packet types and value tables), in the format above.
std::string_view SampleCatalogue() noexcept;

}  // namespace memorymodel
