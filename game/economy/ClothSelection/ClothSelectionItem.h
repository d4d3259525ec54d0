#pragma once

#include <game/core/LevelScript/ClothInfo.h>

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

/// One clothing tile of the agents screen: name, picture, rank background, lock mark, toggle.
class ClothSelectionItem final : public engine::Component {
public:
    engine::Ref<ui::Toggle> toggle;
    engine::Ref<ui::Label> clothNameText;
    engine::Ref<ui::Image> clothImage;
    engine::Ref<ui::Image> bgImage;
    engine::Ref<engine::SceneObject> LockObject;
    std::shared_ptr<ClothInfo> clothInfo;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
