/*
 * Checks how a story level is judged and set up: a `Level` asks its missions for their status, and
 * the level manager turns the answer into the game-over flag. Missions report through a base rule
 * that raises each event once per play, guarded by `isMissionCallbackCalled`. The scene tests
 * select a level by index in `GameManager`, load its scene and look up the entry that belongs to
 * that level. The last tests drive the mission kinds through the counters of their managers. The
 * `GameManager` values are static and outlive a test, so the tests that change the level index or
 * player count put them back to 0 at their end.
 */
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/Indicator/ReachPointManager.h>
#include <game/match/Other/Helicopter/ChoperManager.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/match/LevelScript/Level.h>
#include <game/match/LevelScript/Mission.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/content/Scenes.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/Sound.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

/// A mission whose status the test sets, reported through the base's once-per-play rule.
class ScriptedMission final : public Mission {
public:
    MissionStatus status = MissionStatus::InProgress;
    // Counts the queries, so a test can tell whether a pass over the missions stopped early.
    int asked = 0;
    MissionStatus GetMissionStatus() override {
        ++asked;
        // `Report` hands the status back unchanged and, on the way, raises the matching event if
        // the flag still allows it.
        return Report(status);
    }
};

// Tallies that the listeners write to by reference; a `Raised` has to stay alive and in place for
// as long as its mission can raise events.
struct Raised {
    int completed = 0;
    int failed = 0;
};

// Builds a mission with a fixed status and wires both of its events to `raised`. The cleared flag
// means that the first final status reported will raise its event.
engine::Ref<ScriptedMission> Scripted(MissionStatus status, Raised& raised) {
    engine::Ref<ScriptedMission> mission(new ScriptedMission());
    mission->status = status;
    mission->isMissionCallbackCalled = false;  // as the level manager leaves it after the set-up
    mission->OnMissionCompleted.AddListener([&raised] { ++raised.completed; });
    mission->OnMissionFailed.AddListener([&raised] { ++raised.failed; });
    return mission;
}

// The end rules: failure first, both passes asked every time, each event once per play.
TEST(StoryLevel, TheLevelEndsOnAFailedMissionOrWhenAllAreCompleted) {
    // `over` is the expected result of `isGameOver` and `completed` that of `isLevelCompleted`;
    // they differ when a failure ends the level.
    struct Case {
        const char* name;
        std::vector<MissionStatus> missions;
        bool over;
        bool completed;
    };
    // With no missions nothing is left to wait for, so the level is over and completed. In the
    // last row the failure decides: the level is over although another mission is still in
    // progress.
    const Case cases[] = {
        {"no missions", {}, true, true},
        {"all completed", {MissionStatus::Completed, MissionStatus::Completed}, true, true},
        {"one in progress", {MissionStatus::Completed, MissionStatus::InProgress}, false, false},
        {"one failed among completed", {MissionStatus::Completed, MissionStatus::Failed}, true, false},
        {"failed and in progress", {MissionStatus::Failed, MissionStatus::InProgress}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Ref<Level> level(new Level());
        // Sized once and never grown, because the listeners keep references to its elements and a
        // reallocation would leave them dangling.
        std::vector<Raised> raised(c.missions.size());
        std::vector<engine::Ref<ScriptedMission>> missions;
        for (std::size_t i = 0; i < c.missions.size(); ++i) {
            missions.push_back(Scripted(c.missions[i], raised[i]));
            level->missions.push_back(missions.back());
        }
        EXPECT_EQ(level->isGameOver(), c.over);
        // The same question is asked twice on purpose: the second call must give the same answer
        // and raise no event again.
        EXPECT_EQ(level->isGameOver(), c.over);
        EXPECT_EQ(level->isLevelCompleted(), c.completed);
        for (std::size_t i = 0; i < missions.size(); ++i) {
            // Missions behind a failed or unfinished one also reach 5, so none of the passes may
            // stop at the first mission that settles the answer.
            EXPECT_EQ(missions[i]->asked, 5) << i;  // two passes per isGameOver, one more
            EXPECT_EQ(raised[i].completed, c.missions[i] == MissionStatus::Completed ? 1 : 0) << i;
            EXPECT_EQ(raised[i].failed, c.missions[i] == MissionStatus::Failed ? 1 : 0) << i;
        }
    }
}

TEST(StoryLevel, AMissionRaisesNothingBeforeItsSetUpHasEndedAndOncePerPlay) {
    Raised raised;
    engine::Ref<ScriptedMission> mission = Scripted(MissionStatus::Completed, raised);
    mission->isMissionCallbackCalled = true;  // as loaded: its set-up has not ended
    engine::Ref<Level> level(new Level());
    level->missions = {mission};
    // This one fails, its flag is clear and it shares the tally, so a single query would show up
    // as a failed event.
    level->backgroundMissions = {Scripted(MissionStatus::Failed, raised)};
    // The set flag holds back the event only, not the status: the level already counts as
    // completed while the tally stays at zero.
    EXPECT_TRUE(level->isLevelCompleted());
    EXPECT_EQ(raised.completed, 0);
    mission->isMissionCallbackCalled = false;  // the next play's set-up has ended
    EXPECT_TRUE(level->isGameOver());
    EXPECT_TRUE(level->isGameOver());
    EXPECT_EQ(raised.completed, 1);
    EXPECT_EQ(raised.failed, 0) << "background missions are never asked";

    // A plain mission counts as completed and raises nothing, whatever its flag.
    Raised plainRaised;
    engine::Ref<Mission> plain(new Mission());
    // With the flag clear an event could get through, so the zero below shows that the base class
    // raises none by itself.
    plain->isMissionCallbackCalled = false;
    plain->OnMissionCompleted.AddListener([&plainRaised] { ++plainRaised.completed; });
    level->missions = {plain};
    EXPECT_TRUE(level->isGameOver());
    EXPECT_TRUE(level->isLevelCompleted());
    EXPECT_EQ(plainRaised.completed, 0);
    EXPECT_FALSE(plain->isProgressBased());
    // The base class stands at 1 of 1, in line with counting as completed.
    EXPECT_EQ(plain->GetCurrentProgress(), 1);
    EXPECT_EQ(plain->GetTotalProgress(), 1);
}

// A record push may reach the level manager before its missions are set up (a slow server's
// start arrives after the scene has loaded): nothing is counted then, so nothing is judged.
TEST(StoryLevel, NoGameOverIsJudgedBeforeTheMissionsAreSetUp) {
    RunGameClient([](engine::Client& client) {
        GameManager::StoryModeHumanLevelIndex = 1;
        const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
        ASSERT_TRUE(level);
        // The level belongs to the shared catalogue, so its own missions are kept aside and put
        // back at the end; otherwise later tests would meet the scripted one.
        const auto missions = level->missions;
        const auto background = level->backgroundMissions;
        Raised raised;
        level->missions = {Scripted(MissionStatus::Failed, raised)};
        level->backgroundMissions.clear();
        const engine::Ref<LevelManager> manager = engine::SceneObject::Create("level")->AddComponent<LevelManager>();
        GameManager::isGameOver = false;
        // The failed mission is already in place, so the flag stays false only because the manager
        // refuses to judge before its set-up has run.
        manager->CheckGameOver();
        EXPECT_FALSE(GameManager::isGameOver) << "judged before the set-up";

        engine::RoutineHandle setup = manager->StartRoutine(manager->SetupMissionData());
        // At most 400 frames of 0.02 s, 8 s in all: a set-up that never ends fails the next check
        // and does not hang the test.
        for (int f = 0; f < 400 && setup.IsRunning(); ++f) client.Advance(0.02);
        EXPECT_FALSE(setup.IsRunning());
        manager->CheckGameOver();
        EXPECT_TRUE(GameManager::isGameOver) << "a failed mission ends the level once set up";

        GameManager::isGameOver = false;
        // Putting the missions back also takes the scripted one out of the level. Its listeners
        // refer to the local `raised`, which is gone once this body returns.
        level->missions = missions;
        level->backgroundMissions = background;
        GameManager::StoryModeHumanLevelIndex = 0;
    });
}

// Every story level of the catalogue is a level asset of its own, the same instance by path
// as in the catalogue, and its scene holds the entry that spawns the player for it.
TEST(StoryLevel, EveryCatalogueLevelIsFoundByItsSceneAndSpawnsThePlayer) {
    RunGameClient([](engine::Client& client) {
        GameData& data = GameData::intance();
        ASSERT_EQ(data.humanLevels.size(), 4u);
        // The level at index 0 is held to fewer rules than the others: it may lack missions and
        // music, and the checks after the `continue` do not apply to it.
        for (std::size_t i = 0; i < data.humanLevels.size(); ++i) {
            const engine::Ref<Level> level = data.humanLevels[i];
            ASSERT_TRUE(level);
            SCOPED_TRACE(level->levelName);
            // Compares addresses, not contents: loading by path must give the very object the
            // catalogue holds, so that state set on one is seen through the other.
            EXPECT_EQ(engine::Builtin::Load<Level>(level->Path()).Get(), level.Get());
            EXPECT_FALSE(level->missions.empty() && i != 0) << "a story level has missions";
            EXPECT_TRUE(i == 0 || level->backgroundMusic) << "a story level has its music";
            // The index has to be set before the scene loads, because the scene's details choose
            // their entry by the currently selected level.
            GameManager::StoryModeHumanLevelIndex = static_cast<std::int64_t>(i);
            ASSERT_TRUE(engine::Scenes::Load(level->levelScene).Ok());
            for (int f = 0; f < 3; ++f) client.Advance(0.02);
            // Read again on each pass, since every loaded scene brings its own details object.
            const engine::Ref<LevelSceneDetails> details = LevelSceneDetails::instance;
            ASSERT_TRUE(details);
            // Null when the scene has no entry for the selected level, so it is checked before
            // use. The pointer leads into the details' own list and does not survive a change to
            // that list.
            LevelSceneData* entry = details->currentLevel();
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->levelObject().Get(), level.Get());
            ASSERT_FALSE(entry->spawnPoints.empty());
            for (const auto& point : entry->spawnPoints) EXPECT_TRUE(point);
            if (i == 0) continue;
            // Each story level has its level manager, its reach chain and the helicopter with
            // both routes.
            EXPECT_TRUE(LevelManager::instance);
            EXPECT_TRUE(ReachPointManager::instance);
            EXPECT_TRUE(ChoperManager::instance && ChoperManager::instance->Helicopter());
            EXPECT_TRUE(entry->isHelicopterDropAvaialble && entry->helicopterDropPath);
            EXPECT_TRUE(entry->isHelicopterPickupPointAvaialble && entry->helicopterPickupPath);
        }
        GameManager::StoryModeHumanLevelIndex = 0;
    });
}

TEST(StoryLevel, TheFirstEntryOfALevelWinsAndASceneWithoutOneSetsNothingUp) {
    RunGameClient([](engine::Client& client) {
        GameData& data = GameData::intance();
        GameManager::StoryModeHumanLevelIndex = 1;
        const std::string path = data.currentStoryLevel()->Path();
        const engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("details");
        const engine::Ref<LevelSceneDetails> details = holder->AddComponent<LevelSceneDetails>();
        ASSERT_EQ(LevelSceneDetails::instance.Get(), details.Get());
        LevelFlagData flag;
        flag.flagName = "Camp";
        // The list gets its final size before entries are filled in and their addresses compared,
        // as growing it later could move them.
        details->humanLevels.resize(3);
        details->humanLevels[0].levelObjectPath = "Levels/Level_2";
        details->humanLevels[1].levelObjectPath = path;
        // The flag has a name but no target, which is the case that the set-up logs and then
        // passes over.
        details->humanLevels[1].staticFlags = {flag};
        details->humanLevels[2].levelObjectPath = path;
        // Entries 1 and 2 carry the same path and entry 0 another one, so the search skips the
        // first and stops at the earlier of the two matches.
        EXPECT_EQ(details->currentLevel(), &details->humanLevels[1]);

        // The capture must exist before the routine starts, because the message is logged during
        // `StartRoutine`, before any frame is advanced.
        base::LogCapture capture;
        engine::RoutineHandle setup = holder->Get<LevelSceneDetails>()->StartRoutine(details->setupSceneDetails());
        EXPECT_TRUE(capture.Contains("Level MapFlag Target null : Camp"));
        EXPECT_TRUE(setup.IsRunning()) << "the set-up ends 0.5 s later";
        // Forty frames of 0.02 s allow 0.8 s, enough for the 0.5 s wait at the end of the set-up.
        for (int f = 0; f < 40 && setup.IsRunning(); ++f) client.Advance(0.02);
        EXPECT_FALSE(setup.IsRunning());

        // Removes both matching entries, so the list is not empty but holds only an entry for
        // another level.
        details->humanLevels.erase(details->humanLevels.begin() + 1, details->humanLevels.end());
        EXPECT_EQ(details->currentLevel(), nullptr);
        setup = details->StartRoutine(details->setupSceneDetails());
        EXPECT_TRUE(capture.Contains("Level Details not found in Scene Level", base::LogLevel::Error));
        EXPECT_FALSE(setup.IsRunning()) << "without an entry the set-up ends at once";
        GameManager::StoryModeHumanLevelIndex = 0;
    });
}

// A team map plays the selected story level's music at that level's volume, and leaves a
// source that already plays alone.
TEST(StoryLevel, ATeamMapPlaysTheCurrentStoryLevelsMusic) {
    RunGameClient([](engine::Client& client) {
        // The level index also matters on a team map: it picks the level whose music and volume
        // the map uses.
        GameManager::StoryModeHumanLevelIndex = 2;
        const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
        ASSERT_TRUE(level && level->backgroundMusic);
        ASSERT_TRUE(engine::Scenes::Load("DM_Warehouse").Ok());
        for (int f = 0; f < 3; ++f) client.Advance(0.02);
        const engine::Ref<MapSceneDetails> details = MapSceneDetails::instance;
        ASSERT_TRUE(details);
        details->setupSceneDetails();
        ASSERT_TRUE(details->BGMusicSource);
        EXPECT_TRUE(details->BGMusicSource->IsPlaying());
        EXPECT_TRUE(details->BGMusicSource->Loops());
        ASSERT_TRUE(details->BGMusicSource->Clip());
        EXPECT_EQ(details->BGMusicSource->Clip()->name, level->backgroundMusic->Name());
        EXPECT_FLOAT_EQ(details->BGMusicSource->Volume(), level->backgroundMusicVolume);

        // Another level is selected while the source is playing. `level` still refers to the one
        // at index 2, so the clip must remain that level's.
        GameManager::StoryModeHumanLevelIndex = 1;
        details->setupSceneDetails();
        EXPECT_EQ(details->BGMusicSource->Clip()->name, level->backgroundMusic->Name()) << "a playing source is left alone";
        GameManager::StoryModeHumanLevelIndex = 0;
    });
}

}  // namespace
}  // namespace game::test

#include <game/match/GameScene/AI/Creature/CreatureManager.h>
#include <game/match/GameScene/AI/Hostages/HostageManager.h>
#include <game/match/LevelScript/MissionCreatureBoth.h>
#include <game/match/LevelScript/MissionCreatureCapture.h>
#include <game/match/LevelScript/MissionCreatureKill.h>
#include <game/match/LevelScript/MissionKillEnemy.h>
#include <game/match/LevelScript/MissonHostage.h>

namespace game::test {
namespace {

// The kinds' rules over their managers' counters: creature kills and captures fail once the
// target is out of reach, kill-or-capture never fails, hostages fail when too few exist.
TEST(MissionKinds, StatusFollowsTheManagersCounters) {
    RunGameClient([](engine::Client&) {
        // The missions below are given no reference to these managers; they find them on their
        // own, so both must exist before a status is asked for.
        const engine::Ref<CreatureManager> creatures = engine::SceneObject::Create("c")->AddComponent<CreatureManager>();
        const engine::Ref<HostageManager> hostages = engine::SceneObject::Create("h")->AddComponent<HostageManager>();
        // Alive creatures are `spawned` less `killed` and `captured`, and `pending` are those
        // still to come.
        struct Case {
            const char* name;
            int killed, captured, spawned, pending;
            MissionStatus kill, capture, both;
        };
        // A target of 5 stays in reach while those already counted, those alive and those pending
        // add up to 5. Row one gives 2 + 1 + 0 = 3, so the kill mission fails; row two gives 2 + 1
        // + 2 = 5 and it goes on. Capturing has 0 + 1 + 2 = 3 there and fails.
        const Case cases[] = {
            {"two killed, one alive, none to come", 2, 0, 3, 0, MissionStatus::Failed, MissionStatus::Failed, MissionStatus::InProgress},
            {"two killed, one alive, two to come", 2, 0, 3, 2, MissionStatus::InProgress, MissionStatus::Failed, MissionStatus::InProgress},
            {"five killed", 5, 0, 5, 0, MissionStatus::Completed, MissionStatus::Failed, MissionStatus::Completed},
            {"three killed, two captured", 3, 2, 5, 0, MissionStatus::Failed, MissionStatus::Failed, MissionStatus::Completed},
            {"five captured", 0, 5, 5, 0, MissionStatus::Failed, MissionStatus::Completed, MissionStatus::Completed},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            creatures->creatureKilled = c.killed;
            creatures->creatureCaptured = c.captured;
            creatures->creatureSpawned = c.spawned;
            // Starts each case with a single fresh generator point, so `maxGenerate` of that one
            // point is the whole number still to come.
            creatures->generatorPoints.assign(1, GeneratorPoint{});
            auto info = std::make_shared<CreatureGeneratorInfo>();
            info->maxGenerate = c.pending;
            creatures->generatorPoints[0].generatorInfo = info;
            MissionCreatureLevel entry;
            entry.targetCount = 5;
            engine::Ref<MissionCreatureKill> kill(new MissionCreatureKill());
            engine::Ref<MissionCreatureCapture> capture(new MissionCreatureCapture());
            engine::Ref<MissionCreatureBoth> both(new MissionCreatureBoth());
            // The three kinds are handled through their common base, so that one loop gives them
            // the same single entry and the same target.
            for (MissionCreature* m : {static_cast<MissionCreature*>(kill.Get()), static_cast<MissionCreature*>(capture.Get()),
                                       static_cast<MissionCreature*>(both.Get())}) {
                m->missionKillEnemyLevelList = {entry};
            }
            EXPECT_EQ(kill->GetMissionStatus(), c.kill);
            EXPECT_EQ(capture->GetMissionStatus(), c.capture);
            EXPECT_EQ(both->GetMissionStatus(), c.both);
            // Kills and captures count alike here: three killed and two captured make a progress
            // of 5, which completes this kind while the other two fail.
            EXPECT_EQ(both->GetCurrentProgress(), c.killed + c.captured);
        }

        engine::Ref<MissonHostage> hostage(new MissonHostage());
        hostage->TargetHostages = 3;
        // The alive count is compared with the target of 3: with 2 the mission cannot succeed any
        // more, with 3 it can, and it completes when 3 have been released.
        hostages->TotalAliveHostages = 2;
        EXPECT_EQ(hostage->GetMissionStatus(), MissionStatus::Failed) << "the level holds too few";
        hostages->TotalAliveHostages = 3;
        EXPECT_EQ(hostage->GetMissionStatus(), MissionStatus::InProgress);
        hostages->TotalReleasedHostages = 3;
        EXPECT_EQ(hostage->GetMissionStatus(), MissionStatus::Completed);
    });
}

// The entry for the number of real players: index count - 1, clamped; the description's
// "#TARGET#" is that entry's target.
TEST(MissionKinds, TheCurrentEntryFollowsTheRealPlayerCount) {
    engine::Ref<MissionKillEnemy> mission(new MissionKillEnemy());
    // The placeholder appears twice, so replacing just its first occurrence would fail the
    // comparison.
    mission->missionDescription = "Kill #TARGET# enemies (#TARGET#)";
    for (int target : {4, 6, 9}) {
        MissionKillEnemyLevel entry;
        entry.targetKill = target;
        mission->missionKillEnemyLevelList.push_back(entry);
    }
    struct Case {
        int players;
        int target;
    };
    // No players gives index -1, raised to 0 and so the target 4; three players give index 2 and
    // the target 9; eight give index 7, lowered to the last entry, again 9.
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{2, 6}, Case{3, 9}, Case{8, 9}}) {
        GameManager::TotalActualPlayerCount = c.players;
        EXPECT_EQ(mission->GetTotalProgress(), c.target) << c.players;
        EXPECT_EQ(mission->GetMissionDescription(), "Kill " + std::to_string(c.target) + " enemies (" + std::to_string(c.target) + ")");
    }
    // A count of 0 selects the first entry, the one whose target is set to 0 below.
    GameManager::TotalActualPlayerCount = 0;
    mission->isMissionCallbackCalled = false;
    mission->missionKillEnemyLevelList[0].targetKill = 0;
    EXPECT_EQ(mission->GetMissionStatus(), MissionStatus::Completed) << "a target of 0 is met at once";
}

}  // namespace
}  // namespace game::test
