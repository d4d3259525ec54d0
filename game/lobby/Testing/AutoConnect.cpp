#include <game/lobby/Testing/AutoConnect.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/multiplayer/Core/NetworkManager.h>

namespace game {

void AutoConnect::OnStart() { StartRoutine(Connect()); }

engine::Routine AutoConnect::Connect() {
    co_await engine::Until([] { return static_cast<bool>(NetworkManager::networkManager); });
    NetworkManager::networkManager->JoinLobby();
    co_await engine::Until([] { return lobby::InLobby(); });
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
