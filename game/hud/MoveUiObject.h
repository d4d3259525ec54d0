#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <glm/vec2.hpp>

namespace engine {
class Archive;
}

namespace game {

/// A short hop of a UI element: up to `desiredPosition`, then back to (0, 0).
class MoveUiObject final : public engine::Component {
public:
    engine::Ref<ui::Rect> uiObject;
    glm::vec2 desiredPosition{0.0f, 200.0f};
    float animationUpTime = 0.05f;
    float animationDownTime = 0.1f;

    void Play();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
