/*
 * Opens and closes the daily deals and clears the cards' ad counters on a new local day. The day
 * check runs at start and again at each opening, so a game left running past midnight resets when
 * the popup is next opened. The last reset is remembered only as text in the preferences.
 */
#include <game/economy/RewardsModule/DailyDealsPopup.h>

#include <game/core/GameManager.h>

#include <base/Clock.h>
#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/platform/Preferences.h>

#include <chrono>

namespace game {

namespace {

base::LocalTime TodayPlusFive() { return base::LocalToday() + std::chrono::hours(5); }

}  // namespace

void DailyDealsPopup::Serialize(engine::Archive& a) {
    a.Field("dailyDealsItems", dailyDealsItems);
    a.Field("popup", popup);
    a.Method("OpenPopup", static_cast<void (DailyDealsPopup::*)()>(&DailyDealsPopup::OpenPopup));
    a.Method("ClosePopup", &DailyDealsPopup::ClosePopup);
}

void DailyDealsPopup::OnStart() { CheckDailyReset(); }

base::LocalTime DailyDealsPopup::LastRefresh() {
    const std::string text = engine::Preferences::GetString(LastRefreshKey, "");
    if (text.empty()) return base::kMinLocalTime;
    const auto parsed = base::ParseDateTime(text);
    if (!parsed) {
        base::Log::Warning("game.rewards", "daily deals: unreadable refresh time \"" + text + "\", reset");
        return base::kMinLocalTime;
    }
    return *parsed;
}

void DailyDealsPopup::CheckDailyReset() {
    // The stored value is itself a day's date plus 5 hours: the first check of a new day resets.
    if (LastRefresh() < TodayPlusFive()) ResetDailyDeals();
}

void DailyDealsPopup::ResetDailyDeals() {
    // This text has to be readable by ParseDateTime; otherwise LastRefresh would fall back to the
    // earliest time and each check would clear the counters again.
    engine::Preferences::SetString(LastRefreshKey, base::FormatDateTime(TodayPlusFive(), "G"));
    for (const auto& card : dailyDealsItems) {
        if (card) card->adsWatched(0);
    }
    UpdateDailyDealsUI();
}

void DailyDealsPopup::UpdateDailyDealsUI() {
    for (const auto& card : dailyDealsItems) {
        if (card) card->UpdateAdsCount();
    }
}

void DailyDealsPopup::OpenPopup(bool openStore) {
    // Set before the popup opens and cleared by ClosePopup, so the choice lasts for one opening.
    openStoreOnClose = openStore;
    OpenPopup();
}

void DailyDealsPopup::OpenPopup() {
    CheckDailyReset();
    UpdateDailyDealsUI();
    if (popup) popup->Open();
    GameManager::ReportEvent("DailyDeals_Popup_Show", "");
}

void DailyDealsPopup::ClosePopup() {
    if (popup) popup->Close();
    openStoreOnClose = false;
}

engine::Ref<DailyDealsItem> DailyDealsPopup::Find(std::string_view id) const {
    for (const auto& card : dailyDealsItems) {
        if (card && card->id == id) return card;
    }
    return {};
}

}  // namespace game
