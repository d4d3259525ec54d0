#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine
namespace kit {
class Inventory;
}

namespace game {

/// The touch controls that live on the player object: the inventory button, the two weapon
/// slots and the throwable button.
class OnScreenControlInventory final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> inventoryBtn;
    engine::Ref<engine::SceneObject> gun1Btn;
    engine::Ref<engine::SceneObject> gun2Btn;
    engine::Ref<engine::SceneObject> throwObjectUi;

    /// The kit's inventory whose quick slots 0 and 1 select the two weapons; found among the
    /// children, none without one.
    [[nodiscard]] engine::Ref<kit::Inventory> controlAreaByInput() const;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
