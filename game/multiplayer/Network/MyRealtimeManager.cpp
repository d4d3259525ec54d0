#include <game/multiplayer/Network/MyRealtimeManager.h>

#include <base/Log.h>

namespace game {

namespace {
thread_local std::string appId;
}

bool MyRealtimeManager::IsConnected() { return false; }

bool MyRealtimeManager::IsOfflineMode() { return false; }

bool MyRealtimeManager::IsFindingBestRegion() { return false; }

double MyRealtimeManager::RoundTripTime() { return 0; }

void MyRealtimeManager::CheckForAppIdChange(std::string_view id) {
    if (id == appId) return;
    appId = std::string(id);
    base::Log::Info("game.multiplayer", "[MPM] : room service app id set");
}

const std::string& MyRealtimeManager::AppId() { return appId; }

void MyRealtimeManager::DisconnectFromRoomService(std::string_view reason) {
    base::Log::Info("game.multiplayer", "[MPM] : DisconnectFromRoomService " + std::string(reason));
}

}  // namespace game
