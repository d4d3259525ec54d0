#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <netplay/NetView.h>
#include <netplay/Network.h>
#include <netplay/TemplatePool.h>

#include <sf_test/SocketRelay.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPath = "Templates/TeamPlayer";
constexpr std::size_t kClients = 3;

class TeamPlayer final : public MyPlayerController {};

/// The human player's object made in code: a view, the game's health component and the player.
class PlayerPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path != kPath) return inner_.Instantiate(path, position, rotation);
        const Ref<SceneObject> o = SceneObject::Create("TeamPlayer");
        o->GetTransform().SetPositionAndRotation(position, rotation);
        (void)o->AddComponent<netplay::NetView>();
        (void)o->AddComponent<HealthController>();
        (void)o->AddComponent<TeamPlayer>();
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { engine::DestroyNow(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

/// The team map: both team managers (the mineral-hunt one is the mode check's other half),
/// the scene data with one spawn point per team.
void WriteTeamMap(const std::filesystem::path& root) {
    std::ofstream(root / "scenes/Arena.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "tdm", "name": "LevelManagerDeathMatch", "components": [{"type": "LevelManagerDeathMatch"}]},
        {"id": "map", "name": "MapSceneDetails", "components": [{"type": "MapSceneDetails",
            "fields": {"team0SpawnPoints": ["#blue"], "team1SpawnPoints": ["#red"]}}]},
        {"id": "blue", "name": "BlueSpawn", "components": []},
        {"id": "red", "name": "RedSpawn", "components": []}]})";
}

base::Json Records(std::size_t count) {
    base::Json records = base::Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back({{"UserId", "user" + std::to_string(i)},
                           {"IsBot", false},
                           {"Name", "P" + std::to_string(i)},
                           {"TeamId", static_cast<std::int64_t>(i % 2)},
                           {"PlayerIndex", static_cast<std::int64_t>(i / 2)},
                           {"PlayerData", {{"currentPlayerId", "agent"}}},
                           {"EnemyKill", 0},
                           {"DeathCount", 0}});
    }
    return records;
}

/// Whether the clients meet on the lockstep hub (game time only) or on the relay served over
/// real sockets, where the room's server time is the wall clock's.
enum class Relay { Lockstep, Sockets };

class TeamDeathMatch : public ::testing::TestWithParam<Relay> {
protected:
    void SetUp() override {
        if (relay) world.afterStep = [this] { relay->endpoint.Step(); };
        RegisterGameTypes();
        world.clients.RunOnEach([](engine::Client&, std::size_t i) {
            netplay::Network::SetTemplatePool(std::make_shared<PlayerPool>());
            GameManager::UserId("user" + std::to_string(i));
            auto agent = std::make_shared<DBPlayerInfo>();
            agent->AssetId = "agent";
            agent->playerPrefabPath = kPath;
            GameData::intance().players = {agent};
            GameManager::MyTeamId = static_cast<std::int64_t>(i % 2);
            GameManager::DeathMatchTimeInSeconds = 90;
            GameManager::DeathMatchTargetKill = 3;
            GameManager::currentGameHasBotPlayer = false;
            GameManager::useSpectatorMode = false;
            GameManager::TotalActualPlayerCount = 2;
            const Ref<SceneObject> session = SceneObject::Create("Session");
            engine::KeepAcrossScenes(session);
            session->AddComponent<PartyManager>()->currentPlayerData = Records(kClients);
        });
        world.SettleRegionSearch();
    }

    static Ref<LevelManagerDeathMatch> Level() { return LevelManager::instanceDeathMatch(); }
    double Remaining(std::size_t c) {
        return world.On(c, [] { return Level() ? Level()->currentGameTime->Value() : -1e9; });
    }

    std::unique_ptr<sf_test::SocketRelay> relay =
        GetParam() == Relay::Sockets ? std::make_unique<sf_test::SocketRelay>() : nullptr;
    RoomWorld world{kClients, relay ? relay->Transports() : net::room::TransportFactory{},
                    [](const std::filesystem::path& root) { WriteTeamMap(root); }};
};

TEST_P(TeamDeathMatch, TheMastersCachedStartRunsEveryClocksTogetherAndOnlyTheMasterEndsTheMatch) {
    ASSERT_TRUE(world.EnterOneGameRoom(2, "tdm-room"));
    // Both players spawn at their team's point and every client registers both.
    ASSERT_TRUE(world.Until([&] {
        for (std::size_t c = 0; c < 2; ++c) {
            if (!world.On(c, [] { return Level() && Level()->playerControllers.size() == 2; })) return false;
        }
        return true;
    }));
    for (std::size_t c = 0; c < 2; ++c) {
        world.On(c, [c] {
            EXPECT_EQ(Level()->team0PlayerControllers.size(), 1u);
            EXPECT_EQ(Level()->team1PlayerControllers.size(), 1u);
            ASSERT_TRUE(Level()->localPlayerController);
            EXPECT_EQ(Level()->localPlayerController->userId, "user" + std::to_string(c));
            EXPECT_EQ(Level()->playerControllers.front()->userId, "user0") << "sorted by user id";
            EXPECT_TRUE(Level()->localPlayerController->playerDamageManager->enableHealthSyncOverNetwrok);
            EXPECT_FLOAT_EQ(Level()->localPlayerController->healthController->currentHealth, 120.0f);
        });
    }
    // The master raises the start once; every client starts its clock at the shared moment.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Level()->isGameTimerRunning; }) &&
                                         world.On(1, [] { return Level()->isGameTimerRunning; }); }, 600));
    EXPECT_TRUE(world.Logged(0, "PlayerWait End 2/2"));
    EXPECT_NEAR(Remaining(0), Remaining(1), 0.2);
    EXPECT_GT(Remaining(0), 89.0);
    EXPECT_LE(Remaining(0), 90.0);
    EXPECT_TRUE(world.On(1, [] { return Level()->isGameLevelSetupCompleted && Level()->isGameStarted; }));

    // A third client joins 10 s later: the cached start gives it the late road and the true
    // remaining time, without an intro.
    world.Step(200);
    const auto localHeight = [&](std::size_t c) {
        return world.On(c, [] { return Level()->localPlayerController->Owner()->GetTransform().Position().y; });
    };
    const float heightBefore = localHeight(0);
    world.On(2, [] {
        GameManager::RoomId("tdm-room");
        GameManager::RoomPwd = "pw";
        RoomWorld::Manager().JoinGameRoom();
    });
    ASSERT_TRUE(world.Until([&] { return world.On(2, [] { return Level() && Level()->isGameTimerRunning; }); }, 600));
    EXPECT_NEAR(Remaining(2), Remaining(0), 0.2);
    EXPECT_LT(Remaining(2), 80.0);
    EXPECT_TRUE(world.Until([&] { return world.On(0, [] { return Level()->playerControllers.size() == 3; }); }));
    // The late joiner asks the others to stream their players again, on a view it does not own:
    // the first registered player's, so the master's own player moves up three nudges.
    EXPECT_TRUE(world.Until([&] { return localHeight(0) >= heightBefore + 0.02f; }));

    // The master's team reaches the target: it alone ends the match, once.
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [] {
            Level()->team0Score = 3;
            Level()->CheckGameOver();
            Level()->CheckGameOver();
        });
    }
    EXPECT_TRUE(world.On(0, [] { return GameManager::isGameOver; }));
    EXPECT_FALSE(world.On(1, [] { return GameManager::isGameOver; })) << "the others wait for the server's push";
    EXPECT_EQ(world.LogCount(0, "Game over pause due to WaitingForNetwork"), 1) << "no socket in this world";
    EXPECT_GE(world.LogCount(0, "Already Game Over"), 1);
    EXPECT_GE(world.LogCount(1, "Skip EmitReportGameOver I am not Master Client"), 1);
    EXPECT_FALSE(world.On(0, [] { return Level()->isGameTimerRunning; }));
}

INSTANTIATE_TEST_SUITE_P(Relays, TeamDeathMatch, ::testing::Values(Relay::Lockstep, Relay::Sockets),
                         [](const ::testing::TestParamInfo<Relay>& info) {
                             return info.param == Relay::Lockstep ? "Lockstep" : "Sockets";
                         });

}  // namespace
}  // namespace game::test
