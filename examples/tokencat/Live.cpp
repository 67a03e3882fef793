#include "Live.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Context.h"
#include "Output.h"
#include "catalogue/TokenDefinitionEnumerable.h"
#ifdef HDIP_LIVE_REGISTRY
#include "RegistryModel.h"
#endif

#ifndef HDIP_VERSION
#define HDIP_VERSION "0"
#endif

namespace tokencat {

namespace {

#ifdef HDIP_LIVE_REGISTRY
constexpr std::string_view kLiveUsage = R"(
live registry (this tokencat links libwireshark: as a binary it is GPL-2.0-or-later;
the licence text is )" HDIP_LICENCE_FILE R"( beside it):
  --live                 browse the live dissector registry of libwireshark in
                         place of a catalogue, with any command; hermetic: no
                         personal configuration or plugins
  --user-config          with --live: the user's own configuration and plugins
)";
#else
constexpr std::string_view kLiveUsage = R"(
  --live                 not built in (configure with -DHDIP_BUILD_REGISTRY_MODEL=ON
                         and libwireshark-dev installed); this tokencat is MIT
)";
#endif

}  // namespace

std::string_view LiveUsageText() {
    return kLiveUsage;
}

std::string VersionText() {
    std::string text = "tokencat " HDIP_VERSION " (Halvik.Dorrant.IP.Protocols " HDIP_VERSION ")\n";
#ifdef HDIP_LIVE_REGISTRY
    text +=
        "built with the live registry model (--live): this binary links libwireshark and is\n"
        "GPL-2.0-or-later; the licence text is " HDIP_LICENCE_FILE
        " beside it. The library and\nthis program's source are MIT.\n";
#else
    text += "built without the live registry model: MIT (LICENSE)\n";
#endif
    return text;
}

#ifdef HDIP_LIVE_REGISTRY

namespace {

// The process's standard input and output as they were before libwireshark's set-up, put back
// after it: a plugin may close the standard input (then the next socket or file opened would
// become descriptor 0) or print (a personal Lua plugin's print), and neither may reach the
// command's input or output. What the set-up prints goes to the standard error instead.
class StandardStreamsKept {
  public:
    StandardStreamsKept() {
        std::fflush(stdout);
        // Kept above the standard descriptors: were one of them closed, a copy in its place would
        // be what a plugin closes.
        mInput = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        mOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (mOutput >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StandardStreamsKept() {
        std::fflush(stdout);
        Restore(mInput, STDIN_FILENO);
        Restore(mOutput, STDOUT_FILENO);
    }
    StandardStreamsKept(const StandardStreamsKept&) = delete;
    StandardStreamsKept& operator=(const StandardStreamsKept&) = delete;

  private:
    static void Restore(int saved, int descriptor) {
        if (saved < 0) return;
        dup2(saved, descriptor);
        close(saved);
    }
    int mInput = -1;
    int mOutput = -1;
};

registrymodel::RegistryModel& Registry(KOSM::INetworkModel& live) {
    // The only live model tokencat opens (OpenLive).
    return static_cast<registrymodel::RegistryModel&>(live);
}

}  // namespace

KOSM::INetworkModel* OpenLive(const Options& options, std::ostream& err, int& code) {
    try {
        const StandardStreamsKept kept;
        return &registrymodel::RegistryModel::Open(
            {.userConfiguration = options.userConfiguration});
    } catch (const std::exception& error) {
        err << "tokencat: the live registry cannot be set up: " << error.what() << '\n';
        code = kBadCatalogue;
        return nullptr;
    }
}

bool LiveValueTable(KOSM::INetworkModel& live, const std::string& abbreviation,
                    ::VValueTableConsumer& consumer) {
    return Registry(live).ReportValueTable(abbreviation, consumer).has_value();
}

std::optional<Halvik::Dorrant::IP::FieldFacts> LiveFieldFacts(KOSM::INetworkModel& live,
                                                              std::string_view name) {
    return Registry(live).FieldFactsOf(name);
}

std::optional<std::size_t> LiveFieldsRegisteredUnder(KOSM::INetworkModel& live,
                                                     std::string_view protocol) {
    return Registry(live).FieldsRegisteredUnder(protocol);
}

int LiveStats(Context& context) {
    using Clock = std::chrono::steady_clock;
    using Halvik::Dorrant::IP::TokenDefinitionEnumerable;
    const auto milliseconds = [](Clock::time_point since) {
        return std::to_string(
            static_cast<long>(std::chrono::duration<double>(Clock::now() - since).count() * 1000));
    };
    auto& manager = context.Manager();
    auto start = Clock::now();
    const auto fields = manager.Definitions();
    const std::string walk = milliseconds(start);
    std::size_t protocols = 0, listed = 0, unscoped = 0, registrations[2] = {0, 0};
    const auto all = manager.Protocols();
    for (const auto& protocol : *all) protocols += protocol != nullptr;
    for (const auto& field : *fields) {
        ++listed;
        unscoped += field->Scope() == nullptr &&
                    field->Type() == Halvik::Dorrant::IP::TokenType::ProtocolField;
    }
    start = Clock::now();
    for (const KOSM::VTokenType type : {KOSM::kProtocolType, KOSM::kProtocolFieldType}) {
        for (const auto& definition : TokenDefinitionEnumerable(context.Model(), type))
            registrations[type - 1] += definition != nullptr;
    }
    const std::string lazy = milliseconds(start);
    const auto& model = Registry(*context.Model());
    Table table({"what", "count"});
    table.Add({"protocol registrations", std::to_string(registrations[0])});
    table.Add({"protocols listed (designators distinct)", std::to_string(protocols)});
    table.Add({"field registrations", std::to_string(registrations[1])});
    table.Add({"fields listed (designators distinct)", std::to_string(listed)});
    table.Add({"fields without a scope", std::to_string(unscoped)});
    table.Add({"libwireshark set-up (ms)",
               std::to_string(static_cast<long>(model.SetUpSeconds() * 1000))});
    table.Add({"manager walks (ms)", walk});
    table.Add({"lazy walks of both types (ms)", lazy});
    table.Add({"this binary", "GPL-2.0-or-later (links libwireshark)"});
    context.Print(table);
    return kOk;
}

#else

KOSM::INetworkModel* OpenLive(const Options&, std::ostream& err, int& code) {
    err << "tokencat: this tokencat was built without the live registry model: configure with "
           "-DHDIP_BUILD_REGISTRY_MODEL=ON (needs libwireshark-dev; the binary is then "
           "GPL-2.0-or-later)\n";
    code = kUsage;
    return nullptr;
}

bool LiveValueTable(KOSM::INetworkModel&, const std::string&, ::VValueTableConsumer&) {
    return false;
}

std::optional<Halvik::Dorrant::IP::FieldFacts> LiveFieldFacts(KOSM::INetworkModel&,
                                                              std::string_view) {
    return std::nullopt;
}

std::optional<std::size_t> LiveFieldsRegisteredUnder(KOSM::INetworkModel&, std::string_view) {
    return std::nullopt;
}

int LiveStats(Context&) {
    return kUsage;
}

#endif

}  // namespace tokencat
