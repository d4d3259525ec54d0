#include <game/lobby/Testing/AutoConnect.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/multiplayer/Core/NetworkManager.h>

namespace game {

void AutoConnect::OnStart() { StartRoutine(Connect()); }

engine::Routine AutoConnect::Connect() {
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait1([] { return static_cast<bool>(NetworkManager::networkManager); });
    co_await std::move(wait1);
    NetworkManager::networkManager->JoinLobby();
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait2([] { return lobby::InLobby(); });
    co_await std::move(wait2);
    if (!NetworkManager::networkManager) co_return;
    net::room::RoomOptions options;
    options.maxPlayers = 10;
    options.publishUserIds = true;
    options.visible = true;
    options.open = true;
    options.cleanupOnLeave = true;
    NetworkManager::networkManager->JoinOrCreateRoom(roomToAutoConnectTo, options);
}

}  // namespace game
