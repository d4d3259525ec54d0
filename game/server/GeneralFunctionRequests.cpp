// Purchases, rewards, log-out and account deletion.
#include <game/server/GeneralFunction.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/News/NewsManager.h>
#include <game/server/ServerManager/WebRequest.h>

#include <base/Log.h>
#include <engine/platform/Preferences.h>

namespace game {

namespace {

constexpr std::string_view kLog = "game.server";

// The reply carries new totals, not amounts to add. A missing field falls back to the current
// value, so a reply with only "GoldCoins" leaves the space coins as they are.
void ApplyBalances(const base::Json& content) {
    GameManager::SpaceCoins.Value(base::json::GetInt64(content, "SpaceCoins", GameManager::SpaceCoins.Value()));
    GameManager::GoldCoins.Value(base::json::GetInt64(content, "GoldCoins", GameManager::GoldCoins.Value()));
}

base::Json Duplicates(const base::Json& content) { return base::json::GetArray(content, "DuplicateAssetIds"); }

}  // namespace

void GeneralFunction::BuyAsset(std::string_view assetId, AssetPriceOption option, std::function<void()> onSuccess) {
    // Captured in place of a bare this, because the reply may arrive after the instance is gone.
    // In that case only the toast is left out; balances and the callback need no instance.
    const engine::Ref<GeneralFunction> self(this);
    EmitSocketEvent(EventName::BUY_ASSET, base::Json{{"AssetId", std::string(assetId)}, {"BuyThrough", static_cast<int>(option)}},
                    [self, onSuccess = std::move(onSuccess)](const ServiceResponse& reply) {
                        // Also covers a request that got no answer, which arrives with status 0.
                        // onSuccess is not run for a failure, so a caller waiting for it hears
                        // nothing.
                        if (reply.StatusCode() != 200) {
                            if (self) self->ShowToast(reply.Message(), 2.5f, true);
                            return;
                        }
                        // Balances are stored before the callback, so a screen that redraws in
                        // onSuccess already reads the new totals.
                        ApplyBalances(reply.Content());
                        if (onSuccess) onSuccess();
                    });
}

void GeneralFunction::BuyAssetPack(std::string_view assetPackId, AssetPriceOption option, ContentCallback onSuccess) {
    const engine::Ref<GeneralFunction> self(this);
    EmitSocketEvent(EventName::BUY_ASSET_PACK,
                    base::Json{{"AssetPackId", std::string(assetPackId)}, {"BuyThrough", static_cast<int>(option)}},
                    [self, onSuccess = std::move(onSuccess)](const ServiceResponse& reply) {
                        if (reply.StatusCode() != 200) {
                            if (self) self->ShowToast(reply.Message(), 2.5f, true);
                            return;
                        }
                        ApplyBalances(reply.Content());
                        // Unlike BuyAsset, the callback receives the ids the server listed as
                        // duplicates.
                        if (onSuccess) onSuccess(Duplicates(reply.Content()));
                    });
}

void GeneralFunction::GiveRewards(std::string_view reason, ContentCallback onSuccess, const std::vector<std::string>& assetIds,
                                  std::int64_t spaceCoin, std::int64_t goldCoin) {
    // With nothing to give, no request is sent and the callback runs at once, before this function
    // returns, with a null document instead of a list of duplicates. Callers must cope with both
    // the immediate call and the null.
    if (spaceCoin == 0 && goldCoin == 0 && assetIds.empty()) {
        if (onSuccess) onSuccess(base::Json());
        return;
    }
    base::Json payload{{"AssetIds", base::Json::array()}, {"SpaceCoins", spaceCoin}, {"GoldCoins", goldCoin}};
    GameManager::ReportEventWithData("GiveRewards_" + std::string(reason), payload);
    payload["Reason"] = std::string(reason);
    for (const std::string& id : assetIds) payload["AssetIds"].push_back(id);
    const engine::Ref<GeneralFunction> self(this);
    EmitSocketEvent(EventName::GIVE_REWARDS, payload,
                    [self, assetIds, onSuccess = std::move(onSuccess)](const ServiceResponse& reply) {
                        if (reply.StatusCode() != 200) {
                            if (self) self->ShowToast(reply.Message(), 2.5f, true);
                            return;
                        }
                        ApplyBalances(reply.Content());
                        // Local items are unlocked only after the server has accepted the grant,
                        // and before onSuccess, so the callback sees them unlocked. Ids without a
                        // local entry are skipped.
                        for (const std::string& id : assetIds) {
                            if (const auto item = GameData::intance().GetAssetItemInfo(id)) {
                                // Both fields change together: an unlocked item must not keep a
                                // remaining number of ads to watch.
                                item->IsUnlock = true;
                                item->AdsToWatchForReward = 0;
                            }
                        }
                        if (onSuccess) onSuccess(Duplicates(reply.Content()));
                    });
}

void GeneralFunction::GiveDailyDealItemWatchAds(std::string_view id) {
    // The deals are handed out by the home scene; without it the call ends silently, while an id
    // it cannot serve is logged as an error.
    if (!HomeScene::instance) return;
    if (!HomeScene::instance->GiveDailyDealAdsRewards(id)) {
        base::Log::Error(kLog, "Error : DailyDealsItemNotfound -  " + std::string(id));
    }
}

void GeneralFunction::Add5KCoinForTesting() {
    // A developer control: only under the developer switch (the server checks grants too).
    if (!GameManager::isDeveloper()) {
        base::Log::Warning(kLog, "Add5KCoinForTesting ignored: not in developer mode");
        return;
    }
    // The last two arguments are space coins, then gold coins, so the 5000 goes to gold.
    GiveRewards("ForTesting", nullptr, {}, 0, 5000);
}

base::Json GeneralFunction::LogoutPayload() {
    // Built, token included, before ResetUserData forgets the signed-in state.
    return base::Json{{"UserId", GameManager::UserId()},
                      {"DeviceType", GameManager::DeviceType()},
                      {"DeviceId", GameManager::DeviceId()},
                      {"NotificationId", GameManager::NotificationToken()},
                      {"AppVersion", GameManager::AppVersion()},
                      {"LoginToken", GameManager::LoginToken()}};
}

engine::Routine GeneralFunction::SendWithoutWaiting(std::string apiName, base::Json payload) {
    // Nobody waits for the reply; the request holds itself until it is done.
    const engine::Ref<WebRequest> request = WebRequest::Create(apiName, payload);
    // The result is not looked at, so a failed request changes nothing for the player.
    co_await request->Send();
}

void GeneralFunction::Logout() {
    // The payload is built while this argument is evaluated, before the next line resets the
    // state. In the opposite order the request would carry the user id "-1" and an empty token.
    engine::StartRoutine(SendWithoutWaiting(std::string(APIName::LogoutURL), LogoutPayload()));
    // Does not wait for the request, so logging out works without a connection as well.
    ResetUserData();
    CloseAllPopup();
    LoadSceneByName("Login", 0);
}

void GeneralFunction::DeleteAccount() { StartRoutine(DeleteAccountAndForget()); }

engine::Routine GeneralFunction::DeleteAccountAndForget() {
    // The account is forgotten here only once the service has deleted it: a deletion that did
    // not happen must not look as if it had.
    const base::Json payload = LogoutPayload();
    // Taken from the payload, so the comparison after the wait uses the token the deletion was
    // sent with, even if the stored one has changed meanwhile.
    const std::string token = base::json::GetValueText(payload, "LoginToken");
    const engine::Ref<WebRequest> request = WebRequest::Create(std::string(APIName::DeleteAccountURL), payload);
    co_await request->Send();
    const ServiceResponse reply = request->responseJson();
    // Success needs all three: the request got through, no HTTP error, and status 200 in the
    // reply. A network error has no server message to show, hence the fixed text; the other
    // failures show the reply's own.
    if (request->isNetworkError() || request->isHttpError() || reply.StatusCode() != 200) {
        const std::string message = request->isNetworkError()
                                        ? std::string("The account could not be deleted. Please try again.")
                                        : reply.Message();
        base::Log::Error(kLog, "the account was not deleted: " + message);
        // The settings screen opened the loading view for the deletion: the player stays here.
        SetLoadingView(false, "Loading...", "");
        ShowToast(message, 2.5f, true);
        // Leaves before any local state is touched, so the player is still signed in and can try
        // again.
        co_return;
    }
    // A deleted guest's own token is of no further use (a failed deletion keeps it, so the
    // guest button still returns to it).
    if (!token.empty() && GameManager::GuestLoginToken() == token) GameManager::GuestLoginToken("");
    GameManager::ReportEvent("DeleteAccount", "");
    // Runs only after the guest token has been compared, and puts the local state back to
    // signed-out values before the login scene loads.
    ResetUserData();
    LoadSceneByName("Login", 0);
}

// Shared by log-out and account deletion. It does not touch GuestLoginToken, which is why the
// deletion clears that itself when it belongs to the deleted account. State added elsewhere for
// one account needs a reset here, or the next account on the device inherits it.
void GeneralFunction::ResetUserData() {
    GameManager::updateRewardedXpLevelToCurrentLevel = true;
    GameManager::isLogin(false);
    GameManager::UserLoginType(LoginType::Guest);
    GameManager::UserId("-1");
    GameManager::PlayerName("");
    GameManager::UserSocialId("");
    GameManager::UserEmail("");
    GameManager::LoginToken("");
    GameManager::profileImageType(ProfileImageType::DefaultProfile);
    GameManager::profileImageId("");
    GameManager::profileFrameId("");
    GameManager::isDailyRewardsShowed = false;
    GameManager::isShowJoinUsPopupDisplayed(false);
    GameManager::isRateUsGiven(false);
    GameManager::isRateUsShowAtGameOver(false);
    GameManager::HomeSceneVisitCount(1);
    // With visits counted from 1, the value -1 cannot equal a visit number, so no visit counts as
    // already handled.
    GameManager::HomeSceneVisitLastExecuted(-1);
    // Takes back the local unlocks, such as those made by GiveRewards, so they do not pass to the
    // next account.
    GameData::intance().LockAllAssetItem();
    GameManager::isMultiplayerTutorialShowed(false);
    GameManager::isGunSkinTutorialShowed(false);
    GameManager::isClothTutorialShowed(false);
    GameManager::isCharacterTutorialShowed(false);
    GameManager::isTutorialPlayed(false);
    GameManager::isMissionModeTutorialShowed(false);
    GameManager::IsMineralModeUnlockedShowed(false);
    GameManager::currentXPLevelNo = 1;
    // The rewarded level goes back to 1 along with the current level, so the two agree after the
    // reset.
    GameManager::rewardedXpLevelNo(1);
    GameManager::currentGameRewaredXP = 0;
    NewsManager::newsData = base::Json();
    GameManager::SelectedBGMIndex(0);
    GameManager::isRemoveAds(false);
    GameManager::HighestEnemyKill(0);
    // Builds keys such as "Common_AdsWatched". A chest kind missing from this list would keep its
    // count of watched ads for the next account.
    for (const char* chest : {"Common", "Uncommon", "Epic", "Legendary"}) {
        engine::Preferences::DeleteKey(std::string(chest) + "_AdsWatched");
    }
    // Removes the stored end time as well, so the next account does not continue this one's daily
    // deal timer.
    engine::Preferences::DeleteKey("DailyDeal_TimerEndTime");
}

}  // namespace game
