/*
 * Gives a camera model the position and rotation of its object and the current display size, and
 * finds the main camera by tag.
 */
#include <engine/render/RenderComponents.h>

#include <engine/platform/Display.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

namespace engine {

CameraModel Camera::Placed() const {
    CameraModel placed = model;
    placed.position = GetTransform().Position();
    placed.rotation = GetTransform().Rotation();
    placed.screenSize = {static_cast<float>(Display::Width()), static_cast<float>(Display::Height())};
    return placed;
}

Ref<Camera> Camera::Main() {
    for (const Ref<SceneObject>& o : AllObjects(false)) {
        if (!o || !o->CompareTag("MainCamera")) continue;
        // A tagged object without an active, enabled camera is passed over and the search goes on.
        if (auto camera = o->Get<Camera>(); camera && camera->IsActiveAndEnabled()) return camera;
    }
    return {};
}

}  // namespace engine
