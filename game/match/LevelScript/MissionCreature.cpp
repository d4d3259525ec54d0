/*
 * Implements the creature missions on top of the scene's creature manager, which holds the
 * counters; the missions keep none themselves. Set-up hands the mission to the manager, and each
 * status query reads the kill or capture count and puts it through CountRule against the current
 * entry's target. The three kinds differ only in which counters they pass and whether they may
 * fail.
 */
#include <game/match/LevelScript/MissionCreature.h>
#include <game/match/LevelScript/MissionCreatureBoth.h>
#include <game/match/LevelScript/MissionCreatureCapture.h>
#include <game/match/LevelScript/MissionCreatureKill.h>

#include <game/match/GameScene/AI/Creature/CreatureManager.h>

#include <base/Log.h>

namespace game {

namespace {

int Killed() {
    const engine::Ref<CreatureManager> manager = CreatureManager::intance;
    return manager ? manager->creatureKilled : 0;
}

int Captured() {
    const engine::Ref<CreatureManager> manager = CreatureManager::intance;
    return manager ? manager->creatureCaptured : 0;
}

}  // namespace

void MissionCreature::Serialize(engine::Archive& a) {
    Mission::Serialize(a);
    a.Field("missionKillEnemyLevelList", missionKillEnemyLevelList);
}

engine::FieldProblems MissionCreature::CheckFields() const { return NeedsEntries(missionKillEnemyLevelList, "missionKillEnemyLevelList"); }

const MissionCreatureLevel& MissionCreature::currentLevel() const { return CurrentEntry(missionKillEnemyLevelList); }

engine::Routine MissionCreature::SetupMissionData() {
    co_await engine::Seconds(0.5);
    // Looked up after the wait, so a manager that appears during that half second is still found.
    if (const engine::Ref<CreatureManager> manager = CreatureManager::intance) {
        manager->Setup(*this);
    } else {
        base::Log::Error("game.match", "the creature mission " + missionName + " has no creature manager in the scene");
    }
}

std::string MissionCreature::GetMissionDescription() { return WithTarget(currentLevel().targetCount); }

int MissionCreature::GetTotalProgress() { return currentLevel().targetCount; }

MissionStatus MissionCreature::CountRule(int done, bool canFail) {
    const int target = currentLevel().targetCount;
    // Tested first, so reaching the target wins even when no creature is left; a target of 0
    // completes at once.
    if (done >= target) return Report(MissionStatus::Completed);
    if (!canFail) return Report(MissionStatus::InProgress);
    const engine::Ref<CreatureManager> manager = CreatureManager::intance;
    // With target 10, 4 done, 3 alive and 2 pending, 4 + 5 = 9 falls short and the mission fails;
    // one more pending keeps it in progress. Without a manager nothing is left, so an unmet target
    // fails.
    const int left = manager ? manager->creatureAlive() + manager->pendingCreatureInGenerator() : 0;
    return Report(done + left >= target ? MissionStatus::InProgress : MissionStatus::Failed);
}

MissionStatus MissionCreatureKill::GetMissionStatus() { return CountRule(Killed(), true); }
int MissionCreatureKill::GetCurrentProgress() { return Killed(); }

MissionStatus MissionCreatureCapture::GetMissionStatus() { return CountRule(Captured(), true); }
int MissionCreatureCapture::GetCurrentProgress() { return Captured(); }

// The sum lets 3 kills and 2 captures meet a target of 5.
MissionStatus MissionCreatureBoth::GetMissionStatus() { return CountRule(Killed() + Captured(), false); }
int MissionCreatureBoth::GetCurrentProgress() { return Killed() + Captured(); }

}  // namespace game
