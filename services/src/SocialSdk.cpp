/*
 * Simulates the SDK's start by recording the calls and posting the completion to the main loop.
 */
#include <services/SocialSdk.h>

#include <services/Cloud.h>
#include <services/Records.h>

namespace services {

// The completion runs even when initialising fails, so the caller must ask IsInitialized for the
// outcome.
void LocalSocialSdk::Init(std::function<void()> onInitialized, std::function<void(bool)> /*onVisibility*/) {
    initialized_ = !initFails_;
    Records::Append(kRecords, {{"call", "Init"}, {"initialized", initialized_}});
    PostToMainLoop([onInitialized = std::move(onInitialized)] {
        if (onInitialized) onInitialized();
    });
}

void LocalSocialSdk::ActivateApp() { Records::Append(kRecords, {{"call", "ActivateApp"}}); }

}  // namespace services
