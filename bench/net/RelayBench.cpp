// Rooms of ten streaming at 20 Hz through the relay core: delivered messages per second and
// relay CPU per delivered message. Fixed sizes, no randomness.
#include <relay/LoopbackHub.h>
#include <relay/Relay.h>

#include <net/room/Protocol.h>
#include <net/room/RoomClient.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using net::room::Dictionary;
using net::room::ObjectArray;
using net::room::Op;
using net::room::Value;

class AnyToken final : public relay::Authenticator {
public:
    std::optional<relay::Identity> Authenticate(std::string_view token) override {
        return relay::Identity{std::string(token), std::string(token)};
    }
    Membership CheckMatchMembership(const relay::Identity&, std::string_view) override { return Membership::NotAMatch; }
};

class CountingLink final : public relay::PeerLink {
public:
    void Send(std::shared_ptr<const base::Bytes> frame) override {
        ++frames;
        bytes += frame->size();
    }
    void Close() override {}
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
};

/// A player's stream as the character sync writes it: flags, pose, velocity and a few animator values.
ObjectArray PlayerStream(int tick) {
    return ObjectArray{Value(false), Value(true), Value(net::room::Vector3{1.0f * tick, 2, 3}),
                       Value(net::room::Quaternion{0, 0.7f, 0, 0.7f}), Value(net::room::Vector3{0.5f, 0, 0}),
                       Value(true), Value(0.25f), Value(1), Value(false), Value(0.5f), Value(false)};
}

void RelayStreams(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 10;
    auto clock = std::make_shared<net::room::ManualClock>();
    relay::Relay relay({}, std::make_shared<AnyToken>(), clock);
    std::vector<std::shared_ptr<CountingLink>> links;
    std::vector<relay::Relay::PeerId> peers;
    for (int r = 0; r < rooms; ++r) {
        for (int p = 0; p < kPerRoom; ++p) {
            auto link = std::make_shared<CountingLink>();
            const auto id = relay.Attach(link);
            const std::string user = "u" + std::to_string(r) + "-" + std::to_string(p);
            relay.Receive(id, net::room::WriteFrame(Op::Hello, {Value("bench"), Value("1"), Value("eu"), Value(user),
                                                                Value(user), Value("")}));
            const std::string room = "room-" + std::to_string(r);
            if (p == 0) {
                relay.Receive(id, net::room::WriteFrame(Op::CreateRoom, {Value(room), Value(Dictionary{}), Value(""),
                                                                         Value(Dictionary{}), Value(user)}));
            } else {
                relay.Receive(id, net::room::WriteFrame(Op::JoinRoom, {Value(room), Value(""), Value(Dictionary{}), Value(user)}));
            }
            const std::int32_t view = (p + 1) * net::room::kViewIdsPerActor + 1;
            relay.Receive(id, net::room::WriteFrame(Op::Instantiate, {Value(view), Value("Players/Hero"),
                                                                      Value(net::room::Vector3{}), Value(net::room::Quaternion{}),
                                                                      Value(std::uint8_t{0}), Value(), Value(false)}));
            links.push_back(std::move(link));
            peers.push_back(id);
        }
    }
    // each client's frame for the tick, encoded ahead as a client would
    std::vector<base::Bytes> frames;
    for (int i = 0; i < rooms * kPerRoom; ++i) {
        const std::int32_t view = (i % kPerRoom + 1) * net::room::kViewIdsPerActor + 1;
        frames.push_back(net::room::WriteFrame(Op::Stream, {Value(view), Value(std::uint8_t{0}), Value(PlayerStream(i)), Value(1.0)}));
    }
    std::uint64_t before = 0;
    for (const auto& l : links) before += l->frames;
    std::chrono::nanoseconds busy{0};
    std::int64_t ticks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < peers.size(); ++i) relay.Receive(peers[i], frames[i]);
        relay.Step();
        busy += std::chrono::steady_clock::now() - start;
        clock->Advance(std::chrono::milliseconds(50));
        ++ticks;
    }
    std::uint64_t after = 0;
    for (const auto& l : links) after += l->frames;
    const double delivered = static_cast<double>(after - before);
    const double seconds = std::chrono::duration<double>(busy).count();
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
    state.counters["delivered_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
    state.counters["cpu_ns_per_msg"] = seconds * 1e9 / delivered;
    // one room's share of a core when its ten players stream at 20 Hz
    state.counters["room_core_pct"] = seconds / static_cast<double>(ticks) / rooms * 20.0 * 100.0;
}
BENCHMARK(RelayStreams)->Arg(100)->Unit(benchmark::kMillisecond);

/// The same load end to end: real room clients writing streams, the loopback relay, and the
/// clients decoding what they receive. Delivery delay is in frames of the shared clock.
void RoomClientsStreams(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 10;
    auto clock = std::make_shared<net::room::ManualClock>();
    relay::LoopbackHub hub({}, std::make_shared<AnyToken>(), clock);
    struct Counter final : net::room::RoomCallbacks {
        void OnStream(const net::room::StreamData&) override { ++received; }
        std::uint64_t received = 0;
    };
    std::vector<std::unique_ptr<net::room::RoomClient>> clients;
    std::vector<std::shared_ptr<Counter>> counters;
    net::room::RoomClientOptions options;
    options.transports = hub.Factory();
    options.clock = clock;
    options.serializationRate = 20;
    const auto frame = [&] {
        clock->Advance(std::chrono::milliseconds(50));
        hub.Step();
        for (auto& c : clients) c->Service();
    };
    for (int r = 0; r < rooms; ++r) {
        for (int p = 0; p < kPerRoom; ++p) {
            auto c = std::make_unique<net::room::RoomClient>(options);
            auto counter = std::make_shared<Counter>();
            c->AddCallbackTarget(counter);
            const std::string user = "u" + std::to_string(r) + "-" + std::to_string(p);
            c->Connect({"bench", "1", "eu", user, user});
            clients.push_back(std::move(c));
            counters.push_back(std::move(counter));
        }
    }
    for (int i = 0; i < 3; ++i) frame();
    for (int r = 0; r < rooms; ++r) {
        for (int p = 0; p < kPerRoom; ++p) {
            auto& c = clients[static_cast<std::size_t>(r * kPerRoom + p)];
            const std::string room = "room-" + std::to_string(r);
            if (p == 0) {
                c->CreateRoom(room, {});
                for (int i = 0; i < 2; ++i) frame();
            } else {
                c->JoinRoom(room);
            }
        }
    }
    for (int i = 0; i < 3; ++i) frame();
    int tick = 0;
    for (auto& c : clients) {
        net::room::InstantiateData hero;
        hero.viewId = c->AllocateViewId();
        hero.path = "Players/Hero";
        c->Instantiate(hero, false);
        c->SetStreamSource([&tick](std::int32_t) { return PlayerStream(tick); });
    }
    for (int i = 0; i < 3; ++i) frame();
    std::uint64_t before = 0;
    for (const auto& k : counters) before += k->received;
    for (auto _ : state) {
        ++tick;
        frame();
    }
    std::uint64_t after = 0;
    for (const auto& k : counters) after += k->received;
    const double delivered = static_cast<double>(after - before);
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
    state.counters["delivered_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
    state.counters["ns_per_msg"] =
        benchmark::Counter(delivered, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RoomClientsStreams)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
