/*
 * Converts points between world, viewport and screen space and builds picking rays from the
 * camera's position, rotation and lens values. Screen conversions go through viewport space, where
 * 0 to 1 spans the camera's rectangle, and z carries the depth along the camera's local z axis
 * unchanged throughout.
 */
#include <engine/render/CameraModel.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

namespace engine {

// The viewport holds fractions of the screen. With (0.5, 0, 0.5, 1) on 1920 by 1080 the result is
// (960, 0, 960, 1080), and Aspect is 960 / 1080, about 0.89.
glm::vec4 CameraModel::PixelRect() const noexcept {
    return {viewport.x * screenSize.x, viewport.y * screenSize.y, viewport.z * screenSize.x, viewport.w * screenSize.y};
}

float CameraModel::Aspect() const noexcept {
    if (fixedAspect > 0.0f) return fixedAspect;
    const glm::vec4 r = PixelRect();
    return r.w > 0.0f ? r.z / r.w : 1.0f;
}

void CameraModel::SetAspect(float aspect) noexcept {
    if (std::isfinite(aspect) && aspect > 0.0f) fixedAspect = aspect;
}

glm::vec3 CameraModel::WorldToViewportPoint(glm::vec3 world) const noexcept {
    const glm::vec3 local = glm::inverse(rotation) * (world - position);
    const float halfHeight = orthographic ? orthographicSize : std::tan(glm::radians(fieldOfView) / 2.0f);
    const float halfWidth = halfHeight * Aspect();
    // Perspective divides by depth; a point at depth 0 has no projection, so it stays central.
    const float depth = orthographic ? 1.0f : (local.z != 0.0f ? local.z : 1e-6f);
    // With a 90 degree view and aspect 1, the local point (1, 0, 2) gives x = 1 / (2 * 1) * 0.5 +
    // 0.5 = 0.75. The z stays signed, so callers can tell points behind the camera.
    return {local.x / (depth * halfWidth) * 0.5f + 0.5f, local.y / (depth * halfHeight) * 0.5f + 0.5f, local.z};
}

glm::vec3 CameraModel::ViewportToWorldPoint(glm::vec3 v) const noexcept {
    const float halfHeight = orthographic ? orthographicSize : std::tan(glm::radians(fieldOfView) / 2.0f);
    const float halfWidth = halfHeight * Aspect();
    const float depth = orthographic ? 1.0f : v.z;
    // Undoes the step above: x 0.75 at depth 2 gives 0.25 * 2 * 1 * 2 = 1.
    const glm::vec3 local{(v.x - 0.5f) * 2.0f * halfWidth * depth, (v.y - 0.5f) * 2.0f * halfHeight * depth, v.z};
    return position + rotation * local;
}

glm::vec3 CameraModel::ViewportToScreenPoint(glm::vec3 v) const noexcept {
    const glm::vec4 r = PixelRect();
    return {r.x + v.x * r.z, r.y + v.y * r.w, v.z};
}

glm::vec3 CameraModel::ScreenToViewportPoint(glm::vec3 s) const noexcept {
    const glm::vec4 r = PixelRect();
    return {r.z != 0.0f ? (s.x - r.x) / r.z : 0.0f, r.w != 0.0f ? (s.y - r.y) / r.w : 0.0f, s.z};
}

glm::vec3 CameraModel::WorldToScreenPoint(glm::vec3 world) const noexcept {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 CameraModel::ScreenToWorldPoint(glm::vec3 screen) const noexcept {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray CameraModel::ScreenPointToRay(glm::vec2 screen) const noexcept {
    const glm::vec3 onNear = ScreenToWorldPoint({screen, nearClip});
    if (orthographic) return {onNear, Forward()};
    const glm::vec3 direction = onNear - position;
    const float length = glm::length(direction);
    // With a near distance of 0 the point falls on the camera itself, so there is no direction to
    // normalize.
    return {onNear, length > 0.0f ? direction / length : Forward()};
}

}  // namespace engine
