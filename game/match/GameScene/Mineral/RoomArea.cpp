/*
 * Tests whether points and colliders lie in an axis-aligned box that OnStart fixes around the
 * object's position. Later movement doesn't shift the box, and rotation is not considered.
 */
#include <game/match/GameScene/Mineral/RoomArea.h>

#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>

#include <glm/common.hpp>

namespace game {

namespace {

// The faces count as inside. A size of 5 centred at x = 10 accepts x from 7.5 to 12.5.
bool Inside(const engine::Bounds& box, glm::vec3 point) {
    const glm::vec3 d = glm::abs(point - box.center);
    return d.x <= box.extents.x && d.y <= box.extents.y && d.z <= box.extents.z;
}

}  // namespace

void RoomArea::OnStart() {
    roomBounds.center = Owner()->GetTransform().Position();
    roomBounds.extents = size * 0.5f;
}

bool RoomArea::IsPointInside(glm::vec3 point) const { return Inside(roomBounds, point); }

bool RoomArea::IsColliderInside(const engine::Collider& collider) const {
    const auto bounds = collider.WorldBounds();
    // The two opposite corners are enough, because both boxes are axis-aligned.
    return Inside(roomBounds, bounds.center - bounds.extents) && Inside(roomBounds, bounds.center + bounds.extents);
}

}  // namespace game
