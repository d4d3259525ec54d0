#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {
class Archive;
}

namespace game {

/// A marker kept on the screen for one target, pinned to the nearer side edge when the target
/// is behind, with the distance in whole metres.
class TargetIndicator final : public engine::Component {
public:
    engine::Ref<ui::Image> img;
    engine::Ref<engine::SceneObject> target;
    engine::Ref<ui::Label> meter;
    glm::vec3 offset{0.0f};

    /// Where the marker goes for a target seen at `screenPoint` (pixels) on a `screen` of that
    /// size, `behind` the viewer, with a marker of `halfSize`.
    [[nodiscard]] static glm::vec2 MarkerPosition(glm::vec3 screenPoint, bool behind, glm::vec2 screen, glm::vec2 halfSize);

    void Serialize(engine::Archive& archive);

protected:
    void OnFrame() override;
};

}  // namespace game
