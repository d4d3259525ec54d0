/*
 * Implements the mineral mission: progress is the amount the mineral manager reports for the
 * target's mineral type, and reaching the target amount completes it. Set-up gets through to the
 * manager only on the room's master client, while status and progress read the local manager on
 * whichever client asks.
 */
#include <game/match/LevelScript/MissionMineral.h>

#include <game/match/GameScene/Mineral/MineralManager.h>

#include <base/Log.h>
#include <netplay/Network.h>

namespace game {

void MissionMineral::Serialize(engine::Archive& a) {
    Mission::Serialize(a);
    a.Field("missionMineralLevelList", missionMineralLevelList);
}

engine::FieldProblems MissionMineral::CheckFields() const { return NeedsEntries(missionMineralLevelList, "missionMineralLevelList"); }

const MissionMineralLevel& MissionMineral::currentLevel() const { return CurrentEntry(missionMineralLevelList); }

MissionStatus MissionMineral::GetMissionStatus() {
    return Report(GetCurrentProgress() >= currentLevel().target.amount ? MissionStatus::Completed : MissionStatus::InProgress);
}

engine::Routine MissionMineral::SetupMissionData() {
    co_await engine::Seconds(0.5);
    net::room::RoomClient* room = netplay::Network::Room();
    // Tested after the wait, so the role at that moment decides. Having no room ends the set-up
    // here too, and neither case logs an error.
    if (room == nullptr || !room->IsMasterClient()) co_return;  // the master places the minerals
    if (const engine::Ref<MineralManager> manager = MineralManager::intance) {
        manager->Setup(*this);
    } else {
        base::Log::Error("game.match", "the mineral mission " + missionName + " has no mineral manager in the scene");
    }
}

std::string MissionMineral::GetMissionDescription() { return WithTarget(currentLevel().target.amount); }

int MissionMineral::GetCurrentProgress() {
    const engine::Ref<MineralManager> manager = MineralManager::intance;
    // Only the target's own type is read; amounts of other minerals do not advance the mission.
    return manager ? manager->GetMineralData(currentLevel().target.mineralType).amount : 0;
}

int MissionMineral::GetTotalProgress() { return currentLevel().target.amount; }

}  // namespace game
