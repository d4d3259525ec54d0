#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace game {

class PlayerListObject;
class UICoreLogic;

/// Lets the master remove the entry's player from the room.
class KickPlayerButton : public engine::Component {
public:
    engine::Ref<PlayerListObject> playerInfo;
    engine::Ref<UICoreLogic> logic;

    virtual void KickPlayer();
    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
};

}  // namespace game
