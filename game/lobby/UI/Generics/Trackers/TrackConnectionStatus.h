#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace game {

/// Shows the session core's connection step and fires its events once per enabling: on
/// reaching the lobby and on reaching a room.
class TrackConnectionStatus : public engine::Component {
public:
    std::vector<engine::Ref<ui::Label>> texts;
    engine::ContentEvent<> OnConnectedToLobby, OnConnectedToRoom;
    bool _firedLobbyEvents = false, _firedRoomEvents = false;

    virtual void SetText(const std::string& text);
    void Serialize(engine::Archive& a);

protected:
    void OnActivate() override;
    void OnFrame() override;
};

}  // namespace game
