#include "Context.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Live.h"

namespace tokencat {

namespace {

// The file in memory kept by model, or none when it is not a regular file of some bytes or
// cannot be had so (it is read as a stream then, which says why): mapped (copy) or read whole
// into memory of the process's own (own), which no later change of the file can reach.
std::optional<std::string_view> InMemory(const std::string& file, bool own,
                                         memorymodel::MemoryNetworkModel& model) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(std::fopen(file.c_str(), "rb"),
                                                                 &std::fclose);
    if (!opened) return std::nullopt;
    const int descriptor = fileno(opened.get());
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    // Memory of its own is mapped whole at once: its pages come in one go, not a fault each.
    void* at = own ? mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                   : mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    if (at == MAP_FAILED) return std::nullopt;
    std::shared_ptr<void> owner(at, [size](void* mapped) { munmap(mapped, size); });
    for (std::size_t done = 0; own && done < size;) {
        const ssize_t read =
            pread(descriptor, static_cast<char*>(at) + done, size - done, static_cast<off_t>(done));
        if (read <= 0) return std::nullopt;  // cut short or failed: the stream tells
        done += static_cast<std::size_t>(read);
    }
    return model.Keep(std::move(owner), std::string_view(static_cast<const char*>(at), size));
}

}  // namespace

using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;

Context::Context(const Options& options, std::ostream& out, std::ostream& err)
    : mOptions(options), mOut(out), mErr(err) {}

KOSM::INetworkModel* Context::Model() noexcept {
    return mLive ? mLive : &mModel;
}

int Context::Load() {
    if (mOptions.live) {
        int code = kOk;
        mLive = OpenLive(mOptions, mErr, code);
        if (!mLive) return code;
    } else if (const int loaded = LoadCatalogue(); loaded != kOk) {
        return loaded;
    }
    // Must follow the choice of model, because Model() gives the live one only once mLive is set.
    mManager.emplace(Model());
    return kOk;
}

int Context::LoadCatalogue() {
    const auto start = std::chrono::steady_clock::now();
    memorymodel::CatalogueLoader loader(mModel);
    mModel.SetJournaling(false);
    try {
        if (mOptions.catalogues.empty())
            loader.Load(memorymodel::SampleCatalogue(), "(built-in sample)");
        // A one-shot command maps its files; serve, which lives on, reads them into memory of
        // its own, so that a file written anew meanwhile (a fresh dump) cannot pull the text
        // from under its definitions and value tables.
        const bool own = !mOptions.command.empty() && mOptions.command[0] == "serve";
        for (const auto& file : mOptions.catalogues) {
            if (const auto text = InMemory(file, own, mModel)) {
                loader.LoadKept(*text, file);
                continue;
            }
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                mErr << "tokencat: cannot open catalogue '" << file << "'\n";
                return kBadCatalogue;
            }
            loader.Load(in, file);
        }
    } catch (const memorymodel::LoadError& error) {
        mErr << "tokencat: " << error.what() << '\n';
        return kBadCatalogue;
    }
    loader.Finish();
    for (const auto& warning : loader.Warnings()) mErr << "tokencat: " << warning << '\n';
    mCounts = loader.Counts();
    mLoadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mLoader.emplace(std::move(loader));
    return kOk;
}

TokenFinder& Context::Finder() {
    if (!mFinder) mFinder.emplace(*mManager);
    return *mFinder;
}

const Halvik::Dorrant::IP::FilterAnalyzer& Context::Analyzer() {
    if (!mAnalyzer) {
        mAnalyzer.emplace(
            Finder(),
            [this](const Halvik::Dorrant::IP::TokenDefinition& definition,
                   ::VValueTableConsumer& consumer) {
                return definition.Designator() &&
                       ReportValueTable(*definition.Designator(), consumer) &&
                       !consumer.GetValueDefinitions()->empty();
            },
            FactsReader());
    }
    return *mAnalyzer;
}

void Context::Warm(std::mutex& native) {
    if (mLive) return;
    for (std::size_t id = 0; id < mModel.DefinitionCount(); ++id) {
        const std::lock_guard lock(native);
        static_cast<void>(mModel.ValuesOf(static_cast<int>(id)));
    }
    const auto fields = Manager().Definitions();
    for (const auto& field : *fields) {
        if (!field || !field->Designator()) continue;
        const std::lock_guard lock(native);
        static_cast<void>(Facts(*field->Designator()));
    }
}

std::optional<Halvik::Dorrant::IP::FieldFacts> Context::Facts(std::string_view name) {
    if (mLive) return LiveFieldFacts(*mLive, name);
    // Read from the loaded text, a field at a time.
    if (!mFacts) mFacts.emplace(mLoader->Rows());
    return mFacts->Find(name);
}

Halvik::Dorrant::IP::FilterAnalyzer::FieldFactsReader Context::FactsReader() {
    return [this](std::string_view name) { return Facts(name); };
}

bool Context::ReportValueTable(const std::string& designator, VValueTableConsumer& consumer) {
    if (mLive) return LiveValueTable(*mLive, designator, consumer);
    const int id = mLoader->IdOf(designator);
    if (id < 0) return false;
    mModel.ReportValueTable(id, consumer);
    return true;
}

void Context::Print(const Table& table, std::string_view comment) {
    table.Print(mOut, mOptions.tsv, comment);
    WriteError();
}

// Print calls this right after writing, while errno is fresh. The first cause is kept, and EIO
// stands in when errno is 0, so a failed stream does not yield 0.
int Context::WriteError() noexcept {
    // The stream fails at the first write that does not go through; errno still holds its cause
    // right after it.
    if (!mOut && mWriteError == 0) mWriteError = errno ? errno : EIO;
    return mWriteError;
}

int Context::NotFound(std::string_view designator) {
    mErr << "tokencat: no token '" << designator << "'";
    const auto near = Finder().NearMatches(designator, 5);
    if (!near.empty()) {
        mErr << "; did you mean:";
        for (const auto& match : near) mErr << ' ' << *match.definition->Designator();
    }
    mErr << '\n';
    return kNotFound;
}

}  // namespace tokencat
