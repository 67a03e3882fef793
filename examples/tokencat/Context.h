// What a tokencat command works with: the parsed options, the loaded native model (the
// in-memory catalogue or, with --live, the live registry), the TokenManager over it, a
// TokenFinder made on first use, and the output.
//
// A command is a function int(Context&, const std::vector<std::string>& arguments) named in the
// command table (Commands.cpp), which is all a new command adds beside its own file. It prints
// through Print (or Out, checking nothing: main checks the stream) and returns an exit code of
// Options.h.
//
// Ownership: the context owns the in-memory model, the manager, the finder and the analyser; the
// live model is the process's own (registrymodel::RegistryModel::Open) and only borrowed.
// Everything lives until the context is destroyed, after the command returns. Threading: one thread
// at a time, as for the manager and the live registry (libwireshark is not thread-safe); a command
// that serves from several threads serialises its calls into the context.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "CatalogueLoader.h"
#include "FieldFactsTable.h"
#include "MemoryNetworkModel.h"
#include "Options.h"
#include "Table.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "finder/TokenFinder.h"
#include "values/VValueTableConsumer.h"

namespace tokencat {

class Context {
  public:
    // Over out for the output and err for messages; loads nothing yet.
    Context(const Options& options, std::ostream& out, std::ostream& err);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Opens the live registry (with --live) or loads the catalogues (or the built-in sample), and
    // makes the manager. Returns kOk, or an exit code after a message on err. Call once.
    int Load();

    const Options& Parsed() const noexcept { return mOptions; }
    bool Live() const noexcept { return mLive != nullptr; }
    // The native model the manager reads: valid after a successful Load.
    KOSM::INetworkModel* Model() noexcept;
    Halvik::Dorrant::IP::TokenManager& Manager() { return *mManager; }
    Halvik::Dorrant::IP::TokenFinder& Finder();
    // A filter analyser over the finder, reading value tables through ReportValueTable; made on
    // first use.
    const Halvik::Dorrant::IP::FilterAnalyzer& Analyzer();

    // What the catalogue tells of a name beyond the model (FieldFacts): with --live the registry's
    // type, alias and full value tables; else the type column and the wide or merged value tables
    // of the catalogue files (each field's read from the loaded text when first asked for). None
    // when nothing is known of the name.
    std::optional<Halvik::Dorrant::IP::FieldFacts> Facts(std::string_view name);
    // The same as a reader for a FilterAnalyzer or the server (one caller at a time, as the
    // context).
    Halvik::Dorrant::IP::FilterAnalyzer::FieldFactsReader FactsReader();

    // Reads every value table and every field's facts that the catalogue files would otherwise
    // give when first asked for, each under native (the lock of the calls that read the model):
    // serve's warm-up, on a thread of its own once listening, so that a long-lived server's
    // memory settles early. Nothing to do with --live.
    void Warm(std::mutex& native);

    // The value table of the token with this full designator, into consumer; false when no token
    // has that designator.
    bool ReportValueTable(const std::string& designator, ::VValueTableConsumer& consumer);

    // The in-memory catalogue's counts and load time (zero with --live).
    const memorymodel::CatalogueCounts& Counts() const noexcept { return mCounts; }
    double LoadSeconds() const noexcept { return mLoadSeconds; }

    std::ostream& Out() noexcept { return mOut; }
    std::ostream& Err() noexcept { return mErr; }
    // Prints table in the format of --format, with comment (see Table::Print), and notes the
    // system's error of a failed write (see WriteError).
    void Print(const Table& table, std::string_view comment = {});
    // The errno of the first write that failed, or 0.
    int WriteError() noexcept;

    // "no token 'X'", with near matches, on err; returns kNotFound.
    int NotFound(std::string_view designator);

  private:
    int LoadCatalogue();

    const Options& mOptions;
    std::ostream& mOut;
    std::ostream& mErr;
    int mWriteError = 0;
    KOSM::INetworkModel* mLive = nullptr;
    memorymodel::MemoryNetworkModel mModel;
    std::optional<memorymodel::CatalogueLoader> mLoader;
    memorymodel::CatalogueCounts mCounts;
    double mLoadSeconds = 0;
    std::optional<Halvik::Dorrant::IP::TokenManager> mManager;
    std::optional<Halvik::Dorrant::IP::TokenFinder> mFinder;
    std::optional<Halvik::Dorrant::IP::FilterAnalyzer> mAnalyzer;
    std::optional<memorymodel::FieldFactsTable> mFacts;
};

}  // namespace tokencat
