#pragma once

#include <engine/core/Component.h>

#include <glm/vec3.hpp>

namespace engine {
class Archive;
}

namespace game {

/// A one-shot scale from `startScale` to `endScale` over `animTime`.
class ScaleObject final : public engine::Component {
public:
    glm::vec3 startScale{1.0f};
    glm::vec3 endScale{1.0f};
    float animTime = 0;

    void PlayTween();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
