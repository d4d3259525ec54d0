#pragma once

#include <relay/LoopbackHub.h>

#include <base/MonotonicClock.h>
#include <net/room/Protocol.h>
#include <net/room/RoomClient.h>

#include <sf_test/RoomRecorder.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace relay::test {

/// Sessions are "token-<user>"; match rooms list their members.
class FakeAuthenticator final : public Authenticator {
public:
    std::optional<Identity> Authenticate(std::string_view token) override {
        if (!token.starts_with("token-")) return std::nullopt;
        return Identity{std::string(token.substr(6)), std::string(token.substr(6))};
    }
    Membership CheckMatchMembership(const Identity& who, std::string_view room) override {
        std::lock_guard lock(mutex);
        auto it = matches.find(std::string(room));
        if (it == matches.end()) return Membership::NotAMatch;
        return it->second.contains(who.userId) ? Membership::Member : Membership::NotMember;
    }
    std::mutex mutex;
    std::map<std::string, std::set<std::string>> matches;
};

using Recorder = sf_test::RoomRecorder;

struct TestClient {
    std::string user;
    std::shared_ptr<Recorder> log = std::make_shared<Recorder>();
    std::unique_ptr<net::room::RoomClient> client;
    net::room::RoomClient* operator->() { return client.get(); }
};

/// A relay and any number of room clients in this process, stepped frame by frame on a manual clock.
class RoomWorld {
public:
    static constexpr std::chrono::milliseconds kFrame{50};

    explicit RoomWorld(RelaySettings settings = {})
        : clock(std::make_shared<base::ManualMonotonicClock>(std::chrono::seconds(1))),
          auth(std::make_shared<FakeAuthenticator>()),
          hub(std::move(settings), auth, clock) {}

    TestClient& Add(const std::string& user) {
        auto c = std::make_unique<TestClient>();
        c->user = user;
        net::room::RoomClientOptions options;
        options.transports = hub.Factory();
        options.clock = clock;
        c->client = std::make_unique<net::room::RoomClient>(options);
        c->client->AddCallbackTarget(c->log);
        clients.push_back(std::move(c));
        return *clients.back();
    }

    /// Adds a client and connects it; fails the test's expectations when it does not connect.
    TestClient& Connected(const std::string& user) {
        TestClient& c = Add(user);
        c->Connect({"squadfall", "1.0", "eu", "token-" + user, user});
        PumpUntil([&c] { return c->IsConnected(); });
        return c;
    }

    void Pump(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            clock->Advance(kFrame);
            hub.Step();
            for (auto& c : clients) c->client->Service();
        }
    }

    bool PumpUntil(const std::function<bool()>& done, int maxFrames = 200) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Pump();
        }
        return done();
    }

    std::shared_ptr<base::ManualMonotonicClock> clock;
    std::shared_ptr<FakeAuthenticator> auth;
    LoopbackHub hub;
    std::vector<std::unique_ptr<TestClient>> clients;
    /// Transports of raw test peers, kept here so a peer and its transport do not own each other.
    std::vector<std::shared_ptr<net::room::Transport>> rawTransports;
};

}  // namespace relay::test
