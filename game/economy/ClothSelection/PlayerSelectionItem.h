#pragma once

#include <game/core/LevelScript/DBPlayerInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <memory>

namespace engine {
class Archive;
}

namespace game {

/// An agent tile: named after the agent, with its name, picture and a lock mark while the
/// player cannot use it.
class PlayerSelectionItem final : public engine::Component {
public:
    engine::Ref<ui::Label> playerNameText;
    engine::Ref<ui::Image> playerImage;
    engine::Ref<engine::SceneObject> LockObject;
    std::shared_ptr<DBPlayerInfo> playerInfo;

    void Serialize(engine::Archive& archive);
    void setupPlayerItem(const std::shared_ptr<DBPlayerInfo>& agent);
    void UpdateUI();
};

}  // namespace game
