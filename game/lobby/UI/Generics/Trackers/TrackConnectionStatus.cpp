/*
 * Each frame it copies the network manager's connection text to the labels, then checks whether
 * the player has reached the lobby or a room. Two flags, cleared on activation, let each event
 * fire once per activation, even if the player leaves and comes back.
 */
#include <game/lobby/UI/Generics/Trackers/TrackConnectionStatus.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/multiplayer/Core/NetworkManager.h>

namespace game {

void TrackConnectionStatus::Serialize(engine::Archive& a) {
    a.Field("texts", texts);
    a.Field("OnConnectedToLobby", OnConnectedToLobby);
    a.Field("OnConnectedToRoom", OnConnectedToRoom);
}

void TrackConnectionStatus::OnActivate() {
    _firedLobbyEvents = false;
    _firedRoomEvents = false;
}

void TrackConnectionStatus::OnFrame() {
    if (NetworkManager::networkManager) SetText(NetworkManager::networkManager->ConnectStatus());
    // The text above still updates while disconnected; only the events need a connection.
    if (!lobby::IsConnected()) return;
    if (!_firedLobbyEvents && lobby::InLobby()) {
        _firedLobbyEvents = true;
        OnConnectedToLobby.Raise();
    }
    if (!_firedRoomEvents && lobby::InRoom()) {
        _firedRoomEvents = true;
        OnConnectedToRoom.Raise();
    }
}

void TrackConnectionStatus::SetText(const std::string& text) { lobby::SetLabels(texts, text); }

}  // namespace game
