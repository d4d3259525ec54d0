#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

#include <glm/vec3.hpp>

namespace game {

/// Turns and zooms a 3D model by drags on a UI area: a drag turns it about z (vertical moves)
/// and y (horizontal moves) within limits and grows it toward `zoomScale`; released, it turns
/// back to where it was handed over and shrinks to `normalScale`.
class Weapon3dPreview final : public engine::Component, public ui::PointerHandler {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::SceneObject> model3d;
    glm::vec3 normalScale{0.7f};
    glm::vec3 zoomScale{1.0f};
    float zoomLerp = 0.075f;
    bool useZLimit = true;
    float minZ = -55.0f, maxZ = 55.0f;
    bool useYLimit = false;
    float minY = -75.0f, maxY = 75.0f;
    bool isPhone = false;
    bool isFirst = true;
    bool isDrag = false;
    float zRot = 0.0f, yRot = 0.0f;
    glm::vec2 startPos{0.0f};
    glm::vec3 startRot{0.0f};
    bool useAutoRotate = true;

    /// Hands a model to the viewer: normal scale, and the angles it has now as the rest pose.
    void UpdateModel(const engine::Ref<engine::SceneObject>& model);

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;

protected:
    void OnActivate() override;
    void OnFrame() override;

private:
    void ScaleToward(glm::vec3 target);
};

}  // namespace game
