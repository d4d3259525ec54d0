/*
 * Starts the social SDK and the game-analytics service when their components come alive, and
 * passes the session recorder's visitor address on to analytics and crash reporting. FBManger and
 * AppleLogin each keep their first instance in a per-thread reference, which that instance clears
 * when destroyed. SDK start-up finishes in callbacks, so a service may not be ready when the
 * starting method returns.
 */
#include <game/core/ServiceStartup.h>

#include <game/core/GameManager.h>
#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <services/Services.h>

namespace game {
namespace {

constexpr std::string_view kContext = "game.services";

}  // namespace

void FBManger::OnCreate() {
    if (intance) return;
    intance = engine::Ref<FBManger>(this);
    InitFB();
}

void FBManger::OnDestroyed() {
    // A later copy never registered itself, so its destruction must not clear the first one's
    // reference.
    if (intance.Get() == this) intance = {};
}

void FBManger::InitFB() {
    services::SocialSdk& sdk = services::Services::Social();
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
        return;
    }
    sdk.Init(
        [self = engine::Ref<FBManger>(this)] {
            // The reference is tested first, because the answer can arrive after InitFB has
            // returned.
            if (self) self->InitCallback();
        },
        [](bool shown) {
            base::Log::Info(kContext, shown ? "Social SDK: game shown again (completed)" : "Social SDK: game hidden (please wait)");
        });
}

void FBManger::InitCallback() {
    services::SocialSdk& sdk = services::Services::Social();
    // The callback carries no result, so success is read back from the SDK.
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
    } else {
        base::Log::Error(kContext, "Failed to Initialize the social SDK");
    }
}

void AnalyticsInit::OnStart() {
    services::GameAnalytics& analytics = services::Services::Game();
    if (engine::App::Platform() == engine::RuntimePlatform::IPhone) {
        // Every answer starts the service; the request only has to have been made.
        analytics.RequestTrackingAuthorization([](services::TrackingAuthorization) { services::Services::Game().Initialize(); });
        // Leaves initialisation to the callback; falling through would start the service before
        // the answer.
        return;
    }
    analytics.Initialize();
}

void SessionRecordingListener::OnSessionReady(std::string_view /*sessionUrl*/) {}

void SessionRecordingListener::OnVisitorReady(std::string_view visitorUrl) {
    // With analytics off for the current server, neither the user ids nor the address are passed
    // on.
    if (!ServerManager::serverManager().currentServer().enableAnalytics) return;
    GameManager::SetAnalyticsUserID();
    services::Services::Product().SetPeopleProperties({{"SessionRecordingURL", std::string(visitorUrl)}});
    GameManager::SetCrashCustomKey("SessionRecordingURL", visitorUrl);
}

void AppleLogin::OnStart() {
    if (!intance) intance = engine::Ref<AppleLogin>(this);
}

void AppleLogin::OnDestroyed() {
    if (intance.Get() == this) intance = {};
}

}  // namespace game
