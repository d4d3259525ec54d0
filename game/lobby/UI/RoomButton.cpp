/*
 * Shows one joinable room and starts the join. SetRoomValues fills the button from a single room,
 * while AddAvailableScene collects the scene rooms that share one button: the first item sets the
 * name and target, later ones add to the player total. Both store roomJoinName, which JoinLobby
 * passes to the logic object and JoinRoom to the network manager.
 */
#include <game/lobby/UI/RoomButton.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/lobby/UI/Legacy/ExampleUI.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <base/Log.h>
#include <engine/content/Scenes.h>

namespace game {

void RoomButton::Serialize(engine::Archive& a) {
    a.Field("roomName", roomName);
    a.Field("numberOfPlayers", numberOfPlayers);
    a.Field("maxNumOfPlayers", maxNumOfPlayers);
    a.Field("isOpen", isOpen);
    a.Field("sceneToLoad", sceneToLoad);
    a.Field("roomJoinName", roomJoinName);
    a.Field("logic", logic);
    a.Method("JoinLobby", &RoomButton::JoinLobby);
    a.Method("JoinRoom", &RoomButton::JoinRoom);
}

void RoomButton::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

// Writes labels and nothing else; roomJoinName has to be set separately, as AddAvailableScene
// does.
void RoomButton::SetValues(const std::string& inputRoomName, int numOfPlayers, bool inputIsOpen, const std::string&) {
    lobby::ShowPlainText(roomName, inputRoomName);
    if (numberOfPlayers) numberOfPlayers->SetText(std::to_string(numOfPlayers));
    if (isOpen) isOpen->SetText(inputIsOpen ? "OPEN" : "CLOSED");
}

void RoomButton::SetRoomName(const std::string& name) {
    lobby::ShowPlainText(roomName, name);
    roomJoinName = name;
}

void RoomButton::SetRoomValues(const net::room::RoomInfo& room, const std::string& openText, const std::string& closedText) {
    _roomInfo = room;
    roomJoinName = room.name;
    lobby::ShowPlainText(roomName, room.name);
    if (numberOfPlayers) numberOfPlayers->SetText(std::to_string(room.playerCount));
    if (maxNumOfPlayers) maxNumOfPlayers->SetText(std::to_string(room.maxPlayers));
    if (isOpen) isOpen->SetText(room.open ? openText : closedText);
    // The relay never lists a room's password, so there is none to keep here.
}

void RoomButton::JoinLobby() {
    // Looked up again in case none was found at start or the button is used before OnStart.
    if (!logic) logic = lobby::FindLogic();
    if (logic) logic->JoinRoom(roomJoinName);
}

void RoomButton::JoinRoom() {
    const engine::Ref<ExampleUI> ui = engine::FindObjectOfType<ExampleUI>();
    // With two or more scenes the screen asks which one to join. With one scene, or no screen, the
    // stored room is joined directly.
    if (scenes.size() > 1 && ui) {
        ui->DisplayRoomOptions(scenes);
        return;
    }
    NetworkManager* core = NetworkManager::networkManager ? NetworkManager::networkManager.Get() : nullptr;
    if (!core) {
        base::Log::Error("game.lobby", "RoomButton - Failed To Load Room: " + roomJoinName + " or join scene index with: " + sceneToLoad);
        return;
    }
    core->JoinRoom(roomJoinName);
    const engine::Ref<engine::Scene> active = engine::Scenes::Active();
    // Travel is skipped when the active scene already has the target's name.
    if (!active || active->Name() != sceneToLoad) core->NetworkLoadLevel(sceneToLoad, "", false);
}

void RoomButton::AddAvailableScene(const LobbyItem& item) {
    scenes.push_back(item);
    // Tested after the push, so a size of 1 means this is the first item.
    if (scenes.size() == 1) {
        roomJoinName = item.rawRoomName;
        sceneToLoad = item.sceneName;
        // A missing scene name, or one containing "Lobby" anywhere, is replaced by the screen's
        // own lobby scene. With no screen the item's name stays.
        if (sceneToLoad.empty() || sceneToLoad.find("Lobby") != std::string::npos) {
            const engine::Ref<ExampleUI> ui = engine::FindObjectOfType<ExampleUI>();
            if (ui) sceneToLoad = ui->lobbySceneName;
        }
        SetValues(item.displayName, item.playerCount, item.isVisible, item.rawRoomName);
    }
    // Must come after SetValues, which writes the first item's count alone; items with 2 and 1
    // players end up showing 3.
    SetTotalPlayerCount();
}

void RoomButton::SetTotalPlayerCount() {
    if (!numberOfPlayers) return;
    int total = 0;
    for (const LobbyItem& item : scenes) total += item.playerCount;
    numberOfPlayers->SetText(std::to_string(total));
}

}  // namespace game
