#include <game/core/AnalyticsInit.h>

#include <engine/platform/App.h>
#include <services/Services.h>

namespace game {

void AnalyticsInit::OnStart() {
    services::GameAnalytics& analytics = services::Services::Game();
    if (engine::App::Platform() == engine::RuntimePlatform::IPhone) {
        // Every answer starts the service; the request only has to have been made.
        analytics.RequestTrackingAuthorization([](services::TrackingAuthorization) { services::Services::Game().Initialize(); });
        return;
    }
    analytics.Initialize();
}

}  // namespace game
