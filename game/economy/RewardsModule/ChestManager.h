#pragma once

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/economy/RewardsModule/Chest.h>
#include <game/economy/RewardsModule/RewardItem.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The one popup that shows a granted reward set: a chest drops and opens and the rewards fly out
/// of it tile by tile, duplicates turning to their gold refund. It also rolls a chest from the
/// catalogue's odds and has the server grant the roll (the server bounds what it pays).
class ChestManager final : public engine::Component {
public:
    /// The first chest manager that starts; never replaced.
    static inline thread_local engine::Ref<ChestManager> instance;

    engine::Ref<AnimCanvasGroupPopup> chestOpenPopup;
    /// The chest models by chest type.
    std::vector<engine::Ref<Chest>> Chests;
    engine::Ref<engine::SceneObject> chestContent;
    engine::Ref<RewardItem> reward_ItemPrefab;
    engine::Ref<engine::SceneObject> reward_ItemContent;
    engine::Ref<engine::SceneObject> itemSpawnPoint;
    engine::Ref<engine::SceneObject> btnContinue;
    engine::Ref<engine::AudioClipAsset> chestOpenClip;
    engine::Ref<engine::AudioClipAsset> chestDropClip;
    engine::Ref<engine::AudioClipAsset> duplicateItemClip;
    /// Closed and open chest pictures by chest type (the daily-reward tiles show them).
    std::vector<engine::Ref<engine::SpriteAsset>> chestClosed;
    std::vector<engine::Ref<engine::SpriteAsset>> chestOpen;
    ChestType demoChest = ChestType::Common;

    /// Rolls a chest of `chestType`, has the server grant it and shows it.
    void RewardsAdsChest(ChestType chestType);
    /// Shows a reward set the server has already granted.
    void OpenChest(ChestType chestType, const std::vector<std::string>& assetIds, const std::vector<std::string>& duplicates,
                   std::int64_t spaceCoin, std::int64_t goldCoin);
    void CloseChestPopup();
    /// Developer button: 10000 gold through the server's developer grant.
    void AddGlodCoins();

    /// The tiles of the current reveal, in reveal order.
    [[nodiscard]] const std::vector<engine::Ref<RewardItem>>& Tiles() const noexcept { return tiles_; }

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine Reveal(ChestType chestType, std::vector<std::string> assetIds, std::vector<std::string> duplicates,
                           std::int64_t spaceCoin, std::int64_t goldCoin);
    void SetLayoutEnabled(bool enabled) const;

    std::vector<engine::Ref<RewardItem>> tiles_;
    engine::RoutineHandle reveal_;
};

/// The texts of a JSON array (other entries skipped); empty for anything else.
[[nodiscard]] std::vector<std::string> TextsOf(const base::Json& array);

}  // namespace game
