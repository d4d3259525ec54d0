#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/WorldRecords.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Color.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// One reward tile of a reveal (chests, level-up, welcome and news rewards): an item with its
/// picture and name, or a coin amount; a duplicate turns over to the gold paid for it instead.
class RewardItem final : public engine::Component {
public:
    std::string assetId;
    engine::Ref<ui::Image> itemImage;
    engine::Ref<ui::Label> itemNameLbl;
    engine::Ref<engine::SpriteAsset> goldCoinImg;
    engine::Ref<engine::SpriteAsset> spaceCoinImg;
    /// One colour per chest type, in type order.
    std::vector<engine::Color> chestColors;
    engine::Ref<ui::Image> textBg;
    engine::Ref<ui::Image> mainBg;
    /// The reward was a duplicate (set by the popups that reveal tiles).
    bool isRepeatPurchase = false;
    engine::Ref<engine::SceneObject> owned;

    /// An item (`id`), else the gold, else the space coins; nothing when all are empty.
    void setupItem(const std::optional<std::string>& id, std::int64_t goldCoin, std::int64_t spaceCoin);
    void setColors(ChestType type);
    /// Starts the turn to the duplicate's gold refund.
    void ShowRepeatPurchase();

    void Serialize(engine::Archive& archive);

    /// Tiles of `prefab` under `content`, folded sideways: one per asset id in order, then gold
    /// and space coins when above 0.
    [[nodiscard]] static std::vector<engine::Ref<RewardItem>> BuildTiles(const engine::Ref<RewardItem>& prefab,
                                                                       const engine::Ref<engine::SceneObject>& content,
                                                                       const std::vector<std::string>& assetIds,
                                                                       std::int64_t goldCoin, std::int64_t spaceCoin);

    /// How a reward popup unfolds its tiles: for each, a wait, the clip and a burst at the tile,
    /// a wait, the 0.3 s unfolding, a wait.
    struct Unfolding {
        double before = 0.2;
        double afterBurst = 0.2;
        double after = 0.1;
    };
    /// Unfolds `tiles` one by one (a routine of the popup that owns them).
    [[nodiscard]] static engine::Routine Unfold(std::vector<engine::Ref<RewardItem>> tiles, Unfolding timing,
                                                engine::Ref<engine::AudioClipAsset> clip,
                                                engine::Ref<engine::SceneObject> burst,
                                                engine::Ref<engine::SceneObject> burstContent);

private:
    engine::Routine RepeatPurchase();
    std::shared_ptr<AssetItemInfo> record_;
};

}  // namespace game
