/*
 * Passes the visitor's address from the session recorder on to analytics and crash reports; the
 * session address is ignored.
 */
#include <game/core/SessionRecordingListener.h>

#include <game/core/GameManager.h>
#include <game/server/ServerManager/ServerManager.h>

#include <services/Services.h>

#include <string>

namespace game {

void SessionRecordingListener::OnSessionReady(std::string_view /*sessionUrl*/) {}

void SessionRecordingListener::OnVisitorReady(std::string_view visitorUrl) {
    // The flag is read at each call, so it follows whichever server is current then.
    if (!ServerManager::serverManager().currentServer().enableAnalytics) return;
    GameManager::SetAnalyticsUserID();
    services::Services::Product().SetPeopleProperties({{"SessionRecordingURL", std::string(visitorUrl)}});
    GameManager::SetCrashCustomKey("SessionRecordingURL", visitorUrl);
}

}  // namespace game
