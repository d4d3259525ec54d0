// A team death match against the server's bots as the bot road plays it, in one process: one
// client (the room's master, so it runs every bot's brain) with one human and ten bots on the
// shipped warehouse map with its navigation mesh, over the loopback relay hub on the manual
// clock (as fast as the frames go, as with --fast). The bots patrol, hunt, shoot, die and
// respawn until the clock ends the match. Figures: game time over wall time, and the client's
// CPU per match minute.
#include <game/multiplayer/tests/RoomWorld.h>

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <character/CharacterTypes.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>
#include <netplay/TemplatePool.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::test::RoomWorld;

constexpr const char* kHumanPath = "Templates/BenchHuman";
constexpr int kBots = 10;
constexpr std::int64_t kMatchSeconds = 90;

class BenchHuman final : public game::MyPlayerController {};

/// The human stands where it spawned (a target for the other team's bots); bots come from
/// content.
class HumanPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        // Only the human is built in code. Other paths, such as the bots' prefab path set below,
        // go to the built-in pool.
        if (path != kHumanPath) return inner_.Instantiate(path, position, rotation);
        const Ref<SceneObject> o = SceneObject::Create("BenchHuman");
        o->GetTransform().SetPositionAndRotation(position, rotation);
        (void)o->AddComponent<netplay::NetView>();
        (void)o->AddComponent<game::HealthController>();
        (void)o->AddComponent<BenchHuman>();
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { engine::DestroyNow(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

void CopyWarehouse(const std::filesystem::path& root) { game::test::CopyShippedLevel(root, "DM_Warehouse"); }

/// The human on team 0 and ten bots, half on each team.
base::Json BotRecords() {
    // The records hold the line-up that the session's PartyManager carries into the match; UserId
    // doubles as the display name.
    const auto record = [](const std::string& user, bool bot, std::int64_t team, std::int64_t index) {
        return base::Json{{"UserId", user}, {"IsBot", bot}, {"Name", user}, {"TeamId", team}, {"PlayerIndex", index},
                          {"PlayerData", {{"currentPlayerId", "agent"}}}, {"EnemyKill", 0}, {"DeathCount", 0}};
    };
    base::Json records = base::Json::array({record("user0", false, 0, 0)});
    for (int b = 0; b < kBots; ++b) {
        // Even b goes to team 1 and odd b to team 0. The human already holds index 0 of team 0, so
        // bots there start at 1: b = 1 gives 1 and b = 9 gives 5, while on team 1 b = 8 gives 4.
        // That makes six players on team 0 and five on team 1.
        const std::int64_t team = b % 2 == 0 ? 1 : 0;
        records.push_back(record("bot" + std::to_string(b), true, team, team == 0 ? 1 + b / 2 : b / 2));
    }
    return records;
}

// Reads the clock of the calling thread, so both readings of a pair must be taken on the client's
// own thread, through RunOnEach, for their difference to mean anything.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BotTeamMatch(benchmark::State& state) {
    kit::RegisterCharacterTypes();
    game::RegisterGameTypes();
    RoomWorld world(1, {}, CopyWarehouse);
    world.clients.RunOnEach([](engine::Client&, std::size_t) {
        netplay::Network::SetTemplatePool(std::make_shared<HumanPool>());
        game::GameManager::UserId("user0");
        auto agent = std::make_shared<game::DBPlayerInfo>();
        agent->AssetId = "agent";
        // The human and the bots need different paths, because the pool tells them apart by path
        // alone.
        agent->playerPrefabPath = kHumanPath;
        agent->botPlayerPrefabPath = "Players/Bots/Male_0";
        game::GameData::intance().players = {agent};
        game::GameManager::currentGameMode(game::GameMode::DeathMatch);
        game::GameManager::MyTeamId = 0;
        game::GameManager::DeathMatchTimeInSeconds = kMatchSeconds;
        // Set far above what eleven players should score in 90 s, so that the time limit and not
        // the score ends the match.
        game::GameManager::DeathMatchTargetKill = 1000;
        game::GameManager::currentGameHasBotPlayer = true;
        // Counts the human only; the ten bots are not part of it, though they do appear in
        // playerControllers.
        game::GameManager::TotalActualPlayerCount = 1;
        const Ref<SceneObject> session = SceneObject::Create("Session");
        // The session object has to outlive the scene change into the level, since it holds the
        // player records.
        engine::KeepAcrossScenes(session);
        session->AddComponent<game::PartyManager>()->currentPlayerData = BotRecords();
    });
    world.SettleRegionSearch();
    if (!world.EnterOneGameRoom(1, "bot-bench")) {
        state.SkipWithError("the client did not reach the room");
        return;
    }
    // Ready means that the match timer runs and all eleven controllers (one human, ten bots)
    // exist, so loading and spawning stay out of the figures.
    const auto running = [&] {
        return world.On(0, [] {
            const auto level = game::LevelManager::instanceDeathMatch();
            return level && level->isGameTimerRunning && level->playerControllers.size() == 1 + kBots;
        });
    };
    if (!world.Until(running, 4000)) {
        state.SkipWithError("the bot match did not start");
        return;
    }
    double wall = 0, cpu = 0, gameSeconds = 0;
    for (auto _ : state) {
        const double gameStart = world.On(0, [] { return engine::Clock::Current().Time(); });
        double cpuStart = 0, cpuEnd = 0;
        // CPU is read outside the two wall clock readings, so the calls onto the client thread do
        // not add to the wall time.
        world.clients.RunOnEach([&](engine::Client&, std::size_t) { cpuStart = CpuSeconds(); });
        const auto wallStart = std::chrono::steady_clock::now();
        // The limit is a number of frames covering the match plus 10 s of slack: 100 game seconds,
        // which would be 2000 frames at 0.05 s each. Running out of frames makes the result false.
        const bool over = world.Until([&] { return world.On(0, [] { return game::GameManager::isGameOver; }); },
                                      static_cast<int>((kMatchSeconds + 10) / RoomWorld::kFrame));
        // These figures are assigned, not summed, which fits the single iteration the benchmark is
        // registered with.
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        world.clients.RunOnEach([&](engine::Client&, std::size_t) { cpuEnd = CpuSeconds(); });
        cpu = cpuEnd - cpuStart;
        gameSeconds = world.On(0, [] { return engine::Clock::Current().Time(); }) - gameStart;
        if (!over) {
            state.SkipWithError("the clock did not end the bot match");
            return;
        }
    }
    const auto deaths = world.On(0, [] {
        std::int64_t n = 0;
        for (const auto& p : game::LevelManager::instanceDeathMatch()->playerControllers) {
            // Empty entries in the controller list are skipped.
            if (p) n += p->deathCount;
        }
        return n;
    });
    // Above 1 the match ran faster than real time: 90 game seconds in 3 s of wall time give 30.
    state.counters["gameTimeOverWallTime"] = gameSeconds / wall;
    state.counters["matchGameSeconds"] = gameSeconds;
    // Scaled to a minute of game time: 4.5 s of CPU over 90 game seconds is 4.5 / 1.5 = 3.
    state.counters["clientCpuPerMatchMinute_s"] = cpu / (gameSeconds / 60.0);
    state.counters["deaths"] = static_cast<double>(deaths);
    world.clients.RunOnEach([](engine::Client&, std::size_t) { game::GameManager::currentGameHasBotPlayer = false; });
}
// One iteration only: the match is started before the loop and ends once, so a second pass would
// find the game already over.
BENCHMARK(BotTeamMatch)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
