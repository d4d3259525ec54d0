#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/SceneObject.h>

namespace game {

/// Walks its object towards a target (keeping a distance) and turns it to face one, each until
/// close enough or stopped. Main loop only.
class FollowTarget : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    float speed = 5.0f;
    float distanceOffset = 0.1f;
    float rotationOffset = 5.0f;
    bool pos_IsUpdating = false;
    engine::Ref<engine::SceneObject> pos_Target;
    float pos_Distance = 0.0f;
    bool rot_IsUpdating = false;
    engine::Ref<engine::SceneObject> rot_Target;

    void StartFollowPosition(const engine::Ref<engine::SceneObject>& target, float distance);
    void StopFollowPosition();
    void StartFollowRotation(const engine::Ref<engine::SceneObject>& target);
    void StopFollowRotation();
    void StartFollowPositionRotation(const engine::Ref<engine::SceneObject>& target, float distance);
    void StopFollowPositionRotation();

protected:
    void OnFrame() override;
};

}  // namespace game
