#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/physics/Collider.h>

#include <glm/vec3.hpp>

namespace game {

/// A solid box that characters pass in one direction only: a slightly larger trigger box sees
/// who is coming, and collisions with the solid box are ignored for those moving along
/// `entryDirection` and restored for those coming against it while still shallow.
class OneWayBoxCollider final : public engine::Component {
public:
    glm::vec3 entryDirection{0.0f, 1.0f, 0.0f};
    bool localDirection = false;
    glm::vec3 triggerScale{1.25f, 1.25f, 1.25f};
    float penetrationDepthThreshold = 0.2f;
    engine::Ref<engine::BoxCollider> collider;
    engine::Ref<engine::BoxCollider> collisionCheckTrigger;

    /// `entryDirection` normalised (zero when nearly zero), in world space.
    [[nodiscard]] glm::vec3 PassDirection() const;

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnTriggerStay(engine::Collider& other) override;
};

}  // namespace game
