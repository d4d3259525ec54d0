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

std::optional<WorldHit> PhysicsCharacterWorld::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                      engine::LayerMask mask) const {
    const auto hit = engine::Physics::Raycast(origin, direction, maxDistance, mask, engine::QueryTriggers::Ignore);
    if (!hit) return std::nullopt;
    return WorldHit{hit->point, hit->normal, hit->distance};
}

bool PhysicsCharacterWorld::CheckCapsule(glm::vec3 bottom, glm::vec3 top, float radius, engine::LayerMask mask) const {
    // A sweep rather than overlap tests: overlaps against the character's own capsule are deep
    // penetrations, which are expensive to resolve and would have to be filtered out anyway.
    const glm::vec3 span = top - bottom;
    const float length = glm::length(span);
    if (length < 1e-4f) return false;
    return engine::Physics::SphereCast(bottom, radius, span / length, length, mask, engine::QueryTriggers::Ignore)
        .has_value();
}

}  // namespace kit::detail
