#pragma once

#include <game/match/LevelScript/Mission.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Ref.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game {

struct AssetBundleDetail;

/// One story level: a content asset of the catalogue, shared by every play during the run. It
/// names its scene, its music and drop weights and its two mission lists; `missions` decide the
/// end, `backgroundMissions` are set up first and never count. Main loop only.
class Level : public engine::DataAsset {
public:
    Level() = default;
    void Serialize(engine::Archive& a);

    /// Listed by the level selection only in developer mode.
    bool underDevelopment = false;
    bool hideInLevelSelection = false;
    std::string levelName = "Level";
    std::string levelDetails;
    /// The scene the story mode loads; its bundle is found by it.
    std::string levelScene = "Level";
    /// Seconds; carried, read by nothing.
    std::int64_t totalTime = 300;
    engine::Ref<engine::AudioClipAsset> backgroundMusic;
    float backgroundMusicVolume = 0.15f;
    std::vector<engine::Ref<Mission>> missions;
    std::vector<engine::Ref<Mission>> backgroundMissions;
    /// Chance (1 to 99) that a killed opponent leaves a collectable, and the weights and ranges
    /// of what it leaves.
    int collectableSpawnPriority = 50;
    int goldCoinSpawnPriority = 50;
    int goldCoinMin = 5;
    int goldCoinMax = 10;
    int ammoRoundSpawnPriority = 50;
    int ammoRoundMin = 1;
    int ammoRoundMax = 3;

    /// Failed or completed; both are evaluated, failure first, so both raise their events.
    [[nodiscard]] bool isGameOver();
    [[nodiscard]] bool isLevelFailed();
    /// Every mission of `missions` completed (an empty list is completed).
    [[nodiscard]] bool isLevelCompleted();
    [[nodiscard]] std::vector<engine::Ref<Mission>> getCompletedMissionlList();
    [[nodiscard]] std::vector<engine::Ref<Mission>> getFailedMissionList();
    /// The first bundle of the current settings that serves `levelScene`; none when scenes do
    /// not come from bundles or no bundle lists it.
    [[nodiscard]] const AssetBundleDetail* GetAssetBundleDetail() const;

    /// Each mission list names missions, none empty.
    [[nodiscard]] engine::FieldProblems CheckFields() const;

private:
    [[nodiscard]] std::vector<engine::Ref<Mission>> MissionsWith(MissionStatus status);
};

}  // namespace game
