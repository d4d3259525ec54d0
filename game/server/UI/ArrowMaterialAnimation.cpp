/*
 * Animates a texture by setting its tiling once at the start and its offset on each frame. Both go
 * to the material the renderer gives as its own, and without a renderer nothing happens.
 */
#include <game/server/UI/ArrowMaterialAnimation.h>

#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>

namespace game {

void ArrowMaterialAnimation::Serialize(engine::Archive& a) {
    a.Field("textureName", textureName);
    a.Field("scrollSpeed", scrollSpeed);
    a.Field("autoScaleByLocal", autoScaleByLocal);
    a.Field("textureScale", textureScale);
}

void ArrowMaterialAnimation::OnStart() {
    startTime_ = engine::Clock::Current().Time();
    const auto owner = Owner();
    const auto renderer = owner ? owner->Get<engine::Renderer>() : engine::Ref<engine::Renderer>();
    if (!renderer) return;
    if (autoScaleByLocal) {
        const glm::vec3 scale = owner->GetTransform().LocalScale();
        const float x = scale.x;
        const float z = scale.z;
        // The shorter side gets one tile and the longer one its ratio: x 2 and z 6 give (1, 3). A
        // zero side would divide by zero, so textureScale then stays as set.
        if (x != 0 && z != 0) textureScale = x < z ? glm::vec2(1.0f, z / x) : glm::vec2(x / z, 1.0f);
    }
    if (const auto material = renderer->OwnMaterial()) material->SetTextureScale(textureName, textureScale);
}

void ArrowMaterialAnimation::OnFrame() {
    const auto owner = Owner();
    const auto renderer = owner ? owner->Get<engine::Renderer>() : engine::Ref<engine::Renderer>();
    if (!renderer) return;
    // The offset follows from the time since the start, not from a running sum, so frame rate does
    // not change the speed: 3 seconds at 0.5 give 1.5.
    const auto t = static_cast<float>(engine::Clock::Current().Time() - startTime_);
    if (const auto material = renderer->OwnMaterial()) material->SetTextureOffset(textureName, t * scrollSpeed);
}

}  // namespace game
