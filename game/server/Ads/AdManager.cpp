/*
 * Keeps a rewarded and an interstitial ad loaded on two networks and shows one on request, trying
 * the second network when the preferred one has nothing ready. Loads start a few seconds after a
 * network reports itself initialized, and again after an ad closes, fails to display or is found
 * not ready. Failed loads are repeated after a delay, counted per network and kind. A watched
 * rewarded ad leads to a delivery routine that runs the stored reward, or queues it until the hub
 * starts while the socket is down, and then restarts the cool-down. Callbacks hold a reference to
 * the manager and test it before use.
 */
#include <game/server/Ads/AdManager.h>

#include <game/core/GameManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <services/Services.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "game.ads";

using services::AdAction;
using services::AdKind;
using services::AdType;

/// The analytics names of one network and kind.
struct Names {
    // The views point at string literals, so a Names can be copied into a callback cheaply and
    // stays valid however late that callback runs.
    std::string_view requested, loaded, failedToLoad, show, failedToShow, failedToDisplay, clicked;
};

// The values are matched to the members of Names by position. All are of the same type, so
// swapping two still compiles and would report one event under another's name.
constexpr Names kDirectRewarded{"Google_Reward_Ads_Requested",     "Google_Reward_Ads_Loaded",
                                "Google_Reward_Ads_FailedToLoad",  "Google_Rewards_Ads_Show",
                                "Google_Rewards_Ads_FailedToShow", "Google_Reward_Ads_FailedToDisplay",
                                "Google_Reward_Ads_Clicked"};
constexpr Names kDirectInterstitial{"Google_InterstitialAd_Ads_Requested",     "Google_InterstitialAd_Ads_Loaded",
                                    "Google_InterstitialAd_Ads_FailedToLoad",  "Google_Interstitial_Ads_Show",
                                    "Google_Interstitial_Ads_FailedToShow",    "Google_Interstial_Ads_FailedToDisplay",
                                    "Google_Interstitial_Ads_Clicked"};
constexpr Names kMediationRewarded{"Applovin_Reward_Ads_Requested",     "Applovin_Reward_Ads_Loaded",
                                   "Applovin_Reward_Ads_FailedToLoad",  "Applovin_Rewards_Ads_Show",
                                   "Applovin_Rewards_Ads_FailedToShow", "Applovin_Reward_Ads_FailedToDisplay",
                                   "Applovin_Reward_Ads_Clicked"};
constexpr Names kMediationInterstitial{"Applovin_InterstitialAd_Ads_Requested",     "Applovin_InterstitialAd_Ads_Loaded",
                                       "Applovin_InterstitialAd_Ads_FailedToLoad",  "Applovin_Interstitial_Ads_Show",
                                       "Applovin_Interstitial_Ads_FailedToShow",    "Applovin_Interstial_Ads_FailedToDisplay",
                                       "Applovin_Interstitial_Ads_Clicked"};
// Reported by both interstitial loaders, the mediation one included, when ads are removed and no
// request is made.
constexpr std::string_view kSkipRemoveAds = "Google_InterstitialA_Skip_Has_RemoveAds";

// The result refers to one of the constants above, so callers may keep the reference. Two flags
// pick among four sets: direct false and rewarded true gives the mediation rewarded names.
const Names& NamesOf(bool direct, bool rewarded) {
    if (direct) return rewarded ? kDirectRewarded : kDirectInterstitial;
    return rewarded ? kMediationRewarded : kMediationInterstitial;
}

AdType TypeOf(bool rewarded) { return rewarded ? AdType::RewardedVideo : AdType::Interstitial; }

// Does nothing while there is no GeneralFunction, so callbacks may call it at any point in the
// session. Switching it off also blanks the text.
void SmallSpinner(bool on) {
    if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(on, on ? "Please wait..." : "");
}

}  // namespace

// The four loader names here are the same strings that Schedule and CancelScheduled are given
// further down. Renaming a loader means changing the string in all those places, since the
// compiler can't match them up.
void AdManager::Serialize(engine::Archive& a) {
    a.Field("directRewardAdsUnitId", directRewardAdsUnitId);
    a.Field("directInterstitialAdsUnitId", directInterstitialAdsUnitId);
    a.Field("mediationRewardAdsUnitId", mediationRewardAdsUnitId);
    a.Field("mediationInterstitialAdsUnitId", mediationInterstitialAdsUnitId);
    a.Method("LoadRewardedAdDirect", &AdManager::LoadRewardedAdDirect);
    a.Method("LoadInterstitialAdDirect", &AdManager::LoadInterstitialAdDirect);
    a.Method("LoadRewardedAdMediation", &AdManager::LoadRewardedAdMediation);
    a.Method("LoadInterstitialAdMediation", &AdManager::LoadInterstitialAdMediation);
    a.Method("ShowInterstitialAds", &AdManager::ShowInterstitialAds);
}

// With a delay of 30, a waiting time of 30 gives 1, 15 gives 0.5 and 0 gives 0. Both sides are
// cast first because integer division would turn 15 / 30 into 0. The clamp keeps the bar in range
// if the value is ever set outside 0..30.
float AdManager::rewardAdsWaitingTimeNormal() const noexcept {
    return std::clamp(static_cast<float>(rewardAdsWaitingTime.Value()) / static_cast<float>(rewardAdsRepeatedDelay),
                      0.0f, 1.0f);
}

void AdManager::ReportAdAnalyticsEvent(AdAction action, AdType type, std::string_view network, std::string_view unit) {
    services::Services::Game().AdEvent(action, type, network, unit);
}

// Starts both networks side by side; neither waits for the other. The flag is set first because
// OnDestroyed reads it to tell whether this instance has anything to take down.
void AdManager::OnStart() {
    startedNetworks_ = true;
    const engine::Ref<AdManager> self(this);
    // The manager may be gone by the time the network answers, hence the test of self before
    // anything is touched.
    services::Services::DirectAds().Initialize([self] {
        if (!self) return;
        base::Log::Info(kLog, "Google Ads Initialized Successfully!");
        // The two kinds are requested at different times, the interstitial after one second and
        // the rewarded ad after five, so the requests don't fall together.
        self->Schedule("LoadInterstitialAdDirect", 1.0);
        self->Schedule("LoadRewardedAdDirect", 5.0);
    });
    services::MediationAdNetwork& mediation = services::Services::MediationAds();
    // Set before Initialize is called, so the notice can't be missed even if the network reports
    // back from within that call.
    mediation.onInitialized = [self] {
        if (self) self->OnMediationInitialized();
    };
    mediation.SetExtraParameter("disable_all_logs", "True");
    mediation.Initialize();
}

void AdManager::OnDestroyed() {
    // A later copy of the session, removed before it started, leaves the live manager's
    // subscriptions alone.
    if (!startedNetworks_) return;
    // The network's events must not reach a manager that is gone.
    services::MediationAdNetwork& mediation = services::Services::MediationAds();
    // The network object is reached through Services and isn't owned here, so its handlers have to
    // be emptied by hand. Assigning an empty set drops all the handlers of a kind at once, along
    // with the references they captured.
    mediation.onInitialized = nullptr;
    mediation.rewarded = {};
    mediation.interstitial = {};
    // Destroy comes before reset because reset only gives up this manager's share of the pointer,
    // and the ad would stay open if something else still held one.
    if (directRewardAdObject) directRewardAdObject->Destroy();
    if (directInterstitialAdObject) directInterstitialAdObject->Destroy();
    directRewardAdObject.reset();
    directInterstitialAdObject.reset();
}

// Wires the events of both kinds with one loop body, then schedules the first loads. The mediation
// network has no ad object per load as the direct one has; its results arrive through these
// handlers, so they must be in place before the first load runs.
void AdManager::OnMediationInitialized() {
    base::Log::Info(kLog, "Applovin Ads Initialized Successfully!");
    const engine::Ref<AdManager> self(this);
    services::MediationAdNetwork& mediation = services::Services::MediationAds();
    for (const bool rewarded : {true, false}) {
        services::MediationAdNetwork::KindEvents& events = rewarded ? mediation.rewarded : mediation.interstitial;
        const Names& names = NamesOf(false, rewarded);
        // Captures the names by value, as the reference lasts only for this pass of the loop. A
        // successful load sets the counter of its own kind back to 0, which gives the next run of
        // failures its full number of retries.
        events.onLoaded = [self, rewarded, names](const std::string& unit) {
            if (!self) return;
            (rewarded ? self->retryAttemptRewardAdsMediation : self->retryAttemptInterstialAdsMediation) = 0;
            GameManager::ReportEvent(names.loaded, "");
            // The Loaded action is sent for interstitials only; a rewarded load is reported by its
            // event name alone.
            if (!rewarded) self->ReportAdAnalyticsEvent(AdAction::Loaded, AdType::Interstitial, kMediationNetwork, unit);
        };
        // Reporting and the decision to retry are both left to LoadFailed, which the direct
        // network uses as well.
        events.onLoadFailed = [self, rewarded](const std::string&, const std::string& error) {
            if (self) self->LoadFailed(rewarded, false, error);
        };
        events.onDisplayed = [rewarded](const std::string&) {
            base::Log::Info(kLog, rewarded ? "Applovin Rewarded Ads Open." : "Applovin Interstitial Ads Open.");
        };
        // TryShowRewarded put the spinner up, and no reward will come to take it down, so it is
        // cleared here. The next ad is requested at once, without the retry delay and without
        // touching the retry counter.
        events.onDisplayFailed = [self, rewarded, names](const std::string&, const std::string& error) {
            if (!self) return;
            if (rewarded) SmallSpinner(false);
            GameManager::ReportEvent(names.failedToDisplay, error);
            rewarded ? self->LoadRewardedAdMediation() : self->LoadInterstitialAdMediation();
        };
        events.onClicked = [self, rewarded, names](const std::string& unit) {
            if (!self) return;
            GameManager::ReportEvent(names.clicked, "");
            self->ReportAdAnalyticsEvent(AdAction::Clicked, TypeOf(rewarded), kMediationNetwork, unit);
        };
        // An ad is used up once shown, so closing it requests the next one. The spinner is cleared
        // here too because a rewarded ad can be closed before its reward is earned, in which case
        // RewardDelivery never runs.
        events.onHidden = [self, rewarded](const std::string&) {
            if (!self) return;
            if (rewarded) SmallSpinner(false);
            base::Log::Info(kLog, rewarded ? "Applovin Rewarded Ads Close." : "Applovin Interstitial Ads Close.");
            rewarded ? self->LoadRewardedAdMediation() : self->LoadInterstitialAdMediation();
        };
        // Cleared for both kinds first, so an interstitial can never start a delivery; only the
        // rewarded pass then sets a handler.
        events.onRewardReceived = nullptr;
        if (rewarded) {
            events.onRewardReceived = [self](const std::string&) {
                if (self) self->StartRewardDelivery();
            };
        }
    }
    Schedule("LoadInterstitialAdMediation", 1.0);
    Schedule("LoadRewardedAdMediation", 5.0);
}

// Gives up the held ad before asking for a new one, so until OnDirectLoaded stores the
// replacement, TryShowRewarded finds no ad and turns to the other network.
void AdManager::LoadRewardedAdDirect() {
    if (directRewardAdObject) directRewardAdObject->Destroy();
    directRewardAdObject.reset();
    GameManager::ReportEvent(kDirectRewarded.requested, "");
    ReportAdAnalyticsEvent(AdAction::Request, AdType::RewardedVideo, kDirectNetwork, directRewardAdsUnitId);
    // This load takes the place of a retry still waiting in the schedule. Without the cancel, a
    // load triggered by a failed show would be followed by a second one that throws away the ad
    // just received.
    CancelScheduled("LoadRewardedAdDirect");
    const engine::Ref<AdManager> self(this);
    services::Services::DirectAds().Load(AdKind::Rewarded, directRewardAdsUnitId,
                                         [self](std::shared_ptr<services::DirectAd> ad, const std::string& error) {
                                             if (self) self->OnDirectLoaded(true, std::move(ad), error);
                                         });
}

// With ads removed it returns before touching anything: no request is sent, and an ad already held
// stays where it is. Otherwise it works as the rewarded loader does.
void AdManager::LoadInterstitialAdDirect() {
    if (GameManager::isRemoveAds()) {
        GameManager::ReportEvent(kSkipRemoveAds, "");
        return;
    }
    if (directInterstitialAdObject) directInterstitialAdObject->Destroy();
    directInterstitialAdObject.reset();
    GameManager::ReportEvent(kDirectInterstitial.requested, "");
    ReportAdAnalyticsEvent(AdAction::Request, AdType::Interstitial, kDirectNetwork, directInterstitialAdsUnitId);
    CancelScheduled("LoadInterstitialAdDirect");
    const engine::Ref<AdManager> self(this);
    services::Services::DirectAds().Load(AdKind::Interstitial, directInterstitialAdsUnitId,
                                         [self](std::shared_ptr<services::DirectAd> ad, const std::string& error) {
                                             if (self) self->OnDirectLoaded(false, std::move(ad), error);
                                         });
}

// Nothing is stored or returned here. The network keeps the ad itself, TryShowRewarded asks it
// with IsReady, and success or failure comes through the handlers set in OnMediationInitialized.
void AdManager::LoadRewardedAdMediation() {
    GameManager::ReportEvent(kMediationRewarded.requested, "");
    ReportAdAnalyticsEvent(AdAction::Request, AdType::RewardedVideo, kMediationNetwork, mediationRewardAdsUnitId);
    CancelScheduled("LoadRewardedAdMediation");
    services::Services::MediationAds().Load(AdKind::Rewarded, mediationRewardAdsUnitId);
}

// The removed-ads test sits in the loader itself, so it also covers scheduled retries and the
// reload after an ad closes, not just the calls made while showing.
void AdManager::LoadInterstitialAdMediation() {
    if (GameManager::isRemoveAds()) {
        GameManager::ReportEvent(kSkipRemoveAds, "");
        return;
    }
    GameManager::ReportEvent(kMediationInterstitial.requested, "");
    ReportAdAnalyticsEvent(AdAction::Request, AdType::Interstitial, kMediationNetwork, mediationInterstitialAdsUnitId);
    CancelScheduled("LoadInterstitialAdMediation");
    services::Services::MediationAds().Load(AdKind::Interstitial, mediationInterstitialAdsUnitId);
}

// The end of both direct loaders. A null ad means the load failed and error says why; otherwise
// the ad gets its handlers first and is stored last, so an ad found in the member is already fully
// wired.
void AdManager::OnDirectLoaded(bool rewarded, std::shared_ptr<services::DirectAd> ad, const std::string& error) {
    if (!ad) {
        LoadFailed(rewarded, true, error);
        return;
    }
    const Names& names = NamesOf(true, rewarded);
    (rewarded ? retryAttemptRewaradAdsDirect : retryAttemptInterstialAdsDirect) = 0;
    GameManager::ReportEvent(names.loaded, "");
    if (!rewarded) ReportAdAnalyticsEvent(AdAction::Loaded, AdType::Interstitial, kDirectNetwork, ad->Unit());
    const engine::Ref<AdManager> self(this);
    // Copied out for the click handler. That handler lives inside the ad, so capturing the shared
    // pointer instead would make the ad own itself and never be freed.
    const std::string unit = ad->Unit();
    ad->onAdClicked = [self, rewarded, names, unit] {
        if (!self) return;
        GameManager::ReportEvent(names.clicked, "");
        self->ReportAdAnalyticsEvent(AdAction::Clicked, TypeOf(rewarded), kDirectNetwork, unit);
    };
    ad->onAdFullScreenContentOpened = [rewarded] {
        base::Log::Info(kLog, rewarded ? "Google Rewarded Ads Open." : "Google Interstitial Ads Open.");
    };
    ad->onAdFullScreenContentClosed = [self, rewarded] {
        if (!self) return;
        if (rewarded) SmallSpinner(false);
        base::Log::Info(kLog, rewarded ? "Google Rewarded Ads Closed." : "Google Interstitial Ads Close.");
        rewarded ? self->LoadRewardedAdDirect() : self->LoadInterstitialAdDirect();
    };
    // A failed display ends like a closed ad, with the spinner cleared and a fresh load, but is
    // reported with the failure text.
    ad->onAdFullScreenContentFailed = [self, rewarded, names](const std::string& failure) {
        if (!self) return;
        if (rewarded) SmallSpinner(false);
        GameManager::ReportEvent(names.failedToDisplay, failure);
        rewarded ? self->LoadRewardedAdDirect() : self->LoadInterstitialAdDirect();
    };
    (rewarded ? directRewardAdObject : directInterstitialAdObject) = std::move(ad);
}

// Allows four retries in a row, 50 seconds apart. The counter goes 0, 1, 2, 3, 4 over the first
// four failures, each scheduling a load; on the fifth, 4 <= 3 is false and nothing is scheduled.
// Loading then resumes only when something else asks, such as an attempt to show an ad, and a
// success resets the counter.
void AdManager::LoadFailed(bool rewarded, bool direct, const std::string& error) {
    GameManager::ReportEvent(NamesOf(direct, rewarded).failedToLoad, error);
    // A reference, so the increment below changes the member itself. Each pairing of network and
    // kind has its own counter, and one failing network doesn't use up the other's retries.
    std::int32_t& retries = direct ? (rewarded ? retryAttemptRewaradAdsDirect : retryAttemptInterstialAdsDirect)
                                   : (rewarded ? retryAttemptRewardAdsMediation : retryAttemptInterstialAdsMediation);
    if (retries <= maxReloadTryCount - 1) {
        const char* load = direct ? (rewarded ? "LoadRewardedAdDirect" : "LoadInterstitialAdDirect")
                                  : (rewarded ? "LoadRewardedAdMediation" : "LoadInterstitialAdMediation");
        Schedule(load, reloadTryCountDelay);
        ++retries;
    }
}

// True means an ad was handed over for showing, not that a reward was earned; that is learnt later
// through the reward callback. When nothing is ready it starts a load for next time and returns
// false, so the caller can try the other network.
bool AdManager::TryShowRewarded(bool direct) {
    const Names& names = NamesOf(direct, true);
    const std::string_view network = direct ? kDirectNetwork : kMediationNetwork;
    const std::string& unit = direct ? directRewardAdsUnitId : mediationRewardAdsUnitId;
    services::MediationAdNetwork& mediation = services::Services::MediationAds();
    // The pointer is tested before CanShowAd because it is null while a load is under way or after
    // one failed. An ad that is held may still refuse to show.
    const bool ready = direct ? (directRewardAdObject && directRewardAdObject->CanShowAd())
                              : mediation.IsReady(AdKind::Rewarded, unit);
    if (!ready) {
        GameManager::ReportEvent(names.failedToShow, "");
        ReportAdAnalyticsEvent(AdAction::FailedShow, AdType::RewardedVideo, network, unit);
        direct ? LoadRewardedAdDirect() : LoadRewardedAdMediation();
        return false;
    }
    // Must come before Show: a callback fired from within Show switches the spinner off, and
    // turning it on afterwards would leave it standing.
    SmallSpinner(true);
    if (direct) {
        const engine::Ref<AdManager> self(this);
        // The direct network takes the reward callback with the call, while mediation reports
        // through onRewardReceived. Both end in StartRewardDelivery.
        directRewardAdObject->Show([self] {
            if (self) self->StartRewardDelivery();
        });
    } else {
        mediation.Show(AdKind::Rewarded, unit);
    }
    GameManager::ReportEvent(names.show, "");
    ReportAdAnalyticsEvent(AdAction::Show, AdType::RewardedVideo, network, unit);
    return true;
}

// The reward is stored before any ad is shown because RewardDelivery reads it from the member. If
// neither network has an ad it is cleared again, so no later delivery can run a reward that was
// refused.
void AdManager::ShowFreeRewardsAds(std::function<void()> reward) {
    OnRewardAdsWatchedSuccessfully = std::move(reward);
    const bool directFirst = GameManager::isDirectAdsFirstPriority;
    if (TryShowRewarded(directFirst)) return;
    if (TryShowRewarded(!directFirst)) return;
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast("No ads found! please try after sometimes.", 2.5f, true);
    OnRewardAdsWatchedSuccessfully = nullptr;
}

// The interstitial counterpart of TryShowRewarded. It puts up no spinner and passes no reward
// callback, as nothing is earned.
bool AdManager::TryShowInterstitial(bool direct) {
    const Names& names = NamesOf(direct, false);
    const std::string_view network = direct ? kDirectNetwork : kMediationNetwork;
    const std::string& unit = direct ? directInterstitialAdsUnitId : mediationInterstitialAdsUnitId;
    services::MediationAdNetwork& mediation = services::Services::MediationAds();
    const bool ready = direct ? (directInterstitialAdObject && directInterstitialAdObject->CanShowAd())
                              : mediation.IsReady(AdKind::Interstitial, unit);
    if (!ready) {
        direct ? LoadInterstitialAdDirect() : LoadInterstitialAdMediation();
        GameManager::ReportEvent(names.failedToShow, "");
        ReportAdAnalyticsEvent(AdAction::FailedShow, AdType::Interstitial, network, unit);
        return false;
    }
    if (direct) {
        directInterstitialAdObject->Show(nullptr);
    } else {
        mediation.Show(AdKind::Interstitial, unit);
    }
    GameManager::ReportEvent(names.show, "");
    ReportAdAnalyticsEvent(AdAction::Show, AdType::Interstitial, network, unit);
    return true;
}

// Tries the preferred network, then the other. If both have nothing the player sees no message,
// unlike with a rewarded ad, but both have been asked to load.
void AdManager::ShowInterstitialAds() {
    if (GameManager::isRemoveAds()) return;
    const bool directFirst = GameManager::isDirectAdsFirstPriority;
    if (TryShowInterstitial(directFirst)) return;
    (void)TryShowInterstitial(!directFirst);
}

void AdManager::StartRewardDelivery() { StartRoutine(RewardDelivery(engine::Ref<AdManager>(this))); }

// Waits half a second after the reward is earned, clears the spinner, then runs the reward or
// queues it. The cool-down restarts on either path, and also when no reward is stored.
engine::Routine AdManager::RewardDelivery(engine::Ref<AdManager> self) {
    base::Log::Info(kLog, "Starting Invokeing OnRewardAdsCallback");
    co_await engine::Seconds(0.5);
    SmallSpinner(false);
    if (self->OnRewardAdsWatchedSuccessfully) {
        const bool connected = GeneralFunction::intance && GeneralFunction::intance->socketIo &&
                               GeneralFunction::intance->socketIo->IsConnected();
        if (connected) {
            base::Log::Info(kLog, "Invoke OnRewardAdsCallback");
            // Runs a copy, so a reward that itself calls ShowFreeRewardsAds can replace the member
            // without destroying the function being executed.
            std::function<void()> reward = self->OnRewardAdsWatchedSuccessfully;
            reward();
        } else {
            if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
            base::Log::Info(kLog, "Wait for socket connection to Invoke OnRewardAdsCallback");
            // Queued, not one slot: a second reward earned offline must not replace the first.
            self->pendingRewards_.push_back(self->OnRewardAdsWatchedSuccessfully);
            // Assigning again replaces an action set by an earlier offline reward, and nothing is
            // lost: the action empties the whole queue. With two rewards earned offline, the
            // second action runs both in the order they were earned.
            HomeScene::homeSceneStartUpAction = [manager = self] {
                if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "", "");
                if (!manager) return;
                // The queue is moved out before running, so a reward that leads to another being
                // queued doesn't change the container under the loop. The clear that follows is
                // needed because a moved-from deque isn't guaranteed to be empty.
                std::deque<std::function<void()>> rewards = std::move(manager->pendingRewards_);
                manager->pendingRewards_.clear();
                for (const auto& reward : rewards) {
                    if (reward) reward();
                }
            };
        }
    }
    // One cool-down at a time: a new reward restarts it rather than running a second beside it.
    self->StopRoutine(self->coolDown_);
    self->coolDown_ = self->StartRoutine(CoolDown(self));
}

// Sets the value to 30 and lowers it by one each second, reaching 0 after 30 waits. It writes the
// shared waiting time, which is why RewardDelivery stops the previous run before starting this
// one.
engine::Routine AdManager::CoolDown(engine::Ref<AdManager> self) {
    self->rewardAdsWaitingTime = rewardAdsRepeatedDelay;
    while (true) {
        co_await engine::Seconds(1.0);
        // From 2 this gives 1, which is stored and the loop goes on; from 1 it gives 0 and the
        // routine ends. Testing for <= 0 keeps the value from going negative if it was lowered
        // elsewhere during the wait.
        const std::int32_t left = self->rewardAdsWaitingTime.Value() - 1;
        if (left <= 0) {
            self->rewardAdsWaitingTime = 0;
            co_return;
        }
        self->rewardAdsWaitingTime = left;
    }
}

}  // namespace game
