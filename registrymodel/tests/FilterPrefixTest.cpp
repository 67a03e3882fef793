// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// A verdict true at every keystroke: for every filter libwireshark's compiler accepts, no prefix
// of it is invalid to the analysis (typing on makes it valid), and a prefix the compiler itself
// accepts is valid. Over the accepted filters of the generated cases (seed 1, or HDIP_FILTER_SEED)
// and of a hand-picked table; with HDIP_PREFIX_FILTERS=FILE also over the filters of FILE, one a
// line ('#' lines and empty ones skipped), which is how a corpus of filters written elsewhere is
// checked by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DisplayFilterCompiler.h"
#include "FilterCases.h"
#include "RegistryModel.h"
#include "catalogue/TokenManager.h"
#include "filter/FilterAnalyzer.h"
#include "filter/FilterText.h"
#include "finder/TokenFinder.h"
#include "values/VValueTableConsumer.h"

namespace {

using Halvik::Dorrant::IP::FilterAnalyzer;
using Halvik::Dorrant::IP::TokenDefinition;
using Halvik::Dorrant::IP::TokenFinder;
using Halvik::Dorrant::IP::TokenManager;
using registrymodel::DisplayFilterCompiler;
using registrymodel::RegistryModel;

bool ReadValueTable(const TokenDefinition& definition, ::VValueTableConsumer& consumer) {
    const auto& designator = definition.Designator();
    if (!designator) return false;
    return RegistryModel::Open().ReportValueTable(*designator, consumer).value_or(0) > 0;
}

// Filters whose prefixes once were called invalid, each accepted by the compiler.
const std::vector<std::string> kTable = {
    "ip.src == 10.0.0.1",
    "tcp.port in {1.5 80}",
    "(tcp) && udp",
    "len(http.request.uri) > 5",
    "any ip.addr != 10.0.0.1",
    "eth.addr == ff:ff:ff:ff:ff:ff",
    "frame.time_delta > 0.5",
    "ip.addr == 10.0.0.0/8 and not tcp.port in {80, 443, 8000..8080}",
    "tcp.flags & 0x02 && ip.ttl < 64",
    "http.host contains \"exa\\x41mple\" || dns.qry.name matches r\"^www\\.\"",
    "ipv6.addr == fe80::1:2/64",
    "frame[0:4] == 00:11:22:33",
    "ip.proto#1 == TCP",
    "${ip.src} == ip.dst",
    "{tcp.srcport + 1} * 2 == tcp.dstport",
    "upper(http.host) == \"A\"",
    "eth.src[1-2] == aa:bb",
};

struct Disagreement {
    std::string prefix;
    std::string what;
};

class PrefixCheck {
  public:
    PrefixCheck(const FilterAnalyzer& analyzer, const DisplayFilterCompiler& compiler)
        : mAnalyzer(analyzer), mCompiler(compiler) {}

    void Filter(const std::string& filter) {
        if (filter.find('\0') != std::string::npos || !mCompiler.Compile(filter).accepted) return;
        ++mFilters;
        for (std::size_t end = 0; end <= filter.size(); ++end) {
            const std::string prefix = filter.substr(0, end);
            ++mPrefixes;
            const auto analysis = mAnalyzer.Analyze(prefix);
            if (analysis.verdict == FilterAnalyzer::Verdict::Invalid) {
                Note(prefix, "invalid: " + analysis.error.message);
            } else if (analysis.verdict != FilterAnalyzer::Verdict::Valid &&
                       mCompiler.Compile(prefix).accepted) {
                // An old name the registry still takes (nm, ssl) is a matter of aliases.
                if (analysis.error.kind == FilterAnalyzer::ErrorKind::UnknownName) {
                    ++mAliases;
                    continue;
                }
                Note(prefix, "accepted by the compiler, yet " +
                                 std::string(Halvik::Dorrant::IP::VerdictName(analysis.verdict)) +
                                 ": " + analysis.error.message);
            }
        }
    }

    std::size_t Filters() const { return mFilters; }
    std::size_t Prefixes() const { return mPrefixes; }
    std::size_t Aliases() const { return mAliases; }
    const std::vector<Disagreement>& Disagreements() const { return mDisagreements; }
    std::string Report(std::size_t most) const {
        std::ostringstream out;
        for (std::size_t i = 0; i < mDisagreements.size() && i < most; ++i) {
            out << "  [" << mDisagreements[i].prefix << "] " << mDisagreements[i].what << '\n';
        }
        return out.str();
    }

  private:
    void Note(const std::string& prefix, std::string what) {
        mDisagreements.push_back({prefix, std::move(what)});
    }

    const FilterAnalyzer& mAnalyzer;
    const DisplayFilterCompiler& mCompiler;
    std::size_t mFilters = 0;
    std::size_t mPrefixes = 0;
    std::size_t mAliases = 0;
    std::vector<Disagreement> mDisagreements;
};

TEST(FilterPrefixes, NoPrefixOfAnAcceptedFilterIsInvalid) {
    auto& model = RegistryModel::Open();
    TokenManager manager(&model);
    const FilterAnalyzer analyzer(TokenFinder(manager), ReadValueTable);
    const DisplayFilterCompiler compiler(model);
    PrefixCheck check(analyzer, compiler);

    for (const auto& filter : kTable) check.Filter(filter);
    const char* seed = std::getenv("HDIP_FILTER_SEED");
    for (const auto& filterCase :
         registrytest::GenerateFilterCases(seed ? std::strtoul(seed, nullptr, 10) : 1)) {
        check.Filter(filterCase.filter);
    }
    if (const char* path = std::getenv("HDIP_PREFIX_FILTERS")) {
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.front() != '#') check.Filter(line);
        }
    }
    std::cout << check.Filters() << " accepted filters, " << check.Prefixes() << " prefixes, "
              << check.Disagreements().size() << " disagreements; " << check.Aliases()
              << " prefixes the compiler takes are unknown names (aliases)\n";
    EXPECT_GT(check.Filters(), 1000u);
    EXPECT_TRUE(check.Disagreements().empty())
        << check.Report(std::getenv("HDIP_PREFIX_FILTERS") ? 100000 : 60);
}

}  // namespace
