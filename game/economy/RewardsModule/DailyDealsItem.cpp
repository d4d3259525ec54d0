/*
 * Runs a card that earns a chest through watched ads. WatchAd refuses while the cooldown runs or
 * the target is met, then asks the ad manager for an ad whose callback hands the card's id to the
 * session. GiveAdsRewards raises the count and, on reaching the target, has ChestManager roll the
 * chest. The count lives in the preferences and is read afresh each time, and the cooldown arrives
 * as seconds from the ad manager.
 */
#include <game/economy/RewardsModule/DailyDealsItem.h>

#include <game/core/GameManager.h>
#include <game/economy/RewardsModule/ChestManager.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Format.h>
#include <base/Log.h>
#include <catalogue/ItemTypes.h>
#include <engine/content/Archive.h>
#include <engine/platform/Preferences.h>

#include <algorithm>

namespace game {

namespace {

std::string ChestName(ChestType type) {
    for (const auto& member : catalogue::EnumTable<ChestType>::members) {
        if (member.value == type) return std::string(member.name);
    }
    return std::to_string(static_cast<int>(type));
}

engine::Ref<AdManager> Ads() { return GeneralFunction::intance ? GeneralFunction::intance->adsManager : engine::Ref<AdManager>(); }

void Toast(const std::string& text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, 2.5F, true);
}

}  // namespace

void DailyDealsItem::Serialize(engine::Archive& a) {
    a.Field("id", id);
    a.Field("chestType", chestType);
    a.Field("adsCount", adsCount);
    a.Field("claimed", claimed);
    a.Field("AdsObject", AdsObject);
    a.Field("chestImage", chestImage);
    a.Field("totalAdsCount", totalAdsCount);
    a.Field("TimerObject", TimerObject);
    a.Field("timerCount", timerCount);
    a.Field("timerFillImage", timerFillImage);
    a.Method("WatchAd", &DailyDealsItem::WatchAd);
}

// The key holds only the chest type, so two cards of one type would share a count, and renaming an
// enum member would start its count again from 0.
std::string DailyDealsItem::adsWatchedKey() const { return ChestName(chestType) + "_AdsWatched"; }

int DailyDealsItem::adsWatched() const { return engine::Preferences::GetInt(adsWatchedKey(), 0); }

void DailyDealsItem::adsWatched(int value) {
    engine::Preferences::SetInt(adsWatchedKey(), value);
    UpdateAdsCount();
}

void DailyDealsItem::OnStart() {
    UpdateAdsCount();
    if (const auto ads = Ads()) {
        const engine::Ref<DailyDealsItem> self(this);
        coolDown_ = ChangeHandler<std::int32_t>([self](const std::int32_t& t) { self->OnCoolDown(t); }, [self] { return bool(self); });
        ads->rewardAdsWaitingTime.AddOnChange(coolDown_);
    }
}

void DailyDealsItem::OnDestroyed() {
    // Without a session or ad manager there is nothing to unregister from; the handler is still
    // dropped below, which ends its hold on this card.
    if (const auto ads = Ads()) ads->rewardAdsWaitingTime.RemoveOnChange(coolDown_);
    coolDown_ = {};
}

void DailyDealsItem::UpdateAdsCount() {
    const int watched = adsWatched();
    if (adsCount) adsCount->SetText(std::to_string(watched) + "/" + std::to_string(totalAdsCount));
    if (claimed) claimed->SetActive(watched >= totalAdsCount);
    // The timer object's active state doubles as the cooldown flag, here and in WatchAd. With 1 of
    // 3 ads watched the ad object shows unless the timer is active; with 3 of 3 it stays hidden
    // either way.
    const bool cooling = TimerObject && TimerObject->IsActiveSelf();
    if (AdsObject) AdsObject->SetActive(watched < totalAdsCount && !cooling);
}

void DailyDealsItem::OnCoolDown(std::int32_t seconds) {
    if (seconds <= 0) {
        if (TimerObject) TimerObject->SetActive(false);
        if (timerFillImage) timerFillImage->SetFillAmount(0);
    } else {
        if (TimerObject) TimerObject->SetActive(true);
        if (timerCount) timerCount->SetText(std::to_string(seconds));
        // The ring is full at 30 seconds or more: 15 seconds gives 0.5, and 45 is held at 1.
        if (timerFillImage) timerFillImage->SetFillAmount(std::clamp(static_cast<float>(seconds) / 30.0F, 0.0F, 1.0F));
    }
    // Must follow the switching of the timer object, whose state decides whether the ad object is
    // shown.
    UpdateAdsCount();
}

void DailyDealsItem::WatchAd() {
    if (TimerObject && TimerObject->IsActiveSelf()) {
        Toast("Cannot watch another ad yet. Wait until the timer ends.");
        return;
    }
    if (adsWatched() >= totalAdsCount) {
        Toast(ChestName(chestType) + " chest ads are already maxed out.");
        return;
    }
    GameManager::ReportEvent("Deal_" + ChestName(chestType) + "_RewardsAds_Button_Clicked", "");
    const auto ads = Ads();
    if (!ads) return;
    // The callback takes a copy of the id instead of the card, so it stays valid if the card is
    // destroyed while the ad plays.
    const std::string card = id;
    ads->ShowFreeRewardsAds([card] {
        if (GeneralFunction::intance) GeneralFunction::intance->GiveDailyDealItemWatchAds(card);
    });
}

void DailyDealsItem::GiveAdsRewards() {
    adsWatched(adsWatched() + 1);
    GameManager::ReportEvent("Deal_" + ChestName(chestType) + "_RewardsAds_Successed_Watched", "");
    // Testing for equality rolls the chest once. With a target of 3, the step from 2 to 3 rolls
    // it, and a further reward making 4 would not.
    if (adsWatched() == totalAdsCount && ChestManager::instance) ChestManager::instance->RewardsAdsChest(chestType);
}

}  // namespace game
