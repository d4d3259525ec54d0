// Matchmaking and whole matches through the server core: the queue's step function on 10,000
// queued players, and 200 clients from request through match to game over.
#include "matchmaking/Matchmaker.h"

#include <gameserver/GameServer.h>

#include <base/Executor.h>
#include <base/Log.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using gameserver::ConnectionId;
using gameserver::Json;
using gameserver::Reply;
using namespace gameserver::matchmaking;

/// 10,000 players queue at once (solo, or parties of 1-5 over four regions); one step forms
/// every match it can. Reports matches per second and the last seated player's wait, which
/// with everybody queued at the same instant is the time until its match formed.
void Matchmaking(benchmark::State& state) {
    // The second argument picks the queue: 0 for solo players in one region, 1 for mixed parties
    // spread over four.
    const bool mixed = state.range(1) != 0;
    const int players = static_cast<int>(state.range(0));
    // Both values are overwritten in each iteration, so the counters at the end show the last one.
    std::size_t formed = 0;
    double lastWait = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The callable answers a given bound with the same number each time, so what the
        // matchmaker draws through it is repeatable.
        Matchmaker mm([](std::size_t bound) { return bound / 2; });
        // Seeded afresh inside the loop: each iteration builds the same queue, party sizes and
        // regions included.
        std::mt19937 random(7);
        const auto t0 = gameserver::TimePoint{} + std::chrono::hours(1);
        int queued = 0;
        std::uint64_t id = 0;
        while (queued < players) {
            Ticket t;
            t.partyId = ++id;
            // The size is cut to the places left, so the queue ends at exactly the requested
            // number. With 9,998 queued and a draw of 4, the last party gets 2 players.
            const int size = mixed ? std::min(players - queued, 1 + static_cast<int>(random() % 5)) : 1;
            // The ticket number makes names unique over the whole queue: party 17 holds "17_0",
            // "17_1" and so on.
            for (int i = 0; i < size; ++i) t.players.push_back(std::to_string(id) + "_" + std::to_string(i));
            t.host = t.players.front();
            // In mixed mode the region is one of "r0" to "r3", drawn once per party, so its
            // members share it. The other parts of the key are the same for every ticket.
            t.key = QueueKey{1, 1, mixed ? 'r' + std::to_string(random() % 4) : "eu", "1", "free"};
            t.since = t0;
            queued += size;
            mm.Enqueue(std::move(t));
        }
        state.ResumeTiming();
        // A second stopwatch beside the benchmark's own timer, around Step alone, supplies the
        // wait reported below.
        const auto start = std::chrono::steady_clock::now();
        // Step is given the same instant that each ticket carries as `since`, so by the
        // matchmaker's clock nobody has waited yet. The lambda returns the same rules whatever it
        // is asked for.
        const auto result = mm.Step(t0, [](int) { return std::optional<Rules>(Rules{2, 5, std::chrono::seconds(45), {}}); });
        lastWait = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        formed = result.formed.size();
        benchmark::DoNotOptimize(formed);
    }
    state.counters["matches"] = static_cast<double>(formed);
    // Multiplying the last count by the iterations works because each iteration has the same
    // queue. If 2,000 matches formed in each of 10 iterations, 20,000 would be divided by the
    // elapsed time.
    state.counters["matches_per_s"] = benchmark::Counter(static_cast<double>(formed) * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    state.counters["last_wait_ms"] = lastWait * 1000.0;
}
BENCHMARK(Matchmaking)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

/// What the core pushes, kept as the last Setup room and creator per connection.
class SetupSink final : public gameserver::PushSink {
public:
    void Push(ConnectionId connection, std::string_view event, const Json& data) override {
        // The default of -1 makes an event without a Status fall out here too. A later push for
        // the same connection replaces the earlier one.
        if (event != "ON_MATCH_MATCHING_STATUS_CHANGE" || data.value("Status", -1) != 1) return;
        rooms[static_cast<std::uint64_t>(connection)] = {data.value("RoomId", std::string()),
                                                          data.value("CreatorUserId", std::string())};
    }
    void Disconnect(ConnectionId) override {}
    // Keyed by connection number; the pair holds the RoomId first and the CreatorUserId second.
    // The benchmark clears it at the start of each round.
    std::map<std::uint64_t, std::pair<std::string, std::string>> rooms;
};

struct Core {
    std::string dir;
    // Jobs wait here until Drain is called on the benchmark's thread, so Settle and Drain below
    // decide when logic work runs.
    std::shared_ptr<base::QueueExecutor> logic = std::make_shared<base::QueueExecutor>();
    // Time moves only when the benchmark advances it, which lets a match run out without real
    // waiting.
    std::shared_ptr<gameserver::ManualClock> clock =
        std::make_shared<gameserver::ManualClock>(std::chrono::sys_days{std::chrono::year{2026} / 3 / 10});
    std::shared_ptr<SetupSink> sink = std::make_shared<SetupSink>();
    std::unique_ptr<gameserver::GameServer> server;

    Core() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sf-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp/sf-bench");
        gameserver::GameServer::Options options;
        options.settings.dataDir = dir;
        options.settings.contentDir = std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content";
        options.settings.socketRequestsPerSecond = 1'000'000;
        options.settings.signInRequestsPerMinute = 1'000'000;
        options.settings.passwordIterations = 1000;
        options.logic = logic;
        options.clock = clock;
        options.pushes = sink;
        std::string error;
        server = gameserver::GameServer::Create(options, error);
    }
    ~Core() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Settle(const std::vector<std::optional<Reply>>& replies) {
        // Storage work can leave jobs for the logic queue, and those jobs can start more storage
        // work, so the two alternate until every slot is filled. The replies are checked first, so
        // an answered round returns at once. The bound stops an endless loop; slots still empty
        // then count as failures in Round.
        for (int i = 0; i < 100000; ++i) {
            bool all = true;
            for (const auto& r : replies) all = all && r.has_value();
            if (all) return;
            server->WaitForStorage();
            logic->Drain();
        }
    }
    // For work that no reply announces, such as pushes, there is nothing to check for completion.
    // A fixed eight passes let chains of storage and logic steps run on.
    void Drain() {
        for (int i = 0; i < 8; ++i) {
            server->WaitForStorage();
            logic->Drain();
        }
    }
};

/// One request from each listed client at once, all answered before it returns; the count.
std::int64_t Round(Core& core, const std::vector<std::string>& ids, const std::vector<int>& who, const std::string& event,
                   const std::function<Json(int)>& payload, int* failures) {
    // Slots are indexed by position in `who`, not by client, because `who` may be a subset. With
    // `who` = {4, 9}, slot 0 belongs to client 4 on connection 5.
    std::vector<std::optional<Reply>> replies(who.size());
    for (std::size_t k = 0; k < who.size(); ++k) {
        const int i = who[k];
        Json p = payload(i);
        // The identity is filled in here, so payloads hold only the fields of their event. The
        // device name must match the one used at registration.
        p["UserId"] = ids[static_cast<std::size_t>(i)];
        p["DeviceId"] = "dev_" + std::to_string(i);
        core.server->HandleSocket(ConnectionId{static_cast<std::uint64_t>(i + 1)}, event, p,
                                  [&replies, k](Reply r) { replies[k] = std::move(r); });
    }
    core.Settle(replies);
    for (const auto& r : replies) {
        // Adds to the caller's total instead of resetting it, so one check after all rounds covers
        // them all.
        if (!r || r->statusCode != 200) ++*failures;
    }
    // Counts what was sent, whether or not it succeeded.
    return static_cast<std::int64_t>(who.size());
}

/// 200 solo clients per round: choose the mode, request, the creators report their rooms,
/// everybody is born, time runs out, the creators report the end, everybody is back in the
/// hub. Every request and its storage work counts as one operation.
void RequestMatchGameOver(benchmark::State& state) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    base::Log::SetProcessSink([](const base::LogLine&) {});
    const int clients = static_cast<int>(state.range(0));
    Core core;
    std::vector<std::optional<Reply>> registered(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) {
        const std::string device = "dev_" + std::to_string(i);
        core.server->HandleWeb("auth/register",
                               Json{{"Name", "Bench"}, {"LoginType", 0}, {"SocialId", device}, {"ProfileImageType", 0},
                                    {"ProfileImage", "profileImage0"}, {"ProfileImageFrame", "profileFrame0"},
                                    {"DeviceType", 0}, {"DeviceId", device}, {"PlayerData", Json::object()}},
                               "10.0.0.1", [&registered, i](Reply r) { registered[static_cast<std::size_t>(i)] = std::move(r); });
    }
    core.Settle(registered);
    std::vector<std::string> ids;
    std::vector<int> everyone;
    for (int i = 0; i < clients; ++i) {
        ids.push_back(registered[static_cast<std::size_t>(i)]->content.value("UserId", std::string()));
        everyone.push_back(i);
        const ConnectionId connection{static_cast<std::uint64_t>(i + 1)};
        core.server->OnConnect(connection, "10.0.0.1");
        // bound at connect by its proof of account, as the transport does
        std::vector<std::optional<Reply>> bound(1);
        core.server->AuthoriseConnection(
            connection,
            Json{{"UserId", ids.back()}, {"DeviceId", "dev_" + std::to_string(i)},
                 {"LoginToken", registered[static_cast<std::size_t>(i)]->content.value("LoginToken", std::string())}},
            [&bound](std::optional<Json>) { bound[0] = Reply::Success(); });
        core.Settle(bound);
    }
    int failures = 0;
    // Logs in once before the timed loop. Its failures count towards the final check, but its
    // requests are not added to the operations.
    Round(core, ids, everyone, "LOGIN", [](int) { return Json{{"AppVersion", "1.4.12"}, {"LastPlayedRoomId", "NONE"}}; },
          &failures);
    std::int64_t operations = 0;
    std::size_t matches = 0;
    for (auto _ : state) {
        // Without this, a client that got no new push would report the room of the previous round.
        core.sink->rooms.clear();
        operations += Round(core, ids, everyone, "UPDATE_PARTY_DATA", [](int) {
            return Json{{"CurrentGameMode", 1}, {"StorymodeHumanLevel", 0}, {"DeathMatchMapIndex", 1}, {"SurvivalModeMapIndex", 0}};
        }, &failures);
        operations += Round(core, ids, everyone, "REQUEST_GAME", [](int) {
            return Json{{"LobbyId", "free"}, {"IsUseAssetBundle", false}, {"CurrentLevel", 1}, {"LastPlayedRoomId", "NONE"},
                        {"RoomBestRegion", "eu"}, {"AppVersion", "1"}};
        }, &failures);
        // The rooms arrive as pushes, not in the replies to REQUEST_GAME, so the queue is run on
        // before they are read.
        core.Drain();
        std::vector<int> creators;
        for (const auto& [connection, room] : core.sink->rooms) {
            const int i = static_cast<int>(connection) - 1;
            // A client is a creator when the pushed creator id is its own. Connection 8 is client
            // 7, so its room's creator is compared with ids[7].
            if (room.second == ids[static_cast<std::size_t>(i)]) creators.push_back(i);
        }
        matches += creators.size();
        // A client without a stored room gets an empty RoomId, as the map lookup then inserts an
        // empty pair.
        auto roomOf = [&](int i) { return core.sink->rooms[static_cast<std::uint64_t>(i + 1)].first; };
        // Only creators send this, and it is answered for all of them before anyone reports a
        // birth.
        operations += Round(core, ids, creators, "UPDATE_MATCH_MATCHING_STATUS",
                            [&](int i) { return Json{{"RoomId", roomOf(i)}, {"isRoomCreated", true}}; }, &failures);
        operations += Round(core, ids, everyone, "REPORT_PLAYER_BIRTH", [&](int i) {
            return Json{{"ActionUserId", ids[static_cast<std::size_t>(i)]}, {"RoomId", roomOf(i)}, {"Health", 120}};
        }, &failures);
        // Moves the server's clock past the match time in one step, before the creators report the
        // end.
        core.clock->Advance(std::chrono::seconds(300));
        operations += Round(core, ids, creators, "REPORT_GAME_OVER", [&](int i) {
            return Json{{"RoomId", roomOf(i)}, {"IsTechnicalGameOver", false}, {"IsLevelCompleted", false}};
        }, &failures);
        operations += Round(core, ids, everyone, "GET_PROFILE", [](int) { return Json{{"LastPlayedRoomId", "NONE"}}; },
                            &failures);
    }
    if (failures > 0) state.SkipWithError("a request of the road was refused");
    // Each iteration has four rounds from everybody and two from the creators. With 200 clients
    // and, say, 20 creators, that is 800 + 40 = 840 operations.
    state.counters["ops_per_s"] = benchmark::Counter(static_cast<double>(operations), benchmark::Counter::kIsRate);
    // The average per iteration; the lower bound of 1 avoids dividing by zero.
    state.counters["matches"] = static_cast<double>(matches) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(RequestMatchGameOver)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
