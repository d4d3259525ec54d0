/*
 * Records a hit before raising the event, so listeners already read the new values.
 */
#include <game/multiplayer/Generics/ForcefieldImpact.h>

namespace game {

void ForcefieldImpact::OnImpact(glm::vec3 point, glm::vec3 normal) {
    ++impactCount_;
    lastPoint_ = point;
    lastNormal_ = normal;
    impacted.Raise(point, normal);
}

}  // namespace game
