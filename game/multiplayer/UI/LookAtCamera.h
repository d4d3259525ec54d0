#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>

namespace game {

/// Turns a world-space label every frame so that its forward axis points at the main camera,
/// else at `head_bone`, else at the local player's head once there is a local player. Main
/// loop only.
class LookAtCamera : public engine::Component {
public:
    engine::Ref<engine::SceneObject> head_bone;
    /// The main camera when this started; empty when there was none.
    engine::Ref<engine::Camera> camera;

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFrame() override;
};

}  // namespace game
