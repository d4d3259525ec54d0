#pragma once

#include <relay/LoopbackHub.h>

#include <net/room/Clock.h>
#include <net/room/Protocol.h>
#include <net/room/RoomClient.h>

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

/// Records every report as a line, in order, for comparing what clients saw.
class Recorder final : public net::room::RoomCallbacks {
public:
    void OnConnectedToMaster() override { Add("connected"); }
    void OnDisconnected(net::room::DisconnectCause c) override {
        Add("disconnected " + std::string(net::room::DisconnectCauseName(c)));
    }
    void OnJoinedLobby() override { Add("joined lobby"); }
    void OnRoomListUpdate(const std::vector<net::room::RoomInfo>& rooms) override {
        Add("room list " + std::to_string(rooms.size()));
    }
    void OnCreatedRoom() override { Add("created"); }
    void OnCreateRoomFailed(std::int16_t code, const std::string&) override { Add("create failed " + std::to_string(code)); }
    void OnJoinedRoom() override { Add("joined"); }
    void OnJoinRoomFailed(std::int16_t code, const std::string&) override { Add("join failed " + std::to_string(code)); }
    void OnJoinRandomFailed(std::int16_t code, const std::string&) override {
        Add("random join failed " + std::to_string(code));
    }
    void OnLeftRoom() override { Add("left"); }
    void OnPlayerEntered(const net::room::Player& p) override { Add("entered " + std::to_string(p.actorNumber)); }
    void OnPlayerLeft(const net::room::Player& p) override { Add("player left " + std::to_string(p.actorNumber)); }
    void OnMasterClientSwitched(const net::room::Player& p) override { Add("master " + std::to_string(p.actorNumber)); }
    void OnRoomPropertiesUpdate(const net::room::Properties& changes) override {
        std::string line = "room props";
        for (const auto& [k, v] : changes) line += " " + k + "=" + net::room::Describe(v);
        Add(line);
    }
    void OnPlayerPropertiesUpdate(const net::room::Player& p, const net::room::Properties& changes) override {
        std::string line = "player props " + std::to_string(p.actorNumber);
        for (const auto& [k, v] : changes) line += " " + k + "=" + net::room::Describe(v);
        Add(line);
    }
    void OnEvent(const net::room::EventData& e) override {
        Add("event " + std::to_string(e.code) + " from " + std::to_string(e.sender) + " " + net::room::Describe(e.payload));
        std::lock_guard lock(mutex);
        events.push_back(e);
    }
    void OnRemoteCall(const net::room::RemoteCall& c) override {
        std::string line = "call " + c.method + " on " + std::to_string(c.viewId) + " from " + std::to_string(c.sender);
        for (const auto& a : c.args) line += " " + net::room::Describe(a);
        Add(line);
        std::lock_guard lock(mutex);
        calls.push_back(c);
    }
    void OnInstantiate(const net::room::InstantiateData& d) override {
        Add("instantiate " + std::to_string(d.viewId) + " " + d.path + " owner " + std::to_string(d.owner));
    }
    void OnDestroy(std::int32_t view) override { Add("destroy " + std::to_string(view)); }
    void OnStream(const net::room::StreamData& s) override {
        std::lock_guard lock(mutex);
        streams.push_back(s);
    }
    void OnOwnershipTransferred(std::int32_t view, std::int32_t before, std::int32_t after) override {
        Add("owner " + std::to_string(view) + " " + std::to_string(before) + "->" + std::to_string(after));
    }
    void OnLoadLevel(const std::string& level) override { Add("load " + level); }
    void OnRefused(net::room::Op op, const std::string& reason) override {
        Add("refused " + std::string(net::room::OpName(op)) + ": " + reason);
    }

    void Add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    [[nodiscard]] std::vector<std::string> Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    [[nodiscard]] bool Has(std::string_view line) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    /// Lines that start with `prefix`, in order.
    [[nodiscard]] std::vector<std::string> Starting(std::string_view prefix) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& l : lines) {
            if (l.starts_with(prefix)) out.push_back(l);
        }
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        lines.clear();
        events.clear();
        calls.clear();
        streams.clear();
    }

    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<net::room::EventData> events;
    std::vector<net::room::RemoteCall> calls;
    std::vector<net::room::StreamData> streams;
};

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
        : clock(std::make_shared<net::room::ManualClock>(std::chrono::seconds(1))),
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

    std::shared_ptr<net::room::ManualClock> clock;
    std::shared_ptr<FakeAuthenticator> auth;
    LoopbackHub hub;
    std::vector<std::unique_ptr<TestClient>> clients;
    /// Transports of raw test peers, kept here so a peer and its transport do not own each other.
    std::vector<std::shared_ptr<net::room::Transport>> rawTransports;
};

}  // namespace relay::test
