/*
 * Decides where a HUD marker sits for a target in the world and applies the result to the scene.
 * PlaceMarker projects the target through the camera the player aims with, lets PlaceOnBorder
 * choose between the point itself and a spot on the inset border, then switches image and arrow
 * and moves the marker. PlaceOnBorder and SignedAngleAboutZ are plain arithmetic without shared
 * state.
 */
#include <game/match/Indicator/BorderRule.h>

#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/Shooter/MP_vShooterMeleeInput.h>

#include <character/AimCanvas.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

/// The camera the player looks through: the local aim overlay's, else the main camera.
engine::Ref<engine::Camera> AimCamera() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const auto player = level ? engine::RefCast<MyPlayerController>(level->localPlayerController) : engine::Ref<MyPlayerController>();
    if (player && player->shooterMeleeInput && player->shooterMeleeInput->aimCanvas) {
        if (const engine::Ref<engine::Camera> camera = player->shooterMeleeInput->aimCanvas->CurrentCamera()) return camera;
    }
    return engine::Camera::Main();
}

// Disabling the image hides just that component, while deactivating its object takes whatever
// hangs under it too. The state is compared first so that nothing is switched without a change.
void ShowImage(const engine::Ref<ui::Image>& image, bool show, bool byEnabling) {
    if (!image) return;
    if (byEnabling) {
        if (image->IsEnabled() != show) image->SetEnabled(show);
    } else if (image->Owner()->IsActiveSelf() != show) {
        image->Owner()->SetActive(show);
    }
}

}  // namespace

float SignedAngleAboutZ(glm::vec3 from, glm::vec3 to) {
    const float lengths = glm::length(from) * glm::length(to);
    // A zero vector has no direction, and dividing by its length would give NaN.
    if (lengths <= 1e-12f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos returns NaN, hence the clamp. From (0,
    // 1, 0) to (1, 0, 0) the result is -90.
    const float angle = glm::degrees(std::acos(std::clamp(glm::dot(from, to) / lengths, -1.0f, 1.0f)));
    return glm::cross(from, to).z < 0.0f ? -angle : angle;
}

BorderPlacement PlaceOnBorder(glm::vec3 p, glm::vec2 size, glm::vec2 scale, float off) {
    const float w = size.x;
    const float h = size.y;
    // The horizontal scale bounds both axes.
    if (p.x >= 0.0f && p.y >= 0.0f && p.z >= 0.0f && p.x <= w * scale.x && p.y <= h * scale.x) {
        return {true, glm::vec3(p.x, p.y, 0.0f), 0.0f};
    }
    if (p.z < 0.0f) p = -p;  // behind the camera the projection is mirrored
    const glm::vec3 c(w / 2.0f * scale.x, h / 2.0f * scale.x, 0.0f);
    const glm::vec3 d(p.x - c.x, p.y - c.y, 0.0f);
    // The smaller ratio tells which edge the ray from the centre meets first. With size 1920 by
    // 1080, scale 1, offset 20 and p (3000, 540, 5), d is (2040, 0), rx 0.46 and ry infinite, so
    // the side edge wins: x is 940, the position (1900, 540) and the arrow -90 degrees.
    const float rx = (w / 2.0f - off) / std::abs(d.x);
    const float ry = (h / 2.0f - off) / std::abs(d.y);
    float x = 0.0f;
    float y = 0.0f;
    if (rx < ry) {
        const float a = SignedAngleAboutZ(glm::vec3(1, 0, 0), d);
        x = (w / 2.0f - off) * scale.x * (d.x < 0.0f ? -1.0f : 1.0f);
        y = std::tan(a * 0.017453292f) * x;
    } else {
        const float a = SignedAngleAboutZ(glm::vec3(0, 1, 0), d);
        y = (h / 2.0f - off) * scale.y * (d.y < 0.0f ? -1.0f : 1.0f);
        // The angle is counted from +y, where a positive turn leads to the left, so the sign is
        // reversed to get x.
        x = -std::tan(a * 0.017453292f) * y;
    }
    const glm::vec3 e = c + glm::vec3(x, y, 0.0f);
    return {false, e, SignedAngleAboutZ(glm::vec3(0, 1, 0), e - c)};
}

void PlaceMarker(const engine::Ref<engine::SceneObject>& target, const engine::Ref<ui::Rect>& canvasRect,
                 const engine::Ref<ui::Rect>& marker, const engine::Ref<ui::Image>& onScreenImage,
                 const engine::Ref<ui::Image>& arrow, float offset, bool enableImage) {
    const engine::Ref<engine::Camera> camera = AimCamera();
    if (!target || !canvasRect || !marker || !camera) return;
    const glm::vec3 scale3 = canvasRect->Owner()->GetTransform().LocalScale();
    const BorderPlacement placed = PlaceOnBorder(camera->WorldToScreenPoint(target->GetTransform().Position()), canvasRect->Size(),
                                                 glm::vec2(scale3.x, scale3.y), offset);
    // The arrow's active state must be the opposite of onScreen, so equal values mean it has to be
    // switched.
    if (arrow && arrow->Owner()->IsActiveSelf() == placed.onScreen) arrow->Owner()->SetActive(!placed.onScreen);
    ShowImage(onScreenImage, placed.onScreen, enableImage);
    if (!placed.onScreen && arrow) {
        arrow->Owner()->GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(placed.arrowDegrees), glm::vec3(0, 0, 1)));
    }
    marker->Owner()->GetTransform().SetPosition(placed.position);
}

}  // namespace game
