/*
 * Works out a flight line's length, direction and window points from its ends' current positions
 * on every call.
 */
#include <game/match/GameScene/SurvivalPlanePath.h>

#include <glm/geometric.hpp>

namespace game {

namespace {
// A missing end counts as the world origin.
glm::vec3 At(const engine::Ref<engine::SceneObject>& point) { return point ? point->GetTransform().Position() : glm::vec3(0.0f); }
}  // namespace

float SurvivalPlanePath::totalDistance() const { return glm::distance(At(startPoint), At(endPoint)); }

glm::vec3 SurvivalPlanePath::direction() const {
    const float length = totalDistance();
    return length > 0.00001f ? (At(endPoint) - At(startPoint)) / length : glm::vec3(0.0f);
}

glm::vec3 SurvivalPlanePath::jumpEnablePoint() const { return At(startPoint) + direction() * jumpEnableDistance(); }
glm::vec3 SurvivalPlanePath::jumpDisablePoint() const { return At(startPoint) + direction() * jumpDisableDistance(); }

}  // namespace game
