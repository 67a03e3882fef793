// tokencat: a small host that browses a protocol catalogue through the library.
//
// It does what a real host does: makes a native model (here the in-memory one, loaded from a
// catalogue file or the built-in sample), creates a TokenManager over it, looks tokens up, lists
// and walks them, finds them by prefix, words and near spelling through a TokenFinder, and reads
// a value table through a VValueTableConsumer.
//
// Built with HDIP_LIVE_REGISTRY (when libwireshark is found), `--live` browses the live dissector
// registry of libwireshark instead (registrymodel/); such a tokencat binary links libwireshark
// and is GPL-2.0-or-later, while this source stays MIT.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CatalogueLoader.h"
#include "MemoryNetworkModel.h"
#include "Table.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#include "catalogue/TokenFinder.h"
#include "catalogue/TokenManager.h"
#include "values/VValueTableConsumer.h"
#ifdef HDIP_LIVE_REGISTRY
#include "RegistryModel.h"
#endif
#ifdef HDIP_SERVE
#include "Serve.h"
#endif

namespace {

using Halvik::Dorrant::IP::IEnumerableOf;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenFormat;
using Halvik::Dorrant::IP::TokenManager;
using Halvik::Dorrant::IP::TokenType;
using tokencat::Table;

// Parses the command line into Options, chooses the in-memory or the live model, and lets one Host
// run the command, whose result becomes the exit code. ParseOptions and main turn down bad options
// before a Host exists. Host::Run loads the catalogue first, since the model's content, mLoader
// and mCounts come from that step, and then dispatches on the first command word. Commands reach
// tokens through the manager over Native(), through the finder built over that manager, or
// straight from the model, and print them as Table rows on standard output; failure messages go to
// standard error.
enum Exit : int { kOk = 0, kUsage = 1, kNotFound = 2, kBadCatalogue = 3 };

// The default limit of 20, the default listen address and the exit codes are written out here by
// hand, so a change to Options or to Exit has to be repeated in this text. Errors about an unknown
// command or option print it to standard error; --help prints it to standard output.
constexpr std::string_view kUsageText =
    R"(usage: tokencat [--catalogue FILE]... [--live] [--format table|tsv] [--limit N] [COMMAND]

Browses a protocol catalogue: the built-in sample, or the files given (the
tab-separated text of `tshark -G fields` and `tshark -G values`; give both).

commands:
  (none)                 a short tour of the catalogue
  protocols              every protocol
  fields [PROTOCOL]      every protocol field, or those of one protocol
  find DESIGNATOR        one token by its designator, e.g. tcp.port
  complete PREFIX        the designators that start with PREFIX, in byte order
  search WORD...         the tokens whose designator or display name holds
                         every word (ASCII case ignored), best first
  suggest TEXT           the designators within two edits of TEXT, nearest first
  walk TYPE              walk one token type lazily: protocols, fields,
                         socket-properties, packet-types, or a native code
  values DESIGNATOR      the value table of a token
  stats                  counts, load time and walk time
  serve [--listen ADDR:PORT]
                         a web page and JSON API over the catalogue, until
                         SIGINT or SIGTERM (default 127.0.0.1 and a free port,
                         printed as "listening on http://ADDR:PORT/")

--limit N caps complete, search and suggest (default 20).

exit codes: 0 done, 1 usage error, 2 designator not found, 3 catalogue unreadable
)";

#ifdef HDIP_LIVE_REGISTRY
// Printed by --help alone, straight after kUsageText. The raw string opens with a line break,
// which gives the blank line between the two texts.
constexpr std::string_view kLiveUsageText = R"(
live registry (this tokencat links libwireshark: as a binary it is GPL-2.0-or-later):
  --live                 browse the live dissector registry of libwireshark in
                         place of a catalogue, with any command; hermetic: no
                         personal configuration or plugins
  --user-config          with --live: the user's own configuration and plugins
)";
#else
// The same name as in the other branch, so ParseOptions needs no #ifdef of its own. In this build
// main answers --live with a usage error.
constexpr std::string_view kLiveUsageText = R"(
  --live                 not built in: configure with libwireshark-dev installed
)";
#endif

// What the command line asked for; the initial values are the defaults. Host keeps a reference to
// it, not a copy, so it must outlive the Host.
struct Options {
    std::vector<std::string> catalogues;
    bool live = false;
    bool userConfiguration = false;
    bool tsv = false;
    std::size_t limit = 20;
    std::string listen = "127.0.0.1:0";
    // The words that are not options, in order: command[0] is the verb and the rest are its
    // arguments. Empty means the tour.
    std::vector<std::string> command;
};

// Keeps a missing text apart from an empty one in the output: no value prints "(absent)", while an
// empty string prints as an empty cell.
std::string Text(const std::optional<std::string>& text) {
    return text ? *text : "(absent)";
}

const char* NameOf(TokenType type) {
    switch (type) {
        case TokenType::Protocol:
            return "protocol";
        case TokenType::ProtocolField:
            return "field";
        case TokenType::SocketProperty:
            return "socket property";
        case TokenType::PacketType:
            return "packet type";
    }
    // Reached only by a value that matches no case. As the switch has no default, a compiler that
    // warns about unhandled enumerators can point here when TokenType grows; the TokenFormat
    // overload works the same way.
    return "?";
}

const char* NameOf(TokenFormat format) {
    switch (format) {
        case TokenFormat::Unknown:
            return "unknown";
        case TokenFormat::Boolean:
            return "boolean";
        case TokenFormat::Bytes:
            return "bytes";
        case TokenFormat::Default:
            return "default";
        case TokenFormat::Decimal:
            return "decimal";
        case TokenFormat::Hexadecimal:
            return "hexadecimal";
        case TokenFormat::Octal:
            return "octal";
        case TokenFormat::DecimalHexadecimal:
            return "decimal (hexadecimal)";
        case TokenFormat::HexadecimalDecimal:
            return "hexadecimal (decimal)";
        case TokenFormat::Text:
            return "text";
    }
    return "?";
}

// The five columns that AddRow fills by position. Adding or moving a column means changing both
// functions together.
Table DefinitionTable() {
    return Table({"designator", "display name", "type", "format", "scope"});
}

// A definition without a scope gets an empty last cell, so the row still has five cells. Find
// prints "(none)" in that case instead.
void AddRow(Table& table, const TokenDefinition& definition) {
    table.Add({Text(definition.Designator()), Text(definition.DisplayName()),
               NameOf(definition.Type()), NameOf(definition.Format()),
               definition.Scope() ? Text(definition.Scope()->Designator()) : ""});
}

#ifdef HDIP_LIVE_REGISTRY
using LiveModel = registrymodel::RegistryModel;
#else
using LiveModel = KOSM::INetworkModel;  // never made
#endif

class Host {
  public:
    // Over live when given (the live registry), else over the in-memory model.
    Host(const Options& options, LiveModel* live)
        : mOptions(options), mLive(live), mManager(Native()) {}

    // Loads, then picks the command by verb and exact argument count. "fields" with no argument
    // lists everything, "fields tcp" goes to FieldsOf, and "fields tcp udp" matches no line and
    // ends in the usage error. Search is the one command that takes any number of words from one
    // up.
    int Run() {
        if (const int loaded = Load(); loaded != kOk) return loaded;
        const auto& command = mOptions.command;
        if (command.empty()) return Tour();
        const std::string& verb = command[0];
        const auto argument =
            command.size() > 1 ? std::optional<std::string>(command[1]) : std::nullopt;
        // The subtraction cannot wrap, because the empty command has already gone to Tour. Each
        // use of *argument below sits behind arity == 1, which is what guarantees that the
        // optional holds a value.
        const std::size_t arity = command.size() - 1;
        if (verb == "protocols" && arity == 0) return List(mManager.Protocols());
        if (verb == "fields" && arity == 0) return List(mManager.Definitions());
        if (verb == "fields" && arity == 1) return FieldsOf(*argument);
        if (verb == "find" && arity == 1) return Find(*argument);
        if (verb == "complete" && arity == 1) return Complete(*argument);
        if (verb == "search" && arity >= 1) return Search({command.begin() + 1, command.end()});
        if (verb == "suggest" && arity == 1) return Suggest(*argument);
        if (verb == "walk" && arity == 1) return Walk(*argument);
        if (verb == "values" && arity == 1) return Values(*argument);
        if (verb == "stats" && arity == 0) return Stats();
        if (verb == "serve" && arity == 0) return Serve();
        std::cerr << "tokencat: unknown command or wrong arguments: '" << verb << "'\n"
                  << kUsageText;
        return kUsage;
    }

  private:
    // The one place that decides which model is browsed. The cast gives both branches the type
    // INetworkModel*; a RegistryModel* and a MemoryNetworkModel* have no common type by
    // themselves, so the expression would not compile without it. The constructor calls this while
    // members are still being initialised, so it may use only mModel's address and mLive.
    KOSM::INetworkModel* Native() {
        return mLive ? static_cast<KOSM::INetworkModel*>(mLive) : &mModel;
    }

    // Fills mModel from the built-in sample or from the files in the order given. With a live
    // model it returns at once, which leaves mLoader empty and mCounts and mLoadSeconds at their
    // initial values. A file that cannot be opened or parsed ends the run with kBadCatalogue, even
    // if earlier files were loaded.
    int Load() {
        if (mLive) return kOk;
        const auto start = std::chrono::steady_clock::now();
        memorymodel::CatalogueLoader loader(mModel);
        mModel.SetJournaling(false);
        try {
            if (mOptions.catalogues.empty())
                loader.Load(memorymodel::SampleCatalogue(), "(built-in sample)");
            for (const auto& file : mOptions.catalogues) {
                // Binary mode hands the loader the file's bytes with no line-end translation by
                // the platform.
                std::ifstream in(file, std::ios::binary);
                if (!in) {
                    std::cerr << "tokencat: cannot open catalogue '" << file << "'\n";
                    return kBadCatalogue;
                }
                loader.Load(in, file);
            }
        } catch (const memorymodel::LoadError& error) {
            std::cerr << "tokencat: " << error.what() << '\n';
            return kBadCatalogue;
        }
        // Runs once, after the last file, and before the counts are read. It lies inside the timed
        // interval, so the load time in Stats includes it.
        loader.Finish();
        mCounts = loader.Counts();
        mLoadSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The loader is kept because Values, Serve and Tour later ask it for ids by designator.
        // The counts are copied out before this line, since the move gives the loader's state
        // away.
        mLoader.emplace(std::move(loader));
        return kOk;
    }

    int List(const std::shared_ptr<IEnumerableOf<TokenDefinition>>& sequence) {
        Table table = DefinitionTable();
        for (const auto& definition : *sequence) AddRow(table, *definition);
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    // The finder over this host's manager, made on first use.
    TokenFinder& Finder() {
        // Later calls return the same finder. Run loads before it dispatches, so the finder is
        // never built ahead of the catalogue, and a command that does not ask for it does not
        // build it.
        if (!mFinder) mFinder.emplace(mManager);
        return *mFinder;
    }

    // Looks the name up among protocols only, so the designator of a field is answered as not
    // found, with suggestions.
    int FieldsOf(const std::string& protocol) {
        const auto definition = mManager.FindProtocolDefinition(protocol);
        if (!definition) return NotFound(protocol);
        Table table = DefinitionTable();
        for (const auto& field : Finder().FieldsOf(*definition)) AddRow(table, *field);
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    int Complete(const std::string& prefix) {
        const auto completion = Finder().Complete(prefix, mOptions.limit);
        Table table({"designator", "display name", "type"});
        for (const auto& definition : completion.matches)
            table.Add({Text(definition->Designator()), Text(definition->DisplayName()),
                       NameOf(definition->Type())});
        table.Print(std::cout, mOptions.tsv);
        // The closing line, such as "20 of 57", is left out of TSV output so that a program
        // reading it gets table rows alone.
        if (!mOptions.tsv)
            std::cout << completion.matches.size() << " of " << completion.total << '\n';
        return kOk;
    }

    int Search(const std::vector<std::string>& words) {
        std::string text;
        // Joins the words with single spaces: "tcp" and "port" become "tcp port", so quoting the
        // words as one shell argument gives the same query. The separator depends on text being
        // non-empty, which keeps a space from the front.
        for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
        Table table = DefinitionTable();
        for (const auto& definition : Finder().Search(text, mOptions.limit))
            AddRow(table, *definition);
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    int Suggest(const std::string& text) {
        Table table({"designator", "distance", "display name", "type"});
        for (const auto& match : Finder().NearMatches(text, mOptions.limit))
            table.Add({Text(match.definition->Designator()), std::to_string(match.distance),
                       Text(match.definition->DisplayName()), NameOf(match.definition->Type())});
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    int Find(const std::string& designator) {
        // The general lookup goes first and the protocol lookup is the fallback, so where both
        // would answer, the first one's definition is shown.
        auto definition = mManager.FindTokenDefinition(designator);
        if (!definition) definition = mManager.FindProtocolDefinition(designator);
        if (!definition) return NotFound(designator);
        Table table({"property", "value"});
        table.Add({"designator", Text(definition->Designator())});
        table.Add({"display name", Text(definition->DisplayName())});
        table.Add({"type", NameOf(definition->Type())});
        table.Add({"format", NameOf(definition->Format())});
        table.Add(
            {"scope", definition->Scope() ? Text(definition->Scope()->Designator()) : "(none)"});
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    // Turns one of four names, or a number, into a native type code and walks that type directly
    // over Native(), without the manager's listings. Any other text is a usage error.
    int Walk(const std::string& type) {
        KOSM::VTokenType code = 0;
        if (type == "protocols")
            code = KOSM::kProtocolType;
        else if (type == "fields")
            code = KOSM::kProtocolFieldType;
        else if (type == "socket-properties")
            code = KOSM::kSocketPropertyType;
        else if (type == "packet-types")
            code = KOSM::kPacketTypeType;
        else {
            try {
                std::size_t used = 0;
                code = std::stoi(type, &used);
                // stoi stops at the first character that is not part of the number: for "5x" it
                // returns 5 with used at 1, while the size is 2. The throw sends such input to the
                // same handler as text with no number or one out of range.
                if (used != type.size()) throw std::invalid_argument(type);
            } catch (const std::exception&) {
                std::cerr << "tokencat: unknown token type '" << type << "'\n";
                return kUsage;
            }
        }
        TokenDefinitionEnumerable definitions(Native(), code);
        Table table = DefinitionTable();
        for (const auto& definition : definitions) AddRow(table, *definition);
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    int Values(const std::string& designator) {
        VValueTableConsumer consumer;
#ifdef HDIP_LIVE_REGISTRY
        if (mLive) {
            // The result is an optional, and only an empty one means not found. One that holds
            // zero passes, and the command then prints a table with headings and no rows.
            if (!mLive->ReportValueTable(designator, consumer)) return NotFound(designator);
        }
#endif
        if (!mLive) {
            // mLoader holds a value here because Load fills it whenever there is no live model. A
            // negative id means the designator is unknown.
            const int id = mLoader->IdOf(designator);
            if (id < 0) return NotFound(designator);
            mModel.ReportValueTable(id, consumer);
        }
        Table table({"value", "designator", "format"});
        for (const auto& value : *consumer.GetValueDefinitions()) {
            table.Add({std::to_string(value->ValueAsInt()), Text(value->Designator()),
                       NameOf(value->Format())});
        }
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    // Sets what the loader counted beside what the manager lists, so the two protocol figures can
    // differ when a designator occurs in more than one row. The live registry has no loader counts
    // and goes to LiveStats.
    int Stats() {
        if (mLive) return LiveStats();
        const auto start = std::chrono::steady_clock::now();
        const auto fields = mManager.Definitions();
        const double walk =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::size_t listed = 0;
        // The comparison adds 1 for each non-null definition and 0 otherwise.
        for (const auto& field : *fields) listed += field != nullptr;
        std::size_t protocols = 0;
        const auto all = mManager.Protocols();
        for (const auto& protocol : *all) protocols += protocol != nullptr;
        Table table({"what", "count"});
        table.Add({"protocol rows", std::to_string(mCounts.protocols)});
        table.Add({"protocols listed (designators distinct)", std::to_string(protocols)});
        table.Add({"field rows", std::to_string(mCounts.fields)});
        table.Add({"fields listed", std::to_string(listed)});
        table.Add({"fields without a scope", std::to_string(mCounts.unscopedFields)});
        table.Add({"socket properties", std::to_string(mCounts.socketProperties)});
        table.Add({"packet types", std::to_string(mCounts.packetTypes)});
        table.Add({"value tables", std::to_string(mCounts.valueTables)});
        table.Add({"values", std::to_string(mCounts.values)});
        table.Add(
            {"values of unknown fields (skipped)", std::to_string(mCounts.valuesOfUnknownFields)});
        // The cast drops the fraction: 0.0157 seconds is shown as 15.
        table.Add({"catalogue load (ms)", std::to_string(static_cast<long>(mLoadSeconds * 1000))});
        table.Add({"manager walks (ms)", std::to_string(static_cast<long>(walk * 1000))});
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    // The live registry: registrations and listings, the set-up and the walks' times.
    int LiveStats() {
        using Clock = std::chrono::steady_clock;
        // Whole milliseconds from the given moment until the call, as text. It must be called
        // right where the measured work ends, since it reads the clock itself.
        const auto seconds = [](Clock::time_point since) {
            return std::to_string(static_cast<long>(
                std::chrono::duration<double>(Clock::now() - since).count() * 1000));
        };
        auto start = Clock::now();
        const auto fields = mManager.Definitions();
        const std::string walk = seconds(start);
        std::size_t protocols = 0, listed = 0, unscoped = 0, registrations[2] = {0, 0};
        const auto all = mManager.Protocols();
        for (const auto& protocol : *all) protocols += protocol != nullptr;
        for (const auto& field : *fields) {
            ++listed;
            unscoped += field->Scope() == nullptr;
        }
        start = Clock::now();
        for (const KOSM::VTokenType type : {KOSM::kProtocolType, KOSM::kProtocolFieldType}) {
            for (const auto& definition : TokenDefinitionEnumerable(Native(), type))
                registrations[type - 1] += definition != nullptr;
        }
        const std::string lazy = seconds(start);
        Table table({"what", "count"});
        table.Add({"protocol registrations", std::to_string(registrations[0])});
        table.Add({"protocols listed (designators distinct)", std::to_string(protocols)});
        table.Add({"field registrations", std::to_string(registrations[1])});
        table.Add({"fields listed (designators distinct)", std::to_string(listed)});
        table.Add({"fields without a scope", std::to_string(unscoped)});
#ifdef HDIP_LIVE_REGISTRY
        table.Add({"libwireshark set-up (ms)",
                   std::to_string(static_cast<long>(mLive->SetUpSeconds() * 1000))});
#endif
        table.Add({"manager walks (ms)", walk});
        table.Add({"lazy walks of both types (ms)", lazy});
        table.Add({"this binary", "GPL-2.0-or-later (links libwireshark)"});
        table.Print(std::cout, mOptions.tsv);
        return kOk;
    }

    // Hands the finder and a value-table reader to RunServe. The reader captures this Host and the
    // local mutex by reference, so no thread may still call it once RunServe has returned.
    int Serve() {
#ifdef HDIP_SERVE
        std::mutex native;  // the model reports one value table at a time
        auto values = [this, &native](const TokenDefinition& definition,
                                      VValueTableConsumer& consumer) {
            if (!definition.Designator()) return false;
            // Held until the reader returns, so it covers the id lookup and the whole report for
            // both kinds of model. Without it, requests on several threads could enter the model
            // at once.
            const std::lock_guard lock(native);
#ifdef HDIP_LIVE_REGISTRY
            if (mLive)
                return mLive->ReportValueTable(*definition.Designator(), consumer).value_or(0) > 0;
#endif
            const int id = mLoader->IdOf(*definition.Designator());
            // An unknown designator and an empty table both give false, which tells the handler
            // that the token has no value table. The live branch does the same by treating a
            // missing count as 0.
            return id >= 0 && !mModel.ReportValueTable(id, consumer).empty();
        };
        return tokencat::serve::RunServe(Finder(), values, {.listen = mOptions.listen});
#else
        std::cerr << "tokencat: built without the server (needs nlohmann-json3-dev and "
                     "libcpp-httplib-dev)\n";
        return kUsage;
#endif
    }

    int Tour() {
        const auto protocols = mManager.Protocols();
        const auto fields = mManager.Definitions();
        std::size_t protocolCount = 0, fieldCount = 0;
        for (const auto& protocol : *protocols) protocolCount += protocol != nullptr;
        for (const auto& field : *fields) fieldCount += field != nullptr;
        std::cout << "Catalogue: " << protocolCount << " protocols, " << fieldCount
                  << " protocol fields, " << mCounts.socketProperties << " socket properties, "
                  << mCounts.packetTypes << " packet types.\n\nThe first protocols:\n";
        Table first = DefinitionTable();
        for (const auto& protocol : *protocols) {
            // Tested before a row is added, so the table stops at five rows, or holds fewer if the
            // catalogue does. The sequence was already walked once for the count, so it has to
            // allow a second walk.
            if (first.Size() == 5) break;
            AddRow(first, *protocol);
        }
        first.Print(std::cout, mOptions.tsv);
        std::cout << "\nLooking up \"tcp.port\":\n";
        // A catalogue without tcp.port ends the tour here with exit code 2; Find has already
        // printed the message.
        if (Find("tcp.port") != kOk) return kNotFound;
        std::cout << "\nWalking the socket properties:\n";
        Walk("socket-properties");
        std::cout << "\nThe value table of \"ip.proto\":\n";
        // The order of the test matters: with a live model mLoader is empty and must not be
        // dereferenced. For a loaded catalogue the id check skips the table quietly when ip.proto
        // is absent. The result of Values is ignored, so it cannot change the tour's exit code.
        if (mLive || mLoader->IdOf("ip.proto") >= 0) Values("ip.proto");
        std::cout << "\nMore: tokencat --help\n";
        return kOk;
    }

    // Prints the message with up to five near designators, whatever --limit says, and returns
    // kNotFound so that a caller can write return NotFound(...).
    int NotFound(const std::string& designator) {
        std::cerr << "tokencat: no token '" << designator << "'";
        const auto near = Finder().NearMatches(designator, 5);
        if (!near.empty()) {
            std::cerr << "; did you mean:";
            for (const auto& match : near) std::cerr << ' ' << *match.definition->Designator();
        }
        std::cerr << '\n';
        return kNotFound;
    }

    const Options& mOptions;
    memorymodel::MemoryNetworkModel mModel;
    // Not owned; null unless --live was given. It and mModel must stay declared before mManager:
    // members are initialised in declaration order, and the manager's initialiser calls Native(),
    // which reads both.
    LiveModel* mLive;
    TokenManager mManager;
    std::optional<TokenFinder> mFinder;
    // Holds a value only after a successful load without a live model, so each use must first rule
    // out mLive.
    std::optional<memorymodel::CatalogueLoader> mLoader;
    memorymodel::CatalogueCounts mCounts;
    double mLoadSeconds = 0;
};

// Returns kOk to go on, kUsage after an error it has reported, and -1 once help is printed, a
// value outside Exit that main turns into success. Options and command words may be mixed:
// "complete tcp --limit 5" leaves the command as "complete", "tcp". A repeated --catalogue adds a
// file; for the other options that take a value, the last one wins.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option that needs a value but stands last fails its own test and falls through to the
        // "-" branch, whose message therefore also mentions a missing value. The next argument is
        // taken as the value whatever it looks like.
        const bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsageText << kLiveUsageText;
            return -1;
        }
        if (argument == "--live") {
            options.live = true;
        } else if (argument == "--user-config") {
            options.userConfiguration = true;
        } else if (argument == "--catalogue" && hasValue) {
            options.catalogues.emplace_back(argv[++i]);
        } else if (argument == "--listen" && hasValue) {
            options.listen = argv[++i];
        } else if (argument == "--format" && hasValue) {
            const std::string_view format = argv[++i];
            if (format != "table" && format != "tsv") {
                std::cerr << "tokencat: unknown format '" << format << "' (table or tsv)\n";
                return kUsage;
            }
            options.tsv = format == "tsv";
        } else if (argument == "--limit" && hasValue) {
            const std::string limit = argv[++i];
            std::size_t used = 0;
            try {
                // A leading minus is kept from stoul, which would accept "-5" and wrap it to a
                // huge count; used then stays 0 and the check below rejects it. "5x" fails there
                // too, with 1 character used out of 2, while "0" is accepted.
                if (!limit.empty() && limit[0] != '-') options.limit = std::stoul(limit, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != limit.size()) {
                std::cerr << "tokencat: --limit takes a count, not '" << limit << "'\n";
                return kUsage;
            }
        } else if (argument.starts_with("-")) {
            std::cerr << "tokencat: unknown option or missing value: '" << argument << "'\n"
                      << kUsageText;
            return kUsage;
        } else {
            options.command.emplace_back(argument);
        }
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int parsed = ParseOptions(argc, argv, options); parsed != kOk)
        return parsed < 0 ? kOk : parsed;
    if (options.userConfiguration && !options.live) {
        std::cerr << "tokencat: --user-config goes with --live\n";
        return kUsage;
    }
    // --live takes the place of a catalogue, so giving both is an error rather than a silent
    // choice. Like the check above, it runs before the registry is opened.
    if (options.live && !options.catalogues.empty()) {
        std::cerr << "tokencat: --live browses the live registry in place of a catalogue\n";
        return kUsage;
    }
    LiveModel* live = nullptr;
    if (options.live) {
#ifdef HDIP_LIVE_REGISTRY
        try {
            // Open returns a reference, so main and Host only borrow the model. A failure to set
            // it up shares exit code 3 with an unreadable catalogue.
            live = &registrymodel::RegistryModel::Open(
                {.userConfiguration = options.userConfiguration});
        } catch (const std::exception& error) {
            std::cerr << "tokencat: the live registry cannot be set up: " << error.what() << '\n';
            return kBadCatalogue;
        }
#else
        std::cerr << "tokencat: built without the live registry (libwireshark was not found)\n";
        return kUsage;
#endif
    }
    Host host(options, live);
    return host.Run();
}
