// Ten game clients in one match room, each with the kit's humanoid character walking on the level
// floor and a networked crate it carries: every client streams its character's state (the player
// sync) and the crate's (the generic sync) at the room client's serialisation rate, and copies
// follow all the others. 60 s of game time in frames of 0.05 s. Figures: each client thread's
// CPU time per frame (the relay's work on a client's frames runs on its thread over the loopback
// hub, and on the I/O thread over sockets, counted with the rest of the process), and the bytes
// each client's room transport sends and receives per second (room frames, without the
// WebSocket framing).
#include <game/multiplayer/tests/KitPlayers.h>

#include <game/GameTypes.h>
#include <game/multiplayer/Objects/GenericSync.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <sf_test/SocketRelay.h>

#include <character/CharacterTypes.h>

#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/room/WebSocketTransport.h>
#include <netplay/TemplatePool.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::test::RoomWorld;

constexpr const char* kPlayerPath = "Templates/NetPlayer";
constexpr const char* kCratePath = "Templates/NetCrate";
constexpr std::size_t kClients = 10;
constexpr double kGameSeconds = 60.0;

/// The player (the humanoid character with a view observing its sync) and a crate with a view
/// observing its generic sync.
class MatchPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path == kCratePath) {
            Ref<SceneObject> o = SceneObject::Create("Crate");
            o->SetActive(false);
            o->GetTransform().SetPositionAndRotation(position, rotation);
            const Ref<netplay::NetView> view = o->AddComponent<netplay::NetView>();
            view->observed = {o->AddComponent<game::GenericSync>()};
            return o;
        }
        return player_->Instantiate(path, position, rotation);
    }
    void Destroy(const Ref<SceneObject>& object) override { player_->Destroy(object); }

private:
    std::shared_ptr<game::test::KitCharacterPool> player_ = game::test::SyncedKitPool(kPlayerPath);
};

/// The scripted walk: 4 s forwards, 4 s backwards, again and again, with the crate carried a
/// metre to the character's right.
class Walker final : public engine::Component {
public:
    Ref<SceneObject> crate;
    /// Metres the character covered, frame to frame.
    double travelled = 0;

protected:
    void OnFrame() override {
        const glm::vec3 at = Owner()->GetTransform().Position();
        if (seen_) travelled += glm::distance(at, last_);
        last_ = at;
        seen_ = true;
        const double t = engine::Clock::Current().Time();
        engine::Input::Current().SetAxis("Vertical", static_cast<int>(t / 4.0) % 2 == 0 ? 1.0f : -1.0f);
        if (crate) crate->GetTransform().SetPosition(Owner()->GetTransform().Position() + glm::vec3(1.0f, 0.5f, 0.0f));
    }

private:
    glm::vec3 last_{0.0f};
    bool seen_ = false;
};

/// Bytes through one client's room transports, counted as whole frames.
struct Traffic {
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> received{0};
};

class CountingListener final : public net::room::TransportListener {
public:
    CountingListener(std::shared_ptr<net::room::TransportListener> inner, std::shared_ptr<Traffic> traffic)
        : inner_(std::move(inner)), traffic_(std::move(traffic)) {}
    void OnOpened() override { inner_->OnOpened(); }
    void OnFrame(base::Bytes frame) override {
        traffic_->received += frame.size();
        inner_->OnFrame(std::move(frame));
    }
    void OnClosed(net::room::DisconnectCause cause, std::string detail) override {
        inner_->OnClosed(cause, std::move(detail));
    }

private:
    std::shared_ptr<net::room::TransportListener> inner_;
    std::shared_ptr<Traffic> traffic_;
};

class CountingTransport final : public net::room::Transport {
public:
    CountingTransport(std::shared_ptr<net::room::Transport> inner, std::shared_ptr<Traffic> traffic)
        : inner_(std::move(inner)), traffic_(std::move(traffic)) {}
    void Open(std::shared_ptr<net::room::TransportListener> listener) override {
        inner_->Open(std::make_shared<CountingListener>(std::move(listener), traffic_));
    }
    void Send(base::Bytes frame) override {
        traffic_->sent += frame.size();
        inner_->Send(std::move(frame));
    }
    void Close() override { inner_->Close(); }

private:
    std::shared_ptr<net::room::Transport> inner_;
    std::shared_ptr<Traffic> traffic_;
};

using sf_test::SocketRelay;

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

/// Argument 0: over the loopback hub on the manual clock; 1: over the relay on real sockets
/// (the clients' game time then keeps pace with the wall clock).
void TenPlayersInOneRoom(benchmark::State& state) {
    kit::RegisterCharacterTypes();
    game::RegisterGameTypes();
    const bool sockets = state.range(0) == 1;
    std::vector<std::shared_ptr<Traffic>> traffic;
    for (std::size_t i = 0; i < kClients; ++i) traffic.push_back(std::make_shared<Traffic>());
    std::unique_ptr<SocketRelay> relay;
    if (sockets) {
        relay = std::make_unique<SocketRelay>();
        if (relay->url.empty()) {
            state.SkipWithError("the relay could not listen on 127.0.0.1");
            return;
        }
    }
    RoomWorld world(kClients, sockets ? relay->Transports() : net::room::TransportFactory{},
                    game::test::AddCharacterContent);
    if (relay) world.afterStep = [&relay] { relay->endpoint.Step(); };
    world.wrapTransport = [&traffic](std::size_t i, std::shared_ptr<net::room::Transport> inner) {
        return std::make_shared<CountingTransport>(std::move(inner), traffic[i]);
    };
    world.clients.RunOnEach([](engine::Client&, std::size_t) {
        netplay::Network::SetTemplatePool(std::make_shared<MatchPool>());
    });
    world.SettleRegionSearch();
    if (!world.EnterOneGameRoom(kClients, "bench-room")) {
        state.SkipWithError("the clients did not all reach the room");
        return;
    }
    std::vector<std::int32_t> views(kClients);
    for (std::size_t i = 0; i < kClients; ++i) {
        views[i] = world.On(i, [i] {
            (void)game::test::AddLevelFloor();
            const glm::vec3 at(-15.0f + 3.0f * static_cast<float>(i), 0.1f, -12.0f);
            const Ref<SceneObject> player = netplay::Network::Instantiate(kPlayerPath, at, glm::quat(1, 0, 0, 0));
            const Ref<SceneObject> crate = netplay::Network::Instantiate(kCratePath, at + glm::vec3(1, 0.5f, 0), glm::quat(1, 0, 0, 0));
            if (!player || !crate) return std::int32_t{0};
            player->AddComponent<Walker>()->crate = crate;
            return player->Get<netplay::NetView>()->ViewId();
        });
    }
    const auto everyoneSeesEveryone = [&] {
        for (std::size_t c = 0; c < kClients; ++c) {
            const bool all = world.On(c, [&] {
                for (const std::int32_t id : views) {
                    const Ref<netplay::NetView> view = netplay::Network::Find(id);
                    if (!view || !view->Get<game::SyncPlayer>()->Started()) return false;
                }
                return engine::FindObjectsOfType<game::GenericSync>().size() == kClients;
            });
            if (!all) return false;
        }
        return true;
    };
    if (std::count(views.begin(), views.end(), 0) > 0 || !world.Until(everyoneSeesEveryone)) {
        state.SkipWithError("not every client has every character");
        return;
    }
    world.Step(40);  // everyone is walking and streaming

    const int frames = static_cast<int>(kGameSeconds / RoomWorld::kFrame);
    std::vector<double> cpuStart(kClients), cpuEnd(kClients);
    std::vector<std::uint64_t> sentStart(kClients), receivedStart(kClients);
    const auto relayStats = [&] {
        relay::RelayStats stats;
        const auto read = [&stats](relay::Relay& r) { stats = r.Stats(); };
        if (relay) {
            relay->endpoint.WithRelay(read);
        } else {
            world.hub.WithRelay(read);
        }
        return stats;
    };
    const relay::RelayStats relayBefore = relayStats();
    double processStart = 0, processEnd = 0;
    for (auto _ : state) {
        processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        world.clients.RunOnEach([&](engine::Client&, std::size_t i) { cpuStart[i] = ThreadCpuSeconds(); });
        for (std::size_t i = 0; i < kClients; ++i) {
            sentStart[i] = traffic[i]->sent;
            receivedStart[i] = traffic[i]->received;
        }
        world.Step(frames);
        world.clients.RunOnEach([&](engine::Client&, std::size_t i) { cpuEnd[i] = ThreadCpuSeconds(); });
        processEnd = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    }
    // What the run did: how far the characters walked, and how far each copy is from its owner.
    double travelled = 0, copyGap = 0;
    std::vector<glm::vec3> owners(kClients);
    for (std::size_t i = 0; i < kClients; ++i) {
        world.On(i, [&] {
            const Ref<SceneObject> player = netplay::Network::Find(views[i])->Owner();
            travelled += player->Get<Walker>()->travelled;
            owners[i] = player->GetTransform().Position();
        });
    }
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [&] {
            for (std::size_t p = 0; p < kClients; ++p) {
                if (p != c) copyGap += glm::distance(netplay::Network::Find(views[p])->Owner()->GetTransform().Position(), owners[p]);
            }
        });
    }
    double cpuSum = 0, cpuMax = 0, sent = 0, received = 0;
    for (std::size_t i = 0; i < kClients; ++i) {
        const double perFrame = (cpuEnd[i] - cpuStart[i]) / frames;
        cpuSum += perFrame;
        cpuMax = std::max(cpuMax, perFrame);
        sent += static_cast<double>(traffic[i]->sent - sentStart[i]);
        received += static_cast<double>(traffic[i]->received - receivedStart[i]);
    }
    const double clients = static_cast<double>(kClients);
    state.counters["cpuPerClientFrame_ms"] = cpuSum / clients * 1e3;
    state.counters["cpuPerClientFrameMax_ms"] = cpuMax * 1e3;
    state.counters["sentBytesPerClientPerSec"] = sent / clients / kGameSeconds;
    state.counters["receivedBytesPerClientPerSec"] = received / clients / kGameSeconds;
    // The rest of the process: the driving thread and, over sockets, the I/O thread with the relay.
    state.counters["otherThreadsCpuPerFrame_ms"] = ((processEnd - processStart) - cpuSum * frames) / frames * 1e3;
    state.counters["frames"] = frames;
    const relay::RelayStats relayAfter = relayStats();
    state.counters["relayRefusals"] = static_cast<double>(relayAfter.refusals - relayBefore.refusals);
    state.counters["relayStreamsCoalesced"] = static_cast<double>(relayAfter.streamsCoalesced - relayBefore.streamsCoalesced);
    state.counters["walkedPerClient_m"] = travelled / clients;
    state.counters["meanCopyGap_m"] = copyGap / (clients * (clients - 1));
}
BENCHMARK(TenPlayersInOneRoom)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
