// A manager used from many threads at once, first use included: every thread gets the answer a
// single thread gets, the model is walked once per cache, and lookups in a complete cache wait
// for nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "MemoryNetworkModel.h"
#include "catalogue/TokenManager.h"

namespace {

using namespace testing_support;

constexpr int kThreads = 8;

// Everything a host can ask a manager, as text: listings in order, lookups with their scopes.
struct Answer {
    std::vector<std::string> protocols;
    std::vector<std::string> fields;
    std::vector<std::string> lookups;
    bool operator==(const Answer&) const = default;
};

const std::vector<std::string> kKeys = {
    "tcp.port",   "ip.ttl",     "tcp.flags.syn", "tcp",       "udp",  "ip.sub", "x",
    "late",       "udp.length", "TCP.port",      "nope.nope", "nope", "",       ".",
    "tcp.port.x", "orphan",     "p7.f3",         "p7.f3.x",   "p9"};

std::string Describe(const std::shared_ptr<Halvik::Dorrant::IP::TokenDefinition>& definition) {
    if (!definition) return "<none>";
    const auto& scope = definition->Scope();
    return definition->Designator().value_or("<absent>") + " in " +
           (scope ? scope->Designator().value_or("<absent>") : "<no scope>");
}

// Asks for everything, starting with the request numbered `first` (so that threads race with
// different first requests).
Answer Ask(TokenManager& manager, int first) {
    Answer answer;
    auto lookups = [&] {
        for (const auto& key : kKeys) {
            const auto found = manager.FindTokenDefinition(key);
            answer.lookups.push_back(Describe(found));
            EXPECT_EQ(manager.FindDefinition(key), found);
        }
        for (const auto& key : kKeys)
            answer.lookups.push_back(Describe(manager.FindProtocolDefinition(key)));
    };
    auto protocols = [&] {
        for (const auto& d : manager.Protocols()) answer.protocols.push_back(Describe(d));
    };
    auto fields = [&] {
        for (const auto& d : manager.Definitions()) answer.fields.push_back(Describe(d));
    };
    switch (first % 4) {
        case 0:
            lookups();
            protocols();
            fields();
            break;
        case 1:
            fields();
            lookups();
            protocols();
            break;
        case 2:
            protocols();
            fields();
            lookups();
            break;
        default:
            manager.FindProtocolDefinition("udp");
            lookups();
            fields();
            protocols();
            break;
    }
    return answer;
}

// A catalogue with the shapes that matter: scopes met earlier, later and never, fields of
// unknown protocols, dotted own designators, repeated designators.
void Fill(MemoryNetworkModel& model) {
    const int ip = model.AddProtocol("ip");
    const int tcp = model.AddProtocol("tcp");
    const int udp = model.AddProtocol("udp");
    model.AddProtocol("tcp");  // repeated: refused
    const int sub = model.AddProtocol("sub");
    model.SetProtocol(sub, ip);  // met after its scope: "ip.sub"
    const int later = model.AddProtocol("late");
    model.SetProtocol(udp, later);    // met before its scope: "udp"
    model.SetProtocol(later, later);  // itself: "late"
    model.AddField(sub, "x");         // "sub" is no key of the protocol cache: "x"
    std::vector<int> more;
    for (int p = 0; p < 12; ++p) more.push_back(model.AddProtocol("p" + std::to_string(p)));
    model.AddField(ip, "ttl");
    model.AddField(tcp, "port");
    model.AddField(tcp, "flags.syn");
    model.AddField(udp, "length");
    model.AddField(-1, "orphan");
    for (int p = 0; p < 12; ++p) {
        for (int f = 0; f < 40; ++f) model.AddField(more[p], "f" + std::to_string(f));
    }
    model.AddField(tcp, "port");  // repeated: refused
    model.SetJournaling(false);
}

// Starts kThreads threads at once on a fresh manager, each asking everything.
std::vector<std::future<Answer>> Race(TokenManager& manager) {
    auto start = std::make_shared<std::latch>(kThreads);
    std::vector<std::future<Answer>> answers;
    for (int t = 0; t < kThreads; ++t) {
        answers.push_back(std::async(std::launch::async, [&manager, start, t] {
            start->arrive_and_wait();
            return Ask(manager, t);
        }));
    }
    return answers;
}

TEST(Concurrency, ThreadsRacingOnFirstUseAllGetTheSingleThreadedAnswerFromOneWalkEach) {
    MemoryNetworkModel model;
    Fill(model);
    Answer expected;
    {
        TokenManager manager(&model);
        expected = Ask(manager, 0);
    }
    ASSERT_EQ(model.IteratorsCreated(), 2u);
    for (int first = 1; first < 4; ++first) {
        TokenManager manager(&model);
        EXPECT_EQ(Ask(manager, first), expected) << "first request " << first;
    }

    for (int round = 0; round < 150; ++round) {
        const std::size_t walksBefore = model.IteratorsCreated();
        TokenManager manager(&model);
        for (auto& answer : Race(manager)) EXPECT_EQ(answer.get(), expected) << "round " << round;
        EXPECT_EQ(model.IteratorsCreated() - walksBefore, 2u) << "round " << round;
    }
    EXPECT_EQ(model.IteratorsLive(), 0u);
    EXPECT_TRUE(model.Violations().empty());
}

// Memory runs out in the k-th native read of a walk: only the walking thread sees the throw,
// the cache is walked again by the next thread, and everyone else gets the whole answer.
TEST(Concurrency, AWalkThatRunsOutOfMemoryIsWalkedAgainByAWaitingThread) {
    MemoryNetworkModel model;
    Fill(model);
    Answer expected;
    {
        TokenManager manager(&model);
        expected = Ask(manager, 0);
    }
    for (const int occurrence : {0, 3, 9, 30}) {
        for (const Call call : {Call::GetCurrent, Call::GetDesignator}) {
            model.ClearFaults();
            model.AddFault(Fault{.call = call, .occurrence = occurrence, .write = Write::Throw});
            TokenManager manager(&model);
            int thrown = 0;
            for (auto& answer : Race(manager)) {
                try {
                    EXPECT_EQ(answer.get(), expected);
                } catch (const std::bad_alloc&) {
                    ++thrown;
                }
            }
            EXPECT_EQ(thrown, 1) << "occurrence " << occurrence;
            EXPECT_EQ(Ask(manager, 0), expected);
            EXPECT_EQ(model.IteratorsLive(), 0u);
        }
    }
    EXPECT_TRUE(model.Violations().empty());
}

// A model whose field walk stops at a gate until the test opens it.
class GatedModel final : public KOSM::INetworkModel {
  public:
    explicit GatedModel(MemoryNetworkModel& inner) : mInner(inner) {}

    void Open() {
        const std::lock_guard lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    void AwaitFieldWalk() {
        std::unique_lock lock(mMutex);
        mChanged.wait(lock, [&] { return mFieldWalk; });
    }

    KOSM::VResult Reserved0() override { return mInner.Reserved0(); }
    KOSM::VResult Reserved1() override { return mInner.Reserved1(); }
    KOSM::VResult CreateDefinitionIterator(std::uint32_t selector, KOSM::VTokenType type,
                                           KOSM::IDefinitionIterator** iterator) override {
        if (type == KOSM::kProtocolFieldType) {
            std::unique_lock lock(mMutex);
            mFieldWalk = true;
            mChanged.notify_all();
            mChanged.wait(lock, [&] { return mOpen; });
        }
        return mInner.CreateDefinitionIterator(selector, type, iterator);
    }
    KOSM::VResult ReleaseDefinitionIterator(KOSM::IDefinitionIterator* iterator) override {
        return mInner.ReleaseDefinitionIterator(iterator);
    }

  private:
    MemoryNetworkModel& mInner;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mFieldWalk = false;
    bool mOpen = false;
};

// While one thread walks the fields, the complete protocol cache answers every other thread at
// once, and requests for fields wait for the walk instead of starting another.
TEST(Concurrency, ACompleteCacheAnswersWhileAnotherCacheIsBeingWalked) {
    MemoryNetworkModel inner;
    Fill(inner);
    GatedModel model(inner);
    TokenManager manager(&model);
    auto walker =
        std::async(std::launch::async, [&] { return manager.FindTokenDefinition("tcp.port"); });
    model.AwaitFieldWalk();

    EXPECT_EQ(Describe(manager.FindProtocolDefinition("ip.sub")), "ip.sub in ip");
    std::vector<std::string> protocols;
    for (const auto& d : manager.Protocols()) protocols.push_back(*d->Designator());
    EXPECT_EQ(protocols.size(), 17u);
    auto waiter =
        std::async(std::launch::async, [&] { return manager.FindTokenDefinition("ip.ttl"); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);

    model.Open();
    EXPECT_EQ(Describe(walker.get()), "tcp.port in tcp");
    EXPECT_EQ(Describe(waiter.get()), "ip.ttl in ip");
    EXPECT_EQ(inner.IteratorsCreated(), 2u);
    EXPECT_EQ(inner.IteratorsLive(), 0u);
}

}  // namespace
