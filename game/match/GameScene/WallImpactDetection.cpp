/*
 * Drives a short hit flash through two material parameters: a collision writes the hit point and
 * the full time, and the frame handler counts the time down to zero. OnStart has to find the
 * material first, as collisions are ignored without it.
 */
#include <game/match/GameScene/WallImpactDetection.h>

#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/render/RenderComponents.h>

#include <base/Log.h>

#include <algorithm>

namespace game {
namespace {
constexpr float kFlashMilliseconds = 500.0f;
}  // namespace

void WallImpactDetection::OnStart() {
    if (const engine::Ref<engine::Renderer> renderer = Get<engine::Renderer>()) mat = renderer->OwnMaterial();
    if (!mat) base::Log::Error("game.match", "wall '" + std::string(Name()) + "' has no material to flash");
}

void WallImpactDetection::OnCollisionEnter(const engine::Collision& collision) {
    if (!mat) return;
    for (const engine::ContactPoint& contact : collision.contacts) {
        const glm::vec3 local = GetTransform().InverseTransformPoint(contact.point);
        // Each contact overwrites the one before, so the last in the list decides where the flash
        // sits.
        mat->SetVector("_HitPosition", glm::vec4(local, 0.0f));
        hitTime = kFlashMilliseconds;
        mat->SetFloat("_HitTime", hitTime);
    }
}

void WallImpactDetection::OnFrame() {
    if (hitTime <= 0.0f) return;
    // A 0.016 s frame takes 500 to 484; the clamp makes the last value written exactly 0.
    hitTime = std::max(0.0f, hitTime - 1000.0f * static_cast<float>(engine::Clock::Current().Delta()));
    if (mat) mat->SetFloat("_HitTime", hitTime);
}

}  // namespace game
