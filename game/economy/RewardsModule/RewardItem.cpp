/*
 * Builds, fills and animates reward tiles. BuildTiles clones the prefab once per reward with zero
 * width, and setupItem gives each clone its picture and text. Unfold then widens the tiles one
 * after another with a sound and a burst. A tile can later fold and open again to show a
 * duplicate's refund, for which it uses the catalogue record kept by setupItem.
 */
#include <game/economy/RewardsModule/RewardItem.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/EconomyScreens.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>

namespace game {

void RewardItem::Serialize(engine::Archive& a) {
    a.Field("assetId", assetId);
    a.Field("itemImage", itemImage);
    a.Field("itemNameLbl", itemNameLbl);
    a.Field("goldCoinImg", goldCoinImg);
    a.Field("spaceCoinImg", spaceCoinImg);
    a.Field("chestColors", chestColors);
    a.Field("textBg", textBg);
    a.Field("mainBg", mainBg);
    a.Field("owned", owned);
}

namespace {

// Sets scale and angle both ways, so a picture that was turned 45 degrees before stands upright
// again for another asset type.
void Place(const engine::Ref<ui::Image>& image, bool turned) {
    if (!image || !image->Owner()) return;
    image->Owner()->GetTransform().SetLocalScale(glm::vec3(1.0F));
    image->Owner()->GetTransform().SetEulerAngles(turned ? glm::vec3(0, 0, 45) : glm::vec3(0));
}

}  // namespace

// An id takes precedence and the coin amounts are then ignored. Without one, gold wins over space
// coins: amounts of 50 and 100 show only "+ 50", so showing both takes two tiles. With no id and
// both below 1, the tile keeps its look.
void RewardItem::setupItem(const std::optional<std::string>& id, std::int64_t goldCoin, std::int64_t spaceCoin) {
    if (id) {
        assetId = *id;
        if (owned) owned->SetActive(false);
        record_ = GameData::intance().GetAssetItemInfo(*id);
        if (!record_) {
            // The catalogue of this build does not know the reward: the tile shows its id.
            base::Log::Error("game.rewards", "reward tile: no catalogue record for " + *id);
            if (itemNameLbl) itemNameLbl->SetText(*id);
            return;
        }
        if (itemNameLbl) itemNameLbl->SetText(record_->AssetName);
        // A skin's preview path is its 3D preview picture, shown turned.
        economy::ShowPicture(itemImage, record_->GetPreviewSpritePath());
        Place(itemImage, record_->AssetType == AssetType::WeaponSkin);
        return;
    }
    if (goldCoin >= 1) {
        if (itemNameLbl) itemNameLbl->SetText("+ " + std::to_string(goldCoin));
        if (itemImage) itemImage->SetSprite(engine::SpriteOf(goldCoinImg));
    } else if (spaceCoin >= 1) {
        if (itemNameLbl) itemNameLbl->SetText("+ " + std::to_string(spaceCoin));
        if (itemImage) itemImage->SetSprite(engine::SpriteOf(spaceCoinImg));
    }
}

void RewardItem::setColors(ChestType type) {
    const auto index = static_cast<std::size_t>(type);
    // A type without a colour in the list leaves both backgrounds as they are.
    if (index >= chestColors.size()) return;
    if (textBg) textBg->SetColor(chestColors[index]);
    if (mainBg) mainBg->SetColor(chestColors[index]);
}

std::vector<engine::Ref<RewardItem>> RewardItem::BuildTiles(const engine::Ref<RewardItem>& prefab,
                                                           const engine::Ref<engine::SceneObject>& content,
                                                           const std::vector<std::string>& assetIds, std::int64_t goldCoin,
                                                           std::int64_t spaceCoin) {
    std::vector<engine::Ref<RewardItem>> tiles;
    if (!prefab) return tiles;
    const auto add = [&](const std::optional<std::string>& id, std::int64_t gold, std::int64_t space) {
        const auto tile = engine::Clone(prefab, content);
        if (!tile) return;
        tile->Owner()->SetActive(true);
        // Zero width keeps the tile unseen until Unfold scales it to full size.
        tile->Owner()->GetTransform().SetLocalScale({0, 1, 1});
        tile->setupItem(id, gold, space);
        tiles.push_back(tile);
    };
    // Each call carries one kind of reward; two ids, 50 gold and 0 space coins make three tiles.
    for (const auto& id : assetIds) add(id, 0, 0);
    if (goldCoin > 0) add(std::nullopt, goldCoin, 0);
    if (spaceCoin > 0) add(std::nullopt, 0, spaceCoin);
    return tiles;
}

// Works on its own copy of the list, so the popup may clear its list meanwhile.
engine::Routine RewardItem::Unfold(std::vector<engine::Ref<RewardItem>> tiles, Unfolding timing,
                                   engine::Ref<engine::AudioClipAsset> clip, engine::Ref<engine::SceneObject> burst,
                                   engine::Ref<engine::SceneObject> burstContent) {
    for (const auto& tile : tiles) {
        co_await engine::Seconds(timing.before);
        if (!tile) continue;
        GameManager::PlaySFXSound(engine::ClipOf(clip), 1);
        if (burst) {
            if (const auto effect = engine::Clone(burst, burstContent)) {
                effect->SetActive(true);
                effect->GetTransform().SetPosition(tile->Owner()->GetTransform().Position());
            }
        }
        co_await engine::Seconds(timing.afterBurst);
        // Checked again because the tile may have been destroyed during the wait.
        if (!tile) continue;
        engine::Tweens::Start(engine::Tweens::Scale(tile->Owner(), {1, 1, 1}, 0.3F).WithEase(engine::Ease::InOutBack));
        // The 0.3 second tween is not awaited; a shorter wait lets the next tile's turn begin
        // while this one is still widening.
        co_await engine::Seconds(timing.after);
    }
}

void RewardItem::ShowRepeatPurchase() { StartRoutine(RepeatPurchase()); }

engine::Routine RewardItem::RepeatPurchase() {
    const engine::Ref<engine::SceneObject> tile = Owner();
    glm::vec3 scale = tile->GetTransform().LocalScale();
    scale.x = 0;
    engine::Tweens::Start(engine::Tweens::Scale(tile, scale, 0.3F).WithEase(engine::Ease::InBack));
    // Matches the length of the folding tween, so the text changes while the tile has no width.
    co_await engine::Seconds(0.3);
    if (owned) owned->SetActive(true);
    // Coin tiles and unknown ids have no record and would show a refund of 0.
    const std::int64_t refund = record_ ? record_->GoldCoinsRewardForDuplicate : 0;
    if (itemNameLbl) itemNameLbl->SetText("+ " + std::to_string(refund) + std::string(GameManager::GoldCoinIcon));
    scale = tile->GetTransform().LocalScale();
    scale.x = 1;
    engine::Tweens::Start(engine::Tweens::Scale(tile, scale, 0.3F).WithEase(engine::Ease::OutBack));
}

}  // namespace game
