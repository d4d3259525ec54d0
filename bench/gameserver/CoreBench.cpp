// Requests per second through the server core (storage, hashing, rules), without a network:
// the ceiling the transport works under. 200 simulated clients each sign in and buy.
#include <gameserver/GameServer.h>

#include <base/Executor.h>
#include <base/Log.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using gameserver::ConnectionId;
using gameserver::Json;
using gameserver::Reply;

struct Core {
    std::string dir;
    std::shared_ptr<base::QueueExecutor> logic = std::make_shared<base::QueueExecutor>();
    std::unique_ptr<gameserver::GameServer> server;

    explicit Core(bool developer) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sf-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp/sf-bench");
        gameserver::GameServer::Options options;
        options.settings.dataDir = dir;
        options.settings.contentDir = std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content";
        options.settings.developerMode = developer;
        options.settings.socketRequestsPerSecond = 1'000'000;
        options.settings.signInRequestsPerMinute = 1'000'000;
        options.logic = logic;
        std::string error;
        server = gameserver::GameServer::Create(options, error);
    }
    ~Core() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    /// Runs until every reply of the round has arrived.
    void Settle(const std::vector<std::optional<Reply>>& replies) {
        for (int i = 0; i < 100000; ++i) {
            bool all = true;
            for (const auto& r : replies) all = all && r.has_value();
            if (all) return;
            server->WaitForStorage();
            logic->Drain();
        }
    }
};

Json GuestRegister(const std::string& device) {
    return Json{{"Name", "Bench"}, {"LoginType", 0}, {"SocialId", device}, {"ProfileImageType", 0},
                {"ProfileImage", "profileImage0"}, {"ProfileImageFrame", "profileFrame0"}, {"DeviceType", 0},
                {"DeviceId", device}, {"PlayerData", Json::object()}};
}

std::vector<std::string> RegisterClients(Core& core, int count) {
    std::vector<std::optional<Reply>> replies(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        core.server->HandleWeb("auth/register", GuestRegister("bench_" + std::to_string(i)), "10.0.0.1",
                               [&replies, i](Reply r) { replies[static_cast<std::size_t>(i)] = std::move(r); });
    }
    core.Settle(replies);
    std::vector<std::string> ids;
    for (const auto& r : replies) ids.push_back(r ? r->content.value("UserId", std::string()) : std::string());
    return ids;
}

void SocketLogins(benchmark::State& state) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    base::Log::SetProcessSink([](const base::LogLine&) {});
    const int clients = static_cast<int>(state.range(0));
    Core core(false);
    const auto ids = RegisterClients(core, clients);
    for (int i = 0; i < clients; ++i) core.server->OnConnect(ConnectionId{static_cast<std::uint64_t>(i + 1)}, "10.0.0.1");
    for (auto _ : state) {
        std::vector<std::optional<Reply>> replies(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i) {
            core.server->HandleSocket(ConnectionId{static_cast<std::uint64_t>(i + 1)}, "LOGIN",
                                      Json{{"UserId", ids[static_cast<std::size_t>(i)]},
                                           {"DeviceId", "bench_" + std::to_string(i)}},
                                      [&replies, i](Reply r) { replies[static_cast<std::size_t>(i)] = std::move(r); });
        }
        core.Settle(replies);
    }
    state.SetItemsProcessed(state.iterations() * clients);
}
BENCHMARK(SocketLogins)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void Purchases(benchmark::State& state) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    base::Log::SetProcessSink([](const base::LogLine&) {});
    const int clients = static_cast<int>(state.range(0));
    Core core(true);
    int round = 0;
    for (auto _ : state) {
        // Fresh paid-up buyers each round (not timed), then one real purchase each (timed).
        state.PauseTiming();
        std::vector<std::optional<Reply>> replies(static_cast<std::size_t>(clients));
        std::vector<Json> who;
        for (int i = 0; i < clients; ++i) {
            const std::string device = "buyer_" + std::to_string(round) + "_" + std::to_string(i);
            core.server->HandleWeb("auth/register", GuestRegister(device), "10.0.0.1",
                                   [&replies, i](Reply r) { replies[static_cast<std::size_t>(i)] = std::move(r); });
        }
        core.Settle(replies);
        for (int i = 0; i < clients; ++i) {
            const std::string device = "buyer_" + std::to_string(round) + "_" + std::to_string(i);
            who.push_back(Json{{"UserId", replies[static_cast<std::size_t>(i)]->content.value("UserId", std::string())},
                               {"DeviceId", device}});
            core.server->OnConnect(ConnectionId{static_cast<std::uint64_t>(round * clients + i + 1)}, "10.0.0.1");
        }
        std::vector<std::optional<Reply>> grants(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i) {
            Json grant = who[static_cast<std::size_t>(i)];
            grant.update(Json{{"GoldCoins", 400}, {"AssetIds", Json::array()}, {"Reason", "ForTesting"}});
            core.server->HandleSocket(ConnectionId{static_cast<std::uint64_t>(round * clients + i + 1)}, "GIVE_REWARDS",
                                      grant, [&grants, i](Reply r) { grants[static_cast<std::size_t>(i)] = std::move(r); });
        }
        core.Settle(grants);
        state.ResumeTiming();
        std::vector<std::optional<Reply>> bought(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i) {
            Json buy = who[static_cast<std::size_t>(i)];
            buy.update(Json{{"AssetId", "Head_4"}, {"BuyThrough", 2}});
            core.server->HandleSocket(ConnectionId{static_cast<std::uint64_t>(round * clients + i + 1)}, "BUY_ASSET", buy,
                                      [&bought, i](Reply r) { bought[static_cast<std::size_t>(i)] = std::move(r); });
        }
        core.Settle(bought);
        for (const auto& r : bought) {
            if (!r || r->statusCode != 200) state.SkipWithError("a purchase failed");
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * clients);
}
BENCHMARK(Purchases)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

