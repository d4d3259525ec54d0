// What the team match benchmarks share: the match records of their clients, and bringing every
// client into one match room with the clock running.
#pragma once

#include <game/multiplayer/tests/KitPlayers.h>

#include <game/match/GameScene/LevelManagerDeathMatch.h>

#include <base/Json.h>

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

/// One record per client "user<i>", alternating teams, each at its place in its team.
inline base::Json TeamRecords(std::size_t clients) {
    base::Json records = base::Json::array();
    for (std::size_t p = 0; p < clients; ++p) {
        records.push_back({{"UserId", "user" + std::to_string(p)}, {"IsBot", false}, {"Name", "P" + std::to_string(p)},
                           {"TeamId", static_cast<std::int64_t>(p % 2)}, {"PlayerIndex", static_cast<std::int64_t>(p / 2)},
                           {"PlayerData", {{"currentPlayerId", "agent"}}}, {"EnemyKill", 0}, {"DeathCount", 0}});
    }
    return records;
}

/// Every client in the room `roomId` on the level floor with its match clock running; false
/// (the benchmark skipped with the reason) otherwise.
inline bool StartTeamMatch(game::test::RoomWorld& world, benchmark::State& state, std::size_t clients,
                           const std::string& roomId) {
    world.SettleRegionSearch();
    if (!world.EnterOneGameRoom(clients, roomId)) {
        state.SkipWithError("the clients did not all reach the room");
        return false;
    }
    world.clients.RunOnEach([](engine::Client&, std::size_t) { (void)game::test::AddLevelFloor(); });
    const auto allRunning = [&] {
        for (std::size_t c = 0; c < clients; ++c) {
            const bool running = world.On(c, [] {
                const auto level = game::LevelManager::instanceDeathMatch();
                return level && level->isGameTimerRunning;
            });
            if (!running) return false;
        }
        return true;
    };
    if (!world.Until(allRunning, 2000)) {
        state.SkipWithError("the match did not start on every client");
        return false;
    }
    return true;
}

}  // namespace bench
