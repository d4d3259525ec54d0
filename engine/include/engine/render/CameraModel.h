#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

/// A ray from `origin` along the unit vector `direction`.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

/// The projection of a camera: where world points land on the screen and back. World space is
/// Y-up and left-handed; a camera looks along its local +Z with +X to its right. Screen
/// points are pixels from the bottom left of the screen, with z the distance in front of the
/// camera along its view axis. Viewport points are the same in 0..1 of the camera's viewport.
class CameraModel final {
public:
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;  ///< vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;           ///< half the view height in world units
    glm::vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};  ///< x, y, width, height in 0..1 of the screen
    glm::vec2 screenSize{1920.0f, 1080.0f};      ///< pixels
    /// Width over height the projection uses instead of the viewport's; 0: the viewport's.
    float fixedAspect = 0.0f;

    /// The viewport in pixels: x, y, width, height.
    [[nodiscard]] glm::vec4 PixelRect() const noexcept;
    /// `fixedAspect` when set, else width over height of the viewport in pixels (1 when it has
    /// no height).
    [[nodiscard]] float Aspect() const noexcept;
    /// Fixes the aspect (a value of 0 or less, or not finite, is refused and changes nothing).
    void SetAspect(float aspect) noexcept;
    /// Back to the viewport's aspect.
    void ResetAspect() noexcept { fixedAspect = 0.0f; }
    [[nodiscard]] glm::vec3 Forward() const noexcept { return rotation * glm::vec3{0, 0, 1}; }

    [[nodiscard]] glm::vec3 WorldToViewportPoint(glm::vec3 world) const noexcept;
    [[nodiscard]] glm::vec3 ViewportToWorldPoint(glm::vec3 viewportPoint) const noexcept;
    [[nodiscard]] glm::vec3 WorldToScreenPoint(glm::vec3 world) const noexcept;
    [[nodiscard]] glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const noexcept;
    [[nodiscard]] glm::vec3 ViewportToScreenPoint(glm::vec3 viewportPoint) const noexcept;
    [[nodiscard]] glm::vec3 ScreenToViewportPoint(glm::vec3 screen) const noexcept;
    /// The ray from the camera through a screen point (at the near plane).
    [[nodiscard]] Ray ScreenPointToRay(glm::vec2 screen) const noexcept;
};

}  // namespace engine
