/*
 * Moves a marker image each frame to where its target appears on the screen. OnFrame projects the
 * target through the main camera, decides from this object's own facing whether the target is
 * behind, and lets MarkerPosition turn both into a screen point. Without a target, image or main
 * camera the marker stays where it was.
 */
#include <game/hud/TargetIndicator.h>

#include <engine/content/Archive.h>
#include <engine/platform/Display.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

void TargetIndicator::Serialize(engine::Archive& archive) {
    archive.Field("img", img);
    archive.Field("target", target);
    archive.Field("meter", meter);
    archive.Field("offset", offset);
}

glm::vec2 TargetIndicator::MarkerPosition(glm::vec3 screenPoint, bool behind, glm::vec2 screen, glm::vec2 halfSize) {
    float x = screenPoint.x;
    if (behind) {
        // Behind the viewer the projection is mirrored: the target is on the other side.
        const float middle = static_cast<float>(static_cast<int>(screen.x) / 2);
        // On a 1920 pixel wide screen with a half width of 50, a point at x 300 goes to 1870 and
        // one at 1500 to 50.
        x = screenPoint.x < middle ? screen.x - halfSize.x : halfSize.x;
    }
    // A marker larger than the screen sits at its low edge rather than past it.
    const auto clamp = [](float v, float low, float high) { return std::clamp(v, low, std::max(low, high)); };
    return {clamp(x, halfSize.x, screen.x - halfSize.x), clamp(screenPoint.y, halfSize.y, screen.y - halfSize.y)};
}

void TargetIndicator::OnFrame() {
    if (!target || !img) return;
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    if (!camera) return;
    glm::vec2 half{0.0f};
    if (const auto rect = img->Owner()->Get<ui::Rect>()) half = rect->Size() * 0.5f;
    const glm::vec3 own = GetTransform().Position();
    const glm::vec3 at = target->GetTransform().Position();
    // A negative dot product puts the target more than 90 degrees off this object's forward
    // direction.
    const bool behind = glm::dot(at - own, GetTransform().Forward()) < 0;
    const glm::vec3 point = camera->WorldToScreenPoint(at + offset);
    const glm::vec2 screen{static_cast<float>(engine::Display::Width()), static_cast<float>(engine::Display::Height())};
    const glm::vec2 placed = MarkerPosition(point, behind, screen, half);
    img->Owner()->GetTransform().SetPosition(glm::vec3(placed, 0));
    // The cast drops the fraction, so 12.9 reads 12m.
    if (meter) meter->SetText(std::to_string(static_cast<long long>(glm::distance(own, at))) + "m");
}

}  // namespace game
