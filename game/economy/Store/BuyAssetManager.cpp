/*
 * Drives two popups that share the same tile type. ShowPurchaseConfirm stores the purchase
 * callback, and OnBuyClick runs it while confirmShowing_ is set; ShowCongratulations starts the
 * Reveal coroutine, which opens its tiles one after another on fixed delays. Both paths clear
 * their container and clone fresh tiles from a prefab. The component publishes itself through the
 * static intance, so callers reach it without a scene link, and reveal_ holds the running
 * coroutine so that a later call can stop it.
 */
#include <game/economy/Store/BuyAssetManager.h>

#include <game/core/GameManager.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/render/ParticleSystem.h>
#include <engine/ui/LayoutComponents.h>

#include <algorithm>

namespace game {

namespace {

void DestroyChildren(const engine::Ref<engine::SceneObject>& parent) {
    if (!parent) return;
    // The removal may be deferred, so old tiles can still be listed as children for a while;
    // RevealTiles filters them out by their pending state.
    for (const auto& child : parent->GetTransform().Children()) engine::Destroy(child);
}

void SetSpacing(const engine::Ref<engine::SceneObject>& content, float spacing) {
    if (!content) return;
    if (const auto layout = content->Get<ui::LinearLayoutGroup>()) layout->settings.spacing = spacing;
}

void PlayClip(const engine::Ref<engine::AudioClipAsset>& clip) { GameManager::PlaySFXSound(engine::ClipOf(clip), 1); }

}  // namespace

void BuyAssetManager::Serialize(engine::Archive& a) {
    a.Field("purchaseConfirmPopup", purchaseConfirmPopup);
    a.Field("PC_priceLbl", PC_priceLbl);
    a.Field("PC_itemContent", PC_itemContent);
    a.Field("PC_itemPrefab", PC_itemPrefab);
    a.Field("congratulationsPopup", congratulationsPopup);
    a.Field("CP_innerPopup", CP_innerPopup);
    a.Field("CP_BGParticle", CP_BGParticle);
    a.Field("CP_itemContent", CP_itemContent);
    a.Field("CP_itemPrefab", CP_itemPrefab);
    a.Field("CP_itemRevelContent", CP_itemRevelContent);
    a.Field("CP_itemRevalParticle", CP_itemRevalParticle);
    a.Field("popupOpenClip", popupOpenClip);
    a.Field("InnerPopupOpenClip", InnerPopupOpenClip);
    a.Field("ItemOpenClip", ItemOpenClip);
    a.Method("OnBuyClick", &BuyAssetManager::OnBuyClick);
    a.Method("CloseConfirmPopup", &BuyAssetManager::CloseConfirmPopup);
    a.Method("OnOKBtn", &BuyAssetManager::OnOKBtn);
}

void BuyAssetManager::OnCreate() { intance = engine::Ref<BuyAssetManager>(this); }

void BuyAssetManager::OnDestroyed() {
    // Clears the pointer only when it still names this object, so destroying an older manager does
    // not unregister a newer one that took over in OnCreate.
    if (intance.Get() == this) intance = {};
}

void BuyAssetManager::ShowPurchaseConfirm(const AssetItemList& items, AssetPriceOption priceOption, std::int64_t price,
                                          std::function<void()> buyAction) {
    onBuyAction = std::move(buyAction);
    DestroyChildren(PC_itemContent);
    // The gap shrinks as the row fills: 2 items give 90, 5 give 45, 8 give 0, and from 9 on it is
    // negative. Null entries count here although they get no tile.
    SetSpacing(PC_itemContent, 120.0F - 15.0F * static_cast<float>(items.size()));
    for (const auto& item : items) {
        if (!item || !PC_itemPrefab) continue;
        if (const auto tile = engine::Clone(PC_itemPrefab, PC_itemContent)) {
            tile->Owner()->SetActive(true);
            tile->setupItem(item, true);
        }
    }
    const std::string_view icon = priceOption == AssetPriceOption::GoldCoins ? GameManager::GoldCoinIcon : GameManager::SpaceCoinIcon;
    if (PC_priceLbl) PC_priceLbl->SetText(std::string(icon) + std::to_string(price));
    // Arms OnBuyClick for this showing, even when no popup is linked.
    confirmShowing_ = true;
    if (purchaseConfirmPopup) purchaseConfirmPopup->Open();
}

void BuyAssetManager::OnBuyClick() {
    // A second press while the confirmation closes would buy again: one purchase per showing.
    if (!confirmShowing_) return;
    // Cleared before the action runs, so a press that arrives during the action stops at the check
    // above.
    confirmShowing_ = false;
    if (purchaseConfirmPopup) purchaseConfirmPopup->Close();
    if (onBuyAction) onBuyAction();
}

void BuyAssetManager::CloseConfirmPopup() {
    // The stored action stays, but with the flag down OnBuyClick ignores it until the next
    // ShowPurchaseConfirm.
    confirmShowing_ = false;
    if (purchaseConfirmPopup) purchaseConfirmPopup->Close();
}

void BuyAssetManager::ShowCongratulations(const AssetItemList& items, const AssetItemList& duplicates) {
    // A new reveal replaces one still running: its tiles are about to go.
    if (reveal_.IsRunning()) StopRoutine(reveal_);
    // The handle is kept so that the next call can stop this run.
    reveal_ = StartRoutine(Reveal(items, duplicates));
}

std::vector<engine::Ref<BuyAssetItem>> BuyAssetManager::RevealTiles() const {
    std::vector<engine::Ref<BuyAssetItem>> tiles;
    if (!CP_itemContent) return tiles;
    for (const auto& child : CP_itemContent->GetTransform().Children()) {
        if (child->IsPendingDestroy()) continue;
        if (const auto tile = child->Get<BuyAssetItem>()) tiles.push_back(tile);
    }
    return tiles;
}

void BuyAssetManager::SetBackgroundSpeed(float speed) const {
    if (!CP_BGParticle) return;
    for (const auto& system : CP_BGParticle->FindAllInChildren<engine::ParticleSystem>(true)) system->simulationSpeed = speed;
}

// The lists are taken by value because the coroutine goes on after its caller has returned;
// references could dangle after the first wait.
engine::Routine BuyAssetManager::Reveal(AssetItemList items, AssetItemList duplicates) {
    DestroyChildren(CP_itemContent);
    DestroyChildren(CP_itemRevelContent);
    // Wider than the confirmation's row: 1 item gives 175, 4 give 100 and 8 give 0.
    SetSpacing(CP_itemContent, 200.0F - 25.0F * static_cast<float>(items.size()));
    std::vector<engine::Ref<BuyAssetItem>> tiles;
    for (const auto& item : items) {
        if (!item || !CP_itemPrefab) continue;
        if (const auto tile = engine::Clone(CP_itemPrefab, CP_itemContent)) {
            tile->Owner()->SetActive(true);
            tile->setupItem(item, false);
            // Tiles start with no width, so they take their place in the row but stay invisible
            // until their turn in the loop below.
            tile->Owner()->GetTransform().SetLocalScale({0, 1, 1});
            tiles.push_back(tile);
        }
    }
    co_await engine::Seconds(0.1);
    if (congratulationsPopup) congratulationsPopup->Open();
    PlayClip(popupOpenClip);
    SetBackgroundSpeed(1);
    co_await engine::Seconds(0.1);
    if (CP_BGParticle) {
        for (const auto& system : CP_BGParticle->FindAllInChildren<engine::ParticleSystem>(true)) system->Play();
    }
    co_await engine::Seconds(0.8);
    if (CP_innerPopup) CP_innerPopup->Open();
    PlayClip(InnerPopupOpenClip);
    co_await engine::Seconds(0.3);
    // The background runs at full speed for the opening, then at half speed while the items
    // appear.
    SetBackgroundSpeed(0.5F);
    // The first tile's turn comes 1.3 seconds after the start (0.1 + 0.1 + 0.8 + 0.3). A new item
    // takes 0.7 seconds and a duplicate 1.4, so three items with one duplicate take 2.8.
    for (const auto& tile : tiles) {
        if (!tile) continue;
        PlayClip(ItemOpenClip);
        if (CP_itemRevalParticle) {
            // The burst goes into its own container and only copies the tile's position, so the
            // tile's zero width does not flatten it. The quaternion is the identity, with w first.
            if (const auto burst = engine::Clone(CP_itemRevalParticle, CP_itemRevelContent)) {
                burst->SetActive(true);
                burst->GetTransform().SetPositionAndRotation(tile->Owner()->GetTransform().Position(), glm::quat(1, 0, 0, 0));
            }
        }
        co_await engine::Seconds(0.5);
        // Tiles are checked again after a wait, since they may have been destroyed meanwhile.
        if (!tile) continue;
        engine::Tweens::Start(engine::Tweens::Scale(tile->Owner(), {1, 1, 1}, 0.3F).WithEase(engine::Ease::InOutBack));
        co_await engine::Seconds(0.2);
        const std::string id = tile->GetAssetId();
        // Matching is by id, not by pointer, so the duplicates may be other objects than the
        // revealed items; null entries are skipped.
        const bool duplicate = std::any_of(duplicates.begin(), duplicates.end(),
                                           [&id](const auto& d) { return d && d->AssetId == id; });
        if (duplicate) {
            // The opening tween takes 0.3 seconds and the turn starts 0.9 after it began, so the
            // two do not drive the scale together. The loop does not wait for the turn to finish.
            co_await engine::Seconds(0.7);
            if (tile) tile->ShowRepeatPurchase();
        }
    }
    co_await engine::Seconds(1);
    base::Log::Info("game.store", "reveal done");
}

void BuyAssetManager::OnOKBtn() {
    // The tiles are left in their container; the next Reveal clears them.
    if (congratulationsPopup) congratulationsPopup->Close();
    if (CP_innerPopup) CP_innerPopup->Close();
    if (CP_BGParticle) {
        for (const auto& system : CP_BGParticle->FindAllInChildren<engine::ParticleSystem>(true)) system->Stop();
    }
}

}  // namespace game
