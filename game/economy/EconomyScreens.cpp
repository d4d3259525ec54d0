/*
 * Helpers shared by economy screens for clearing lists, setting pictures, checking prices and
 * opening popups. They hold no state of their own: the hub, party panel, coin balances and ads
 * manager are looked up anew at each call. Without a hub the popups open and close by themselves,
 * and without an ads manager the waiting time is 0.
 */
#include <game/economy/EconomyScreens.h>

#include <game/core/GameManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>

#include <engine/content/Asset.h>
#include <engine/content/AssetViews.h>

#include <cstdio>

namespace game::economy {

void DestroyChildrenNow(const engine::Ref<engine::SceneObject>& parent) {
    if (!parent) return;
    for (const auto& child : parent->GetTransform().Children()) engine::DestroyNow(child);
}

void ShowPicture(const engine::Ref<ui::Image>& image, const std::string& path) {
    if (!image) return;
    // An empty path clears the sprite, so a reused image does not keep the picture of an earlier
    // item.
    image->SetSprite(path.empty() ? nullptr : engine::SpriteOf(ABResources::Load<engine::SpriteAsset>(path)));
}

void SetShown(const engine::Ref<engine::Component>& control, bool shown) {
    if (control && control->Owner()) control->Owner()->SetActive(shown);
}

std::string CoolDownText(std::int32_t seconds) {
    char text[32];
    // Minutes are not split into hours: 3700 seconds reads "61 : 40".
    std::snprintf(text, sizeof text, "%02d : %02d", seconds / 60, seconds % 60);
    return text;
}

bool CanAfford(const AssetItemInfo& item) {
    // Any price option other than GoldCoins is checked against the space coins. An equal balance
    // is enough: 100 coins cover a price of 100 but not 101.
    const std::int64_t balance =
        item.BuyThrough == AssetPriceOption::GoldCoins ? GameManager::GoldCoins.Value() : GameManager::SpaceCoins.Value();
    return balance >= item.CommanPrice();
}

std::int32_t AdsWaitingTime() {
    return GeneralFunction::intance && GeneralFunction::intance->adsManager
               ? GeneralFunction::intance->adsManager->rewardAdsWaitingTime.Value()
               : 0;
}

void OpenOverHub(const engine::Ref<AnimPopup>& screen) {
    if (HomeScene::instance) {
        HomeScene::instance->OpenPopupWainMain(screen);
    } else if (screen) {
        screen->Open();
    }
}

engine::Ref<PreviewPlayerController> OwnPartyCharacter() {
    const engine::Ref<PartyUI> panel = PartyUI::instance;
    // Each link is tested in turn, since the panel may exist while its entry for the local player
    // is still unset.
    return panel && panel->myPlayerObject ? panel->myPlayerObject->currentPlayerObject : engine::Ref<PreviewPlayerController>();
}

void CloseOverHub(const engine::Ref<AnimPopup>& screen) {
    if (HomeScene::instance) {
        HomeScene::instance->ClosePopupWithMain(screen);
    } else if (screen) {
        screen->Close();
    }
}

}  // namespace game::economy
