#pragma once

#include <game/core/ChangebleValue.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <services/Ads.h>
#include <services/Analytics.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Rewarded and interstitial ads over two networks at once (the direct network, "Google" to
/// analytics, and the mediation network, "Applovin"), the preferred one asked first. Placed
/// beside `GeneralFunction` and living as long as it. Every handler runs on the main loop.
class AdManager final : public engine::Component {
public:
    static constexpr std::string_view kDirectNetwork = "Google";
    static constexpr std::string_view kMediationNetwork = "Applovin";
    static constexpr int maxReloadTryCount = 4;
    static constexpr double reloadTryCountDelay = 50.0;
    static constexpr int rewardAdsRepeatedDelay = 30;

    std::string directRewardAdsUnitId = "direct-rewarded";
    std::string directInterstitialAdsUnitId = "direct-interstitial";
    std::string mediationRewardAdsUnitId = "mediation-rewarded";
    std::string mediationInterstitialAdsUnitId = "mediation-interstitial";
    std::shared_ptr<services::DirectAd> directRewardAdObject;
    std::shared_ptr<services::DirectAd> directInterstitialAdObject;
    /// Seconds left of the reward cool-down; screens offer a rewarded ad only at 0.
    ChangebleValue<std::int32_t> rewardAdsWaitingTime{0};
    std::int32_t retryAttemptRewaradAdsDirect = 0;
    std::int32_t retryAttemptInterstialAdsDirect = 0;
    std::int32_t retryAttemptRewardAdsMediation = 0;
    std::int32_t retryAttemptInterstialAdsMediation = 0;
    /// The reward of the rewarded ad asked for last; kept after it ran.
    std::function<void()> OnRewardAdsWatchedSuccessfully;

    /// `rewardAdsWaitingTime` / 30 within 0..1, for the cool-down bar.
    [[nodiscard]] float rewardAdsWaitingTimeNormal() const noexcept;

    /// Shows a rewarded ad; `reward` runs once it is earned, at once when the socket is up,
    /// else from the hub once the session is back. Neither network ready: a toast, no reward.
    /// The cool-down is the caller's to respect.
    void ShowFreeRewardsAds(std::function<void()> reward);
    /// Shows an interstitial when one is ready (never with ads removed).
    void ShowInterstitialAds();
    void LoadRewardedAdDirect();
    void LoadInterstitialAdDirect();
    void LoadRewardedAdMediation();
    void LoadInterstitialAdMediation();
    void ReportAdAnalyticsEvent(services::AdAction action, services::AdType type, std::string_view network,
                                std::string_view unit);

    /// Rewards earned while the socket was down, in order, waiting for the hub.
    [[nodiscard]] std::size_t PendingRewards() const noexcept { return pendingRewards_.size(); }

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void OnDirectLoaded(bool rewarded, std::shared_ptr<services::DirectAd> ad, const std::string& error);
    void OnMediationInitialized();
    void LoadFailed(bool rewarded, bool direct, const std::string& error);
    bool TryShowRewarded(bool direct);
    bool TryShowInterstitial(bool direct);
    void StartRewardDelivery();
    static engine::Routine RewardDelivery(engine::Ref<AdManager> self);
    static engine::Routine CoolDown(engine::Ref<AdManager> self);

    engine::RoutineHandle coolDown_;
    bool startedNetworks_ = false;
    std::deque<std::function<void()>> pendingRewards_;
};

}  // namespace game
