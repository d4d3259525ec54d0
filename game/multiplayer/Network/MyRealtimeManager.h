#pragma once

#include <string>
#include <string_view>

namespace game {

/// The room connection manager, as far as the server link calls it: whether the realtime room
/// service is connected (and in offline mode), its round trip, the app-id check the settings
/// document drives and the disconnect the transit scene asks for. The room session itself
/// comes with the multiplayer layer; until then the service is never connected.
class MyRealtimeManager final {
public:
    MyRealtimeManager() = delete;

    [[nodiscard]] static bool IsConnected();
    [[nodiscard]] static bool IsOfflineMode();
    /// The best-region search runs.
    [[nodiscard]] static bool IsFindingBestRegion();
    /// The room service's last round trip in ms.
    [[nodiscard]] static double RoundTripTime();
    /// Keeps the room service's app id from the settings document ("RoomServiceAppId").
    static void CheckForAppIdChange(std::string_view appId);
    [[nodiscard]] static const std::string& AppId();
    static void DisconnectFromRoomService(std::string_view reason);
};

}  // namespace game
