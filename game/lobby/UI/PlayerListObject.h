#pragma once

#include <game/multiplayer/Core/CoreRecords.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <net/room/RoomClient.h>

#include <string>

namespace game {

class UICoreLogic;

/// One entry of a player list: name, owner mark, ready state and location. Listens to the
/// room's ready events for its player from its start until it goes. Names are shown as plain
/// text, never as markup.
class PlayerListObject : public engine::Component, public net::room::RoomCallbacks {
public:
    std::string userId;
    std::string sceneName = "Unknown";
    engine::Ref<ui::Label> playerNameText, location, ownerText, readyText;
    engine::Ref<ui::Image> playerImage, showIfOwner;
    engine::Ref<engine::SceneObject> readyImage, notReadyImage;
    bool hideLocationIfNotSet = false;
    bool isReady = false;
    engine::Ref<UICoreLogic> logic;

    virtual void SetContents(const PlayerListInfo& info);
    virtual void SetPlayerContents(const net::room::Player& player, const std::string& isOwnerText,
                                   const std::string& nonOwnerText);
    virtual void SetPlayerImage(engine::Ref<engine::SpriteAsset> picture);
    virtual void SetReadyState(bool ready);
    [[nodiscard]] virtual bool GetReadyState() const { return isReady; }
    virtual void RecievedRoomEvent(const net::room::EventData& event);
    void OnEvent(const net::room::EventData& event) override { RecievedRoomEvent(event); }

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    bool subscribed_ = false;
};

}  // namespace game
