#include "PhysicsCharacterWorld.h"

#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>

#include <glm/geometric.hpp>

namespace kit::detail {

std::optional<WorldHit> PhysicsCharacterWorld::SphereCast(glm::vec3 origin, float radius, glm::vec3 direction,
                                                          float maxDistance, engine::LayerMask mask) const {
    const auto hit = engine::Physics::SphereCast(origin, radius, direction, maxDistance, mask, engine::QueryTriggers::Ignore);
    if (!hit) return std::nullopt;
    return WorldHit{hit->point, hit->normal, hit->distance};
}

bool PhysicsCharacterWorld::CheckCapsule(glm::vec3 bottom, glm::vec3 top, float radius, engine::LayerMask mask) const {
    // Spheres along the segment, at most a radius apart, stand in for the capsule.
    const float length = glm::length(top - bottom);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / std::max(radius, 0.05f))));
    for (int i = 0; i <= steps; ++i) {
        const glm::vec3 centre = bottom + (top - bottom) * (static_cast<float>(i) / static_cast<float>(steps));
        for (const engine::Ref<engine::Collider>& c :
             engine::Physics::OverlapSphere(centre, radius, mask, engine::QueryTriggers::Ignore)) {
            if (!c) continue;
            const engine::Ref<engine::SceneObject> owner = c->Owner();
            if (owner && character_ && owner->GetTransform().IsChildOf(character_)) continue;
            return true;
        }
    }
    return false;
}

}  // namespace kit::detail
