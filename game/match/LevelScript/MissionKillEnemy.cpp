/*
 * Implements the kill mission as a comparison between the enemy manager's kill counter and the
 * current entry's target. Set-up passes the mission to that manager; status, progress and
 * description are worked out anew on each call, so they follow a change in the number of real
 * players.
 */
#include <game/match/LevelScript/MissionKillEnemy.h>

#include <game/match/GameScene/AI/Enemy/EnemyManager.h>

#include <base/Log.h>

namespace game {

void MissionKillEnemy::Serialize(engine::Archive& a) {
    Mission::Serialize(a);
    a.Field("missionKillEnemyLevelList", missionKillEnemyLevelList);
}

engine::FieldProblems MissionKillEnemy::CheckFields() const { return NeedsEntries(missionKillEnemyLevelList, "missionKillEnemyLevelList"); }

const MissionKillEnemyLevel& MissionKillEnemy::currentLevel() const { return CurrentEntry(missionKillEnemyLevelList); }

MissionStatus MissionKillEnemy::GetMissionStatus() {
    // With a target of 10, 9 kills are in progress and 10 or more are completed.
    return Report(GetCurrentProgress() >= currentLevel().targetKill ? MissionStatus::Completed : MissionStatus::InProgress);
}

engine::Routine MissionKillEnemy::SetupMissionData() {
    co_await engine::Seconds(0.5);
    if (const engine::Ref<EnemyManager> manager = EnemyManager::intance) {
        manager->Setup(*this);
    } else {
        base::Log::Error("game.match", "the kill mission " + missionName + " has no enemy manager in the scene");
    }
}

std::string MissionKillEnemy::GetMissionDescription() { return WithTarget(currentLevel().targetKill); }

int MissionKillEnemy::GetCurrentProgress() {
    const engine::Ref<EnemyManager> manager = EnemyManager::intance;
    // Without a manager the count is 0, so a target above 0 stays unmet.
    return manager ? manager->enemyKilled : 0;
}

int MissionKillEnemy::GetTotalProgress() { return currentLevel().targetKill; }

}  // namespace game
