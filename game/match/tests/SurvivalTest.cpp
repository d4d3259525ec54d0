// Survival over the lockstep relay: the master draws every zone stage inside the one before and
// raises the start and each stage; every client follows the events, the zone hurts only the
// local player outside it, and fewer than two living teams end the match on the master. The
// plane picks its line from the room name and fires its events in flight order.
#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/CircleObject.h>
#include <game/match/GameScene/LevelManagerSurvival.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/SurvivalMapSceneDetails.h>
#include <game/match/GameScene/SurvivalPlaneController.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/player/MyPlayerDamageManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include "../../tests/TestClient.h"

#include <engine/content/Scenes.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>
#include <netplay/TemplatePool.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPath = "Templates/SurvivalPlayer";
constexpr std::size_t kClients = 2;

class SurvivalPlayer final : public MyPlayerController {};

/// A damage manager that keeps the hit reports it would send the server.
class RecordingDamageManager final : public MyPlayerDamageManager {
public:
    std::vector<base::Json> reports;
    void SendDamageOverNetwork(const kit::Damage& damage) override {
        if (damage.damageValue > 0) reports.push_back(DamageData(damage));
    }
};

class PlayerPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path != kPath) return inner_.Instantiate(path, position, rotation);
        const Ref<SceneObject> o = SceneObject::Create("SurvivalPlayer");
        o->GetTransform().SetPositionAndRotation(position, rotation);
        (void)o->AddComponent<netplay::NetView>();
        (void)o->AddComponent<HealthController>();
        (void)o->AddComponent<RecordingDamageManager>();
        (void)o->AddComponent<SurvivalPlayer>();
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { engine::DestroyNow(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

/// Three stages that shrink (70, 40, 15), a short delay before the first and a zone whose
/// damage per second does not divide evenly by its two checks a second; `extra` objects after.
void WriteSurvivalMap(const std::filesystem::path& root, const std::string& extra = "") {
    std::ofstream(root / "scenes/Arena.scene.json") << R"({"format": "scene/1", "objects": [)" << extra << R"(
        {"id": "zoneRoot", "name": "Zone", "children": [
            {"id": "zone", "name": "CircleObject", "scale": [400, 500, 400], "components": [{"type": "CircleObject"}]},
            {"id": "marker", "name": "CircleTarget"}]},
        {"id": "level", "name": "LevelManagerSurvival", "components": [{"type": "LevelManagerSurvival", "fields": {
            "circleStartDelay": 2, "updateFrequncePerSec": 2,
            "circleInfos": [
                {"circleLifeTime": 3, "circleRadius": 70, "circleShrinkTime": 1, "damagePerSec": 5, "circleCenter": [10, 0, -5]},
                {"circleLifeTime": 3, "circleRadius": 40, "circleShrinkTime": 1, "damagePerSec": 1},
                {"circleLifeTime": 100, "circleRadius": 15, "circleShrinkTime": 1, "damagePerSec": 2}],
            "circleObject": "#zone/CircleObject", "circleObjectTarget": "#marker"}}]}]})";
}

/// Client i of a survival match of two on "Arena": "user<i>" of team i, with the match's records.
void PrepareSurvivalClient(std::size_t i) {
    netplay::Network::SetTemplatePool(std::make_shared<PlayerPool>());
    GameManager::UserId("user" + std::to_string(i));
    GameManager::currentGameMode(GameMode::SurvivalMode);
    DeathMatchMap map;
    map.mapScene = "Arena";
    GameData::intance().survivalModeMaps = {map};
    GameManager::SurvivalModeNumberOfTeamInMatch = 2;
    GameManager::MyTeamId = static_cast<std::int64_t>(i);
    const Ref<SceneObject> session = SceneObject::Create("Session");
    engine::KeepAcrossScenes(session);
    session->AddComponent<PartyManager>()->currentPlayerData = MatchRecords(kClients);
}

class Survival : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameTypes();
        world.clients.RunOnEach([](engine::Client&, std::size_t i) { PrepareSurvivalClient(i); });
        world.SettleRegionSearch();
    }

    static Ref<LevelManagerSurvival> Level() { return RefCast<LevelManagerSurvival>(LevelManager::instance); }
    int Stage(std::size_t c) {
        return world.On(c, [] { return Level() ? Level()->currentCircleIndex : -99; });
    }

    /// Every client in one room, each bringing its own player in (client c's 100c metres east of
    /// the first stage's centre; the map's spawn comes with the level's scene data), until the start.
    void StartWithPlayers(const std::string& room) {
        ASSERT_TRUE(world.EnterOneGameRoom(kClients, room));
        for (std::size_t c = 0; c < kClients; ++c) {
            world.On(c, [c] {
                net::room::ObjectArray data{net::room::Value("user" + std::to_string(c))};
                (void)RoomWorld::Manager().NetworkInstantiatePrefab(kPath, glm::vec3(10.0f + 100.0f * c, 0, -5),
                                                                    glm::quat(1, 0, 0, 0), 0, netplay::Value(std::move(data)));
            });
        }
        ASSERT_TRUE(world.Until([&] { return world.On(1, [] { return Level() && Level()->isGameStarted; }); }, 600));
    }

    RoomWorld world{kClients, {}, [](const std::filesystem::path& root) { WriteSurvivalMap(root); }};
};

TEST_F(Survival, TheMastersStagesReachEveryClientAndTheZoneHurtsOnlyTheLocalPlayerOutside) {
    ASSERT_NO_FATAL_FAILURE(StartWithPlayers("survival-room"));
    // The drawn centres are the master's, on every client: each inside the stage before.
    const auto centres = [&](std::size_t c) {
        return world.On(c, [] {
            std::vector<glm::vec3> out;
            for (const CircleInfo& s : Level()->circleInfos) out.push_back(s.circleCenter);
            return out;
        });
    };
    const std::vector<glm::vec3> drawn = centres(0);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(centres(1), drawn);
    EXPECT_EQ(drawn[0], glm::vec3(10, 0, -5)) << "the first stage keeps the scene's centre";
    EXPECT_LE(glm::distance(drawn[1], drawn[0]), 30.0f + 1e-3f);
    EXPECT_LE(glm::distance(drawn[2], drawn[1]), 25.0f + 1e-3f);
    EXPECT_EQ(drawn[2].y, drawn[0].y);
    EXPECT_EQ(Stage(0), -1) << "no zone before the delay ends";

    // After the 10 s countdown and the 2 s delay the master raises stage 0, then 1 and 2.
    ASSERT_TRUE(world.Until([&] { return Stage(0) == 0 && Stage(1) == 0; }, 400));
    world.Step(30);  // the shrink (1 s) is over
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [] {
            const Ref<SceneObject> zone = Level()->circleObject->Owner();
            EXPECT_TRUE(zone->IsActiveSelf());
            EXPECT_NEAR(zone->GetTransform().LocalScale().x, 140.0f, 1e-3f);
            EXPECT_EQ(Level()->circleObjectTarget->GetTransform().LocalScale(), glm::vec3(80, 500, 80)) << "the marker shows the next stage";
        });
    }
    // Client 1's player stands 100 m from the centre: 5 per second at two checks gives 2 a check,
    // reported to the server as a hit from the zone.
    const auto reports = [&](std::size_t c) {
        return world.On(c, [] { return Level()->localPlayerController->Get<RecordingDamageManager>()->reports; });
    };
    const std::vector<base::Json> hits = reports(1);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits.back()["DamageValue"], 2);
    EXPECT_EQ(hits.back()["SenderId"], "CircleObject");
    EXPECT_EQ(hits.back()["ReceiverId"], "user1");
    EXPECT_TRUE(reports(0).empty()) << "the player inside is not hurt";

    ASSERT_TRUE(world.Until([&] { return Stage(1) == 2; }, 400));
    world.Step(140);  // past the last stage's shrink and far into its life
    EXPECT_EQ(Stage(1), 2);
    EXPECT_EQ(Stage(0), 2) << "the last stage stays in force";
    EXPECT_FALSE(world.On(0, [] { return Level()->circleObjectTarget->IsActiveSelf(); })) << "no next stage to mark";
    EXPECT_EQ(world.On(0, [] { return Level()->currentCircle()->circleRadius; }), 15.0f);

    // One team left: only the master ends the match.
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [] {
            Level()->GetPlayerControllerByUserId("user1")->healthController->currentHealth = 0;
            Level()->CheckGameOver();
        });
    }
    EXPECT_TRUE(world.Logged(0, "Game over raised"));
    EXPECT_TRUE(world.On(0, [] { return GameManager::isGameOver; }));
    EXPECT_FALSE(world.On(1, [] { return GameManager::isGameOver; }));
    EXPECT_TRUE(world.Logged(1, "Total Alive Team --------- 1"));
}

// The master's first stage can reach a client before that client's own delay clock ends (its
// estimate of the server's time runs a little behind): the zone still hurts its player outside.
TEST_F(Survival, AFirstStageThatComesBeforeTheDelayEndsStillStartsTheZone) {
    ASSERT_NO_FATAL_FAILURE(StartWithPlayers("survival-early"));
    // Client 1's count-down is over and its delay clock runs when the first stage's event comes.
    ASSERT_TRUE(world.Until([&] { return world.On(1, [] { return Level()->isGameTimerRunning; }); }, 600));
    ASSERT_EQ(Stage(1), -1);
    world.On(1, [] {
        Level()->StartCircle(net::room::ObjectArray{net::room::Value(LevelManager::ServerTime()), net::room::Value(0), net::room::Value()});
    });
    ASSERT_TRUE(world.Until([&] { return Stage(0) >= 0; }, 600));
    world.Step(30);
    const std::vector<base::Json> hits =
        world.On(1, [] { return Level()->localPlayerController->Get<RecordingDamageManager>()->reports; });
    ASSERT_FALSE(hits.empty()) << "the zone checks run on the client whose delay the stage cut short";
    EXPECT_EQ(hits.back()["SenderId"], "CircleObject");
}

// A survival map's own spawn list: the survival manager spawns each client's player at its
// place in the match's records (no story level's list is needed on the map).
TEST(SurvivalSpawn, EachPlayerStartsAtItsPlaceOfTheMapsOwnSpawnList) {
    RegisterGameTypes();
    const auto Level = [] { return RefCast<LevelManagerSurvival>(LevelManager::instance); };
    RoomWorld spawning{kClients, {}, [](const std::filesystem::path& root) {
        WriteSurvivalMap(root, R"({"id": "p0", "name": "Drop0", "position": [30, 0, 4]},
            {"id": "p1", "name": "Drop1", "position": [-30, 0, -4]},
            {"id": "map", "name": "SurvivalMapSceneDetails", "components": [{"type": "SurvivalMapSceneDetails",
                "fields": {"spawnPoints": ["#p0", "#p1"]}}]},)");
    }};
    spawning.clients.RunOnEach([](engine::Client&, std::size_t i) {
        PrepareSurvivalClient(i);
        // The agent whose template the survival manager spawns.
        auto agent = std::make_shared<DBPlayerInfo>();
        agent->AssetId = "agent";
        agent->playerPrefabPath = kPath;
        GameData::intance().players = {agent};
    });
    spawning.SettleRegionSearch();
    ASSERT_TRUE(spawning.EnterOneGameRoom(1, "survival-spawn"));
    // The master alone before the start, as at the first push of the players' records: no end.
    ASSERT_TRUE(spawning.Until([&] { return spawning.On(0, [&] { return Level() && Level()->localPlayerController; }); }, 400));
    spawning.On(0, [&] { Level()->CheckGameOver(); });
    EXPECT_FALSE(spawning.Logged(0, "Game over raised"));
    EXPECT_FALSE(spawning.On(0, [] { return GameManager::isGameOver; }));
    spawning.On(1, [] {
        GameManager::RoomId("survival-spawn");
        GameManager::RoomPwd = "pw";
        RoomWorld::Manager().JoinGameRoom();
    });
    ASSERT_TRUE(spawning.Until([&] { return spawning.ActiveScene(1) == "Arena"; }));
    for (std::size_t c = 0; c < kClients; ++c) {
        ASSERT_TRUE(spawning.Until([&] { return spawning.On(c, [&] { return Level() && Level()->localPlayerController; }); }, 400))
            << "client " << c << " spawned no player";
        spawning.On(c, [&] {
            const glm::vec3 at = Level()->localPlayerController->Owner()->GetTransform().Position();
            EXPECT_NEAR(at.x, c == 0 ? 30.0f : -30.0f, 0.5f);
            EXPECT_NEAR(at.z, c == 0 ? 4.0f : -4.0f, 0.5f);
        });
    }
}

TEST(SurvivalPlane, TheRoomNamePicksTheLineAndALongPauseFiresEachEventOnItsOwnStep) {
    EXPECT_EQ(SurvivalPlaneController::PathIndexFor("AB", 5), SurvivalPlaneController::PathIndexFor("BA", 5))
        << "the seed is the sum of the name's units (131 for both)";
    EXPECT_EQ(SurvivalPlaneController::PathIndexFor("AB", 0), -1);
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> line = SceneObject::Create("PlaneLine");
        const Ref<SurvivalPlanePath> path = line->AddComponent<SurvivalPlanePath>();
        path->startPoint = SceneObject::Create("StartPoint", line);
        path->endPoint = SceneObject::Create("EndPoint", line);
        path->endPoint->GetTransform().SetPosition({1000, 0, 0});
        const Ref<SurvivalPlaneController> plane = SceneObject::Create("Plane")->AddComponent<SurvivalPlaneController>();
        plane->pathList = {path};
        for (int i = 0; i < 40; ++i) client.Advance(0.02);  // the set-up waits half a second
        ASSERT_EQ(plane->currentPathIndex, 0);
        EXPECT_EQ(path->startPoint->GetTransform().Position().y, 250.0f) << "the line is moved to the flight height";
        EXPECT_FLOAT_EQ(plane->jumpEnableDistance, 100.0f);
        EXPECT_FLOAT_EQ(plane->jumpDisableDistance, 900.0f);

        std::vector<std::string> order;
        int steps = 0;
        (void)plane->OnPlaneFixedUpdate.AddListener([&] { ++steps; });
        for (const auto& entry : {std::pair{&plane->OnPlaneStart, "start"}, {&plane->OnPlaneJumpEnable, "enable"},
                                  {&plane->OnPlaneJumpDisable, "disable"}, {&plane->OnPlaneStop, "stop"}}) {
            const char* name = entry.second;  // clang 14 cannot capture a structured binding
            (void)entry.first->AddListener([&order, &steps, name] { order.push_back(std::string(name) + "@" + std::to_string(steps)); });
        }
        plane->StartPlane();
        client.Advance(0.02);
        ASSERT_EQ(order.size(), 1u);
        // A pause longer than the whole flight (1000 m at 15 m/s): the rest follow one a step.
        for (int i = 0; i < 10 && order.size() < 4; ++i) client.Advance(70.0);
        ASSERT_EQ(order.size(), 4u);
        for (std::size_t i = 1; i < order.size(); ++i) {
            EXPECT_EQ(std::stoi(order[i].substr(order[i].find('@') + 1)), std::stoi(order[i - 1].substr(order[i - 1].find('@') + 1)) + 1)
                << order[i];
        }
        EXPECT_EQ(order[0].substr(0, 5), "start");
        EXPECT_EQ(order[3].substr(0, 4), "stop");
        EXPECT_EQ(order[1].substr(0, 6), "enable");
        EXPECT_FALSE(plane->isMoving);
        EXPECT_NEAR(plane->Owner()->GetTransform().Position().x, 1000.0f, 1e-3f);
    });
}

// The plane's flight on the maps of a shipped survival map: the window's two ends as flags in
// their icons and colours, the plane as its heading (shown only while it flies), the flight
// line from the opening flag to the closing one on both maps; all gone once the plane has
// landed at the line's end and shrunk away.
TEST(SurvivalPlane, TheFlightShowsOnBothMapsUntilThePlaneIsGone) {
    RunGameClient([](engine::Client& client) {
        GameManager::currentGameMode(GameMode::SurvivalMode);
        ASSERT_TRUE(engine::Scenes::Load("Survival_Canyon").Ok());
        for (int i = 0; i < 40; ++i) client.Advance(0.02);  // the plane's set-up waits half a second
        const Ref<SurvivalPlaneController> plane = SurvivalPlaneController::intance;
        ASSERT_TRUE(plane && MiniMapManager::intance);
        // The map set-up comes after the player's spawn, later than the plane's: the line follows.
        ASSERT_TRUE(SurvivalMapSceneDetails::instance);
        SurvivalMapSceneDetails::instance->setupSceneDetails();
        MiniMapManager::intance->UpdateMapUI();
        ASSERT_EQ(plane->jumpEnableFlags.size(), 2u);
        ASSERT_EQ(plane->jumpDisableFlags.size(), 2u);
        ASSERT_EQ(plane->planeFlags.size(), 2u);
        for (std::size_t map = 0; map < 2; ++map) {
            SCOPED_TRACE(map);
            const Ref<MapFlag> from = plane->jumpEnableFlags[map];
            const Ref<MapFlag> to = plane->jumpDisableFlags[map];
            ASSERT_TRUE(from && to);
            EXPECT_TRUE(from->activeWithGameobject && to->activeWithGameobject);
            const Ref<ui::Image> icon = from->Owner()->FindInChildren<ui::Image>(true);
            ASSERT_TRUE(icon);
            EXPECT_NEAR(icon->GetColor().g, plane->jumpEnableColor.g, 1e-4f) << "the window's opening in its colour";
            const Ref<ui::Rect> line = map == 0 ? plane->localPlaneLine : plane->globalPlaneLine;
            ASSERT_TRUE(line);
            const glm::vec2 a = from->rectTransform()->AnchoredPosition();
            const glm::vec2 b = to->rectTransform()->AnchoredPosition();
            EXPECT_GT(glm::distance(a, b), 1.0f);
            EXPECT_NEAR(glm::distance(line->AnchoredPosition(), a), 0.0f, 1e-3f) << "the line starts at the opening flag";
            EXPECT_NEAR(line->SizeDelta().x, glm::distance(a, b), 1e-3f) << "and reaches the closing one";
            EXPECT_FLOAT_EQ(line->SizeDelta().y, 5.0f);
            const float angle = glm::degrees(std::atan2(b.y - a.y, b.x - a.x));
            const float turned = std::remainder(to->Owner()->GetTransform().LocalEulerAngles().z - (angle - 90.0f), 360.0f);
            EXPECT_NEAR(turned, 0.0f, 0.01f) << "the closing flag points along the flight";
            EXPECT_FALSE(plane->planeFlags[map]->target->IsActiveInHierarchy()) << "the plane shows only while it flies";
        }
        plane->StartPlane();
        client.Advance(0.02);
        EXPECT_TRUE(plane->planeFlags[0]->target->IsActiveInHierarchy());
        // The whole flight, then the ten seconds the plane takes to shrink away.
        for (int i = 0; i < 400 && plane->isMoving; ++i) client.Advance(0.1);
        ASSERT_FALSE(plane->isMoving);
        for (int i = 0; i < 120; ++i) client.Advance(0.1);
        EXPECT_TRUE(plane->jumpEnableFlags.empty() && plane->jumpDisableFlags.empty() && plane->planeFlags.empty());
        EXPECT_FALSE(plane->localPlaneLine || plane->globalPlaneLine);
        const auto& left = MiniMapManager::intance->localMap->staticFlags;
        EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                                 [](const Ref<MapFlag>& f) { return f && f->target && f->target->Name() == "JumpEnabelPoint"; }))
            << "the window's flags left the mini map";
    });
}

// The shipped survival maps carry the rules, the zone covering the map before its first stage,
// and the plane with every flight line of the map.
TEST(SurvivalMaps, EveryShippedSurvivalMapCarriesItsStagesZoneAndPlane) {
    for (const std::string map : {"Survival_Island", "Survival_Canyon"}) {
        SCOPED_TRACE(map);
        RunGameClient([&](engine::Client& client) {
            GameManager::currentGameMode(GameMode::SurvivalMode);
            ASSERT_TRUE(engine::Scenes::Load(map).Ok());
            for (int i = 0; i < 3; ++i) client.Advance(0.02);
            const Ref<LevelManagerSurvival> level = RefCast<LevelManagerSurvival>(LevelManager::instance);
            ASSERT_TRUE(level);
            ASSERT_FALSE(level->circleInfos.empty());
            ASSERT_TRUE(level->circleObject && level->circleObjectTarget);
            EXPECT_GT(level->circleObject->Owner()->GetTransform().LocalScale().x, 2.0f * level->circleInfos[0].circleRadius);
            const Ref<SurvivalPlaneController> plane = SurvivalPlaneController::intance;
            ASSERT_TRUE(plane);
            EXPECT_GE(plane->pathList.size(), 2u);
            for (const auto& path : plane->pathList) EXPECT_TRUE(path && path->startPoint && path->endPoint);
            EXPECT_TRUE(plane->planeCamera && plane->Model3d && plane->playerContainer);
        });
    }
}

}  // namespace
}  // namespace game::test
