#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <memory>
#include <string>

namespace engine {
class Archive;
}

namespace game {

/// One tile of the purchase confirmation or of the reveal: the item's picture and name, the
/// already-owned mark (confirmation tiles) and the refund turn (reveal tiles).
class BuyAssetItem final : public engine::Component {
public:
    engine::Ref<ui::Image> itemImage;
    engine::Ref<ui::Label> itemNameLbl;
    /// May be absent (reveal tiles have none).
    engine::Ref<engine::SceneObject> alreadyPurchased;
    engine::Ref<engine::SceneObject> owned;
    std::shared_ptr<AssetItemInfo> assetItemInfo;

    /// Fills the tile; the already-owned mark shows when asked for and the item is usable.
    void setupItem(const std::shared_ptr<AssetItemInfo>& info, bool showAlreadyPurchased);
    /// Turns the tile over to show the gold refunded for an item already owned.
    void ShowRepeatPurchase();
    [[nodiscard]] std::string GetAssetId() const { return assetItemInfo ? assetItemInfo->AssetId : std::string(); }

    void Serialize(engine::Archive& archive);

private:
    engine::Routine RepeatPurchase();
};

}  // namespace game
