// The helicopter sequences on real frames: the drop lands the squad and starts the level 9 s
// after its take-down, the pick-up at the last reach point reports the end exactly once 8 s
// after its take-up, a level without a drop starts 2 s after its set-up, routes fly their legs
// in order (leg 0 only, a held leg, a route bound to no sequence) and turbulence adds up.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/Indicator/ReachPoint.h>
#include <game/match/Indicator/ReachPointManager.h>
#include <game/match/LevelScript/Level.h>
#include <game/match/Other/Helicopter/Choper.h>
#include <game/match/Other/Helicopter/ChoperManager.h>
#include <game/match/Other/Helicopter/ChoperPath.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <character/CharacterTypes.h>
#include <engine/content/Builtin.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// Records the mission set-ups and the starts the sequences ask for; its own set-up stays off.
class WatchedLevel final : public LevelManager {
public:
    // Ends at once, so the level's real set-up never runs and the sequences alone decide what
    // happens.
    engine::Routine SetupingLevel() override { co_return; }
    // Counts and finishes without waiting, so a caller that waits for the set-up goes straight on.
    engine::Routine SetupMissionData() override {
        ++setUps;
        co_return;
    }
    // Keeps the time of each start instead of a count: the size tells how often the level started,
    // the value how long after its trigger. The base version isn't called, so no real start
    // follows.
    void EmitStartGameRoomEvent() override { startedAt.push_back(engine::Clock::Current().Time()); }
    int setUps = 0;
    std::vector<double> startedAt;
};

Ref<SceneObject> Spot(const char* name, glm::vec3 at) {
    const Ref<SceneObject> o = SceneObject::Create(name);
    o->GetTransform().SetPosition(at);
    return o;
}

// Makes a leg that flies to a new object at end. Zero seconds suits leg 0, which just places the
// helicopter; hold stops the route after the leg until MoveToNextPath. Turning is off, so the
// tests need to check positions alone.
PathData Leg(const char* name, glm::vec3 end, float seconds, bool hold = false) {
    PathData leg;
    leg.PathName = name;
    leg.EndTransform = Spot(name, end);
    leg.Duration = seconds;
    leg.HoldAnimation = hold;
    leg.IsRotateToTarget = false;
    return leg;
}

/// A story scene with the helicopter, both routes, one reach point and the local player, the
/// game-over report counted from the party manager's offline log line.
struct HelicopterScene {
    Ref<WatchedLevel> level;
    Ref<ChoperManager> manager;
    Ref<Choper> choper;
    Ref<ChoperPath> drop;
    Ref<ChoperPath> pickup;
    Ref<ReachPointManager> chain;
    Ref<MyPlayerController> player;
    Ref<LevelSceneDetails> details;

    // Builds the whole scene before the first frame, so the components find each other when they
    // start. withDrop sets the level's drop flag and nothing else: both routes are there in either
    // case.
    explicit HelicopterScene(bool withDrop) {
        kit::RegisterCharacterTypes();
        // These are static and outlive a test, so they are set here and not taken as found. The
        // offline status leads the party manager to the log line that Reports counts.
        GameManager::currentGameMode(GameMode::StoryMode);
        GameManager::isTutorialOn = false;
        GameManager::isGameOver = false;
        GameManager::currentGamePlayingStatus = GamePlayingStatus::PlayingOffline;
        // A level without missions: completed once it ends.
        const Ref<Level> story = engine::Builtin::Load<Level>("Levels/Tutorial");
        GameData::intance().humanLevels = {story};
        // Index 0 serves both lists: the story level above and its scene details below.
        GameManager::StoryModeHumanLevelIndex = 0;
        (void)SceneObject::Create("Session")->AddComponent<PartyManager>();
        level = SceneObject::Create("Level")->AddComponent<WatchedLevel>();
        manager = SceneObject::Create("Helicopters")->AddComponent<ChoperManager>();
        manager->HelicopterObj = SceneObject::Create("Helicopter");
        choper = manager->HelicopterObj->AddComponent<Choper>();
        choper->ChoperObject = SceneObject::Create("Body", manager->HelicopterObj);
        drop = SceneObject::Create("DropRoute")->AddComponent<ChoperPath>();
        // Placed at the start, 2 s to the hover point, a hold there, then 2 s away. The end of the
        // hover leg starts the take-down, so that moment comes about 2 s after the route starts.
        drop->choperPaths = {Leg("Start", {0, 40, -60}, 0), Leg("Hover", {0, 5, 0}, 2, true), Leg("Away", {0, 40, 60}, 2)};
        (void)drop->choperPaths[1].OnCompleted.AddListener([c = choper] { c->StartTakeDown(); });
        drop->CameraContent = SceneObject::Create("DropCameras");
        pickup = SceneObject::Create("PickupRoute")->AddComponent<ChoperPath>();
        // The same shape as the drop, with the take-up bound to the hover leg instead.
        pickup->choperPaths = {Leg("Start", {60, 40, 0}, 0), Leg("Hover", {0, 5, 10}, 2, true), Leg("Away", {-60, 40, 0}, 2)};
        (void)pickup->choperPaths[1].OnCompleted.AddListener([c = choper] { c->StartTakeUp(); });

        details = SceneObject::Create("Details")->AddComponent<LevelSceneDetails>();
        details->humanLevels.resize(1);
        // The details name their level by its path, so it is taken from the loaded level and not
        // written out twice.
        details->humanLevels[0].levelObjectPath = story->Path();
        details->humanLevels[0].isHelicopterDropAvaialble = withDrop;
        details->humanLevels[0].helicopterDropPath = drop;
        details->humanLevels[0].helicopterPickupPath = pickup;

        chain = SceneObject::Create("Reach")->AddComponent<ReachPointManager>();
        const Ref<SceneObject> point = Spot("ReachPoint_0", {0, 0, 10});
        // A single point is the first and the last at once: it becomes active when the level
        // starts, and reaching it calls the pick-up.
        chain->reachPoints = {point->AddComponent<ReachPoint>()};

        const Ref<SceneObject> body = SceneObject::Create("Player");
        body->SetTag("Player");
        const Ref<HealthController> health = body->AddComponent<HealthController>();
        player = body->AddComponent<MyPlayerController>();
        // Wired by hand, because the pick-up makes the player immortal through this reference.
        player->healthController = health;
    }

    // Puts the shared state back for the next test. As a destructor it also runs when a failed
    // ASSERT leaves the test early.
    ~HelicopterScene() {
        GameManager::currentGamePlayingStatus = GamePlayingStatus::None;
        GameManager::isGameOver = false;
    }
    // A copy's destructor would reset the shared state while the original scene is still in use.
    HelicopterScene(const HelicopterScene&) = delete;
    HelicopterScene& operator=(const HelicopterScene&) = delete;
};

// Counts the matching lines, since the tests must tell one report from two, which a plain search
// of the log can't do.
int Reports(const base::LogCapture& log) {
    int n = 0;
    for (const base::LogLine& line : log.Lines()) n += line.text.find("Skip ReportGameOver") != std::string::npos ? 1 : 0;
    return n;
}

// Follows a level from the drop to the report. After the take-down the squad lands at 5 s and the
// level starts at 9 s; after the take-up the report comes at 8 s. Each moment is checked just
// before and just after it is due.
TEST(Helicopter, TheDropStartsTheLevelNineSecondsAfterItsTakeDownAndThePickUpReportsTheEndOnce) {
    RunGameClient([](engine::Client& client) {
        HelicopterScene scene(true);
        // Begins after the scene is built, so nothing logged during construction is counted.
        base::LogCapture log;
        Play(client, 0.1);
        scene.level->localPlayerController = scene.player;
        scene.player->DissolvePlayer(true, 0.3f);  // as the player starts while a helicopter exists
        // The second argument marks a drop, whose route must land the squad. The helicopter is
        // shown and placed at leg 0 within the call, which is why the next checks need no frame.
        scene.manager->StartChoperPath(scene.drop, true);
        EXPECT_TRUE(scene.manager->HelicopterObj->IsActiveSelf());
        EXPECT_LT(glm::distance(scene.manager->HelicopterObj->GetTransform().Position(), glm::vec3(0, 40, -60)), 0.01f);
        double takeDownAt = -1;
        // At most 200 frames of 0.02 s, or 4 s: twice the hover leg, so a take-down that never
        // comes fails the test instead of hanging it.
        for (int f = 0; f < 200 && takeDownAt < 0; ++f) {
            client.Advance(0.02);
            if (scene.choper->TakeDownStarted()) takeDownAt = engine::Clock::Current().Time();
        }
        ASSERT_GT(takeDownAt, 0) << "the hover leg ends in its 2 s and starts the take-down";
        EXPECT_TRUE(log.Contains("takeDownTimeline Called!"));
        // The index moves on as a leg ends, so while holding it already names the leg to fly next.
        EXPECT_EQ(scene.drop->pathIndex, 2) << "the route holds after the hover leg";
        Play(client, 4.9);
        EXPECT_FALSE(scene.manager->IsPlayerLanded);
        EXPECT_EQ(scene.level->setUps, 0);
        // 5.1 s after the take-down, just past the landing.
        Play(client, 0.2);
        EXPECT_TRUE(scene.manager->IsPlayerLanded);
        EXPECT_TRUE(log.Contains("OnPlayerLand Called!"));
        EXPECT_EQ(scene.level->setUps, 1) << "the missions are set up on landing";
        // Must have no effect the second time, or the missions would be set up twice.
        scene.choper->OnPlayerLand();  // a scene binding as well as the delayed call
        EXPECT_EQ(scene.level->setUps, 1) << "the landing runs once";
        // 4.9 + 0.2 + 4.0 = 9.1 s after the take-down, just past the start of the level.
        Play(client, 4.0);
        ASSERT_EQ(scene.level->startedAt.size(), 1U);
        EXPECT_NEAR(scene.level->startedAt[0] - takeDownAt, 9.0, 0.05);
        EXPECT_TRUE(scene.chain->reachPoints[0]->isActive) << "the first waypoint leads on";
        EXPECT_FALSE(scene.player->isPlayerDissolve) << "the player is back in sight";
        EXPECT_FALSE(scene.drop->CameraContent->IsActiveSelf());
        EXPECT_FALSE(scene.manager->HelicopterObj->IsActiveSelf()) << "it flew its last leg and went";

        // The level is won: its end waits for the pick-up.
        scene.level->GameOver();
        // The game counts as over at once, but with a helicopter and a pick-up route in the scene
        // the report is held back.
        EXPECT_TRUE(GameManager::isGameOver);
        EXPECT_EQ(Reports(log), 0);
        // Called directly in place of walking the player there; it puts the pick-up route in the
        // air.
        scene.chain->reachPoints[0]->OnPlayerReached();
        // The level is won by now, so the player must not die while waiting to board.
        EXPECT_TRUE(scene.player->healthController->isImmortal);
        EXPECT_EQ(scene.manager->CurrentChoperPath, scene.pickup);
        EXPECT_TRUE(scene.manager->HelicopterObj->IsActiveSelf());
        double takeUpAt = -1;
        for (int f = 0; f < 200 && takeUpAt < 0; ++f) {
            client.Advance(0.02);
            if (scene.choper->TakeUpStarted()) takeUpAt = engine::Clock::Current().Time();
        }
        ASSERT_GT(takeUpAt, 0);
        EXPECT_TRUE(scene.player->isPlayerDissolve) << "the squad boards";
        // The report is due 8 s after the take-up: none at 7.9 s, one at 8.1 s.
        Play(client, 7.9);
        EXPECT_EQ(Reports(log), 0);
        // Stays set until the squad is away and is then cleared, so that a later GameOver doesn't
        // wait for a pick-up again.
        EXPECT_TRUE(scene.details->humanLevels[0].isHelicopterPickupPointAvaialble);
        Play(client, 0.2);
        EXPECT_TRUE(scene.manager->IsPlayerAway);
        EXPECT_EQ(Reports(log), 1);
        EXPECT_FALSE(scene.details->humanLevels[0].isHelicopterPickupPointAvaialble);
        // Repeats both calls that can lead to a report, then plays 3 s so that a delayed second
        // one would show up too.
        scene.choper->OnPlayerAway();
        scene.level->GameOver();
        Play(client, 3.0);
        EXPECT_EQ(Reports(log), 1) << "exactly one game-over report";
        EXPECT_FALSE(scene.manager->HelicopterObj->IsActiveSelf());
    });
}

// With no landing to wait for, the missions are set up within the skip call and the level starts 2
// s later.
TEST(Helicopter, WithoutADropTheLevelStartsTwoSecondsAfterTheSkip) {
    RunGameClient([](engine::Client& client) {
        HelicopterScene scene(false);
        Play(client, 0.1);
        scene.level->localPlayerController = scene.player;
        // Hides the player first; otherwise the check that the start brings the player back would
        // pass without anything being done.
        scene.player->DissolvePlayer(true, 0.3f);
        const double skippedAt = engine::Clock::Current().Time();
        scene.manager->OnSkipChoperStartAnimation();
        EXPECT_EQ(scene.level->setUps, 1) << "the missions are set up at once";
        // None at 1.9 s, one at 2.1 s.
        Play(client, 1.9);
        EXPECT_TRUE(scene.level->startedAt.empty());
        Play(client, 0.2);
        ASSERT_EQ(scene.level->startedAt.size(), 1U);
        EXPECT_NEAR(scene.level->startedAt[0] - skippedAt, 2.0, 0.05);
        EXPECT_TRUE(scene.chain->reachPoints[0]->isActive);
        EXPECT_FALSE(scene.player->isPlayerDissolve);
        EXPECT_TRUE(scene.manager->CurrentChoperPath.IsNull()) << "no route was flown";
    });
}

// A scene that holds the end report back without a pick-up would never report a won level.
TEST(Helicopter, AWonLevelIsReportedAtOnceWhenTheSceneCannotPickTheSquadUp) {
    struct Case {
        const char* name;
        bool helicopter;
        bool pickupRoute;
        int reports;
    };
    // The report waits if both the helicopter and the route are there, hence 0; if either is
    // missing it comes within GameOver, hence 1.
    const Case cases[] = {{"helicopter and route", true, true, 0}, {"no pick-up route", true, false, 1}, {"no helicopter", false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunGameClient([&](engine::Client& client) {
            HelicopterScene scene(true);
            base::LogCapture log;
            // Both removals happen before the first frame, so the components start in a scene that
            // already lacks the part.
            if (!c.pickupRoute) scene.details->humanLevels[0].helicopterPickupPath = {};
            if (!c.helicopter) engine::DestroyNow(scene.manager->Owner());
            Play(client, 0.1);
            scene.level->GameOver();
            EXPECT_EQ(Reports(log), c.reports);
        });
    }
}

// Flies three routes one after another with the same helicopter, so each start must also take over
// cleanly from a finished route.
TEST(Helicopter, RoutesFlyTheirLegsInOrderHoldWhereTheySayAndLandWithoutABinding) {
    RunGameClient([](engine::Client& client) {
        HelicopterScene scene(true);
        Play(client, 0.1);
        // Leg 0 only: placed, both of its events, over at once with the helicopter hidden.
        const Ref<ChoperPath> single = SceneObject::Create("Single")->AddComponent<ChoperPath>();
        single->choperPaths = {Leg("Only", {5, 5, 5}, 0)};
        int started = 0, completed = 0;
        (void)single->choperPaths[0].OnStarted.AddListener([&] { ++started; });
        (void)single->choperPaths[0].OnCompleted.AddListener([&] { ++completed; });
        // Not a drop, so ending without a landing is fine. Both events and the end come within the
        // call, with no frame played.
        scene.manager->StartChoperPath(single, false);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(completed, 1);
        EXPECT_TRUE(single->IsOver());
        EXPECT_FALSE(scene.manager->HelicopterObj->IsActiveSelf());
        // Hiding the helicopter doesn't move it, so the place it was given can still be read.
        EXPECT_LT(glm::distance(scene.manager->HelicopterObj->GetTransform().Position(), glm::vec3(5, 5, 5)), 0.01f);

        // A held leg waits for the resume; each leg's camera shows it, a leg without one keeps it.
        const Ref<ChoperPath> held = SceneObject::Create("Held")->AddComponent<ChoperPath>();
        // Leg 1 holds after its second in the air; leg 2 has no camera of its own.
        held->choperPaths = {Leg("Start", {0, 10, 0}, 0), Leg("Wait", {10, 10, 0}, 1, true), Leg("On", {20, 10, 0}, 1)};
        held->choperPaths[0].VmCamera = SceneObject::Create("Cam0")->AddComponent<engine::RigCamera>();
        held->choperPaths[1].VmCamera = SceneObject::Create("Cam1")->AddComponent<engine::RigCamera>();
        scene.manager->StartChoperPath(held, false);
        // Leg 0 takes no time, so the call goes straight on to leg 1 and its camera is the one
        // showing.
        EXPECT_TRUE(held->choperPaths[1].VmCamera->Owner()->IsActiveSelf());
        EXPECT_FALSE(held->choperPaths[0].VmCamera->Owner()->IsActiveSelf());
        // One second of flight and two of waiting: the helicopter must still be at the end of leg
        // 1.
        Play(client, 3.0);
        EXPECT_EQ(held->pathIndex, 2);
        EXPECT_LT(glm::distance(scene.manager->HelicopterObj->GetTransform().Position(), glm::vec3(10, 10, 0)), 0.01f);
        scene.manager->MoveToNextPath();
        EXPECT_TRUE(held->choperPaths[1].VmCamera->Owner()->IsActiveSelf()) << "a leg without a camera keeps the last";
        scene.manager->MoveToNextPath();  // a second resume while the leg flies changes nothing
        Play(client, 1.1);
        // Three is one past the last leg, so the route is over. Had the second resume counted, a
        // leg would have been skipped.
        EXPECT_EQ(held->pathIndex, 3);
        EXPECT_FALSE(scene.manager->HelicopterObj->IsActiveSelf());

        // A drop route no leg of which starts the take-down still lands the squad.
        base::LogCapture log;
        const Ref<ChoperPath> unbound = SceneObject::Create("Unbound")->AddComponent<ChoperPath>();
        unbound->choperPaths = {Leg("Start", {0, 10, 0}, 0), Leg("Away", {0, 10, 30}, 1)};
        // Flown as a drop, though no leg is bound to the take-down. When the last leg ends after 1
        // s, the manager warns and lands the squad itself, since the level could not start
        // otherwise.
        scene.manager->StartChoperPath(unbound, true);
        Play(client, 1.1);
        EXPECT_TRUE(log.Contains("the drop route ended without its landing", base::LogLevel::Warning));
        EXPECT_TRUE(scene.manager->IsPlayerLanded);
        // One in total also shows that the two routes flown before, which were no drops, set up
        // nothing.
        EXPECT_EQ(scene.level->setUps, 1);
    });
}

// The two effects treat a repeated start differently: turbulence stacks, leaning does not.
TEST(Helicopter, TwoTurbulenceStartsShakeTwiceUntilItIsSwitchedOffAndLeaningRunsOnce) {
    RunGameClient([](engine::Client& client) {
        HelicopterScene scene(true);
        Play(client, 0.1);
        scene.choper->ActivateTurbulence();
        scene.choper->ActivateTurbulence();
        Play(client, 0.5);
        EXPECT_EQ(scene.choper->Shakers(), 2);
        // The shaking moves the body within its parent, so it adds to the route's movement and
        // doesn't disturb it.
        EXPECT_GT(glm::length(scene.choper->ChoperObject->GetTransform().LocalPosition()), 0.0f);
        // A single switch-off ends both shakers; they stop in the frames played next.
        scene.choper->DeactivateTurbulence();
        Play(client, 0.1);
        EXPECT_EQ(scene.choper->Shakers(), 0);

        // The second call must not add to the first: the body ends at 10 degrees, not 20.
        scene.choper->StartLean();
        scene.choper->StartLean();
        Play(client, 0.6);
        EXPECT_NEAR(scene.choper->ChoperObject->GetTransform().LocalEulerAngles().x, 10.0f, 0.01f);
        scene.choper->StopLean();
        // Half the time given to the lean is enough for the way back to level.
        Play(client, 0.3);
        EXPECT_NEAR(scene.choper->ChoperObject->GetTransform().LocalEulerAngles().x, 0.0f, 0.01f);
    });
}

}  // namespace
}  // namespace game::test
