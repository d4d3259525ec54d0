#pragma once

#include <game/multiplayer/Core/CoreRecords.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <net/room/RoomClient.h>

#include <string>
#include <vector>

namespace game {

class UICoreLogic;

/// One room of a lobby list: its name, player counts and open state; joins it and travels to
/// its scene. A room with several scenes (rooms sharing a base name) lets the example lobby
/// screen offer the choice.
class RoomButton : public engine::Component {
public:
    engine::Ref<ui::Label> roomName, numberOfPlayers, maxNumOfPlayers, isOpen;
    std::string sceneToLoad = "HomeScene";
    std::string roomJoinName;
    std::vector<LobbyItem> scenes;
    engine::Ref<UICoreLogic> logic;

    virtual void SetValues(const std::string& inputRoomName, int numOfPlayers, bool inputIsOpen,
                           const std::string& roomDisplayName);
    virtual void SetRoomName(const std::string& name);
    virtual void SetRoomValues(const net::room::RoomInfo& room, const std::string& openText, const std::string& closedText);
    virtual void JoinLobby();
    virtual void JoinRoom();
    virtual void AddAvailableScene(const LobbyItem& item);
    virtual void SetTotalPlayerCount();
    [[nodiscard]] const net::room::RoomInfo& RoomInfo() const noexcept { return _roomInfo; }

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;

private:
    net::room::RoomInfo _roomInfo;
};

}  // namespace game
