/*
 * Checks that several clients can run side by side, one per thread, without sharing state.
 * LockstepClients owns the threads: RunOnEach runs a function on each client's own thread and Step
 * advances the clients by one frame. The thread-local localScore shows on which thread game code
 * ran. Further tests cover the limit of one client per thread, per-client extensions and modules
 * that install into new clients.
 */
#include <engine/core/Client.h>
#include <engine/core/LockstepClients.h>
#include <engine/core/SceneObject.h>

#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <vector>

namespace {

using engine::Client;

// A stand-in for a game singleton: per-client state is thread-local.
thread_local int localScore = 0;

struct Scorer : engine::Component {
    int points = 1;
    void OnFrame() override { localScore += points; }
};

TEST(Lockstep, TwoClientsOnTwoThreadsKeepSeparateThreadLocalState) {
    engine::LockstepClients clients(2);
    clients.RunOnEach([](Client&, std::size_t index) {
        auto scorer = engine::SceneObject::Create("scorer")->AddComponent<Scorer>();
        scorer->points = index == 0 ? 1 : 100;
        // Sets the copy of localScore that belongs to this client's thread, not the one of the
        // test's thread.
        localScore = 0;
    });
    for (int i = 0; i < 3; ++i) clients.Step(0.02);
    std::vector<int> scores(2);
    std::vector<std::uint64_t> frames(2);
    std::vector<double> times(2);
    std::vector<std::string> names(2);
    clients.RunOnEach([&](Client& client, std::size_t index) {
        // Each client writes to its own slot of vectors sized beforehand, so the two threads do
        // not touch the same element.
        scores[index] = localScore;
        frames[index] = client.GetClock().Frame();
        times[index] = client.GetClock().Time();
        names[index] = client.Name();
        EXPECT_EQ(Client::Current(), &client);
        EXPECT_EQ(engine::AllObjects().size(), 1u);  // each client sees its own scene only
    });
    // Three frames at 1 point give 3, and three at 100 give 300; a shared counter would have mixed
    // the two.
    EXPECT_EQ(scores, (std::vector<int>{3, 300}));
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{3, 3}));
    EXPECT_DOUBLE_EQ(times[0], 0.06);
    EXPECT_DOUBLE_EQ(times[1], 0.06);
    EXPECT_EQ(names, (std::vector<std::string>{"client0", "client1"}));
    EXPECT_EQ(localScore, 0);  // the test's own thread is untouched
    EXPECT_EQ(Client::Current(), nullptr);
}

TEST(Lockstep, ASecondClientOnOneThreadIsRefused) {
    Client first;
    Client second;
    EXPECT_TRUE(first.IsInstalled());
    // The refused client can still be constructed and asked; first stays the thread's current
    // client.
    EXPECT_FALSE(second.IsInstalled());
    EXPECT_EQ(Client::Current(), &first);
}

struct Probe {
    int value = 0;
};

TEST(Lockstep, ExtensionsArePerClientAndEndWithIt) {
    {
        Client client;
        // The first access creates the Probe, with value 0, and later calls return the same one.
        // It ends with its client, so next starts again from 0.
        client.Extension<Probe>().value = 5;
        EXPECT_EQ(client.Extension<Probe>().value, 5);
    }
    Client next;
    EXPECT_EQ(next.Extension<Probe>().value, 0);
}

}  // namespace

namespace {

TEST(Lockstep, ModulesInstallIntoEveryNewClientOnItsThread) {
    static std::atomic<int> installs{0};
    static std::atomic<bool> enabled{true};  // modules stay registered for the whole process
    engine::Client::AddModule("probe", [](Client& client) {
        // The registration outlives this test, so the flag, cleared at the end, keeps the module
        // from acting on clients made later.
        if (!enabled) return;
        ++installs;
        client.AddSystem(engine::FramePhase::Input, "probe input", [] { ++localScore; });
    });
    engine::LockstepClients clients(2);
    clients.Step(0.02);
    std::vector<int> scores(2);
    clients.RunOnEach([&](Client&, std::size_t i) { scores[i] = localScore; });
    EXPECT_EQ(installs.load(), 2);
    // Two clients, one install each, and one step has run each probe system once on its own
    // thread.
    EXPECT_EQ(scores, (std::vector<int>{1, 1}));
    enabled = false;
}

}  // namespace
