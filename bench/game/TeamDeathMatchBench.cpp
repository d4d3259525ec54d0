// A team death match of ten game clients, five a side, in one process over the loopback relay
// hub on the manual clock (the clients run as fast as they can, as with --fast): each client
// spawns its kit character through the team manager, the master raises the cached start, every
// client runs the intro and the clock from the room's server time, and scripted players walk at
// the nearest opponent until the time is over and the master ends the match. Figures: game time
// over wall time for the match, the CPU of the client threads and of the driving thread (which
// runs the relay hub) per match minute.
#include <game/multiplayer/tests/KitPlayers.h>

#include "TeamMatchBench.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <character/CharacterTypes.h>
#include <engine/platform/InputSystem.h>
#include <netplay/TemplatePool.h>

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <time.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::test::RoomWorld;

constexpr const char* kPlayerPath = "Templates/TeamPlayer";
constexpr std::size_t kClients = 10;
// The match length is set on every client through DeathMatchTimeInSeconds and also bounds the wait
// for the end of the match, so changing it here moves both.
constexpr std::int64_t kMatchSeconds = 60;

// Adds nothing to its base; it gives the template pool a concrete controller type to attach to
// each character.
class BenchPlayer final : public game::MyPlayerController {};

/// Walks the local player at the nearest opponent, stopping 4 m short.
class Chaser final : public engine::Component {
protected:
    // Steers through the input axes instead of moving the transform, so the walk goes through the
    // same input path as a player's.
    void OnFrame() override {
        const auto level = game::LevelManager::instance;
        // Chaser is attached by the template pool, so a character that is not this client's own
        // can carry one too. Only the one whose owner is the local player gets past this line;
        // otherwise several would overwrite the same axes.
        if (!level || !level->localPlayerController || level->localPlayerController->Owner() != Owner()) return;
        const glm::vec3 at = Owner()->GetTransform().Position();
        // With no opponent in the list, best keeps this maximum and goal stays at the player's own
        // position, which the walk test below reads as standing still.
        float best = std::numeric_limits<float>::max();
        glm::vec3 goal = at;
        for (const auto& p : level->playerControllers) {
            if (!p || p->playerTeamId == level->localPlayerController->playerTeamId) continue;
            const glm::vec3 other = p->Owner()->GetTransform().Position();
            if (glm::distance(other, at) < best) {
                best = glm::distance(other, at);
                goal = other;
            }
        }
        glm::vec3 to = goal - at;
        // Height is dropped so that the stopping distance and the direction are measured along the
        // floor.
        to.y = 0;
        const bool walk = best < std::numeric_limits<float>::max() && glm::length(to) > 4.0f;
        // Normalizing only when walking keeps a zero vector, as when no opponent was found, out of
        // the division by its length.
        if (walk) to = glm::normalize(to);
        engine::Input::Current().SetAxis("Horizontal", walk ? to.x : 0.0f);
        engine::Input::Current().SetAxis("Vertical", walk ? to.z : 0.0f);
    }
};

// Writes the Arena scene: the level manager, the map details with two spawn lists, and ten spawn
// objects. The "#b0" style entries in the lists refer to the objects' ids, so both must be built
// from the same number.
void WriteTeamMap(const std::filesystem::path& root) {
    game::test::AddCharacterContent(root);
    std::string points0, points1, objects;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        points0 += std::string(i ? ", " : "") + "\"#b" + n + "\"";
        points1 += std::string(i ? ", " : "") + "\"#r" + n + "\"";
        // x runs -8, -4, 0, 4, 8 for i from 0 to 4, with the teams facing each other at z -14 and
        // 14. The leading comma is unconditional because these objects follow the map object in
        // the array.
        objects += ", {\"id\": \"b" + n + "\", \"name\": \"Blue" + n + "\", \"position\": [" + std::to_string(-8 + 4 * i) +
                   ", 0.1, -14], \"components\": []}";
        objects += ", {\"id\": \"r" + n + "\", \"name\": \"Red" + n + "\", \"position\": [" + std::to_string(-8 + 4 * i) +
                   ", 0.1, 14], \"components\": []}";
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // It does not create directories: root/scenes has to exist by now.
    std::ofstream(root / "scenes/Arena.scene.json")
        << R"({"format": "scene/1", "objects": [{"id": "tdm", "name": "LevelManagerDeathMatch", "components": [{"type": "LevelManagerDeathMatch"}]},)"
        << R"({"id": "map", "name": "MapSceneDetails", "components": [{"type": "MapSceneDetails", "fields": {"team0SpawnPoints": [)"
        << points0 << R"(], "team1SpawnPoints": [)" << points1 << "]}}]}" << objects << "]}";
}

// With the thread CPU clock this reads the calling thread's time, so it must be called on the
// thread being measured.
double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void TenPlayerTeamDeathMatch(benchmark::State& state) {
    kit::RegisterCharacterTypes();
    game::RegisterGameTypes();
    RoomWorld world(kClients, {}, WriteTeamMap);
    world.clients.RunOnEach([](engine::Client&, std::size_t i) {
        netplay::Network::SetTemplatePool(game::test::SyncedKitPool(kPlayerPath, [](const Ref<SceneObject>& o) {
            (void)o->AddComponent<BenchPlayer>();
            (void)o->AddComponent<Chaser>();
        }));
        game::GameManager::UserId("user" + std::to_string(i));
        auto agent = std::make_shared<game::DBPlayerInfo>();
        agent->AssetId = "agent";
        agent->playerPrefabPath = kPlayerPath;
        game::GameData::intance().players = {agent};
        // Must follow the same rule as TeamRecords: client 3 is "user3", team 1, second place in
        // that team.
        game::GameManager::MyTeamId = static_cast<std::int64_t>(i % 2);
        game::GameManager::DeathMatchTimeInSeconds = kMatchSeconds;
        game::GameManager::DeathMatchTargetKill = 50;
        game::GameManager::TotalActualPlayerCount = static_cast<int>(kClients);
        const Ref<SceneObject> session = SceneObject::Create("Session");
        // The session object has to outlive the change to the match scene, since it holds the
        // match records.
        engine::KeepAcrossScenes(session);
        session->AddComponent<game::PartyManager>()->currentPlayerData = bench::TeamRecords(kClients);
    });
    if (!bench::StartTeamMatch(world, state, kClients, "tdm-bench")) return;
    double wall = 0, driverCpu = 0, clientCpu = 0, gameSeconds = 0;
    std::vector<double> cpuStart(kClients), cpuEnd(kClients);
    for (auto _ : state) {
        const double gameStart = world.On(0, [] { return engine::Clock::Current().Time(); });
        // Each client reads its own thread's clock and writes its own element. These readings lie
        // outside the driver's interval at both ends, so collecting them is not charged to the
        // relay hub figure.
        world.clients.RunOnEach([&](engine::Client&, std::size_t i) { cpuStart[i] = CpuSeconds(CLOCK_THREAD_CPUTIME_ID); });
        const double driverStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto wallStart = std::chrono::steady_clock::now();
        // Ten game seconds of slack: at 50 ms a frame, 70 s gives about 1400 steps before the wait
        // gives up.
        const bool over = world.Until([&] { return world.On(0, [] { return game::GameManager::isGameOver; }); },
                                      static_cast<int>((kMatchSeconds + 10) / RoomWorld::kFrame));
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        driverCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - driverStart;
        world.clients.RunOnEach([&](engine::Client&, std::size_t i) { cpuEnd[i] = CpuSeconds(CLOCK_THREAD_CPUTIME_ID); });
        gameSeconds = world.On(0, [] { return engine::Clock::Current().Time(); }) - gameStart;
        if (!over) {
            state.SkipWithError("the master did not end the match");
            return;
        }
    }
    for (std::size_t i = 0; i < kClients; ++i) clientCpu += cpuEnd[i] - cpuStart[i];
    // Scales by the game time actually played: 3.1 s of CPU over 62 game seconds is reported as
    // 3.0 s per match minute.
    const double minutes = gameSeconds / 60.0;
    state.counters["gameTimeOverWallTime"] = gameSeconds / wall;
    state.counters["matchGameSeconds"] = gameSeconds;
    state.counters["relayHubCpuPerMatchMinute_s"] = driverCpu / minutes;
    state.counters["clientCpuPerMatchMinute_s"] = clientCpu / minutes;
    state.counters["gameOverOnMaster"] = world.LogCount(0, "Game over pause due to WaitingForNetwork") +
                                         world.LogCount(0, "Game over raised");
}
// One iteration, because the room is set up outside the timed loop and nothing in the loop resets
// isGameOver for another match.
BENCHMARK(TenPlayerTeamDeathMatch)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
