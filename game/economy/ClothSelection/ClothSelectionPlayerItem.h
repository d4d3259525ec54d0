#pragma once

#include <game/core/LevelScript/DBPlayerInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <memory>

namespace engine {
class Archive;
}

namespace game {

/// One agent tile of the agents screen: name, picture, lock mark and its toggle.
class ClothSelectionPlayerItem final : public engine::Component {
public:
    engine::Ref<ui::Toggle> toggle;
    engine::Ref<ui::Label> playerNameText;
    engine::Ref<ui::Image> playerImage;
    engine::Ref<engine::SceneObject> lockObject;
    std::shared_ptr<DBPlayerInfo> playerInfo;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
