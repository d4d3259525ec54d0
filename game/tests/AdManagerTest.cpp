// The ads beside the session, over the local ad networks in their ready, not-ready and failing
// states: the fallback order and its analytics names, the toast, reward delivery while the
// socket is down, the cool-down, load retries, closes, clicks and removed ads.
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/GameDataComponent.h>
#include <game/GameTypes.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <engine/ui/Pointer.h>
#include <services/Services.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using game::AdManager;
using game::GameManager;
using services::AdKind;
using services::AdState;
namespace gt = game::test;

namespace {

// What a test body works with: the client that moves time, both local networks whose state and
// load counts it can touch, the live manager and the captured log. The members are references into
// WithAds and the services, so the object must not be kept beyond the body.
struct Ads {
    engine::Client& client;
    services::LocalDirectAdNetwork& direct;
    services::LocalMediationAdNetwork& mediation;
    engine::Ref<AdManager> manager;
    base::LogCapture& log;

    /// The names reported through analytics since the last call, in order.
    std::vector<std::string> Events() {
        std::vector<std::string> names;
        for (const auto& line : log.Lines()) {
            constexpr std::string_view kPrefix = "ReportEvent: ";
            // Searching backwards from position 0 can only match at the very start, so this skips
            // lines that merely mention the prefix further in.
            if (line.text.rfind(kPrefix, 0) != 0) continue;
            const std::string rest = line.text.substr(kPrefix.size());
            // Keeps the part before the first " : ", which drops the event's parameters. Without
            // that separator the search gives npos and the whole rest is the name.
            names.push_back(rest.substr(0, rest.find(" : ")));
        }
        // Empties the whole capture, not just the event lines. Anything to be checked with Logged
        // has to be checked before Events is called.
        log.Clear();
        return names;
    }
    bool Logged(std::string_view text) const { return log.Contains(text); }
    void Frames(double seconds) {
        // Moves in steps of 0.05 s. Adding up the fractions can round, so a span may run one step
        // longer; the tests leave some slack around their deadlines.
        for (double t = 0; t < seconds; t += 0.05) client.Advance(0.05);
    }
};

/// One client with the session template (which carries the ads) made and started; both local
/// networks in the given states before they start.
void WithAds(AdState directState, AdState mediationState, const std::function<void(Ads&)>& body) {
    gt::RunGameClient([&](engine::Client& client) {
        base::LogCapture log;
        auto direct = std::make_unique<services::LocalDirectAdNetwork>();
        auto mediation = std::make_unique<services::LocalMediationAdNetwork>();
        // Taken before the pointers are moved away. Moving a unique_ptr does not move the object
        // it points to, so these references stay good while the services keep the networks.
        auto& directRef = *direct;
        auto& mediationRef = *mediation;
        for (const AdKind kind : {AdKind::Rewarded, AdKind::Interstitial}) {
            direct->SetState(kind, directState);
            mediation->SetState(kind, mediationState);
        }
        services::Services::Use(std::unique_ptr<services::DirectAdNetwork>(std::move(direct)));
        services::Services::Use(std::unique_ptr<services::MediationAdNetwork>(std::move(mediation)));
        // Both settings are static and changed by some tests, so each run starts from the same
        // values.
        GameManager::isDirectAdsFirstPriority = true;
        GameManager::isRemoveAds(false);
        (void)engine::SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
        const auto prototype = engine::Builtin::Load<engine::SceneObject>("UI/GeneralFunction");
        ASSERT_TRUE(prototype);
        const auto copy = engine::Clone(prototype);
        ASSERT_TRUE(copy);
        copy->SetName(prototype->Name());
        // The first frame lets the cloned session start and publish its static instance. The
        // assertions after it only leave this lambda, but that also skips the body, which could
        // not run without a manager.
        client.Advance(0.05);
        ASSERT_TRUE(game::GeneralFunction::intance);
        ASSERT_TRUE(game::GeneralFunction::intance->adsManager);
        Ads ads{client, directRef, mediationRef, game::GeneralFunction::intance->adsManager, log};
        // Both networks start up and load: interstitials after 1 s, rewarded ads after 5 s.
        ads.Frames(6);
        // The body starts at about 6 s of game time. Tests with deadlines count from there:
        // something due at 55 s is 49 s away.
        body(ads);
        // Undelivered rewards can still wait in this static action, and their callbacks refer to
        // variables of the finished body. Clearing it keeps a later start-up from calling them.
        game::HomeScene::homeSceneStartUpAction = nullptr;
    });
}

}  // namespace

// Six seconds after the start each network must have loaded each kind of ad exactly once, and
// every request and load must have been reported. The two log checks come first because collecting
// the events empties the log.
TEST(AdManager, StartsBothNetworksAndLoadsEachKindOnce) {
    WithAds(AdState::Ready, AdState::Ready, [](Ads& ads) {
        EXPECT_TRUE(ads.Logged("Google Ads Initialized Successfully!"));
        EXPECT_TRUE(ads.Logged("Applovin Ads Initialized Successfully!"));
        EXPECT_EQ(ads.mediation.ExtraParameters().at("disable_all_logs"), "True");
        for (const AdKind kind : {AdKind::Rewarded, AdKind::Interstitial}) {
            EXPECT_EQ(ads.direct.Loads(kind), 1);
            EXPECT_EQ(ads.mediation.Loads(kind), 1);
        }
        const std::vector<std::string> events = ads.Events();
        for (const char* name : {"Google_InterstitialAd_Ads_Requested", "Google_InterstitialAd_Ads_Loaded",
                                 "Google_Reward_Ads_Requested", "Google_Reward_Ads_Loaded",
                                 "Applovin_InterstitialAd_Ads_Requested", "Applovin_InterstitialAd_Ads_Loaded",
                                 "Applovin_Reward_Ads_Requested", "Applovin_Reward_Ads_Loaded"}) {
            // Looks each name up on its own, since the order in which the networks report at
            // start-up is not part of the rule.
            EXPECT_NE(std::find(events.begin(), events.end(), name), events.end()) << name;
        }
        EXPECT_TRUE(ads.manager->directRewardAdObject);
        EXPECT_TRUE(ads.manager->directInterstitialAdObject);
        // The game-analytics service hears of every request, and of loaded interstitials.
        const auto records = engine::Files::ReadAllText(engine::App::DataFolder() / "services" /
                                                        services::LocalGameAnalytics::kRecords);
        // The records are compared as raw text, so the order of the keys matters as well as their
        // values.
        for (const char* record :
             {R"({"call":"AdEvent","action":"Request","type":"RewardedVideo","network":"Google","unit":"direct-rewarded"})",
              R"({"call":"AdEvent","action":"Loaded","type":"Interstitial","network":"Applovin","unit":"mediation-interstitial"})"}) {
            EXPECT_NE(records.value.find(record), std::string::npos) << record;
        }
        // Leaves the network out of the searched text, so it covers both networks with one check.
        EXPECT_EQ(records.value.find(R"("action":"Loaded","type":"RewardedVideo")"), std::string::npos);
    });
}

// Each case starts a new client with its own network states, makes one request and compares the
// exact order of reported events. A network that cannot show reports the failure and asks for a
// new ad before the other one is tried.
TEST(AdManager, ARewardedRequestFallsBackToTheOtherNetworkOrShowsTheToast) {
    struct Case {
        std::string name;
        bool directFirst;
        AdState direct, mediation;
        std::vector<std::string> events;  // reported by the request, in order
        bool rewarded;
    };
    const std::vector<Case> cases = {
        {"preferred ready", true, AdState::Ready, AdState::Ready, {"Google_Rewards_Ads_Show"}, true},
        {"direct preferred, only mediation ready", true, AdState::NotReady, AdState::Ready,
         {"Google_Rewards_Ads_FailedToShow", "Google_Reward_Ads_Requested", "Applovin_Rewards_Ads_Show"}, true},
        {"mediation preferred, only direct ready", false, AdState::Ready, AdState::NotReady,
         {"Applovin_Rewards_Ads_FailedToShow", "Applovin_Reward_Ads_Requested", "Google_Rewards_Ads_Show"}, true},
        {"neither ready", true, AdState::NotReady, AdState::Failing,
         {"Google_Rewards_Ads_FailedToShow", "Google_Reward_Ads_Requested", "Applovin_Rewards_Ads_FailedToShow",
          "Applovin_Reward_Ads_Requested"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithAds(c.direct, c.mediation, [&c](Ads& ads) {
            // Set after the start, when WithAds has already chosen the direct network. The manager
            // must therefore look at the preference when an ad is requested, not once at start-up.
            GameManager::isDirectAdsFirstPriority = c.directFirst;
            // Loads from the start-up are already counted, so the request's own load is measured
            // against this number. Reading the events next discards the start-up reports in the
            // same way.
            const int directLoads = ads.direct.Loads(AdKind::Rewarded);
            (void)ads.Events();
            int rewards = 0;
            ads.manager->ShowFreeRewardsAds([&rewards] { ++rewards; });
            std::vector<std::string> events = ads.Events();
            // Failed loads of a failing network report their own lines; only the request's count.
            std::erase_if(events, [](const std::string& e) { return e.find("FailedToLoad") != std::string::npos; });
            EXPECT_EQ(events, c.events);
            if (c.directFirst && c.direct == AdState::NotReady) {
                EXPECT_EQ(ads.direct.Loads(AdKind::Rewarded), directLoads + 1);
            }
            // Long enough for the ad to close and for the half second before the reward is
            // handled.
            ads.Frames(1);
            if (c.rewarded) {
                EXPECT_TRUE(ads.Logged("Starting Invokeing OnRewardAdsCallback"));
                EXPECT_EQ(ads.manager->rewardAdsWaitingTime.Value(), 30);
            } else {
                EXPECT_NE(ui::DumpUI().find("No ads found! please try after sometimes."), std::string::npos);
                // With no ad shown the stored callback must be empty again, so a later ad cannot
                // pay out for this request. The cool-down stays at 0, which lets the player try
                // again at once.
                EXPECT_FALSE(ads.manager->OnRewardAdsWatchedSuccessfully);
                EXPECT_EQ(ads.manager->rewardAdsWaitingTime.Value(), 0);
            }
            // No socket here: the reward waits for the hub's next start-up, none is run now.
            EXPECT_EQ(rewards, 0);
        });
    }
}

// Earns two rewards before either can be delivered. The second must be queued behind the first,
// not replace it, and the hub's start-up then runs both in the order they were earned.
TEST(AdManager, RewardsEarnedWhileTheSocketIsDownAllReachTheHubInOrder) {
    WithAds(AdState::Ready, AdState::Ready, [](Ads& ads) {
        std::vector<int> delivered;
        ads.manager->ShowFreeRewardsAds([&delivered] { delivered.push_back(1); });
        ads.Frames(1);
        EXPECT_TRUE(ads.Logged("Wait for socket connection to Invoke OnRewardAdsCallback"));
        EXPECT_NE(ui::DumpUI().find("Loading..."), std::string::npos);
        // The direct network's next rewarded ad loaded after the close; a second reward follows.
        ads.Frames(0.2);
        ads.manager->ShowFreeRewardsAds([&delivered] { delivered.push_back(2); });
        ads.Frames(1);
        EXPECT_TRUE(delivered.empty());
        EXPECT_EQ(ads.manager->PendingRewards(), 2u);
        // Plays the part of the hub scene starting up. Each waiting reward runs once and the queue
        // is empty afterwards.
        game::HomeScene::InvokeHomeSceneStartUpAction();
        EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
        EXPECT_EQ(ads.manager->PendingRewards(), 0u);
    });
}

TEST(AdManager, TheCoolDownCountsThirtyGameSecondsAndARewardRestartsIt) {
    WithAds(AdState::Ready, AdState::Ready, [](Ads& ads) {
        // The normalized value is the remaining time divided by 30: 0 when idle, 1 right after a
        // reward, 0.5 with 15 seconds left.
        EXPECT_EQ(ads.manager->rewardAdsWaitingTimeNormal(), 0.0f);
        ads.manager->ShowFreeRewardsAds([] {});
        ads.Frames(0.6);  // the reward is delivered after half a second
        ASSERT_EQ(ads.manager->rewardAdsWaitingTime.Value(), 30);
        EXPECT_EQ(ads.manager->rewardAdsWaitingTimeNormal(), 1.0f);
        ads.Frames(15);
        EXPECT_NEAR(ads.manager->rewardAdsWaitingTime.Value(), 15, 1);
        // One second of 30 is about 0.033, so the tolerance of 0.04 matches the one-second slack
        // of the check before.
        EXPECT_NEAR(ads.manager->rewardAdsWaitingTimeNormal(), 0.5f, 0.04f);
        // A second reward during the countdown: back to 30, counting down one per second.
        ads.manager->ShowFreeRewardsAds([] {});
        ads.Frames(0.6);
        ASSERT_EQ(ads.manager->rewardAdsWaitingTime.Value(), 30);
        ads.Frames(10);
        // Also proves that the first countdown was stopped. If both were still running, the value
        // would fall by two each second and read about 10 here instead of 20.
        EXPECT_NEAR(ads.manager->rewardAdsWaitingTime.Value(), 20, 1);
        // Together with the 10 seconds before, 31 seconds have passed, one more than the full
        // cool-down.
        ads.Frames(21);
        EXPECT_EQ(ads.manager->rewardAdsWaitingTime.Value(), 0);
        EXPECT_EQ(ads.manager->rewardAdsWaitingTimeNormal(), 0.0f);
    });
}

// Follows the direct network's rewarded ad along one time line. The first load fails at 5 s and
// retries are due at 55, 105, 155 and 205 s, after which the manager gives up until a show attempt
// asks again.
TEST(AdManager, AFailingLoadIsRetriedFourTimesFiftySecondsApartAndASuccessResetsTheCount) {
    WithAds(AdState::Failing, AdState::Ready, [](Ads& ads) {
        EXPECT_EQ(ads.direct.Loads(AdKind::Rewarded), 1);  // at 5 s; the retry is due at 55 s
        // Reaches about 54 s, just before the first retry; the 2 seconds that follow cross 55 s.
        ads.Frames(48);
        EXPECT_EQ(ads.direct.Loads(AdKind::Rewarded), 1);
        ads.Frames(2);
        EXPECT_EQ(ads.direct.Loads(AdKind::Rewarded), 2);
        // Runs to about 306 s. A fifth retry would have come at 255 s, so the count of 5 shows
        // that the limit holds.
        ads.Frames(50 * 5);
        EXPECT_EQ(ads.direct.Loads(AdKind::Rewarded), 5);  // the first load and four retries
        EXPECT_EQ(ads.manager->retryAttemptRewaradAdsDirect, 4);
        // Only a show attempt loads again now; once it succeeds the count starts afresh.
        ads.direct.SetState(AdKind::Rewarded, AdState::Ready);
        // The direct network has no ad yet, so this attempt fails over to the mediation network
        // and orders load number 6. That load now succeeds, which sets the retry count back to 0.
        ads.manager->ShowFreeRewardsAds([] {});
        ads.Frames(1);
        EXPECT_EQ(ads.direct.Loads(AdKind::Rewarded), 6);
        EXPECT_EQ(ads.manager->retryAttemptRewaradAdsDirect, 0);
        EXPECT_TRUE(ads.manager->directRewardAdObject);
    });
}

TEST(AdManager, InterstitialsReloadAfterACloseReportClicksAndAreSkippedWithAdsRemoved) {
    WithAds(AdState::Ready, AdState::Ready, [](Ads& ads) {
        (void)ads.Events();
        const int loads = ads.direct.Loads(AdKind::Interstitial);
        ads.manager->ShowInterstitialAds();
        // Clicked before any time passes, while the ad is still showing; the frames after it bring
        // the close and the reload.
        ads.direct.Click(AdKind::Interstitial);
        ads.Frames(0.2);
        EXPECT_TRUE(ads.Logged("Google Interstitial Ads Close."));
        // The exact order matters: the new request follows the show and the click, so an ad is
        // reloaded after it was used and not while it is on screen.
        EXPECT_EQ(ads.Events(), (std::vector<std::string>{"Google_Interstitial_Ads_Show", "Google_Interstitial_Ads_Clicked",
                                                          "Google_InterstitialAd_Ads_Requested",
                                                          "Google_InterstitialAd_Ads_Loaded"}));
        EXPECT_EQ(ads.direct.Loads(AdKind::Interstitial), loads + 1);

        GameManager::isRemoveAds(true);
        // With ads removed, the show and both direct load calls must start no load. The three
        // calls together report two skip events.
        ads.manager->ShowInterstitialAds();
        ads.manager->LoadInterstitialAdDirect();
        ads.manager->LoadInterstitialAdMediation();
        ads.Frames(0.2);
        EXPECT_EQ(ads.Events(), (std::vector<std::string>{"Google_InterstitialA_Skip_Has_RemoveAds",
                                                          "Google_InterstitialA_Skip_Has_RemoveAds"}));
        EXPECT_EQ(ads.direct.Loads(AdKind::Interstitial), loads + 1);
        // Rewarded ads work as usual.
        ads.manager->ShowFreeRewardsAds([] {});
        EXPECT_EQ(ads.Events(), (std::vector<std::string>{"Google_Rewards_Ads_Show"}));
        GameManager::isRemoveAds(false);
    });
}

// The direct network is not ready on purpose, so the reward has to come through the mediation
// network. Its events would no longer reach the live manager if the copy disconnected them while
// removing itself.
TEST(AdManager, ALaterCopyOfTheSessionLeavesTheLiveManagersNetworkEventsAlone) {
    WithAds(AdState::NotReady, AdState::Ready, [](Ads& ads) {
        // The next scene places the session again; that copy removes itself.
        const auto copy = engine::Clone(engine::Builtin::Load<engine::SceneObject>("UI/GeneralFunction"));
        ads.Frames(0.2);
        // The reference turns empty once the copy's object is destroyed, while the first manager
        // must still be alive.
        EXPECT_FALSE(copy);
        ASSERT_TRUE(ads.manager);
        ads.manager->ShowFreeRewardsAds([] {});
        ads.Frames(1);
        // Close, reward and cool-down all depend on events from the network, so these checks show
        // that the live manager still receives them.
        EXPECT_TRUE(ads.Logged("Applovin Rewarded Ads Close."));
        EXPECT_TRUE(ads.Logged("Starting Invokeing OnRewardAdsCallback"));
        EXPECT_EQ(ads.manager->rewardAdsWaitingTime.Value(), 30);
    });
}
