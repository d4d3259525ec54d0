/*
 * Fills an item tile with a name, a picture and an ownership mark, and later plays a fold that
 * swaps the name for a coin refund. setupItem has to run first, because it stores the item from
 * which RepeatPurchase reads the refund. The fold is a coroutine that waits between two width
 * tweens. Scene links that are not set are skipped.
 */
#include <game/economy/Store/BuyAssetItem.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/WeaponSkinInfo.h>
#include <game/economy/EconomyScreens.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>

namespace game {

void BuyAssetItem::Serialize(engine::Archive& a) {
    a.Field("itemImage", itemImage);
    a.Field("itemNameLbl", itemNameLbl);
    a.Field("alreadyPurchased", alreadyPurchased);
    a.Field("owned", owned);
}

// A null item still replaces the stored one, so GetAssetId then returns an empty string, while the
// name, picture and mark stay as they were.
void BuyAssetItem::setupItem(const std::shared_ptr<AssetItemInfo>& info, bool showAlreadyPurchased) {
    assetItemInfo = info;
    if (!info) return;
    if (itemNameLbl) itemNameLbl->SetText(info->AssetName);
    const bool isSkin = info->AssetType == AssetType::WeaponSkin;
    if (itemImage) {
        // A skin's preview path is its 3D preview picture, shown smaller and turned.
        economy::ShowPicture(itemImage, info->GetPreviewSpritePath());
        if (const engine::Ref<engine::SceneObject> picture = itemImage->Owner()) {
            // Both cases write scale and angle, so a tile refilled from a skin with another type
            // goes back to full size, unturned.
            picture->GetTransform().SetLocalScale(glm::vec3(isSkin ? 0.8F : 1.0F));
            picture->GetTransform().SetEulerAngles(isSkin ? glm::vec3(0, 0, 45) : glm::vec3(0));
        }
    }
    if (alreadyPurchased) alreadyPurchased->SetActive(showAlreadyPurchased && info->canUse());
}

void BuyAssetItem::ShowRepeatPurchase() { StartRoutine(RepeatPurchase()); }

engine::Routine BuyAssetItem::RepeatPurchase() {
    const engine::Ref<engine::SceneObject> tile = Owner();
    if (!tile) co_return;
    // Only the width turns: the tile folds to a line and opens again with the refund.
    glm::vec3 scale = tile->GetTransform().LocalScale();
    scale.x = 0;
    engine::Tweens::Start(engine::Tweens::Scale(tile, scale, 0.3F).WithEase(engine::Ease::InBack));
    // Lasts as long as the tween above, so the text changes while the tile has no width.
    co_await engine::Seconds(0.3);
    if (owned) owned->SetActive(true);
    if (itemNameLbl && assetItemInfo) {
        itemNameLbl->SetText("+ " + std::to_string(assetItemInfo->GoldCoinsRewardForDuplicate) +
                             std::string(GameManager::GoldCoinIcon));
    }
    scale = tile->GetTransform().LocalScale();
    scale.x = 1;
    engine::Tweens::Start(engine::Tweens::Scale(tile, scale, 0.3F).WithEase(engine::Ease::OutBack));
}

}  // namespace game
