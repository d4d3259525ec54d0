#pragma once

#include <engine/anim/Ease.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <glm/vec2.hpp>

namespace engine {
class Archive;
}

namespace game {

/// An image that glides between two anchored positions: after `delay` to `toPosition` and
/// back, then, when looping, after `startDelay` each time towards `fromPosition` and back.
class MovieUiImage final : public engine::Component {
public:
    engine::Ref<ui::Rect> imageTransform;
    glm::vec2 fromPosition{0.0f};
    glm::vec2 toPosition{0.0f};
    float duration = 1;
    float delay = 0;
    float startDelay = 0;
    bool isLooping = true;
    engine::Ease animationCurve = engine::Ease::Linear;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;

private:
    void Glide(glm::vec2 target, float wait);
    void OnGlideDone();
};

}  // namespace game
