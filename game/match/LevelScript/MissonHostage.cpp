/*
 * Answers a hostage mission's status and progress from the released and alive counters of the
 * scene's hostage manager, read afresh at each call, and hands the mission's own data to that
 * manager half a second after set-up begins.
 */
#include <game/match/LevelScript/MissonHostage.h>

#include <game/match/GameScene/AI/Hostages/HostageManager.h>

#include <base/Log.h>

namespace game {

void MissonHostage::Serialize(engine::Archive& a) {
    Mission::Serialize(a);
    a.Field("TargetHostages", TargetHostages);
    a.Field("HostageSpawnInfos", HostageSpawnInfos);
}

MissionStatus MissonHostage::GetMissionStatus() {
    const engine::Ref<HostageManager> manager = HostageManager::intance;
    // Without a manager both counts are 0, so a positive target reads as failed and a target of 0
    // as completed.
    const int released = manager ? manager->TotalReleasedHostages : 0;
    const int alive = manager ? manager->TotalAliveHostages : 0;
    // Released hostages are tested first: once the target is reached, the number still alive no
    // longer matters.
    if (released >= TargetHostages) return Report(MissionStatus::Completed);
    return Report(alive >= TargetHostages ? MissionStatus::InProgress : MissionStatus::Failed);
}

engine::Routine MissonHostage::SetupMissionData() {
    co_await engine::Seconds(0.5);
    if (const engine::Ref<HostageManager> manager = HostageManager::intance) {
        manager->Setup(*this);
    } else {
        base::Log::Error("game.match", "the hostage mission " + missionName + " has no hostage manager in the scene");
    }
}

int MissonHostage::GetCurrentProgress() {
    const engine::Ref<HostageManager> manager = HostageManager::intance;
    return manager ? manager->TotalReleasedHostages : 0;
}

}  // namespace game
