#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

namespace game {

/// Turns its parent (the pivot) after the mouse: yaw free, pitch held in [-30, 90], eased
/// toward the target rotation by `OrbitDampening`.
class CameraOrbit final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> _XForm_Camera;
    engine::Ref<engine::SceneObject> _XForm_Parent;
    /// x = yaw, y = pitch, in degrees.
    glm::vec3 _LocalRotation{0.0f};
    float _CameraDistance = 10;
    float MouseSensitivity = 4;
    float ScrolSensitivity = 2;
    float OrbitDampening = 10;
    float ScrollDampening = 6;
    bool CameraDisabled = false;

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnLateFrame() override;
    /// Lets go of its own node and the pivot, which would otherwise keep each other alive.
    void OnDestroyed() override;
};

}  // namespace game
