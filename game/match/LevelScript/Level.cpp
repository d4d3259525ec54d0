/*
 * Stores a story level's settings and derives its outcome from its missions. Each outcome query
 * walks `missions` again and asks every set entry for its status, which can raise that mission's
 * completion or failure event; no result is cached here. The background missions are checked as
 * data but take no part in the outcome. The bundle lookup stands apart and depends only on the
 * current bundle settings and `levelScene`.
 */
#include <game/match/LevelScript/Level.h>

#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/AssetBundleManager/AssetBundleSetting.h>

namespace game {

void Level::Serialize(engine::Archive& a) {
    a.Field("underDevelopment", underDevelopment);
    a.Field("hideInLevelSelection", hideInLevelSelection);
    a.Field("levelName", levelName);
    a.Field("levelDetails", levelDetails);
    a.Field("levelScene", levelScene);
    a.Field("totalTime", totalTime);
    a.Field("backgroundMusic", backgroundMusic);
    a.Field("backgroundMusicVolume", backgroundMusicVolume);
    a.Field("missions", missions);
    a.Field("backgroundMissions", backgroundMissions);
    a.Field("collectableSpawnPriority", collectableSpawnPriority);
    a.Field("goldCoinSpawnPriority", goldCoinSpawnPriority);
    a.Field("goldCoinMin", goldCoinMin);
    a.Field("goldCoinMax", goldCoinMax);
    a.Field("ammoRoundSpawnPriority", ammoRoundSpawnPriority);
    a.Field("ammoRoundMin", ammoRoundMin);
    a.Field("ammoRoundMax", ammoRoundMax);
}

// Collects the problems instead of stopping at the first. An empty third mission is reported as
// "missions[2]"; a minimum equal to its maximum passes.
engine::FieldProblems Level::CheckFields() const {
    engine::FieldProblems problems;
    const auto check = [&problems](const std::vector<engine::Ref<Mission>>& list, const std::string& name) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) problems.push_back({name + "[" + std::to_string(i) + "]", "a mission list names a mission asset"});
        }
    };
    check(missions, "missions");
    check(backgroundMissions, "backgroundMissions");
    if (goldCoinMin > goldCoinMax) problems.push_back({"goldCoinMin", "above goldCoinMax"});
    if (ammoRoundMin > ammoRoundMax) problems.push_back({"ammoRoundMin", "above ammoRoundMax"});
    return problems;
}

std::vector<engine::Ref<Mission>> Level::MissionsWith(MissionStatus status) {
    std::vector<engine::Ref<Mission>> out;
    for (const engine::Ref<Mission>& mission : missions) {
        // An empty entry is skipped here yet still counts in `missions.size()`, so a level holding
        // one cannot reach completion; CheckFields reports such entries.
        if (mission && mission->GetMissionStatus() == status) out.push_back(mission);
    }
    return out;
}

std::vector<engine::Ref<Mission>> Level::getCompletedMissionlList() { return MissionsWith(MissionStatus::Completed); }

std::vector<engine::Ref<Mission>> Level::getFailedMissionList() { return MissionsWith(MissionStatus::Failed); }

bool Level::isLevelFailed() { return !getFailedMissionList().empty(); }

bool Level::isLevelCompleted() { return getCompletedMissionlList().size() == missions.size(); }

bool Level::isGameOver() {
    // Two locals rather than one `||` expression, which would skip the completion pass after a
    // failure.
    const bool failed = isLevelFailed();
    const bool completed = isLevelCompleted();
    return failed || completed;
}

const AssetBundleDetail* Level::GetAssetBundleDetail() const {
    const engine::Ref<AssetBundleSetting> setting = AssetBundleManager::currentSetting();
    if (!setting || !setting->useSceneAssetBundle) return nullptr;
    for (const AssetBundleDetail& detail : setting->assetBundles) {
        // The result points into the settings' own list, so it holds only while that asset lives
        // and the list is unchanged.
        if (detail.ContainSceneName(levelScene)) return &detail;
    }
    return nullptr;
}

}  // namespace game
