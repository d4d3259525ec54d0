/*
 * Starts the social SDK once for the first live instance and reports the app as activated, either
 * at once when the SDK is already up or from its completion callback.
 */
#include <game/core/FBManger.h>

#include <base/Log.h>
#include <services/Services.h>

namespace game {
namespace {

constexpr std::string_view kContext = "game.services";

}  // namespace

void FBManger::OnCreate() {
    // A later duplicate leaves here, so it neither replaces the registered instance nor starts the
    // SDK again.
    if (intance) return;
    intance = engine::Ref<FBManger>(this);
    InitFB();
}

void FBManger::OnDestroyed() {
    // A duplicate's destruction must not clear the registration of the first instance.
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
            // The callback can run after this object is gone, so the reference is tested first.
            if (self) self->InitCallback();
        },
        [](bool shown) {
            base::Log::Info(kContext, shown ? "Social SDK: game shown again (completed)" : "Social SDK: game hidden (please wait)");
        });
}

void FBManger::InitCallback() {
    services::SocialSdk& sdk = services::Services::Social();
    // The callback carries no result, so success is read from the SDK's own state.
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
    } else {
        base::Log::Error(kContext, "Failed to Initialize the social SDK");
    }
}

}  // namespace game
