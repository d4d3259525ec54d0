#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

namespace game {

/// The HUD marker of a living enemy or creature, placed by the HUD each frame: over it while on
/// screen, on the border with an arrow otherwise; both images go when the target is gone.
class EnemyTargetIndicator : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<ui::Image> TargetIndicatorImage;
    engine::Ref<ui::Image> OffScreenTargetIndicator;
    float OutOfSightOffset = 20.0f;
    engine::Ref<engine::SceneObject> target;
    engine::Ref<ui::Rect> canvasRect;
    engine::Ref<ui::Rect> rectTransform;

    [[nodiscard]] float outOfSightOffest() const noexcept { return OutOfSightOffset; }
    /// The camera is not used: markers follow the camera the player aims through.
    void InitialiseTargetIndicator(const engine::Ref<engine::SceneObject>& targetObject, const engine::Ref<engine::Camera>& camera,
                                   const engine::Ref<ui::Canvas>& canvas);
    void UpdateTargetIndicator();

protected:
    void OnCreate() override;
};

}  // namespace game
