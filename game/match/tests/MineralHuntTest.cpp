// Mineral hunt on the shipped warehouse map, over the lockstep relay: the master places the
// match's mineral table over the map's places (a share on each team's side, none in a spawn
// room, reachable from the centre, apart from each other), keeps the map in line with the
// table, scores pickups at once in a bot match and drops a carrier's points where it died.
#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/JsonVector.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/match/MineralHunt/Bot/BotPlayerController.h>
#include <game/match/MineralHunt/LevelManagerMineralHunt.h>
#include <game/match/MineralHunt/Mineral/MineralPointManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <engine/core/Random.h>
#include <engine/navigation/NavMesh.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>
#include <netplay/TemplatePool.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <filesystem>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPath = "Templates/HuntPlayer";

class HuntPlayer final : public MyPlayerController {};

class PlayerPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path != kPath) return inner_.Instantiate(path, position, rotation);
        const Ref<SceneObject> o = SceneObject::Create("HuntPlayer");
        o->GetTransform().SetPositionAndRotation(position, rotation);
        (void)o->AddComponent<netplay::NetView>();
        (void)o->AddComponent<HealthController>();
        (void)o->AddComponent<HuntPlayer>();
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { engine::DestroyNow(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

/// The shipped resources and the warehouse map (scene and navigation) as the world's "Arena".
void CopyWarehouse(const std::filesystem::path& root) { CopyShippedLevel(root, "DM_Warehouse"); }

base::Json NullTable(int count) {
    base::Json table = base::Json::object();
    for (int i = 0; i < count; ++i) {
        const std::string id = "m" + std::to_string(i);
        table[id] = base::Json{{"MineralPointId", id}, {"IsPlaced", false}, {"Position", nullptr}};
    }
    return table;
}

base::Json Record(const std::string& user, bool bot, std::int64_t team, std::int64_t index) {
    return base::Json{{"UserId", user}, {"IsBot", bot}, {"Name", user}, {"TeamId", team}, {"PlayerIndex", index},
                      {"PlayerData", {{"currentPlayerId", "agent"}}}, {"EnemyKill", 0}, {"DeathCount", 0}};
}

/// Every client of `world` in one room, client i with the local player "user<i>" on team 0, and
/// `records` as the match, in `mode`.
void Prepare(RoomWorld& world, GameMode mode, bool bots, const base::Json& records) {
    world.clients.RunOnEach([&](engine::Client&, std::size_t i) {
        RegisterGameTypes();
        engine::Random::Shared().Seed(11);
        netplay::Network::SetTemplatePool(std::make_shared<PlayerPool>());
        GameManager::UserId("user" + std::to_string(i));
        auto agent = std::make_shared<DBPlayerInfo>();
        agent->AssetId = "agent";
        agent->playerPrefabPath = kPath;
        agent->botPlayerPrefabPath = "Players/Bots/Male_0";
        GameData::intance().players = {agent};
        GameManager::currentGameMode(mode);
        GameManager::MyTeamId = 0;
        GameManager::MineralHuntMatchTimeInSeconds = 90;
        GameManager::DeathMatchTimeInSeconds = 90;
        GameManager::DeathMatchTargetKill = 50;
        GameManager::currentGameHasBotPlayer = bots;
        GameManager::useSpectatorMode = false;
        GameManager::isGameOver = false;
        GameManager::TotalActualPlayerCount = static_cast<std::int64_t>(world.clients.Count());
        const Ref<SceneObject> session = SceneObject::Create("Session");
        engine::KeepAcrossScenes(session);
        const Ref<PartyManager> party = session->AddComponent<PartyManager>();
        party->currentPlayerData = records;
        party->currentMineralPointsData = NullTable(10);
    });
    world.SettleRegionSearch();
    ASSERT_TRUE(world.EnterOneGameRoom(world.clients.Count(), "hunt-room"));
    for (std::size_t c = 0; c < world.clients.Count(); ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [] { return LevelManager::instanceDeathMatch() && LevelManager::instanceDeathMatch()->isGameLevelSetupCompleted; }); }, 800))
            << "client " << c;
    }
}

class MineralHunt : public ::testing::Test {
protected:
    void SetUp() override { Prepare(world, GameMode::MineralHuntMode, bots, base::Json::array({Record("user0", false, 0, 0)})); }
    void TearDown() override {
        world.clients.RunOnEach([](engine::Client&, std::size_t) { GameManager::currentGameHasBotPlayer = false; });
    }

    static Ref<LevelManagerMineralHunt> Level() { return LevelManager::instanceMineralHunt(); }
    static MineralPointManager& Points() { return *Level()->mineralPointManager; }
    static base::Json& Table() { return PartyManager::instance->currentMineralPointsData; }
    /// The place group ("team0", "team1", "common") nearest to `at`.
    static std::string GroupOf(glm::vec3 at) {
        std::string best;
        float bestDistance = 1e9f;
        const MineralPointManager& m = Points();
        for (const auto& [name, list] : {std::pair{"team0", &m.team0BlueMineralSpawnPoint}, std::pair{"team1", &m.team1RedMineralSpawnPoint},
                                          std::pair{"common", &m.commonMineralSpawnPoint}}) {
            for (const auto& place : *list) {
                const float d = glm::distance(place->GetTransform().Position(), at);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = name;
                }
            }
        }
        return best;
    }

    bool bots = true;
    RoomWorld world{1, {}, CopyWarehouse};
};

TEST_F(MineralHunt, TheMasterSpreadsANullTableOverTheMapOutsideTheSpawnRoomsAndReportsItOnline) {
    world.On(0, [] {
        ASSERT_TRUE(Level());
        EXPECT_FALSE(LevelManager::instanceDeathMatch() != Level()) << "the death match manager removed itself";
        ASSERT_EQ(Points().totalMineralOnMap(), 10);
        int team0 = 0;
        int team1 = 0;
        const Ref<MapSceneDetails> map = MapSceneDetails::instance;
        ASSERT_TRUE(map);
        for (const auto& point : Points().mineralPointObjects) {
            const glm::vec3 at = point->Owner()->GetTransform().Position();
            SCOPED_TRACE(point->mineralId);
            EXPECT_EQ(point->Owner()->Name(), "MineralPoint_" + point->mineralId);
            EXPECT_FALSE(map->team0SpawnRoomArea->IsPointInside(at));
            EXPECT_FALSE(map->team1SpawnRoomArea->IsPointInside(at));
            EXPECT_EQ(engine::NavMesh::CalculatePath(Points().centerValidPoint, at).status, engine::NavPathStatus::Complete);
            for (const auto& other : Points().mineralPointObjects) {
                if (other == point) continue;
                EXPECT_GE(glm::distance(other->Owner()->GetTransform().Position(), at), 1.5f - 1e-3f);
            }
            const std::string group = GroupOf(at);
            team0 += group == "team0";
            team1 += group == "team1";
            const base::Json& entry = Table()[point->mineralId];
            EXPECT_TRUE(base::json::GetBool(entry, "IsPlaced"));
            bool ok = true;
            EXPECT_LT(glm::distance(FromJsonVector(base::json::GetObject(entry, "Position"), ok), at), 1e-3f);
        }
        EXPECT_LE(team0, 3);
        EXPECT_LE(team1, 3);
        EXPECT_GE(team0 + team1, 1) << "the team sides take their share";
    });
    EXPECT_EQ(world.LogCount(0, "UPDATE_MINERAL_POINTS not sent"), 0) << "a bot match tells the server nothing";

    // Online, the master reports what it placed; an entry already on the map is not made twice.
    world.On(0, [] {
        GameManager::currentGameHasBotPlayer = false;
        Table()["m3"]["IsPlaced"] = false;
        Table()["extra"] = base::Json{{"MineralPointId", "extra"}, {"IsPlaced", false}, {"Position", nullptr}};
        Points().UpdateMineralObjects();
        EXPECT_EQ(Points().totalMineralOnMap(), 11);
    });
    EXPECT_EQ(world.LogCount(0, "Error : Mineral Object is already spawn mineralId : m3"), 1);
    EXPECT_EQ(world.LogCount(0, "UPDATE_MINERAL_POINTS not sent"), 1);

    // Ids that left the table go from the map at the next reconciliation.
    world.On(0, [] {
        Table().erase("m0");
        Table().erase("m1");
        Points().UpdateMineralObjects();
    });
    world.Step(3);
    world.On(0, [] {
        EXPECT_EQ(Points().totalMineralOnMap(), 9);
        EXPECT_FALSE(Points().FindMineralPoint("m0"));
    });
}

// When the places run out halfway, the points already made are still written placed into the
// table (and reported), so the next reconciliation neither makes them again nor loses them.
TEST_F(MineralHunt, PointsPlacedBeforeThePlacesRanOutStayPlacedInTheTable) {
    world.On(0, [] {
        Table() = base::Json::object();
        Points().UpdateMineralObjects();
    });
    world.Step(3);
    world.On(0, [] {
        ASSERT_EQ(Points().totalMineralOnMap(), 0);
        Points().commonMineralSpawnPoint.clear();
        Points().team1RedMineralSpawnPoint.clear();
        Table() = NullTable(10);
        Points().UpdateMineralObjects();
        EXPECT_EQ(Points().totalMineralOnMap(), 3) << "team 0's share only";
        int placed = 0;
        for (const auto& [id, entry] : Table().items()) placed += base::json::GetBool(entry, "IsPlaced");
        EXPECT_EQ(placed, 3);
        Points().UpdateMineralObjects();
        EXPECT_EQ(Points().totalMineralOnMap(), 5) << "the next pass places its own share of the rest";
    });
    EXPECT_GE(world.LogCount(0, "Error : Failed to spawn mineral on map"), 2);
    EXPECT_EQ(world.LogCount(0, "Error : Mineral Object is already spawn"), 0);
}

TEST_F(MineralHunt, ABotMatchScoresAPickupAtOnceAndACarriersDeathDropsItsPointsWhereItFell) {
    world.On(0, [] {
        const Ref<PlayerControllerParent> me = Level()->localPlayerController;
        ASSERT_TRUE(me);
        const Ref<MineralPointObject> point = Points().FindMineralPoint("m4");
        ASSERT_TRUE(point);
        point->OnTouchMineralPointObject(me);
        point->OnTouchMineralPointObject(me);  // a second touch of a collected point counts nothing
        EXPECT_EQ(Level()->team0Score, 1);
        EXPECT_EQ(me->mineralPointCount(), 1);
        EXPECT_FALSE(Table().contains("m4"));
        EXPECT_EQ(base::json::GetInt64(PartyManager::instance->currentTeamScoreData, "0"), 1);
        for (const char* id : {"m5", "m6"}) Points().FindMineralPoint(id)->OnTouchMineralPointObject(me);
        EXPECT_EQ(Level()->team0Score, 3);
    });
    world.Step(3);
    world.On(0, [] {
        EXPECT_EQ(Points().totalMineralOnMap(), 7) << "the master removed the collected points";
        for (const auto& p : Points().GetUnCollectedMinerals()) EXPECT_FALSE(p->isCollected());
        // The carrier dies in the open: its team loses the three, the killer's gains nothing.
        const Ref<PlayerControllerParent> me = Level()->localPlayerController;
        me->Owner()->GetTransform().SetPosition(glm::vec3(-10.0f, 0.0f, 6.0f));
        kit::Damage kill(1000);
        me->healthController->TakeDamage(kill);
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Points().totalMineralOnMap() == 10; }); }, 200));
    world.On(0, [] {
        EXPECT_EQ(Level()->team0Score, 0);
        EXPECT_EQ(Level()->team1Score, 0);
        EXPECT_EQ(Level()->localPlayerController->mineralPointCount(), 0);
        const glm::vec3 fell = ExtentionMethods::GetNearestPointOnNavMesh(glm::vec3(-10.0f, 0.0f, 6.0f), 5.0f);
        for (const char* id : {"m4", "m5", "m6"}) {
            SCOPED_TRACE(id);
            const Ref<MineralPointObject> back = Points().FindMineralPoint(id);
            ASSERT_TRUE(back);
            // The first at the spot itself, the others on the first free spots of the rings.
            EXPECT_LT(glm::distance(back->Owner()->GetTransform().Position(), fell), 3.1f);
            EXPECT_TRUE(base::json::GetBool(Table()[id], "IsPlaced"));
        }
        // A pickup by a dead player or after the end is dropped.
        const Ref<MineralPointObject> point = Points().FindMineralPoint("m7");
        point->OnTouchMineralPointObject(Level()->localPlayerController);
        EXPECT_TRUE(Table().contains("m7"));
    });
    EXPECT_TRUE(world.Logged(0, "id dead."));
}

TEST_F(MineralHunt, TheRingSearchTakesTheFirstFreeSpotAndTheClockAloneEndsTheMatch) {
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Level()->isGameStarted; }); }, 200));
    world.On(0, [] {
        const Ref<MineralPointObject> taken = Points().FindMineralPoint("m2");
        ASSERT_TRUE(taken);
        const glm::vec3 at = taken->Owner()->GetTransform().Position();
        ASSERT_TRUE(Points().SpawnMineralPointObjectAtPosition(at, std::string("ring")));
        const Ref<MineralPointObject> ring = Points().FindMineralPoint("ring");
        ASSERT_TRUE(ring);
        const glm::vec3 got = ring->Owner()->GetTransform().Position();
        // Ring 1 (0.75 m) overlaps the point there; ring 2's spots lie 1.5 m out.
        EXPECT_NEAR(glm::distance(glm::vec2(got.x, got.z), glm::vec2(at.x, at.z)), 1.5f, 0.05f);

        // No score ends mineral hunt; the clock does.
        Level()->team0Score = 12;
        Level()->CheckGameOver();
        EXPECT_FALSE(GameManager::isGameOver);
        *Level()->currentGameTime = 0.0;
        Level()->CheckGameOver();
        EXPECT_TRUE(GameManager::isGameOver);
    });
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// A team death match against bots: the master makes one bot per record at its team's point;
// bots stand idle until the start, then run their graph against the other team only, aim with
// a radius from the settings' table for the local player's level, and respawn at a team point
// after their death.
class BotMatch : public ::testing::Test {
protected:
    void SetUp() override {
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            GameManager::settingJson(base::Json{{"DeathMatchBot", {{"AimAccuracy", base::Json::array({
                base::Json{{"XPLevel", 10}, {"AimRadiusMin", 0.5}, {"AimRadiusMax", 1.5}},
                base::Json{{"XPLevel", 1}, {"AimRadiusMin", 1.5}, {"AimRadiusMax", 2.5}},
                base::Json{{"XPLevel", 5}, {"AimRadiusMin", 3.0}, {"AimRadiusMax", 4.0}}})}}}});
            GameManager::currentXPLevelNo = 6;
        });
        Prepare(world, GameMode::DeathMatch, true,
                base::Json::array({Record("user0", false, 0, 0), Record("bot1", true, 0, 1), Record("bot2", true, 1, 0)}));
    }
    void TearDown() override {
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            GameManager::currentGameHasBotPlayer = false;
            GameManager::settingJson(base::Json::object());
            GameManager::currentXPLevelNo = 1;
        });
    }
    static Ref<LevelManagerDeathMatch> Level() { return LevelManager::instanceDeathMatch(); }
    static Ref<BotPlayerController> Bot(const std::string& id) {
        return RefCast<BotPlayerController>(Level()->GetPlayerControllerByUserId(id));
    }

    RoomWorld world{1, {}, CopyWarehouse};
};

TEST_F(BotMatch, BotsFightTheOtherTeamAimByLevelAndRespawnAtTheirTeamsPoint) {
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Level()->playerControllers.size() == 3; }); }, 200));
    world.On(0, [] {
        for (const char* id : {"bot1", "bot2"}) {
            SCOPED_TRACE(id);
            const Ref<BotPlayerController> bot = Bot(id);
            ASSERT_TRUE(bot);
            EXPECT_TRUE(bot->isBot);
            ASSERT_TRUE(bot->vControlAIShooter && bot->vAIShooterManager && bot->fsmBehaviour);
            EXPECT_TRUE(bot->vControlAIShooter->isFindOtherTeamPlayer);
            EXPECT_EQ(bot->vControlAIShooter->playerTeamId, bot->playerTeamId);
            // Level 6: the row of level 5 applies.
            EXPECT_GE(bot->vAIShooterManager->AimAccuracyRadius, 3.0f);
            EXPECT_LE(bot->vAIShooterManager->AimAccuracyRadius, 4.0f);
            EXPECT_TRUE(bot->Owner()->CompareTag("OtherPlayer"));
            const Ref<MapSceneDetails> map = MapSceneDetails::instance;
            EXPECT_TRUE(map->SpawnRoomOf(bot->playerTeamId)->IsPointInside(bot->Owner()->GetTransform().Position()));
        }
        EXPECT_EQ(Bot("bot1")->miniMapFlags.empty(), false) << "a teammate shows on the map";
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Level()->isGameStarted && Bot("bot2")->fsmBehaviour->IsRunning(); }); }, 600));
    world.On(0, [] {
        EXPECT_EQ(Bot("bot2")->vControlAIShooter->GetWaypointArea(), MapSceneDetails::instance->team1_WayPoint);
        // The bot of team 1 dies far from its spawn room.
        const Ref<BotPlayerController> bot = Bot("bot2");
        bot->Owner()->GetTransform().SetPosition(glm::vec3(0.0f, 0.0f, 4.0f));
        kit::Damage kill(1000);
        bot->healthController->TakeDamage(kill);
    });
    // Reported 0.2 s later; respawning 2 s after the report, at a point 1.5 s after that.
    world.Step(20);  // 1 s
    world.On(0, [] {
        EXPECT_EQ(Bot("bot2")->deathCount, 1);
        EXPECT_EQ(Level()->team0Score, 1);
        EXPECT_FALSE(Bot("bot2")->isRespawning);
    });
    world.Step(30);  // 2.5 s
    world.On(0, [] { EXPECT_TRUE(Bot("bot2")->isRespawning); });
    world.Step(30);  // 4 s
    world.On(0, [] {
        const Ref<BotPlayerController> bot = Bot("bot2");
        EXPECT_TRUE(MapSceneDetails::instance->SpawnRoomOf(1)->IsPointInside(bot->Owner()->GetTransform().Position()));
        EXPECT_FALSE(bot->isPlayerDeath());
        EXPECT_TRUE(bot->isRespawning) << "active again only 1.5 s later";
    });
    world.Step(40);  // 6 s
    world.On(0, [] {
        const Ref<BotPlayerController> bot = Bot("bot2");
        EXPECT_FALSE(bot->isRespawning);
        EXPECT_EQ(bot->vControlAIShooter->GetWaypointArea(), MapSceneDetails::instance->team1_WayPoint);
        EXPECT_GE(bot->vAIShooterManager->AimAccuracyRadius, 3.0f);
    });
}

// Two players of one team against a bot, each on its own client: the bot thinks on the master
// only; the other client's copy follows its walk, dies with it and comes back where it respawned.
TEST(BotCopies, ABotsCopyReplaysItsOwnersWalkDeathAndRespawn) {
    RoomWorld world{2, {}, CopyWarehouse};
    Prepare(world, GameMode::DeathMatch, true,
            base::Json::array({Record("user0", false, 0, 0), Record("user1", false, 0, 1), Record("bot2", true, 1, 0)}));
    const auto bot = [] { return RefCast<BotPlayerController>(LevelManager::instanceDeathMatch()->GetPlayerControllerByUserId("bot2")); };
    const auto at = [&](std::size_t c) { return world.On(c, [&] { return bot()->Owner()->GetTransform().Position(); }); };
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [&] { return bot() && LevelManager::instanceDeathMatch()->isGameStarted; }); }, 800))
            << "client " << c;
    }
    const glm::vec3 spawn = at(0);
    ASSERT_TRUE(world.Until([&] { return glm::distance(at(0), spawn) > 3.0f; }, 600)) << "the master's bot never walked";
    world.On(0, [&] { EXPECT_TRUE(bot()->vControlAIShooter->IsOwner()); });
    world.On(1, [&] {
        EXPECT_FALSE(bot()->vControlAIShooter->IsOwner());
        EXPECT_FALSE(bot()->fsmBehaviour->IsEnabled()) << "the copy's graph does not think";
    });
    world.Step(10);
    EXPECT_LT(glm::distance(at(0), at(1)), 1.5f) << "the copy follows the owner's walk";
    EXPECT_GT(glm::distance(at(1), spawn), 2.0f);

    world.On(0, [&] {
        kit::Damage kill(1000);
        bot()->healthController->TakeDamage(kill);
    });
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return bot()->isPlayerDeath(); }); }, 100)) << "the copy dies with its owner";
    // Back at a team point 3.5 s after the report, active 1.5 s later.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return !bot()->isPlayerDeath() && !bot()->isRespawning; }); }, 300));
    world.Step(10);
    world.On(1, [&] { EXPECT_FALSE(bot()->isPlayerDeath()) << "the copy lives again"; });
    EXPECT_LT(glm::distance(at(0), at(1)), 1.5f) << "the copy stands where its owner respawned";
}

// A player staying in its spawn room after the start: silent for 8 s, warned until 15 s, then
// hurt 20 a second in ticks of about 5, until it leaves.
TEST_F(BotMatch, APlayerStayingInItsSpawnRoomIsWarnedThenHurtUntilItLeaves) {
    // From the start moment itself (the intro's count-down comes first).
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Level()->isGameTimerRunning && Level()->localPlayerController; }); }, 600));
    const auto health = [&] { return world.On(0, [] { return Level()->localPlayerController->healthController->currentHealth; }); };
    world.Step(140);  // 7 s
    EXPECT_FLOAT_EQ(health(), 120.0f);
    EXPECT_EQ(world.LogCount(0, "SpawnHouseValidation Give Damage"), 0);
    world.Step(180);  // 16 s
    EXPECT_LT(health(), 120.0f);
    EXPECT_GE(health(), 120.0f - 20.0f - 1e-3f);
    const int ticks = world.LogCount(0, "SpawnHouseValidation Give Damage");
    EXPECT_GE(ticks, 3);
    world.On(0, [] { Level()->localPlayerController->Owner()->GetTransform().SetPosition(glm::vec3(0.0f, 0.0f, 4.0f)); });
    world.Step(2);
    const float left = health();
    world.Step(60);
    EXPECT_FLOAT_EQ(health(), left) << "the check stopped when the player left";
    EXPECT_EQ(world.LogCount(0, "SpawnHouseValidation Give Damage"), ticks);
}

// Mineral hunt against a bot: the bot searches for the nearest point it can see, walks to it
// and picks it up by touching it; the pickup scores for its team at once.
TEST(MineralBots, ABotWalksToAPointItSeesAndScoresItForItsTeam) {
    RoomWorld world{1, {}, CopyWarehouse};
    Prepare(world, GameMode::MineralHuntMode, true, base::Json::array({Record("user0", false, 0, 0), Record("bot1", true, 1, 0)}));
    world.On(0, [] {
        // Only two points: one in front of the bot's spawn room, one across the map.
        base::Json& table = PartyManager::instance->currentMineralPointsData;
        const auto hunt = LevelManager::instanceMineralHunt();
        for (const auto& point : hunt->mineralPointManager->mineralPointObjects) {
            if (point) table.erase(point->mineralId);
        }
        hunt->mineralPointManager->UpdateMineralObjects();
        table["near"] = base::Json{{"MineralPointId", "near"}, {"IsPlaced", false}, {"Position", ToJsonVector(glm::vec3(20.0f, 0.0f, 2.0f))}};
        table["far"] = base::Json{{"MineralPointId", "far"}, {"IsPlaced", false}, {"Position", ToJsonVector(glm::vec3(-18.0f, 0.0f, 4.0f))}};
        hunt->mineralPointManager->UpdateMineralObjects();
    });
    world.Step(2);
    ASSERT_TRUE(world.On(0, [] { return LevelManager::instanceMineralHunt()->mineralPointManager->totalMineralOnMap() == 2; }));
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return LevelManager::instanceMineralHunt()->isGameStarted; }); }, 600));
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return LevelManager::instanceMineralHunt()->team1Score >= 1; }); }, 2400))
        << "the bot never collected a point";
    world.On(0, [] {
        const auto hunt = LevelManager::instanceMineralHunt();
        const auto bot = hunt->GetPlayerControllerByUserId("bot1");
        ASSERT_TRUE(bot);
        ASSERT_EQ(bot->mineralPointCount(), 1);
        EXPECT_EQ(base::json::ValueText(bot->mineralPointIds[0]), "near") << "the nearer point it could see";
        EXPECT_EQ(hunt->team0Score, 0);
    });
}

}  // namespace
}  // namespace game::test
