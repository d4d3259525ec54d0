#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <net/room/RoomClient.h>

#include <map>
#include <string>

namespace game {

class UICoreLogic;

/// One room button per room of the lobby list, filtered by text and by the rules for a
/// session's scene rooms (names with "_"). Shows at most 200 rooms; rooms whose listing breaks
/// the relay's own limits (another player's doing) are left out.
class VisualizeRooms : public engine::Component {
public:
    engine::Ref<engine::SceneObject> parentObj, roomButton;
    bool autoUpate = false;
    bool canDisplaySessionRooms = false;
    std::string onlyDisplaySessionRooms;
    std::string filterRooms;
    bool debugging = false;
    engine::Ref<UICoreLogic> logic;

    virtual void ManullayUpdateList(std::map<std::string, net::room::RoomInfo> rooms);
    virtual void GetRoomListFromUI();
    virtual void WaitForListChange();
    virtual void SetFilter(std::string text);
    virtual void RefreshList();
    virtual void GenerateRoomButton(const std::string& name, const net::room::RoomInfo& info);
    [[nodiscard]] const std::map<std::string, net::room::RoomInfo>& RoomList() const noexcept { return _roomList; }

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    engine::Routine WaitForChange();
    std::map<std::string, net::room::RoomInfo> _roomList;
};

}  // namespace game
