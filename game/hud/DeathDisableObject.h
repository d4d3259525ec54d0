#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}

namespace game {

/// A HUD object on the player template that follows the rule of the other HUD objects, for the
/// locally owned player only.
class DeathDisableObject final : public engine::Component {
public:
    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
