#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace ui {
class Image;
class Rect;
}  // namespace ui

namespace game {

/// Where a HUD marker goes for a target's screen point: over it while it is on screen, else
/// on the canvas border (inset by `offset`) in its direction, with the arrow's turn about the
/// screen's normal (degrees).
struct BorderPlacement {
    bool onScreen = true;
    glm::vec3 position{0.0f};
    float arrowDegrees = 0.0f;
};

/// The signed angle in degrees from `from` to `to` about +z: negative when the turn is
/// clockwise, 0 when either is zero.
[[nodiscard]] float SignedAngleAboutZ(glm::vec3 from, glm::vec3 to);

/// `screenPoint` is the target in the aim camera's screen (pixels, z the depth in front);
/// `canvasSize` and `canvasScale` the HUD canvas rectangle's size and local scale.
[[nodiscard]] BorderPlacement PlaceOnBorder(glm::vec3 screenPoint, glm::vec2 canvasSize, glm::vec2 canvasScale, float offset);

/// Places a marker for `target` by the border rule: the on-screen image shown over the target,
/// or the arrow on the border. `enableImage` switches the on-screen image by enabling it (the
/// enemy and ammunition markers) rather than by showing its object (the reach marker).
void PlaceMarker(const engine::Ref<engine::SceneObject>& target, const engine::Ref<ui::Rect>& canvasRect,
                 const engine::Ref<ui::Rect>& marker, const engine::Ref<ui::Image>& onScreenImage,
                 const engine::Ref<ui::Image>& arrow, float offset, bool enableImage);

}  // namespace game
