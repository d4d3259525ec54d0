// A survival match of thirty players in one process, a team each, as the survival road plays it
// with three: thirty game clients over the loopback relay hub on the manual clock, on the
// shipped canyon map with the shipped player characters. The master raises the start with the
// zone's stages, every client counts down, boards the plane, is dropped at the end of the jump
// window, parachutes down and lives through the zone's first stage (the argument: game seconds
// from the start; the whole five-minute match costs thirty clients' frames for six thousand
// steps, too long a run on a shared machine, and its frames are of the same kind). Figures: the
// CPU time of one client's frame (median and 90th percentile over every frame of every client),
// and game time over wall time.
#include <game/multiplayer/tests/RoomWorld.h>

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/LevelManagerSurvival.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <character/CharacterTypes.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::test::RoomWorld;

constexpr std::size_t kClients = 30;

void CopyCanyon(const std::filesystem::path& root) { game::test::CopyShippedLevel(root, "Survival_Canyon"); }

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// One client's frames: the CPU time from the clock's advance to the last phase.
struct FrameTimes {
    double began = -1;
    std::vector<double> seconds;
};

void ThirtyPlayerSurvival(benchmark::State& state) {
    kit::RegisterCharacterTypes();
    game::RegisterGameTypes();
    RoomWorld world(kClients, {}, CopyCanyon);
    std::vector<FrameTimes> frames(kClients);
    world.clients.RunOnEach([&](engine::Client& client, std::size_t i) {
        game::GameManager::UserId("user" + std::to_string(i));
        game::GameManager::currentGameMode(game::GameMode::SurvivalMode);
        auto agent = std::make_shared<game::DBPlayerInfo>();
        agent->AssetId = "agent";
        agent->playerPrefabPath = "Players/Male_0";
        game::GameData::intance().players = {agent};
        game::DeathMatchMap map;
        map.mapScene = "Arena";
        game::GameData::intance().survivalModeMaps = {map};
        game::GameManager::SurvivalModeNumberOfTeamInMatch = static_cast<std::int64_t>(kClients);
        game::GameManager::TotalActualPlayerCount = static_cast<int>(kClients);
        game::GameManager::MyTeamId = static_cast<std::int64_t>(i);
        const Ref<SceneObject> session = SceneObject::Create("Session");
        engine::KeepAcrossScenes(session);
        session->AddComponent<game::PartyManager>()->currentPlayerData = game::test::MatchRecords(kClients);
        FrameTimes* mine = &frames[i];
        client.SetPhaseObserver([mine](engine::FramePhase phase) {
            if (phase == engine::FramePhase::AdvanceClock) {
                mine->began = CpuSeconds();
            } else if (phase == engine::FramePhase::SceneActivation && mine->began >= 0) {
                mine->seconds.push_back(CpuSeconds() - mine->began);
                mine->began = -1;
            }
        });
    });
    world.SettleRegionSearch();
    if (!world.EnterOneGameRoom(kClients, "survival-bench")) {
        state.SkipWithError("the clients did not all reach the room");
        return;
    }
    const auto started = [&] {
        for (std::size_t c = 0; c < kClients; ++c) {
            if (!world.On(c, [] { return game::LevelManager::instance && game::LevelManager::instance->isGameStarted; })) return false;
        }
        return true;
    };
    if (!world.Until(started, 2000)) {
        state.SkipWithError("the master's start did not reach every client");
        return;
    }
    world.clients.RunOnEach([&](engine::Client&, std::size_t i) { frames[i].seconds.clear(); });
    const double matchSeconds = static_cast<double>(state.range(0));
    double wall = 0, gameSeconds = 0;
    for (auto _ : state) {
        const double gameStart = world.On(0, [] { return engine::Clock::Current().Time(); });
        const auto wallStart = std::chrono::steady_clock::now();
        world.Step(static_cast<int>(matchSeconds / RoomWorld::kFrame));
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        gameSeconds = world.On(0, [] { return engine::Clock::Current().Time(); }) - gameStart;
    }
    std::vector<double> all;
    for (const FrameTimes& f : frames) all.insert(all.end(), f.seconds.begin(), f.seconds.end());
    if (all.empty()) {
        state.SkipWithError("no frame was timed");
        return;
    }
    std::sort(all.begin(), all.end());
    const auto stage = world.On(0, [] {
        const auto level = engine::RefCast<game::LevelManagerSurvival>(game::LevelManager::instance);
        return level ? level->currentCircleIndex : -1;
    });
    state.counters["clientFrameCpuMedian_ms"] = all[all.size() / 2] * 1000.0;
    state.counters["clientFrameCpuP90_ms"] = all[all.size() * 9 / 10] * 1000.0;
    state.counters["framesTimed"] = static_cast<double>(all.size());
    state.counters["gameTimeOverWallTime"] = gameSeconds / wall;
    state.counters["zoneStageReached"] = stage;
}
BENCHMARK(ThirtyPlayerSurvival)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
