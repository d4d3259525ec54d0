/*
 * Fills prisons from a mission's records and tracks the releases. Setup matches each record to a
 * prison and has SpawnHostages clone random catalogue hostages at its places. Each hostage made
 * joins the shared list, whose size is the number of releases that completes the rescue, so Setup
 * has to run before a prison opens.
 */
#include <game/match/GameScene/AI/Hostages/HostageManager.h>

#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/AI/Hostages/Hostage.h>
#include <game/match/GameScene/AI/Hostages/Prison.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/LevelScript/MissonHostage.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";
}

void HostageManager::Serialize(engine::Archive& a) {
    a.Field("Prisons", Prisons);
    a.Field("TargetPosition", TargetPosition);
    a.Field("OnALLHostageRelased", OnALLHostageRelased);
}

void HostageManager::OnCreate() {
    if (!intance) intance = engine::Ref<HostageManager>(this);
}

void HostageManager::OnDestroyed() {
    Hostages.clear();
    // Only the registered manager clears the reference; destroying a duplicate leaves the first
    // one in place.
    if (intance.Get() == this) intance = {};
}

// The first prison with a matching id is used. An unknown id is logged and skipped, so the
// remaining records are still filled.
void HostageManager::Setup(const MissonHostage& mission) {
    for (const HostageSpawnInfo& info : mission.HostageSpawnInfos) {
        engine::Ref<Prison> found;
        for (const engine::Ref<Prison>& prison : Prisons) {
            if (prison && prison->prisonID == info.PrisonID) {
                found = prison;
                break;
            }
        }
        if (!found) {
            base::Log::Error(kLog, "Prison Id is Not Found" + std::to_string(info.PrisonID));
            continue;
        }
        SpawnHostages(found, info.TotalSpawn);
    }
}

void HostageManager::SpawnHostages(const engine::Ref<Prison>& prison, int count) {
    for (int i = 0; i < count; ++i) {
        // The size test comes first to keep the index in range. For a count of 5 and 3 places,
        // hostages 0 to 2 are made, and 3 and 4 are logged.
        if (static_cast<std::size_t>(i) >= prison->SpawnPoints.size() || !prison->SpawnPoints[static_cast<std::size_t>(i)]) {
            base::Log::Error(kLog, "the prison " + std::to_string(prison->prisonID) + " has no place for hostage " + std::to_string(i));
            continue;
        }
        const std::optional<HostageInfo> info = GameData::intance().GetRandomHostage();
        const engine::Ref<engine::SceneObject> model =
            info ? ABResources::Load<engine::SceneObject>(info->hostagePlayerPrefabPath) : engine::Ref<engine::SceneObject>();
        // Covers both an empty catalogue answer and a template that did not load; past this line
        // `info` holds a value.
        if (!model) continue;
        const engine::Ref<engine::SceneObject> place = prison->SpawnPoints[static_cast<std::size_t>(i)];
        const engine::Ref<engine::SceneObject> made =
            engine::Clone(model, place->GetTransform().Position(), place->GetTransform().Rotation(), Owner());
        const engine::Ref<Hostage> hostage = made ? made->Get<Hostage>() : engine::Ref<Hostage>();
        if (!hostage) {
            base::Log::Error(kLog, "the hostage template " + info->hostagePlayerPrefabPath + " has no Hostage");
            continue;
        }
        ++TotalAliveHostages;
        hostage->isRescued = false;
        hostage->isAlive = true;
        hostage->prisonId = prison->prisonID;
        Hostages.push_back(hostage);
    }
}

void HostageManager::OnHostageRelased() {
    ++TotalReleasedHostages;
    // Compared with the hostages really created, not the number the mission asked for, so a failed
    // spawn does not block the event. With 4 in the list, the fourth release raises it, and its
    // listeners run before the end-of-level check.
    if (TotalReleasedHostages == static_cast<int>(Hostages.size())) OnALLHostageRelased.Raise();
    if (const engine::Ref<LevelManager> level = LevelManager::instance) level->CheckGameOver();
}

}  // namespace game
